// SPDX-License-Identifier: MIT
// A race scene on the fake platform with a hand-made path, for the ghost, record
// and collision tests: no resources, no GL context, just the record and its arrays.
#pragma once

#include <string>
#include <vector>

#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"

namespace zvtest {

constexpr Fixed kOne = 65536;
constexpr Fixed Fx(int whole) { return whole * 65536; }

class RaceFixture {
public:
    RaceFixture();
    ~RaceFixture();

    // N frames along +x, `spacing` apart, up +z, forward +x, frame 0 at the origin.
    void StraightPath(int n, Fixed spacing);
    // Replaces frame k (positions only); the track mesh is not rebuilt.
    void SetFrame(int k, Vector3 position);
    // Profile, split arrays and the road mesh for the current path.
    void BuildMesh();

    FakeHelpers helpers;
    FakeShell shell;
    RaceScene* scene = nullptr;
    std::string dataDir;
};

}  // namespace zvtest
