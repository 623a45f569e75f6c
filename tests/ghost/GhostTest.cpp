// SPDX-License-Identifier: MIT
// The ghost's replay: blending between keys, the heading, several keys in one
// update, the finish, and passing over the closing elements that a race never records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/ModuleHeap.h"
#include "tests/ghost/RaceFixture.h"

namespace zvtest {
namespace {

class GhostTest : public ::testing::Test {
protected:
    // A record of `count` elements on the current path, all times and offsets 0.
    void GiveRecord(int count) {
        GhostCar& ghost = race.scene->ghost;
        ghost.recordCount = count;
        ghost.recordTimes = zv::NewArray<Fixed>(count);
        ghost.recordOffsetX = zv::NewArray<Fixed>(count);
        ghost.recordOffsetY = zv::NewArray<Fixed>(count);
        ghost.recordOffsetY[0] = kOne;
    }
    void Key(int k, Fixed time, Fixed x, Fixed y) {
        race.scene->ghost.recordTimes[k] = time;
        race.scene->ghost.recordOffsetX[k] = x;
        race.scene->ghost.recordOffsetY[k] = y;
    }
    bool UpdateAt(Fixed clock) {
        race.scene->raceClock = clock;
        return race.scene->ghost.UpdateGhost();
    }

    RaceFixture race;
    GhostCar& ghost = race.scene->ghost;
};

TEST_F(GhostTest, WithoutARecordNothingMovesOrIsDrawn) {
    race.StraightPath(10, Fx(10));
    EXPECT_FALSE(UpdateAt(Fx(1)));
    EXPECT_EQ(ghost.position, Vector3(0, 0, kOne));
    ghost.DrawGhost();
    EXPECT_EQ(race.shell.gl.calls.size(), 0u);
}

TEST_F(GhostTest, BlendsHalfwayBetweenTheStartAndTheFirstKey) {
    race.StraightPath(10, Fx(10));
    GiveRecord(31);
    Key(1, Fx(2), 0, kOne);  // frame 1 centre, 1.0 above the path
    for (int k = 2; k < 31; ++k) Key(k, Fx(100 + k), 0, kOne);
    EXPECT_FALSE(UpdateAt(Fx(1)));
    EXPECT_EQ(ghost.prevIndex, 0);
    EXPECT_EQ(ghost.nextIndex, 1);
    EXPECT_EQ(ghost.prevKey, Vector3(0, 0, kOne));
    EXPECT_EQ(ghost.nextKey, Vector3(Fx(10), 0, kOne));
    EXPECT_EQ(ghost.position, Vector3(Fx(5), 0, kOne));
}

TEST_F(GhostTest, HeadingTurnsHalfwayTowardEachNewDirection) {
    race.StraightPath(10, Fx(10));
    race.SetFrame(1, Vector3(0, Fx(5), 0));  // key 1 lies straight to the left of key 0
    GiveRecord(31);
    Key(1, Fx(2), 0, kOne);
    for (int k = 2; k < 31; ++k) Key(k, Fx(100 + k), 0, kOne);
    UpdateAt(Fx(1));
    EXPECT_EQ(ghost.heading, Vector3(32768, 32768, 0));
    UpdateAt(Fx(1) + 100);  // no key passed: the heading stays
    EXPECT_EQ(ghost.heading, Vector3(32768, 32768, 0));
}

TEST_F(GhostTest, ThreeKeysInOneUpdateTurnOnceWithTheLastPair) {
    race.StraightPath(10, Fx(10));
    GiveRecord(31);
    for (int k = 1; k < 31; ++k) Key(k, Fx(k), 0, kOne);
    UpdateAt(Fx(3) + 32768);  // passes elements 0, 1, 2 and 3
    EXPECT_EQ(ghost.prevIndex, 3);
    EXPECT_EQ(ghost.nextIndex, 4);
    EXPECT_EQ(ghost.prevKey, Vector3(Fx(30), 0, kOne));
    EXPECT_EQ(ghost.nextKey, Vector3(Fx(40), 0, kOne));
    // One turn toward +x from (1, 0, 0) leaves it (1, 0, 0).
    EXPECT_EQ(ghost.heading, Vector3(kOne, 0, 0));
    EXPECT_EQ(ghost.position, Vector3(Fx(35), 0, kOne));
}

TEST_F(GhostTest, TheUpdateThatReachesTheFinishReturnsTrue) {
    race.StraightPath(10, Fx(10));
    GiveRecord(31);
    for (int k = 1; k < 31; ++k) Key(k, Fx(k), 0, kOne);
    EXPECT_FALSE(UpdateAt(Fx(30) - 1));
    const Vector3 last = ghost.position;
    EXPECT_TRUE(UpdateAt(Fx(30)));
    EXPECT_EQ(ghost.prevIndex, 31);
    EXPECT_EQ(ghost.heading, Vector3(kOne, 0, 0));
    EXPECT_EQ(ghost.position, last);
}

TEST_F(GhostTest, PassesOverTheClosingElementThatIsNeverRecorded) {
    race.StraightPath(10, Fx(10));
    GiveRecord(31);
    for (int k = 1; k < 31; ++k) Key(k, Fx(k), 0, kOne);
    Key(9, 0, 0, 0);  // the closing frame of lap 0: never recorded
    UpdateAt(Fx(8) + 32768);
    EXPECT_EQ(ghost.prevIndex, 8);
    EXPECT_EQ(ghost.nextIndex, 10);
    EXPECT_EQ(ghost.nextKey, Vector3(0, 0, kOne));  // element 10: the start line again
    // Halfway in time from 8 s to 10 s, so a quarter of the way from frame 8 to the line.
    EXPECT_EQ(ghost.position, Vector3(Fx(60), 0, kOne));
    UpdateAt(Fx(10));
    EXPECT_EQ(ghost.prevIndex, 10);
    EXPECT_EQ(ghost.nextIndex, 11);
}

TEST_F(GhostTest, DrawsUnlitAndTranslucentAlongItsHeading) {
    race.StraightPath(10, Fx(10));
    GiveRecord(31);
    ghost.position = Vector3(Fx(3), Fx(2), kOne);
    ghost.heading = Vector3(0, kOne, 0);  // nose toward +y: its left is -x
    RecordingGL& gl = race.shell.gl;
    gl.state.enabled.insert(GL_LIGHTING);
    GlState before = gl.state;
    ghost.DrawGhost();
    // It leaves lighting off, as the sky before it does, and everything else as it was.
    before.enabled.erase(GL_LIGHTING);
    before.blendSrc = GL_SRC_ALPHA;
    before.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    EXPECT_EQ(gl.state, before);
    const GlCall* model = gl.First("glMultMatrixx");
    ASSERT_NE(model, nullptr);
    Fixed m[16];
    std::memcpy(m, model->data.data(), sizeof m);
    const Fixed expected[16] = {0, kOne, 0, 0, -kOne, 0, 0, 0, 0, 0, kOne, 0, Fx(3), Fx(2), kOne, kOne};
    EXPECT_TRUE(std::equal(m, m + 16, expected));
    // At its draw: unlit, blended by its alpha, half covering, no depth written.
    const std::vector<const GlCall*> draws = gl.Draws();
    ASSERT_EQ(draws.size(), 1u);
    const GlState& at = draws[0]->drawState;
    EXPECT_FALSE(at.IsEnabled(GL_LIGHTING));
    EXPECT_TRUE(at.IsEnabled(GL_BLEND));
    EXPECT_EQ(at.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(at.blendDst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(at.depthMask);
    EXPECT_EQ(at.color[3], 32768);
}

}  // namespace
}  // namespace zvtest
