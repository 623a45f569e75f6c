// SPDX-License-Identifier: MIT
// The game as a player meets it: the real simulator plays the bundled demo headless on
// Mesa (virtual clock, a fresh data folder for each test) and the checks look at what a
// player sees and hears: the screens of each stage, the win and lose pictures and sounds,
// the ghost of the first race in the second, the record file, the countdown in the mixed
// audio, and that two runs (and the autopilot that wrote the demo) agree bit for bit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "common/BarFile.h"
#include "sim/handset/KeyScript.h"
#include "common/Png.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Screenshot.h"
#include "checks/RecordReport.h"

extern char** environ;

namespace {

const std::string kSim = ZV_SIM_EXE;
const std::string kAutopilot = ZV_AUTOPILOT_EXE;
const std::string kRecordTool = ZV_RECORD_EXE;
const std::string kAppDir = ZV_APP_DIR;

// The game's clock: 33 ms frames, dt raw 2162; the clock starts at -7.0 when the title
// is left and counts from the frame after.
constexpr int32_t kDt = 2162;
constexpr int32_t kClockStart = -458752;  // -7.0
constexpr uint32_t kFrameMs = zvsim::kFrameMs;
constexpr uint32_t kTailFrames = zvsim::kDemoTailFrames;   // the demo ends 5 s after the finish

using zvtest::ReadWholeFile;
using Result = zvtest::ProgramRun;

std::string Slurp(const std::string& path) { return ReadWholeFile(path); }

// Runs a program with its standard output and error captured in files of dir.
Result Spawn(const std::vector<std::string>& args, const std::string& dir) {
    return zvtest::RunProgram(args, dir);
}

using Image = zvtest::Screenshot;

Image LoadPng(const std::string& path) {
    Image image;
    EXPECT_TRUE(zvtest::LoadScreenshot(path, &image)) << path;
    return image;
}

// A rectangle of the screen in pixels, [x0, x1) x [y0, y1).
struct Box {
    int x0, y0, x1, y1;
};

// The HUD's 300 x 200 overlay (origin in the middle, +y up) on the 320 x 240 screen.
Box HudBox(double left, double bottom, double width, double height, const Image& screen) {
    auto sx = [&](double x) { return static_cast<int>(std::lround((x + 150.0) * screen.width / 300.0)); };
    auto sy = [&](double y) { return static_cast<int>(std::lround((100.0 - y) * screen.height / 200.0)); };
    return Box{sx(left), sy(bottom + height), sx(left + width), sy(bottom)};
}

// Shrinks a box by a share of its size on every side (edges are filtered and blended).
Box Inner(Box b, double share) {
    const int dx = static_cast<int>((b.x1 - b.x0) * share), dy = static_cast<int>((b.y1 - b.y0) * share);
    return Box{b.x0 + dx, b.y0 + dy, b.x1 - dx, b.y1 - dy};
}

// Mean absolute difference per channel (0..255) between the box of the screen and the
// part [u0, u1) x [v0, v1) of a picture (0..1, top row first) stretched over the box.
double PictureDifference(const Image& screen, Box box, Box within, const Image& picture,
                         double u0, double v0, double u1, double v1) {
    double sum = 0;
    size_t count = 0;
    for (int y = within.y0; y < within.y1; ++y) {
        for (int x = within.x0; x < within.x1; ++x) {
            const double u = u0 + (u1 - u0) * (x + 0.5 - box.x0) / (box.x1 - box.x0);
            const double v = v0 + (v1 - v0) * (y + 0.5 - box.y0) / (box.y1 - box.y0);
            const int px = std::min(picture.width - 1, static_cast<int>(u * picture.width));
            const int py = std::min(picture.height - 1, static_cast<int>(v * picture.height));
            for (int c = 0; c < 3; ++c) sum += std::abs(screen.At(x, y)[c] - picture.At(px, py)[c]);
            count += 3;
        }
    }
    return count ? sum / count : 1e9;
}

double MeanLevel(const Image& image, Box box) {
    double sum = 0;
    size_t count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            for (int c = 0; c < 3; ++c, ++count) sum += image.At(x, y)[c];
    return count ? sum / count : 0;
}

// Pixels of the box that differ between two screens.
size_t DifferentPixels(const Image& a, const Image& b, Box box) {
    size_t count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) ++count;
    return count;
}

Box Whole(const Image& image) { return Box{0, 0, image.width, image.height}; }

// A payload of a .bar file of the app folder.
std::string BarPayload(const std::string& file, uint32_t id) {
    const std::string bytes = Slurp(kAppDir + "/" + file);
    std::vector<zvbar::Entry> entries;
    std::string reason;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_TRUE(zvbar::ParseIndex(data, bytes.size(), &entries, &reason)) << file << ": " << reason;
    for (const zvbar::Entry& entry : entries) {
        if (entry.id == id) return bytes.substr(entry.offset, entry.size);
    }
    ADD_FAILURE() << file << " has no resource " << id;
    return {};
}

// An image resource of generic.bar, decoded.
Image BarImage(uint32_t id, const std::string& dir) {
    const std::string path = dir + "/resource-" + std::to_string(id) + ".png";
    std::ofstream(path, std::ios::binary) << BarPayload("generic.bar", id);
    return LoadPng(path);
}

// What the demo's header says about its race, and the frames that follow from it.
struct Demo {
    uint32_t selectFrame = 0;   // the frame that leaves the title
    uint32_t finishFrame = 0;
    int32_t finishRaw = 0;      // finishTime, what the finish screen shows
    int32_t recordRaw = 0;      // the record's finish element
    std::string finishText;     // "2:05:815"
    uint32_t EndFrame() const { return finishFrame + kTailFrames; }
    // The race clock after frame f (f at or after the select frame).
    int32_t ClockAfter(uint32_t f) const { return kClockStart + static_cast<int32_t>(f - selectFrame) * kDt; }
    // The first frame whose clock reaches raw.
    uint32_t FrameReaching(int32_t raw) const {
        uint32_t f = selectFrame;
        while (ClockAfter(f) < raw) ++f;
        return f;
    }
};

Demo ReadDemo(const std::string& path) {
    Demo demo;
    std::istringstream lines(Slurp(path));
    std::string line;
    while (std::getline(lines, line)) {
        char text[32] = {};
        unsigned frame = 0;
        int finish = 0, record = 0;
        if (std::sscanf(line.c_str(), "# finish %31s at frame %u (raw %d); record finish raw %d", text, &frame,
                        &finish, &record) == 4) {
            demo.finishText = text;
            demo.finishFrame = frame;
            demo.finishRaw = finish;
            demo.recordRaw = record;
        }
        char key[16] = {};
        if (!demo.selectFrame && std::sscanf(line.c_str(), "%u press %15s", &frame, key) == 2 &&
            std::string(key) == "select") {
            demo.selectFrame = frame;
        }
    }
    return demo;
}

// The "zorvane: media: play NAME at T ms" lines of a verbose run.
std::vector<std::pair<std::string, uint32_t>> MediaPlays(const std::string& log) {
    std::vector<std::pair<std::string, uint32_t>> plays;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {};
        unsigned ms = 0;
        if (std::sscanf(line.c_str(), "zorvane: media: play %63s at %u ms", name, &ms) == 2) {
            plays.emplace_back(name, ms);
        }
    }
    return plays;
}

uint32_t PlayTime(const std::vector<std::pair<std::string, uint32_t>>& plays, const std::string& name) {
    for (const auto& play : plays)
        if (play.first == name) return play.second;
    return 0;
}

// The key events of a script, its comments left out.
std::string Events(const std::string& script) {
    std::istringstream lines(script);
    std::string events;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') events += line + "\n";
    }
    return events;
}

// The autopilot's options for race NAME, from tools/autopilot/races.txt, the one file
// that scripts/rerecord drives the races with too.
std::vector<std::string> PilotOptions(const std::string& name) {
    std::istringstream lines(Slurp(ZV_AUTOPILOT_RACES));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, script;
        if (!(words >> first) || first[0] == '#' || first != name || !(words >> script)) continue;
        std::vector<std::string> options;
        for (std::string word; words >> word;) options.push_back(word);
        return options;
    }
    ADD_FAILURE() << ZV_AUTOPILOT_RACES << " has no race " << name;
    return {};
}

// The first check of every test here: the shipped scripts are the races the autopilot
// drives today. A change to the car, the track or the driving makes them stale, and the
// tests of the race would then fail on symptoms; this says what happened and what to run.
// Made once a process.
::testing::AssertionResult ShippedScriptsAreFresh() {
    static const std::string problems = [] {
        const std::string dir = std::string(ZV_TEST_TMP) + "/fresh-" + std::to_string(getpid());
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
        auto check = [&](const std::string& name, const std::string& shipped,
                         const std::string& source, std::vector<std::string> options) {
            const std::string data = dir + "/data-" + name, out = dir + "/" + name + ".keys";
            std::system(("mkdir -p '" + data + "'").c_str());
            std::vector<std::string> args = {kAutopilot, "--app-dir", kAppDir, "--data-dir", data,
                                             "--out", out, "--quiet"};
            args.insert(args.end(), options.begin(), options.end());
            const Result pilot = Spawn(args, dir);
            if (pilot.exitCode != 0) {
                return "zorvane-autopilot can no longer drive " + source + "'s race (" +
                       pilot.out + pilot.err + "): change the driving until it can, then run "
                       "scripts/rerecord\n";
            }
            if (Events(Slurp(out)) != Events(Slurp(shipped))) {
                return source + " no longer matches a fresh autopilot race (the car, the track "
                       "or the driving changed): run scripts/rerecord\n";
            }
            return std::string();
        };
        const std::string found =
            check("demo", kAppDir + "/demo.keys", "content/demo.keys", PilotOptions("demo")) +
            check("walls", ZV_WALLS_KEYS, "tests/keys/walls.keys", PilotOptions("walls"));
        std::system(("rm -rf '" + dir + "'").c_str());
        return found;
    }();
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
}

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(ZV_TEST_TMP) + "/" + info->name();
        ASSERT_TRUE(ShippedScriptsAreFresh());
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
        demo_ = ReadDemo(kAppDir + "/demo.keys");
        ASSERT_GT(demo_.selectFrame, 1u) << "demo.keys: no select press after the title";
        ASSERT_GT(demo_.finishFrame, demo_.selectFrame) << "demo.keys: no finish figures in its header";
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // zorvane --demo headless in data folder data, with screenshots "frame:name" under
    // the run's own folder; extra arguments appended.
    Result PlayDemo(const std::string& run, const std::string& data, const std::vector<uint32_t>& shots,
                    std::vector<std::string> extra = {}) {
        const std::string folder = Path(run);
        std::system(("mkdir -p '" + folder + "'").c_str());
        std::vector<std::string> args = {kSim, "--demo", "--app-dir", kAppDir, "--data-dir", Path(data),
                                         "--verbose"};
        for (uint32_t f : shots) {
            args.push_back("--screenshot");
            args.push_back(std::to_string(f) + ":" + ShotPath(run, f));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return Spawn(args, folder);
    }
    std::string ShotPath(const std::string& run, uint32_t frame) const {
        return Path(run) + "/frame" + std::to_string(frame) + ".png";
    }
    Image Shot(const std::string& run, uint32_t frame) const { return LoadPng(ShotPath(run, frame)); }

    // Frames in the middle of the race, for the ghost and determinism checks.
    std::vector<uint32_t> RaceFrames() const {
        const uint32_t start = demo_.FrameReaching(0) + 60;
        std::vector<uint32_t> frames;
        for (int k = 0; k < 6; ++k) frames.push_back(start + (demo_.finishFrame - 40 - start) * k / 5);
        return frames;
    }

    std::string dir_;
    Demo demo_;
};

// The result picture of the finish screen against the top (win) or bottom (lose) half
// of the result image, upright.
void ExpectResultPicture(const Image& screen, const Image& result, bool win) {
    const Box box = HudBox(-130, 20, 128, 64, screen);
    const Box inside = Inner(box, 0.12);
    const double top = PictureDifference(screen, box, inside, result, 0, 0, 1, 0.5);
    const double bottom = PictureDifference(screen, box, inside, result, 0, 0.5, 1, 1);
    const double shown = win ? top : bottom, other = win ? bottom : top;
    EXPECT_LT(shown, 25.0) << (win ? "the win picture" : "the lose picture") << " is not on the finish screen";
    EXPECT_LT(shown * 2.0, other) << "the finish screen shows the other result picture";
}

TEST_F(DemoRun, FirstRaceShowsEveryStageAndIsWonAndSaved) {
    const uint32_t s = demo_.selectFrame;
    const uint32_t title = s - 1, fade = s + 54;
    const uint32_t three = demo_.FrameReaching(-3 * 65536) + 15, two = demo_.FrameReaching(-2 * 65536) + 15,
                   one = demo_.FrameReaching(-65536) + 15, go = demo_.FrameReaching(0) + 2;
    const uint32_t racing = (demo_.FrameReaching(0) + demo_.finishFrame) / 2;
    const uint32_t finish = demo_.finishFrame + 30;
    const Result run = PlayDemo("run", "data", {title, fade, three, two, one, go, racing, finish});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The run ends by itself 5 s after the finish.
    EXPECT_NE(run.err.find("zorvane: " + std::to_string(demo_.EndFrame()) + " frames"), std::string::npos)
        << run.err;

    // Title: the title image over the whole screen, upright.
    const Image titleShot = Shot("run", title);
    const Image titleImage = BarImage(5012, dir_);
    EXPECT_LT(PictureDifference(titleShot, Whole(titleShot), Inner(Whole(titleShot), 0.02), titleImage, 0, 0, 1, 1),
              25.0);

    // Fade: the countdown's world behind a black veil of alpha (-clock - 3) / 4; the sky
    // band at the top has nothing else drawn over it.
    const Image fadeShot = Shot("run", fade), threeShot = Shot("run", three);
    const Box sky{0, 0, fadeShot.width, fadeShot.height / 6};
    const double alpha = (-demo_.ClockAfter(fade) / 65536.0 - 3.0) / 4.0;
    EXPECT_NEAR(MeanLevel(fadeShot, sky) / MeanLevel(threeShot, sky), 1.0 - alpha, 0.05);

    // Countdown: 3, 2, 1 and GO each in the middle of the unchanged world.
    const Image shots[] = {threeShot, Shot("run", two), Shot("run", one), Shot("run", go)};
    const Box middle = Inner(HudBox(-50, -50, 100, 100, threeShot), 0.1);
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            EXPECT_GT(DifferentPixels(shots[a], shots[b], middle), 500u) << "countdown images " << a << " and " << b;
            if (b < 3) {
                EXPECT_EQ(DifferentPixels(shots[a], shots[b], sky), 0u) << "the world moved in the countdown";
            }
        }
    }

    // Racing: the throttle bar, an untextured white bar at the left, stands high.
    const Image raceShot = Shot("run", racing);
    const Box throttle = HudBox(-145, -80, 5, 170, raceShot);
    const uint8_t* bar = raceShot.At((throttle.x0 + throttle.x1) / 2, (throttle.y0 + throttle.y1) / 2);
    EXPECT_GT(bar[0] + bar[1] + bar[2], 3 * 235) << "no throttle bar in the race";
    const uint8_t* noBar = threeShot.At((throttle.x0 + throttle.x1) / 2, (throttle.y0 + throttle.y1) / 2);
    EXPECT_LT(noBar[0] + noBar[1] + noBar[2], 3 * 235) << "a throttle bar before the start";
    EXPECT_GT(DifferentPixels(raceShot, threeShot, Whole(raceShot)), 20000u);

    // Finish: the car won (there was no record), the win picture and its sound.
    ExpectResultPicture(Shot("run", finish), BarImage(5011, dir_), true);
    const auto plays = MediaPlays(run.err);
    EXPECT_NE(PlayTime(plays, "assets/win.wav"), 0u) << run.err;
    EXPECT_EQ(PlayTime(plays, "assets/lose.wav"), 0u);
    EXPECT_GE(PlayTime(plays, "assets/win.wav"), demo_.finishFrame * kFrameMs);
    EXPECT_LE(PlayTime(plays, "assets/win.wav"), (demo_.finishFrame + 1) * kFrameMs);

    // The record: K = 3 N + 1 elements for the N frames of the track, 4 + 12 K bytes.
    const std::string path = BarPayload("track1.bar", 5008);
    ASSERT_GE(path.size(), 4u);
    const int32_t n = zvsim::ReadLeI32(path.data());
    const std::string record = Slurp(Path("data/track1.tim"));
    ASSERT_GE(record.size(), 4u) << "no record was saved";
    const int32_t k = zvsim::ReadLeI32(record.data());
    EXPECT_EQ(k, 3 * n + 1);
    EXPECT_EQ(record.size(), 4u + 12u * static_cast<uint32_t>(k));
    // Its finish element is the race's, a moment (less than a frame) before the clock
    // the finish screen shows, and zorvane-record prints it.
    EXPECT_EQ(zvsim::ReadLeI32(record.data() + 4 + 4 * static_cast<size_t>(3 * n)), demo_.recordRaw);
    EXPECT_LE(demo_.recordRaw, demo_.finishRaw);
    EXPECT_GT(demo_.recordRaw, demo_.finishRaw - kDt);
    const Result report = Spawn({kRecordTool, Path("data/track1.tim")}, Path("run"));
    EXPECT_EQ(report.exitCode, 0) << report.out << report.err;
    // In the finish screen's m:ss:mmm, labelled as the crossing it is.
    EXPECT_NE(report.out.find("finish crossing  " + zvrecord::FormatTime(demo_.recordRaw) + "\n"),
              std::string::npos) << report.out;
    EXPECT_EQ(zvrecord::FormatTime(demo_.recordRaw).size(), 8u) << report.out;
    // What the screen showed: m:ss:mmm of the finish clock.
    const int64_t ms = (static_cast<int64_t>(demo_.finishRaw) * 1000) >> 16;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%lld:%02lld:%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    EXPECT_EQ(demo_.finishText, shown);
}

TEST_F(DemoRun, SecondRaceIsWonByTheGhostOfTheFirst) {
    const std::vector<uint32_t> race = RaceFrames();
    std::vector<uint32_t> shots = race;
    shots.push_back(demo_.finishFrame);
    shots.push_back(demo_.finishFrame + 30);
    const Result first = PlayDemo("first", "data", shots);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string record = Slurp(Path("data/track1.tim"));
    ASSERT_FALSE(record.empty());

    const Result second = PlayDemo("second", "data", shots);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The same input drives the same car: only the ghost is new on the screen.
    for (uint32_t f : race) {
        EXPECT_GT(DifferentPixels(Shot("first", f), Shot("second", f), Whole(Shot("first", f))), 100u)
            << "no ghost on screen at frame " << f;
    }
    // The ghost is updated first, so it finishes no later than the car did: the finish
    // screen is up in the car's finishing frame, with the lose picture and sound.
    const Image result = BarImage(5011, dir_);
    ExpectResultPicture(Shot("second", demo_.finishFrame), result, false);
    ExpectResultPicture(Shot("second", demo_.finishFrame + 30), result, false);
    ExpectResultPicture(Shot("first", demo_.finishFrame + 30), result, true);
    const auto plays = MediaPlays(second.err);
    EXPECT_EQ(PlayTime(plays, "assets/win.wav"), 0u);
    ASSERT_NE(PlayTime(plays, "assets/lose.wav"), 0u) << second.err;
    EXPECT_LE(PlayTime(plays, "assets/lose.wav"), PlayTime(MediaPlays(first.err), "assets/win.wav"));
    // A lost race leaves the record as it was, byte for byte.
    EXPECT_EQ(Slurp(Path("data/track1.tim")), record);
}

// The offline mix of the clips, 16-bit mono: the sample index of each sound's start
// (the first sample above a threshold after at least 100 ms of silence).
std::vector<double> OnsetsMs(const std::string& wav) {
    std::vector<double> onsets;
    if (wav.size() < 44) return onsets;
    const uint32_t rate = zvsim::ReadLe32(wav.data() + 24);
    size_t at = 12;
    size_t dataAt = 0, dataSize = 0;
    while (at + 8 <= wav.size()) {
        const std::string id = wav.substr(at, 4);
        const size_t size = zvsim::ReadLe32(wav.data() + at + 4);
        if (id == "data") {
            dataAt = at + 8;
            dataSize = std::min(size, wav.size() - dataAt);
            break;
        }
        at += 8 + size + (size & 1);
    }
    const size_t samples = dataSize / 2;
    const size_t quiet = rate / 10;
    size_t silent = quiet;
    for (size_t i = 0; i < samples; ++i) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(wav[dataAt + 2 * i]) |
                                               static_cast<uint8_t>(wav[dataAt + 2 * i + 1]) << 8);
        if (std::abs(v) > 400) {
            if (silent >= quiet) onsets.push_back(1000.0 * static_cast<double>(i) / rate);
            silent = 0;
        } else {
            ++silent;
        }
    }
    return onsets;
}

TEST_F(DemoRun, CountdownIsHeardOnItsFrames) {
    const Result run = PlayDemo("run", "data", {}, {"--audio-out", Path("run/audio.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<double> onsets = OnsetsMs(Slurp(Path("run/audio.wav")));
    // The frames whose clock first reaches -3, -2, -1 and 0 start the four clips.
    const int32_t marks[] = {-3 * 65536, -2 * 65536, -65536, 0};
    const char* names[] = {"assets/3.wav", "assets/2.wav", "assets/1.wav", "assets/go.wav"};
    const auto plays = MediaPlays(run.err);
    // The four countdown clips; from GO on the race's own sound runs on into the result.
    ASSERT_GE(onsets.size(), 4u) << "expected the four countdown clips";
    for (int i = 0; i < 4; ++i) {
        const double expected = demo_.FrameReaching(marks[i]) * kFrameMs;
        EXPECT_NEAR(onsets[i], expected, 2.0 * kFrameMs) << names[i];
        EXPECT_EQ(PlayTime(plays, names[i]), expected) << names[i];
    }
    const double win = PlayTime(plays, "assets/win.wav");
    EXPECT_GT(win, onsets[3]);
    // After the result's 1.5 s the engine is gone with the race: silence again.
    const std::string mix = Slurp(Path("run/audio.wav"));
    auto loudest = [&](double fromMs, double toMs) {
        int peak = 0;
        for (size_t i = static_cast<size_t>(fromMs * 44.1); i < static_cast<size_t>(toMs * 44.1); ++i) {
            const size_t at = 44 + 2 * i;
            if (at + 1 >= mix.size()) break;
            peak = std::max(peak, std::abs(static_cast<int16_t>(static_cast<uint8_t>(mix[at]) |
                                                                static_cast<uint8_t>(mix[at + 1]) << 8)));
        }
        return peak;
    };
    EXPECT_GT(loudest(win, win + 500), 4000) << "the win clip";
    EXPECT_LT(loudest(win + 1600, win + 4000), 400) << "silence after the race";
}

// The race is heard from GO to the finish: the engine, loud with the throttle; a muted
// run's mix (and so its film) is silent, and a quieter volume is quieter.
TEST_F(DemoRun, TheRaceIsHeardFromGoToTheFinishAndMuteAndVolumeCount) {
    const Result loud = PlayDemo("loud", "data-loud", {}, {"--audio-out", Path("loud/audio.wav"), "--gl", "null"});
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    const Result quiet = PlayDemo("quiet", "data-quiet", {}, {"--audio-out", Path("quiet/audio.wav"), "--gl", "null", "--volume", "25"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    const Result muted = PlayDemo("muted", "data-muted", {}, {"--audio-out", Path("muted/audio.wav"), "--gl", "null", "--mute"});
    ASSERT_EQ(muted.exitCode, 0) << muted.err;
    const auto plays = MediaPlays(loud.err);
    const double go = PlayTime(plays, "assets/go.wav");
    const double win = PlayTime(plays, "assets/win.wav");
    auto level = [](const std::string& mix, double fromMs, double toMs) {
        double sum = 0;
        size_t n = 0;
        for (size_t i = static_cast<size_t>(fromMs * 44.1); i < static_cast<size_t>(toMs * 44.1); ++i, ++n) {
            const size_t at = 44 + 2 * i;
            if (at + 1 >= mix.size()) break;
            sum += std::abs(static_cast<int16_t>(static_cast<uint8_t>(mix[at]) |
                                                 static_cast<uint8_t>(mix[at + 1]) << 8));
        }
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    const std::string loudMix = Slurp(Path("loud/audio.wav"));
    // Every second of the race is heard, between the GO clip and the result.
    for (double t = go + 1000; t + 1000 < win; t += 1000) {
        ASSERT_GT(level(loudMix, t, t + 1000), 1000.0) << "at " << t << " ms";
    }
    const double race = level(loudMix, go + 1000, win - 100);
    EXPECT_NEAR(level(Slurp(Path("quiet/audio.wav")), go + 1000, win - 100), race / 4, race / 40);
    const std::string mutedMix = Slurp(Path("muted/audio.wav"));
    EXPECT_EQ(mutedMix.size(), loudMix.size());
    EXPECT_EQ(level(mutedMix, 0, win + 2000), 0.0);
}

TEST_F(DemoRun, RunsAreIdenticalAndReplayTheAutopilot) {
    std::vector<uint32_t> frames = RaceFrames();
    frames.push_back(demo_.FrameReaching(-2 * 65536));
    frames.push_back(demo_.finishFrame + 10);
    const Result a = PlayDemo("a", "data-a", frames);
    const Result b = PlayDemo("b", "data-b", frames);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    for (uint32_t f : frames) {
        EXPECT_EQ(Shot("a", f).rgb, Shot("b", f).rgb) << "frame " << f;
    }
    const std::string record = Slurp(Path("data-a/track1.tim"));
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(Slurp(Path("data-b/track1.tim")), record);

    // The autopilot's own race (the module linked in, null GL) and the simulator's replay
    // of what it wrote save the same record, byte for byte.
    std::system(("mkdir -p '" + Path("pilot") + "' '" + Path("data-pilot") + "'").c_str());
    const Result pilot = Spawn({kAutopilot, "--app-dir", kAppDir, "--data-dir", Path("data-pilot"), "--out",
                                Path("pilot/demo.keys"), "--quiet"},
                               Path("pilot"));
    ASSERT_EQ(pilot.exitCode, 0) << pilot.out << pilot.err;
    const Result replay = Spawn({kSim, "--headless", "--keys", Path("pilot/demo.keys"), "--app-dir", kAppDir,
                                 "--data-dir", Path("data-replay"), "--mute"},
                                Path("pilot"));
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const std::string pilotRecord = Slurp(Path("data-pilot/track1.tim"));
    ASSERT_FALSE(pilotRecord.empty());
    EXPECT_EQ(Slurp(Path("data-replay/track1.tim")), pilotRecord);
    // The shipped demo is that race.
    EXPECT_EQ(pilotRecord, record)
        << "content/demo.keys no longer drives the race the autopilot drives: run scripts/rerecord";
}

// The README states the shipped demo's figures (scripts/rerecord writes them there).
TEST(DemoFigures, TheReadmeStatesTheShippedDemosFinishLapsAndFrames) {
    const Demo demo = ReadDemo(kAppDir + "/demo.keys");
    std::string laps;
    std::istringstream header(Slurp(kAppDir + "/demo.keys"));
    for (std::string line; std::getline(header, line);) {
        if (line.rfind("# laps ", 0) == 0) laps = line.substr(7);
    }
    ASSERT_FALSE(laps.empty()) << "demo.keys: no laps in its header";
    for (size_t at = laps.find(" s "); at != std::string::npos; at = laps.find(" s ", at + 1)) {
        laps.replace(at, 3, " s, ");
    }
    std::istringstream readme(Slurp(std::string(ZV_SOURCE_DIR) + "/README.md"));
    std::string line, stated;
    while (std::getline(readme, line) && line.find("<!-- demo figures") != 0) {}
    ASSERT_TRUE(std::getline(readme, stated)) << "README.md: no demo figures between markers";
    EXPECT_EQ(stated, "**" + demo.finishText + "** (laps " + laps + "; the finish in frame " +
                          std::to_string(demo.finishFrame) + " of " +
                          std::to_string(demo.EndFrame()) + ").")
        << "README.md states other figures than the shipped demo: run scripts/rerecord";
}

// The countdown's fixed view: the camera 4.0 behind and 2.5 above the car's start,
// looking at a point 3.0 ahead of it on the road, 60 degrees high on a 4:3 screen.
// Seen from there, the sky cube (drawn from the eye's own place) shows its +x face with
// the sky image's rows where the view's geometry puts them, and the start line's far
// edge crosses the screen at the row the projection gives it.
TEST_F(DemoRun, CountdownShowsTheSkyAndTheStartLineWhereTheCameraPutsThem) {
    const uint32_t three = demo_.FrameReaching(-3 * 65536) + 15;
    const Result run = PlayDemo("run", "data", {three}, {"--frames", std::to_string(three + 1)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Image shot = Shot("run", three);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    const double tanHalf = std::tan(30.0 * M_PI / 180.0), aspect = 320.0 / 240.0;
    const double pitch = std::atan2(2.5, 7.0);  // eye (-4, 0, 3.5) toward (3, 0, 1)
    const double cp = std::cos(pitch), sp = std::sin(pitch);

    // The +x face (slot 2, image 5002 of track1.bar): u runs from y = +300 to -300,
    // v from z = -300 to +300, the image's top row at v = 1.
    const std::string path = Path("sky-x.png");
    std::ofstream(path, std::ios::binary) << BarPayload("track1.bar", 5002);
    const Image sky = LoadPng(path);
    ASSERT_GT(sky.width, 0);
    // The mean difference over two bands of sky left and right of the countdown image
    // when the sky image is placed `shift` rows lower than the camera says.
    auto difference = [&](int shift) {
        double sum = 0;
        size_t count = 0;
        for (int x0 : {8, 262}) {
            for (int x = x0; x < x0 + 50; ++x) {
                for (int y = 12; y < 72; ++y) {
                    const double cx = ((x + 0.5) / 160.0 - 1.0) * tanHalf * aspect;
                    const double cy = (1.0 - (y - shift + 0.5) / 120.0) * tanHalf;
                    const double dx = cp + cy * sp, dy = -cx, dz = -sp + cy * cp;
                    const double t = 300.0 / dx;
                    const double u = (300.0 - t * dy) / 600.0, v = (t * dz + 300.0) / 600.0;
                    const int px = std::min(sky.width - 1, std::max(0, static_cast<int>(u * sky.width)));
                    const int py = std::min(sky.height - 1, std::max(0, static_cast<int>((1.0 - v) * sky.height)));
                    for (int c = 0; c < 3; ++c) sum += std::abs(shot.At(x, y)[c] - sky.At(px, py)[c]);
                    count += 3;
                }
            }
        }
        return sum / static_cast<double>(count);
    };
    int best = 0;
    for (int shift = -8; shift <= 8; ++shift)
        if (difference(shift) < difference(best)) best = shift;
    EXPECT_LE(std::abs(best), 1) << "the sky sits " << best << " rows off where the camera puts it";
    // Placed as the camera says, the sky matches its image closely (a wrong aspect
    // stretches it sideways and leaves it far off).
    EXPECT_LT(difference(0), 4.0);
    EXPECT_GT(difference(8), difference(0) + 2.0) << "the comparison cannot tell a shifted sky";

    // The start line's far edge (x = 0, 0.01 above the road) lies ahead of the car's
    // nose: its row from the pitch of the ray to it, on both sides of the car.
    const double below = std::atan2(3.5 - 0.01, 4.0) - pitch;
    const double edgeRow = 120.0 * (1.0 + std::tan(below) / tanHalf);
    for (int x : {40, 280}) {
        // Going down the even road, the first row that changes is the line's.
        int edge = -1;
        for (int y = 170; y < 230 && edge < 0; ++y) {
            const double a = shot.At(x, y)[0] + shot.At(x, y)[1] + shot.At(x, y)[2];
            const double b = shot.At(x, y + 1)[0] + shot.At(x, y + 1)[1] + shot.At(x, y + 1)[2];
            if (std::abs(b - a) > 40) edge = y + 1;
        }
        EXPECT_NEAR(edge, edgeRow, 1.5) << "column " << x;
    }
}

// A race that scrapes both walls (the shipped demo never touches one): the script
// replayed by the simulator saves the record the autopilot's own race saves, and the
// record's crossings lie against the left and the right wall.
TEST(WallsRun, ARaceAlongBothWallsKeepsItsRecord) {
    ASSERT_TRUE(ShippedScriptsAreFresh());
    const std::string dir = std::string(ZV_TEST_TMP) + "/WallsRun";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/pilot' '" + dir + "/data-pilot'").c_str()), 0);
    const std::string script = ZV_WALLS_KEYS;
    const Demo walls = ReadDemo(script);
    ASSERT_GT(walls.finishFrame, walls.selectFrame) << script << ": no finish figures in its header";

    // The script is the autopilot's race on its wide line: if the driving or the
    // collision changed, the script needs writing again.
    std::vector<std::string> args = {kAutopilot, "--app-dir", kAppDir, "--data-dir", dir + "/data-pilot",
                                     "--out", dir + "/pilot/walls.keys", "--quiet"};
    for (const std::string& option : PilotOptions("walls")) args.push_back(option);
    const Result pilot = Spawn(args, dir + "/pilot");
    ASSERT_EQ(pilot.exitCode, 0) << pilot.out << pilot.err;
    const Result replay = Spawn({kSim, "--headless", "--keys", script, "--app-dir", kAppDir, "--data-dir",
                                 dir + "/data", "--mute"},
                                dir);
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const std::string record = Slurp(dir + "/data/track1.tim");
    ASSERT_FALSE(record.empty()) << "the walls race saved no record";
    ASSERT_EQ(record, Slurp(dir + "/data-pilot/track1.tim"))
        << script << " no longer drives the race the autopilot drives: run scripts/rerecord";

    // Its header pins the finish: the record's last time element.
    const int32_t k = zvsim::ReadLeI32(record.data());
    ASSERT_GT(k, 1);
    ASSERT_EQ(record.size(), 4u + 12u * static_cast<uint32_t>(k));
    EXPECT_EQ(zvsim::ReadLeI32(record.data() + 4 + 4 * static_cast<size_t>(k - 1)), walls.recordRaw);
    // The walls stand 8.0 to either side and hold the car 1.0 off: crossings at 7.0.
    int left = 0, right = 0;
    for (int32_t e = 0; e < k; ++e) {
        const int32_t x = zvsim::ReadLeI32(record.data() + 4 + 4 * static_cast<size_t>(k + e));
        if (x >= 6 * 65536 + 58982) ++right;   // 6.9
        if (x <= -(6 * 65536 + 58982)) ++left;
    }
    EXPECT_GT(left, 0) << "no crossing against the left wall";
    EXPECT_GT(right, 0) << "no crossing against the right wall";
}

}  // namespace
