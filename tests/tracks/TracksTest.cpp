// SPDX-License-Identifier: MIT
// The five shipped tracks as a player gets them, through the real programs: each one's
// file checks out and its shipped race, replayed headless, finishes clean in its par
// with the same record every run; --list-tracks, --track, the per-track record folders
// (and the move of the old layout's record), and the player's own tracks in the list,
// a damaged one listed with its reason.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/BarFile.h"
#include "common/LittleEndian.h"
#include "sim/files/Tracks.h"
#include "tests/support/RaceFigures.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kApp = ZV_APP_DIR;
const char* const kShipped[] = {"ring", "coast", "harbour", "pass", "dunes"};

std::string Slurp(const std::string& path) { return zvtest::ReadWholeFile(path); }

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class Tracks : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = std::string(ZV_TEST_TMP) + "/" + name;
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/data'").c_str());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    zvtest::ProgramRun Sim(std::vector<std::string> args) {
        args.insert(args.begin(), {ZV_SIM_EXE, "--app-dir", kApp, "--data-dir", Path("data"),
                                   "--mute"});
        return zvtest::RunProgram(args, dir_);
    }

    std::string dir_;
};

// Every shipped track: listed in order with its name, length, par and identity, its
// file sound; its shipped race, replayed headless, finishes (no wall: the build's
// autopilot refused any contact) at the par, and a second run in a fresh folder saves
// the same record bytes.
class ShippedTrack : public Tracks, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedTrack, ItsRaceFinishesAtTheParWithTheSameRecordEveryRun) {
    const std::string name = GetParam();
    const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(kApp, Path("data"));
    const zvsim::TrackInfo* track = zvsim::FindTrack(tracks, name);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->shipped);
    EXPECT_EQ(track->problem, "");
    EXPECT_NE(track->title, name) << "the description names it";
    EXPECT_GT(track->lapMetres, 1000.0);
    EXPECT_GT(track->parRaw, 0);
    std::string hex, error;
    ASSERT_TRUE(zvsim::Sha256OfFile(track->file, &hex, &error)) << error;
    EXPECT_EQ(track->sha256, hex);
    EXPECT_EQ(hex.size(), 64u);

    std::string records[2];
    for (int run = 0; run < 2; ++run) {
        const std::string data = Path("data" + std::to_string(run));
        const zvtest::ProgramRun ran =
            zvtest::RunProgram({ZV_SIM_EXE, "--app-dir", kApp, "--data-dir", data, "--mute",
                                "--headless", "--gl", "null", "--demo", "--track", name},
                               dir_);
        ASSERT_EQ(ran.exitCode, 0) << ran.err;
        records[run] = Slurp(data + "/tracks/" + name + "/track1.tim");
        ASSERT_FALSE(records[run].empty()) << "the finish saved its record in the track's folder";
        EXPECT_FALSE(Exists(data + "/track1.tim"));
    }
    EXPECT_EQ(records[0], records[1]);
    int32_t finish = 0;
    ASSERT_TRUE(zvsim::ReadRecordFinish(Path("data0/tracks/" + name + "/track1.tim"), &finish));
    // The par is the finish screen's clock, taken a frame after the crossing.
    EXPECT_GT(track->parRaw, finish);
    EXPECT_LT(track->parRaw - finish, 2200) << "within one 33 ms frame";
}

INSTANTIATE_TEST_SUITE_P(Five, ShippedTrack, ::testing::ValuesIn(kShipped));

TEST_F(Tracks, TheFirstTrackIsTheGamesOwnTrackFile) {
    // The app folder's track1.bar, raced when no track is chosen, is the first track.
    EXPECT_EQ(Slurp(kApp + "/track1.bar"), Slurp(kApp + "/tracks/ring.bar"));
    const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(kApp, Path("data"));
    ASSERT_EQ(tracks.size(), 5u);
    for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(tracks[i].name, kShipped[i]);
    // Five different tracks, five identities.
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (size_t j = i + 1; j < tracks.size(); ++j) EXPECT_NE(tracks[i].sha256, tracks[j].sha256);
    }
}

TEST_F(Tracks, TheOldLayoutsRecordMovesToTheFirstTracksFolderWhole) {
    // Today's layout: the record in the data folder itself.
    const zvtest::ProgramRun old = Sim({"--headless", "--gl", "null", "--demo"});
    ASSERT_EQ(old.exitCode, 0) << old.err;
    const std::string record = Slurp(Path("data/track1.tim"));
    ASSERT_EQ(record.size(), static_cast<size_t>(zvtest::kDemoRecordBytes))
        << "the figure of tests/support/RaceFigures.h, which scripts/rerecord writes";

    const zvtest::ProgramRun moved = Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "ring"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_FALSE(Exists(Path("data/track1.tim")));
    EXPECT_EQ(Slurp(Path("data/tracks/ring/track1.tim")), record);

    // A track that has its own record keeps it; an old one beside it stays as it is.
    std::ofstream(Path("data/track1.tim"), std::ios::binary) << "older";
    ASSERT_EQ(Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "ring"}).exitCode, 0);
    EXPECT_EQ(Slurp(Path("data/tracks/ring/track1.tim")), record);
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "older");
    // Another track moves nothing.
    std::remove(Path("data/tracks/ring/track1.tim").c_str());
    ASSERT_EQ(Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "coast"}).exitCode, 0);
    EXPECT_EQ(Slurp(Path("data/track1.tim")), "older");
}

TEST_F(Tracks, ListTracksShowsBestParAndIdentityAndThePlayersOwnAfterTheShipped) {
    ASSERT_EQ(Sim({"--headless", "--gl", "null", "--demo", "--track", "harbour"}).exitCode, 0);
    ASSERT_EQ(::mkdir(Path("data/tracks").c_str(), 0755) == 0 || Exists(Path("data/tracks")), true);
    // A player's track (a copy of a shipped one), one cut short and one badly named.
    const std::string coast = Slurp(kApp + "/tracks/coast.bar");
    std::ofstream(Path("data/tracks/mine.bar"), std::ios::binary) << coast;
    std::ofstream(Path("data/tracks/cut.bar"), std::ios::binary) << coast.substr(0, coast.size() / 2);
    std::ofstream(Path("data/tracks/my track.bar"), std::ios::binary) << coast;
    std::ofstream(Path("data/tracks/coast.bar"), std::ios::binary) << coast;

    const zvtest::ProgramRun listed = Sim({"--list-tracks"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < listed.out.size();) {
        const size_t end = listed.out.find('\n', at);
        lines.push_back(listed.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 9u) << listed.out;
    const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(kApp, Path("data"));
    int32_t crossing = 0, best = 0;
    bool screen = false;
    ASSERT_TRUE(zvsim::ReadBestShown(Path("data/tracks/harbour/track1.tim"), &crossing, &best, &screen));
    EXPECT_TRUE(screen) << "the race that saved it noted the finish screen's time";
    EXPECT_EQ(lines[2].rfind("harbour ", 0), 0u);
    EXPECT_NE(lines[2].find("Harbour Night"), std::string::npos);
    // The best as the finish screen showed it: the par's race, so the par's time.
    EXPECT_EQ(best, tracks[2].parRaw);
    EXPECT_NE(lines[2].find("best " + zvsim::RaceTimeText(best)), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("par " + zvsim::RaceTimeText(tracks[2].parRaw)), std::string::npos);
    EXPECT_NE(lines[2].find(tracks[2].sha256), std::string::npos);
    EXPECT_NE(lines[1].find("best -"), std::string::npos) << "no race on coast yet";
    // The player's, in name order after the shipped ones.
    EXPECT_EQ(lines[5].rfind("coast ", 0), 0u);
    EXPECT_NE(lines[5].find("damaged"), std::string::npos);
    EXPECT_NE(lines[5].find("the name of another track"), std::string::npos);
    EXPECT_EQ(lines[6].rfind("cut ", 0), 0u);
    EXPECT_NE(lines[6].find("damaged: " + Path("data/tracks/cut.bar")), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7].rfind("mine ", 0), 0u);
    EXPECT_NE(lines[7].find(tracks[1].sha256), std::string::npos) << "the same file, the same track";
    EXPECT_NE(lines[7].find("(yours)"), std::string::npos);
    EXPECT_EQ(lines[8].rfind("my track ", 0), 0u);
    EXPECT_NE(lines[8].find("damaged"), std::string::npos);

    // The same list as JSON, for a program (the web page's build): the figures, the
    // identity and the outline to 0.1 m, a damaged entry with its reason and no best.
    const zvtest::ProgramRun json = Sim({"--list-tracks", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json list = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << json.out.substr(0, 200);
    ASSERT_EQ(list.size(), 9u);
    const nlohmann::json& harbour = list[2];
    EXPECT_EQ(harbour["name"], "harbour");
    EXPECT_EQ(harbour["title"], "Harbour Night");
    EXPECT_NEAR(harbour["lap"].get<double>(), tracks[2].lapMetres, 0.05);
    EXPECT_EQ(harbour["par_raw"], tracks[2].parRaw);
    EXPECT_EQ(harbour["par"], zvsim::RaceTimeText(tracks[2].parRaw));
    EXPECT_EQ(harbour["best_raw"], best);
    EXPECT_EQ(harbour["best"], zvsim::RaceTimeText(best));
    EXPECT_EQ(harbour["sha256"], tracks[2].sha256);
    EXPECT_EQ(harbour["shipped"], true);
    EXPECT_EQ(harbour["problem"], "");
    EXPECT_EQ(list[1]["best"], "") << "no race on coast yet";
    EXPECT_EQ(list[7]["shipped"], false);
    EXPECT_NE(lines[6].find(": " + list[6]["problem"].get<std::string>()), std::string::npos) << lines[6];
    EXPECT_NE(list[6]["problem"], "");
    EXPECT_EQ(list[6]["best"], "");
    const nlohmann::json& outline = harbour["outline"];
    ASSERT_EQ(outline.size(), tracks[2].outline.size());
    double worst = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        worst = std::max(worst, std::fabs(outline[i].get<double>() - tracks[2].outline[i]));
    }
    EXPECT_LE(worst, 0.0501) << "the outline is not the centre line to 0.1 m";

    // The player's track races, its record in its own folder; a damaged one is refused.
    EXPECT_EQ(Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "mine"}).exitCode, 0);
    EXPECT_TRUE(Exists(Path("data/tracks/mine")));
    const zvtest::ProgramRun damaged = Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "cut"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.err.rfind("zorvane: " + Path("data/tracks/cut.bar") + ": ", 0), 0u) << damaged.err;
}

TEST_F(Tracks, AnUnknownOrMalformedTrackNameIsAUsageError) {
    for (const char* name : {"nowhere", "../ring", ""}) {
        const zvtest::ProgramRun ran = Sim({"--headless", "--track", name});
        EXPECT_EQ(ran.exitCode, 2) << name;
        EXPECT_NE(ran.err.find("--track"), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("--list-tracks"), std::string::npos) << ran.err;
    }
}

// A player's track: a description of their own made into a track file in three
// commands, listed with its name, raced (the autopilot drives it clean; its race
// replayed saves the record in the track's own folder).
TEST_F(Tracks, ATrackMadeFromADescriptionIsListedAndRaces) {
    std::string text = Slurp(std::string(ZV_SOURCE_DIR) + "/content/tracks/harbour.txt");
    const std::string from = "straight 200                            # along the harbour wall";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "straight 120 grade 3\nstraight 120 grade -3");
    text.replace(text.find("name Harbour Night"), 18, "name Long Quay");
    std::ofstream(Path("mine.txt")) << text;
    ASSERT_EQ(::mkdir(Path("data/tracks").c_str(), 0755), 0);
    const std::string bar = Path("data/tracks/quay.bar");
    const zvtest::ProgramRun made = zvtest::RunProgram(
        {ZV_TRACK_EXE, Path("mine.txt"), "--bar", bar, "--look", "pass"}, dir_);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(kApp, Path("data"));
    const zvsim::TrackInfo* quay = zvsim::FindTrack(tracks, "quay");
    ASSERT_NE(quay, nullptr);
    EXPECT_EQ(quay->problem, "");
    EXPECT_EQ(quay->title, "Long Quay");
    EXPECT_FALSE(quay->shipped);
    EXPECT_GT(quay->lapMetres, zvsim::FindTrack(tracks, "harbour")->lapMetres + 30);

    const zvtest::ProgramRun driven = zvtest::RunProgram(
        {ZV_AUTOPILOT_EXE, "--app-dir", kApp, "--track", bar, "--clean", "--quiet", "--out",
         Path("quay.keys")},
        dir_);
    ASSERT_EQ(driven.exitCode, 0) << driven.err;
    const zvtest::ProgramRun raced =
        Sim({"--headless", "--gl", "null", "--track", "quay", "--keys", Path("quay.keys")});
    ASSERT_EQ(raced.exitCode, 0) << raced.err;
    int32_t finish = 0;
    EXPECT_TRUE(zvsim::ReadRecordFinish(Path("data/tracks/quay/track1.tim"), &finish));

    // Its road and sky are the named track's, bit for bit; its path is its own.
    const zvtest::ProgramRun bars = zvtest::RunProgram({ZV_TRACK_EXE, Path("mine.txt"), "--bar",
                                                        Path("second.bar"), "--look", kApp + "/tracks/pass.bar"},
                                                       dir_);
    ASSERT_EQ(bars.exitCode, 0) << bars.err;
    EXPECT_EQ(Slurp(Path("second.bar")), Slurp(bar)) << "a shipped name or its file: one look";
}

// The most frames the game loads: a ring of 16384 frames 1 m apart (its last frame on its
// first) with the first track's road and sky is packed, listed with its length and
// raced past GO without a word; one frame more and the packer refuses it, writing nothing.
TEST_F(Tracks, ATrackOfTheMostFramesTheGameLoadsIsPackedAndRaced) {
    const std::string ring = Slurp(kApp + "/tracks/ring.bar");
    std::vector<zvbar::Entry> entries;
    std::string reason;
    ASSERT_TRUE(zvbar::ParseIndex(reinterpret_cast<const uint8_t*>(ring.data()), ring.size(), &entries, &reason))
        << reason;
    std::vector<std::string> looks;  // ID:FILE of every resource but the path
    for (const zvbar::Entry& e : entries) {
        if (e.id == 5008) continue;
        const std::string file = Path(std::to_string(e.id) + ".png");
        std::ofstream(file, std::ios::binary).write(ring.data() + e.offset, e.size);
        looks.push_back(std::to_string(e.id) + ":" + file);
    }
    ASSERT_EQ(looks.size(), 7u);
    auto ringPath = [](int32_t frames) {
        std::vector<uint8_t> bytes;
        auto put = [&](double v) {
            zvsim::AppendLe32(&bytes, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
        };
        const double pi = std::acos(-1.0), radius = (frames - 1) / (2 * pi);
        zvsim::AppendLe32(&bytes, static_cast<uint32_t>(frames));
        for (int32_t k = 0; k < frames; ++k) {
            const double a = 2 * pi * (k % (frames - 1)) / (frames - 1);
            put(radius * std::sin(a)); put(radius - radius * std::cos(a)); put(0);
        }
        for (int32_t k = 0; k < frames; ++k) { put(0); put(0); put(1); }
        for (int32_t k = 0; k < frames; ++k) {
            const double a = 2 * pi * (k % (frames - 1)) / (frames - 1);
            put(std::cos(a)); put(std::sin(a)); put(0);
        }
        return bytes;
    };
    ASSERT_EQ(::mkdir(Path("data/tracks").c_str(), 0755), 0);
    for (const int32_t frames : {16384, 16385}) {
        const std::vector<uint8_t> path = ringPath(frames);
        std::ofstream(Path("ring.path"), std::ios::binary)
            .write(reinterpret_cast<const char*>(path.data()), static_cast<std::streamsize>(path.size()));
        const std::string bar = frames == 16384 ? Path("data/tracks/most.bar") : Path("over.bar");
        std::vector<std::string> args = {ZV_PACK_EXE, bar};
        args.insert(args.end(), looks.begin(), looks.end());
        args.push_back("5008:" + Path("ring.path"));
        const zvtest::ProgramRun packed = zvtest::RunProgram(args, dir_);
        if (frames == 16385) {
            EXPECT_EQ(packed.exitCode, 2) << packed.err;
            EXPECT_EQ(packed.err, "zorvane-pack: " + Path("ring.path") +
                                      ": path frame count 16385 outside 2 to 16384\n");
            EXPECT_FALSE(Exists(bar));
            continue;
        }
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        const std::vector<zvsim::TrackInfo> tracks = zvsim::ListTracks(kApp, Path("data"));
        const zvsim::TrackInfo* most = zvsim::FindTrack(tracks, "most");
        ASSERT_NE(most, nullptr);
        EXPECT_EQ(most->problem, "");
        EXPECT_NEAR(most->lapMetres, 16383.0, 0.5);
        std::ofstream(Path("go.keys")) << "5 press select\n6 release select\n230 press up\n400 end\n";
        const zvtest::ProgramRun raced = Sim({"--headless", "--gl", "null", "--track", "most", "--keys",
                                              Path("go.keys"), "--race-log", Path("race.log")});
        EXPECT_EQ(raced.exitCode, 0) << raced.err;
        EXPECT_EQ(raced.err, "");
        EXPECT_NE(Slurp(Path("race.log")).find("\"event\":\"go\""), std::string::npos);
    }
}

TEST_F(Tracks, ATrackFileIsRefusedOntoItsInputsAndWithoutALook) {
    const std::string desc = std::string(ZV_SOURCE_DIR) + "/content/tracks/coast.txt";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string says;
    } cases[] = {
        {{Path("look.bar"), "--look", Path("look.bar")}, 2, "the output is an input of this run"},
        {{Path("out.bar"), "--look", "nowhere"}, 2, "tracks/nowhere.bar: "},
        {{Path("out.bar"), "--images", Path("empty")}, 2, Path("empty") + "/sky_py.png: "},
        {{Path("out.bar"), "--look", "coast", "--images", Path("empty")}, 2, "not both"},
    };
    std::system(("cp '" + kApp + "/tracks/coast.bar' '" + Path("look.bar") + "' && mkdir -p '" +
                 Path("empty") + "'").c_str());
    const std::string look = Slurp(Path("look.bar"));
    for (const Case& c : cases) {
        std::vector<std::string> args = {ZV_TRACK_EXE, desc, "--bar"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const zvtest::ProgramRun ran = zvtest::RunProgram(args, dir_);
        EXPECT_EQ(ran.exitCode, c.exit) << c.says;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_FALSE(Exists(Path("out.bar")));
    }
    EXPECT_EQ(Slurp(Path("look.bar")), look);
}

// zorvane-record finds a record's track by its folder, or by --track NAME, and names the
// track a record of another one belongs to.
TEST_F(Tracks, ARecordIsCheckedOnItsOwnTrackAndAForeignOneNamed) {
    ASSERT_EQ(Sim({"--headless", "--gl", "null", "--demo", "--track", "coast"}).exitCode, 0);
    const std::string record = Path("data/tracks/coast/track1.tim");
    const zvtest::ProgramRun own = zvtest::RunProgram({ZV_RECORD_EXE, record}, dir_);
    EXPECT_EQ(own.exitCode, 0) << own.out << own.err;
    EXPECT_NE(own.out.find("over 416 track frames"), std::string::npos) << own.out;
    const zvtest::ProgramRun named = zvtest::RunProgram({ZV_RECORD_EXE, record, "--track", "coast"}, dir_);
    EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
    const zvtest::ProgramRun foreign = zvtest::RunProgram({ZV_RECORD_EXE, record, "--track", "harbour"}, dir_);
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_NE(foreign.out.find("it is a record of track coast (Sunset Coast), not of harbour"),
              std::string::npos) << foreign.out;
    const zvtest::ProgramRun unknown = zvtest::RunProgram({ZV_RECORD_EXE, record, "--track", "nowhere"}, dir_);
    EXPECT_EQ(unknown.exitCode, 2);

    // Put in another track's folder, the game names both and races without its ghost.
    ASSERT_EQ(::mkdir(Path("data/tracks/harbour").c_str(), 0755), 0);
    std::ofstream(Path("data/tracks/harbour/track1.tim"), std::ios::binary) << Slurp(record);
    const zvtest::ProgramRun raced = Sim({"--headless", "--gl", "null", "--frames", "5", "--track", "harbour"});
    EXPECT_EQ(raced.exitCode, 0) << raced.err;
    EXPECT_NE(raced.err.find(Path("data/tracks/harbour/track1.tim") +
                             ": a record of track coast (Sunset Coast), not of harbour (Harbour Night)"),
              std::string::npos) << raced.err;
}

// The README's table of the tracks' figures is what the game lists (scripts/rerecord
// writes it; a change to a track, the car or the driving that moves a figure names it).
TEST_F(Tracks, TheReadmesTrackFiguresAreTheGames) {
    const std::string readme = Slurp(std::string(ZV_SOURCE_DIR) + "/README.md");
    const std::string begin = "<!-- track figures: written by scripts/rerecord -->\n";
    const size_t from = readme.find(begin);
    const size_t to = readme.find("<!-- end of track figures -->");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string expected = "| track | lap | par | `.bar` |\n|---|---|---|---|\n";
    for (const zvsim::TrackInfo& t : zvsim::ListTracks(kApp, Path("data"))) {
        std::string bytes = std::to_string(Slurp(t.file).size());
        for (int at = static_cast<int>(bytes.size()) - 3; at > 0; at -= 3) bytes.insert(at, ",");
        char row[160];
        std::snprintf(row, sizeof row, "| `%s` | %.1f m | %s | %s bytes |\n", t.name.c_str(), t.lapMetres,
                      zvsim::RaceTimeText(t.parRaw).c_str(), bytes.c_str());
        expected += row;
    }
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), expected)
        << "the figures moved: scripts/rerecord writes them again";
}

// The maps of every description, as the README shows them.
TEST_F(Tracks, EveryDescriptionDrawsItsMap) {
    for (const char* name : kShipped) {
        const std::string map = Path(std::string(name) + ".png");
        const zvtest::ProgramRun ran = zvtest::RunProgram(
            {ZV_TRACK_EXE, std::string(ZV_SOURCE_DIR) + "/content/tracks/" + name + ".txt", "--map", map},
            dir_);
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(Slurp(map).substr(1, 3), "PNG");
    }
}

// A track the autopilot cannot drive cleanly is named by its piece. An autopilot told to
// count on far more grip than the car has meets the first hairpin's wall.
TEST_F(Tracks, AnUndrivableTrackNamesThePieceAtFault) {
    const zvtest::ProgramRun ran = zvtest::RunProgram(
        {ZV_AUTOPILOT_EXE, "--app-dir", kApp, "--track", kApp + "/tracks/harbour.bar", "--description",
         std::string(ZV_SOURCE_DIR) + "/content/tracks/harbour.txt", "--clean", "--quiet",
         "--turn-margin", "3", "--out", Path("out.keys")},
        dir_);
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.err.find("harbour.txt line 16 (right 180 radius 22 bank 4)"), std::string::npos)
        << ran.err;
    EXPECT_FALSE(Exists(Path("out.keys")));
}

}  // namespace

// The finish screen's time noted beside a record is shown only for that very record.
TEST(BestShown, TheNoteIsBelievedOnlyOfItsOwnRecord) {
    const std::string dir = zvtest::FreshDir(ZV_TEST_TMP, "best-shown");
    const std::string record = dir + "/track1.tim";
    // Two crossings, the finish at 2:05:813 (raw 8245293); the file's own layout.
    std::vector<uint8_t> bytes(4 + 12 * 2, 0);
    bytes[0] = 2;
    const uint32_t finish = 8245293;
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(finish >> (8 * i));
    std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(zvsim::BestNotePath(record), dir + "/track1.best");

    const struct {
        const char* note;  // nullptr: none
        int32_t shown;
        bool screen;
    } cases[] = {
        {nullptr, 8245293, false},
        {"8245293 8245460\n", 8245460, true},         // the demo's: 2:05:815 on the screen
        {"8245293 8245293\n", 8245293, true},         // a frame that saw the line at once
        {"8245293 8310829\n", 8310829, true},         // a whole second later: the longest believed
        {"8245293 8310830\n", 8245293, false},        // one raw unit past it
        {"8245292 8245460\n", 8245293, false},        // the note of another record
        {"8245293 8245292\n", 8245293, false},        // a screen before the crossing
        {"8245293 8245460 9\n", 8245293, false},      // more than the note holds
        {"garbage", 8245293, false},
    };
    for (const auto& c : cases) {
        std::remove(zvsim::BestNotePath(record).c_str());
        if (c.note) std::ofstream(zvsim::BestNotePath(record)) << c.note;
        int32_t crossing = 0, shown = 0;
        bool screen = true;
        ASSERT_TRUE(zvsim::ReadBestShown(record, &crossing, &shown, &screen)) << (c.note ? c.note : "none");
        EXPECT_EQ(crossing, 8245293);
        EXPECT_EQ(shown, c.shown) << (c.note ? c.note : "none");
        EXPECT_EQ(screen, c.screen) << (c.note ? c.note : "none");
    }
    std::string error;
    ASSERT_TRUE(zvsim::WriteBestNote(record, 8245293, 8245460, &error)) << error;
    EXPECT_EQ(zvtest::ReadWholeFile(dir + "/track1.best"), "8245293 8245460\n");
    int32_t crossing = 0, shown = 0;
    bool screen = false;
    EXPECT_FALSE(zvsim::ReadBestShown(dir + "/none.tim", &crossing, &shown, &screen));
}
