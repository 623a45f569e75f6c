// SPDX-License-Identifier: MIT
// The race overlay in the real simulator's screenshots: the demo against the ghost of the
// slower walls race shows a green gap and the laps while racing, the best time on the
// title and a results panel that says the ghost was beaten; the first race in a fresh
// folder says it is the first record (the win picture's ribbon too), and the demo against its own ghost says the ghost
// won. --no-overlay gives the game's own picture: the same pixels everywhere outside the
// overlay's places, and the very same GL digest.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/handset/KeyScript.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Screenshot.h"

namespace {

const std::string kSim = ZV_SIM_EXE;
const std::string kAppDir = ZV_APP_DIR;

using Image = zvtest::Screenshot;

std::string FreshDir(const std::string& name) { return zvtest::FreshDir(ZV_TEST_TMP, name); }

// The demo's select frame: the title is left there, GO comes 213 frames later.
uint32_t DemoSelectFrame() {
    const std::string text = zvtest::ReadWholeFile(kAppDir + "/demo.keys");
    zvsim::KeyScript script;
    zvsim::KeyScriptError fault;
    EXPECT_TRUE(zvsim::ParseKeyScript(text.data(), text.size(), &script, &fault));
    for (const zvsim::KeyEvent& e : script.events) {
        if (e.press && e.code == 0xE035) return e.frame;
    }
    ADD_FAILURE() << "the demo never presses select";
    return 0;
}

void RunSim(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), kSim);
    const zvtest::ProgramRun run = zvtest::RunProgram(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

Image Load(const std::string& path) {
    Image image;
    EXPECT_TRUE(zvtest::LoadScreenshot(path, &image)) << path;
    return image;
}

struct Box {
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where the overlay draws on the 320 x 240 screen.
const Box kGapBox{100, 0, 220, 40};  // the gap, and the lap time under it as a lap ends
const Box kLapsBox{12, 12, 120, 46};
const Box kPanelBox{160, 60, 316, 170};
const Box kTitleBox{2, 146, 92, 196};
const Box kRibbonBox{70, 62, 150, 75};  // the win picture's "GHOST BEATEN" ribbon

enum class Hue { kAhead, kBehind, kGold };

bool Is(const uint8_t* p, Hue hue) {
    switch (hue) {
        case Hue::kAhead: return p[1] > 200 && p[0] < 130 && p[2] < 140;
        case Hue::kBehind: return p[0] > 220 && p[1] < 110 && p[2] < 100;
        case Hue::kGold: return p[0] > 220 && p[1] > 190 && p[1] < 230 && p[2] < 120;
    }
    return false;
}

int Count(const Image& image, const Box& box, Hue hue) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) n += Is(image.At(x, y), hue);
    return n;
}

double Mean(const Image& image, const Box& box) {
    double sum = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) sum += image.At(x, y)[0] + image.At(x, y)[1] + image.At(x, y)[2];
    return sum / (3.0 * (box.x1 - box.x0) * (box.y1 - box.y0));
}

int DifferencesInside(const Image& a, const Image& b, const Box& box) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) n += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    return n;
}

// Pixels that differ outside every box given.
int DifferencesOutside(const Image& a, const Image& b, const std::vector<Box>& boxes) {
    int n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            bool inside = false;
            for (const Box& box : boxes) inside = inside || box.Holds(x, y);
            if (!inside && std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) ++n;
        }
    }
    return n;
}

TEST(RaceOverlay, AgainstASlowerGhostShowsTheGapLapsBestAndResultsAndLeavesTheGameAlone) {
    const std::string dir = FreshDir("beaten");
    const std::string walls = dir + "/walls";
    mkdir(walls.c_str(), 0755);
    RunSim({"--headless", "--gl", "null", "--keys", ZV_WALLS_KEYS, "--data-dir", walls}, dir);
    const uint32_t select = DemoSelectFrame();
    // Lap one ends some 1,350 frames after GO; its time shows for 3 s.
    const uint32_t racing = select + 213 + 1400;
    for (const std::string side : {"overlay", "bare"}) {
        const std::string data = dir + "/" + side;
        mkdir(data.c_str(), 0755);
        std::system(("cp '" + walls + "/track1.tim' '" + data + "/'").c_str());
        std::vector<std::string> args = {
            "--demo", "--headless", "--data-dir", data, "--gl-digest", dir + "/" + side + ".digest",
            "--screenshot", std::to_string(select - 1) + ":" + dir + "/" + side + "-title.png",
            "--screenshot", std::to_string(racing) + ":" + dir + "/" + side + "-racing.png",
            "--screenshot", "last:" + dir + "/" + side + "-finish.png"};
        if (side == std::string("bare")) args.push_back("--no-overlay");
        RunSim(args, dir);
    }
    EXPECT_EQ(zvtest::ReadWholeFile(dir + "/overlay.digest"), zvtest::ReadWholeFile(dir + "/bare.digest"))
        << "the overlay made GL calls the game's digest sees";

    const Image title = Load(dir + "/overlay-title.png"), bareTitle = Load(dir + "/bare-title.png");
    EXPECT_GT(Count(title, kTitleBox, Hue::kGold), 40) << "the best time on the title";
    EXPECT_GT(DifferencesInside(title, bareTitle, kTitleBox), 1000) << "its backing and laps";
    EXPECT_EQ(DifferencesOutside(title, bareTitle, {kTitleBox}), 0);

    const Image race = Load(dir + "/overlay-racing.png"), bareRace = Load(dir + "/bare-racing.png");
    // The demo is seconds ahead of the walls race: the gap in green, none in red.
    EXPECT_GT(Count(race, kGapBox, Hue::kAhead), Count(bareRace, kGapBox, Hue::kAhead) + 40);
    EXPECT_EQ(Count(race, kGapBox, Hue::kBehind), Count(bareRace, kGapBox, Hue::kBehind));
    EXPECT_GT(DifferencesInside(race, bareRace, kLapsBox), 60) << "lap one's time in the corner";
    EXPECT_EQ(DifferencesOutside(race, bareRace, {kGapBox, kLapsBox}), 0);

    const Image finish = Load(dir + "/overlay-finish.png"), bareFinish = Load(dir + "/bare-finish.png");
    EXPECT_LT(Mean(finish, kPanelBox), 0.8 * Mean(bareFinish, kPanelBox)) << "the panel's backing";
    EXPECT_GT(Count(finish, kPanelBox, Hue::kAhead), 40) << "ghost beaten";
    EXPECT_GT(Count(finish, kPanelBox, Hue::kGold), 20) << "the best lap";
    EXPECT_EQ(Count(finish, kPanelBox, Hue::kBehind), Count(bareFinish, kPanelBox, Hue::kBehind));
    EXPECT_EQ(DifferencesOutside(finish, bareFinish, {kPanelBox}), 0);
}

TEST(RaceOverlay, TheFirstRecordAndALostRaceSayWhatTheyWere) {
    const std::string dir = FreshDir("first-then-lost");
    const std::string data = dir + "/data";
    mkdir(data.c_str(), 0755);
    RunSim({"--demo", "--headless", "--data-dir", data, "--screenshot", "last:" + dir + "/first.png"}, dir);
    RunSim({"--demo", "--headless", "--data-dir", data, "--screenshot", "last:" + dir + "/lost.png"}, dir);
    const Image first = Load(dir + "/first.png"), lost = Load(dir + "/lost.png");
    // No ghost to beat: nothing green, the record in gold.
    EXPECT_EQ(Count(first, kPanelBox, Hue::kAhead), 0);
    EXPECT_GT(Count(first, kPanelBox, Hue::kGold), 60);
    // Nor does the win picture claim one: its ribbon is the panel's navy with white text.
    int navy = 0, white = 0;
    for (int y = kRibbonBox.y0; y < kRibbonBox.y1; ++y) {
        for (int x = kRibbonBox.x0; x < kRibbonBox.x1; ++x) {
            const uint8_t* p = first.At(x, y);
            navy += p[0] == 11 && p[1] == 15 && p[2] == 34;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    EXPECT_GT(navy, 600);
    EXPECT_GT(white, 80);
    // The ghost's win in red, level with it (its own race): no gap either way in colour.
    EXPECT_GT(Count(lost, kPanelBox, Hue::kBehind), 30);
    EXPECT_EQ(Count(lost, kPanelBox, Hue::kAhead), 0);
}

}  // namespace
