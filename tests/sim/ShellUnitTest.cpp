// SPDX-License-Identifier: MIT
// The player's shell parts that need no window: the settings file (every bad line named
// by file and line while the rest applies), window geometry on small and large desktops,
// and the pause overlay's pixels.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim/player/Overlay.h"
#include "sim/player/RaceFeed.h"
#include "sim/player/RaceWatch.h"
#include "sim/player/Settings.h"
#include "sim/player/WindowFit.h"

namespace {

using zvsim::Action;

std::string TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(ZV_TEST_TMP) + "/" + info->name();
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// Knows a few names, as the window's SDL check would.
std::string Check(const std::string& section, const std::string& name) {
    const std::vector<std::string> keys = {"Up", "W", "Down", "Return", "Space", "P", "F1",
                                           "Keypad Enter", "K"};
    const std::vector<std::string> buttons = {"a", "b", "start", "dpup", "back"};
    for (const std::string& k : section == "keys" ? keys : buttons) {
        if (k == name) return std::string();
    }
    return "unknown " + std::string(section == "keys" ? "key" : "button") + " '" + name + "'";
}

TEST(Settings, AWholeFileApplies) {
    const std::string path = TempDir() + "/settings.ini";
    std::ofstream(path) << "; my settings\n"
                           "[keys]\n"
                           "up = W, Up\n"
                           "select = Return,\n"
                           "  Keypad Enter\n"
                           "pause = F1   ; inline comment\n"
                           "quit = K    # the other comment\n"
                           "[controller]\n"
                           "select = b\n"
                           "# another comment\n"
                           "[sound]\n"
                           "volume = 40\n"
                           "mute = yes\n"
                           "[window]\n"
                           "scale = 2\n"
                           "fullscreen = on\n";
    zvsim::Settings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(zvsim::LoadSettings(path, Check, &s, &problems));
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(s.path, path);
    EXPECT_EQ(s.keys[Action::kUp], (std::vector<std::string>{"W", "Up"}));
    EXPECT_EQ(s.keys[Action::kPause], std::vector<std::string>{"F1"});
    EXPECT_EQ(s.keys[Action::kQuit], std::vector<std::string>{"K"});
    EXPECT_EQ(s.keys.count(Action::kDown), 0u);   // not named: keeps its default
    EXPECT_EQ(s.buttons[Action::kSelect], std::vector<std::string>{"b"});
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.mute, 1);
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.fullscreen, 1);
}

// Lines that would leave the player without a way to play are named, and what can be
// kept of them is: an action given no key keeps its default, a list keeps its known
// names, a key bound twice and an action bound twice are said; the documented extremes
// of each number apply and one past them is refused.
TEST(Settings, WhatWouldLockThePlayerOutIsNamedAndTheRestKept) {
    const std::string path = TempDir() + "/settings.ini";
    std::ofstream(path) << "[keys]\n"
                           "select =\n"                          // 2
                           "pause =   ; nothing\n"               // 3
                           "left = K, NotAKey\n"                 // 4
                           "right = K\n"                         // 5
                           "up = W\n"
                           "up = Up\n"                           // 7
                           "down = Nope\n"                       // 8
                           "[sound]\n"
                           "volume = 100\n"
                           "volume = 0  # silence\n"
                           "[window]\n"
                           "scale = 16\n"
                           "scale = 17\n"                        // 14
                           "scale = 1\n";
    zvsim::Settings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(zvsim::LoadSettings(path, Check, &s, &problems));
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "select: no key given; it keeps its default"},
        {3, "pause: no key given; it keeps its default"},
        {4, "unknown key 'NotAKey'; kept K"},
        {5, "'K' is bound to left on line 4 as well; it does right only from here on"},
        {7, "up is bound on line 6 too; this line replaces it"},
        {8, "unknown key 'Nope'; down keeps its default"},
        {14, "scale: expected a whole number from 1 to 16, got '17'"},
    };
    ASSERT_EQ(problems.size(), expected.size()) << ::testing::PrintToString(problems);
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string where = path + ":" + std::to_string(expected[i].first) + ": ";
        EXPECT_EQ(problems[i].compare(0, where.size(), where), 0) << problems[i];
        EXPECT_NE(problems[i].find(expected[i].second), std::string::npos) << problems[i];
    }
    EXPECT_EQ(s.keys.count(Action::kSelect), 0u);
    EXPECT_EQ(s.keys.count(Action::kPause), 0u);
    EXPECT_EQ(s.keys.count(Action::kDown), 0u);
    EXPECT_EQ(s.keys[Action::kLeft], std::vector<std::string>{"K"});
    EXPECT_EQ(s.keys[Action::kRight], std::vector<std::string>{"K"});
    EXPECT_EQ(s.keys[Action::kUp], std::vector<std::string>{"Up"});
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.scale, 1);
}

TEST(Settings, EveryBadLineIsNamedAndTheRestApplies) {
    const std::string path = TempDir() + "/settings.ini";
    std::ofstream(path) << "volume = 10\n"                     // 1: before any section
                           "[keys]\n"
                           "up = Hyperdrive\n"                  // 3: unknown key
                           "jump = Space\n"                     // 4: no such action
                           "this line has no equals sign\n"     // 5: syntax
                           "down = Down\n"
                           "left = Up,,W\n"                     // 7: empty name
                           "[sound]\n"
                           "volume = 101\n"                     // 9: out of range
                           "mute = maybe\n"                     // 10
                           "[window\n"                          // 11: unterminated
                           "[graphics]\n"
                           "gamma = 2\n"                        // 13: unknown section
                           "[window]\n"
                           "scale = 0\n"                        // 15
                           "fullscreen = no\n"
                           "[keys]\n"
                           "select = " + std::string(300, 'K') + "\n"   // 18: too long
                           "pause = P\n";
    zvsim::Settings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(zvsim::LoadSettings(path, Check, &s, &problems));
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "before any [section]"}, {3, "unknown key 'Hyperdrive'"},
        {4, "'jump' is not an action"}, {5, "expected NAME = VALUE"}, {7, "an empty name"},
        {9, "volume: expected a whole number from 0 to 100, got '101'"},
        {10, "mute: expected yes or no"}, {11, "expected ]"},
        {13, "[graphics] is not a section"}, {15, "scale: expected a whole number"},
        {18, "longer than"},
    };
    ASSERT_EQ(problems.size(), expected.size()) << ::testing::PrintToString(problems);
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string where = path + ":" + std::to_string(expected[i].first) + ": ";
        EXPECT_EQ(problems[i].compare(0, where.size(), where), 0) << problems[i];
        EXPECT_NE(problems[i].find(expected[i].second), std::string::npos) << problems[i];
    }
    // The good lines around them still apply.
    EXPECT_EQ(s.keys[Action::kDown], std::vector<std::string>{"Down"});
    EXPECT_EQ(s.keys[Action::kPause], std::vector<std::string>{"P"});
    EXPECT_EQ(s.keys.count(Action::kUp), 0u);
    EXPECT_EQ(s.keys.count(Action::kSelect), 0u);
    EXPECT_EQ(s.volume, -1);
    EXPECT_EQ(s.fullscreen, 0);
    EXPECT_EQ(s.scale, 0);
}

TEST(Settings, NoFileIsNoErrorAndWhatIsNoFileIsRefused) {
    const std::string dir = TempDir();
    zvsim::Settings s;
    std::vector<std::string> problems;
    EXPECT_TRUE(zvsim::LoadSettings(dir + "/absent.ini", Check, &s, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(s.path.empty());
    // A folder, a FIFO (never opened, so never blocked on) and a huge file.
    ASSERT_EQ(mkdir((dir + "/folder.ini").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.ini").c_str(), 0644), 0);
    std::ofstream(dir + "/huge.ini") << std::string(70000, ';');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"folder.ini", "not a regular file"}, {"fifo.ini", "not a regular file"},
        {"huge.ini", "larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        problems.clear();
        EXPECT_FALSE(zvsim::LoadSettings(dir + "/" + c.first, Check, &s, &problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(dir + "/" + c.first + ": "), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.second), std::string::npos) << problems[0];
    }
}

TEST(Settings, DefaultPathFollowsTheUsersConfigFolder) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(zvsim::DefaultSettingsPath(), "/cfg/zorvane/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);   // not absolute: ignored, as XDG says
    setenv("HOME", "/home/me", 1);
    EXPECT_EQ(zvsim::DefaultSettingsPath(), "/home/me/.config/zorvane/settings.ini");
    if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST(WindowFit, TheLargestWholeScaleThatFitsTheDesktopWithTheFrame) {
    // requested 0: none asked for, the largest that fits. A 320 x 240 device.
    struct Case {
        int requested, usableW, usableH, frameW, frameH, expected;
    };
    const Case cases[] = {
        {3, 1920, 1050, 0, 0, 3},    // fits as asked
        {5, 1920, 1050, 0, 0, 4},    // 1600 x 1200 would not: 1280 x 960 does
        {5, 1280, 1024, 0, 0, 4},    // exactly the desktop's width
        {5, 1279, 1024, 0, 0, 3},    // one short of it
        {5, 1280, 1024, 2, 30, 3},   // with the title bar, 4 no longer fits
        {3, 800, 600, 0, 0, 2},
        {3, 300, 200, 0, 0, 1},      // smaller than the device: the device size
        {1, 4000, 4000, 0, 0, 1},
        // 1366 x 768 with a 32 px panel: 960 x 720 fits without a frame, not with one.
        {0, 1366, 736, 0, 0, 3},
        {0, 1366, 736, 0, 16, 3},    // 736 high: at the limit
        {0, 1366, 736, 0, 17, 2},    // one past it
        {0, 1366, 736, 8, 36, 2},    // a usual title bar and sides
        {3, 1366, 736, 8, 36, 2},    // asked for: reduced the same way
        {0, 1920, 1080, 0, 0, 4},
        {0, 1920, 1080, 8, 36, 4},
        {0, 1920, 1080, 0, 120, 4},  // 1080 high: at the limit
        {0, 1920, 1080, 0, 121, 3},
        {0, 1920, 1080, 640, 0, 4},  // 1920 wide: at the limit
        {0, 1920, 1080, 641, 0, 3},
        {2, 1920, 1080, 8, 36, 2},   // asked for less than fits: as asked
        {0, 800, 600, 0, 0, 2},
        {0, 800, 600, 0, 120, 2},    // 600 high: at the limit
        {0, 800, 600, 0, 121, 1},
        {0, 800, 600, 160, 0, 2},    // 800 wide: at the limit
        {0, 800, 600, 161, 0, 1},
        {0, 300, 200, 8, 36, 1},
        {0, 4000, 4000, 0, 0, 12},   // nothing asked: no cap below what fits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zvsim::FitScale(320, 240, c.requested, c.usableW, c.usableH, c.frameW, c.frameH),
                  c.expected)
            << c.requested << " on " << c.usableW << "x" << c.usableH << " frame " << c.frameW
            << "x" << c.frameH;
    }
    // What is allowed for before the window manager says: some tens of pixels high.
    const zvsim::WindowFrame typical = zvsim::TypicalFrame();
    EXPECT_GE(typical.top + typical.bottom, 20);
    EXPECT_EQ(zvsim::FitScale(320, 240, 0, 1366, 736, typical.left + typical.right,
                              typical.top + typical.bottom), 2);
}

TEST(WindowFit, TheWindowAndItsFrameSitInTheMiddleOfTheWorkArea) {
    struct Case {
        int w, h, x, y, usableW, usableH;
        zvsim::WindowFrame frame;
        int expectedX, expectedY;
    };
    const Case cases[] = {
        // A panel at the top: the title bar starts below it.
        {640, 480, 0, 32, 1366, 736, {4, 32, 4, 4}, 363, 174},
        {960, 720, 0, 32, 1366, 736, {0, 0, 0, 0}, 203, 40},
        {960, 720, 0, 0, 1366, 736, {0, 16, 0, 0}, 203, 16},   // the frame exactly fills it
        // Larger than the area (a device bigger than the desktop): at its top left corner.
        {1000, 800, 10, 20, 800, 600, {4, 32, 4, 4}, 14, 52},
    };
    for (const Case& c : cases) {
        const zvsim::PictureRect r =
            zvsim::PlaceWindow(c.w, c.h, c.x, c.y, c.usableW, c.usableH, c.frame);
        EXPECT_EQ(r.x, c.expectedX) << c.w << "x" << c.h << " in " << c.usableW << "x" << c.usableH;
        EXPECT_EQ(r.y, c.expectedY) << c.w << "x" << c.h << " in " << c.usableW << "x" << c.usableH;
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
        if (c.w + c.frame.left + c.frame.right <= c.usableW) {
            EXPECT_GE(r.x - c.frame.left, c.x);
            EXPECT_LE(r.x + c.w + c.frame.right, c.x + c.usableW);
        }
        if (c.h + c.frame.top + c.frame.bottom <= c.usableH) {
            EXPECT_GE(r.y - c.frame.top, c.y);
            EXPECT_LE(r.y + c.h + c.frame.bottom, c.y + c.usableH);
        }
    }
}

TEST(WindowFit, PicturePlacementKeepsTheAspectWithBars) {
    struct Case {
        int areaW, areaH;
        zvsim::PictureRect expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},        // exactly scale 3
        {1920, 1080, {320, 60, 1280, 960}},   // whole scale 4, bars all round
        {1000, 500, {180, 10, 640, 480}},    // a wide window: scale 2, centred
        {700, 1000, {30, 260, 640, 480}},    // a tall one
        {320, 240, {0, 0, 320, 240}},
        {200, 300, {0, 75, 200, 150}},       // smaller than the device: aspect-correct
        {400, 100, {133, 0, 133, 100}},
    };
    for (const Case& c : cases) {
        const zvsim::PictureRect r = zvsim::PlacePicture(320, 240, c.areaW, c.areaH);
        EXPECT_EQ(r.x, c.expected.x) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.y, c.expected.y) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.w, c.expected.w) << c.areaW << "x" << c.areaH;
        EXPECT_EQ(r.h, c.expected.h) << c.areaW << "x" << c.areaH;
    }
    // An odd device screen keeps its aspect too.
    const zvsim::PictureRect odd = zvsim::PlacePicture(177, 99, 800, 600);
    EXPECT_EQ(odd.w, 177 * 4);
    EXPECT_EQ(odd.h, 99 * 4);
}

TEST(Overlay, PauseDimsThePictureAndSaysHowToResume) {
    for (const auto& size : std::vector<std::pair<int, int>>{{320, 240}, {176, 144}, {640, 480}}) {
        const int w = size.first, h = size.second;
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 150);
        zvsim::DrawPauseOverlay(rgb.data(), w, h, "p");
        size_t dim = 0, white = 0, yellow = 0;
        int whiteTop = h, whiteBottom = -1, yellowTop = h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                if (p[0] == 50 && p[1] == 50 && p[2] == 50) ++dim;
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                    ++white;
                    whiteTop = std::min(whiteTop, y);
                    whiteBottom = std::max(whiteBottom, y);
                }
                if (p[0] == 255 && p[1] == 214 && p[2] == 90) {
                    ++yellow;
                    yellowTop = std::min(yellowTop, y);
                }
            }
        }
        const size_t all = static_cast<size_t>(w) * h;
        EXPECT_GT(dim, all * 8 / 10) << w << "x" << h;   // most of the frame, a third as bright
        EXPECT_GT(white, 100u) << w << "x" << h;         // "PAUSED"
        EXPECT_GT(yellow, 50u) << w << "x" << h;         // "PRESS P TO RESUME", below it
        EXPECT_GT(yellowTop, whiteBottom);
        EXPECT_LT(whiteTop, h / 2);
        EXPECT_GT(whiteBottom, h / 3);
    }
    EXPECT_EQ(zvsim::TextWidth("PAUSED", 4), (6 * 6 - 1) * 4);
}

}  // namespace

namespace {

RaceStatus Status(RaceState state, int32_t throttle = 0) {
    RaceStatus status{};
    status.size = sizeof status;
    status.state = state;
    status.throttle = throttle;
    status.lapCount = 3;
    status.segmentCount = 100;
    status.splitIndex = -1;
    return status;
}

TEST(RaceWatch, TakesTheRaceAndTheThrottleFromTheStatusAndTheLatchFromTheUpKey) {
    zvsim::RaceWatch watch;
    watch.OnKey(AVK_UP, true);            // up held on the title and through the countdown
    watch.AfterFrame(Status(RaceState::kCountdown));
    EXPECT_FALSE(watch.Racing());
    watch.AfterFrame(Status(RaceState::kRacing, 12975));
    EXPECT_TRUE(watch.Racing());
    EXPECT_EQ(watch.ThrottlePercent(), 19);
    EXPECT_FALSE(watch.ThrottleHeld());   // up is still down: nothing is latched
    watch.OnKey(AVK_UP, false);
    EXPECT_TRUE(watch.ThrottleHeld());    // left open
    watch.AfterFrame(Status(RaceState::kRacing, 0));
    EXPECT_FALSE(watch.ThrottleHeld());   // closed
    watch.AfterFrame(Status(RaceState::kRacing, 65536));
    EXPECT_EQ(watch.ThrottlePercent(), 100);
    EXPECT_TRUE(watch.ThrottleHeld());
    watch.AfterFrame(Status(RaceState::kFinished, 65536));
    EXPECT_TRUE(watch.Finished());
    EXPECT_FALSE(watch.ThrottleHeld());
    watch.Reset();
    EXPECT_FALSE(watch.Finished());
    EXPECT_FALSE(watch.Racing());
    EXPECT_EQ(watch.ThrottlePercent(), 0);
}

// A race of three laps of 100 planes as the status tells it, frame by frame: lap k ends
// at the times given, the car's splits and the ghost's as given.
class FeedRace {
public:
    explicit FeedRace(bool ghost) : ghost_(ghost) {}
    zvsim::RaceFeed feed;
    uint32_t frame = 0;

    void Step(RaceStatus status) { feed.Update(status, ++frame); }
    void Title() { Step(Status(RaceState::kTitle)); }
    void Countdown() { Step(Status(RaceState::kCountdown)); }
    // The car at plane `element` at time `car`, the ghost there at `ghost`; lap line
    // times of the lap just begun.
    void Plane(int32_t element, int32_t car, int32_t ghostTime, int32_t lapLine = 0,
               int32_t ghostLapLine = 0) {
        RaceStatus s = Status(RaceState::kRacing);
        s.ghostRuns = ghost_;
        s.splitIndex = element;
        s.splitTime = car;
        s.ghostSplitTime = ghost_ ? ghostTime : 0;
        s.lap = static_cast<uint8_t>(element / 100);
        s.lapLineTime = lapLine;
        s.ghostLapLineTime = ghost_ ? ghostLapLine : 0;
        last_ = s;
        Step(s);
    }
    void Finish(RaceWinner winner, RecordSave save, int32_t finishTime, int32_t crossing,
                int32_t ghostFinish) {
        RaceStatus s = last_;
        s.state = RaceState::kFinished;
        s.winner = winner;
        s.recordSave = save;
        s.finishTime = finishTime;
        s.finishCrossing = winner == RaceWinner::kCar ? crossing : 0;
        s.ghostFinish = ghost_ ? ghostFinish : 0;
        if (winner == RaceWinner::kCar) {
            s.lap = 3;
            s.splitIndex = 300;
            s.splitTime = crossing;
            s.lapLineTime = crossing;
        }
        Step(s);
    }

private:
    bool ghost_;
    RaceStatus last_{};
};

constexpr int32_t kSecond = 65536;

TEST(RaceFeed, LapsGapsAndTheirMomentsAsTheStatusTellsThem) {
    FeedRace race(true);
    race.Title();
    race.Countdown();
    race.Plane(1, 1 * kSecond, kSecond + kSecond / 2);          // 0.50 ahead
    EXPECT_TRUE(race.feed.HasGap());
    EXPECT_EQ(zvsim::FormatGap(race.feed.Gap()), "-0.50");
    race.Plane(100, 40 * kSecond, 39 * kSecond, 40 * kSecond, 39 * kSecond);   // lap 1: 40 s
    EXPECT_EQ(zvsim::FormatGap(race.feed.Gap()), "+1.00");
    race.Plane(200, 78 * kSecond, 78 * kSecond, 78 * kSecond, 78 * kSecond);   // lap 2: 38 s
    EXPECT_EQ(zvsim::FormatGap(race.feed.Gap()), "0.00");
    race.Finish(RaceWinner::kCar, RecordSave::kWritten, 117 * kSecond + 100, 117 * kSecond,
                118 * kSecond);                                              // lap 3: 39 s
    EXPECT_EQ(race.feed.Laps(), (std::vector<int32_t>{40 * kSecond, 38 * kSecond, 39 * kSecond}));
    EXPECT_EQ(race.feed.BestLap(), 1);
    const zvsim::RaceResult& result = race.feed.Result();
    EXPECT_EQ(result.outcome, zvsim::RaceOutcome::kGhostBeaten);
    EXPECT_EQ(result.yourTime, 117 * kSecond + 100);   // the finish screen's, not the crossing
    EXPECT_EQ(result.crossing, 117 * kSecond);
    EXPECT_EQ(result.margin, kSecond);

    using Kind = zvsim::RaceEvent::Kind;
    std::vector<Kind> kinds;
    for (const zvsim::RaceEvent& e : race.feed.TakeEvents()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::kCountdown, Kind::kGo, Kind::kLap, Kind::kLapGap,
                                        Kind::kLap, Kind::kLapGap, Kind::kLap, Kind::kLapGap,
                                        Kind::kFinish, Kind::kRecord}));
    EXPECT_TRUE(race.feed.TakeEvents().empty());
}

TEST(RaceFeed, EachOutcomeIsSaidForWhatItWas) {
    struct Case {
        const char* what;
        bool ghost;
        RaceWinner winner;
        RecordSave save;
        const char* fileFailure;
        zvsim::RaceOutcome outcome;
        const char* reason;
    };
    const Case cases[] = {
        {"first race", false, RaceWinner::kCar, RecordSave::kWritten, nullptr,
         zvsim::RaceOutcome::kFirstRecord, ""},
        {"ghost beaten", true, RaceWinner::kCar, RecordSave::kWritten, nullptr,
         zvsim::RaceOutcome::kGhostBeaten, ""},
        {"full disk", false, RaceWinner::kCar, RecordSave::kWritten, "No space left on device",
         zvsim::RaceOutcome::kNotSaved, "No space left on device"},
        {"saved meanwhile", true, RaceWinner::kCar, RecordSave::kSlowerThanStored, nullptr,
         zvsim::RaceOutcome::kNotSaved, "not faster than the record saved meanwhile"},
        {"no file", false, RaceWinner::kCar, RecordSave::kCannotOpen, nullptr,
         zvsim::RaceOutcome::kNotSaved, "the record file could not be opened for writing"},
        {"ghost first", true, RaceWinner::kGhost, RecordSave::kNone, nullptr,
         zvsim::RaceOutcome::kGhostWon, "the ghost finished first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeedRace race(c.ghost);
        race.Title();
        race.Plane(150, 60 * kSecond, 59 * kSecond, 40 * kSecond, 39 * kSecond);
        if (c.fileFailure) race.feed.RecordNotSaved(c.fileFailure);
        race.Finish(c.winner, c.save, 118 * kSecond, 117 * kSecond, 116 * kSecond);
        const zvsim::RaceResult& result = race.feed.Result();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.carFinished, c.winner == RaceWinner::kCar);
        std::string reason = "none";
        bool saved = false;
        for (const zvsim::RaceEvent& e : race.feed.TakeEvents()) {
            if (e.kind == zvsim::RaceEvent::Kind::kRecord) {
                reason = e.reason;
                saved = e.saved;
            }
        }
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(saved, std::string(c.reason).empty());
        if (c.winner == RaceWinner::kGhost) {
            // Behind by a second at the last plane the car crossed.
            EXPECT_EQ(result.margin, kSecond);
            EXPECT_EQ(result.ghostFinish, 116 * kSecond);
        }
    }
}

TEST(RaceFeed, TimesAreWrittenAsTheFinishScreenWritesThemAndGapsInHundredths) {
    EXPECT_EQ(zvsim::FormatRaceTime(8247772), "2:05:851");
    EXPECT_EQ(zvsim::FormatRaceTime(0), "0:00:000");
    EXPECT_EQ(zvsim::FormatRaceTime(5472256), "1:23:500");
    EXPECT_EQ(zvsim::FormatRaceTime(-65536), "-0:01:000");
    EXPECT_EQ(zvsim::FormatGap(655), "0.00");         // under a hundredth is level
    EXPECT_EQ(zvsim::FormatGap(656), "+0.01");
    EXPECT_EQ(zvsim::FormatGap(-80610), "-1.23");
    EXPECT_EQ(zvsim::FormatGap(INT32_MIN), "-32768.00");
}

}  // namespace
