// SPDX-License-Identifier: MIT
// zorvane: the handset simulator that loads libzorvane.so and plays it.
#if ZV_WITH_SDL
#include <SDL.h>
#endif

#include <cstdio>
#include <string>

#include "sim/files/GameFiles.h"
#include "sim/app/Options.h"
#include "sim/app/Simulator.h"

int main(int argc, char** argv) {
    zvsim::Options options;
    std::string error;
    if (!zvsim::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zorvane: %s\n", error.c_str());
        return zvsim::kExitUsage;
    }
    if (options.help) {
        std::fputs(zvsim::UsageText().c_str(), stdout);
        return zvsim::kExitOk;
    }
    if (options.version) {
        std::printf("zorvane %s\n", ZV_VERSION);
        return zvsim::kExitOk;
    }
    // The simulator handles its own signals (a clean stop releases the applet).
#if ZV_WITH_SDL
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#endif
    // The module and app folder are found from where the program is, never from a
    // path fixed at build time, so a copied build or install tree still runs.
    const std::string programDir = zvsim::ProgramDir(argv[0]);
    const zvsim::GameFiles files = zvsim::LocateGameFiles(programDir);
    if (options.modulePath.empty()) options.modulePath = files.modulePath;
    if (options.appDir.empty()) options.appDir = files.appDir;
    return zvsim::RunSimulator(options, programDir);
}
