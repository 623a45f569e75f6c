// SPDX-License-Identifier: MIT
// Every module-heap allocation of start-up and of a race, failed in turn: once
// (the k-th call only) and from k on (the k-th and every later one). Creation
// either fails with nothing left over, or goes on without what it could not
// load (a texture decode is the only allocation start-up can do without); the
// heap is empty after release and no block is freed twice (the counted heap
// fails the test on that), and under the sanitizer build nothing is read or
// written out of bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

// Allocations a clean start-up makes, AEEMod_Load's module object included.
uint32_t CountStartUpAllocations() {
    Rig rig;
    EXPECT_TRUE(rig.Start());
    const uint32_t count = rig.helpers.allocCalls;
    rig.Stop();
    rig.ExpectClean("clean start-up");
    return count;
}

// Failed assertions of the running test so far.
int FailureCount() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
    return failed;
}

int ZeroSlots(const Rig& rig) {
    int zero = 0;
    for (const auto& slot : rig.TextureSlots()) zero += slot.second == 0;
    return zero;
}

TEST(AllocationSweep, EveryStartUpAllocationFailedOnceAndFromThereOn) {
    ZV_REQUIRE_SCENE();
    const uint32_t total = CountStartUpAllocations();
    ASSERT_GT(total, 0u);
    int survived = 0;
    int failedStarts = 0;
    int degradedStarts = 0;
    for (bool fromKOn : {false, true}) {
        for (uint32_t k = 1; k <= total; ++k) {
            const std::string context =
                "allocation " + std::to_string(k) + (fromKOn ? " and later" : " alone") + " failing";
            const int failuresBefore = FailureCount();
            {
                Rig rig;
                rig.helpers.FailAllocation(k, fromKOn);
                const bool created = rig.Start();
                EXPECT_GE(rig.helpers.failedAllocs, 1u) << context;
                if (k == 1) {
                    EXPECT_EQ(rig.loadResult, 2) << context << ": AEEMod_Load has no memory";
                }
                if (created) {
                    // Only a texture can be done without: exactly one slot stays 0.
                    EXPECT_FALSE(fromKOn) << context << ": the path arrays come after every texture";
                    EXPECT_EQ(ZeroSlots(rig), 1) << context;
                    rig.RunFrames(3);
                    ++degradedStarts;
                } else {
                    ++failedStarts;
                }
                rig.Stop();
                rig.ExpectClean(context);
            }
            if (FailureCount() == failuresBefore) ++survived;
        }
    }
    std::printf("start-up: %d of %u fault points survived (%u allocations, once and from k on): "
                "%d creations failed cleanly, %d went on without one texture\n",
                survived, 2 * total, total, failedStarts, degradedStarts);
    EXPECT_EQ(survived, static_cast<int>(2 * total));
}

// The allocations after start-up up to the end of a race: the finish view loads
// the result image (generic.bar 5011) and retries it every frame while it is 0.
TEST(AllocationSweep, EveryAllocationOfTheFinishFailedOnceAndFromThereOn) {
    ZV_REQUIRE_SCENE();
    const uint32_t startUp = CountStartUpAllocations();
    uint32_t raceAllocs = 0;
    {
        Rig rig;
        ASSERT_TRUE(rig.Start());
        rig.RunFrames(1);
        rig.ForceFinish();
        rig.RunFrames(30);
        raceAllocs = rig.helpers.allocCalls - startUp;
        EXPECT_NE(rig.Scene()->resultTexture, 0u);
        rig.Stop();
        rig.ExpectClean("clean finish");
    }
    ASSERT_GT(raceAllocs, 0u) << "the result image is decoded at the finish";
    int survived = 0;
    for (bool fromKOn : {false, true}) {
        for (uint32_t j = 1; j <= raceAllocs; ++j) {
            const std::string context = "race allocation " + std::to_string(j) +
                                        (fromKOn ? " and later" : " alone") + " failing";
            const int failuresBefore = FailureCount();
            {
                Rig rig;
                rig.helpers.FailAllocation(startUp + j, fromKOn);
                ASSERT_TRUE(rig.Start()) << context;
                rig.RunFrames(1);
                rig.ForceFinish();
                rig.RunFrames(30);
                EXPECT_GE(rig.helpers.failedAllocs, 1u) << context;
                // Once: the next frame of the finish view loads it; from k on: never.
                if (fromKOn) {
                    EXPECT_EQ(rig.Scene()->resultTexture, 0u) << context;
                } else {
                    EXPECT_NE(rig.Scene()->resultTexture, 0u) << context;
                }
                rig.Stop();
                rig.ExpectClean(context);
            }
            if (FailureCount() == failuresBefore) ++survived;
        }
    }
    std::printf("race: %d of %u fault points survived (%u allocations after start-up)\n", survived,
                2 * raceAllocs, raceAllocs);
    EXPECT_EQ(survived, static_cast<int>(2 * raceAllocs));
}

}  // namespace
}  // namespace faults
