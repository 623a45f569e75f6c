// SPDX-License-Identifier: MIT
// zv_bench_startup: what the game's start costs on Mesa. The module is linked in and
// created through AEEMod_Load on the simulator's own handset and stepper (resource
// store, data folder, muted media, Mesa GL), like a headless simulator run; the race
// scene is the game's own, with its Init timed from outside. Each round creates the applet, runs
// the first frame and releases everything; the first round pays Mesa's one-time
// set-up, so the figures come from the later rounds: the best (the least disturbed by
// other work on the machine) and the median.
// Prints one line: init_ms, create_ms (context and Init), first_frame_ms, heap peak.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/Applet.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "sim/handset/Handset.h"
#include "sim/handset/Helpers.h"
#include "sim/app/Options.h"
#include "sim/handset/Stepper.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
double Ms(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double g_initMs = 0;

// The game's scene, its Init timed.
class TimedRaceScene : public RaceScene {
public:
    bool Init() override {
        const SteadyClock::time_point start = SteadyClock::now();
        const bool ok = RaceScene::Init();
        g_initMs = Ms(start, SteadyClock::now());
        return ok;
    }
};

GameScene* NewTimedRaceScene() { return zv::NewObject<TimedRaceScene>(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: zv_bench_startup APP_DIR DATA_DIR [ROUNDS]\n");
        return 2;
    }
    const std::string appDir = argv[1];
    const std::string dataDir = argv[2];
    const int rounds = argc == 4 ? std::max(2, std::atoi(argv[3])) : 8;

    zvsim::HandsetConfig config;
    config.appDir = appDir;
    config.dataDir = dataDir;
    config.width = zvsim::DefaultOptions().width;
    config.height = zvsim::DefaultOptions().height;
    config.gl = zvsim::GlBackend::kMesa;
    config.virtualClock = true;
    config.mute = true;
    zvsim::Handset handset;
    std::string error;
    if (!handset.Init(config, &error)) {
        std::fprintf(stderr, "zv_bench_startup: %s\n", error.c_str());
        return 1;
    }
    zv::SetSceneFactory(&NewTimedRaceScene);
    zvsim::Stepper stepper(&handset);
    SteadyClock::time_point frameStart, frameEnd;
    stepper.OnFrame([&](uint32_t, bool done) { (done ? frameEnd : frameStart) = SteadyClock::now(); });

    std::vector<double> inits, creates, firstFrames;
    for (int round = 0; round < rounds; ++round) {
        if (!handset.LoadModule(AEEMod_Load, &error)) {
            std::fprintf(stderr, "zv_bench_startup: %s\n", error.c_str());
            return 1;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        const bool created = handset.CreateApplet(&error);
        const SteadyClock::time_point ready = SteadyClock::now();
        if (!created) {
            std::fprintf(stderr, "zv_bench_startup: %s (is %s a built app folder?)\n",
                         error.c_str(), appDir.c_str());
            return 1;
        }
        handset.SendEvent(EVT_APP_START);
        const uint64_t swaps = handset.Screen().Swaps();
        if (!stepper.RunFrame()) {
            std::fprintf(stderr, "zv_bench_startup: the applet armed no timer\n");
            return 1;
        }
        if (handset.Screen().Swaps() != swaps + 1) {
            std::fprintf(stderr, "zv_bench_startup: the first frame was not presented\n");
            return 1;
        }
        handset.Stop();
        handset.ReleaseApplet();
        handset.Audio().Pump();
        if (round == 0) continue;  // Mesa's one-time set-up
        inits.push_back(g_initMs);
        creates.push_back(Ms(start, ready));
        firstFrames.push_back(Ms(frameStart, frameEnd));
    }
    const zvsim::HeapStats heap = zvsim::GetHeapStats();
    std::printf("startup rounds=%zu init_ms=%.2f create_ms=%.2f first_frame_ms=%.2f "
                "init_median_ms=%.2f create_median_ms=%.2f first_frame_median_ms=%.2f "
                "heap_peak_bytes=%zu heap_peak_blocks=%zu\n",
                inits.size(), Best(inits), Best(creates), Best(firstFrames), Median(inits),
                Median(creates), Median(firstFrames), heap.peakBytes, heap.peakBlocks);
    handset.Release();
    return heap.liveBlocks == 0 ? 0 : 1;
}
