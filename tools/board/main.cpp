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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/files/GameFiles.h"
#include "tools/board/Board.h"
#include "tools/board/Command.h"

namespace {

// Runs the leaderboard process from command line to shutdown. Options are checked and copied into
// a config and a set of replay limits, then the game and app folder paths are made absolute, the
// tracks loaded and a work folder chosen. Stop signals are blocked before the replayer, store and
// board are built, because later threads inherit the mask. The replayer is probed first, then the
// store opened and the address bound, and a failure in any of these sets the status instead of
// returning. The work folder is therefore cleaned on every path past that point.
int Usage(const std::string& problem) {
    return zvcli::UsageError(zvboard::BoardCommand(), problem);
}

// The whole text must be a number in range: "12x" stops at the x and an empty string leaves end at
// text, so both fail. errno is cleared first because strtoll sets it on overflow but does not
// reset it on success. *out is written only on success.
bool Number(const char* text, long long low, long long high, long long* out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

// Names are gathered before anything is deleted, so the folder does not change while readdir walks
// it. A folder that cannot be opened is passed over. With all set, rmdir takes the folder itself,
// which works only once it is empty.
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
    // hardware_concurrency may return 0 when the count is unknown; one worker is then the default,
    // and --workers replaces it.
    config.workers = cores > 0 ? static_cast<int>(cores) : 1;
    zvcli::Arguments arguments;
    switch (zvcli::Parse(zvboard::BoardCommand(), ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    // Each option's value, checked against its range; a bad one is a usage error.
    struct Ranged {
        const char* name;
        long long low, high;
        std::function<void(long long)> set;
    };
    // The ranges keep the casts in the setters from losing digits. --replay-memory is given in
    // MiB: 16 becomes 16 << 20 = 16777216 bytes. The setters hold references to config and limits,
    // so they must run while both are in scope.
    const Ranged numbers[] = {
        {"workers", 1, 256, [&](long long n) { config.workers = static_cast<int>(n); }},
        {"queue", 0, 100000, [&](long long n) { config.queue = static_cast<size_t>(n); }},
        {"submit-rate", 1, 1000000000, [&](long long n) { config.submitsPerMinute = static_cast<double>(n); }},
        {"read-rate", 1, 1000000000, [&](long long n) { config.readsPerMinute = static_cast<double>(n); }},
        {"connections", 1, 10000, [&](long long n) { config.connections = static_cast<size_t>(n); }},
        {"client-timeout", 1, 3600, [&](long long n) { config.clientTimeout = static_cast<int>(n); }},
        {"replay-frames", 1, 1000000, [&](long long n) { limits.maxFrames = static_cast<uint32_t>(n); }},
        {"replay-cpu", 1, 3600, [&](long long n) { limits.cpuSeconds = static_cast<uint32_t>(n); }},
        {"replay-memory", 16, 65536, [&](long long n) { limits.memoryBytes = static_cast<uint64_t>(n) << 20; }},
        {"replay-wall-ms", 10, 3600000, [&](long long n) { limits.wallMs = static_cast<uint32_t>(n); }},
    };
    for (const Ranged& r : numbers) {
        // An absent option keeps its default, while "--workers=" is present with an empty value
        // and is refused by Number.
        if (!arguments.Has(r.name)) continue;
        long long n = 0;
        const std::string value = arguments.Value(r.name);
        if (!Number(value.c_str(), r.low, r.high, &n)) {
            return Usage(std::string("--") + r.name + ": expected a whole number from " +
                         std::to_string(r.low) + " to " + std::to_string(r.high) + ", got '" +
                         value + "'");
        }
        r.set(n);
    }
    if (arguments.Has("db")) db = arguments.Value("db");
    if (arguments.Has("listen")) {
        const std::string text = arguments.Value("listen");
        // The last colon parts address from port, so "[::1]:8080" gives "[::1]" and 8080. Port 0
        // passes the check, which is why the start-up line prints board.Port() and not this
        // number.
        const size_t colon = text.rfind(':');
        long long n = 0;
        if (colon == std::string::npos || !Number(text.c_str() + colon + 1, 0, 65535, &n)) {
            return Usage("--listen " + text + ": not ADDRESS:PORT");
        }
        config.host = text.substr(0, colon);
        // An IPv6 address is stored without its brackets; they are put back when the address is
        // printed as a URL.
        if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']') {
            config.host = config.host.substr(1, config.host.size() - 2);
        }
        config.port = static_cast<int>(n);
    }
    appDir = arguments.Value("app-dir");
    game = arguments.Value("game");
    workDir = arguments.Value("work-dir");
    const std::string origins = arguments.Value("origin");
    // Splits at commas and skips empty pieces, so "a,,b" gives a and b. After the last piece at is
    // one past the end, which stops the loop.
    for (size_t at = 0; at < origins.size();) {
        size_t comma = origins.find(',', at);
        if (comma == std::string::npos) comma = origins.size();
        if (comma > at) config.origins.push_back(origins.substr(at, comma - at));
        at = comma + 1;
    }
    const zvsim::GameFiles files = zvsim::LocateGameFiles(programDir);
    if (appDir.empty()) appDir = files.appDir;
    if (game.empty()) game = programDir + "/zorvane";
    // Each replay starts in a folder of its own: the game and its app folder are named
    // from the root, or a relative name would point nowhere there.
    for (std::string* path : {&game, &appDir}) {
        // With a null buffer realpath allocates the result, hence the free below. It also fails
        // for a path that does not exist, so a missing game is reported before any folder is made.
        char* whole = realpath(path->c_str(), nullptr);
        if (whole == nullptr) {
            std::fprintf(stderr, "zorvane-board: %s: %s\n", path->c_str(), std::strerror(errno));
            return 1;
        }
        *path = whole;
        std::free(whole);
    }

    std::vector<zvboard::Track> tracks;
    std::string error;
    if (!zvboard::LoadTracks(appDir, &tracks, &error)) {
        std::fprintf(stderr, "zorvane-board: %s\n", error.c_str());
        return 1;
    }
    // Decides the clean-up at the end: a folder made here is removed, one given by the user is
    // kept.
    const bool ownWorkDir = workDir.empty();
    if (ownWorkDir) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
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
        // Takes every job- entry, so a given work folder must belong to one running board at a
        // time.
        RemoveJobs(workDir, false);   // left by a board that was killed
        char* whole = realpath(workDir.c_str(), nullptr);
        if (whole != nullptr) workDir = whole;
        std::free(whole);
    }

    // Signals are taken by one thread, so a stop never lands inside a handler's work.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    // Must come before any thread is started: threads inherit this mask, and sigwait needs the
    // signals blocked. A stop that arrives during start-up stays pending until the stopper thread
    // waits for it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        zvboard::Replayer replayer(game, appDir, workDir, limits);
        std::string note;
        // Declared outside the board's block, so the board, which holds pointers to the store and
        // the replayer, is destroyed before them.
        std::unique_ptr<zvboard::Store> store;
        std::vector<std::string> names;
        for (const zvboard::Track& t : tracks) names.push_back(t.name);
        if (!replayer.Probe(names, &note, &error)) {
            std::fprintf(stderr, "zorvane-board: %s\n", error.c_str());
            status = 1;
        } else {
            try {
                // A StoreError becomes a status, not a return, so the work folder is still
                // cleaned.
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
                // Only an sqlite name is printed as given. Anything else shows as "postgresql",
                // which keeps a connection string and any password in it out of the output.
                std::printf("zorvane-board: listening on http://%s:%d (%s, %zu track%s, %d worker%s)\n",
                            host.c_str(), board.Port(), db.rfind("sqlite:", 0) == 0 ? db.c_str() : "postgresql",
                            tracks.size(), tracks.size() == 1 ? "" : "s", config.workers,
                            config.workers == 1 ? "" : "s");
                // Standard output is buffered when it goes to a pipe or file; the flush lets a
                // waiting program see the address at once.
                std::fflush(stdout);
                // sigwait takes the signal in an ordinary thread, so Stop may do work a signal
                // handler could not. The thread refers to board and must be joined before board
                // goes out of scope.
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
    // Runs after the block above has destroyed the board, store and replayer. The apps folder goes
    // first, or the rmdir in RemoveJobs would find the work folder not empty.
    zvboard::RemoveTree(workDir + "/apps");
    if (ownWorkDir) RemoveJobs(workDir, true);
    return status;
}
