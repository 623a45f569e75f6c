// SPDX-License-Identifier: MIT
// Where the game's module and app folder are, found from the running program's own
// location and never from a path fixed at build time, so a build tree and an installed
// tree both run wherever they are copied. Beside the program (a build tree:
// libzorvane.so, app/) wins; otherwise the installed layout, PREFIX/bin/PROGRAM with
// PREFIX/lib/zorvane/libzorvane.so and PREFIX/share/zorvane/.
#pragma once

#include <string>

namespace zvsim {

// The installed layout, relative to the program's folder.
constexpr const char* kInstalledModule = "../lib/zorvane/libzorvane.so";
constexpr const char* kInstalledAppDir = "../share/zorvane";

struct GameFiles {
    std::string modulePath;
    std::string appDir;
};

// The folder of the running executable (/proc/self/exe, links resolved); argv0's folder
// when that cannot be read.
std::string ProgramDir(const char* argv0);

// The module and app folder for a program in programDir (each chosen on its own: the
// one beside the program when it exists, else the installed one).
GameFiles LocateGameFiles(const std::string& programDir);

}  // namespace zvsim
