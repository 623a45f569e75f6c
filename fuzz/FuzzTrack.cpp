// SPDX-License-Identifier: MIT
// The track parser: LoadTrack over any path payload served as track1.bar 5008 (the
// images missing), on a scene set up as start-up leaves it before the track. Loaded
// or refused; a loaded track answers its lookups and builds a mesh inside 16 bits.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    zvfuzz::FuzzShell shell;
    shell.Serve("track1.bar", 5008, data, size);
    const long before = zvfuzz::LiveBlocks();
    RaceScene* scene = zvfuzz::NewSceneBeforeTrack(shell.Shell());
    if (scene->LoadTrack("track1.bar")) {
        const int32_t n = scene->segmentCount;
        if (n < 2 || n * 4 > 65536) {
            std::fprintf(stderr, "fuzz_track: a track of %d frames was accepted\n", n);
            std::abort();
        }
        for (int32_t i = 0; i < 2 * n + 3; ++i) {
            volatile Fixed z = scene->GetPathPosition(i).z ^ scene->GetPathUp(i).z ^
                               scene->GetPathForward(i).z;
            (void)z;
        }
        for (int32_t i = 0; i < 3 * scene->trackMesh.triangleCount; ++i) {
            if (scene->trackMesh.indices[i] >= 4 * n) {
                std::fprintf(stderr, "fuzz_track: road index past its vertices\n");
                std::abort();
            }
        }
    }
    scene->FreeTrack();  // everything LoadTrack made, the profile included
    zv::DeleteObject(scene);
    if (zvfuzz::LiveBlocks() != before || shell.LiveBlocks() != 0) {
        std::fprintf(stderr, "fuzz_track: blocks left over\n");
        std::abort();
    }
    return 0;
}
