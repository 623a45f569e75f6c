// SPDX-License-Identifier: MIT
// What the fuzz targets run the module's readers on: a zero-filling helper table
// that checks every free, a shell that serves one input as one resource (block
// exactly as long as its bytes) and an in-memory file manager, and an IGL whose
// glTexImage2D reads every pixel byte it is given (so a short pixel buffer shows
// under the sanitizers). Everything else of GL stays uninstalled: such calls do
// nothing and answer 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AEEFile.h"
#include "platform/AEEShell.h"

class RaceScene;

namespace zvfuzz {

// Installs the helper table (once per process).
void InstallHelpers();
// Module heap blocks not yet freed; a target checks it is back where it started.
long LiveBlocks();

// Serves `bytes` as (file, id) with payload offset 4, and files by name from memory.
class FuzzShell {
public:
    FuzzShell();
    IShell* Shell() { return &object.iface; }
    void Serve(const char* file, uint16_t id, const uint8_t* data, size_t size);
    void PutFile(const std::string& name, const uint8_t* data, size_t size);
    int LiveBlocks() const { return liveBlocks; }

    struct Object {
        IShell iface;
        FuzzShell* owner;
    } object;
    std::string file;
    uint16_t id = 0;
    std::vector<uint8_t> payload;
    std::string fileName;
    std::vector<uint8_t> fileBytes;
    bool hasFile = false;
    int liveBlocks = 0;
};

// A race scene on shell as start-up leaves it just before the track loads: three laps
// and the road's cross-section. The caller frees it (FreeTrack, then DeleteObject).
RaceScene* NewSceneBeforeTrack(IShell* shell);

// Installs the pixel-reading IGL (or uninstalls it with false).
void InstallPixelGL(bool on);

}  // namespace zvfuzz

// Each target defines this (libFuzzer's entry); the replay main calls it per file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
