// SPDX-License-Identifier: MIT
// Shared set-up of the race tests: the fake heap, the fake shell (with its
// recording GL), an in-memory file manager, a media utility whose clips log what is
// done to them, a race scene from the module heap, and synthetic resources.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/Resource.h"
#include "host/ModuleHeap.h"
#include "platform/AEEFile.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/RecordingGL.h"

namespace racetest {

// Nearest 16.16 value of a real number (tests only).
inline Fixed Fx(double value) { return static_cast<Fixed>(std::lround(value * 65536.0)); }

// A closed circular loop of `segments` segments (segments + 1 frames), frame 0 at
// the origin facing +x with +z up, turning left around (0, radius, 0); the last
// frame lies exactly on the first. The track path payload (what follows h).
std::vector<uint8_t> CirclePathPayload(int segments, double radius);
// A straight, level run along +x: frames at x = 0, spacing, 2 spacing, ... with the
// last frame put back on frame 0 (its plane is the start line). For plane tests.
std::vector<uint8_t> StraightPathPayload(int frames, double spacing);
// A one-triangle model payload (V = 3, I = 3).
std::vector<uint8_t> TriangleModelPayload();
// A 4 x 4 RGBA PNG of one colour.
std::vector<uint8_t> SolidPng(uint8_t r, uint8_t g, uint8_t b);

// An IMedia that logs plays, stops and releases ("play assets/3.wav").
struct FakeClip {
    IMedia media;  // first, so the IMedia* is the FakeClip*
    std::string name;
    std::vector<std::string>* log = nullptr;
    int refs = 1;
    PFNMEDIANOTIFY notify = nullptr;
    void* user = nullptr;

    FakeClip(const std::string& clipName, std::vector<std::string>* sharedLog);
    static FakeClip* From(IMedia* media) { return reinterpret_cast<FakeClip*>(media); }
};

// The media utility: a clip per created file unless the file is in `missing`.
struct FakeMediaUtil {
    IMediaUtil iface;  // first
    int refs = 0;
    std::set<std::string> missing;
    std::vector<std::string> log;                 // shared by every clip
    std::vector<std::unique_ptr<FakeClip>> clips; // every clip ever created
    int LiveClips() const;
    FakeMediaUtil();
};

// An in-memory file manager holding whole files by name.
struct FakeFileMgr {
    IFileMgr iface;  // first
    int refs = 0;
    uint32_t freeSpace = 1 << 20;
    std::map<std::string, std::vector<uint8_t>> files;
    int openFiles = 0;
    FakeFileMgr();
};

class RaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every resource Init loads: the models, all images and the given track.
    void AddAllResources(const std::vector<uint8_t>& path);
    // Runs Init on the scene with the shell's GL installed as the context would.
    bool InitScene();
    // The state Init leaves, set directly without resources: title shown, clock at
    // -7.0, three laps, the camera of the start, car and ghost initialised, the
    // font's quad, and the track of `path` installed.
    void PrepareRace(const std::vector<uint8_t>& path);
    // Leaves the title, then runs frames of dt until the first racing frame has run.
    void StartRacing(Fixed dt);
    // Gives the ghost a record of the track's 3N + 1 elements, every value 0.
    void GiveGhostRecord();

    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    zvtest::RecordingGL& gl = shell.gl;
    FakeFileMgr files;
    FakeMediaUtil media;
    RaceScene* scene = nullptr;
};

}  // namespace racetest
