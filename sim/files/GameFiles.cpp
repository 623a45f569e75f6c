// SPDX-License-Identifier: MIT
// The program's own location and the game files found from it (see GameFiles.h).
#include "sim/files/GameFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace zvsim {

namespace {

// stat follows links, so a link to a regular file counts. A path that cannot be examined reads as
// false, and LocateGameFiles then takes the installed one.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/opt/x/bin" + "../share/zorvane" gives "/opt/x/share/zorvane": the names in messages
// read as the folders they are.
std::string Join(const std::string& dir, const std::string& relative) {
    std::string base = dir;
    std::string rest = relative;
    // For "/opt/x/bin" and "../share/zorvane" one round leaves base "/opt/x" and rest
    // "share/zorvane".
    while (rest.compare(0, 3, "../") == 0) {
        const size_t slash = base.rfind('/');
        // A base such as "." has no parent to cut off, and cutting a final ".." would not go up;
        // the remaining "../" stays for the system to resolve, as in "./../share/zorvane".
        if (slash == std::string::npos || base.compare(slash, std::string::npos, "/..") == 0) break;
        base = slash == 0 ? std::string("/") : base.substr(0, slash);
        rest = rest.substr(3);
    }
    return base == "/" ? "/" + rest : base + "/" + rest;
}

}  // namespace

std::string ProgramDir(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so its count sets the length.
    const std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n))
                                  : std::string(argv0 != nullptr ? argv0 : "");
    const size_t slash = exe.rfind('/');
    // A bare program name or an empty argv0 gives the current folder.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

GameFiles LocateGameFiles(const std::string& programDir) {
    GameFiles files;
    const std::string beside = Join(programDir, "libzorvane.so");
    files.modulePath = IsFile(beside) ? beside : Join(programDir, kInstalledModule);
    const std::string app = Join(programDir, "app");
    files.appDir = IsDir(app) ? app : Join(programDir, kInstalledAppDir);
    return files;
}

}  // namespace zvsim
