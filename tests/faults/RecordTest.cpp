// SPDX-License-Identifier: MIT
// Damaged record files (track1.tim): too short, too long, a K that does not fit
// the track, a negative K, random bytes. The game starts with no ghost and the
// next finish replaces the file with a whole record. And a crash at each step of
// the save leaves the old record or the new one, never a mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "sim/files/FileSystem.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

// A record of K elements: times rising by `step`, offsets (k, 1.0).
Bytes Record(int32_t k, int32_t count, Fixed step) {
    Bytes b;
    zvsim::AppendLe32(&b, k);
    for (int32_t i = 0; i < count; ++i) zvsim::AppendLe32(&b, i * step);
    for (int32_t i = 0; i < count; ++i) zvsim::AppendLe32(&b, i);
    for (int32_t i = 0; i < count; ++i) zvsim::AppendLe32(&b, 65536);
    return b;
}

// Fills the split arrays as a race of `step` per element would, then saves the way
// the finish does; the file is written when the file object is released.
void FinishAndSave(Rig& rig, Fixed step) {
    RaceScene* s = rig.Scene();
    const int32_t count = s->lapCount * s->segmentCount + 1;
    for (int32_t i = 0; i < count; ++i) {
        s->splitTimes[i] = i * step;
        s->splitOffsetX[i] = -i;
        s->splitOffsetY[i] = 65536;
    }
    s->raceClock = (count - 1) * step;
    s->finished = 1;
    s->finishTime = s->raceClock;
    s->winnerPosition = &s->car.position;
    s->SaveLapRecord();
}

TEST(DamagedRecord, NoGhostAndTheNextFinishReplacesTheFile) {
    ZV_REQUIRE_SCENE();
    int32_t frames = 0;
    {
        Rig probe;
        ASSERT_TRUE(probe.Start());
        frames = probe.Scene()->segmentCount;
    }
    const int32_t k = 3 * frames + 1;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"three bytes", {31, 0, 0}},
        {"K alone", Record(k, 0, 0)},
        {"one element short", [&] { Bytes b = Record(k, k, 65536); b.pop_back(); return b; }()},
        {"one element long", [&] { Bytes b = Record(k, k, 65536); zvsim::AppendLe32(&b, 0); return b; }()},
        {"K of another track", Record(k - 3, k - 3, 65536)},
        {"K one more than the elements", Record(k + 1, k, 65536)},
        {"negative K", Record(-k, k, 65536)},
        {"K = INT32_MIN", Record(INT32_MIN, k, 65536)},
        {"random bytes", [&] {
             Bytes b(4 + 12 * static_cast<size_t>(k));
             uint32_t x = 2463534242u;
             for (uint8_t& c : b) c = static_cast<uint8_t>((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_TRUE(WriteFileBytes(rig.dataDir + "/track1.tim", c.bytes));
        ASSERT_TRUE(rig.Start()) << c.what;
        EXPECT_FALSE(rig.Scene()->ghost.HasRecord()) << c.what;
        rig.RunFrames(3);
        FinishAndSave(rig, 65536);
        rig.RunFrames(20);
        rig.Stop();
        rig.ExpectClean(c.what);
        const Bytes saved = ReadFileBytes(rig.dataDir + "/track1.tim");
        ASSERT_EQ(saved.size(), 4 + 12 * static_cast<size_t>(k)) << c.what;
        int32_t savedK;
        std::memcpy(&savedK, saved.data(), 4);
        EXPECT_EQ(savedK, k) << c.what;
        // The new record is the next start's ghost.
        Rig next(BuiltContent(), rig.dataDir);
        ASSERT_TRUE(next.Start()) << c.what;
        EXPECT_TRUE(next.Scene()->ghost.HasRecord()) << c.what;
        EXPECT_EQ(next.Scene()->ghost.recordCount, k) << c.what;
        next.Stop();
    }
}

// Two games on one data folder: what the finish compares with is the record on disk
// when it saves, not the one read at start-up.
TEST(DamagedRecord, TheSaveComparesWithTheRecordOnDiskNow) {
    ZV_REQUIRE_SCENE();
    Bytes fastRecord;
    {
        Rig fast;
        ASSERT_TRUE(fast.Start());
        FinishAndSave(fast, 2 * 65536);
        fast.Stop();
        fastRecord = ReadFileBytes(fast.dataDir + "/track1.tim");
    }
    ASSERT_FALSE(fastRecord.empty());
    // A game that started with no record finishes after another game saved a faster race
    // in the same folder: it keeps its hands off.
    {
        Rig slow;
        ASSERT_TRUE(slow.Start());
        ASSERT_TRUE(WriteFileBytes(slow.dataDir + "/track1.tim", fastRecord));
        FinishAndSave(slow, 3 * 65536);
        slow.Stop();
        EXPECT_EQ(ReadFileBytes(slow.dataDir + "/track1.tim"), fastRecord);
    }
    // A faster one still replaces it.
    {
        Rig faster;
        ASSERT_TRUE(faster.Start());
        ASSERT_TRUE(WriteFileBytes(faster.dataDir + "/track1.tim", fastRecord));
        FinishAndSave(faster, 65536);
        faster.Stop();
        const Bytes saved = ReadFileBytes(faster.dataDir + "/track1.tim");
        EXPECT_NE(saved, fastRecord);
        EXPECT_EQ(saved.size(), fastRecord.size());
    }
    // A damaged record on disk is no record to beat.
    {
        Rig later;
        ASSERT_TRUE(later.Start());
        Bytes damaged = fastRecord;
        damaged.resize(damaged.size() / 2);
        ASSERT_TRUE(WriteFileBytes(later.dataDir + "/track1.tim", damaged));
        FinishAndSave(later, 3 * 65536);
        later.Stop();
        EXPECT_EQ(ReadFileBytes(later.dataDir + "/track1.tim").size(), fastRecord.size());
    }
}

// A clock stopped at its top is no race time: nothing is saved from it.
TEST(DamagedRecord, NoRecordFromAStoppedClock) {
    ZV_REQUIRE_SCENE();
    Rig stopped;
    ASSERT_TRUE(stopped.Start());
    RaceScene* s = stopped.Scene();
    const int32_t count = s->lapCount * s->segmentCount + 1;
    for (int32_t i = 0; i < count; ++i) s->splitTimes[i] = i * 65536;
    s->raceClock = INT32_MAX;
    s->finished = 1;
    s->SaveLapRecord();
    stopped.Stop();
    EXPECT_TRUE(ReadFileBytes(stopped.dataDir + "/track1.tim").empty());
}

TEST(DamagedRecord, ACrashAtEachStepOfTheSaveLeavesTheOldOrTheNewRecord) {
    ZV_REQUIRE_SCENE();
    // The old record: a slow race; the new one: a faster one, so it is saved.
    std::string folder;
    Bytes oldRecord;
    {
        Rig rig;
        ASSERT_TRUE(rig.Start());
        FinishAndSave(rig, 3 * 65536);
        rig.Stop();
        folder = rig.dataDir;
        oldRecord = ReadFileBytes(folder + "/track1.tim");
    }
    ASSERT_FALSE(oldRecord.empty());
    // The new record: the faster race saved over the old one without a crash.
    Bytes newRecord;
    {
        const std::string dir = MakeTempDir("nocrash");
        ASSERT_TRUE(WriteFileBytes(dir + "/track1.tim", oldRecord));
        Rig rig(BuiltContent(), dir);
        ASSERT_TRUE(rig.Start());
        FinishAndSave(rig, 2 * 65536);
        rig.Stop();
        newRecord = ReadFileBytes(dir + "/track1.tim");
    }
    ASSERT_NE(newRecord, oldRecord);
    ASSERT_EQ(newRecord.size(), oldRecord.size());
    for (zvsim::CommitStep step : {zvsim::CommitStep::kFlushed, zvsim::CommitStep::kClosed,
                                   zvsim::CommitStep::kRenamed, zvsim::CommitStep::kDirSynced}) {
        const std::string dir = MakeTempDir("crash");
        ASSERT_TRUE(WriteFileBytes(dir + "/track1.tim", oldRecord));
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The writer: dies at the step, as a crash would, without any clean-up.
            Rig rig(BuiltContent(), dir);
            if (!rig.Start()) _exit(3);
            zvsim::FileFaults faults;
            faults.onCommitStep = [step](zvsim::CommitStep at) {
                if (at == step) _exit(0);
            };
            zvsim::SetFileFaults(faults);
            FinishAndSave(rig, 2 * 65536);
            _exit(2);  // the step never came
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the save went through step " << static_cast<int>(step);
        const Bytes after = ReadFileBytes(dir + "/track1.tim");
        EXPECT_TRUE(after == oldRecord || after == newRecord)
            << "a crash at step " << static_cast<int>(step) << " left " << after.size() << " bytes";
        // Before the rename the old record stays; from the rename on it is the new one.
        EXPECT_EQ(after == newRecord, step == zvsim::CommitStep::kRenamed ||
                                          step == zvsim::CommitStep::kDirSynced)
            << "step " << static_cast<int>(step);
        // Whatever is there loads as a whole record at the next start.
        Rig next(BuiltContent(), dir);
        ASSERT_TRUE(next.Start());
        EXPECT_TRUE(next.Scene()->ghost.HasRecord()) << "step " << static_cast<int>(step);
        next.Stop();
        next.ExpectClean("after a crash at step " + std::to_string(static_cast<int>(step)));
    }
}

}  // namespace
}  // namespace faults
