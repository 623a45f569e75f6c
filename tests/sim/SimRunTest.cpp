// SPDX-License-Identifier: MIT
// Runs of the real simulator program with the stand-in test module: headless on Mesa
// with the virtual clock, scripted keys, recordings, usage errors, fault injection, and
// the window presenter under Xvfb, checked by the pixels a player would see.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/app/OptionTable.h"
#include "common/Png.h"
#include "tests/sim/XServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Screenshot.h"

extern char** environ;

namespace {

const std::string kExe = ZV_SIM_EXE;
const std::string kModule = ZV_TEST_MODULE;

using Result = zvtest::ProgramRun;

std::string Slurp(const std::string& path) { return zvtest::ReadWholeFile(path); }

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SimRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(ZV_TEST_TMP) + "/" + info->name();
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs zorvane with args (plus the test module and a private data folder unless
    // given), standard output and error to files kept in the result; env entries are
    // added to the environment.
    Result Run(std::vector<std::string> args, std::vector<std::string> env = {},
               bool addDefaults = true) {
        if (addDefaults) {
            args.insert(args.begin(), {"--module", kModule, "--data-dir", Path("data"),
                                       "--app-dir", Path("app"), "--mute", "--verbose"});
        }
        args.insert(args.begin(), kExe);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) {
            // The test's own entries replace inherited ones of the same name.
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : env) replaced |= mine.compare(0, name.size(), name) == 0;
            if (!replaced) envStrings.push_back(entry);
        }
        for (const std::string& e : env) envStrings.push_back(e);
        envStrings.push_back("SDL_AUDIODRIVER=dummy");
        return zvtest::RunProgram(args, dir_, &envStrings, [this](pid_t pid) { running_ = pid; });
    }

    std::string dir_;
    std::atomic<pid_t> running_{0};   // the simulator now running, for tests that stop it
};

using Image = zvtest::Screenshot;

::testing::AssertionResult Load(const std::string& path, Image* image) {
    return zvtest::LoadScreenshot(path, image);
}

// The test module's clear colour after frame f.
void ExpectBackground(const Image& image, int x, int y, int frame) {
    const uint8_t* p = image.At(x, y);
    EXPECT_NEAR(p[0], frame % 256, 1) << "red is the frame number at " << x << "," << y;
    EXPECT_NEAR(p[1], 0x40, 1);
    EXPECT_NEAR(p[2], 0x80, 1);
}

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

TEST_F(SimRun, HeadlessRunWritesTheFrameAsPng) {
    const Result r = Run({"--headless", "--frames", "60", "--screenshot", "30:" + Path("shot.png"),
                          "--screenshot", "last:" + Path("last.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 60 frames"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("still allocated"), std::string::npos) << r.err;
    Image shot;
    ASSERT_TRUE(Load(Path("shot.png"), &shot));
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    ExpectBackground(shot, 0, 0, 30);
    ExpectBackground(shot, 319, 239 - 20, 30);
    // GL's bottom-left marker is in the bottom rows of the PNG.
    const uint8_t* marker = shot.At(2, 237);
    EXPECT_EQ(marker[0], 0);
    EXPECT_EQ(marker[1], 255);
    EXPECT_EQ(marker[2], 0);
    Image last;
    ASSERT_TRUE(Load(Path("last.png"), &last));
    ExpectBackground(last, 100, 10, 60);
}

TEST_F(SimRun, VirtualClockAdvancesExactlyByEachDelayAndRealtimeWaits) {
    Result r = Run({"--headless", "--frames", "60", "--verbose"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("zorvane: 60 frames, 60 swaps, uptime 1980 ms"), std::string::npos)
        << r.err;
    // The real clock: 15 frames of 33 ms cannot end sooner than 15 * 33 ms.
    const auto start = std::chrono::steady_clock::now();
    r = Run({"--headless", "--realtime", "--frames", "15", "--verbose"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(ms, 15 * 33);
    EXPECT_NE(r.err.find("zorvane: 15 frames"), std::string::npos) << r.err;
}

// The frame log: one line per timer expiry with its wall-clock start and end, after
// the line of the applet's creation; on the real clock the next frame starts 33 ms
// after the timer was re-armed at the end of the one before.
TEST_F(SimRun, FrameLogHasEveryFrameOnTheSteadyClock) {
    struct Case {
        std::vector<std::string> args;
        long long minGapUs;  // end of a frame to the start of the next
    };
    const Case cases[] = {
        {{"--headless", "--frames", "20"}, 0},
        // The re-arm comes a few microseconds before the frame's end is logged.
        {{"--headless", "--realtime", "--frames", "6"}, 32950},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frame-log", Path("frames.log")});
        const long long before = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch()).count();
        const Result r = Run(args);
        const long long after = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch()).count();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream log(Slurp(Path("frames.log")));
        std::string line, word;
        long long created = 0, previousEnd = 0;
        uint32_t frames = 0;
        while (std::getline(log, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            if (line.compare(0, 8, "created ") == 0) {
                fields >> word >> created;
                EXPECT_EQ(frames, 0u) << "the creation comes before every frame";
                EXPECT_GE(created, before);
                continue;
            }
            uint32_t frame = 0;
            long long start = 0, end = 0;
            ASSERT_TRUE(static_cast<bool>(fields >> frame >> start >> end)) << line;
            EXPECT_EQ(frame, ++frames);
            EXPECT_LE(start, end);
            EXPECT_GE(start, frames == 1 ? created : previousEnd + c.minGapUs) << line;
            EXPECT_LE(end, after);
            previousEnd = end;
        }
        EXPECT_GT(created, 0) << "no creation line";
        EXPECT_EQ(frames, std::stoul(c.args[c.args.size() - 1]));
    }
    const Result r = Run({"--headless", "--frames", "1", "--frame-log", Path("no/such/dir.log")});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("no/such/dir.log: cannot create"), std::string::npos) << r.err;
}

TEST_F(SimRun, ScreenSizeReachesTheModuleAndTheScreenshot) {
    const Result r = Run({"--headless", "--frames", "3", "--screen", "176x208", "--screenshot",
                          "3:" + Path("s.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Image shot;
    ASSERT_TRUE(Load(Path("s.png"), &shot));
    EXPECT_EQ(shot.width, 176);
    EXPECT_EQ(shot.height, 208);
    ExpectBackground(shot, 175, 0, 3);
}

TEST_F(SimRun, ScriptedKeysArriveJustBeforeTheirFrame) {
    WriteText(Path("k.keys"), "# hold right for ten frames\n10 press right\n20 release right\n"
                              "25 press 0xE035\n");
    const Result r = Run({"--headless", "--frames", "30", "--keys", Path("k.keys"),
                          "--screenshot", "15:" + Path("held.png"), "--screenshot",
                          "22:" + Path("free.png"), "--screenshot", "25:" + Path("sel.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: after frame 9 press 0xE034"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: after frame 19 release 0xE034"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: after frame 24 press 0xE035"), std::string::npos) << r.err;
    Image held, released, select;
    ASSERT_TRUE(Load(Path("held.png"), &held));
    ASSERT_TRUE(Load(Path("free.png"), &released));
    ASSERT_TRUE(Load(Path("sel.png"), &select));
    EXPECT_TRUE(IsWhite(held.At(240, 120)));     // right's square
    EXPECT_FALSE(IsWhite(held.At(160, 120)));
    EXPECT_FALSE(IsWhite(released.At(240, 120)));
    EXPECT_TRUE(IsWhite(select.At(160, 120)));   // select's square, from frame 25
}

TEST_F(SimRun, RecordingReplaysToTheSameFrames) {
    WriteText(Path("in.keys"), "3 press up\n8 press left\n9 release left\n12 release up\n");
    Result r = Run({"--headless", "--frames", "20", "--keys", Path("in.keys"), "--record-keys",
                    Path("rec.keys"), "--screenshot", "10:" + Path("a.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string recorded = Slurp(Path("rec.keys"));
    EXPECT_NE(recorded.find("3 press up\n8 press left\n9 release left\n12 release up\n20 end\n"),
              std::string::npos) << recorded;
    // The recording's end marker stops the replay where the first run stopped.
    r = Run({"--headless", "--keys", Path("rec.keys"), "--screenshot", "10:" + Path("b.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 20 frames"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(Path("a.png")), Slurp(Path("b.png")));
}

TEST_F(SimRun, BadCommandLinesExitWithUsageCode) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frames", "ten"}, "zorvane: --frames: expected a whole number of frames, got 'ten'"},
        {{"--gl", "d3d"}, "zorvane: --gl: expected 'mesa' or 'null', got 'd3d'"},
        {{"--screenshot", "x.png"}, "zorvane: --screenshot: expected FRAME:FILE"},
        {{"--nope"}, "zorvane: unknown option '--nope'"},
        {{"extra"}, "zorvane: unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args, {}, false);
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_EQ(r.err.substr(0, std::strlen(c.message)), c.message) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Help and version go to standard output, complete, with nothing on standard error.
TEST_F(SimRun, HelpListsEveryOptionAndVersionNamesTheProgram) {
    Result r = Run({"--help"}, {}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: zorvane [OPTION]...\n", 0), 0u) << r.out;
    for (const char* line : {"  --screen WxH           device screen size (default 320x240)\n",
                             "  --keys FILE            play key presses",
                             "  --demo                 play the bundled demo race",
                             "  --version              print the version and exit\n",
                             "Escape quits.", "settings.ini"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    for (const zvsim::OptionEntry& entry : zvsim::AllOptions()) {
        EXPECT_NE(r.out.find("\n  " + zvsim::OptionSynopsis(entry) + " "), std::string::npos)
            << entry.name;
    }
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(Run({"-h"}, {}, false).out, r.out);

    r = Run({"--version"}, {}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("zorvane ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_GT(r.out.size(), std::string("zorvane \n").size()) << r.out;
}

TEST_F(SimRun, BadKeyScriptNamesFileAndLine) {
    WriteText(Path("bad.keys"), "1 press up\n# fine so far\n7 press sideways\n");
    Result r = Run({"--headless", "--frames", "10", "--keys", Path("bad.keys")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("zorvane: " + Path("bad.keys") + ":3: unknown key 'sideways'"),
              std::string::npos) << r.err;
    r = Run({"--headless", "--frames", "10", "--keys", Path("missing.keys")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("zorvane: " + Path("missing.keys") + ": key script: cannot open"), std::string::npos)
        << r.err;
}

TEST_F(SimRun, FailedAllocationFailsTheAppletWithoutLeaks) {
    // Allocation 1 is the module object, 2 the applet record.
    for (const char* k : {"1", "2"}) {
        // Without --verbose: the failure's one line is all there is.
        const Result r = Run({"--module", kModule, "--data-dir", Path("data"), "--app-dir",
                              Path("app"), "--mute", "--headless", "--frames", "5",
                              "--fail-alloc", k},
                             {}, false);
        EXPECT_EQ(r.exitCode, 1) << k;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("zorvane: " + kModule + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("still allocated"), std::string::npos) << r.err;
    }
    const Result r = Run({"--headless", "--frames", "5", "--fail-alloc", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(SimRun, LeakedBlocksAreReported) {
    const Result r = Run({"--headless", "--frames", "2", "--verbose"}, {"TESTMOD_LEAK=1"});
    EXPECT_NE(r.err.find("1 module blocks (24 bytes) still allocated at exit: testmodule:"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zorvane: heap: 3 allocations (0 failed)"), std::string::npos) << r.err;
}

TEST_F(SimRun, MissingModuleAndMissingFrames) {
    Result r = Run({"--headless", "--frames", "2", "--module", Path("none.so")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("zorvane: " + Path("none.so") + ": cannot load the module"),
              std::string::npos) << r.err;
    r = Run({"--headless", "--frames", "5", "--screenshot", "9:" + Path("never.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the run ended after 5 frames"), std::string::npos) << r.err;
    r = Run({"--headless", "--frames", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 0 frames"), std::string::npos) << r.err;
}

TEST_F(SimRun, NullGraphicsRunsTheLoopWithoutDrawing) {
    const Result r = Run({"--headless", "--gl", "null", "--frames", "40", "--screenshot",
                          "40:" + Path("n.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 40 frames"), std::string::npos) << r.err;
    Image shot;
    ASSERT_TRUE(Load(Path("n.png"), &shot));
    EXPECT_EQ(shot.At(160, 120)[0], 0);
}

TEST_F(SimRun, DataFolderIsCreated) {
    const Result r = Run({"--headless", "--frames", "1", "--data-dir", Path("deep/er/data")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info;
    EXPECT_EQ(stat(Path("deep/er/data").c_str(), &info), 0);
}

// Another process holding the data folder's lock: the save waits for it, saying so, and
// saves when it is let go while it waits; held longer, the save fails after 5 s with the
// reason and exit status 3, the old record kept.
TEST_F(SimRun, ASaveWaitsForTheFoldersLockAtMostFiveSeconds) {
    WriteText(Path("s.keys"), "3 press select\n4 release select\n");
    const std::vector<std::string> save = {"TESTMOD_SAVE=track1.tim"};
    std::system(("mkdir -p '" + Path("data") + "'").c_str());
    WriteText(Path("data/track1.tim"), "old");
    // Another process takes the lock and holds it until it is killed; its pid.
    auto hold = [&]() {
        const std::string data = "'" + Path("data") + "'";
        FILE* out = popen(("python3 -c 'import fcntl, os, sys, time; fd = os.open(sys.argv[1], os.O_RDONLY); "
                           "fcntl.flock(fd, fcntl.LOCK_EX); time.sleep(30)' " + data +
                           " >/dev/null 2>&1 & echo $!; for i in $(seq 200); do "
                           "flock -n " + data + " true || break; sleep 0.05; done").c_str(), "r");
        int pid = 0;
        if (out && std::fscanf(out, "%d", &pid) != 1) pid = 0;
        if (out) pclose(out);
        return static_cast<pid_t>(pid);
    };
    // Let go once the game says it waits: waited for, then saved.
    pid_t holder = hold();
    ASSERT_GT(holder, 0);
    const std::string waiting = Path("data") + ": another game is saving into this folder; waiting up to 5 s";
    std::atomic<bool> ended{false};
    std::thread release([&] {
        // The run's standard error, looked at every 50 ms until the run ends (60 s at most).
        for (int look = 0; look < 1200 && !ended &&
                            Slurp(Path("stderr.txt")).find(waiting) == std::string::npos;
             ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(holder, SIGTERM);
    });
    Result r = Run({"--headless", "--frames", "8", "--keys", Path("s.keys")}, save);
    ended = true;
    release.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(waiting), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "saved");
    // Held on: given up after 5 s.
    WriteText(Path("data/track1.tim"), "old");
    holder = hold();
    ASSERT_GT(holder, 0);
    r = Run({"--headless", "--frames", "8", "--keys", Path("s.keys")}, save);
    kill(holder, SIGTERM);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(Path("data/track1.tim") + ": not saved: another game held the data folder's "
                         "lock for 5 s; the old file is kept"),
              std::string::npos) << r.err;
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "old");
}

// A file the game cannot save is said: one line naming it and the system's reason, the
// old contents kept, and exit status 3; a file that can be saved is saved, status 0.
TEST_F(SimRun, AFileThatCannotBeSavedIsSaidAndTheRunExitsThree) {
    WriteText(Path("s.keys"), "3 press select\n4 release select\n");
    const std::vector<std::string> save = {"TESTMOD_SAVE=track1.tim"};
    Result r = Run({"--headless", "--frames", "8", "--keys", Path("s.keys")}, save);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "saved");
    EXPECT_EQ(r.err.find("not saved"), std::string::npos) << r.err;

    // The name taken by a folder.
    std::system(("rm -f '" + Path("data/track1.tim") + "' && mkdir -p '" + Path("data/track1.tim/x") + "'").c_str());
    r = Run({"--headless", "--frames", "8", "--keys", Path("s.keys")}, save);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // No old file to keep: the line does not claim one.
    const std::string line = "zorvane: " + Path("data/track1.tim") + ": not saved: Is a directory\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not saved"), r.err.rfind("not saved")) << "one line: " << r.err;
    struct stat info;
    EXPECT_EQ(stat(Path("data/track1.tim/x").c_str(), &info), 0);
    std::system(("rm -rf '" + Path("data/track1.tim") + "'").c_str());

    // A FIFO or a socket in its place is named as what it is, and nothing waits on it.
    for (const char* what : {"fifo", "socket"}) {
        SCOPED_TRACE(what);
        const std::string make = std::string(what) == "fifo"
            ? "mkfifo '" + Path("data/track1.tim") + "'"
            : "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('" + Path("data/track1.tim") + "')\"";
        ASSERT_EQ(std::system(make.c_str()), 0);
        r = Run({"--headless", "--frames", "8", "--keys", Path("s.keys")}, save);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        const std::string kind = std::string(what) == "fifo" ? "a FIFO" : "a socket";
        EXPECT_NE(r.err.find(Path("data/track1.tim") + ": not saved: " + kind + " is in its place\n"),
                  std::string::npos) << r.err;
        std::system(("rm -f '" + Path("data/track1.tim") + "'").c_str());
    }

    // A read-only folder (root may write anywhere, so as root the run drops to nobody).
    // Nobody may not read the checkout or the build (a clone in a private folder is mode
    // 700), so what that run reads is copied into a folder of its own that anyone may:
    // the program, the module, the app folder (where there is one) and the key script.
    {
        char name[] = "/tmp/zv-readonly-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const std::string own = name;
        chmod(own.c_str(), 0755);
        ASSERT_EQ(std::system(("cp '" + kExe + "' '" + own + "/zorvane' && cp '" + kModule + "' '" + own +
                               "/module.so' && mkdir '" + own + "/app' && { [ ! -d '" + Path("app") + "' ] || cp -R '" +
                               Path("app") + "/.' '" + own + "/app'; } && cp '" +
                               Path("s.keys") + "' '" + own + "/s.keys' && chmod -R a+rX '" + own +
                               "' && mkdir '" + own + "/ro'")
                                  .c_str()),
                  0);
        WriteText(own + "/ro/track1.tim", "old");
        chmod((own + "/ro").c_str(), 0555);
        const bool root = geteuid() == 0;
        if (!root || std::system("command -v setpriv >/dev/null 2>&1") == 0) {
            std::string command = "TESTMOD_SAVE=track1.tim SDL_AUDIODRIVER=dummy ";
            if (root) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
            for (const std::string& a : {own + "/zorvane", std::string("--module"), own + "/module.so",
                                         std::string("--data-dir"), own + "/ro",
                                         std::string("--app-dir"), own + "/app",
                                         std::string("--mute"), std::string("--headless"),
                                         std::string("--frames"), std::string("8"),
                                         std::string("--keys"), own + "/s.keys"}) {
                command += " '" + a + "'";
            }
            command += " >/dev/null 2>'" + Path("ro.txt") + "'";
            const int status = std::system(command.c_str());
            const std::string said = Slurp(Path("ro.txt"));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status << " " << said;
            EXPECT_NE(said.find(own + "/ro/track1.tim: not saved: Permission denied; the old file is kept"),
                      std::string::npos) << said;
            EXPECT_EQ(Slurp(own + "/ro/track1.tim"), "old");
        }
        chmod((own + "/ro").c_str(), 0755);
        std::system(("rm -rf '" + own + "'").c_str());
    }

    // Disk full: a file size limit of 0 stops every write to a file (stderr goes through a
    // pipe, which the limit leaves alone); the old file is kept.
    WriteText(Path("data/track1.tim"), "old");
    WriteText(Path("full.sh"),
              "(ulimit -f 0; exec \"$@\") 2>&1 >/dev/null | cat >\"$ERR\"; exit ${PIPESTATUS[0]}\n");
    std::string command = "ERR='" + Path("full.txt") +
                          "' TESTMOD_SAVE=track1.tim SDL_AUDIODRIVER=dummy bash '" + Path("full.sh") + "'";
    for (const std::string& a : {kExe, std::string("--module"), kModule, std::string("--data-dir"),
                                 Path("data"), std::string("--app-dir"), Path("app"),
                                 std::string("--mute"), std::string("--headless"),
                                 std::string("--frames"), std::string("8"), std::string("--keys"),
                                 Path("s.keys")}) {
        command += " '" + a + "'";
    }
    const int status = std::system(command.c_str());
    const std::string full = Slurp(Path("full.txt"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status << " " << full;
    EXPECT_NE(full.find(Path("data/track1.tim") + ": not saved: File too large"), std::string::npos)
        << full;
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "old");
}

// ---- the window under Xvfb ----

// Where the device picture sits on a grab of the X screen; false when it is not there.
bool FindPicture(const Image& x11, int* left, int* top, int* right, int* bottom) {
    *left = *top = *right = *bottom = -1;
    for (int y = 0; y < x11.height; ++y) {
        for (int x = 0; x < x11.width; ++x) {
            const uint8_t* p = x11.At(x, y);
            const bool background = std::abs(p[1] - 0x40) <= 1 && std::abs(p[2] - 0x80) <= 1;
            const bool marker = p[0] == 0 && p[1] == 255 && p[2] == 0;
            if (!background && !marker && !IsWhite(p)) continue;
            if (*left < 0 || x < *left) *left = x;
            if (*top < 0) *top = y;
            *right = std::max(*right, x);
            *bottom = y;
        }
    }
    return *left >= 0;
}

TEST_F(SimRun, WindowShowsTheScaledScreenUnderXvfb) {
    std::string display;
    zvtest::XServer xvfb;
    if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
    display = xvfb.Display();
    WriteText(Path("w.keys"), "1 press select\n");
    Result r;
    std::atomic<bool> ended{false};
    // Far more frames than the grab below needs however slow the machine: the run is
    // stopped as soon as the picture is up.
    std::thread game([&] {
        r = Run({"--frames", "90000", "--scale", "2", "--keys", Path("w.keys"), "--screenshot",
                 "last:" + Path("w.png")},
                {"DISPLAY=" + display});
        ended = true;
    });
    // Grab the X screen until the picture with select's square is up, then stop the run
    // the way a desktop session would.
    Image x11;
    int left = -1, top = -1, right = -1, bottom = -1;
    bool shown = false;
    while (!shown && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string cmd = "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 "
                                "-video_size 1280x1024 -i " + display + " -frames:v 1 '" +
                                Path("x11.png") + "' 2>'" + Path("ffmpeg.txt") + "'";
        if (std::system(cmd.c_str()) != 0 || !Load(Path("x11.png"), &x11)) continue;
        shown = FindPicture(x11, &left, &top, &right, &bottom) &&
                IsWhite(x11.At(left + 320, top + 240));
    }
    const pid_t pid = running_;
    if (pid > 0) kill(pid, SIGTERM);
    game.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after"), std::string::npos) << r.err;
    Image device;
    ASSERT_TRUE(Load(Path("w.png"), &device));
    EXPECT_TRUE(IsWhite(device.At(160, 120)));

    // On the X screen: a 640x480 window (scale 2) with the device picture in it.
    ASSERT_TRUE(shown) << "the device picture never showed on the X screen: "
                       << Slurp(Path("ffmpeg.txt"));
    EXPECT_EQ(right - left + 1, 640);
    EXPECT_EQ(bottom - top + 1, 480);
    const uint8_t* marker = x11.At(left + 3, bottom - 3);       // GL's bottom-left
    EXPECT_EQ(marker[1], 255);
    EXPECT_EQ(marker[0], 0);
}

// A replay in a window keeps the virtual clock's exact steps, paced to real time, so it
// is the same run as headless and plays at the speed a person watches.
TEST_F(SimRun, ReplayInAWindowIsPacedOnTheVirtualClock) {
    std::string display;
    zvtest::XServer xvfb;
    if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
    display = xvfb.Display();
    WriteText(Path("r.keys"), "3 press up\n9 release up\n");
    const auto start = std::chrono::steady_clock::now();
    const Result window = Run({"--frames", "30", "--keys", Path("r.keys"), "--screenshot",
                               "20:" + Path("window.png")},
                              {"DISPLAY=" + display});
    const auto wall = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(window.exitCode, 0) << window.err;
    EXPECT_NE(window.err.find("testmod: stop after 30 frames at 990 ms"), std::string::npos)
        << window.err;
    EXPECT_GE(wall, std::chrono::milliseconds(900));  // paced, not run flat out
    const Result headless = Run({"--headless", "--frames", "30", "--keys", Path("r.keys"),
                                 "--screenshot", "20:" + Path("headless.png")});
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_EQ(Slurp(Path("window.png")), Slurp(Path("headless.png")));
}

}  // namespace

namespace {

// The stand-in module never asks for a result sound, so to the simulator its demo is a
// race that does not finish: the run plays to the script's end and then fails, naming
// the script and the step that writes it again.
TEST_F(SimRun, DemoPlaysTheAppFolderScriptAndEndsByItself) {
    std::system(("mkdir -p '" + Path("app") + "'").c_str());
    const std::string unfinished = "zorvane: " + Path("app/demo.keys") +
                                   ": the demo race did not finish by frame ";
    // With an end marker the demo stops there.
    WriteText(Path("app/demo.keys"), "5 press select\n20 end\n");
    Result r = Run({"--demo", "--screenshot", "last:" + Path("end.png")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(unfinished + "20; the demo no longer fits the game (write it again "
                         "with scripts/rerecord)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: after frame 4 press 0xE035"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 20 frames"), std::string::npos) << r.err;
    Image end;
    ASSERT_TRUE(Load(Path("end.png"), &end));
    EXPECT_TRUE(IsWhite(end.At(160, 120)));
    // Without one it ends 5 s (152 frames of 33 ms) after its last event.
    WriteText(Path("app/demo.keys"), "5 press up\n10 release up\n");
    r = Run({"--demo"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after 162 frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(unfinished + "162;"), std::string::npos) << r.err;
    // A demo the player stops early (here by a frame limit) has not failed.
    r = Run({"--demo", "--frames", "50"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("did not finish"), std::string::npos) << r.err;
    std::remove(Path("app/demo.keys").c_str());
    r = Run({"--demo"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("demo.keys: key script: cannot open"), std::string::npos) << r.err;
}

TEST_F(SimRun, VideoGoesThroughFfmpegOrSaysItIsMissing) {
    Result r = Run({"--headless", "--frames", "3", "--video", Path("v.mp4")}, {"PATH=/nonexistent"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("zorvane: --video: ffmpeg is not installed"), std::string::npos) << r.err;
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
    r = Run({"--headless", "--frames", "45", "--scale", "2", "--video", Path("v.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Decode frame 30 back and compare it with the run's own background colour.
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + Path("v.mp4") +
                            "' -vf 'select=eq(n\\,29)' -frames:v 1 '" + Path("f30.png") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Image frame;
    ASSERT_TRUE(Load(Path("f30.png"), &frame));
    EXPECT_EQ(frame.width, 640);  // whole pixels, as --scale enlarges the window
    EXPECT_EQ(frame.height, 480);
    const uint8_t* p = frame.At(200, 100);
    EXPECT_NEAR(p[0], 30, 6);   // lossy: close, not exact
    EXPECT_NEAR(p[1], 0x40, 6);
    EXPECT_NEAR(p[2], 0x80, 6);
}

}  // namespace

namespace {

// Real key presses into the window (XTEST through xdotool), as a player types them.
TEST_F(SimRun, WindowTakesKeysPausesSavesScreenshotsAndQuitsOnEscape) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    std::string display;
    zvtest::XServer xvfb;
    if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
    display = xvfb.Display();
    const std::string x = "DISPLAY=" + display + " xdotool ";
    std::string title;
    std::atomic<bool> ended{false};
    // Each step waits for what the window shows rather than for a time, so a slow or
    // loaded machine only makes the test take longer.
    std::thread player([&] {
        auto run = [&](const std::string& args) { std::system((x + args).c_str()); };
        auto windowTitle = [&] {
            FILE* name = popen((x + "search --name Zorvane getwindowname 2>/dev/null").c_str(), "r");
            char text[128] = {};
            if (name) {
                if (!std::fgets(text, sizeof text, name)) text[0] = '\0';
                pclose(name);
            }
            return std::string(text);
        };
        auto waitForTitle = [&](bool (*wanted)(const std::string&)) {
            std::string now;
            while (!ended && !wanted(now = windowTitle())) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return now;
        };
        // Up, and a second of frames measured: the title carries the frame rate.
        title = waitForTitle([](const std::string& t) { return t.find(" fps") != std::string::npos; });
        if (ended) return;
        run("search --name Zorvane windowfocus --sync >/dev/null 2>&1");
        run("keydown Right");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));   // held: no repeats
        run("keyup Right");
        run("key w");
        run("key F12");
        run("key p");
        waitForTitle([](const std::string& t) { return t.find(" - paused") != std::string::npos; });
        // Paused for longer than the game's 500 ms limit from here on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        run("key p");
        waitForTitle([](const std::string& t) { return t.find(" - paused") == std::string::npos; });
        run("key Escape");
    });
    // The real clock, as in play without a recording, so the pause shows as a gap. The
    // frame limit only ends a run whose keys never came.
    // --verbose: the title carries the frame rate.
    const Result r = Run({"--frames", "90000", "--realtime", "--verbose", "--record-keys",
                          Path("rec.keys"), "--screenshot-scale", "2"},
                         {"DISPLAY=" + display});
    ended = true;
    player.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Escape ended the run.
    EXPECT_EQ(r.err.find("stop after 90000 frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: stop after"), std::string::npos) << r.err;
    // One press and one release per key, whatever the key repeat did.
    const std::string rec = Slurp(Path("rec.keys"));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = rec.find(what); at != std::string::npos; at = rec.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(" press right\n"), 1u) << rec;
    EXPECT_EQ(count(" release right\n"), 1u) << rec;
    EXPECT_EQ(count(" press up\n"), 1u) << rec;
    EXPECT_EQ(count(" release up\n"), 1u) << rec;
    EXPECT_EQ(count(" press "), 2u) << rec;
    // The pause held the clock: the applet was suspended and resumed, and no frame saw
    // the gap.
    EXPECT_NE(r.err.find("testmod: suspend after"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("testmod: resume after"), std::string::npos) << r.err;
    // A loaded machine may drop a frame of its own after a long draw; never one the
    // length of the pause (over a second of real time).
    for (size_t at = r.err.find("testmod: dropped a frame after ", r.err.find("testmod: suspend"));
         at != std::string::npos; at = r.err.find("testmod: dropped a frame after ", at + 1)) {
        unsigned gap = 0;
        ASSERT_EQ(std::sscanf(r.err.c_str() + at, "testmod: dropped a frame after %u ms", &gap), 1);
        EXPECT_LT(gap, 1000u) << r.err;
    }
    const size_t saved = r.err.find("zorvane: screenshot saved to " + Path("data") + "/screenshots/");
    ASSERT_NE(saved, std::string::npos) << r.err;
    // Named to sort (the frame zero-padded) and, with --screenshot-scale 2, the size of a
    // window at scale 2.
    const size_t nameAt = saved + std::string("zorvane: screenshot saved to ").size();
    const std::string shot = r.err.substr(nameAt, r.err.find('\n', nameAt) - nameAt);
    unsigned day = 0, time = 0;
    char frameDigits[16] = {};
    EXPECT_EQ(std::sscanf(shot.substr(shot.rfind('/') + 1).c_str(), "zorvane-%8u-%6u-%6[0-9].png",
                          &day, &time, frameDigits), 3) << shot;
    EXPECT_EQ(std::strlen(frameDigits), 6u) << shot;
    std::vector<uint8_t> pixels;
    int shotW = 0, shotH = 0;
    std::string why;
    ASSERT_TRUE(zvsim::ReadPng(shot, &pixels, &shotW, &shotH, &why)) << why;
    EXPECT_EQ(shotW, 640);
    EXPECT_EQ(shotH, 480);
    // The title carries the measured frame rate; how high it is depends on the machine,
    // so only its form is checked here (the rate itself is the benchmarks' business).
    double fps = -1;
    char unit[8] = {};
    EXPECT_EQ(std::sscanf(title.c_str(), "Zorvane - %lf %7s", &fps, unit), 2) << title;
    EXPECT_STREQ(unit, "fps") << title;
    EXPECT_GE(fps, 0.0) << title;
}

// A file that cannot be saved is said in the window's title as well.
TEST_F(SimRun, WindowTitleSaysWhatWasNotSaved) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    std::string display;
    zvtest::XServer xvfb;
    if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
    display = xvfb.Display();
    std::system(("mkdir -p '" + Path("data/track1.tim") + "'").c_str());
    WriteText(Path("s.keys"), "3 press select\n4 release select\n");
    const std::string x = "DISPLAY=" + display + " xdotool ";
    std::string title;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        // The title as the window shows it, until it names the file or the run is over.
        while (!done && title.find("NOT SAVED") == std::string::npos) {
            FILE* name = popen((x + "search --name Zorvane getwindowname 2>/dev/null").c_str(), "r");
            char text[256] = {};
            if (name) {
                if (!std::fgets(text, sizeof text, name)) text[0] = '\0';
                pclose(name);
            }
            title = text;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const Result r = Run({"--frames", "150", "--keys", Path("s.keys")},
                         {"DISPLAY=" + display, "TESTMOD_SAVE=track1.tim"});
    done = true;
    watcher.join();
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(title.find("NOT SAVED: track1.tim: Is a directory"), std::string::npos) << title;
}

}  // namespace

namespace {

// The game's own module, with the app folder the build made: it must come up, run its
// frames on Mesa, hand out a picture and go down again without leaving anything behind.
TEST_F(SimRun, GameModuleRunsItsFrameLoopOnMesa) {
    const Result r = Run({"--module", ZV_GAME_MODULE, "--app-dir", ZV_GAME_APP_DIR, "--data-dir",
                          Path("data"), "--headless", "--frames", "60", "--screenshot",
                          "30:" + Path("shot.png"), "--verbose"},
                         {}, false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(" *** ES version 1."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zorvane: 60 frames, 60 swaps, uptime 1980 ms"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("at exit"), std::string::npos) << r.err;   // nothing left over
    Image shot;
    ASSERT_TRUE(Load(Path("shot.png"), &shot));
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
}

}  // namespace
