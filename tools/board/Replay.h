// SPDX-License-Identifier: MIT
// Proving a time: a submitted key script replayed by the game itself (the real zorvane
// program, headless, null GL, no sound, a fresh data folder and so no ghost) in a
// sandboxed child. The child gets an argument vector, never a shell; its own process
// group and session; no network where the kernel gives it a namespace of its own; a
// private folder for everything it writes; limits on CPU time, memory, file size and
// processes; and a wall-clock bound after which its whole group is killed. The time is
// the one the replay's saved record gives; nothing the client says about it is used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zvboard {

struct ReplayLimits {
    uint32_t maxFrames = 36000;              // 20 minutes of 33 ms frames
    uint32_t cpuSeconds = 10;                // RLIMIT_CPU of the child
    uint64_t memoryBytes = 512ull << 20;     // RLIMIT_AS of the child
    uint32_t wallMs = 20000;                 // killed after this long, whatever it does
    uint64_t fileBytes = 8ull << 20;         // RLIMIT_FSIZE: the record and the log
};

struct ReplayResult {
    bool ok = false;
    std::string reason;           // why no time was proved, for the client
    int32_t finishRaw = 0;        // 16.16 seconds: the race clock of the finishing frame
    std::vector<uint8_t> record;  // the record file the replay saved
};

class Replayer {
public:
    // game: the zorvane program (its module beside it); appDir: the app folder it plays;
    // workDir: an existing folder the board owns, where each replay gets its own folder.
    Replayer(std::string game, std::string appDir, std::string workDir, ReplayLimits limits);

    // Looks once at what the kernel allows (a network namespace, another user) and says
    // in *note how replays will be isolated; lays out an app folder of each track's own
    // (workDir/apps/NAME, its file as the game's track1.bar), which starts faster than the
    // game's choosing among all tracks. False with *error when no replay could run.
    bool Probe(const std::vector<std::string>& trackNames, std::string* note, std::string* error);

    // Replays a parsed, bounded key script (canonical text) on the shipped track of that
    // name (the game's --track).
    ReplayResult Run(const std::string& script, uint32_t lastFrame,
                     const std::string& trackName) const;

    const ReplayLimits& Limits() const { return limits_; }

private:
    std::string game_, appDir_, workDir_;
    ReplayLimits limits_;
    struct TrackCheck;   // a track's path frames, for the check of a replay's record
    std::map<std::string, std::shared_ptr<const TrackCheck>> checks_;
    bool raceLog_ = false;        // the game writes --race-log: the finish is read there
    bool netNamespace_ = false;   // unshare(CLONE_NEWNET) works here
    bool userNamespace_ = false;  // ... only together with CLONE_NEWUSER (not root)
    bool dropToUser_ = false;     // root: replays run as the unprivileged user below
    uint32_t uid_ = 0, gid_ = 0;
};

// The race clock of the frame that saw the finish, from the finish crossing a record
// holds, for a game that writes no race log. On the headless virtual clock every frame
// adds exactly 33 ms (raw 2162) to a clock that starts at -7.0 when the title is left,
// and the crossing lies within the frame that detected it, so the finish is the first
// clock value at or after it.
int32_t FinishClockFromCrossing(int32_t crossingRaw);

// Removes a folder and everything in it, following no link.
void RemoveTree(const std::string& path);

}  // namespace zvboard
