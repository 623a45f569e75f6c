// SPDX-License-Identifier: MIT
// The game and zorvane-record agree on every file: any bytes as track1.tim, loaded by
// the game on a track of the N frames the file's count names (10 when it names none)
// and read by the tool's report. The game takes the file as its ghost exactly when the
// tool calls it a valid record, and then both hold the same times.
#include <cstdio>
#include <cstdlib>

#include "common/LittleEndian.h"
#include "fuzz/FuzzSupport.h"
#include "ghost/RecordCheck.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "checks/RecordReport.h"

namespace {

constexpr int32_t kLaps = 3;
constexpr int32_t kMaxFrames = 16384;  // what a track can have

int32_t FramesNamedBy(const uint8_t* data, size_t size) {
    if (size < 4) return 10;
    const int32_t count = zvsim::ReadLeI32(data);
    const RecordVerdict shape = CheckRecordCount(count, kLaps);
    return shape.Valid() && shape.frames <= kMaxFrames ? shape.frames : 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    zvfuzz::FuzzShell shell;
    shell.PutFile("track1.tim", data, size);
    const long before = zvfuzz::LiveBlocks();
    const int32_t frames = FramesNamedBy(data, size);
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->shell = shell.Shell();
    scene->lapCount = kLaps;
    scene->segmentCount = frames;
    scene->pathPositions = zv::NewArray<Vector3>(frames);
    scene->pathUps = zv::NewArray<Vector3>(frames);
    scene->pathForwards = zv::NewArray<Vector3>(frames);
    for (int32_t i = 0; i < frames; ++i) {
        scene->pathPositions[i].Set(i * 4096, 0, 0);  // 1/16 m apart: any N fits
        scene->pathUps[i].Set(0, 0, 65536);
        scene->pathForwards[i].Set(65536, 0, 0);
    }
    RecordTrack track;
    track.frames = frames;
    track.positions = scene->pathPositions;
    track.ups = scene->pathUps;
    track.forwards = scene->pathForwards;
    const zvrecord::Report report = zvrecord::ReadRecord(data, size, track);
    scene->ghost.InitGhost(scene);
    if (!scene->ghost.LoadLapRecord("track1")) {
        std::fprintf(stderr, "fuzz_recordagree: the load failed outright\n");
        std::abort();
    }
    const GhostCar& ghost = scene->ghost;
    if (ghost.HasRecord() != report.valid) {
        std::fprintf(stderr, "fuzz_recordagree: the game %s the file, the tool %s (%s)\n",
                     ghost.HasRecord() ? "takes" : "refuses", report.valid ? "takes it" : "not",
                     report.reason.c_str());
        std::abort();
    }
    if (report.valid) {
        if (ghost.recordCount != report.count || report.segments != frames ||
            ghost.recordTimes[kLaps * frames] != report.finish) {
            std::fprintf(stderr, "fuzz_recordagree: K %d/%d, N %d/%d, finish %d/%d\n",
                         ghost.recordCount, report.count, frames, report.segments,
                         ghost.recordTimes[kLaps * frames], report.finish);
            std::abort();
        }
        for (int32_t lap = 0; lap < kLaps; ++lap) {
            const Fixed start = lap == 0 ? 0 : ghost.recordTimes[lap * frames];
            if (ghost.recordTimes[(lap + 1) * frames] - start != report.lapTimes[lap]) {
                std::fprintf(stderr, "fuzz_recordagree: lap %d differs\n", lap + 1);
                std::abort();
            }
        }
    }
    scene->ghost.FreeGhost();
    scene->FreeTrack();
    zv::DeleteObject(scene);
    if (zvfuzz::LiveBlocks() != before) {
        std::fprintf(stderr, "fuzz_recordagree: blocks left over\n");
        std::abort();
    }
    return 0;
}
