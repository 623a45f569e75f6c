// SPDX-License-Identifier: MIT
// The whole game, end to end: the real simulator runs the real module and content
// headless on Mesa with a fresh data folder and a key script, and the screenshots
// are looked at where each stage belongs: the title, the fade from black, the
// countdown 3, 2, 1, GO, the racing HUD and the finish screen. With --verbose the
// simulator logs every clip it starts; the four countdown clips come in order.
//
// Frames: select pressed in frame T leaves the title in that frame; frame T + k
// has the race clock at -7.0 + k * 0.033 s, so the fade runs to k = 121, the 3
// shows from k = 122, the 2 from 152, the 1 from 182, GO from 213 (the first racing
// frame) to 227.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Screenshot.h"
#include "tests/support/ShippedTrackFrames.h"

namespace {

constexpr int kTitleFrame = 10;  // T

using Image = zvtest::Screenshot;

// An image of a .bar file of the app folder, as RGBA.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
bool ReadBarImage(const std::string& bar, uint32_t id, Texture* out) {
    std::ifstream in(std::string(ZV_APP_DIR) + "/" + bar, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8) return false;
    uint32_t count;
    std::memcpy(&count, bytes.data() + 4, 4);
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t entry[4];
        std::memcpy(entry, bytes.data() + 8 + 16 * e, 16);
        if (entry[0] != id) continue;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data() + entry[2], entry[3])) return false;
        image.format = PNG_FORMAT_RGBA;
        out->width = static_cast<int>(image.width);
        out->height = static_cast<int>(image.height);
        out->rgba.resize(PNG_IMAGE_SIZE(image));
        return png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    }
    return false;
}

// A rectangle of the 320 x 240 screen given in the HUD's 300 x 200 units (origin in
// the middle, +y up), shrunk by a pixel margin so that edges do not count.
struct Box {
    int x0, y0, x1, y1;
};
Box HudBox(double left, double bottom, double width, double height, int margin = 2) {
    const int x0 = static_cast<int>((left + 150.0) * 320.0 / 300.0) + margin;
    const int x1 = static_cast<int>((left + width + 150.0) * 320.0 / 300.0) - margin;
    const int y0 = static_cast<int>((100.0 - bottom - height) * 240.0 / 200.0) + margin;
    const int y1 = static_cast<int>((100.0 - bottom) * 240.0 / 200.0) - margin;
    return {x0, y0, x1, y1};
}

double MeanBrightness(const Image& a, const Box& box) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x, ++n) {
            const uint8_t* p = a.At(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    return n ? sum / n : 0;
}

// Mean absolute difference per channel over a box.
double MeanDifference(const Image& a, const Image& b, const Box& box) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
    return n ? sum / n : 0;
}

// How far the screen inside `box` is from the part of `texture` between texture
// coordinates (s0, t0) and (s1, t1) mapped onto it upright (t grows upward, the
// picture's top row is t = 1): the mean channel difference over the texels that
// are opaque. An image drawn upside down or mirrored is far from it.
double DifferenceFromTexture(const Image& shot, const Box& box, const Texture& texture, double s0,
                             double t0, double s1, double t1) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const double s = s0 + (s1 - s0) * (x + 0.5 - box.x0) / (box.x1 - box.x0);
            const double t = t1 - (t1 - t0) * (y + 0.5 - box.y0) / (box.y1 - box.y0);
            const int tx = std::min(texture.width - 1, static_cast<int>(s * texture.width));
            const int ty = std::min(texture.height - 1, static_cast<int>((1.0 - t) * texture.height));
            const uint8_t* texel = &texture.rgba[4 * (static_cast<size_t>(ty) * texture.width + tx)];
            if (texel[3] != 255) continue;
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(shot.At(x, y)[c] - texel[c]);
        }
    return n ? sum / n : 255;
}

const Box kScreen = {0, 0, 320, 240};
const Box kCountdownBox = HudBox(-50, -50, 100, 100);
const Box kCountdownBoxExact = HudBox(-50, -50, 100, 100, 0);
const Box kUpperLeft = {0, 0, 100, 50};  // away from every HUD element and the countdown

class RaceRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = std::string(ZV_E2E_TMP) + "/" + info->name();
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str());
    }
    // Runs the simulator; its standard error goes to `log`.
    void Run(const std::string& keys, int frames, const std::vector<int>& shots) {
        const std::string keyFile = dir + "/keys.txt";
        std::ofstream(keyFile) << keys;
        std::ostringstream cmd;
        cmd << "'" << ZV_SIM_EXE << "' --headless --mute --verbose --app-dir '" << ZV_APP_DIR
            << "' --data-dir '" << dir << "/data' --keys '" << keyFile << "' --frames " << frames;
        for (int f : shots) cmd << " --screenshot " << f << ":'" << Shot(f) << "'";
        cmd << " 2> '" << dir << "/log.txt'";
        ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str() << "\n" << Log();
    }
    std::string Shot(int frame) const { return dir + "/shot" + std::to_string(frame) + ".png"; }
    Image Load(int frame) const {
        Image image;
        EXPECT_TRUE(zvtest::LoadScreenshot(Shot(frame), &image)) << Shot(frame);
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
        if (image.rgb.empty()) image.rgb.assign(320 * 240 * 3, 0), image.width = 320, image.height = 240;
        return image;
    }
    std::string Log() const {
        std::ifstream in(dir + "/log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The clips started, in order ("assets/3.wav", ...).
    std::vector<std::string> Plays() const {
        std::vector<std::string> plays;
        std::istringstream lines(Log());
        std::string line;
        const std::string tag = "zorvane: media: play ";
        while (std::getline(lines, line)) {
            const size_t at = line.find(tag);
            if (at == std::string::npos) continue;
            std::string rest = line.substr(at + tag.size());
            plays.push_back(rest.substr(0, rest.find(' ')));
        }
        return plays;
    }
    std::string dir;
};

std::string SelectAt(int frame) {
    return std::to_string(frame) + " press select\n" + std::to_string(frame + 2) + " release select\n";
}

TEST_F(RaceRunTest, TitleFadeAndCountdownAtTheFramesWhereTheyBelong) {
    const int t = kTitleFrame;
    const std::vector<int> shots = {5, t + 1, t + 61, t + 121, t + 122, t + 151, t + 152,
                                    t + 181, t + 182, t + 212, t + 213, t + 227, t + 228};
    ASSERT_NO_FATAL_FAILURE(Run(SelectAt(t), t + 230, shots));
    const Image title = Load(5), black = Load(t + 1), half = Load(t + 61), world = Load(t + 121);

    // The title is its picture over the whole screen, upright, and nothing of the
    // world (the car least of all) in front of it.
    Texture titleImage, atlas;
    ASSERT_TRUE(ReadBarImage("generic.bar", 5012, &titleImage));
    ASSERT_TRUE(ReadBarImage("generic.bar", 5004, &atlas));
    EXPECT_LT(DifferenceFromTexture(title, kScreen, titleImage, 0, 0, 1, 1), 12.0);
    EXPECT_LT(DifferenceFromTexture(title, HudBox(-50, -100, 100, 60, 0), titleImage, 1.0 / 3, 0, 2.0 / 3, 0.3),
              15.0) << "the car must not show through the title";
    EXPECT_GT(DifferenceFromTexture(title, kScreen, titleImage, 0, 1, 1, 0), 25.0)
        << "upside down would look like this";
    EXPECT_GT(MeanDifference(title, world, kScreen), 25.0);
    // The fade: black at first, half way at -5.0, gone by -3.0.
    EXPECT_LT(MeanBrightness(black, kScreen), 4.0);
    const double seen = MeanBrightness(world, kUpperLeft);
    ASSERT_GT(seen, 30.0) << "the sky should be bright";
    EXPECT_NEAR(MeanBrightness(half, kUpperLeft), seen * 0.5, seen * 0.08);

    // Each countdown image sits in the middle box for its window and only there;
    // nothing moves outside it while the clock is below 0.
    struct Window { const char* name; int first, last; } windows[] = {
        {"3", t + 122, t + 151}, {"2", t + 152, t + 181}, {"1", t + 182, t + 212}, {"GO", t + 213, t + 227},
    };
    std::vector<Image> firsts;
    for (const Window& w : windows) {
        const Image first = Load(w.first), last = Load(w.last);
        EXPECT_GT(MeanDifference(first, world, kCountdownBox), 10.0) << w.name;
        EXPECT_LT(MeanDifference(first, last, kCountdownBox), 1.0) << w.name << " the same all window";
        EXPECT_LT(MeanDifference(first, world, kUpperLeft), 1.0) << w.name;
        firsts.push_back(first);
    }
    // Each quadrant of the atlas where its window says, upright: 3 upper left, 2 upper
    // right, 1 lower left, GO lower right.
    const double quadrant[4][2] = {{0, 0.5}, {0.5, 0.5}, {0, 0}, {0.5, 0}};
    for (int i = 0; i < 4; ++i) {
        const double s0 = quadrant[i][0], t0 = quadrant[i][1];
        EXPECT_LT(DifferenceFromTexture(firsts[i], kCountdownBoxExact, atlas, s0, t0, s0 + 0.5, t0 + 0.5), 35.0)
            << windows[i].name;
        const double other = i == 0 ? 0.5 : 0;
        EXPECT_GT(DifferenceFromTexture(firsts[i], kCountdownBoxExact, atlas, other, t0 == 0.5 ? 0 : 0.5,
                                        other + 0.5, t0 == 0.5 ? 0.5 : 1.0),
                  DifferenceFromTexture(firsts[i], kCountdownBoxExact, atlas, s0, t0, s0 + 0.5, t0 + 0.5) + 10.0)
            << windows[i].name << " is not another quadrant";
    }
    for (size_t i = 1; i < firsts.size(); ++i)
        EXPECT_GT(MeanDifference(firsts[i], firsts[i - 1], kCountdownBox), 5.0) << "image " << i;
    EXPECT_LT(MeanDifference(Load(t + 228), world, kCountdownBox), 2.0) << "no image from 0.5 on";

    // The four countdown clips, each once, in order.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"assets/3.wav", "assets/2.wav", "assets/1.wav",
                                                 "assets/go.wav"}))
        << Log();
}

TEST_F(RaceRunTest, RacingShowsClockSpeedBarsAndLapCounterWhileTheCarMoves) {
    const int t = kTitleFrame;
    const std::string keys = SelectAt(t) + std::to_string(t + 200) + " press up\n";
    ASSERT_NO_FATAL_FAILURE(Run(keys, t + 400, {t + 121, t + 400}));
    const Image world = Load(t + 121), racing = Load(t + 400);
    // The speed bar fills from the bottom right, the throttle bar at the left.
    EXPECT_GT(MeanDifference(racing, world, HudBox(115, -80, 32, 40)), 20.0);
    EXPECT_GT(MeanBrightness(racing, HudBox(-145, -80, 5, 100, 1)), 200.0) << "full throttle bar";
    EXPECT_LT(MeanBrightness(world, HudBox(-145, -80, 5, 100, 1)) + 60.0,
              MeanBrightness(racing, HudBox(-145, -80, 5, 100, 1)));
    // The clock now reads 0:0x and the speed has three non-zero digits.
    EXPECT_GT(MeanDifference(racing, world, HudBox(-150 + 45, -100, 15, 15, 1)), 5.0);
    EXPECT_GT(MeanDifference(racing, world, HudBox(100, -100, 45, 15, 1)), 5.0);
}

// A record in the data folder whose every time is 1.0 s: its ghost finishes in the
// first frame at or past 1.0 (T + 243), which brings the finish screen with the lose
// picture, after GO has had its window and its sound.
TEST_F(RaceRunTest, LosingToTheGhostShowsTheFinishScreenAndTheLoseSound) {
    // The fastest ghost the game believes: every crossing at the least time the car
    // needs to it from the start at its top speed, on the centre line 1.0 up.
    const RecordTrack track = zvtest::ShippedTrackFrames(ZV_APP_DIR).View();
    const int32_t n = track.frames;
    ASSERT_GT(n, 1);
    const int32_t k = 3 * n + 1;
    std::vector<int32_t> record(1 + 3 * k, 0);
    record[0] = k;
    int64_t least = 0;
    for (int32_t i = 1; i < k; ++i) {
        if (i % n != 0) least += LeastSegmentTime(track, i % n - 1);
        if (i % n == n - 1) continue;
        record[1 + i] = static_cast<int32_t>(least);
        record[1 + 2 * k + i] = 65536;
    }
    std::ofstream(dir + "/data/track1.tim", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), 4 * record.size());

    const int t = kTitleFrame;
    const int finishFrame = t + static_cast<int>((7000 + least * 1000 / 65536) / 33);  // about
    ASSERT_NO_FATAL_FAILURE(Run(SelectAt(t), finishFrame + 40, {t + 121, finishFrame - 20, finishFrame + 40}));
    const Image world = Load(t + 121), finish = Load(finishFrame + 40);
    // The result image in the upper left, the finish time below the middle; the
    // racing HUD's lap counter is gone.
    EXPECT_GT(MeanDifference(finish, world, HudBox(-130, 20, 128, 64)), 20.0);
    EXPECT_GT(MeanDifference(finish, world, HudBox(-67.5, -60, 120, 15, 1)), 10.0);
    EXPECT_GT(MeanDifference(finish, world, HudBox(-20, -100, 45, 15, 1)), 5.0);
    EXPECT_LT(MeanDifference(Load(finishFrame - 20), world, HudBox(-130, 20, 128, 64)), 12.0)
        << "no result before the finish";
    const std::vector<std::string> plays = Plays();
    ASSERT_EQ(plays.size(), 5u) << Log();
    EXPECT_EQ(plays.back(), "assets/lose.wav");
    // A lost race leaves the record as it was.
    struct stat info;
    ASSERT_EQ(stat((dir + "/data/track1.tim").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(4 * record.size()));
}

// The shipped demo drives three laps: the car wins, the win sound plays and the
// record is written.
TEST_F(RaceRunTest, TheDemoRaceFinishesWithTheWinAndARecord) {
    const std::string demo = std::string(ZV_APP_DIR) + "/demo.keys";
    std::ifstream keys(demo);
    if (!keys) GTEST_SKIP() << "no demo.keys in the app folder";
    std::stringstream text;
    text << keys.rdbuf();
    // Run a little past the script's last key.
    int lastFrame = 0;
    std::istringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) {
        const int frame = std::atoi(line.c_str());
        if (frame > lastFrame) lastFrame = frame;
    }
    ASSERT_NO_FATAL_FAILURE(Run(text.str(), lastFrame + 300, {}));
    const std::vector<std::string> plays = Plays();
    const char* stale = "the shipped demo no longer finishes its race: run scripts/rerecord\n";
    ASSERT_FALSE(plays.empty()) << stale << Log();
    EXPECT_EQ(plays.back(), "assets/win.wav") << stale << Log();
    struct stat info;
    EXPECT_EQ(stat((dir + "/data/track1.tim").c_str(), &info), 0) << stale;
}

}  // namespace
