// Shared set-up of the race tests: the fake heap, the recording GL, a race scene
// allocated from the module heap, synthetic track and model payloads, and a clip
// fake that logs its plays.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/RecordingGL.h"

namespace racetest {

// Nearest 16.16 value of a real number (tests only).
inline Fixed Fx(double value) { return static_cast<Fixed>(std::lround(value * 65536.0)); }

// A closed circular loop of `segments` segments (segments + 1 frames), frame 0 at
// the origin facing +x with +z up, turning left around (0, radius, 0); the last
// frame lies exactly on the first. Returns the track path payload (after h).
std::vector<uint8_t> CirclePathPayload(int segments, double radius);
// A straight, level run along +x: frames at x = 0, spacing, 2 spacing, ... with the
// last frame put back on frame 0 (its plane is the start line). For plane tests.
std::vector<uint8_t> StraightPathPayload(int frames, double spacing);
// A one-triangle model payload (V = 3, I = 3).
std::vector<uint8_t> TriangleModelPayload();

// Fills the scene's track block from a path payload as LoadTrack would, without
// textures: profile, path arrays, road mesh and split arrays.
void InstallTrack(RaceScene& scene, const std::vector<uint8_t>& path);

// An IMedia that records what was done to it into a shared log.
struct FakeClip {
    IMedia media;
    std::string name;
    std::vector<std::string>* log = nullptr;
    int plays = 0;
    int releases = 0;
    PFNMEDIANOTIFY notify = nullptr;
    void* user = nullptr;

    FakeClip(const std::string& clipName, std::vector<std::string>* sharedLog);
    static FakeClip* From(IMedia* media) { return reinterpret_cast<FakeClip*>(media); }
};

class RaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The state Init leaves, set directly (no resources): title shown, clock at
    // -7.0, three laps, the camera of the start, the car and ghost initialised,
    // the font's quad, and the track of `path` installed.
    void PrepareRace(const std::vector<uint8_t>& path);
    // Leaves the title and runs frames until the first racing frame has run.
    void StartRacing(Fixed dt);

    zvtest::FakeHelpers helpers;
    zvtest::RecordingGL gl;
    RaceScene* scene = nullptr;
    std::vector<std::string> clipLog;
};

}  // namespace racetest
