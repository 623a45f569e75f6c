// The whole of a small file as bytes, for the command-line tools. Header only: each
// tool builds on its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <string>
#include <vector>

namespace zvtools {

// False with *error set ("No such file or directory", "read error") when it cannot be read.
inline bool ReadFileBytes(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) *error = "read error";
    return !failed;
}

}  // namespace zvtools
