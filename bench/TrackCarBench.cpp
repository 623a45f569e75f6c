// SPDX-License-Identifier: MIT
// Load-time and per-frame costs of the track and the car: the road mesh of a track
// the size of the shipped one (333 frames), and one racing frame of the car's
// controls and physics (which must allocate nothing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "host/ModuleHeap.h"
#include "race/RaceScene.h"

namespace {

constexpr Fixed kOne = 65536;

void* Allocate(uint32_t size) { return std::calloc(1, size); }
void Free(void* block) { std::free(block); }

const AEEHelperFuncs* Heap() {
    static AEEHelperFuncs table = [] {
        AEEHelperFuncs t{};
        t.malloc = &Allocate;
        t.free = &Free;
        return t;
    }();
    return &table;
}

// A circle of the shipped track's length, frames about 5 m apart.
void FillCircle(RaceScene* scene, int32_t n) {
    scene->segmentCount = n;
    scene->pathPositions = zv::NewArray<Vector3>(n);
    scene->pathUps = zv::NewArray<Vector3>(n);
    scene->pathForwards = zv::NewArray<Vector3>(n);
    const double radius = 5.0 * (n - 1) / (2 * 3.14159265358979323846);
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / (n - 1);
        scene->pathPositions[i] = Vector3(static_cast<Fixed>(radius * std::sin(a) * kOne),
                                          static_cast<Fixed>(radius * (1 - std::cos(a)) * kOne), 0);
        scene->pathUps[i] = Vector3(0, 0, kOne);
        scene->pathForwards[i] = Vector3(static_cast<Fixed>(std::cos(a) * kOne),
                                         static_cast<Fixed>(std::sin(a) * kOne), 0);
    }
}

void SetProfile(RaceScene* scene) { scene->InitTrackBlock(); }

void BM_BuildTrackMesh(benchmark::State& state) {
    zv::SetHelpers(Heap());
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->lapCount = 3;
    for (auto _ : state) {
        state.PauseTiming();
        SetProfile(scene);
        FillCircle(scene, 333);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene->BuildTrackMesh());
        state.PauseTiming();
        scene->FreeTrack();
        state.ResumeTiming();
    }
    zv::DeleteObject(scene);
}
BENCHMARK(BM_BuildTrackMesh)->Unit(benchmark::kMicrosecond);

// Throttle, left steering and the physics step of one 33 ms frame.
void BM_CarFrame(benchmark::State& state) {
    zv::SetHelpers(Heap());
    RaceScene* scene = zv::NewObject<RaceScene>();
    scene->sineTable.Fill();
    scene->car.InitCar(scene);
    FillCircle(scene, 333);
    scene->SetKey(0xE031);
    scene->SetKey(0xE033);
    for (auto _ : state) {
        scene->HandleInput(2162);
        scene->car.StepPhysics(2162);
        scene->car.position = scene->car.nextPosition;
        benchmark::DoNotOptimize(scene->car.position);
    }
    scene->car.FreeCar();
    scene->FreeTrack();
    zv::DeleteObject(scene);
}
BENCHMARK(BM_CarFrame);

}  // namespace

BENCHMARK_MAIN();
