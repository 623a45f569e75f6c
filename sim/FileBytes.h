// The whole of a small file as bytes, for the simulator's stores and the command-line
// tools. Header only, so tools that link nothing of the simulator can use it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zvsim {

// False with *error set ("cannot open: No such file or directory", "read error") when
// the file cannot be read.
inline bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes,
                          std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::string("cannot open: ") + std::strerror(errno);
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

}  // namespace zvsim
