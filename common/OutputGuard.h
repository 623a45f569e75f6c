// SPDX-License-Identifier: MIT
// What a program reads or keeps, so that no output of it is ever written over one of
// them: the same file by device and inode (a link or another name of it counts), or for
// a file that may not exist yet (a record before the first finish) the same name in the
// same folder. Header only, for the simulator and the tools alike.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/FileBytes.h"

namespace zvsim {

class InputFiles {
public:
    // A file the program reads or keeps, existing or not; role names it in a refusal
    // ("the record", "the key script").
    void Add(const std::string& path, const std::string& role) {
        if (path.empty()) return;
        Entry entry;
        entry.path = path;
        entry.role = role;
        entry.name = ResolvedName(path);
        struct stat info;
        entry.exists = stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
        if (entry.exists) {
            entry.device = info.st_dev;
            entry.inode = info.st_ino;
        }
        files_.push_back(entry);
    }
    // A folder whose every file, at any depth, the program may read or keep; role names
    // it in a refusal ("the app folder").
    void AddFolder(const std::string& folder, const std::string& role) {
        if (!folder.empty()) folders_.push_back({folder, role});
    }

    // What writing output would overwrite ("the record DATA/track1.tim"), or empty.
    std::string Find(const std::string& output) const {
        struct stat info;
        const bool exists = stat(output.c_str(), &info) == 0;
        // A device or FIFO is never an input's place: writing to it leaves files alone.
        if (exists && !S_ISREG(info.st_mode)) return std::string();
        const std::string name = ResolvedName(output);
        for (const Entry& entry : files_) {
            const bool same = exists && entry.exists && entry.device == info.st_dev &&
                              entry.inode == info.st_ino;
            if (same || (!name.empty() && name == entry.name)) return entry.role + " " + entry.path;
        }
        if (!exists) return std::string();
        for (const Folder& folder : folders_) {
            std::error_code error;
            std::filesystem::recursive_directory_iterator it(folder.path, error), end;
            for (; !error && it != end; it.increment(error)) {
                struct stat other;
                if (stat(it->path().c_str(), &other) == 0 && S_ISREG(other.st_mode) &&
                    other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
                    return it->path().string() + ", a file of " + folder.role;
                }
            }
        }
        return std::string();
    }

    // Empty when output may be written; else the one line that refuses it:
    // "OUT: is the record DATA/track1.tim; writing there would overwrite it".
    std::string Refusal(const std::string& output) const {
        const std::string input = Find(output);
        if (input.empty()) return std::string();
        return output + ": is " + input + "; writing there would overwrite it";
    }

private:
    struct Entry {
        std::string path;
        std::string role;
        std::string name;   // the folder resolved, then the file's own name
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // The path with its folder's links and dots resolved, or empty when the folder is
    // not there (then no file of that name exists to be lost).
    static std::string ResolvedName(const std::string& path) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") return std::string();
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) == nullptr) return std::string();
        return std::string(resolved) + "/" + base;
    }

    struct Folder {
        std::string path;
        std::string role;
    };

    std::vector<Entry> files_;
    std::vector<Folder> folders_;
};

// For an output that only a file of its own can take (a video: ffmpeg picks its format
// by the name, finishes it by seeking back, and the whole of it is renamed into place):
// empty when path is not there yet or is a regular file; else the one line that refuses
// it, "/dev/full: a character device, not a regular file; a video is written only to a
// file".
inline std::string RefuseNonFile(const std::string& path, const std::string& what) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::string();
    return path + ": " + FileTypeName(info.st_mode) + ", not a regular file; " + what +
           " is written only to a file";
}

// For a tool: the refusal of the first output that is one of its inputs or an output
// named before it, or empty when every output may be written.
inline std::string RefuseOverwrites(const std::vector<std::string>& inputs,
                                    const std::vector<std::string>& outputs) {
    InputFiles files;
    for (const std::string& input : inputs) files.Add(input, "the input");
    for (const std::string& output : outputs) {
        if (output.empty()) continue;
        const std::string refusal = files.Refusal(output);
        if (!refusal.empty()) return refusal;
        files.Add(output, "another output");
    }
    return std::string();
}

}  // namespace zvsim
