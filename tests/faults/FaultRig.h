// SPDX-License-Identifier: MIT
// FaultRig: the whole game module started the way the simulator starts it
// (AEEMod_Load, CreateInstance of 0xA0000002, timer frames, release), in process,
// on the shared fakes: the counted module heap (fails the k-th allocation, reports
// double frees), a FakeShell serving the real app folder's resources, a media
// utility that knows the real WAV names, and the simulator's own file manager over
// a fresh data folder. Tests change what is served, start, run, stop, and then
// ExpectClean: nothing left on the heap, no resource block, texture, EGL object,
// clip or reference held.
//
//   faults::Rig rig;                      // everything of build/app served
//   rig.shell.RemoveResource("generic.bar", 5005);
//   EXPECT_FALSE(rig.Start());
//   rig.Stop();
//   rig.ExpectClean("no body model");
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/AEEFile.h"
#include "platform/AEEModule.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeShell.h"

namespace faults {

using Bytes = std::vector<uint8_t>;

// The payloads of one .bar file by id, and the files of the app folder.
struct AppContent {
    std::map<std::string, std::map<uint16_t, Bytes>> bars;  // "generic.bar" -> id -> payload
    std::vector<std::string> wavs;                           // "assets/3.wav", ...
};

// The built app folder (ZV_APP_DIR), read once.
const AppContent& BuiltContent();
Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
// A .bar file of the given payloads (type 6, ids ascending).
Bytes PackBar(const std::map<uint16_t, Bytes>& payloads);
// A fresh empty folder under the build tree.
std::string MakeTempDir(const std::string& tag);

// The resource ids the game loads, and what a missing one does.
struct GameResource {
    const char* file;
    uint16_t id;
    bool required;       // start-up fails without it
    const char* what;
};
const std::vector<GameResource>& GameResources();

// Whether start-up loads anything at all (false while the race scene is a stand-in).
bool SceneBuilt();
#define ZV_REQUIRE_SCENE() \
    if (!::faults::SceneBuilt()) GTEST_SKIP() << "the race scene does not load anything yet"

class Rig {
public:
    // With dataDir empty a fresh data folder is made.
    explicit Rig(const AppContent& content = BuiltContent(), const std::string& dataDir = "");
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // AEEMod_Load and CreateInstance; true when the applet exists.
    bool Start();
    // Sends the start event, once; the frame timer runs from then on.
    void SendStart();
    // n timer expiries of ms each (the virtual clock of a headless run).
    void RunFrames(int n, uint32_t ms = 33);
    void Key(uint16_t code, bool press);
    // Releases the applet and the module, whatever exists.
    void Stop();
    // Every failure names the context.
    void ExpectClean(const std::string& context);

    RaceScene* Scene() const;
    // Every texture slot the scene fills at start-up, by name.
    std::vector<std::pair<std::string, GLuint>> TextureSlots() const;
    // Puts a started scene straight into the finish of a race the car won.
    void ForceFinish();

    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    zvtest::FakeMediaUtil media;
    std::string dataDir;
    IFileMgr* fileMgr = nullptr;
    IModule* module = nullptr;
    IApplet* applet = nullptr;
    int loadResult = -1;
    int createResult = -1;
    bool started = false;
};

}  // namespace faults
