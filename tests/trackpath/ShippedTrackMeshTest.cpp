// SPDX-License-Identifier: MIT
// The shipped track through the module's own loader: LoadTrack on the sampled path
// builds a road whose surface faces up and whose walls face the road in every
// segment, the way the collision reads them (normalised edges, normalised cross).
#include <gtest/gtest.h>


#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TrackSetup.h"
#include "tests/trackpath/ShippedTrack.h"

namespace {

constexpr Fixed kOne = 65536;

Vector3 TriangleNormal(const Mesh& mesh, int first) {
    const Vector3& v0 = mesh.positions[mesh.indices[first]];
    Vector3 e1 = mesh.positions[mesh.indices[first + 1]] - v0;
    Vector3 e2 = mesh.positions[mesh.indices[first + 2]] - v0;
    e1.Normalize();
    e2.Normalize();
    Vector3 n = e1.Cross(e2);
    n.Normalize();
    return n;
}

TEST(ShippedTrackMesh, RoadFacesUpAndWallsFaceTheRoadInEverySegment) {
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    shell.AddResource("track1.bar", 5008, zvtest::ShippedPathPayload());
    RaceScene* scene = zv::NewObject<RaceScene>();
    ASSERT_NE(scene, nullptr);
    scene->shell = shell.Shell();
    ASSERT_TRUE(zvtest::PrepareTrackBlock(scene));
    ASSERT_TRUE(scene->LoadTrack("track1.bar"));
    EXPECT_EQ(shell.LiveResBlocks(), 0);

    const int32_t n = scene->segmentCount;
    const Mesh& mesh = scene->trackMesh;
    EXPECT_EQ(mesh.triangleCount, 6 * n);
    for (int32_t s = 0; s + 1 < n; ++s) {
        SCOPED_TRACE(s);
        const Vector3& up = scene->GetPathUp(s);
        for (int t = 2; t <= 3; ++t) {
            const Vector3 road = TriangleNormal(mesh, 18 * s + 3 * t);
            EXPECT_GT(road.Dot(up), 64880);  // within about 8 degrees of the frame's up
            EXPECT_GT(road.z, 60000);
        }
        // The wall normals point across the road, toward the other wall.
        const Vector3 across = mesh.positions[4 * s + 2] - mesh.positions[4 * s + 1];
        for (int t : {0, 1}) EXPECT_GT(TriangleNormal(mesh, 18 * s + 3 * t).Dot(across), 15 * kOne);
        for (int t : {4, 5}) EXPECT_LT(TriangleNormal(mesh, 18 * s + 3 * t).Dot(across), -15 * kOne);
    }
    // The start line: frame 0 at the origin facing +x, so the left wall top is at +y.
    EXPECT_EQ(mesh.positions[0], Vector3(0, 8 * kOne, kOne));
    scene->FreeTrack();
    zv::DeleteObject(scene);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

}  // namespace
