// SPDX-License-Identifier: MIT
// The player's shell, run as a player meets it: the real simulator in a real X server
// (Xvfb, without a window manager but for one test under openbox) with keys and focus changes sent through XTEST (xdotool),
// checked by what the X screen shows, the window's geometry and what the applet was
// sent; and headless runs for relaunches, quiet and failing starts, display errors and
// video with sound.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Png.h"
#include "tests/sim/SimProcess.h"
#include "tests/sim/XServer.h"

namespace {

const auto& Slurp = zvtest::ReadWholeFile;

const std::string kExe = ZV_SIM_EXE;
const std::string kModule = ZV_TEST_MODULE;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Output of a shell command (standard error dropped).
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

struct Image {
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool Load(const std::string& path, Image* image) {
    std::string error;
    return zvsim::ReadPng(path, &image->rgb, &image->width, &image->height, &error);
}

struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The bounds of the pixels that pass test.
template <class Test>
Box Bounds(const Image& image, Test test) {
    Box box;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!test(image.At(x, y))) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            if (box.top < 0) box.top = y;
            box.right = std::max(box.right, x);
            box.bottom = y;
        }
    }
    return box;
}

// The test module's picture: its clear colour (red = frame, green 0x40, blue 0x80), its
// green marker and white key squares; all else on the X screen is black.
bool IsPicture(const uint8_t* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; }

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(ZV_TEST_TMP) + "/shell-" + info->name();
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/config/zorvane'").c_str());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The simulator on the test module with a private data and config folder (muted
    // unless told; SDL's dummy audio driver plays nothing anyway).
    bool Start(std::vector<std::string> args, std::vector<std::string> env = {},
               bool mute = true) {
        args.insert(args.begin(), {"--module", kModule, "--data-dir", Path("data"), "--app-dir",
                                   Path("app")});
        if (mute) args.push_back("--mute");
        env.push_back("XDG_CONFIG_HOME=" + Path("config"));
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("SDL_VIDEODRIVER=");
        if (!x_.Display().empty()) env.push_back("DISPLAY=" + x_.Display());
        return sim_.Start(kExe, args, env, Path("stderr.txt"));
    }
    bool StartX(const std::string& screen) {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return false;
        return x_.Start(screen);
    }
    std::string Xdo(const std::string& args) {
        return Output("DISPLAY=" + x_.Display() + " timeout 20 xdotool " + args);
    }
    // The simulator's window, once it is mapped; 0 when it never shows.
    unsigned long Window() {
        const std::string id = Xdo("search --sync --onlyvisible --name Zorvane");
        return std::strtoul(id.c_str(), nullptr, 10);
    }
    struct Geometry {
        int x = -1, y = -1, w = -1, h = -1;
    };
    Geometry WindowGeometry(unsigned long window) {
        Geometry g;
        std::istringstream lines(Xdo("getwindowgeometry --shell " + std::to_string(window)));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const int v = std::atoi(line.c_str() + eq + 1);
            const std::string name = line.substr(0, eq);
            if (name == "X") g.x = v;
            if (name == "Y") g.y = v;
            if (name == "WIDTH") g.w = v;
            if (name == "HEIGHT") g.h = v;
        }
        return g;
    }
    std::string Title(unsigned long window) { return Xdo("getwindowname " + std::to_string(window)); }
    bool Grab(const std::string& size, Image* image) {
        const std::string png = Path("screen.png");
        std::remove(png.c_str());
        const std::string cmd = "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size " +
                                size + " -i " + x_.Display() + " -frames:v 1 '" + png + "'";
        return std::system(cmd.c_str()) == 0 && Load(png, image);
    }
    // Polls until test holds (about 20 s at most).
    template <class Test>
    bool Eventually(Test test) {
        for (int i = 0; i < 80; ++i) {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::string dir_;
    zvtest::XServer x_;
    zvtest::SimProcess sim_;
};

// ---- in a real X server ----

TEST_F(Shell, TheWindowFitsASmallDesktopAndKeepsItsAspectWhenResized) {
    if (!StartX("800x600x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    // The settings' scale gives way to the command line's.
    WriteText(Path("config/zorvane/settings.ini"), "[window]\nscale = 1\n");
    ASSERT_TRUE(Start({"--scale", "5", "--verbose", "--frames", "600"}));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    // 1600 x 1200 would not fit: the largest whole scale that does is 2.
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(window).w == 640; }));
    Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.h, 480);
    EXPECT_GE(g.x, 0);
    EXPECT_LE(g.x + g.w, 800);
    EXPECT_LE(g.y + g.h, 600);
    // A minimum size for the window manager to keep.
    const std::string hints = Output("DISPLAY=" + x_.Display() + " xprop -id " +
                                     std::to_string(window) + " WM_NORMAL_HINTS");
    ASSERT_FALSE(hints.empty()) << "xprop (x11-utils) is missing";
    EXPECT_NE(hints.find("minimum size: 320 by 240"), std::string::npos) << hints;
    // Resized wide: the picture stays 4:3 at a whole scale, centred between black bars.
    Xdo("windowmove " + std::to_string(window) + " 0 0");
    Xdo("windowsize " + std::to_string(window) + " 800 500");
    Image screen;
    Box box;
    EXPECT_TRUE(Eventually([&] {
        if (!Grab("800x600", &screen)) return false;
        box = Bounds(screen, IsPicture);
        return box.Width() == 640 && box.Height() == 480;
    })) << box.left << "," << box.top << " " << box.Width() << "x" << box.Height();
    EXPECT_EQ(box.left, 80);
    EXPECT_EQ(box.top, 10);
    Xdo("key Escape");
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
    // No window manager to say its frame: a usual one is allowed for.
    EXPECT_NE(sim_.Err().find("scale 5 (1600x1200) does not fit the usable desktop of 800x600 "
                              "with the window's frame (8x36); the window opens at scale 2 "
                              "(640x480)"),
              std::string::npos) << sim_.Err();

    // Without --scale the settings' scale holds.
    ASSERT_TRUE(Start({"--frames", "600"}));
    const unsigned long second = Window();
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(second).w == 320; }));
    EXPECT_EQ(WindowGeometry(second).h, 240);
    Xdo("key Escape");
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();

    // Neither asked nor set: the largest whole scale that fits, frame included.
    WriteText(Path("config/zorvane/settings.ini"), "[window]\n");
    ASSERT_TRUE(Start({"--verbose", "--frames", "600"}));
    const unsigned long third = Window();
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(third).w == 640; }));
    g = WindowGeometry(third);
    EXPECT_EQ(g.h, 480);
    EXPECT_GE(g.y - 32, 0);   // room left above for the assumed title bar
    EXPECT_LE(g.y + g.h + 4, 600);
    Xdo("key Escape");
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
    EXPECT_NE(sim_.Err().find("the window opens at scale 2 (640x480), the largest that fits the "
                              "usable desktop of 800x600 with the window's frame (8x36)"),
              std::string::npos) << sim_.Err();
}

// A real window manager (openbox) with a 40-pixel panel's margin at the bottom of a
// 1366 x 768 desktop: the window, its frame included, stays inside the work area
// above the panel, at the largest whole scale that fits there.
TEST_F(Shell, UnderAWindowManagerTheFramedWindowFitsAboveThePanel) {
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openbox";
    if (!StartX("1366x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    std::system(("mkdir -p '" + Path("wm/openbox") + "'").c_str());
    WriteText(Path("wm/openbox/rc.xml"),
              "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
              "<margins><top>0</top><bottom>40</bottom><left>0</left><right>0</right></margins>\n"
              "</openbox_config>\n");
    zvtest::SimProcess wm;
    ASSERT_TRUE(wm.Start("/usr/bin/openbox", {}, {"DISPLAY=" + x_.Display(), "XDG_CONFIG_HOME=" + Path("wm")},
                         Path("wm.txt")));
    // The work area shows once the window manager is up.
    const auto workArea = [&] {
        return Output("DISPLAY=" + x_.Display() + " xprop -root _NET_WORKAREA");
    };
    ASSERT_TRUE(Eventually([&] { return workArea().find("0, 0, 1366, 728") != std::string::npos; }))
        << workArea();
    ASSERT_TRUE(Start({"--verbose", "--frames", "600"}));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    // 960 x 720 would fit the screen but not the work area with a title bar: scale 2.
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(window).w == 640; }));
    std::string extents;
    EXPECT_TRUE(Eventually([&] {
        extents = Output("DISPLAY=" + x_.Display() + " xprop -id " + std::to_string(window) +
                         " _NET_FRAME_EXTENTS");
        return extents.find(" = ") != std::string::npos;
    })) << extents;
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str() + extents.find(" = ") + 3, "%d, %d, %d, %d", &left, &right,
                          &top, &bottom), 4) << extents;
    const Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.h, 480);
    EXPECT_GT(top, 0) << "the window manager gave the window a title bar";
    EXPECT_GE(g.x - left, 0);
    EXPECT_GE(g.y - top, 0);
    EXPECT_LE(g.x + g.w + right, 1366);
    EXPECT_LE(g.y + g.h + bottom, 728) << "the frame reaches under the panel";
    Xdo("key --window " + std::to_string(window) + " Escape");
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
    EXPECT_NE(sim_.Err().find("the window opens at scale 2 (640x480), the largest that fits the "
                              "usable desktop of 1366x728"),
              std::string::npos) << sim_.Err();
}

TEST_F(Shell, FullScreenCoversTheDesktopWithoutAWindowManager) {
    if (!StartX("1024x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    ASSERT_TRUE(Start({"--fullscreen", "--frames", "900"}));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    Image screen;
    Box box;
    // The whole desktop; the picture at scale 3 (960 x 720) in the middle.
    auto pictureIs = [&](int w, int h) {
        return Eventually([&] {
            if (!Grab("1024x768", &screen)) return false;
            box = Bounds(screen, IsPicture);
            return box.Width() == w && box.Height() == h;
        });
    };
    EXPECT_TRUE(pictureIs(960, 720)) << box.Width() << "x" << box.Height();
    EXPECT_EQ(box.left, 32);
    EXPECT_EQ(box.top, 24);
    Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.w, 1024);
    EXPECT_EQ(g.h, 768);
    // F11 leaves full screen for the window it had, and goes back.
    Xdo("key F11");
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(window).w == 960; }));
    EXPECT_EQ(WindowGeometry(window).h, 720);
    Xdo("key F11");
    EXPECT_TRUE(Eventually([&] { return WindowGeometry(window).w == 1024; }));
    // The window grows before the game draws into it again: until then the grab still
    // shows the windowed picture at the corner, so wait for it to move to the middle.
    EXPECT_TRUE(Eventually([&] {
        return Grab("1024x768", &screen) && (box = Bounds(screen, IsPicture)).left == 32;
    })) << box.left << "," << box.top << " " << box.Width() << "x" << box.Height();
    EXPECT_EQ(box.Width(), 960);
    EXPECT_EQ(box.Height(), 720);
    Xdo("key Escape");
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
}

TEST_F(Shell, LosingTheFocusPausesUnderTheOverlayWithTheClockStill) {
    if (!StartX("1024x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    ASSERT_TRUE(Start({"--scale", "2", "--verbose", "--frames", "3000"}));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    // The game has drawn (a slow machine may take seconds to the first frame).
    {
        Image shown;
        ASSERT_TRUE(Eventually([&] {
            if (!Grab("1024x768", &shown)) return false;
            const Box box = Bounds(shown, IsPicture);
            if (box.left < 0) return false;
            const uint8_t* p = shown.At(box.left + 20, box.top + 20);
            return p[1] == 0x40 && p[2] == 0x80;
        }));
    }
    // Another window takes the focus (here the root window, as a bare X session has).
    const std::string root = Xdo("search --maxdepth 0 --name ''");
    Xdo("windowfocus " + root);
    EXPECT_TRUE(Eventually([&] { return Title(window).find("paused") != std::string::npos; }))
        << Title(window);
    // The frozen frame a third as bright, "PAUSED" in white and the resume key below.
    Image screen;
    Box white, yellow;
    EXPECT_TRUE(Eventually([&] {
        if (!Grab("1024x768", &screen)) return false;
        white = Bounds(screen, [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; });
        yellow = Bounds(screen, [](const uint8_t* p) { return p[0] == 255 && p[1] == 214 && p[2] == 90; });
        return white.left >= 0 && yellow.left >= 0;
    }));
    EXPECT_GT(yellow.top, white.bottom);
    Box picture = Bounds(screen, IsPicture);
    const uint8_t* dim = screen.At(picture.left + 20, picture.top + 20);
    EXPECT_NEAR(dim[1], 0x40 / 3, 2);
    EXPECT_NEAR(dim[2], 0x80 / 3, 2);
    // Still paused a while later; the resume key brings the game back.
    Pause(1500);
    EXPECT_NE(Title(window).find("paused"), std::string::npos);
    Xdo("windowfocus " + std::to_string(window));
    Pause(300);
    Xdo("key p");
    EXPECT_TRUE(Eventually([&] { return Title(window).find("paused") == std::string::npos; }));
    Pause(500);
    Xdo("key Escape");
    ASSERT_EQ(sim_.Wait(), 0) << sim_.Err();
    const std::string err = sim_.Err();
    // The applet was told: suspend, then resume, with no frame and no uptime between.
    unsigned suspendFrames = 0, suspendMs = 0, resumeFrames = 0, resumeMs = 0;
    const size_t s = err.find("testmod: suspend after ");
    const size_t r = err.find("testmod: resume after ");
    ASSERT_NE(s, std::string::npos) << err;
    ASSERT_NE(r, std::string::npos) << err;
    EXPECT_LT(s, r);
    ASSERT_EQ(std::sscanf(err.c_str() + s, "testmod: suspend after %u frames at %u ms", &suspendFrames, &suspendMs), 2);
    ASSERT_EQ(std::sscanf(err.c_str() + r, "testmod: resume after %u frames at %u ms", &resumeFrames, &resumeMs), 2);
    EXPECT_EQ(resumeFrames, suspendFrames);
    // The test held the pause for 1.5 s or more (its own sleeps); the uptime held (what it moved is the time
    // the loop took to see the pause, long only on a loaded machine).
    EXPECT_LT(resumeMs - suspendMs, 1000u) << "the clock ran on while paused";
    // No frame saw the pause as a gap. (A slow machine may drop a frame of its own: the
    // first one, measured from uptime 0, or one after a long draw; never one the length
    // of the pause.)
    for (size_t at = err.find("testmod: dropped a frame after ", s); at != std::string::npos;
         at = err.find("testmod: dropped a frame after ", at + 1)) {
        unsigned gap = 0;
        ASSERT_EQ(std::sscanf(err.c_str() + at, "testmod: dropped a frame after %u ms", &gap), 1);
        EXPECT_LT(gap, 1500u) << err;
    }
    EXPECT_EQ(Count(err, "testmod: suspend"), 1u) << err;
}

TEST_F(Shell, SettingsRemapAKeyAndNameTheirBadLine) {
    if (!StartX("1024x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    WriteText(Path("config/zorvane/settings.ini"),
              "[keys]\n"
              "select = K\n"
              "bogus = Space\n"
              "pause = F1\n"
              "[sound]\n"
              "mute = yes\n");
    // Without --mute on the command line the settings' mute holds.
    ASSERT_TRUE(Start({"--scale", "1", "--verbose", "--frames", "3000", "--record-keys",
                       Path("rec.keys")},
                      {}, false));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(Eventually([&] { return Title(window).find("muted") != std::string::npos; }))
        << Title(window);
    Pause(800);
    Xdo("key Return");   // select no longer
    Xdo("key k");        // select now
    Xdo("key F1");       // pause now
    EXPECT_TRUE(Eventually([&] { return Title(window).find("paused") != std::string::npos; }));
    Pause(200);
    Xdo("key F1");
    Pause(300);
    Xdo("key Escape");
    ASSERT_EQ(sim_.Wait(), 0) << sim_.Err();
    const std::string err = sim_.Err();
    EXPECT_NE(err.find("zorvane: " + Path("config/zorvane/settings.ini") +
                       ":3: 'bogus' is not an action of [keys]"),
              std::string::npos) << err;
    const std::string rec = Slurp(Path("rec.keys"));
    EXPECT_EQ(Count(rec, " press select\n"), 1u) << rec;
    EXPECT_EQ(Count(rec, " press "), 1u) << rec;
    EXPECT_EQ(Count(err, "testmod: suspend"), 1u) << err;
    EXPECT_EQ(Count(err, "testmod: resume"), 1u) << err;
}

TEST_F(Shell, TheRestartKeyStartsAFreshAppletAndMTogglesTheSound) {
    if (!StartX("1024x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    ASSERT_TRUE(Start({"--scale", "1", "--verbose", "--frames", "3000", "--record-keys",
                       Path("rec.keys")}));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    Pause(800);
    Xdo("key r");
    Pause(500);
    Xdo("key r");
    Pause(500);
    // Started with --mute: M gives the sound back, and takes it again.
    EXPECT_NE(Title(window).find("muted"), std::string::npos) << Title(window);
    Xdo("key m");
    EXPECT_TRUE(Eventually([&] { return Title(window).find("muted") == std::string::npos; }))
        << Title(window);
    Xdo("key m");
    EXPECT_TRUE(Eventually([&] { return Title(window).find("muted") != std::string::npos; }));
    Xdo("key Escape");
    ASSERT_EQ(sim_.Wait(), 0) << sim_.Err();
    const std::string err = sim_.Err();
    // Three applets, each stopped and released; nothing left at exit.
    EXPECT_EQ(Count(err, "testmod: EGL"), 3u) << err;
    EXPECT_EQ(Count(err, "testmod: stop after"), 3u) << err;
    EXPECT_EQ(err.find("at exit"), std::string::npos) << err;
    // R races again at once: recorded as a retry.
    EXPECT_EQ(Count(Slurp(Path("rec.keys")), " retry\n"), 2u);
}

// ---- headless ----

TEST_F(Shell, NormalRunsAreQuietAndAFailureShowsTheModulesLines) {
    // The test module prints on every key and at the stop: none of it without --verbose.
    WriteText(Path("k.keys"), "3 press up\n5 release up\n");
    ASSERT_TRUE(Start({"--headless", "--frames", "20", "--keys", Path("k.keys")}));
    EXPECT_EQ(sim_.Wait(), 0);
    EXPECT_EQ(sim_.Err(), "");
    ASSERT_TRUE(Start({"--headless", "--frames", "20", "--keys", Path("k.keys"), "--verbose"}));
    EXPECT_EQ(sim_.Wait(), 0);
    EXPECT_NE(sim_.Err().find("testmod: after frame 2 press 0xE031"), std::string::npos);
    EXPECT_NE(sim_.Err().find("zorvane: 20 frames"), std::string::npos);
}

// A display asked for and not there: one line naming it, exit 1, no invisible game.
TEST_F(Shell, AMissingDisplayIsSaidAndNothingRunsOffScreen) {
    const struct {
        std::vector<std::string> env;
        const char* names;
    } cases[] = {
        {{"DISPLAY=:9876", "WAYLAND_DISPLAY="}, "display ':9876'"},
        {{"DISPLAY=", "WAYLAND_DISPLAY="}, "DISPLAY and WAYLAND_DISPLAY are not set"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Start({"--frames", "100000"}, c.env));
        EXPECT_EQ(sim_.Wait(30), 1);
        const std::string err = sim_.Err();
        EXPECT_EQ(Count(err, "\n"), 1u) << err;
        EXPECT_EQ(err.rfind("zorvane: cannot open a window on ", 0), 0u) << err;
        EXPECT_NE(err.find(c.names), std::string::npos) << err;
        EXPECT_NE(err.find("use --headless"), std::string::npos) << err;
    }
}

// The game's own module from here on.
class GameShell : public Shell {
protected:
    bool StartGame(std::vector<std::string> args, std::vector<std::string> env = {},
                   bool mute = true) {
        args.insert(args.begin(), {"--module", ZV_GAME_MODULE, "--app-dir", ZV_GAME_APP_DIR,
                                   "--data-dir", Path("data"), "--headless"});
        if (mute) args.push_back("--mute");
        env.push_back("XDG_CONFIG_HOME=" + Path("config"));
        return sim_.Start(kExe, args, env, Path("stderr.txt"));
    }
};

TEST_F(GameShell, AFailedStartShowsItsReasonWithTheGamesEarlierLines) {
    // The 4th allocation fails after the graphics came up and the game said so.
    ASSERT_TRUE(StartGame({"--frames", "5", "--fail-alloc", "4"}));
    EXPECT_EQ(sim_.Wait(), 1);
    const std::string err = sim_.Err();
    EXPECT_EQ(err.rfind("zorvane: " + std::string(ZV_GAME_MODULE) +
                        ": the game could not start: out of memory\n", 0), 0u) << err;
    EXPECT_NE(err.find("\n *** ES version 1."), std::string::npos) << err;
    EXPECT_EQ(Count(err, "zorvane: "), 1u) << err;
    // A run that goes well says nothing at all.
    ASSERT_TRUE(StartGame({"--frames", "60"}));
    EXPECT_EQ(sim_.Wait(), 0);
    EXPECT_EQ(sim_.Err(), "");
}

// Ten relaunches by script (as the restart key records them): each applet is stopped and
// released and the next one comes up; nothing is left behind (the sanitizer build runs
// the same).
TEST_F(GameShell, TenRestartsLeaveNothingBehind) {
    std::string script;
    for (int i = 1; i <= 10; ++i) {
        script += std::to_string(i * 12) + " press select\n" + std::to_string(i * 12 + 1) +
                  " release select\n" + std::to_string(i * 12 + 6) + " restart\n";
    }
    script += "130 end\n";
    WriteText(Path("r.keys"), script);
    ASSERT_TRUE(StartGame({"--keys", Path("r.keys"), "--verbose"}));
    ASSERT_EQ(sim_.Wait(), 0) << sim_.Err();
    const std::string err = sim_.Err();
    EXPECT_EQ(Count(err, "zorvane: race again: a fresh applet"), 10u) << err;
    EXPECT_EQ(Count(err, " *** ES version 1."), 11u) << err;
    EXPECT_EQ(err.find("after the restart"), std::string::npos) << err;
    EXPECT_EQ(err.find("at exit"), std::string::npos) << err;
    EXPECT_NE(err.find("0 live at the end"), std::string::npos) << err;
}

// The demo race, then select on its finish screen: a fresh applet reads the record the
// race saved, and the same race driven again loses to its own ghost.
TEST_F(GameShell, SelectAfterTheFinishRacesAgainstTheNewGhost) {
    std::ifstream demo(std::string(ZV_GAME_APP_DIR) + "/demo.keys");
    std::vector<std::pair<unsigned, std::string>> events;
    unsigned finish = 0;
    for (std::string line; std::getline(demo, line);) {
        unsigned frame = 0;
        char action[16] = {}, key[16] = {};
        if (std::sscanf(line.c_str(), "%u %15s %15s", &frame, action, key) == 3) {
            events.push_back({frame, std::string(action) + " " + key});
        }
        char time[16] = {};
        if (finish == 0) std::sscanf(line.c_str(), "# finish %15s at frame %u", time, &finish);
    }
    ASSERT_FALSE(events.empty());
    ASSERT_GT(finish, 0u) << "demo.keys has no finish in its header (scripts/rerecord writes it)";
    // The finish is in the header's frame; select a little after it. The fresh applet's
    // first expiry measures from 0 and is dropped, so the demo's frame k falls on
    // frame again + k.
    const unsigned again = finish + 28;
    std::string script;
    for (const auto& e : events) script += std::to_string(e.first) + " " + e.second + "\n";
    script += std::to_string(again) + " press select\n" + std::to_string(again + 1) + " release select\n";
    for (const auto& e : events) script += std::to_string(again + e.first) + " " + e.second + "\n";
    script += std::to_string(2 * again + 100) + " end\n";
    WriteText(Path("again.keys"), script);
    ASSERT_TRUE(StartGame({"--gl", "null", "--keys", Path("again.keys"), "--verbose",
                           "--record-keys", Path("rec.keys")}));
    ASSERT_EQ(sim_.Wait(300), 0) << sim_.Err();
    const std::string err = sim_.Err();
    const size_t win = err.find("zorvane: media: play assets/win.wav");
    const size_t restarted = err.find("zorvane: race again: a fresh applet after frame " + std::to_string(again - 1));
    const size_t lose = err.find("zorvane: media: play assets/lose.wav");
    ASSERT_NE(win, std::string::npos) << err;
    ASSERT_NE(restarted, std::string::npos) << err;
    ASSERT_NE(lose, std::string::npos) << err;
    EXPECT_LT(win, restarted);
    EXPECT_LT(restarted, lose);
    EXPECT_EQ(Count(err, "media: play assets/go.wav"), 2u) << err;
    // The select on the finish screen is recorded as what it did.
    const std::string rec = Slurp(Path("rec.keys"));
    EXPECT_NE(rec.find("\n" + std::to_string(again) + " retry\n" + std::to_string(again + 1) + " release select\n"),
              std::string::npos)
        << rec;
}

// The video carries the game's sound at its time, at any screen size, and a video that
// cannot be made leaves nothing behind and says why.
TEST_F(GameShell, VideoHasTheSoundAtItsTimeAtAnOddSize) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
    // The demo's countdown "3" starts at 5544 ms of uptime (frame 168): silence before,
    // sound after, in the film as in the mix. (--mute would make the film silent.)
    ASSERT_TRUE(StartGame({"--demo", "--gl", "null", "--frames", "200", "--screen", "321x241",
                           "--scale", "1", "--video", Path("v.mp4")},
                          {}, false));
    ASSERT_EQ(sim_.Wait(), 0) << sim_.Err();
    const std::string streams =
        Output("ffprobe -v error -show_entries stream=codec_type,width,height -of compact '" +
               Path("v.mp4") + "'");
    EXPECT_NE(streams.find("codec_type=video|width=322|height=242"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_type=audio"), std::string::npos) << streams;
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + Path("v.mp4") +
                           "' -map 0:a -ac 1 -ar 44100 -f s16le '" + Path("sound.raw") + "'")
                              .c_str()),
              0);
    const std::string raw = Slurp(Path("sound.raw"));
    auto loudness = [&](double from, double to) {   // mean absolute sample, seconds of film
        const size_t a = static_cast<size_t>(from * 44100) * 2, b = static_cast<size_t>(to * 44100) * 2;
        double sum = 0;
        size_t n = 0;
        for (size_t i = a; i + 1 < raw.size() && i < b; i += 2, ++n) {
            sum += std::abs(static_cast<int16_t>(static_cast<uint8_t>(raw[i]) |
                                                 static_cast<uint8_t>(raw[i + 1]) << 8));
        }
        return n ? sum / static_cast<double>(n) : -1.0;
    };
    // The film starts at the first frame, uptime 33 ms: the clip at 5.511 s of it.
    EXPECT_LT(loudness(4.5, 5.45), 20.0);
    EXPECT_GT(loudness(5.6, 6.0), 500.0);
    EXPECT_NEAR(static_cast<double>(raw.size()) / 2 / 44100, 200 * 0.033, 0.1);

    // Failures: no folder for it, a format ffmpeg does not know.
    const struct {
        std::string file;
        const char* why;
    } failures[] = {
        {Path("no/such/folder/v.mp4"), "cannot write beside it: No such file or directory"},
        {Path("v.notaformat"), "Unable to find a suitable output format"},
    };
    for (const auto& f : failures) {
        ASSERT_TRUE(StartGame({"--demo", "--gl", "null", "--frames", "20", "--video", f.file}));
        EXPECT_EQ(sim_.Wait(), 1);
        const std::string err = sim_.Err();
        EXPECT_EQ(err.rfind("zorvane: " + f.file + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(f.why), std::string::npos) << err;
        struct stat info;
        EXPECT_NE(stat(f.file.c_str(), &info), 0) << f.file << " was left behind";
    }
    // Nothing of the failed runs stays in the folder: only what the test made.
    const std::string left = Output("ls -A '" + dir_ + "'");
    EXPECT_EQ(left.find(".v."), std::string::npos) << left;
}

// The throttle latch in the window's title: the game's own race in a window, up held for
// 20 frames after GO and let go, the throttle stays open and the title says so.
TEST_F(GameShell, TheTitleSaysWhenTheThrottleIsHeldOpen) {
    if (!StartX("1024x768x24")) GTEST_SKIP() << "no Xvfb or xdotool";
    // Select at frame 5: GO sounds 213 frames later, at frame 218.
    WriteText(Path("t.keys"), "5 press select\n6 release select\n225 press up\n"
                              "245 release up\n400 end\n");
    std::vector<std::string> args = {"--module", ZV_GAME_MODULE, "--app-dir", ZV_GAME_APP_DIR,
                                     "--data-dir", Path("data"), "--mute", "--scale", "1",
                                     "--keys", Path("t.keys")};
    ASSERT_TRUE(sim_.Start(kExe, args,
                           {"DISPLAY=" + x_.Display(), "XDG_CONFIG_HOME=" + Path("config"),
                            "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER="},
                           Path("stderr.txt")));
    const unsigned long window = Window();
    ASSERT_NE(window, 0u);
    std::string seen;
    EXPECT_TRUE(Eventually([&] {
        seen = Title(window);
        return seen.find("throttle held") != std::string::npos;
    })) << seen;
    // 20 frames of 33 ms at 0.6 a second: 39 per cent.
    EXPECT_NE(seen.find("throttle held 39%"), std::string::npos) << seen;
    // And in the picture, for full screen, where there is no title: a note in its corner.
    Image screen;
    Box note;
    EXPECT_TRUE(Eventually([&] {
        if (!Grab("1024x768", &screen)) return false;
        note = Bounds(screen, [](const uint8_t* p) { return p[0] == 255 && p[1] == 214 && p[2] == 90; });
        return note.left >= 0;
    }));
    const Box picture = Bounds(screen, IsPicture);
    EXPECT_LT(note.left - picture.left, 10);
    EXPECT_LT(note.top - picture.top, 10);
    EXPECT_LT(note.bottom - picture.top, 20);
    EXPECT_EQ(sim_.Wait(), 0) << sim_.Err();
}

}  // namespace
