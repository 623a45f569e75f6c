// SPDX-License-Identifier: MIT
// The race status over whole races, against the records the same races save: the demo
// in a fresh folder (no ghost), the walls race and then the demo against its ghost (a
// different race, so the gaps are not zero), and the demo against its own ghost (which
// wins). The status is asked after every frame, as the shell asks it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Applet.h"
#include "platform/RaceStatus.h"
#include "sim/handset/Handset.h"
#include "sim/handset/KeyScript.h"
#include "sim/handset/Stepper.h"
#include "tests/support/ShippedTrackFrames.h"
#include "checks/RecordReport.h"
#include "tests/support/HeadlessHandset.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kAppDir = ZV_APP_DIR;


// Each test takes its own name, because a race leaves its record in this folder and the next race
// played there meets it as the ghost.
std::string FreshFolder(const std::string& name) { return zvtest::FreshDir(ZV_TEST_TMP, name); }

// The statuses of one race, one per frame.
std::vector<RaceStatus> Play(const std::string& keysFile, const std::string& dataDir) {
    std::vector<RaceStatus> frames;
    const std::string text = zvtest::ReadWholeFile(keysFile);
    zvsim::KeyScript script;
    zvsim::KeyScriptError fault;
    // Not fatal, since Play returns a value; the message gives the script's line and the reason.
    EXPECT_TRUE(zvsim::ParseKeyScript(text.data(), text.size(), &script, &fault))
        << keysFile << ":" << fault.line << ": " << fault.reason;
    // With an end frame of 0 the loop below would not run and the race would have no statuses.
    EXPECT_GT(script.endFrame, 0u) << keysFile;
    zvsim::Handset handset;
    const zvsim::HandsetConfig config = zvtest::HeadlessConfig(kAppDir, dataDir);
    std::string error;
    // The three steps depend on each other, and || stops at the first that fails, so error holds
    // that step's message. The caller then gets an empty vector.
    if (!handset.Init(config, &error) || !handset.LoadModule(AEEMod_Load, &error) ||
        !handset.CreateApplet(&error)) {
        ADD_FAILURE() << error;
        return frames;
    }
    handset.SendEvent(EVT_APP_START);
    zvsim::Stepper stepper(&handset);
    stepper.Schedule(script.events);
    // Stops at the script's end frame, or earlier if the handset has no further frame to run.
    while (stepper.Frames() < script.endFrame && stepper.RunFrame()) {
        RaceStatus status;
        if (!handset.QueryStatus(&status)) {
            ADD_FAILURE() << "no status after frame " << stepper.Frames();
            break;
        }
        // One status for each frame run, so index f holds the state after frame f + 1; the failure
        // messages below count that way.
        frames.push_back(status);
    }
    // Taken down in the reverse of the setup order: the applet is released while the handset it
    // runs on still exists.
    handset.Stop();
    handset.ReleaseApplet();
    handset.Release();
    return frames;
}

// The checked report together with the raw times of all elements, which the report does not give
// one by one.
struct Record {
    zvrecord::Report report;
    std::vector<int32_t> times;
};

Record ReadRecordFile(const std::string& path) {
    const std::string bytes = zvtest::ReadWholeFile(path);
    Record record;
    // The record is checked against the shipped track, the one the races are driven on.
    record.report = zvrecord::ReadRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                         zvtest::ShippedTrackFrames(ZV_APP_DIR).View());
    EXPECT_TRUE(record.report.valid) << path << ": " << record.report.reason;
    record.times.resize(static_cast<size_t>(record.report.count));
    for (size_t k = 0; k < record.times.size(); ++k) {
        // Times start after the 4-byte count. They are copied byte by byte, as the string's buffer
        // need not be aligned for int32_t; the values are taken in the host's byte order.
        std::memcpy(&record.times[k], bytes.data() + 4 + 4 * k, 4);
    }
    return record;
}

// Needs at least one frame, as back() of an empty vector is undefined. The reference is good only
// while the vector lives.
const RaceStatus& Last(const std::vector<RaceStatus>& frames) { return frames.back(); }

// What every race shows: states in order, the split of each plane as recorded (mine),
// lap times from the lap lines equal to the record's, and the clock of the finish.
void ExpectRaceAgreesWith(const std::vector<RaceStatus>& frames, const Record& mine,
                          const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(frames.empty());
    RaceState state = RaceState::kTitle;
    int32_t lapLine = 0;
    uint8_t lap = 0;
    std::vector<int32_t> lapTimes;
    int32_t splits = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const RaceStatus& s = frames[f];
        // Compares the enum's numeric order: a state may stay or move on, but not go back, for
        // example from racing to the title.
        ASSERT_GE(static_cast<int>(s.state), static_cast<int>(state)) << "frame " << f + 1;
        state = s.state;
        EXPECT_EQ(s.segmentCount, mine.report.segments);
        EXPECT_EQ(s.lapCount, zvrecord::kLaps);
        if (s.state != RaceState::kRacing) {
            EXPECT_EQ(s.wallContact, 0) << "frame " << f + 1;
        }
        // A negative index means that no plane has been crossed yet. The same split is checked
        // again in every frame that still shows it.
        if (s.splitIndex >= 0 && s.winner != RaceWinner::kGhost) {
            ASSERT_LT(s.splitIndex, mine.report.count);
            EXPECT_EQ(s.splitTime, mine.times[static_cast<size_t>(s.splitIndex)])
                << "frame " << f + 1 << ", element " << s.splitIndex;
            ++splits;
        }
        if (s.lap != lap) {
            // A lap may not be skipped between two frames. Its time is the distance between two
            // lap lines, the first counted from 0: lines at 10.25, 20.25 and 30.25 s would give
            // 10.25, 10 and 10 s.
            ASSERT_EQ(s.lap, lap + 1) << "frame " << f + 1;
            lapTimes.push_back(s.lapLineTime - lapLine);
            lapLine = s.lapLineTime;
            lap = s.lap;
        }
    }
    // Counts frames that showed a split, not planes; it guards against a race in which the
    // comparison above hardly ever ran.
    EXPECT_GT(splits, 1000);
    // Comparing whole vectors also fails if a lap line was missed.
    EXPECT_EQ(lapTimes, mine.report.lapTimes);
    const RaceStatus& end = Last(frames);
    EXPECT_EQ(end.state, RaceState::kFinished);
    EXPECT_EQ(end.finishCrossing, mine.report.finish);
    // The finish screen's time is the clock of the frame that saw the line.
    for (size_t f = 1; f < frames.size(); ++f) {
        // Picks the one step from racing to finished. The line was crossed during that frame, so
        // the frame's clock is at or after the crossing.
        if (frames[f].state == RaceState::kFinished && frames[f - 1].state == RaceState::kRacing) {
            EXPECT_EQ(frames[f].finishTime, frames[f].raceClock);
            EXPECT_GE(frames[f].finishTime, end.finishCrossing);
        }
    }
}

class RaceStatusTest : public ::testing::Test {
protected:
    const std::string demo_ = kAppDir + "/demo.keys";
    const std::string walls_ = ZV_WALLS_KEYS;
};

TEST_F(RaceStatusTest, TheDemoWithoutAGhostIsTheRecordItSaves) {
    const std::string dir = FreshFolder("demo-alone");
    const std::vector<RaceStatus> frames = Play(demo_, dir);
    // Read after the race, because the race itself writes this file.
    const Record record = ReadRecordFile(dir + "/track1.tim");
    ExpectRaceAgreesWith(frames, record, "demo");
    const RaceStatus& end = Last(frames);
    EXPECT_EQ(end.winner, RaceWinner::kCar);
    EXPECT_EQ(end.recordSave, RecordSave::kWritten);
    EXPECT_EQ(end.ghostRuns, 0);
    EXPECT_EQ(end.ghostFinish, 0);
    EXPECT_EQ(end.lap, zvrecord::kLaps);
    // Collected over the whole race: each input and effect must show up in at least one frame,
    // while a wall contact may show up in none.
    bool wall = false, geared = false, revved = false, throttled = false, steered = false;
    for (const RaceStatus& s : frames) {
        EXPECT_EQ(s.ghostSplitTime, 0);
        wall = wall || s.wallContact;
        geared = geared || s.gear >= 2;
        // Engine speed is in 1/65536 units as well, so this is 5000; a throttle of 65536 is 1.0.
        revved = revved || s.rpm > 5000 * 65536;
        throttled = throttled || s.throttle == 65536;
        steered = steered || s.steering != 0;
        // The clock stands at the countdown's start until the title is left.
        if (s.state == RaceState::kTitle) {
            // -458752 is -7 * 65536, seven seconds before the start.
            EXPECT_EQ(s.raceClock, -458752);
        }
        // Nothing may be reported as saved before the race is over.
        if (s.state != RaceState::kFinished) {
            EXPECT_EQ(s.recordSave, RecordSave::kNone);
        }
    }
    EXPECT_FALSE(wall) << "the demo touches no wall";
    EXPECT_TRUE(geared && revved && throttled && steered);
}

TEST_F(RaceStatusTest, AgainstAnotherRacesGhostTheGapAtEveryPlaneIsTheRecordsDifference) {
    const std::string dir = FreshFolder("walls-then-demo");
    const std::vector<RaceStatus> wallsRace = Play(walls_, dir);
    // Has to be read before the second race, which replaces the file with the demo's record.
    const Record walls = ReadRecordFile(dir + "/track1.tim");
    ExpectRaceAgreesWith(wallsRace, walls, "walls");
    int wallFrames = 0;
    for (const RaceStatus& s : wallsRace) wallFrames += s.wallContact;
    EXPECT_GT(wallFrames, 10) << "the walls race scrapes the walls";

    const std::vector<RaceStatus> frames = Play(demo_, dir);
    const Record demo = ReadRecordFile(dir + "/track1.tim");
    ExpectRaceAgreesWith(frames, demo, "demo against the walls ghost");
    int gaps = 0;
    for (const RaceStatus& s : frames) {
        // Holds from the first frame on: the ghost's finish is known before the race starts.
        EXPECT_EQ(s.ghostRuns, 1);
        EXPECT_EQ(s.ghostFinish, walls.report.finish);
        if (s.splitIndex < 0) continue;
        const size_t i = static_cast<size_t>(s.splitIndex);
        EXPECT_EQ(s.ghostSplitTime, walls.times[i]) << "element " << i;
        // The gap a display would show is exactly the difference of the two records at that plane.
        EXPECT_EQ(s.splitTime - s.ghostSplitTime, demo.times[i] - walls.times[i]);
        if (s.lap > 0) {
            // The element of the line that ended the latest lap: with ten segments, lap 2 ends at
            // element 20.
            const size_t line = static_cast<size_t>(s.lap) * static_cast<size_t>(s.segmentCount);
            EXPECT_EQ(s.ghostLapLineTime, walls.times[line]);
        }
        ++gaps;
    }
    EXPECT_GT(gaps, 1000);
    const RaceStatus& end = Last(frames);
    EXPECT_EQ(end.winner, RaceWinner::kCar);
    EXPECT_EQ(end.recordSave, RecordSave::kWritten);
    // The demo is the quicker race, which is why it wins and its record takes the place of the
    // other.
    EXPECT_LT(end.finishCrossing, walls.report.finish);
}

TEST_F(RaceStatusTest, AgainstItsOwnGhostTheDemoLosesAndSavesNothing) {
    const std::string dir = FreshFolder("demo-twice");
    // Run only for the record it leaves behind; its statuses are not needed.
    Play(demo_, dir);
    // Kept as bytes, so that even a rewrite with a different layout would be noticed below.
    const std::string before = zvtest::ReadWholeFile(dir + "/track1.tim");
    const Record record = ReadRecordFile(dir + "/track1.tim");
    const std::vector<RaceStatus> frames = Play(demo_, dir);
    EXPECT_EQ(zvtest::ReadWholeFile(dir + "/track1.tim"), before);
    ASSERT_FALSE(frames.empty());
    const RaceStatus& end = Last(frames);
    EXPECT_EQ(end.state, RaceState::kFinished);
    EXPECT_EQ(end.winner, RaceWinner::kGhost);
    EXPECT_EQ(end.recordSave, RecordSave::kNone);
    // The race ends when the ghost finishes, before the car has crossed the line, so there is no
    // crossing to report and the last lap stays open.
    EXPECT_EQ(end.finishCrossing, 0);
    EXPECT_EQ(end.ghostFinish, record.report.finish);
    // The same race: the car is level with its ghost at every plane it reached.
    ASSERT_GE(end.splitIndex, 0);
    EXPECT_LT(end.lap, zvrecord::kLaps);
    EXPECT_EQ(end.splitTime, end.ghostSplitTime);
    // The car's last plane agrees with the record of the first run, so both runs were driven alike
    // up to there.
    EXPECT_EQ(end.splitTime, record.times[static_cast<size_t>(end.splitIndex)]);
}

TEST_F(RaceStatusTest, ARecordOfAnotherSizeOrNoneIsRefusedAndLeftAlone) {
    const std::string dir = FreshFolder("refused");
    zvsim::Handset handset;
    const zvsim::HandsetConfig config = zvtest::HeadlessConfig(kAppDir, dir);
    std::string error;
    ASSERT_TRUE(handset.Init(config, &error) && handset.LoadModule(AEEMod_Load, &error) &&
                handset.CreateApplet(&error))
        << error;
    IApplet* applet = handset.Applet();
    // No structure is passed at all, and the event must be refused.
    EXPECT_FALSE(applet->pvt->HandleEvent(applet, EVT_RACE_STATUS, 0, 0));
    // The size field has to match exactly: zero, one byte too few and one byte too many are all
    // refused.
    for (uint32_t size : {0u, static_cast<uint32_t>(sizeof(RaceStatus) - 1),
                          static_cast<uint32_t>(sizeof(RaceStatus) + 1)}) {
        RaceStatus status{};
        status.size = size;
        // A marker value that shows whether a refused request wrote to the structure anyway.
        status.raceClock = 12345;
        EXPECT_FALSE(applet->pvt->HandleEvent(applet, EVT_RACE_STATUS, 0,
                                              reinterpret_cast<AEELongParam>(&status)))
            << size;
        EXPECT_EQ(status.raceClock, 12345);
    }
    RaceStatus status;
    // After the refusals a proper request still works, and before any plane is crossed the split
    // index is -1.
    ASSERT_TRUE(handset.QueryStatus(&status));
    EXPECT_EQ(status.state, RaceState::kTitle);
    EXPECT_EQ(status.splitIndex, -1);
    // The event next to it is still nobody's.
    EXPECT_FALSE(applet->pvt->HandleEvent(applet, EVT_RACE_STATUS + 1, 0, 0));
    handset.Stop();
    handset.ReleaseApplet();
    handset.Release();
}

}  // namespace
