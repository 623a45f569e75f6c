// SPDX-License-Identifier: MIT
// Name confinement: spelling first, then the real path of anything that exists.
#include "sim/files/SafePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace zvsim {

namespace {

// An empty result means failure, with errno left for the caller's message. Every part of the path
// must exist for realpath to succeed.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        return std::string();
    }
    return buffer;
}

}  // namespace

bool CheckName(const char* name, NameRule rule, std::string* reason) {
    if (name == nullptr || name[0] == '\0') {
        *reason = "empty name";
        return false;
    }
    if (name[0] == '/') {
        *reason = "absolute paths are not allowed";
        return false;
    }
    if (rule == NameRule::kPlainName && std::strchr(name, '/') != nullptr) {
        *reason = "names may not contain '/'";
        return false;
    }
    // Every component between slashes must be a real name: not empty, "." or "..".
    const char* part = name;
    // "a/b" passes in two rounds. "a//b" and "a/" fail on an empty part, while a name such as
    // "..." is accepted.
    while (true) {
        const char* end = std::strchr(part, '/');
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        if (length == 0 || (length == 1 && part[0] == '.') ||
            (length == 2 && part[0] == '.' && part[1] == '.')) {
            *reason = "names may not contain empty, '.' or '..' parts";
            return false;
        }
        if (end == nullptr) {
            break;
        }
        part = end + 1;
    }
    return true;
}

bool ResolveInside(const std::string& folder, const char* name, NameRule rule,
                   std::string* path, bool* exists, std::string* reason) {
    // The spelling is checked before anything on disk is touched.
    if (!CheckName(name, rule, reason)) {
        return false;
    }
    // The folder may itself be reached through a link, so its real path is what the target's real
    // path is compared with below.
    const std::string base = RealPath(folder);
    if (base.empty()) {
        *reason = std::string("folder ") + folder + ": " + std::strerror(errno);
        return false;
    }
    *path = base + "/" + name;
    struct stat info;
    *exists = lstat(path->c_str(), &info) == 0;
    // Success with exists false lets a caller create the file. lstat looks at the link itself, so
    // a dangling link does not pass as a new name here.
    if (!*exists) {
        return true;
    }
    const std::string real = RealPath(*path);
    if (real.empty()) {
        // A dangling symlink: nothing to read, and writing would go wherever it points.
        *reason = "a link that leads nowhere";
        return false;
    }
    // The slash is part of the comparison: with base "/data", a target in "/data2" shares the
    // first five characters but is refused.
    if (real.compare(0, base.size() + 1, base + "/") != 0) {
        *reason = "leads outside its folder";
        return false;
    }
    return true;
}

}  // namespace zvsim
