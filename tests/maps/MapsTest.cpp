// SPDX-License-Identifier: MIT
// zorvane-record --map and zorvane-track --map, run as a user runs them: the race map of
// the demo's record shows its line where the car went, fast red and slow blue, with the
// times in the panel; the shape map shows the road where the track runs, low blue and
// high red; failures say which file and leave nothing behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/RaceFigures.h"
#include "common/LittleEndian.h"
#include "tools/images/TrackMap.h"
#include "tools/track/TrackSampler.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;  // stdout and stderr together
};

Result RunShell(const std::string& command) {
    Result r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

float Distance(const zvimg::Color& a, const zvimg::Color& b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// The track's path frames as the race map reads them, from the built track1.bar.
std::vector<zvimg::PathFrame> ShippedFrames() {
    const std::vector<uint8_t> bar = ReadBytes(std::string(ZV_APP_DIR) + "/track1.bar");
    std::vector<zvimg::PathFrame> frames;
    const uint32_t count = static_cast<uint32_t>(zvsim::ReadLeI32(&bar[4]));
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 8 + 16 * i;
        if (zvsim::ReadLeI32(&bar[entry]) == 5008) {
            const size_t offset = static_cast<size_t>(zvsim::ReadLeI32(&bar[entry + 8]));
            const size_t size = static_cast<size_t>(zvsim::ReadLeI32(&bar[entry + 12]));
            std::string reason;
            EXPECT_TRUE(zvimg::DecodePath(bar.data() + offset, size, &frames, &reason)) << reason;
        }
    }
    return frames;
}

class Maps : public testing::Test {
protected:
    // CTest runs each test in a process of its own, side by side: one folder a process.
    static std::string Dir() { return std::string(ZV_TEST_TMP) + "/" + std::to_string(getpid()); }
    static void SetUpTestSuite() {
        fs::remove_all(Dir());
        fs::create_directories(Dir() + "/data");
        // The demo race on the null GL: the same race, and so the same record, in a blink.
        const Result demo = RunShell(std::string(ZV_SIM_EXE) +
                                     " --demo --headless --gl null --mute --data-dir " + Dir() + "/data");
        ASSERT_EQ(demo.status, 0) << demo.out;
    }
    static void TearDownTestSuite() { fs::remove_all(Dir()); }
    static std::string Tmp(const std::string& name) { return Dir() + "/" + name; }
    static std::string Record() { return Tmp("data/track1.tim"); }
};

TEST_F(Maps, RaceMapDrawsTheLineWhereTheCarWentColouredBySpeed) {
    const std::string out = Tmp("race.png");
    const Result r = RunShell(std::string(ZV_RECORD_EXE) + " " + Record() + " --map " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("lap 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("map " + out), std::string::npos) << r.out;
    zvimg::Image img;
    std::string unread;
    ASSERT_TRUE(zvimg::ReadPng(out, &img, &unread)) << unread;
    ASSERT_EQ(img.Width(), zvimg::kMapWidth);
    ASSERT_EQ(img.Height(), zvimg::kMapHeight);

    // The reference: the record's own crossings of the third lap (drawn last, on top),
    // each piece's speed from its length and time.
    const std::vector<zvimg::PathFrame> frames = ShippedFrames();
    ASSERT_GT(frames.size(), 2u);
    zvimg::TrackMap geometry(frames, zvimg::kMapWidth, zvimg::kMapHeight, zvimg::kMapPanelWidth);
    const std::vector<uint8_t> rec = ReadBytes(Record());
    const int32_t k = zvsim::ReadLeI32(&rec[0]), n = (k - 1) / 3;
    ASSERT_EQ(static_cast<size_t>(n), frames.size());
    auto at = [&](int32_t e) {
        return geometry.FramePoint(static_cast<size_t>(e % n), zvsim::ReadLeI32(&rec[4 + 4 * (k + e)]) / 65536.0,
                                   zvsim::ReadLeI32(&rec[4 + 4 * (2 * k + e)]) / 65536.0);
    };
    auto time = [&](int32_t e) { return zvsim::ReadLeI32(&rec[4 + 4 * e]) / 65536.0; };
    int32_t fastest = -1, slowest = -1;
    double top = 0, bottom = 1e9;
    for (int32_t e = 2 * n; e + 1 < 3 * n - 1; ++e) {
        const zvimg::Vec3d a = at(e), b = at(e + 1);
        const double v = std::hypot(std::hypot(b.x - a.x, b.y - a.y), b.z - a.z) / (time(e + 1) - time(e));
        if (v > top) top = v, fastest = e;
        if (v < bottom) bottom = v, slowest = e;
    }
    ASSERT_GE(fastest, 0);
    ASSERT_GT(top, bottom * 1.1) << "a lap at one speed cannot show the scale";
    auto pixelBetween = [&](int32_t e) {
        const zvimg::Vec2 a = geometry.ToPixel(at(e)), b = geometry.ToPixel(at(e + 1));
        return img.At(static_cast<int>((a.x + b.x) / 2), static_cast<int>((a.y + b.y) / 2));
    };
    const zvimg::Color fast = pixelBetween(fastest), slow = pixelBetween(slowest);
    EXPECT_GT(fast.r, 0.8f) << "top speed is red";
    EXPECT_LT(fast.b, 0.4f);
    EXPECT_GT(slow.b, 0.6f) << "the slowest corner is blue";
    EXPECT_LT(slow.r, 0.4f);

    // The road round the whole loop, the background outside it.
    const zvimg::Color background = img.At(4, 4);
    int onRoad = 0;
    for (size_t i = 0; i + 1 < frames.size(); i += 7) {
        const zvimg::Vec2 p = geometry.ToPixel(geometry.FramePoint(i, 5.0, 0));
        onRoad += Distance(img.At(static_cast<int>(p.x), static_cast<int>(p.y)), background) > 0.3f;
    }
    EXPECT_EQ(onRoad, static_cast<int>((frames.size() - 2) / 7 + 1));

    // The times in the panel: white text, lap by lap.
    int white = 0;
    for (int y = 0; y < img.Height() / 2; ++y) {
        for (int x = geometry.PanelX(); x < img.Width(); ++x) {
            const zvimg::Color& c = img.At(x, y);
            white += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
        }
    }
    EXPECT_GT(white, 1500) << "no times printed on the picture";
}

TEST_F(Maps, RaceMapRefusesTheTrackOfAnotherRecordAndWritesNothing) {
    // A straight two-frame path: a track of 2 frames, not the record's (the shipped track's).
    std::vector<uint8_t> path = {2, 0, 0, 0};
    path.resize(4 + 36 * 2, 0);
    const std::string track = Tmp("two.path");
    std::ofstream(track, std::ios::binary).write(reinterpret_cast<const char*>(path.data()),
                                                 static_cast<std::streamsize>(path.size()));
    const std::string out = Tmp("refused.png");
    const Result r = RunShell(std::string(ZV_RECORD_EXE) + " " + Record() + " --map " + out + " --track " + track);
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string said = "not a valid record: a record of a track of " + std::to_string(zvtest::kTrackFrames) +
                             " frames (K = " + std::to_string(3 * zvtest::kTrackFrames + 1) + "); this track has 2";
    EXPECT_NE(r.out.find(said), std::string::npos)
        << "expected \"" << said << "\" (tests/support/RaceFigures.h, which scripts/rerecord writes); got: "
        << r.out;
    EXPECT_FALSE(fs::exists(out));

    const Result missing = RunShell(std::string(ZV_RECORD_EXE) + " " + Record() + " --map " + out +
                               " --track " + Tmp("no-such.bar"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("zorvane-record: " + Tmp("no-such.bar") + ": "), std::string::npos)
        << missing.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Maps, AMapThatCannotBeWrittenSaysWhichAndLeavesNoPart) {
    // The target is a folder: the picture is made, then cannot take its name.
    const std::string folder = Tmp("taken");
    fs::create_directories(folder);
    for (const std::string& command :
         {std::string(ZV_RECORD_EXE) + " " + Record() + " --map " + folder,
          std::string(ZV_TRACK_EXE) + " " + ZV_SOURCE_DIR + "/content/tracks/ring.txt --map " + folder}) {
        const Result r = RunShell(command);
        EXPECT_NE(r.status, 0) << command;
        EXPECT_NE(r.out.find(folder + ": cannot write"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_directory(folder));
        for (const auto& entry : fs::directory_iterator(Dir())) {
            EXPECT_EQ(entry.path().filename().string().find("taken."), std::string::npos)
                << "left behind: " << entry.path();
        }
    }
}

// Without the DejaVu fonts (hidden by an empty folder in a mount namespace of the run's
// own) both map tools name the font and the package that has it, and write nothing.
TEST_F(Maps, WithoutTheFontBothToolsNameItsPackageAndWriteNothing) {
    const std::string fonts = "/usr/share/fonts/truetype/dejavu";
    if (RunShell("unshare -m sh -c 'mount -t tmpfs none " + fonts + "' 2>/dev/null").status != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    }
    const std::string out = Tmp("fontless.png");
    for (const std::string& command :
         {std::string(ZV_RECORD_EXE) + " " + Record() + " --map " + out,
          std::string(ZV_TRACK_EXE) + " " + ZV_SOURCE_DIR + "/content/tracks/ring.txt --map " + out}) {
        const Result r = RunShell("unshare -m sh -c 'mount -t tmpfs none " + fonts + " && " + command + "'");
        EXPECT_NE(r.status, 0) << command << "\n" << r.out;
        EXPECT_NE(r.out.find(fonts + "/DejaVuSans-Bold.ttf: cannot open the font (install fonts-dejavu-core)"),
                  std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("zorvane-images"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Maps, ShapeMapShowsTheRoadWhereTheTrackRunsLowBlueHighRed) {
    const std::string description = std::string(ZV_SOURCE_DIR) + "/content/tracks/ring.txt";
    const std::string out = Tmp("shape.png"), path = Tmp("shape.path");
    const Result r = RunShell(std::string(ZV_TRACK_EXE) + " " + description + " " + path + " --map " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    // The path beside the map is the one the build packs.
    zvtrack::Description parsed;
    zvtrack::SampledPath sampled;
    std::string error;
    std::ifstream in(description);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(zvtrack::ParseDescription(text, &parsed, &error) && zvtrack::SampleTrack(parsed, &sampled, &error))
        << error;
    EXPECT_EQ(ReadBytes(path), zvtrack::EncodePath(sampled));

    zvimg::Image img;
    std::string unread;
    ASSERT_TRUE(zvimg::ReadPng(out, &img, &unread)) << unread;
    ASSERT_EQ(img.Width(), zvimg::kMapWidth);
    std::vector<zvimg::PathFrame> frames;
    const std::vector<uint8_t> bytes = zvtrack::EncodePath(sampled);
    ASSERT_TRUE(zvimg::DecodePath(bytes.data(), bytes.size(), &frames, &error)) << error;
    zvimg::TrackMap geometry(frames, zvimg::kMapWidth, zvimg::kMapHeight, zvimg::kMapPanelWidth);
    // Away from the chequered start line.
    size_t low = 10, high = 10;
    for (size_t i = 10; i + 10 < frames.size(); ++i) {
        if (frames[i].position.z < frames[low].position.z) low = i;
        if (frames[i].position.z > frames[high].position.z) high = i;
    }
    auto road = [&](size_t i) {
        const zvimg::Vec2 p = geometry.ToPixel(geometry.FramePoint(i, 4.0, 0));
        return img.At(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_GT(road(low).b, road(low).r + 0.2f) << "the lowest road is blue";
    EXPECT_GT(road(high).r, road(high).b + 0.2f) << "the highest road is red";
    const zvimg::Color background = img.At(4, 4);
    for (size_t i = 0; i + 1 < frames.size(); i += 5) {
        EXPECT_GT(Distance(road(i), background), 0.3f) << "no road at frame " << i;
    }

    // A map alone writes no path; no output at all is a usage error.
    const Result mapOnly = RunShell(std::string(ZV_TRACK_EXE) + " " + description + " --map " + Tmp("only.png"));
    EXPECT_EQ(mapOnly.status, 0) << mapOnly.out;
    EXPECT_TRUE(fs::exists(Tmp("only.png")));
    const Result none = RunShell(std::string(ZV_TRACK_EXE) + " " + description);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.out.find("usage: zorvane-track"), std::string::npos);
}

}  // namespace
