// SPDX-License-Identifier: MIT
// The record file: format, the strictly-faster rule, damaged files that must never
// become a ghost (and are replaced by the next finish), failed writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/LittleEndian.h"
#include "host/ModuleHeap.h"
#include "sim/files/FileSystem.h"
#include "tests/ghost/RaceFixture.h"

namespace zvtest {
namespace {

// A file that is missing or cannot be opened reads as an empty vector, so a comparison with stored
// bytes fails in the test instead of crashing.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so nothing of a longer old file survives. The temporary stream
// closes at the end of the statement, which puts the bytes on disk before the ghost reads them.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LapRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        race.StraightPath(10, Fx(10));
        // Must come before the loop below, because it sets up the split arrays that the loop
        // fills.
        race.BuildMesh();
        // A finished race: element i at time i seconds, offsets (i, 1.0 - i) raw.
        for (int i = 0; i < 31; ++i) {
            race.scene->splitTimes[i] = Fx(i);
            race.scene->splitOffsetX[i] = i;
            race.scene->splitOffsetY[i] = kOne - i;
        }
        // Equal to the time of element 30, the last of 3 laps x 10 frames + 1 = 31 elements.
        race.scene->raceClock = Fx(30);
    }
    std::string RecordPath() const { return race.dataDir + "/track1.tim"; }
    // A fresh ghost reads the file, as the next start would.
    bool Reload() {
        // Drops the arrays of an earlier load before the ghost is set up again. The result is true
        // even when there is no usable file, so tests ask HasRecord() separately.
        race.scene->ghost.FreeGhost();
        race.scene->ghost.InitGhost(race.scene);
        return race.scene->ghost.LoadLapRecord("track1");
    }

    RaceFixture race;
};

TEST_F(LapRecordTest, RoundTripWritesCountThenThreeArrays) {
    race.scene->SaveLapRecord();
    const std::vector<uint8_t> bytes = ReadFile(RecordPath());
    // 4 bytes of count plus three arrays of 31 four-byte values: 4 + 3 * 124 = 376.
    ASSERT_EQ(bytes.size(), 376u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{31, 0, 0, 0}));

    ASSERT_TRUE(Reload());
    const GhostCar& ghost = race.scene->ghost;
    ASSERT_TRUE(ghost.HasRecord());
    EXPECT_EQ(ghost.recordCount, 31);
    // Element 0 always reads the start line centre, 1.0 up, at time 0.
    EXPECT_EQ(ghost.recordTimes[0], 0);
    EXPECT_EQ(ghost.recordOffsetX[0], 0);
    EXPECT_EQ(ghost.recordOffsetY[0], kOne);
    for (int i = 1; i < 31; ++i) {
        EXPECT_EQ(ghost.recordTimes[i], Fx(i));
        EXPECT_EQ(ghost.recordOffsetX[i], i);
        EXPECT_EQ(ghost.recordOffsetY[i], kOne - i);
    }
}

TEST_F(LapRecordTest, OnlyAStrictlyFasterRaceReplacesTheRecord) {
    race.scene->SaveLapRecord();
    ASSERT_TRUE(Reload());
    const std::vector<uint8_t> stored = ReadFile(RecordPath());

    race.scene->splitTimes[1] = Fx(99);  // would show in the file if it were written
    race.scene->raceClock = Fx(30);      // a tie with the stored finish
    race.scene->SaveLapRecord();
    EXPECT_EQ(ReadFile(RecordPath()), stored);

    race.scene->raceClock = Fx(30) - 1;  // one raw unit faster
    race.scene->SaveLapRecord();
    EXPECT_NE(ReadFile(RecordPath()), stored);
}

TEST_F(LapRecordTest, NoFileIsNoGhostAndTheFirstRaceIsSaved) {
    // Taken while the ghost holds no record, so an equal count after Reload() means that no record
    // arrays were left allocated.
    const int before = race.helpers.LiveBlocks();
    ASSERT_TRUE(Reload());
    EXPECT_FALSE(race.scene->ghost.HasRecord());
    EXPECT_EQ(race.helpers.LiveBlocks(), before);
    race.scene->SaveLapRecord();
    EXPECT_EQ(ReadFile(RecordPath()).size(), 376u);
}

TEST_F(LapRecordTest, DamagedFilesAreNoRecordAndTheNextFinishReplacesThem) {
    race.scene->SaveLapRecord();
    const std::vector<uint8_t> good = ReadFile(RecordPath());

    std::vector<uint8_t> wrongCount;  // a record of a track with 9 frames
    // 28 = 3 laps x 9 frames + 1. The length agrees with this count, so only the comparison with
    // the current track's 31 elements can reject it.
    zvsim::AppendLe32(&wrongCount, 28);
    wrongCount.resize(4 + 12 * 28);
    std::vector<uint8_t> negative;
    // Keeps the full length of a good file, so the count itself has to be refused.
    zvsim::AppendLe32(&negative, -5);
    negative.resize(376);
    // Four bytes only. At 12 bytes an element this count asks for far more than 32 bits can hold,
    // so a size computed from it in 32 bits would wrap.
    std::vector<uint8_t> huge;
    zvsim::AppendLe32(&huge, 0x7FFFFFFF);
    // The right length with a fixed seed, so each run tests the same bytes.
    std::vector<uint8_t> noise(376);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"half a count", {31, 0}},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"one byte long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"another track's count", wrongCount},
        {"negative count", negative},
        {"huge count", huge},
        {"random bytes", noise},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(RecordPath(), c.bytes);
        const int before = race.helpers.LiveBlocks();
        ASSERT_TRUE(Reload());
        EXPECT_FALSE(race.scene->ghost.HasRecord());
        EXPECT_EQ(race.helpers.LiveBlocks(), before);  // nothing allocated from the count
        race.scene->raceClock = Fx(500);               // slower than anything stored
        race.scene->SaveLapRecord();
        // The slow clock of 500 s leaves no trace in the file: the split arrays are unchanged
        // since the first save, so the bytes match the good record again.
        EXPECT_EQ(ReadFile(RecordPath()), good);
    }
}

TEST_F(LapRecordTest, AFailedWriteKeepsTheOldRecord) {
    race.scene->SaveLapRecord();
    const std::vector<uint8_t> stored = ReadFile(RecordPath());
    ASSERT_TRUE(Reload());
    race.scene->splitTimes[5] = Fx(77);
    // 10 s beats the stored 30 s, so the race qualifies for saving and only the failed write can
    // keep the old bytes.
    race.scene->raceClock = Fx(10);
    for (int failing = 1; failing <= 4; ++failing) {  // count, times, x, y
        SCOPED_TRACE(failing);
        // A new fault for each pass makes a different write call fail: first the count, then each
        // array in turn.
        zvsim::FileFaults faults;
        faults.failWriteCall = failing;
        zvsim::SetFileFaults(faults);
        race.scene->SaveLapRecord();
        zvsim::ClearFileFaults();
        EXPECT_EQ(ReadFile(RecordPath()), stored);
    }
}

TEST_F(LapRecordTest, NoFreeSpaceIsReportedAndTheWriteStillRuns) {
    zvsim::FileFaults faults;
    faults.reportNoFreeSpace = true;
    zvsim::SetFileFaults(faults);
    race.scene->SaveLapRecord();
    zvsim::ClearFileFaults();
    // Compares the whole log, so the message must appear once and nothing else may be logged.
    EXPECT_EQ(race.helpers.lines, (std::vector<std::string>{" ***** No freespace left on device "}));
    EXPECT_EQ(ReadFile(RecordPath()).size(), 376u);
}

TEST_F(LapRecordTest, NoFileManager) {
    race.shell.FailCreate(AEECLSID_FILEMGR);
    race.scene->SaveLapRecord();
    // Checked before Reload(), so the single line belongs to the save alone.
    EXPECT_EQ(race.helpers.lines, (std::vector<std::string>{" ***** Couldn't create IFILEMGR interface."}));
    EXPECT_FALSE(Reload());  // the game cannot start without its file manager
}

TEST_F(LapRecordTest, OutOfMemoryWhileLoadingFreesTheGhost) {
    race.scene->SaveLapRecord();
    Reload();
    race.scene->ghost.FreeGhost();
    race.scene->ghost.InitGhost(race.scene);
    // Gives the ghost a mesh block of its own, to show that a failed load frees more than the
    // record arrays. It must exist before the blocks are counted.
    race.scene->ghost.mesh.indices = zv::NewArray<uint16_t>(3);
    const int before = race.helpers.LiveBlocks();
    race.helpers.FailAllocation(2);  // the second record array
    EXPECT_FALSE(race.scene->ghost.LoadLapRecord("track1"));
    EXPECT_FALSE(race.scene->ghost.HasRecord());
    EXPECT_EQ(race.scene->ghost.mesh.indices, nullptr);
    // With N blocks before, the first record array makes N + 1 and the second fails. Freeing that
    // array and the indices leaves N - 1.
    EXPECT_EQ(race.helpers.LiveBlocks(), before - 1);
}

}  // namespace
}  // namespace zvtest
