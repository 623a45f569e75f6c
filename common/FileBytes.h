// SPDX-License-Identifier: MIT
// The one way the simulator and the tools read a file that comes from outside: only a
// regular file (never a FIFO, device or folder, so nothing blocks or never ends; only
// /dev/null passes, as an empty file), no
// larger than the cap of its kind, read whole in one pass. Header only, so tools that
// link nothing of the simulator can use it. A refused or unreadable input is a usage
// error of the program that asked for it: exit status 2 and one line naming the path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zvsim {

enum class InputKind { kKeyScript, kRecord, kBar, kWav, kPng, kObj, kTrackDescription, kModel, kPath, kModule };

struct InputLimit {
    const char* what;   // "key script", as messages name the kind
    uint64_t maxBytes;  // larger files are refused before anything is read
};

// Each cap sits far above anything real of its kind: the shipped demo script is 29 KB,
// the largest record the game can write 576 KiB (16384 frames), the resource files
// under 1 MiB, the clips under 100 KB, every model under 2.1 MiB (65535 vertices).
inline InputLimit LimitOf(InputKind kind) {
    constexpr uint64_t kMiB = 1024 * 1024;
    switch (kind) {
        case InputKind::kKeyScript: return {"key script", 16 * kMiB};
        case InputKind::kRecord: return {"lap record", 1 * kMiB};
        case InputKind::kBar: return {"resource file", 64 * kMiB};
        case InputKind::kWav: return {"WAV file", 16 * kMiB};
        case InputKind::kPng: return {"PNG image", 16 * kMiB};
        case InputKind::kObj: return {"OBJ model", 16 * kMiB};
        case InputKind::kTrackDescription: return {"track description", 1 * kMiB};
        case InputKind::kModel: return {"model payload", 4 * kMiB};
        case InputKind::kPath: return {"path payload", 1 * kMiB};
        case InputKind::kModule: return {"game module", 64 * kMiB};
    }
    return {"file", 1 * kMiB};
}

// "a FIFO" for the kinds of file that are not regular files.
inline const char* FileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// "1.5 MiB", "300 KiB", "12 bytes": sizes in messages.
inline std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024, kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// True with the whole file in *bytes. False with *error, without the path, naming the
// kind and the reason: "key script: a FIFO, not a regular file", "key script: 1073741824
// bytes, over the limit of 16 MiB", "lap record: cannot open: No such file or
// directory". The file is opened without blocking, so a FIFO is refused, not waited on.
inline bool ReadInputFile(const std::string& path, InputKind kind, std::vector<uint8_t>* bytes,
                          std::string* error) {
    const InputLimit limit = LimitOf(kind);
    const std::string what = std::string(limit.what) + ": ";
    bytes->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = what + "cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = what + "cannot read: " + std::strerror(errno);
        close(fd);
        return false;
    }
    // /dev/null is the one device that is read like a file: empty at once.
    if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3)) {
        close(fd);
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = what + FileTypeName(info.st_mode) + ", not a regular file";
        close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > limit.maxBytes) {
        *error = what + std::to_string(size) + " bytes, over the limit of " +
                 SizeText(limit.maxBytes);
        close(fd);
        return false;
    }
    // One byte more than the size tells a file that grew meanwhile; it is read on up to
    // the cap, never past it.
    bytes->resize(static_cast<size_t>(size) + 1);
    size_t total = 0;
    for (;;) {
        if (total == bytes->size()) {
            if (bytes->size() > limit.maxBytes) {
                *error = what + "grew past " + SizeText(limit.maxBytes) + " while being read";
                bytes->clear();
                close(fd);
                return false;
            }
            bytes->resize(std::min<uint64_t>(bytes->size() * 2, limit.maxBytes + 1));
        }
        const ssize_t got = read(fd, bytes->data() + total, bytes->size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = what + "read error: " + std::strerror(errno);
            bytes->clear();
            close(fd);
            return false;
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    close(fd);
    bytes->resize(total);
    return true;
}

// The checks of ReadInputFile without the read, for a file another reader opens (the
// game module, which the dynamic loader reads): a regular file within the cap of its
// kind. False with *error as ReadInputFile words it.
inline bool CheckInputFile(const std::string& path, InputKind kind, std::string* error) {
    const InputLimit limit = LimitOf(kind);
    const std::string what = std::string(limit.what) + ": ";
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = what + "cannot open: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = what + FileTypeName(info.st_mode) + ", not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > limit.maxBytes) {
        *error = what + std::to_string(info.st_size) + " bytes, over the limit of " +
                 SizeText(limit.maxBytes);
        return false;
    }
    return true;
}

}  // namespace zvsim
