// SPDX-License-Identifier: MIT
// Records the game itself writes, through the real simulator (headless, null GL): every
// one of them passes the game's own record check (the demo's, and those of a sweep of
// races driven by varied and random key scripts, wall contacts and slow crossings
// included), and the demo never touches the player's record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "ghost/RecordCheck.h"
#include "tests/faults/FaultRig.h"
#include "tests/support/ShippedTrackFrames.h"
#include "tests/faults/SimRun.h"

namespace faults {
namespace {

bool HaveDemo() {
    struct stat st;
    return stat((std::string(ZV_APP_DIR) + "/demo.keys").c_str(), &st) == 0;
}

// The finish element of a whole record.
int32_t Finish(const Bytes& b) { return zvsim::ReadLeI32(&b[4 + 4 * static_cast<size_t>(zvsim::ReadLeI32(&b[0]) - 1)]); }

// The game's verdict on the bytes of a record file, on the shipped track.
RecordVerdict Check(const Bytes& b) {
    const RecordTrack track = zvtest::ShippedTrackFrames(ZV_APP_DIR).View();
    if (b.size() < 4) return CheckRecord(0, b.size(), 3, track, nullptr, nullptr, nullptr);
    const int32_t k = zvsim::ReadLeI32(&b[0]);
    if (k <= 0 || b.size() != RecordBytes(k)) return CheckRecord(k, b.size(), 3, track, nullptr, nullptr, nullptr);
    std::vector<Fixed> values(3 * static_cast<size_t>(k));
    for (size_t i = 0; i < values.size(); ++i) values[i] = zvsim::ReadLeI32(&b[4 + 4 * i]);
    return CheckRecord(k, b.size(), 3, track, values.data(), values.data() + k, values.data() + 2 * k);
}

struct KeyEvent {
    uint32_t frame;
    std::string what;  // "press left", ...
};

std::vector<KeyEvent> DemoEvents() {
    std::ifstream in(std::string(ZV_APP_DIR) + "/demo.keys");
    std::vector<KeyEvent> events;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        uint32_t frame = 0;
        std::string action, key;
        if (!(words >> frame >> action) || action == "end") continue;
        words >> key;
        events.push_back({frame, action + " " + key});
    }
    return events;
}

// The demo's own end frame (its "N end" line).
uint32_t DemoEndFrame() {
    std::ifstream in(std::string(ZV_APP_DIR) + "/demo.keys");
    uint32_t end = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        uint32_t frame = 0;
        std::string action;
        if (words >> frame >> action && action == "end") end = frame;
    }
    return end;
}

std::string Script(std::vector<KeyEvent> events, uint32_t endFrame) {
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
    std::string text;
    for (const KeyEvent& e : events) text += std::to_string(e.frame) + " " + e.what + "\n";
    return text + std::to_string(endFrame) + " end\n";
}

uint32_t Next(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

// The demo with every steering event from `from` on late by `delay` frames: the car
// drifts into the walls and finishes slower.
std::string LateSteering(uint32_t from, uint32_t delay) {
    std::vector<KeyEvent> events = DemoEvents();
    for (KeyEvent& e : events) {
        const bool steering = e.what.find("left") != std::string::npos ||
                              e.what.find("right") != std::string::npos;
        if (steering && e.frame >= from) e.frame += delay;
    }
    return Script(events, 12000);
}

// Full throttle with random bursts of steering and braking: a race along the walls.
std::string RandomDriver(uint32_t seed) {
    std::vector<KeyEvent> events = {{46, "press select"}, {47, "release select"}, {47, "press up"}};
    const char* keys[] = {"left", "right", "down"};
    uint32_t state = seed;
    for (uint32_t f = 60; f < 11000;) {
        const uint32_t length = 2 + Next(&state) % 40;
        if (Next(&state) % 5 < 3) {
            const std::string key = keys[Next(&state) % 3];
            events.push_back({f, "press " + key});
            events.push_back({f + length, "release " + key});
        }
        f += length + 1 + Next(&state) % 60;
    }
    return Script(events, 12000);
}

TEST(RecordRuns, EveryRecordTheGameWritesPassesTheGamesCheck) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    struct Race {
        std::string what;
        std::string script;   // empty: the demo
    };
    std::vector<Race> races = {{"the demo", ""}};
    for (uint32_t i = 0; i < 6; ++i) {
        races.push_back({"late steering " + std::to_string(i), LateSteering(300 + 550 * i, 4 + 5 * i)});
        races.push_back({"random driver " + std::to_string(i), RandomDriver(2463534242u + 7919u * i)});
    }
    int saved = 0;
    for (const Race& race : races) {
        const std::string data = MakeTempDir("sweep");
        std::string args = "--data-dir " + data;
        if (race.script.empty()) {
            args += " --demo";
        } else {
            const std::string keys = MakeTempDir("sweepkeys") + "/race.keys";
            ASSERT_TRUE(WriteFileBytes(keys, Bytes(race.script.begin(), race.script.end())));
            args += " --keys " + keys;
        }
        const SimResult r = RunSim(args);
        ASSERT_EQ(r.exitCode, 0) << race.what << "\n" << r.err;
        const Bytes record = ReadFileBytes(data + "/track1.tim");
        if (record.empty()) continue;  // this driver never finished
        ++saved;
        const RecordVerdict verdict = Check(record);
        EXPECT_TRUE(verdict.Valid()) << race.what << ": fault " << static_cast<int>(verdict.fault)
                                     << " at element " << verdict.element;
    }
    // Nearly every driver finishes; the check has to have seen them.
    EXPECT_GE(saved, 10);
}

TEST(RecordRuns, TheDemoNeverTouchesThePlayersRecord) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    // The player's folder as the simulator finds it from XDG_DATA_HOME, with a slow race
    // of the player's in it.
    const std::string xdg = MakeTempDir("xdg");
    const std::string player = xdg + "/zorvane";
    const std::string keys = xdg + "/player.keys";
    const std::string script = LateSteering(300, 20);
    ASSERT_TRUE(WriteFileBytes(keys, Bytes(script.begin(), script.end())));
    const std::string env = "XDG_DATA_HOME=" + xdg;
    ASSERT_EQ(RunSim("--keys " + keys, env).exitCode, 0);
    const Bytes best = ReadFileBytes(player + "/track1.tim");
    ASSERT_TRUE(Check(best).Valid());

    // Any number of demos, each far faster than the player's race.
    for (int run = 0; run < 3; ++run) {
        const SimResult r = RunSim("--demo", env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(player + "/track1.tim"), best) << "after demo " << run + 1;
    }
    // The demo keeps its own record beside it, and --data-dir still decides where.
    const Bytes demo = ReadFileBytes(player + "/demo/track1.tim");
    ASSERT_TRUE(Check(demo).Valid());
    EXPECT_LT(Finish(demo), Finish(best));
    const std::string chosen = MakeTempDir("chosen");
    ASSERT_EQ(RunSim("--demo --data-dir " + chosen, env).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(chosen + "/track1.tim"), ReadFileBytes(player + "/demo/track1.tim"));
    EXPECT_EQ(ReadFileBytes(player + "/track1.tim"), best);
}

// A race that ties the record on disk leaves that file alone: another game's record of
// the same finish but a line of its own stays byte for byte, the very file it was (not
// written again). The ghost runs before the car in a frame, so it wins up to the clock
// of the frame the car crosses in (the finish screen's time); one raw unit slower than
// that, and this race replaces it.
TEST(RecordRuns, ATieWithTheRecordOnDiskLeavesItsFileAsItWas) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    const std::string keys = MakeTempDir("tiekeys") + "/demo.keys";
    const std::string script = Script(DemoEvents(), DemoEndFrame());
    ASSERT_TRUE(WriteFileBytes(keys, Bytes(script.begin(), script.end())));
    const std::string alone = MakeTempDir("tiealone");
    ASSERT_EQ(RunSim("--keys " + keys + " --data-dir " + alone).exitCode, 0);
    const Bytes ours = ReadFileBytes(alone + "/track1.tim");
    ASSERT_TRUE(Check(ours).Valid());
    const int32_t k = zvsim::ReadLeI32(&ours[0]);
    // The shell's note beside the record: "CROSSING SCREEN", the finish screen's clock.
    const Bytes note = ReadFileBytes(alone + "/track1.best");
    long long crossing = 0, screen = 0;
    ASSERT_EQ(std::sscanf(std::string(note.begin(), note.end()).c_str(), "%lld %lld", &crossing, &screen), 2);
    ASSERT_EQ(crossing, Finish(ours));
    ASSERT_GT(screen, crossing);

    // The other game's race: a line 0.25 m further left on lap one, finishing when asked.
    auto other = [&](long long finish) {
        Bytes b = ours;
        const size_t offsetX = 4 + 4 * static_cast<size_t>(k + k / 6);
        zvsim::PutLe32(&b[offsetX], static_cast<uint32_t>(zvsim::ReadLeI32(&b[offsetX]) + 16384));
        zvsim::PutLe32(&b[4 + 4 * static_cast<size_t>(k - 1)], static_cast<uint32_t>(finish));
        return b;
    };
    const struct {
        const char* what;
        Bytes onDisk;
        bool replaced;
    } cases[] = {
        {"a tie", other(crossing), false},
        {"at the crossing frame's clock", other(screen), false},
        {"one raw unit past it", other(screen + 1), true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Check(c.onDisk).Valid()) << c.what;
        ASSERT_NE(c.onDisk, ours) << c.what;
        const std::string data = MakeTempDir("tie");
        const std::string record = data + "/track1.tim";
        ASSERT_TRUE(WriteFileBytes(record, c.onDisk));
        struct stat before;
        ASSERT_EQ(stat(record.c_str(), &before), 0);
        const SimResult r = RunSim("--keys " + keys + " --data-dir " + data);
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        ASSERT_EQ(r.simLines.size(), 1u) << c.what << "\n" << r.err;
        EXPECT_NE(r.simLines[0].find(c.replaced ? "; record saved" : "; no record saved"), std::string::npos)
            << c.what << ": " << r.simLines[0];
        EXPECT_EQ(ReadFileBytes(record), c.replaced ? ours : c.onDisk) << c.what;
        struct stat now;
        ASSERT_EQ(stat(record.c_str(), &now), 0);
        if (!c.replaced) {
            EXPECT_EQ(now.st_ino, before.st_ino) << c.what << ": written again";
            EXPECT_TRUE(now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
                << c.what << ": written again";
        }
    }
}

// Several games finishing at once on one data folder, as separate processes: the
// fastest race is what stays, and the file is whole at every moment.
TEST(RecordRuns, GamesFinishingInParallelKeepTheFastestRace) {
    ZV_REQUIRE_SCENE();
    if (!HaveDemo()) GTEST_SKIP() << "no demo.keys in the app folder";
    // The races, each run alone first for the record it saves.
    const std::string keysDir = MakeTempDir("parallelkeys");
    std::vector<std::string> scripts;
    std::vector<Bytes> records;
    for (uint32_t i = 0; i < 6; ++i) {
        const std::string keys = keysDir + "/race" + std::to_string(i) + ".keys";
        const std::string script = i == 0 ? Script(DemoEvents(), DemoEndFrame()) : LateSteering(400 + 500 * i, 3 + 4 * i);
        ASSERT_TRUE(WriteFileBytes(keys, Bytes(script.begin(), script.end())));
        const std::string alone = MakeTempDir("alone");
        ASSERT_EQ(RunSim("--keys " + keys + " --data-dir " + alone).exitCode, 0);
        records.push_back(ReadFileBytes(alone + "/track1.tim"));
        ASSERT_TRUE(Check(records.back()).Valid()) << "race " << i;
        scripts.push_back(keys);
    }
    size_t fastest = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        if (Finish(records[i]) < Finish(records[fastest])) fastest = i;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (i != fastest) {
            ASSERT_NE(Finish(records[i]), Finish(records[fastest])) << "race " << i;
        }
    }

    for (int round = 0; round < 4; ++round) {
        const std::string data = MakeTempDir("parallel");
        // Started in a different order each round; all race at once.
        std::vector<pid_t> games;
        for (size_t j = 0; j < scripts.size(); ++j) {
            const size_t i = (j + static_cast<size_t>(round) * 5) % scripts.size();
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const std::string command = std::string(ZV_SIM_EXE) +
                                            " --headless --gl null --mute --keys " + scripts[i] +
                                            " --data-dir " + data + " >/dev/null 2>&1";
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            games.push_back(pid);
        }
        // Whatever is there while they run is a whole record (or nothing yet).
        int looks = 0;
        for (bool running = true; running; ++looks) {
            running = false;
            for (pid_t& pid : games) {
                int status = 0;
                if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
                    running = true;
                } else if (pid > 0) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
                    pid = 0;
                }
            }
            const Bytes now = ReadFileBytes(data + "/track1.tim");
            if (!now.empty()) {
                EXPECT_TRUE(Check(now).Valid()) << "round " << round << ", look " << looks;
            }
        }
        EXPECT_EQ(ReadFileBytes(data + "/track1.tim"), records[fastest]) << "round " << round;
    }
}

}  // namespace
}  // namespace faults
