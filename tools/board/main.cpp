// SPDX-License-Identifier: MIT
// zorvane-board: a leaderboard whose every time is proved by replaying the race with
// the game itself. Exit 0 after a normal stop (SIGINT, SIGTERM), 1 when the board
// cannot start (its database, its address, the game), 2 for a bad command line.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/files/GameFiles.h"
#include "tools/board/Board.h"

namespace {

constexpr const char* kUsage =
    "usage: zorvane-board [OPTION...]\n"
    "A leaderboard for Zorvane: every time on it comes from replaying the race's key\n"
    "script with the game itself, headless, in a sandbox.\n"
    "\n"
    "  --db sqlite:PATH | postgresql://...   where the runs are kept (default sqlite:board.sqlite)\n"
    "  --listen ADDRESS:PORT    the address to serve (default 127.0.0.1:8080; port 0: any)\n"
    "  --app-dir DIR            the game's app folder: the tracks the board accepts\n"
    "  --game PATH              the zorvane program replays run (default: beside this one)\n"
    "  --workers N              replays at once (default: one per processor)\n"
    "  --queue N                replays waiting beyond those; more are answered 503 (default 32)\n"
    "  --submit-rate N          submissions a minute from one address (default 10)\n"
    "  --read-rate N            other requests a minute from one address (default 600)\n"
    "  --origin ORIGIN          a web page origin allowed to call the board (repeatable)\n"
    "  --replay-frames N        the longest script replayed, in 33 ms frames (default 36000)\n"
    "  --replay-cpu SECONDS     CPU time of one replay (default 10)\n"
    "  --replay-memory MIB      address space of one replay (default 512)\n"
    "  --replay-wall-ms MS      wall-clock bound of one replay (default 20000)\n"
    "  --work-dir DIR           where replays get their private folders (default: a new\n"
    "                           folder in $TMPDIR, removed at exit)\n"
    "  --help, --version\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "zorvane-board: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

bool Number(const char* text, long long low, long long high, long long* out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

void RemoveJobs(const std::string& dir, bool all) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("job-", 0) == 0) names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names) zvboard::RemoveTree(dir + "/" + name);
    if (all) rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    zvboard::BoardConfig config;
    zvboard::ReplayLimits limits;
    std::string db = "sqlite:board.sqlite", appDir, game, workDir;
    const std::string programDir = zvsim::ProgramDir(argv[0]);
    const unsigned cores = std::thread::hardware_concurrency();
    config.workers = cores > 0 ? static_cast<int>(cores) : 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zorvane-board %s\n", ZV_VERSION);
            return 0;
        }
        if (i + 1 >= argc) return Usage(arg + ": needs a value, or is not an option");
        const char* value = argv[++i];
        long long n = 0;
        if (arg == "--db") {
            db = value;
        } else if (arg == "--listen") {
            const std::string text = value;
            const size_t colon = text.rfind(':');
            if (colon == std::string::npos || !Number(value + colon + 1, 0, 65535, &n)) {
                return Usage("--listen " + text + ": not ADDRESS:PORT");
            }
            config.host = text.substr(0, colon);
            if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']') {
                config.host = config.host.substr(1, config.host.size() - 2);
            }
            config.port = static_cast<int>(n);
        } else if (arg == "--app-dir") {
            appDir = value;
        } else if (arg == "--game") {
            game = value;
        } else if (arg == "--work-dir") {
            workDir = value;
        } else if (arg == "--origin") {
            config.origins.push_back(value);
        } else if (arg == "--workers" && Number(value, 1, 256, &n)) {
            config.workers = static_cast<int>(n);
        } else if (arg == "--queue" && Number(value, 0, 100000, &n)) {
            config.queue = static_cast<size_t>(n);
        } else if (arg == "--submit-rate" && Number(value, 1, 1000000000, &n)) {
            config.submitsPerMinute = static_cast<double>(n);
        } else if (arg == "--read-rate" && Number(value, 1, 1000000000, &n)) {
            config.readsPerMinute = static_cast<double>(n);
        } else if (arg == "--replay-frames" && Number(value, 1, 1000000, &n)) {
            limits.maxFrames = static_cast<uint32_t>(n);
        } else if (arg == "--replay-cpu" && Number(value, 1, 3600, &n)) {
            limits.cpuSeconds = static_cast<uint32_t>(n);
        } else if (arg == "--replay-memory" && Number(value, 16, 65536, &n)) {
            limits.memoryBytes = static_cast<uint64_t>(n) << 20;
        } else if (arg == "--replay-wall-ms" && Number(value, 10, 3600000, &n)) {
            limits.wallMs = static_cast<uint32_t>(n);
        } else {
            return Usage(arg + " " + value + ": not an option, or a value out of its range");
        }
    }
    const zvsim::GameFiles files = zvsim::LocateGameFiles(programDir);
    if (appDir.empty()) appDir = files.appDir;
    if (game.empty()) game = programDir + "/zorvane";

    std::vector<zvboard::Track> tracks;
    std::string error;
    if (!zvboard::LoadTracks(appDir, &tracks, &error)) {
        std::fprintf(stderr, "zorvane-board: %s\n", error.c_str());
        return 1;
    }
    const bool ownWorkDir = workDir.empty();
    if (ownWorkDir) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorvane-board-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "zorvane-board: %s: cannot make a work folder: %s\n",
                         pattern.c_str(), std::strerror(errno));
            return 1;
        }
        workDir = pattern;
        // Replays that run as another user reach their own folders inside, nothing else.
        chmod(workDir.c_str(), 0711);
    } else {
        struct stat st;
        if (stat(workDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "zorvane-board: %s: not a folder\n", workDir.c_str());
            return 1;
        }
        RemoveJobs(workDir, false);   // left by a board that was killed
    }

    // Signals are taken by one thread, so a stop never lands inside a handler's work.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        zvboard::Replayer replayer(game, appDir, workDir, limits);
        std::string note;
        std::unique_ptr<zvboard::Store> store;
        if (!replayer.Probe(&note, &error)) {
            std::fprintf(stderr, "zorvane-board: %s\n", error.c_str());
            status = 1;
        } else {
            try {
                store = zvboard::OpenStore(db, config.workers + 4);
            } catch (const zvboard::StoreError& e) {
                std::fprintf(stderr, "zorvane-board: %s\n", e.what.c_str());
                status = 1;
            }
        }
        if (status == 0) {
            std::fprintf(stderr, "zorvane-board: %s\n", note.c_str());
            zvboard::Board board(config, store.get(), &replayer, tracks);
            if (!board.Bind(&error)) {
                std::fprintf(stderr, "zorvane-board: %s\n", error.c_str());
                status = 1;
            } else {
                const std::string host =
                    config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
                std::printf("zorvane-board: listening on http://%s:%d (%s, %zu track%s, %d worker%s)\n",
                            host.c_str(), board.Port(), db.rfind("sqlite:", 0) == 0 ? db.c_str() : "postgresql",
                            tracks.size(), tracks.size() == 1 ? "" : "s", config.workers,
                            config.workers == 1 ? "" : "s");
                std::fflush(stdout);
                std::thread stopper([&board, stops] {
                    int sig = 0;
                    sigwait(&stops, &sig);
                    board.Stop();
                });
                board.Serve();
                // Served to its end without a signal (cannot happen but by one): let the
                // stopper go too.
                pthread_kill(stopper.native_handle(), SIGTERM);
                stopper.join();
            }
        }
    }
    if (ownWorkDir) RemoveJobs(workDir, true);
    return status;
}
