// SPDX-License-Identifier: MIT
// The track menu as a player meets it: the real game in a window under Xvfb, keys sent
// through XTEST (xdotool), what is shown taken with the game's own screenshot key (F12,
// the device picture into the data folder's screenshots/). Choose a track, race it,
// race again on it, Escape on the title back to the menu, another track, quit; and the
// menu's picture itself, drawn headless.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Png.h"
#include "platform/AEETypes.h"
#include "sim/files/Tracks.h"
#include "sim/player/TrackMenu.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/XServer.h"

namespace {

const std::string kApp = ZV_APP_DIR;

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    // Mean colour of the rows [top, bottom).
    void Mean(int top, int bottom, double out[3]) const {
        double sum[3] = {0, 0, 0};
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) sum[c] += rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
            }
        }
        for (int c = 0; c < 3; ++c) out[c] = sum[c] / ((bottom - top) * width);
    }
};

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(ZV_TEST_TMP) + "/menu-" + info->name();
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/config/zorvane'").c_str());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Xdo(const std::string& args) {
        std::system(("DISPLAY=" + x_.Display() + " timeout 20 xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    template <class Test>
    bool Eventually(Test test) {
        for (int i = 0; i < 80; ++i) {
            if (test()) return true;
            Pause(250);
        }
        return false;
    }
    std::vector<std::string> Shots() {
        std::vector<std::string> names;
        if (DIR* d = opendir(Path("data/screenshots").c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }
    // F12, then the picture it saved.
    bool Shot(Picture* picture) {
        const std::vector<std::string> before = Shots();
        Xdo("key F12");
        std::string added;
        if (!Eventually([&] {
                for (const std::string& name : Shots()) {
                    if (std::find(before.begin(), before.end(), name) == before.end()) added = name;
                }
                return !added.empty();
            })) {
            return false;
        }
        // Moved aside, so two shots in one second and frame never share a name.
        const std::string path = Path("shot-" + std::to_string(++shots_) + ".png");
        std::rename(Path("data/screenshots/" + added).c_str(), path.c_str());
        std::string error;
        return zvsim::ReadPng(path, &picture->rgb, &picture->width, &picture->height, &error);
    }
    std::string Settings() { return zvtest::ReadWholeFile(Path("config/zorvane/settings.ini")); }

    std::string dir_;
    int shots_ = 0;
    zvtest::XServer x_;
    zvtest::SimProcess sim_;
};

// What the menu looks like for a track: drawn as the game draws it.
Picture MenuPicture(const std::string& shown, const std::string& dataDir) {
    std::vector<zvsim::MenuTrack> tracks = zvsim::MenuTracks(zvsim::ListTracks(kApp, dataDir), dataDir);
    zvsim::TrackMenu menu;
    menu.Set(tracks, shown);
    Picture p;
    p.width = 320;
    p.height = 240;
    p.rgb.assign(320 * 240 * 3, 0);
    menu.Draw(p.rgb.data(), p.width, p.height);
    return p;
}

TEST_F(Menu, ChooseRaceRaceAgainBackToTheMenuAndAnother) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0 || !x_.Start("1024x768x24")) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    // The last choice was Sunset Coast: the menu opens on it.
    std::ofstream(Path("config/zorvane/settings.ini")) << "[sound]\nvolume = 80\n[tracks]\nlast = coast\n";
    ASSERT_TRUE(sim_.Start(ZV_SIM_EXE,
                           {"--module", ZV_GAME_MODULE, "--app-dir", kApp, "--data-dir", Path("data"),
                            "--mute", "--scale", "1", "--verbose"},
                           {"DISPLAY=" + x_.Display(), "XDG_CONFIG_HOME=" + Path("config"),
                            "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER="},
                           Path("stderr.txt")));
    ASSERT_TRUE(Eventually([&] { return sim_.Err().find("the track menu is up") != std::string::npos; }))
        << sim_.Err();
    Picture shown;
    ASSERT_TRUE(Shot(&shown));
    EXPECT_EQ(shown.rgb, MenuPicture("coast", Path("data")).rgb) << "the menu on Sunset Coast";

    // Right: Harbour Night; select races it, on its own night sky.
    Xdo("key Right");
    Pause(300);
    ASSERT_TRUE(Shot(&shown));
    EXPECT_EQ(shown.rgb, MenuPicture("harbour", Path("data")).rgb);
    Xdo("key Return");
    ASSERT_TRUE(Eventually([&] { return sim_.Err().find("the first frame of harbour came") != std::string::npos; }))
        << sim_.Err();
    EXPECT_NE(Settings().find("[tracks]\nlast = harbour\n"), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("[sound]\nvolume = 80\n"), std::string::npos) << "the rest is kept";
    auto racingUnderANightSky = [&] {
        Xdo("key Return");  // the title's select: the countdown, the world behind it
        Pause(1500);
        Picture race;
        if (!Shot(&race)) return false;
        double sky[3];
        race.Mean(0, 40, sky);
        return sky[0] < 40 && sky[1] < 40 && sky[2] < 80;
    };
    EXPECT_TRUE(racingUnderANightSky());
    // Race again: a fresh applet, on the same track.
    Xdo("key r");
    ASSERT_TRUE(Eventually([&] { return sim_.Err().find("race again: a fresh applet") != std::string::npos; }));
    Pause(500);
    EXPECT_TRUE(racingUnderANightSky());

    // Escape during the race is no way back: only on the title. T gives the title (R
    // races again straight into the countdown).
    Xdo("key t");
    Pause(800);
    Xdo("key Escape");
    ASSERT_TRUE(Eventually([&] {
        Picture menu;
        return Shot(&menu) && menu.rgb == MenuPicture("harbour", Path("data")).rgb;
    })) << sim_.Err();
    // Left twice: Zorvane Ring; its race, the first track's, keeps its record folder.
    Xdo("key Left");
    Pause(200);
    Xdo("key Left");
    Pause(200);
    Xdo("key Return");
    ASSERT_TRUE(Eventually([&] { return sim_.Err().find("the first frame of ring came") != std::string::npos; }))
        << sim_.Err();
    EXPECT_NE(Settings().find("last = ring\n"), std::string::npos);
    Pause(500);
    Xdo("key Escape");  // the title: back to the menu
    Pause(800);
    Xdo("key Escape");  // the menu: quit
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
    struct stat st;
    EXPECT_EQ(::stat(Path("data/tracks/harbour").c_str(), &st), 0);
    EXPECT_EQ(::stat(Path("data/tracks/ring").c_str(), &st), 0);
}

// The menu's own rules, headless: round and round, a damaged track shown but never chosen.
TEST(MenuChoice, GoesRoundAndNeverChoosesADamagedTrack) {
    std::vector<zvsim::MenuTrack> tracks(3);
    tracks[0].name = "a";
    tracks[1].name = "b";
    tracks[1].problem = "no path (resource 5008)";
    tracks[2].name = "c";
    zvsim::TrackMenu menu;
    menu.Set(tracks, "c");
    EXPECT_EQ(menu.Shown(), 2u);
    EXPECT_FALSE(menu.OnKey(AVK_RIGHT, true));
    EXPECT_EQ(menu.Shown(), 0u);
    EXPECT_FALSE(menu.OnKey(AVK_LEFT, true));
    EXPECT_FALSE(menu.OnKey(AVK_LEFT, true));
    EXPECT_EQ(menu.Shown(), 1u);
    EXPECT_FALSE(menu.OnKey(AVK_SELECT, true)) << "the damaged track";
    EXPECT_FALSE(menu.OnKey(AVK_LEFT, false)) << "a release moves nothing";
    EXPECT_EQ(menu.Shown(), 1u);
    EXPECT_FALSE(menu.OnKey(AVK_LEFT, true));
    EXPECT_TRUE(menu.OnKey(AVK_SELECT, true));
    EXPECT_EQ(menu.ShownTrack().name, "a");
    menu.Set(tracks, "gone");
    EXPECT_EQ(menu.Shown(), 0u) << "a remembered track that is no more: the first";
}

}  // namespace
