// zorvane: the handset simulator that loads libzorvane.so and plays it.
#include <unistd.h>

#if ZV_WITH_SDL
#include <SDL.h>
#endif

#include <climits>
#include <cstdio>
#include <string>

#include "sim/Options.h"
#include "sim/Simulator.h"

namespace {

// The folder of the running executable, for the module and app folder beside it.
std::string ProgramDir(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(argv0);
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

}  // namespace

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
    return zvsim::RunSimulator(options, ProgramDir(argv[0]));
}
