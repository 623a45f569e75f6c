// SPDX-License-Identifier: MIT
// The record reader: any bytes as track1.tim for a straight track of 10 frames, then
// a whole replay: the ghost is stepped to past its last time and drawn. A record
// that does not fit the track (K = 3N + 1, 4 + 12K bytes) gives no ghost.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

namespace {
constexpr int32_t kFrames = 10;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    zvfuzz::FuzzShell shell;
    shell.PutFile("track1.tim", data, size);
    const long before = zvfuzz::LiveBlocks();
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->shell = shell.Shell();
    scene->lapCount = 3;
    scene->segmentCount = kFrames;
    scene->pathPositions = zv::NewArray<Vector3>(kFrames);
    scene->pathUps = zv::NewArray<Vector3>(kFrames);
    scene->pathForwards = zv::NewArray<Vector3>(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        scene->pathPositions[i].Set(i * 655360, 0, 0);  // 10.0 apart along +x
        scene->pathUps[i].Set(0, 0, 65536);
        scene->pathForwards[i].Set(65536, 0, 0);
    }
    scene->ghost.InitGhost(scene);
    if (scene->ghost.LoadLapRecord("track1")) {
        GhostCar& g = scene->ghost;
        if (g.HasRecord()) {
            if (g.recordCount != 3 * kFrames + 1 || size != 4 + 12 * size_t(g.recordCount)) {
                std::fprintf(stderr, "fuzz_record: a record of K = %d (%zu bytes) was taken\n",
                             g.recordCount, size);
                std::abort();
            }
            // Step the race clock through the whole record and a little past it.
            Fixed last = 0;
            for (int32_t k = 0; k < g.recordCount; ++k) last = g.recordTimes[k] > last ? g.recordTimes[k] : last;
            const int64_t end = int64_t{last} + 65536;
            const int64_t step = end / 400 + 1;
            for (int64_t t = 1; t <= end && t <= INT32_MAX; t += step) {
                scene->raceClock = static_cast<Fixed>(t);
                const bool done = g.UpdateGhost();
                g.DrawGhost();
                if (done) break;
            }
        }
    }
    scene->ghost.FreeGhost();
    scene->FreeTrack();
    zv::DeleteObject(scene);
    if (zvfuzz::LiveBlocks() != before) {
        std::fprintf(stderr, "fuzz_record: blocks left over\n");
        std::abort();
    }
    return 0;
}
