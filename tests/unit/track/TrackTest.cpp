// SPDX-License-Identifier: MIT
// The track block: the wrapped lookups, the frame matrix, the road mesh with its
// split arrays, FreeTrack, and LoadTrack on good and damaged path resources.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "common/LittleEndian.h"
#include "race/RaceScene.h"
#include "host/ModuleHeap.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TrackSetup.h"
#include "track/Track.h"

namespace {

constexpr Fixed kOne = 65536;

struct Frames {
    std::vector<Vector3> positions, ups, forwards;
};

// A straight level road along +x with frames spacing metres apart.
Frames StraightFrames(int n, Fixed spacing) {
    Frames f;
    for (int i = 0; i < n; ++i) {
        f.positions.emplace_back(i * spacing, 0, 0);
        f.ups.emplace_back(0, 0, kOne);
        f.forwards.emplace_back(kOne, 0, 0);
    }
    return f;
}

// Out along +x and back again, so that frame n - 2 lies next to frame 0 as on a closed
// loop; the last frame lies on frame 0.
Frames OutAndBack(int n, Fixed spacing) {
    Frames f = StraightFrames(n, spacing);
    for (int i = 0; i < n; ++i) f.positions[static_cast<size_t>(i)].x = std::min(i, n - 1 - i) * spacing;
    return f;
}

// The payload: N and the three arrays.
constexpr int32_t kFrameCount = INT32_MIN;  // write the number of frames given

std::vector<uint8_t> PathPayload(const Frames& f, int32_t count = kFrameCount) {
    std::vector<uint8_t> block;
    zvsim::AppendLe32(&block, count != kFrameCount ? count : static_cast<int32_t>(f.positions.size()));
    for (const auto* list : {&f.positions, &f.ups, &f.forwards})
        for (const Vector3& v : *list) {
            zvsim::AppendLe32(&block, v.x);
            zvsim::AppendLe32(&block, v.y);
            zvsim::AppendLe32(&block, v.z);
        }
    return block;
}

// The scene as the applet makes it: zero-filled from the module heap, then set up
// the way Init leaves the track block before LoadTrack.
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = zv::NewObject<RaceScene>();
        ASSERT_NE(scene_, nullptr);
        scene_->shell = shell_.Shell();
        ASSERT_TRUE(zvtest::PrepareTrackBlock(scene_));
        baseline_ = heap_.LiveBlocks() - 1;  // everything but the profile
        shell_.resHeader = 4;
    }
    void TearDown() override {
        scene_->FreeTrack();
        zv::DeleteObject(scene_);
        EXPECT_EQ(heap_.LiveBlocks(), 0);
        EXPECT_EQ(shell_.LiveResBlocks(), 0);
    }
    void PutPath(std::vector<uint8_t> payload) {
        shell_.AddResource("track1.bar", 5008, std::move(payload));
    }
    // How many times the path was asked for and served.
    int PathLoads() const {
        int n = 0;
        for (const zvtest::ResourceLoad& load : shell_.resLoads)
            if (load.id == 5008 && load.served) ++n;
        return n;
    }
    uint32_t BlockSize(const void* block) const { return heap_.blocks.at(const_cast<void*>(block)).size; }
    // Fills the path arrays directly, as LoadTrack's copy would.
    void SetFrames(const Frames& f) {
        const int32_t n = static_cast<int32_t>(f.positions.size());
        scene_->segmentCount = n;
        scene_->pathPositions = zv::NewArray<Vector3>(n);
        scene_->pathUps = zv::NewArray<Vector3>(n);
        scene_->pathForwards = zv::NewArray<Vector3>(n);
        for (int32_t i = 0; i < n; ++i) {
            scene_->pathPositions[i] = f.positions[i];
            scene_->pathUps[i] = f.ups[i];
            scene_->pathForwards[i] = f.forwards[i];
        }
    }
    int TrackBlocks() const { return heap_.LiveBlocks() - baseline_; }

    zvtest::FakeHelpers heap_;
    zvtest::FakeShell shell_;
    RaceScene* scene_ = nullptr;
    int baseline_ = 0;
};

TEST_F(TrackTest, LookupsWrapWithPeriodNMinusOne) {
    Frames f;
    for (int i = 0; i < 10; ++i) {
        f.positions.emplace_back(i, 0, 0);
        f.ups.emplace_back(0, i, 0);
        f.forwards.emplace_back(0, 0, i);
    }
    SetFrames(f);
    const struct { int32_t index, frame; } cases[] = {
        {0, 0}, {1, 1}, {8, 8}, {9, 0}, {10, 1}, {17, 8}, {18, 0}, {27, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(&scene_->GetPathPosition(c.index), &scene_->pathPositions[c.frame]);
        EXPECT_EQ(scene_->GetPathUp(c.index).y, c.frame);
        EXPECT_EQ(scene_->GetPathForward(c.index).z, c.frame);
    }
}

TEST(FrameMatrix, MapsTheProfileOfAnEastboundFrame) {
    const Matrix4 m = FrameMatrix(Vector3(10 * kOne, 0, 0), Vector3(0, 0, kOne), Vector3(kOne, 0, 0));
    EXPECT_EQ(m.TransformPoint(Vector3(-8 * kOne, kOne, 0)), Vector3(10 * kOne, 8 * kOne, kOne));
    EXPECT_EQ(m.TransformPoint(Vector3(8 * kOne, kOne, 0)), Vector3(10 * kOne, -8 * kOne, kOne));
    // Columns right = -(U x F), U, F, P; last row 0, 0, 0, 1.
    const Fixed expected[16] = {0, -kOne, 0, 0,  0, 0, kOne, 0,  kOne, 0, 0, 0,  10 * kOne, 0, 0, kOne};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
}

// A banked, climbing frame against double arithmetic: P + x right + y U + z F.
TEST(FrameMatrix, IsTheRigidFrameTransformOfATiltedFrame) {
    const double c = 0.96, s = 0.28;  // a 16.26 degree tilt, exact enough in 16.16
    const Vector3 up(0, static_cast<Fixed>(s * kOne), static_cast<Fixed>(c * kOne));
    const Vector3 forward(kOne, 0, 0);
    const Vector3 position(100 * kOne, -50 * kOne, 3 * kOne);
    const Matrix4 m = FrameMatrix(position, up, forward);
    // right = -(U x F) = (0, -c, s)
    const double right[3] = {0, -c, s};
    const Vector3 point(-8 * kOne, kOne, 2 * kOne);
    const Vector3 world = m.TransformPoint(point);
    const double ux[3] = {0, s, c}, fx[3] = {1, 0, 0}, px[3] = {100, -50, 3};
    const Fixed got[3] = {world.x, world.y, world.z};
    for (int i = 0; i < 3; ++i) {
        const double want = px[i] - 8 * right[i] + 1 * ux[i] + 2 * fx[i];
        EXPECT_NEAR(got[i] / 65536.0, want, 0.002) << i;
    }
}

TEST_F(TrackTest, ThreeFrameMeshHasItsRingsAndClosingQuads) {
    SetFrames(StraightFrames(3, 10 * kOne));
    ASSERT_TRUE(scene_->BuildTrackMesh());
    const Mesh& mesh = scene_->trackMesh;
    EXPECT_EQ(mesh.triangleCount, 18);
    // Reference: quad q of ring l is a, b, e, e, b, f, with ring 3 being ring 0.
    for (int l = 0; l < 3; ++l) {
        for (int q = 0; q < 3; ++q) {
            const int a = 4 * l + q, e = 4 * ((l + 1) % 3) + q;
            const uint16_t want[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(a + 1),
                                      static_cast<uint16_t>(e), static_cast<uint16_t>(e),
                                      static_cast<uint16_t>(a + 1), static_cast<uint16_t>(e + 1)};
            for (int k = 0; k < 6; ++k) EXPECT_EQ(mesh.indices[18 * l + 6 * q + k], want[k]);
        }
    }
    const uint16_t ring2quad0[6] = {8, 9, 0, 0, 9, 1};
    const uint16_t ring0quad1[6] = {1, 2, 5, 5, 2, 6};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(mesh.indices[36 + k], ring2quad0[k]);
        EXPECT_EQ(mesh.indices[6 + k], ring0quad1[k]);
    }
    // 12 vertices, 54 indices, 24 texture coordinates.
    EXPECT_EQ(BlockSize(mesh.positions), 12u * sizeof(Vector3));
    EXPECT_EQ(BlockSize(mesh.normals), 12u * sizeof(Vector3));
    EXPECT_EQ(BlockSize(mesh.texCoords), 24u * sizeof(Fixed));
    EXPECT_EQ(BlockSize(mesh.indices), 54u * sizeof(uint16_t));
}

TEST_F(TrackTest, MeshPositionsNormalsAndTextureCoordinates) {
    SetFrames(StraightFrames(3, 10 * kOne));
    ASSERT_TRUE(scene_->BuildTrackMesh());
    const Mesh& mesh = scene_->trackMesh;
    // Ring 1 lies on the frame at (10, 0, 0), facing +x with +z up.
    EXPECT_EQ(mesh.positions[4], Vector3(10 * kOne, 8 * kOne, kOne));
    EXPECT_EQ(mesh.positions[5], Vector3(10 * kOne, 8 * kOne, 0));
    EXPECT_EQ(mesh.positions[6], Vector3(10 * kOne, -8 * kOne, 0));
    EXPECT_EQ(mesh.positions[7], Vector3(10 * kOne, -8 * kOne, kOne));
    // k = 1/Length(1, 1, 0) with the 8-bit root: 65536 / 92672, truncated.
    const Fixed k = 46345;
    EXPECT_EQ(mesh.normals[4], Vector3(0, -kOne, 0));
    EXPECT_EQ(mesh.normals[5], Vector3(0, -k, k));
    EXPECT_EQ(mesh.normals[6], Vector3(0, k, k));
    EXPECT_EQ(mesh.normals[7], Vector3(0, kOne, 0));
    // u: 0, 1/18, 17/18, 1 of the profile; v: a quarter of the path distance.
    const Fixed u[4] = {0, DivFx(kOne, 18 * kOne), DivFx(17 * kOne, 18 * kOne), kOne};
    EXPECT_EQ(u[1], 3640);
    EXPECT_EQ(u[2], 61895);
    for (int l = 0; l < 3; ++l) {
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(mesh.texCoords[2 * (4 * l + m)], u[m]);
            EXPECT_EQ(mesh.texCoords[2 * (4 * l + m) + 1], 163840 * l);  // 0, 2.5, 5.0
        }
    }
}

TEST_F(TrackTest, SplitArraysHoldLapCountTimesNPlusOneZeros) {
    SetFrames(StraightFrames(7, 5 * kOne));
    ASSERT_TRUE(scene_->BuildTrackMesh());
    for (const Fixed* split : {scene_->splitTimes, scene_->splitOffsetX, scene_->splitOffsetY})
        EXPECT_EQ(BlockSize(split), (3u * 7u + 1u) * sizeof(Fixed));
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(scene_->splitTimes[i], 0);
        EXPECT_EQ(scene_->splitOffsetX[i], 0);
        EXPECT_EQ(scene_->splitOffsetY[i], 0);
    }
}

// Each of the eight allocations of BuildTrackMesh in turn: nothing of the track
// block survives, the path arrays and the profile included.
TEST_F(TrackTest, FailedAllocationLeavesNothingOfTheTrackBlock) {
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        if (!scene_->profilePoints) scene_->profilePoints = zv::NewArray<Vector3>(4);
        SetFrames(StraightFrames(5, 5 * kOne));
        heap_.FailAllocation(static_cast<uint32_t>(k));
        EXPECT_FALSE(scene_->BuildTrackMesh());
        EXPECT_EQ(TrackBlocks(), 0);
        EXPECT_EQ(scene_->pathPositions, nullptr);
        EXPECT_EQ(scene_->profilePoints, nullptr);
        EXPECT_EQ(scene_->trackMesh.indices, nullptr);
        EXPECT_EQ(scene_->splitTimes, nullptr);
    }
}

TEST_F(TrackTest, FreeTrackReleasesEverythingAndIsSafeTwice) {
    SetFrames(StraightFrames(4, 5 * kOne));
    ASSERT_TRUE(scene_->BuildTrackMesh());
    scene_->FreeTrack();
    EXPECT_EQ(TrackBlocks(), 0);
    EXPECT_EQ(scene_->profilePoints, nullptr);
    EXPECT_EQ(scene_->trackMesh.texCoords, nullptr);
    EXPECT_EQ(scene_->segmentCount, 4);
    EXPECT_EQ(scene_->trackMesh.triangleCount, 24);
    scene_->FreeTrack();
    EXPECT_EQ(TrackBlocks(), 0);
}

TEST_F(TrackTest, LoadTrackReadsThePathAfterAnyPayloadOffset) {
    for (uint8_t h : {1, 4, 8}) {
        SCOPED_TRACE(static_cast<int>(h));
        Frames f = StraightFrames(6, 5 * kOne);
        f.ups[2] = Vector3(0, 1234, kOne - 12);
        f.forwards[5] = Vector3(-kOne, 7, -9);
        shell_.resHeader = h;
        PutPath(PathPayload(f));
        scene_->raceClock = 99;
        scene_->currentLap = 2;
        ASSERT_TRUE(scene_->LoadTrack("track1.bar"));
        EXPECT_EQ(scene_->raceClock, -458752);
        EXPECT_EQ(scene_->currentLap, 0);
        EXPECT_EQ(scene_->segmentCount, 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(scene_->pathPositions[i], f.positions[i]);
            EXPECT_EQ(scene_->pathUps[i], f.ups[i]);
            EXPECT_EQ(scene_->pathForwards[i], f.forwards[i]);
        }
        EXPECT_EQ(scene_->trackMesh.triangleCount, 36);
        EXPECT_NE(scene_->splitOffsetY, nullptr);
        EXPECT_EQ(shell_.LiveResBlocks(), 0);
        scene_->FreeTrack();
        zv::DeleteObject(scene_);
        scene_ = nullptr;
        SetUp();
    }
}

TEST_F(TrackTest, LoadTrackKeepsPathArraysOfTheSameCount) {
    SetFrames(StraightFrames(5, 5 * kOne));
    Vector3* positions = scene_->pathPositions;
    Vector3* ups = scene_->pathUps;
    const Frames f = StraightFrames(5, 4 * kOne);
    PutPath(PathPayload(f));
    ASSERT_TRUE(scene_->LoadTrack("track1.bar"));
    EXPECT_EQ(scene_->pathPositions, positions);
    EXPECT_EQ(scene_->pathUps, ups);
    EXPECT_EQ(scene_->pathPositions[4], Vector3(16 * kOne, 0, 0));
}

TEST_F(TrackTest, LoadTrackReplacesPathArraysOfAnotherCount) {
    SetFrames(StraightFrames(5, 5 * kOne));
    PutPath(PathPayload(StraightFrames(7, 5 * kOne)));
    ASSERT_TRUE(scene_->LoadTrack("track1.bar"));
    EXPECT_EQ(scene_->segmentCount, 7);
    EXPECT_EQ(scene_->pathPositions[6], Vector3(30 * kOne, 0, 0));
    EXPECT_EQ(TrackBlocks(), 3 + 3 + 4 + 1);  // path, splits, mesh, profile
}

// A missing or damaged path: false, the block handed back, nothing read past it and
// nothing of the path allocated. Release is the race scene's; FreeTrack stands for it.
struct DamagedPath {
    const char* what;
    int32_t count;      // N written into the payload
    int32_t frames;     // frames actually present
    int32_t trimBytes;  // bytes cut off the end
};

class LoadTrackRefuses : public TrackTest, public ::testing::WithParamInterface<DamagedPath> {};

TEST_P(LoadTrackRefuses, ADamagedPathLikeAMissingOne) {
    const DamagedPath& c = GetParam();
    std::vector<uint8_t> payload = PathPayload(StraightFrames(c.frames, 5 * kOne), c.count);
    payload.resize(payload.size() - static_cast<size_t>(c.trimBytes));
    PutPath(payload);
    const int before = TrackBlocks();
    EXPECT_FALSE(scene_->LoadTrack("track1.bar"));
    EXPECT_EQ(PathLoads(), 1);
    EXPECT_EQ(shell_.LiveResBlocks(), 0);
    EXPECT_EQ(scene_->pathPositions, nullptr);
    EXPECT_EQ(scene_->trackMesh.indices, nullptr);
    EXPECT_LE(TrackBlocks(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTrackRefuses,
    ::testing::Values(DamagedPath{"no frames", 0, 0, 0}, DamagedPath{"one frame", 1, 1, 0},
                      DamagedPath{"negative count", -3, 2, 0},
                      DamagedPath{"count past 16-bit vertices", 16385, 2, 0},
                      DamagedPath{"one byte short", 5, 5, 1},
                      DamagedPath{"count larger than the frames", 9, 5, 0},
                      DamagedPath{"no count", 0, 0, 4}, DamagedPath{"half a count", 0, 0, 2}),
    [](const ::testing::TestParamInfo<DamagedPath>& info) {
        std::string name = info.param.what;
        for (char& ch : name) if (ch == ' ' || ch == '-') ch = '_';
        return name;
    });

// Neighbouring frames 164.0 m or more apart would make road edges too long for a 16.16
// squared length, and the collision planes with them: such a path is refused. The lap's
// closing segment, from frame N-2 to frame 0 (where the race wraps), counts as well.
TEST_F(TrackTest, LoadTrackRefusesFramesTooFarApart) {
    const Fixed kMetre = kOne;
    // Frames 0, 1, 2 at the origin, (18, 80), (36, 160 - less), and frame 3 a step past
    // frame 2: the closing segment from frame 2 to frame 0 is 164.0 m on the diagonal
    // (36, 160) less `less` raw units, the only long one.
    auto diagonalClose = [&](Fixed less) {
        Frames f = StraightFrames(4, 0);
        f.positions[1] = Vector3(18 * kMetre, 80 * kMetre, 0);
        f.positions[2] = Vector3(36 * kMetre, 160 * kMetre - less, 0);
        f.positions[3] = Vector3(36 * kMetre, 161 * kMetre, 0);
        return f;
    };
    const struct {
        const char* what;
        Frames frames;
        bool loads;
    } cases[] = {
        {"5 m apart", StraightFrames(6, 5 * kMetre), true},
        {"163.9 m apart", OutAndBack(6, 10741350), true},
        {"164.0 m apart", OutAndBack(6, 164 * kMetre), false},
        {"181 m apart", StraightFrames(6, 181 * kMetre), false},
        {"one frame 170 m up", [&] { Frames f = StraightFrames(6, 5 * kMetre); f.positions[3].z = 170 * kMetre; return f; }(), false},
        {"120 m along and 120 m across", [&] {
             Frames f = StraightFrames(6, 5 * kMetre);
             for (int i = 4; i < 6; ++i) f.positions[i] = f.positions[i] + Vector3(115 * kMetre, 120 * kMetre, 0);
             return f;
         }(), false},
        {"the last frame far from the one before", [&] { Frames f = StraightFrames(6, 5 * kMetre); f.positions[5].x = -30000 * kMetre; return f; }(), false},
        {"a straight road that never closes", StraightFrames(40, 5 * kMetre), false},
        {"closing 164.0 m on the diagonal", diagonalClose(0), false},
        {"closing one raw unit short of 164.0 m", diagonalClose(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shell_.RemoveResource("track1.bar", 5008);
        PutPath(PathPayload(c.frames));
        EXPECT_EQ(scene_->LoadTrack("track1.bar"), c.loads);
        EXPECT_EQ(shell_.LiveResBlocks(), 0);
        if (!c.loads) {
            EXPECT_EQ(scene_->pathPositions, nullptr);
        }
        scene_->FreeTrack();
        ASSERT_TRUE(zvtest::PrepareTrackBlock(scene_));
    }
}

TEST_F(TrackTest, LoadTrackFailsOnAMissingPath) {
    EXPECT_FALSE(scene_->LoadTrack("track1.bar"));
    EXPECT_EQ(PathLoads(), 0);
    EXPECT_EQ(scene_->pathPositions, nullptr);
}

// The largest track 16-bit vertex numbers can address is accepted, and its last
// ring joins ring 0.
TEST_F(TrackTest, LoadTrackAcceptsTheLargestAddressableTrack) {
    PutPath(PathPayload(OutAndBack(16384, kOne)));
    ASSERT_TRUE(scene_->LoadTrack("track1.bar"));
    const Mesh& mesh = scene_->trackMesh;
    const size_t last = 18u * 16383u;
    EXPECT_EQ(mesh.indices[last], 65532);
    EXPECT_EQ(mesh.indices[last + 2], 0);
    EXPECT_EQ(mesh.indices[last + 17], 3);
}

TEST_F(TrackTest, LoadTrackFailsCleanlyWhenAPathArrayCannotBeAllocated) {
    PutPath(PathPayload(StraightFrames(5, 5 * kOne)));
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        scene_->segmentCount = 0;
        heap_.FailAllocation(static_cast<uint32_t>(k));
        EXPECT_FALSE(scene_->LoadTrack("track1.bar"));
        EXPECT_EQ(shell_.LiveResBlocks(), 0);
        scene_->FreeTrack();  // what the scene's Release does
        EXPECT_EQ(TrackBlocks(), 0);
        scene_->profilePoints = zv::NewArray<Vector3>(4);
    }
}

}  // namespace
