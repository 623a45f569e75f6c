// zv_bench_startup: what the game's start costs on Mesa. The module is linked in and
// created through AEEMod_Load on the simulator's own services (resource store, data
// folder, muted media, Mesa GL), like a headless simulator run; the race scene is the
// game's own, with its Init timed from outside. Each round creates the applet, runs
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
#include "platform/AEEShell.h"
#include "race/RaceScene.h"
#include "sim/Audio.h"
#include "sim/Clock.h"
#include "sim/Device.h"
#include "sim/FileSystem.h"
#include "sim/Graphics.h"
#include "sim/Helpers.h"
#include "sim/ResourceStore.h"
#include "sim/Shell.h"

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

    zvsim::Clock clock;
    clock.Init(true);
    zvsim::InitHelpers(0, [&clock] { return clock.UptimeMs(); });
    zvsim::DeviceScreen screen;
    screen.Init(320, 240);
    std::string error;
    if (!zvsim::InitGraphics(zvsim::GlBackend::kMesa, &screen, &error)) {
        std::fprintf(stderr, "zv_bench_startup: %s\n", error.c_str());
        return 1;
    }
    zvsim::ResourceStore resources(appDir);
    zvsim::AudioSystem audio;
    audio.Init(appDir, [&clock] { return clock.UptimeMs(); }, true);
    zvsim::SimShell shell;
    zvsim::SimShell::Services services;
    services.create = [&](AEECLSID cls) -> void* {
        if (cls == AEECLSID_FILEMGR) return zvsim::CreateFileMgr(dataDir);
        if (cls == AEECLSID_MEDIAUTIL) return audio.CreateMediaUtil();
        return nullptr;
    };
    services.loadResource = [&](const char* file, uint16_t id, int type) {
        return resources.Load(file, id, type);
    };
    services.freeResource = [&](void* block) { resources.Free(block); };
    services.resourceSize = [&](const void* block) { return resources.BlockSize(block); };
    shell.Init(&clock, &screen, services);
    zv::SetSceneFactory(&NewTimedRaceScene);

    std::vector<double> inits, creates, firstFrames;
    for (int round = 0; round < rounds; ++round) {
        IModule* module = nullptr;
        if (AEEMod_Load(shell.Get(), zvsim::HelperTable(), &module) != AEE_SUCCESS || !module) {
            std::fprintf(stderr, "zv_bench_startup: AEEMod_Load failed\n");
            return 1;
        }
        void* object = nullptr;
        const SteadyClock::time_point start = SteadyClock::now();
        const int created = module->pvt->CreateInstance(module, shell.Get(), AEECLSID_ZORVANE,
                                                        &object);
        const SteadyClock::time_point ready = SteadyClock::now();
        if (created != AEE_SUCCESS || !object) {
            std::fprintf(stderr, "zv_bench_startup: the applet could not be created (is %s a "
                                 "built app folder?)\n", appDir.c_str());
            return 1;
        }
        auto* applet = static_cast<IApplet*>(object);
        applet->pvt->HandleEvent(applet, EVT_APP_START, 0, 0);
        zvsim::PendingTimer timer{};
        if (!shell.NextTimer(&timer)) {
            std::fprintf(stderr, "zv_bench_startup: the applet armed no timer\n");
            return 1;
        }
        clock.AdvanceTo(timer.dueMs);
        shell.TakeDueTimer(clock.Now(), &timer);
        const uint64_t swaps = screen.Swaps();
        const SteadyClock::time_point frameStart = SteadyClock::now();
        timer.callback(timer.user);
        const SteadyClock::time_point frameEnd = SteadyClock::now();
        if (screen.Swaps() != swaps + 1) {
            std::fprintf(stderr, "zv_bench_startup: the first frame was not presented\n");
            return 1;
        }
        applet->pvt->HandleEvent(applet, EVT_APP_STOP, 0, 0);
        applet->pvt->Release(applet);
        shell.CancelAllTimers();
        module->pvt->Release(module);
        audio.Pump();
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
    audio.Release();
    zvsim::ReleaseGraphics();
    return heap.liveBlocks == 0 ? 0 : 1;
}
