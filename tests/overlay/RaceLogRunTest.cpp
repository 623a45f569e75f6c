// SPDX-License-Identifier: MIT
// The race log of real simulator runs (--race-log), read as a player's tool would: the
// demo's laps and finish are the record tool's, its finish screen's time is the one the
// headless result line says, the gaps at the lap lines against the walls race's ghost are
// the two records' difference there, and a retry reaches GO within 121 frames of the key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

const std::string kSim = ZV_SIM_EXE;
const std::string kRecordTool = ZV_RECORD_EXE;
const std::string kAppDir = ZV_APP_DIR;
using json = nlohmann::json;

std::string FreshDir(const std::string& name) { return zvtest::FreshDir(ZV_TEST_TMP, name); }

zvtest::ProgramRun Sim(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), kSim);
    zvtest::ProgramRun run = zvtest::RunProgram(args, dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
}

std::vector<json> ReadLog(const std::string& path) {
    std::vector<json> lines;
    std::istringstream in(zvtest::ReadWholeFile(path));
    for (std::string line; std::getline(in, line);) {
        json value = json::parse(line, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << path << ": " << line;
        lines.push_back(value);
    }
    return lines;
}

std::vector<json> Events(const std::vector<json>& log, const std::string& name) {
    std::vector<json> out;
    for (const json& line : log) {
        if (line.value("event", "") == name) out.push_back(line);
    }
    return out;
}

// The record's raw times, from the file (count, then the times).
std::vector<int32_t> RecordTimes(const std::string& path) {
    const std::string bytes = zvtest::ReadWholeFile(path);
    std::vector<int32_t> times;
    if (bytes.size() < 4) return times;
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    times.resize(static_cast<size_t>(count));
    std::memcpy(times.data(), bytes.data() + 4, 4 * times.size());
    return times;
}

TEST(RaceLog, TheDemosLapsAndFinishAreTheRecordToolsAndTheResultLineSaysYourTime) {
    const std::string dir = FreshDir("demo");
    const zvtest::ProgramRun run = Sim({"--demo", "--headless", "--gl", "null", "--data-dir",
                                        dir + "/data", "--race-log", dir + "/race.log"},
                                       dir);
    const std::vector<json> log = ReadLog(dir + "/race.log");
    ASSERT_EQ(Events(log, "countdown").size(), 1u);
    ASSERT_EQ(Events(log, "go").size(), 1u);
    EXPECT_EQ(Events(log, "go")[0]["frame"].get<int>() - Events(log, "countdown")[0]["frame"].get<int>(), 213);
    const std::vector<json> laps = Events(log, "lap");
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_TRUE(Events(log, "gap").empty()) << "no ghost, no gap";
    const std::vector<json> finish = Events(log, "finish");
    ASSERT_EQ(finish.size(), 1u);
    const std::vector<json> record = Events(log, "record");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_TRUE(record[0]["saved"].get<bool>());

    // What the record tool prints of the same race.
    const zvtest::ProgramRun tool = zvtest::RunProgram({kRecordTool, dir + "/data/track1.tim"}, dir);
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    for (size_t i = 0; i < laps.size(); ++i) {
        const std::string line = "lap " + std::to_string(i + 1) + "  " +
                                 laps[i]["time_text"].get<std::string>() + "\n";
        EXPECT_NE(tool.out.find(line), std::string::npos) << line << tool.out;
        EXPECT_DOUBLE_EQ(laps[i]["time"].get<double>(), laps[i]["time_raw"].get<int>() / 65536.0);
    }
    // A lap is marked best when it beats every lap before it (which laps do is the demo's:
    // scripts/rerecord drives it again after a change to the car or the track).
    for (size_t i = 1; i < laps.size(); ++i) {
        bool beats = true;
        for (size_t j = 0; j < i; ++j) {
            beats = beats && laps[i]["time_raw"].get<int>() < laps[j]["time_raw"].get<int>();
        }
        EXPECT_EQ(laps[i]["best"].get<bool>(), beats) << "lap " << i + 1;
    }
    EXPECT_NE(tool.out.find("finish crossing  " + finish[0]["crossing_text"].get<std::string>()),
              std::string::npos) << tool.out;
    // Your time is the finish screen's, the one the demo script was written with.
    const std::string script = zvtest::ReadWholeFile(kAppDir + "/demo.keys");
    const std::string yours = finish[0]["time_text"].get<std::string>();
    EXPECT_NE(script.find("# finish " + yours + " at frame " + std::to_string(finish[0]["frame"].get<int>())),
              std::string::npos) << yours;
    // The title and the menu show that time of the record: noted beside it, for this record.
    EXPECT_EQ(zvtest::ReadWholeFile(dir + "/data/track1.best"),
              std::to_string(finish[0]["crossing_raw"].get<int>()) + " " +
                  std::to_string(finish[0]["time_raw"].get<int>()) + "\n");
    EXPECT_NE(run.err.find("zorvane: finish " + yours + " (the line crossed at " +
                           finish[0]["crossing_text"].get<std::string>() + "); record saved\n"),
              std::string::npos) << run.err;
}

// On the real clock (a window's, or the page's) a frame comes a little later than 33 ms
// after the one before; the retry's fast steps still stay under the half second the game
// drops as a gap, so GO comes as soon as on the virtual clock.
TEST(RaceLog, ARetryOnTheRealClockReachesGoWithin121Frames) {
    const std::string dir = FreshDir("retry-real");
    const std::string keysFile = dir + "/retry.keys";
    FILE* file = std::fopen(keysFile.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs("5 retry\n130 end\n", file);
    std::fclose(file);
    Sim({"--headless", "--realtime", "--gl", "null", "--keys", keysFile, "--data-dir", dir + "/data",
         "--race-log", dir + "/race.log"},
        dir);
    const std::vector<json> log = ReadLog(dir + "/race.log");
    const std::vector<json> go = Events(log, "go");
    ASSERT_EQ(go.size(), 1u) << "no GO within 125 frames of the retry";
    EXPECT_LE(go[0]["frame"].get<uint32_t>(), 5u + 121);
}

TEST(RaceLog, GapsAtTheLapLinesAreTheRecordsDifference) {
    const std::string dir = FreshDir("gaps");
    const std::string data = dir + "/data";
    Sim({"--headless", "--gl", "null", "--keys", ZV_WALLS_KEYS, "--data-dir", data}, dir);
    const std::vector<int32_t> walls = RecordTimes(data + "/track1.tim");
    Sim({"--demo", "--headless", "--gl", "null", "--data-dir", data, "--race-log", dir + "/race.log"}, dir);
    const std::vector<int32_t> demo = RecordTimes(data + "/track1.tim");
    ASSERT_EQ(walls.size(), demo.size());
    ASSERT_EQ((demo.size() - 1) % 3, 0u);
    const size_t n = (demo.size() - 1) / 3;
    const std::vector<json> log = ReadLog(dir + "/race.log");
    const std::vector<json> gaps = Events(log, "gap");
    ASSERT_EQ(gaps.size(), 3u);
    for (size_t i = 0; i < gaps.size(); ++i) {
        const size_t line = (i + 1) * n;
        EXPECT_EQ(gaps[i]["lap"].get<size_t>(), i + 1);
        EXPECT_EQ(gaps[i]["gap_raw"].get<int32_t>(), demo[line] - walls[line]) << "lap " << i + 1;
        EXPECT_LT(gaps[i]["gap_raw"].get<int32_t>(), 0) << "the demo is ahead";
    }
    const std::vector<json> record = Events(log, "record");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_TRUE(record[0]["saved"].get<bool>());
}

TEST(RaceLog, ARetryReachesGoWithin121FramesAndTheGhostOfTheLastRaceWins) {
    const std::string dir = FreshDir("retry");
    // The demo, then at once a retry at the finish (as select there records it), and the
    // demo's keys again from the retry's first frame on: the ghost of the first race wins.
    std::istringstream demo(zvtest::ReadWholeFile(kAppDir + "/demo.keys"));
    std::string script, firstRace, line;
    uint32_t lastKey = 0, select = 0;
    std::vector<std::pair<uint32_t, std::string>> keys;
    while (std::getline(demo, line)) {
        unsigned frame = 0;
        char action[16] = {}, key[16] = {};
        if (std::sscanf(line.c_str(), "%u %15s %15s", &frame, action, key) == 3) {
            keys.push_back({frame, std::string(action) + " " + key});
            if (std::string(key) == "select" && !select) select = frame;
            lastKey = frame;
        }
    }
    const uint32_t retry = lastKey + 10;
    for (const auto& k : keys) script += std::to_string(k.first) + " " + k.second + "\n";
    script += std::to_string(retry) + " retry\n";
    // The retry's first frame is dropped and its second leaves the title, as the demo's
    // select frame does; its keys (after select) keep their distance to GO only roughly,
    // which is enough to race.
    for (const auto& k : keys) {
        if (k.first > select + 1) script += std::to_string(retry + k.first - select) + " " + k.second + "\n";
    }
    script += std::to_string(retry + 4300) + " end\n";
    const std::string keysFile = dir + "/retry.keys";
    FILE* file = std::fopen(keysFile.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs(script.c_str(), file);
    std::fclose(file);
    Sim({"--headless", "--gl", "null", "--keys", keysFile, "--data-dir", dir + "/data",
         "--race-log", dir + "/race.log", "--record-keys", dir + "/rec.keys"},
        dir);
    const std::vector<json> log = ReadLog(dir + "/race.log");
    const std::vector<json> restarts = Events(log, "restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_TRUE(restarts[0]["retry"].get<bool>());
    EXPECT_EQ(restarts[0]["frame"].get<uint32_t>(), retry);
    const std::vector<json> go = Events(log, "go");
    ASSERT_EQ(go.size(), 2u);
    EXPECT_LE(go[1]["frame"].get<uint32_t>(), retry + 121);
    EXPECT_EQ(Events(log, "countdown").size(), 2u) << "the title left by the shell's own select";
    const std::vector<json> ghost = Events(log, "ghost-finish");
    ASSERT_EQ(ghost.size(), 1u);
    const std::vector<json> records = Events(log, "record");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[1]["saved"].get<bool>());
    EXPECT_EQ(records[1]["reason"].get<std::string>(), "the ghost finished first");

    // The recording replays the same two races, retry included.
    Sim({"--headless", "--gl", "null", "--keys", dir + "/rec.keys", "--data-dir", dir + "/again",
         "--race-log", dir + "/again.log"},
        dir);
    EXPECT_EQ(zvtest::ReadWholeFile(dir + "/again.log"), zvtest::ReadWholeFile(dir + "/race.log"));

    // The retried race alone, as a board is sent it (its script begins with the retry),
    // against the same ghost: the same race, frame for frame.
    std::istringstream rec(zvtest::ReadWholeFile(dir + "/rec.keys"));
    std::string alone;
    bool begun = false;
    for (std::string recLine; std::getline(rec, recLine);) {
        unsigned frame = 0;
        char rest[32] = {};
        if (std::sscanf(recLine.c_str(), "%u %31[^\n]", &frame, rest) != 2) continue;
        begun = begun || std::string(rest) == "retry";
        if (begun) alone += std::to_string(frame - retry + 1) + " " + rest + "\n";
    }
    mkdir((dir + "/alone").c_str(), 0755);
    std::system(("cp '" + dir + "/data/track1.tim' '" + dir + "/alone/'").c_str());
    file = std::fopen((dir + "/alone.keys").c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs(alone.c_str(), file);
    std::fclose(file);
    Sim({"--headless", "--gl", "null", "--keys", dir + "/alone.keys", "--data-dir", dir + "/alone",
         "--race-log", dir + "/alone.log"},
        dir);
    const std::vector<json> single = ReadLog(dir + "/alone.log");
    std::vector<json> second;
    for (const json& entry : log) {
        if (entry["frame"].get<uint32_t>() >= retry) second.push_back(entry);
    }
    ASSERT_EQ(single.size(), second.size());
    for (size_t i = 0; i < single.size(); ++i) {
        json shifted = second[i];
        shifted["frame"] = second[i]["frame"].get<uint32_t>() - retry + 1;
        EXPECT_EQ(single[i], shifted) << i;
    }
}

}  // namespace
