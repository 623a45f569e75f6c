// SPDX-License-Identifier: MIT
// The game in a real browser: build-web/ served on a local port and played by headless
// Chromium (SwiftShader's WebGL), driven by tests/web/browser.py. The page's demo must be
// the desktop's race (the same finish time, the same record file to the byte), its
// pictures must be the desktop simulator's pictures of the same frames within what two
// rasterisers differ by, and the player's record must survive a reload in IndexedDB.
// Skipped, and said so, where the page was not built or Chromium is not installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Png.h"
#include "sim/files/Tracks.h"
#include "sim/player/TrackMenu.h"
#include "sim/sound/Wav.h"
#include "tests/support/RunProgram.h"
#include "tests/web/GlScenes.h"

extern char** environ;

namespace {

const std::string kSim = ZV_SIM_EXE;
const std::string kAppDir = ZV_APP_DIR;
const std::string kPage = ZV_WEB_PAGE_DIR;
const std::string kDriver = ZV_WEB_DRIVER;
const std::string kTmp = ZV_TEST_TMP;
const std::string kScenes = ZV_SCENES_EXE;
const std::string kScenesPage = ZV_SCENES_PAGE_DIR;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool HaveProgram(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (Exists(std::string(dir) + name)) return true;
    }
    return false;
}

bool HaveChromium() { return HaveProgram("chromium"); }

// Runs a program; its standard output, then its error, are the result's text.
struct Result {
    int exitCode = -1;
    std::string out;
};
Result RunProgram(const std::vector<std::string>& args, const std::string& dir) {
    const zvtest::ProgramRun run = zvtest::RunProgram(args, dir);
    return {run.exitCode, run.out + run.err};
}

std::string FreshDir(const std::string& name) {
    const std::string dir = kTmp + "/" + name;
    RunProgram({"/bin/rm", "-rf", dir}, kTmp);
    RunProgram({"/bin/mkdir", "-p", dir}, kTmp);
    return dir;
}

// The browser driver's last answer line that starts with word, without the word.
std::string Line(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.rfind(word + " ", 0) == 0) found = line.substr(word.size() + 1);
    }
    return found;
}

Result Browser(const std::string& dir, const std::vector<std::string>& steps,
               const std::string& browser = "chromium", const std::string& page = kPage) {
    std::vector<std::string> args = {"/usr/bin/python3", kDriver, "--page", page, "--profile",
                                     dir + "/profile", "--browser", browser};
    args.insert(args.end(), steps.begin(), steps.end());
    return RunProgram(args, dir);
}

// A page older than what it was built from plays an older game: the first source of
// the module (or content of the app folder) newer than the page, with the step that
// rebuilds it, or nothing when the page is current. Said with every comparison that fails.
std::string StaleNote() {
    struct stat page {};
    if (stat((kPage + "/zorvane.wasm").c_str(), &page) != 0) return "";
    const std::string found = RunProgram({"/usr/bin/find", ZV_SOURCE_DIR "/host", ZV_SOURCE_DIR "/fxmath",
                                          ZV_SOURCE_DIR "/assets", ZV_SOURCE_DIR "/race", ZV_SOURCE_DIR "/track",
                                          ZV_SOURCE_DIR "/car", ZV_SOURCE_DIR "/ghost", ZV_SOURCE_DIR "/web",
                                          kAppDir, "-newer", kPage + "/zorvane.wasm", "-type", "f",
                                          "-print", "-quit"},
                                         ZV_TEST_TMP).out;
    if (found.empty()) return "";
    return "\n" + kPage + "/zorvane.wasm is older than " + found.substr(0, found.find('\n')) +
           "; scripts/web rebuilds it";
}

// Where two byte strings first differ, for a failure message instead of the bytes.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "the same";
    auto at = [i](const std::string& s) {
        return i < s.size() ? std::to_string(static_cast<uint8_t>(s[i])) : std::string("the end");
    };
    return std::to_string(a.size()) + " bytes against " + std::to_string(b.size()) + ", first different at byte " +
           std::to_string(i) + ": " + at(a) + " against " + at(b);
}

// What the demo's header says of its race: the frame of the select press that leaves the
// title, and the finish as the finish screen shows it.
struct DemoFacts {
    int select = 0;
    std::string finish;
    int finishFrame = 0;
};
DemoFacts ReadDemo() {
    DemoFacts facts;
    std::istringstream lines(Slurp(kAppDir + "/demo.keys"));
    std::string line;
    while (std::getline(lines, line)) {
        char time[32] = {};
        int frame = 0;
        if (facts.finish.empty() && std::sscanf(line.c_str(), "# finish %31s at frame %d", time, &frame) == 2) {
            facts.finish = time;
            facts.finishFrame = frame;
        }
        if (facts.select == 0 && std::sscanf(line.c_str(), "%d press select", &frame) == 1) facts.select = frame;
    }
    return facts;
}

struct Image {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
};
Image Load(const std::string& path) {
    Image image;
    std::string error;
    EXPECT_TRUE(zvsim::ReadPng(path, &image.rgb, &image.width, &image.height, &error)) << error;
    return image;
}

// How far two pictures of one frame are apart: the mean difference per channel, and the
// share of pixels whose largest channel difference is above 64 (a different colour, not
// a rounding or a filtering step).
struct Difference {
    double mean = 1e9;
    double farShare = 1;
};
Difference Compare(const Image& a, const Image& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return d;
    double sum = 0;
    size_t far = 0;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(a.rgb[p * 3 + c] - b.rgb[p * 3 + c]);
            sum += diff;
            worst = std::max(worst, diff);
        }
        if (worst > 64) ++far;
    }
    d.mean = sum / (pixels * 3.0);
    d.farShare = static_cast<double>(far) / pixels;
    return d;
}

// The desktop's picture and the page's of one frame or scene are the same picture within
// what two rasterisers differ by.
void ExpectAlike(const std::string& desktopFile, const std::string& webFile, const std::string& what) {
    const Image a = Load(desktopFile), b = Load(webFile);
    ASSERT_EQ(a.width, 320) << what;
    ASSERT_EQ(b.width, a.width) << what << ": the page's screenshot is not one pixel per canvas pixel";
    ASSERT_EQ(b.height, a.height) << what;
    const Difference d = Compare(a, b);
    std::printf("%s: mean difference %.2f, %.3f %% of pixels far apart\n", what.c_str(), d.mean,
                100.0 * d.farShare);
    EXPECT_LT(d.mean, 1.5) << what;
    EXPECT_LT(d.farShare, 0.005) << what;
}

class WebPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Exists(kPage + "/index.html") || !Exists(kPage + "/zorvane.wasm")) {
            GTEST_SKIP() << "the web page is not built (scripts/web builds build-web/)";
        }
        if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
        if (!Exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
        demo_ = ReadDemo();
        ASSERT_GT(demo_.select, 0) << "demo.keys has no select press";
        ASSERT_FALSE(demo_.finish.empty()) << "demo.keys has no finish line";
    }
    DemoFacts demo_;
};

TEST_F(WebPage, DemoRacesToTheDesktopFinishThroughEveryStage) {
    const std::string dir = FreshDir("demo");
    const Result r = Browser(dir, {"open:demo", "stages:600", "text:frametime"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Stages seen in order (a fast page may skip one between two looks, never reorder).
    const std::string stages = Line(r.out, "stages");
    const size_t title = stages.find("title"), countdown = stages.find("countdown"),
                 racing = stages.find("racing"), finish = stages.find("finish ");
    ASSERT_NE(title, std::string::npos) << stages;
    ASSERT_NE(racing, std::string::npos) << stages;
    ASSERT_NE(finish, std::string::npos) << stages;
    EXPECT_LT(title, racing);
    if (countdown != std::string::npos) {
        EXPECT_LT(countdown, racing);
    }
    EXPECT_LT(racing, finish);
    EXPECT_EQ(stages.substr(finish), "finish " + demo_.finish) << stages << StaleNote();
    EXPECT_NE(Line(r.out, "text").find("racing frame"), std::string::npos) << r.out;
}

// The desktop's picture of one frame of the demo, the game's own (the desktop's overlay
// is not compared here).
void DesktopFrame(const std::string& dir, int frame, const std::string& file) {
    const Result desktop = RunProgram({kSim, "--demo", "--headless", "--mute", "--no-overlay", "--data-dir",
                                       dir + "/data", "--screenshot", std::to_string(frame) + ":" + file,
                                       "--frames", std::to_string(frame)},
                                      dir);
    ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
}

// One frame of the demo on the desktop and on the page (held there), one picture.
void ExpectFrameAlike(const std::string& name, int frame) {
    const std::string dir = FreshDir("picture-" + name);
    const std::string file = dir + "/" + std::to_string(frame);
    DesktopFrame(dir, frame, file + "-desktop.png");
    const Result web = Browser(dir, {"open:demo&no-overlay&hold=" + std::to_string(frame),
                                     "wait:frame=held at frame " + std::to_string(frame), "shot:" + file + "-web.png"});
    ASSERT_EQ(web.exitCode, 0) << web.out << StaleNote();
    ExpectAlike(file + "-desktop.png", file + "-web.png", name + ", frame " + std::to_string(frame));
    if (::testing::Test::HasFailure()) std::printf("%s\n", StaleNote().c_str());
}

// The title, the 3 of the countdown fading in, and a racing frame well into lap one.
TEST_F(WebPage, TitlePictureMatchesTheDesktop) { ExpectFrameAlike("title", demo_.select - 1); }
TEST_F(WebPage, CountdownPictureMatchesTheDesktop) { ExpectFrameAlike("countdown", demo_.select + 125); }
TEST_F(WebPage, RacingPictureMatchesTheDesktop) { ExpectFrameAlike("racing", demo_.select + 213 + 600); }

// The shell's race overlay on the page is the desktop's: the first lap's time as it ends
// and the muted mark over the race, as the desktop's screenshot has them.
TEST_F(WebPage, RaceOverlayIsTheDesktops) {
    const std::string dir = FreshDir("overlay");
    // Lap one ends 44.5 s after GO (213 frames after the select), about 30 frames a second.
    const int frame = demo_.select + 213 + 1375;
    const std::string file = dir + "/" + std::to_string(frame);
    const Result desktop = RunProgram({kSim, "--demo", "--headless", "--mute", "--data-dir", dir + "/data",
                                       "--screenshot", std::to_string(frame) + ":" + file + "-desktop.png",
                                       "--frames", std::to_string(frame)},
                                      dir);
    ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
    const Result web = Browser(dir, {"open:demo&mute&hold=" + std::to_string(frame),
                                     "wait:frame=held at frame " + std::to_string(frame), "shot:" + file + "-web.png"});
    ASSERT_EQ(web.exitCode, 0) << web.out << StaleNote();
    ExpectAlike(file + "-desktop.png", file + "-web.png", "the overlay, frame " + std::to_string(frame));
}

// A second browser: Firefox ESR on an Xvfb display of its own (Mesa's WebGL) races the
// demo to the desktop's finish and draws the desktop's pictures of the same three frames.
TEST_F(WebPage, FirefoxRacesTheDemoToTheDesktopFinishAndDrawsItsPictures) {
    if (!HaveProgram("firefox-esr")) GTEST_SKIP() << "firefox-esr is not installed (scripts/packages-web.txt)";
    if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string dir = FreshDir("firefox");
    const int frames[] = {demo_.select - 1, demo_.select + 125, demo_.select + 213 + 600};
    std::vector<std::string> steps = {"open:demo", "stages:600"};
    for (int frame : frames) {
        DesktopFrame(dir, frame, dir + "/" + std::to_string(frame) + "-desktop.png");
        steps.push_back("open:demo&no-overlay&hold=" + std::to_string(frame));
        steps.push_back("wait:frame=held at frame " + std::to_string(frame));
        steps.push_back("shot:" + dir + "/" + std::to_string(frame) + "-web.png");
    }
    const Result r = Browser(dir, steps, "firefox");
    ASSERT_EQ(r.exitCode, 0) << r.out << StaleNote();
    const std::string stages = Line(r.out, "stages");
    ASSERT_NE(stages.find("finish "), std::string::npos) << stages;
    EXPECT_EQ(stages.substr(stages.find("finish ")), "finish " + demo_.finish) << stages << StaleNote();
    for (int frame : frames) {
        const std::string file = dir + "/" + std::to_string(frame);
        ExpectAlike(file + "-desktop.png", file + "-web.png", "firefox: frame " + std::to_string(frame));
    }
}

TEST_F(WebPage, RecordIsStoredInIndexedDbAndSurvivesAReload) {
    const std::string dir = FreshDir("record");
    // The desktop's record of the same race, for the bytes.
    const Result desktop = RunProgram({kSim, "--demo", "--headless", "--mute", "--data-dir", dir + "/data"}, dir);
    ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
    const std::string desktopRecord = Slurp(dir + "/data/track1.tim");
    ASSERT_FALSE(desktopRecord.empty());

    // The page's stored demo saves as a player's race does; a plain visit then reads it
    // back from IndexedDB, and IndexedDB holds the desktop's bytes.
    const std::string readBack =
        "(function(){return new Promise(function(done){var open=indexedDB.open('/data');"
        "open.onsuccess=function(){var db=open.result;var get=db.transaction(['FILE_DATA'])"
        ".objectStore('FILE_DATA').get('/data/track1.tim');get.onsuccess=function(){"
        "var c=get.result&&get.result.contents;done(c?Array.from(c).join(','):'none');};"
        "get.onerror=function(){done('error');};};open.onerror=function(){done('error');};});})()";
    const Result r = Browser(dir, {"open:demo&store", "wait:status=finish", "wait:record~stored",
                                   "open:", "wait:record=record", "text:record", "eval:" + readBack});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 2000) << StaleNote();
    std::string stored;
    std::istringstream values(Line(r.out, "eval"));  // "1,2,..."
    for (std::string value; std::getline(values, value, ',');) {
        stored += static_cast<char>(std::atoi(value.c_str()));
    }
    EXPECT_TRUE(stored == desktopRecord)
        << "the record in IndexedDB against the desktop's: " << FirstDifference(stored, desktopRecord)
        << StaleNote();
    // After the reload the page shows the record it read from IndexedDB at start, at the
    // time the finish screen showed for it.
    EXPECT_EQ(Line(r.out, "text"), "record record " + demo_.finish) << r.out << StaleNote();
}

// The keys line the page's menu draws at its foot: a page has no quit key.
const char kPageMenuKeys[] = "LEFT RIGHT: TRACK   SELECT: RACE";

// The desktop's track menu picture on track SHOWN, with the bests of DATADIR, drawn as the
// desktop window draws it (its own track list of the app folder, the full outlines), into
// FILE; with the page's keys line.
void DesktopMenu(const std::string& shown, const std::string& dataDir, const std::string& file) {
    zvsim::TrackMenu menu;
    menu.Set(zvsim::MenuTracks(zvsim::ListTracks(kAppDir, dataDir), dataDir), shown);
    menu.SetKeysLine(kPageMenuKeys);
    std::vector<uint8_t> rgb(320 * 240 * 3, 0);
    menu.Draw(rgb.data(), 320, 240);
    std::string error;
    ASSERT_TRUE(zvsim::WritePng(file, rgb.data(), 320, 240, &error)) << error;
}

// The page's menu picture against the desktop's: alike as pictures, and the words and
// figures (the rows above and below the outline's box) the very same pixels.
void ExpectMenuAlike(const std::string& desktopFile, const std::string& webFile, const std::string& what) {
    ExpectAlike(desktopFile, webFile, what);
    const Image a = Load(desktopFile), b = Load(webFile);
    ASSERT_EQ(a.rgb.size(), b.rgb.size()) << what;
    // The outline's box: rows 36 to 161 of 240 (TrackMenu::Draw at one font pixel a line).
    size_t differ = 0;
    for (int y = 0; y < 240; ++y) {
        if (y >= 36 && y < 162) continue;
        for (int x = 0; x < 320; ++x) {
            const size_t p = (static_cast<size_t>(y) * 320 + x) * 3;
            if (a.rgb[p] != b.rgb[p] || a.rgb[p + 1] != b.rgb[p + 1] || a.rgb[p + 2] != b.rgb[p + 2]) ++differ;
        }
    }
    EXPECT_EQ(differ, 0u) << what << ": the words of the menu differ";
}

// The page opens at the desktop's track menu, on the track chosen last: its picture is the
// desktop's menu picture of the same track (the outline from above, the lap, the par and
// the player's best, the finish screen's time of the stored record). Right shows the
// second track, whose .bar is fetched only when select chooses it (slowly: the server
// holds it), and a second select pressed before it is in starts the race on it once it is
// (its start line is another picture), with a record folder of its own: the first
// track's stored record stays the first track's. Left goes round from the first to the
// last.
TEST_F(WebPage, ASecondTrackIsFetchedAndRacedBesideTheFirstTracksRecord) {
    const std::string dir = FreshDir("tracks");
    // The desktop's race of the demo on the first track, for its best in the menu.
    const Result desktop = RunProgram({kSim, "--demo", "--headless", "--gl", "null", "--mute", "--track", "ring",
                                       "--data-dir", dir + "/desktop"},
                                      dir);
    ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
    DesktopMenu("ring", dir + "/desktop", dir + "/ring-desktop.png");
    DesktopMenu("coast", dir + "/desktop", dir + "/coast-desktop.png");
    const std::string hasRecord =
        "(function(){return new Promise(function(done){var open=indexedDB.open('/data');"
        "open.onsuccess=function(){var get=open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA')"
        ".get('/data/track1.tim');get.onsuccess=function(){var c=get.result&&get.result.contents;"
        "done(c?'bytes '+c.length:'none');};get.onerror=function(){done('error');};};"
        "open.onerror=function(){done('error');};});})()";
    const Result r = Browser(dir, {"open:demo&store", "wait:status=finish", "wait:record~stored", "open:no-overlay",
                                   "wait:status=menu", "text:track", "shot:" + dir + "/ring-web.png", "key:Enter",
                                   "wait:status=title", "text:record", "key:Enter", "wait:status=racing",
                                   "shot:" + dir + "/first.png", "open:no-overlay", "wait:status=menu",
                                   "delay:tracks/=1.5", "key:ArrowRight", "text:track", "shot:" + dir + "/coast-web.png",
                                   "key:Enter", "key:Enter", "text:status", "text:message", "wait:status=countdown",
                                   "eval:'track '+Module.zvTrack", "text:record", "wait:status=racing",
                                   "shot:" + dir + "/second.png", "eval:" + hasRecord, "open:", "wait:record=record",
                                   "text:record", "text:track", "key:ArrowLeft", "key:ArrowLeft", "text:track"});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 3000) << StaleNote();
    std::vector<std::string> records, tracks;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("text record ", 0) == 0) records.push_back(line.substr(12));
        if (line.rfind("text track ", 0) == 0) tracks.push_back(line.substr(11));
    }
    ASSERT_EQ(records.size(), 3u) << r.out;
    EXPECT_EQ(records[0], "record " + demo_.finish) << r.out;
    EXPECT_EQ(records[1], "no record") << "the second track shows the first one's record:\n" << r.out;
    EXPECT_EQ(records[2], "record " + demo_.finish) << r.out;
    // The menu in words, for readers of the page: the track shown with its figures; the
    // last one chosen first on the next visit; left from the first is the last.
    ASSERT_EQ(tracks.size(), 4u) << r.out;
    EXPECT_EQ(tracks[0], "track 1 of 5: Zorvane Ring - lap 1658 m - par 2:05:815 - best " + demo_.finish) << r.out;
    EXPECT_EQ(tracks[1].rfind("track 2 of 5: Sunset Coast - lap 2073 m - par ", 0), 0u) << r.out;
    EXPECT_NE(tracks[1].find(" - best none"), std::string::npos) << r.out;
    EXPECT_EQ(tracks[2].rfind("track 2 of 5: Sunset Coast", 0), 0u) << "the menu forgot the track chosen:\n" << r.out;
    EXPECT_EQ(tracks[3].rfind("track 5 of 5: Dune Run", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("eval bytes "), std::string::npos) << "the first track's record is gone:\n" << r.out;
    // The select came while the track was fetched: kept, said, and the race began on it.
    EXPECT_EQ(Line(r.out, "text status"), "menu") << r.out;
    EXPECT_EQ(Line(r.out, "text message"), "fetching Sunset Coast: the race starts when it is in") << r.out;
    EXPECT_EQ(Line(r.out, "eval track"), "coast") << r.out;
    // The menu's pictures are the desktop's, the page's best the desktop's best of the
    // same race.
    ExpectMenuAlike(dir + "/ring-desktop.png", dir + "/ring-web.png", "the menu on Zorvane Ring");
    ExpectMenuAlike(dir + "/coast-desktop.png", dir + "/coast-web.png", "the menu on Sunset Coast");
    const Difference menus = Compare(Load(dir + "/ring-web.png"), Load(dir + "/coast-web.png"));
    EXPECT_GT(menus.farShare, 0.01) << "right did not show another track";
    const Image first = Load(dir + "/first.png"), second = Load(dir + "/second.png");
    ASSERT_EQ(first.width, second.width);
    ASSERT_EQ(first.height, second.height);
    const Difference d = Compare(first, second);
    // Sky, grass and kerbs: a sixth of the picture or so; the same start differs by none.
    EXPECT_GT(d.farShare, 0.08) << "the second track's start looks like the first one's";
}

// A script step that drops a file of these bytes on the page, as a player drops one.
std::string DropFile(const std::string& name, const std::string& bytes) {
    std::string list;
    for (unsigned char c : bytes) list += (list.empty() ? "" : ",") + std::to_string(c);
    return "eval:(function(){var dt=new DataTransfer();dt.items.add(new File([new Uint8Array([" + list +
           "])],'" + name + "'));document.getElementById('screen').dispatchEvent(new DragEvent('drop',"
           "{dataTransfer:dt,bubbles:true,cancelable:true}));return 'dropped';})()";
}

// A friend's record dropped on the page races as the ghost and does not become the
// player's (no record stored, none shown); a file that is no record of the track is
// refused with the reason. The player's record is offered as a file with its bytes.
TEST_F(WebPage, ADroppedGhostFileRacesWithoutBecomingThePlayersRecord) {
    const std::string dir = FreshDir("ghost-file");
    const Result desktop = RunProgram({kSim, "--demo", "--headless", "--mute", "--data-dir", dir + "/data"}, dir);
    ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
    const std::string friendRecord = Slurp(dir + "/data/track1.tim");
    ASSERT_FALSE(friendRecord.empty());
    const std::string stored =
        "eval:(function(){return new Promise(function(done){var open=indexedDB.open('/data');"
        "open.onsuccess=function(){var get=open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA')"
        ".get('/data/track1.tim');get.onsuccess=function(){done(get.result?'stored':'nothing stored');};"
        "get.onerror=function(){done('error');};};open.onerror=function(){done('error');};});})()";
    const Result r = Browser(dir, {"open:", "wait:status=menu", "key:Enter", "wait:status=title",
                                   DropFile("short.tim", friendRecord.substr(0, 100)),
                                   "wait:message~ghost short", "text:message",
                                   DropFile("friend.tim", friendRecord), "wait:message~ghost friend",
                                   "text:message", "until:Module.zvRace.ghost==1", "key:Enter",
                                   "wait:status=racing", "eval:JSON.stringify(Module.zvRace)", "text:record",
                                   "sleep:1", stored});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 3000) << StaleNote();
    std::vector<std::string> messages;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("text message ", 0) == 0) messages.push_back(line.substr(13));
    }
    ASSERT_EQ(messages.size(), 2u) << r.out;
    EXPECT_EQ(messages[0].rfind("ghost short.tim: not a record of Zorvane Ring (", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1].rfind("ghost friend.tim (2:0", 0), 0u) << r.out;
    EXPECT_NE(messages[1].find(") races now"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"ghost\":1}"), std::string::npos) << "the racing frame has no ghost:\n" << r.out;
    EXPECT_EQ(Line(r.out, "text record"), "no record") << r.out;
    EXPECT_EQ(Line(r.out, "eval"), "nothing stored") << r.out;

    const Result saved = Browser(dir, {"open:demo&store", "wait:status=finish", "wait:record~stored", "open:",
                                       "wait:record=record", "eval:Module.zvSaveRecord(),JSON.stringify(Module.zvOffered)"});
    ASSERT_EQ(saved.exitCode, 0) << saved.out << StaleNote();
    EXPECT_EQ(Line(saved.out, "eval"), "{\"name\":\"ring.tim\",\"size\":" + std::to_string(friendRecord.size()) + "}")
        << saved.out;
}

// A zorvane-board of the test's own on the loopback address: a fresh SQLite file, its
// replays by the game under test, one page origin allowed; stopped with the test as its
// operator stops it (SIGTERM).
class BoardServer {
public:
    ~BoardServer() { Stop(); }
    bool Start(const std::string& dir, const std::string& origin, std::string* error) {
        const std::string out = dir + "/board.txt";
        std::vector<std::string> args = {ZV_BOARD_EXE, "--db", "sqlite:" + dir + "/board.sqlite", "--listen",
                                         "127.0.0.1:0", "--app-dir", kAppDir, "--game", kSim, "--workers", "1",
                                         "--origin", origin};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = 0;
            *error = std::string("cannot start ") + ZV_BOARD_EXE;
            return false;
        }
        // It says its address once it listens; a board that has not within 30 s is broken.
        const std::string said = "listening on http://127.0.0.1:";
        for (int look = 0; look < 600; ++look) {
            const std::string text = Slurp(out);
            const size_t at = text.find(said);
            if (at != std::string::npos && text.find(' ', at + said.size()) != std::string::npos) {
                port_ = std::atoi(text.c_str() + at + said.size());
                return port_ > 0;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                *error = "the board stopped: " + text;
                return false;
            }
            usleep(50 * 1000);
        }
        *error = "the board never said it was listening: " + Slurp(out);
        return false;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

// A loopback port nothing listens on now, for the page's server (its origin must be known
// before the board starts).
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (s >= 0) close(s);
    return ok ? ntohs(address.sin_port) : 0;
}

// A client's submission of the demo's key script on the first track, as the desktop's
// client sends one: "STATUS BODY".
const char kSubmitDemo[] = R"(import hashlib, json, sys, urllib.error, urllib.request
port, app, name = sys.argv[1:4]
with open(app + '/track1.bar', 'rb') as f:
    track = hashlib.sha256(f.read()).hexdigest()
with open(app + '/demo.keys') as f:
    body = json.dumps({'track': track, 'name': name, 'keys': f.read()}).encode()
request = urllib.request.Request('http://127.0.0.1:%s/api/v1/runs' % port, data=body,
                                 headers={'Content-Type': 'application/json'})
try:
    answer = urllib.request.urlopen(request, timeout=300)
    print(answer.status, answer.read().decode())
except urllib.error.HTTPError as error:
    print(error.code, error.read().decode())
)";

// The demo's script with the throttle let off and the brake held for frames late in the
// race: another, slower race of the same track.
std::string BrakingLate(const std::string& script, int from, int frames) {
    std::vector<std::pair<int, std::string>> events;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        int frame = 0;
        if (std::sscanf(line.c_str(), "%d", &frame) == 1) events.emplace_back(frame, line);
    }
    const std::pair<int, std::string> brake[] = {
        {from, std::to_string(from) + " release up"}, {from, std::to_string(from) + " press down"},
        {from + frames, std::to_string(from + frames) + " release down"},
        {from + frames, std::to_string(from + frames) + " press up"}};
    for (const auto& e : brake) {
        auto at = events.begin();
        while (at != events.end() && at->first <= e.first) ++at;
        events.insert(at, e);
    }
    std::string out;
    for (const auto& e : events) out += e.second + "\n";
    return out;
}

// A script step that prints the player's stored record of the first track, byte by byte
// ("1,2,..."), from IndexedDB.
const char kStoredRecord[] =
    "eval:(function(){return new Promise(function(done){var open=indexedDB.open('/data');"
    "open.onsuccess=function(){var get=open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA')"
    ".get('/data/track1.tim');get.onsuccess=function(){var c=get.result&&get.result.contents;"
    "done('stored '+(c?Array.from(c).join(','):'none'));};get.onerror=function(){done('error');};};"
    "open.onerror=function(){done('error');};});})()";

std::string Numbers(const std::string& bytes) {
    std::string list;
    for (unsigned char c : bytes) list += (list.empty() ? "" : ",") + std::to_string(c);
    return list;
}

// The page's board view against a real board on the loopback address. From the origin the
// board allows, the chosen track's board lists the submitted run (its name shown as text,
// never as markup), and its race control races that run as the ghost, while the player's
// own record (another, slower race) stays theirs byte for byte. From another origin the
// browser lets the page read nothing of the board: it says once that the board cannot be
// reached, however often it asks, lists nothing, and the game plays on. The demo's race,
// driven on the page and sent to the board when asked, is the board's too.
TEST_F(WebPage, TheBoardListsRunsToRaceAsGhostsAndTakesTheRaceJustDriven) {
    if (std::string(ZV_BOARD_EXE).empty()) GTEST_SKIP() << "zorvane-board is not built (cpp-httplib, SQLite)";
    const std::string dir = FreshDir("board");
    const std::string name = "<b>Ann</b>";
    const int pagePort = FreePort();
    ASSERT_GT(pagePort, 0);
    BoardServer board;
    std::string error;
    ASSERT_TRUE(board.Start(dir, "http://127.0.0.1:" + std::to_string(pagePort), &error)) << error;
    const Result submitted =
        RunProgram({"/usr/bin/python3", "-c", kSubmitDemo, std::to_string(board.Port()), kAppDir, name}, dir);
    ASSERT_EQ(submitted.out.rfind("201 ", 0), 0u) << submitted.out;
    ASSERT_NE(submitted.out.find("\"finish\":\"" + demo_.finish + "\""), std::string::npos) << submitted.out;

    // The player's own record: the demo braking late, so slower, and another file.
    std::ofstream(dir + "/slow.keys") << BrakingLate(Slurp(kAppDir + "/demo.keys"), demo_.finishFrame - 172, 9);
    const Result slow = RunProgram({kSim, "--headless", "--gl", "null", "--mute", "--data-dir", dir + "/own",
                                    "--keys", dir + "/slow.keys"},
                                   dir);
    ASSERT_EQ(slow.exitCode, 0) << slow.out;
    const std::string own = Slurp(dir + "/own/track1.tim");
    ASSERT_FALSE(own.empty()) << slow.out;
    std::ofstream(dir + "/own.js")
        << "(function(){FS.writeFile('/data/track1.tim',new Uint8Array([" << Numbers(own)
        << "]));return new Promise(function(done){FS.syncfs(false,function(e){done(e?'error':'written');});});})()";

    const std::string address = "http://127.0.0.1:" + std::to_string(board.Port());
    const std::string rows =
        "eval:'rows '+Array.from(document.querySelectorAll('#board-entries div')).map(function(r){"
        "return Array.from(r.children).map(function(c){return c.textContent;}).join(' ');}).join(';')+"
        "' markup '+document.querySelectorAll('#board b').length";
    const std::string entries = "eval:'entries '+document.querySelectorAll('#board-entries [data-run]').length";
    const Result r = Browser(
        dir, {"--port", std::to_string(pagePort), "open:board=" + address, "wait:status=menu",
              "evalfile:" + dir + "/own.js", "open:", "wait:status=menu", "key:Enter", "wait:status=title",
              "wait:record=record",
              "until:document.querySelector('#board-entries [data-run]')", rows, "text:board-title",
              "text:record", "click:board-race-0", "wait:message~from the board", "text:message",
              "eval:'ghost '+Module.zvGhost", "key:Enter", "wait:status=racing",
              "eval:JSON.stringify(Module.zvRace)", "text:record", kStoredRecord,
              "eval:'file '+Array.from(FS.readFile('/data/track1.tim')).join(',')",
              "watch:message", "host:localhost", "open:board=" + address, "wait:status=menu", "key:Enter",
              "wait:status=title", "wait:board-note~unreachable", "key:Escape", "wait:status=menu",
              "key:ArrowRight", "key:Enter", "wait:status=title", "wait:board-title~Sunset Coast",
              "wait:board-note~unreachable", entries, "eval:'said '+JSON.stringify(window.zvWatched.message)",
              "key:Enter", "wait:status=countdown", "host:127.0.0.1",
              "open:demo&board=" + address + "&name=Bea", "wait:status=finish",
              "until:!document.getElementById('board-send').hidden", "click:board-send",
              "wait:message~board: ", "text:message"});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 4000) << StaleNote();

    EXPECT_EQ(Line(r.out, "eval rows"), "1 " + name + " " + demo_.finish + " race markup 0") << r.out;
    EXPECT_EQ(Line(r.out, "text board-title"), "board: Zorvane Ring") << r.out;
    std::vector<std::string> records;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("text record ", 0) == 0) records.push_back(line.substr(12));
    }
    ASSERT_EQ(records.size(), 2u) << r.out;
    EXPECT_EQ(records[0].rfind("record ", 0), 0u) << r.out;
    EXPECT_EQ(records[1], records[0]) << "the ghost changed the player's record:\n" << r.out;
    // The ghost is the board's run: its time is the demo's, not the player's slower one.
    const std::string label = name + "'s run 1 from the board";
    std::vector<std::string> messages;
    std::istringstream said(r.out);
    for (std::string line; std::getline(said, line);) {
        if (line.rfind("text message ", 0) == 0) messages.push_back(line.substr(13));
    }
    ASSERT_EQ(messages.size(), 2u) << r.out;
    const std::string message = messages[0];
    ASSERT_EQ(message.rfind("ghost " + label + " (", 0), 0u) << r.out;
    EXPECT_NE(message.find(") races now"), std::string::npos) << message;
    const std::string ghostTime = message.substr(("ghost " + label + " (").size(), 8);
    EXPECT_EQ(records[0].find(ghostTime), std::string::npos) << "the player's record is as fast as the ghost: "
                                                               << records[0];
    EXPECT_EQ(Line(r.out, "eval ghost"), label) << r.out;
    EXPECT_NE(r.out.find("\"ghost\":1}"), std::string::npos) << "the racing frame has no ghost:\n" << r.out;
    const std::string stored = Line(r.out, "eval stored");
    EXPECT_TRUE(stored == Numbers(own)) << "the player's stored record is no longer theirs: "
                                        << stored.substr(0, 200);
    EXPECT_TRUE(Line(r.out, "eval file") == Numbers(own)) << "the player's record file is no longer theirs";

    // Another origin: nothing of the board, one line said.
    EXPECT_EQ(Line(r.out, "eval entries"), "0") << r.out;
    const std::string unreachable = Line(r.out, "eval said");
    const std::string line = "The board " + address + " cannot be reached; the game plays on without it.";
    size_t count = 0;
    for (size_t at = unreachable.find("cannot be reached"); at != std::string::npos;
         at = unreachable.find("cannot be reached", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << unreachable;
    EXPECT_NE(unreachable.find("\"" + line + "\""), std::string::npos) << unreachable;
    EXPECT_NE(r.out.find("wait status countdown"), std::string::npos) << r.out;

    // The race the page just drove, sent when asked: the board's replay of its keys gives
    // the page's own finish, so the page played a race the board can prove.
    EXPECT_EQ(messages[1].rfind("board: " + demo_.finish + ", rank ", 0), 0u) << messages[1];
    EXPECT_NE(messages[1].find("(run 2 at " + address + ")"), std::string::npos) << messages[1];
}

// What the game leaves alone is drawn as Mesa draws it too: scenes of lights and
// materials, texture environments and formats, fog, alpha test and blending, matrix
// stacks, depth writes off under a draw behind (tests/web/GlScenes.cpp), the same code
// on both.
TEST_F(WebPage, RendererDrawsTheRestOfTheFixedPipelineAsMesaDoes) {
    if (!Exists(kScenesPage + "/gl-scenes.wasm")) GTEST_SKIP() << "the GL scenes are not built (scripts/web)";
    const std::string dir = FreshDir("scenes");
    std::vector<std::string> steps;
    for (int n = 0; n < zvscenes::kSceneCount; ++n) {
        const std::string name = dir + "/scene" + std::to_string(n);
        const Result desktop = RunProgram({kScenes, std::to_string(n), name + "-desktop.png"}, dir);
        ASSERT_EQ(desktop.exitCode, 0) << desktop.out;
        steps.push_back("open:scene=" + std::to_string(n));
        steps.push_back("wait:status=drawn " + std::to_string(n));
        steps.push_back("shot:" + name + "-web.png");
    }
    std::vector<std::string> args = {"/usr/bin/python3", kDriver, "--page", kScenesPage, "--html",
                                     "gl-scenes.html", "--profile", dir + "/profile"};
    args.insert(args.end(), steps.begin(), steps.end());
    const Result web = RunProgram(args, dir);
    ASSERT_EQ(web.exitCode, 0) << web.out;
    for (int n = 0; n < zvscenes::kSceneCount; ++n) {
        const std::string name = dir + "/scene" + std::to_string(n);
        ExpectAlike(name + "-desktop.png", name + "-web.png", "scene " + std::to_string(n));
    }
}

// A hidden tab suspends the game: no frame runs until it is shown again, and the demo
// then goes on (to a hold in the first laps, so the test is short).
TEST_F(WebPage, HiddenTabSuspendsTheRace) {
    const std::string dir = FreshDir("hidden");
    const std::string hold = std::to_string(demo_.select + 213 + 1500);
    const Result r = Browser(dir, {"open:demo&hold=" + hold, "wait:status=racing", "hide", "text:frame", "sleep:1",
                                   "text:frame", "show", "wait:frame=resumed", "wait:frame=held at frame " + hold});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream lines(r.out);
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("text frame ", 0) == 0) seen.push_back(line);
    }
    ASSERT_EQ(seen.size(), 2u) << r.out;
    EXPECT_EQ(seen[0].rfind("text frame suspended at frame ", 0), 0u) << r.out;
    EXPECT_EQ(seen[0], seen[1]) << "frames ran while the tab was hidden";
    EXPECT_EQ(Line(r.out, "wait frame"), "held at frame " + hold) << r.out;
}

// A player's page (real clock, no script): select on the keyboard leaves the title for
// the countdown, the throttle does not; so does a touch of the select button, and a
// touch of the throttle does not (nor in the menu, whose picture's arrows and middle
// choose by touch). A track that cannot be fetched is said, with a select pressed while
// it was on its way starting nothing; the menu stays on it and another track can be
// chosen.
TEST_F(WebPage, KeysAndTouchStartTheRace) {
    const std::string dir = FreshDir("input");
    const Result keys = Browser(dir, {"open:", "wait:status=menu", "delay:tracks/=1", "refuse:tracks/",
                                      "key:ArrowRight", "key:Enter", "key:Enter", "wait:message~could not",
                                      "text:message", "key:ArrowUp", "text:status", "text:track", "key:ArrowLeft",
                                      "key:Enter", "wait:status=title", "key:ArrowUp", "text:status", "key:Enter",
                                      "wait:status=countdown", "eval:'track '+Module.zvTrack"});
    ASSERT_EQ(keys.exitCode, 0) << keys.out;
    EXPECT_NE(keys.out.find("text status menu\n"), std::string::npos) << keys.out;
    EXPECT_EQ(Line(keys.out, "text status"), "title") << keys.out;
    EXPECT_EQ(Line(keys.out, "text track").rfind("track 2 of 5: Sunset Coast", 0), 0u) << keys.out;
    EXPECT_EQ(Line(keys.out, "text message"),
              "tracks/coast.bar could not be fetched (HTTP 404): the race did not start; select tries again.")
        << keys.out;
    EXPECT_EQ(Line(keys.out, "eval track"), "ring") << keys.out;
    const Result touch = Browser(dir, {"phone:640x360", "open:", "wait:status=menu", "tapon:throttle",
                                       "sleep:0.2", "text:status", "touch:0.95,0.5", "touch:0.95,0.5",
                                       "touch:0.05,0.5", "text:track", "touch:0.05,0.5", "touch:0.5,0.5",
                                       "wait:status=title", "eval:'track '+Module.zvTrack", "tapon:to-title",
                                       "wait:status=menu", "tapon:select", "wait:status=title",
                                       "until:Module.zvRace.frame>=5", "tapon:throttle",
                                       "sleep:0.2", "text:status", "tapon:select", "wait:status=countdown"});
    ASSERT_EQ(touch.exitCode, 0) << touch.out;
    EXPECT_NE(touch.out.find("text status menu\n"), std::string::npos) << touch.out;
    EXPECT_EQ(Line(touch.out, "text status"), "title") << touch.out;
    // The menu's picture taken by touch: its right arrow twice, its left once, then the
    // middle selects the track shown.
    EXPECT_EQ(Line(touch.out, "text track").rfind("track 2 of 5: Sunset Coast", 0), 0u) << touch.out;
    EXPECT_EQ(Line(touch.out, "eval track"), "ring") << touch.out;
}

// The figures a player's page reports of its racing frames (#frametime): the median
// interval between frame starts and the shortest wait from a frame's end to the next
// one's start.
struct Pace {
    double median = 0, shortestWait = 0;
};
bool ReadPace(const std::string& text, Pace* pace) {
    const size_t at = text.find("interval median ");
    return at != std::string::npos &&
           std::sscanf(text.c_str() + at, "interval median %lf ms, shortest wait %lf ms", &pace->median,
                       &pace->shortestWait) == 2;
}

// The same frame before and after: "suspended at frame N" and "resumed at frame N".
void ExpectNoFrameBetween(const std::string& out) {
    std::istringstream lines(out);
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("text frame ", 0) == 0) seen.push_back(line);
    }
    ASSERT_EQ(seen.size(), 2u) << out;
    const std::string suspended = "text frame suspended at frame ", resumed = "text frame resumed at frame ";
    ASSERT_EQ(seen[0].rfind(suspended, 0), 0u) << out;
    ASSERT_EQ(seen[1].rfind(resumed, 0), 0u) << out;
    EXPECT_EQ(seen[0].substr(suspended.size()), seen[1].substr(resumed.size()))
        << "frames ran while paused:\n" << out;
}

// What the page's audio graph plays of the race's own loops: "loops [NAMES]" playing,
// the engine's gain and rate, then the gain all sound passes.
const char kRaceSound[] =
    "eval:(function(){var s=Module.zvRaceSound(),l=s.loops,e=l.engine;return 'loops ['+"
    "Object.keys(l).sort().join(',')+']'+(e?' engine '+e.gain.toFixed(2)+' at '+e.rate.toFixed(2)+"
    "' throttle '+Module.zvRace.throttle.toFixed(2):'')+' volume '+s.volume+' '+s.context;})()";

// A player's page with the keyboard: a tap of select with no time between press and
// release still starts the race; ten seconds of racing keep the handset's rule (a frame
// starts no sooner than 33 ms after the previous one ended) with the engine, tyres and
// scrape loops playing at the page's volume, and none before GO; P pauses and resumes; M
// turns the sound off (the loops stop) and on; R races again straight into the countdown,
// GO within the desktop's 121 frames; Escape goes to the title, and there to the track
// menu; the page keeps the sound off.
TEST_F(WebPage, KeysTapPauseMuteAndRaceAgainAtTheHandsetPace) {
    const std::string dir = FreshDir("keys");
    // The tap comes once the title has run a few frames: a frame later than half a second
    // after the one before is no step of the game, and sees no key.
    const Result r = Browser(dir, {"open:volume=50", "wait:status=menu", "key:Enter", "wait:status=title",
                                   "until:Module.zvRace.frame>=5", "tap:Enter",
                                   "wait:status=countdown", kRaceSound,
                                   "wait:status=racing", "key:ArrowUp", "sleep:10", "text:frametime", kRaceSound, "key:KeyP",
                                   "text:frame", "sleep:1", "key:KeyP", "text:frame", "key:KeyM",
                                   "text:sound", kRaceSound, "key:KeyM", "sleep:0.3", kRaceSound, "key:KeyR",
                                   "wait:status=countdown", kRaceSound, "wait:status=racing",
                                   "eval:(function(){var t=Module.zvRetry;return 'retry '+(t.go-t.key)+' '+(t.countdown-t.key);})()",
                                   "key:KeyM", "key:Escape", "wait:status=title", "text:status", "key:Escape",
                                   "wait:status=menu", "open:", "wait:status=menu", "text:sound", "key:KeyM",
                                   "text:sound"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> heard;
    {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("eval loops", 0) == 0) heard.push_back(line.substr(5));
        }
    }
    ASSERT_EQ(heard.size(), 5u) << r.out;
    // The browser's context may still be starting at the countdown (it was made at the tap).
    EXPECT_EQ(heard[0].rfind("loops [] volume 0.5 ", 0), 0u) << "a loop before GO: " << heard[0];
    // Racing with the throttle a little open: the engine louder than its closed 0.30 by
    // as much as the throttle says, at idle's note or above.
    for (int i : {1, 3}) {
        SCOPED_TRACE(heard[i]);
        double gain = 0, rate = 0, throttle = 0;
        ASSERT_EQ(std::sscanf(heard[i].c_str(), "loops [engine,scrape,tyres] engine %lf at %lf throttle %lf", &gain,
                              &rate, &throttle), 3);
        EXPECT_GT(throttle, 0.0);
        EXPECT_NEAR(gain, 0.30 + 0.30 * throttle, 0.011);
        EXPECT_GE(rate, 0.3);
        EXPECT_NE(heard[i].find(" volume 0.5 running"), std::string::npos);
    }
    EXPECT_EQ(heard[2], "loops [] volume 0 running") << "muted, a loop still plays";
    EXPECT_EQ(heard[4], "loops [] volume 0.5 running") << "the retry's countdown has a loop";
    int go = 0, countdown = 0;
    ASSERT_EQ(std::sscanf(Line(r.out, "eval retry").c_str(), "%d %d", &go, &countdown), 2) << r.out;
    EXPECT_LE(countdown, 3) << "R did not go straight into the countdown";
    EXPECT_LE(go, 121) << "GO came " << go << " frames after R";
    EXPECT_EQ(Line(r.out, "text status"), "title") << "Escape did not go to the title";
    Pace pace;
    const std::string figures = Line(r.out, "text frametime");
    ASSERT_TRUE(ReadPace(figures, &pace)) << r.out;
    std::printf("player's page in Chromium: %s\n", figures.c_str());
    EXPECT_GE(pace.shortestWait, 32.0) << figures;
    ExpectNoFrameBetween(r.out);
    std::istringstream lines(r.out);
    std::vector<std::string> sound;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("text sound", 0) == 0) sound.push_back(line);
    }
    ASSERT_EQ(sound.size(), 3u) << r.out;
    EXPECT_EQ(sound[0], "text sound sound off");
    EXPECT_EQ(sound[1], "text sound sound off") << "the page forgot the sound was off";
    EXPECT_EQ(sound[2], "text sound ");
}

// The layout of the touch controls: every button inside the screen, big enough for a
// thumb, none over the picture; the help is there before the first touch.
const char kLayout[] =
    "eval:(function(){var c=document.getElementById('canvas').getBoundingClientRect();"
    "var bad=[];document.querySelectorAll('button').forEach(function(b){var r=b.getBoundingClientRect();"
    "if(r.width<44||r.height<44)bad.push(b.id+' small');"
    "if(r.left<0||r.top<0||r.right>innerWidth||r.bottom>innerHeight)bad.push(b.id+' outside');"
    "if(r.left<c.right&&r.right>c.left&&r.top<c.bottom&&r.bottom>c.top)bad.push(b.id+' over the picture');});"
    "var h=document.getElementById('help').getBoundingClientRect();"
    "if(h.left<c.right&&h.right>c.left&&h.top<c.bottom&&h.bottom>c.top)bad.push('help over the picture');"
    "return 'layout '+(bad.join(', ')||'good')+' canvas '+Math.round(c.width)+'x'+Math.round(c.height);})()";

// A phone's controls, portrait and landscape, with touch as DevTools emulates it: select
// leaves the track menu and starts the race, the throttle held and let go stays open, the
// brake closes it and stops the car, the pause button pauses and resumes, the title
// button goes back to the title and from there to the track menu (select on the finish
// races again at once, so a thumb needs it to choose a track).
TEST_F(WebPage, PhoneControlsBrakeAndPauseBesideThePicture) {
    for (const char* size : {"360x640", "640x360"}) {
        SCOPED_TRACE(size);
        const std::string dir = FreshDir(std::string("phone-") + size);
        const std::string race = "eval:JSON.stringify(Module.zvRace)";
        const Result r = Browser(dir, {std::string("phone:") + size, "open:", "wait:status=menu", "text:help",
                                       kLayout, "page:" + dir + "/menu.png", "tapon:select", "wait:status=title",
                                       "until:Module.zvRace.frame>=5", "tapon:select",
                                       "wait:status=racing", "press:throttle", "sleep:2", "lift:throttle",
                                       "sleep:0.5", race, "press:brake", "sleep:3", race, "lift:brake",
                                       "page:" + dir + "/racing.png", "tapon:pause", "text:frame", "sleep:1",
                                       "tapon:pause", "text:frame", "tapon:to-title", "wait:status=title",
                                       "tapon:to-title", "wait:status=menu"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(Line(r.out, "text help").find("brake"), std::string::npos) << r.out;
        EXPECT_EQ(Line(r.out, "eval layout").rfind("good", 0), 0u) << r.out;
        std::vector<double> throttle;
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find("\"throttle\":");
            if (line.rfind("eval {", 0) == 0 && at != std::string::npos) {
                throttle.push_back(std::atof(line.c_str() + at + 11));
            }
        }
        ASSERT_EQ(throttle.size(), 2u) << r.out;
        EXPECT_GT(throttle[0], 0.9) << "the throttle did not stay open:\n" << r.out;
        EXPECT_EQ(throttle[1], 0.0) << "the brake did not close the throttle:\n" << r.out;
        ExpectNoFrameBetween(r.out);
    }
}

// A save that fails, a damaged record: both said on the page, not only in the console.
TEST_F(WebPage, FailedSavesAndDamagedRecordsAreSaidOnThePage) {
    const std::string dir = FreshDir("said");
    const Result full = Browser(dir, {"block-store", "open:demo&store", "wait:status=finish",
                                      "wait:message~Not saved"});
    ASSERT_EQ(full.exitCode, 0) << full.out;
    const std::string damage =
        "eval:(function(){FS.writeFile('/data/track1.tim',new Uint8Array([7,0,0,0,1,2,3]));"
        "return new Promise(function(done){FS.syncfs(false,function(e){done(e?'error':'written');});});})()";
    const Result damaged = Browser(FreshDir("said-damaged"), {"open:", "wait:status=menu", damage, "open:",
                                                              "wait:message~damaged", "text:record"});
    ASSERT_EQ(damaged.exitCode, 0) << damaged.out;
    EXPECT_EQ(Line(damaged.out, "eval"), "written") << damaged.out;
    EXPECT_EQ(Line(damaged.out, "text"), "record no record") << damaged.out;
}

// A visit: what it takes from the network (as the browser counts it, with the server
// sending the .br and .gz copies the build wrote) stays under a megabyte, and after it
// the page starts again with the server gone, from its service worker's copy.
TEST_F(WebPage, FirstVisitWeighsUnderAMegabyteAndTheNextStartsOffline) {
    if (!Exists(kPage + "/sw.js")) GTEST_SKIP() << "the page has no service worker (scripts/web builds it)";
    const std::string dir = FreshDir("offline");
    const std::string weight =
        "eval:'bytes '+performance.getEntries().reduce(function(sum,e){"
        "return sum+(e.encodedBodySize||0);},0)";
    const Result r = Browser(dir, {"open:", "wait:status=menu", weight,
                                   "eval:navigator.serviceWorker.ready.then(function(){return 'worker ready';})",
                                   "offline", "open:", "wait:status=menu", "key:Enter", "wait:status=title",
                                   "until:Module.zvRace.frame>=5", "tap:Enter", "wait:status=countdown"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string bytes = Line(r.out, "eval bytes");
    std::printf("first visit: %s bytes on the wire\n", bytes.c_str());
    EXPECT_GT(std::atol(bytes.c_str()), 100000) << r.out;
    EXPECT_LT(std::atol(bytes.c_str()), 1000000) << r.out;
    // The .gz copies, for a server that sends gzip only.
    long gzip = 0;
    for (const char* name : {"index.html", "zorvane.js", "zorvane.wasm", "zorvane.data", "manifest.webmanifest"}) {
        struct stat info;
        ASSERT_EQ(stat((kPage + "/" + name + ".gz").c_str(), &info), 0) << name << ".gz is missing";
        gzip += info.st_size;
    }
    std::printf("the page gzipped: %ld bytes\n", gzip);
    EXPECT_LT(gzip, 1000000);
}

// A new build replaces the offline copy: the page of one build visited once, then the
// page of the next build (its worker's version changed) from the same address in the same
// profile: the next worker takes over, drops the older copy, and the page then starts
// with the network off from the new one alone.
TEST_F(WebPage, ANewBuildReplacesTheOfflineCopy) {
    if (!Exists(kPage + "/sw.js")) GTEST_SKIP() << "the page has no service worker (scripts/web builds it)";
    const std::string dir = FreshDir("next-build");
    ASSERT_EQ(RunProgram({"/bin/cp", "-r", kPage, dir + "/next"}, dir).exitCode, 0);
    // The next build: the same files under a new version; only the worker's plain copy is
    // served, as the server sends a twin only where one is beside it.
    std::string worker = Slurp(dir + "/next/sw.js");
    const size_t at = worker.find("const VERSION = '");
    ASSERT_NE(at, std::string::npos) << worker.substr(0, 400);
    const size_t start = at + std::string("const VERSION = '").size();
    const std::string version = worker.substr(start, worker.find('\'', start) - start);
    worker.replace(start, version.size(), version + "-next");
    std::ofstream(dir + "/next/sw.js", std::ios::binary) << worker;
    std::remove((dir + "/next/sw.js.gz").c_str());
    std::remove((dir + "/next/sw.js.br").c_str());
    const std::string port = std::to_string(FreePort());
    const std::string caches = "eval:caches.keys().then(function(k){return 'caches '+k.sort().join(' ');})";
    const Result first = Browser(dir, {"--port", port, "open:", "wait:status=menu",
                                       "eval:navigator.serviceWorker.ready.then(function(){return 'worker ready';})",
                                       caches});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(Line(first.out, "eval caches"), "zorvane-" + version) << first.out;
    const Result next = Browser(
        dir, {"--port", port, "open:", "wait:status=menu",
              "until:navigator.serviceWorker.controller&&navigator.serviceWorker.controller.scriptURL.indexOf('sw.js')>=0",
              // Looked at every 0.1 s for 30 s at most.
              "eval:new Promise(function(done){var n=0;(function look(){caches.keys().then(function(k){"
              "if(k.length==1&&k[0]=='zorvane-" + version + "-next')done('swap replaced');"
              "else if(++n>300)done('swap kept '+k.join(' '));else setTimeout(look,100);});})();})",
              caches, "offline", "open:", "wait:status=menu", "key:Enter", "wait:status=title"},
        "chromium", dir + "/next");
    ASSERT_EQ(Line(next.out, "eval swap"), "replaced") << next.out;
    ASSERT_EQ(next.exitCode, 0) << next.out;
    EXPECT_EQ(Line(next.out, "eval caches"), "zorvane-" + version + "-next") << next.out;
}

// The page carries each sound in the smaller form it decodes (FLAC where the build had
// ffmpeg): the browser decodes it, at the clip's own rate, to exactly the samples it
// decodes the WAV file to, for every clip of the app folder.
TEST_F(WebPage, SoundsDecodeToTheSamplesOfTheWavFiles) {
    std::vector<std::string> names;
    if (DIR* dir = opendir((kAppDir + "/assets").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".wav") names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    ASSERT_FALSE(names.empty()) << "no WAV files in " << kAppDir << "/assets";
    // Each WAV file handed to the page as hex, with its rate and sample count.
    std::string clips, expected;
    for (const std::string& name : names) {
        const std::string bytes = Slurp(kAppDir + "/assets/" + name + ".wav");
        zvsim::WavClip clip;
        std::string reason;
        ASSERT_TRUE(zvsim::DecodeWav(std::vector<uint8_t>(bytes.begin(), bytes.end()), &clip, &reason))
            << name << ": " << reason;
        std::string hex;
        static const char kDigits[] = "0123456789abcdef";
        for (unsigned char c : bytes) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        if (!clips.empty()) clips += ",";
        clips += "['" + name + "'," + std::to_string(clip.rate) + ",'" + hex + "']";
        expected += name + " " + std::to_string(clip.samples.size()) + " same;";
    }
    const std::string decode =
        "Promise.all([" + clips + "].map(function(c){"
        "var file=FS.readdir('/app/assets').filter(function(n){return n.split('.')[0]===c[0];})[0];"
        "var own=FS.readFile('/app/assets/'+file);var wav=new Uint8Array(c[2].length/2);"
        "for(var i=0;i<wav.length;i++)wav[i]=parseInt(c[2].substr(2*i,2),16);"
        "function decode(b){return new OfflineAudioContext(1,1,c[1]).decodeAudioData("
        "b.buffer.slice(b.byteOffset,b.byteOffset+b.byteLength));}"
        "return Promise.all([decode(own),decode(wav)]).then(function(d){var a=d[0].getChannelData(0),"
        "b=d[1].getChannelData(0),same=a.length===b.length;"
        "for(var i=0;same&&i<a.length;i++)same=a[i]===b[i];return c[0]+' '+a.length+(same?' same':' differs');});}))"
        ".then(function(r){return r.join(';')+';';})";
    const std::string dir = FreshDir("sounds");
    std::ofstream(dir + "/decode.js") << decode;
    const Result r = Browser(dir, {"open:demo&hold=1", "wait:frame=held", "evalfile:" + dir + "/decode.js"});
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 2000) << StaleNote();
    EXPECT_EQ(Line(r.out, "eval"), expected) << StaleNote();
}

}  // namespace
