// The simulator's headless loop, reduced to what a scripted run on the virtual clock does
// (sim/Simulator.cpp, Run::Setup and Run::Loop): the same services, the same order of
// clock advance, media pump, key delivery and timer callback.
#include "tools/autopilot/Harness.h"

#include "host/Applet.h"  // AEEMod_Load, the module linked in, and the applet record
#include "platform/AEEShell.h"
#include "race/RaceScene.h"
#include "sim/Audio.h"
#include "sim/FileSystem.h"
#include "sim/Graphics.h"
#include "sim/Helpers.h"
#include "sim/ResourceStore.h"

namespace zvpilot {

namespace {
constexpr uint16_t kScreenWidth = 320;   // the simulator's default screen
constexpr uint16_t kScreenHeight = 240;
}  // namespace

Harness::Harness() = default;
Harness::~Harness() { Release(); }

bool Harness::Init(const std::string& appDir, const std::string& dataDir, std::string* error) {
    dataDir_ = dataDir;
    clock_.Init(true);
    zvsim::InitHelpers(0, [this] { return clock_.UptimeMs(); });
    screen_.Init(kScreenWidth, kScreenHeight);
    if (!zvsim::InitGraphics(zvsim::GlBackend::kNull, &screen_, error)) return false;
    graphicsUp_ = true;

    resources_.reset(new zvsim::ResourceStore(appDir));
    audio_.reset(new zvsim::AudioSystem());
    audio_->Init(appDir, [this] { return clock_.UptimeMs(); }, true);
    zvsim::SimShell::Services services;
    services.create = [this](AEECLSID cls) -> void* {
        if (cls == AEECLSID_FILEMGR) return zvsim::CreateFileMgr(dataDir_);
        if (cls == AEECLSID_MEDIAUTIL) return audio_->CreateMediaUtil();
        return nullptr;
    };
    services.loadResource = [this](const char* file, uint16_t id, int type) {
        return resources_->Load(file, id, type);
    };
    services.freeResource = [this](void* block) { resources_->Free(block); };
    services.resourceSize = [this](const void* block) { return resources_->BlockSize(block); };
    shell_.Init(&clock_, &screen_, services);

    if (AEEMod_Load(shell_.Get(), zvsim::HelperTable(), &module_) != AEE_SUCCESS || !module_) {
        module_ = nullptr;
        *error = "AEEMod_Load failed";
        return false;
    }
    void* object = nullptr;
    if (module_->pvt->CreateInstance(module_, shell_.Get(), AEECLSID_ZORVANE, &object) !=
            AEE_SUCCESS ||
        !object) {
        *error = "the applet 0xA0000002 could not be created (is " + appDir +
                 " a built app folder?)";
        return false;
    }
    applet_ = static_cast<IApplet*>(object);
    // The applet record begins with its interface; its scene is the one RaceScene.
    scene_ = static_cast<RaceScene*>(reinterpret_cast<zv::Applet*>(applet_)->scene);
    if (!scene_) {
        *error = "the applet has no scene";
        return false;
    }
    applet_->pvt->HandleEvent(applet_, EVT_APP_START, 0, 0);
    return true;
}

void Harness::Release() {
    if (applet_) {
        applet_->pvt->HandleEvent(applet_, EVT_APP_STOP, 0, 0);
        applet_->pvt->Release(applet_);
        applet_ = nullptr;
        scene_ = nullptr;
    }
    shell_.CancelAllTimers();
    if (module_) {
        module_->pvt->Release(module_);
        module_ = nullptr;
    }
    if (audio_) audio_->Release();
    audio_.reset();
    resources_.reset();
    if (graphicsUp_) zvsim::ReleaseGraphics();
    graphicsUp_ = false;
}

void Harness::Deliver(const zvsim::KeyEvent& event) {
    applet_->pvt->HandleEvent(applet_, event.press ? EVT_KEY_PRESS : EVT_KEY_RELEASE,
                              event.code, 0);
    audio_->Pump();
}

bool Harness::RunFrame(const std::vector<zvsim::KeyEvent>& events) {
    for (;;) {
        zvsim::PendingTimer timer{};
        const bool haveTimer = shell_.NextTimer(&timer);
        uint64_t dueMs = haveTimer ? timer.dueMs : UINT64_MAX;
        uint32_t mediaDue = 0;
        if (audio_->NextDueMs(&mediaDue) && mediaDue < dueMs) dueMs = mediaDue;
        if (dueMs == UINT64_MAX) return false;
        clock_.AdvanceTo(dueMs);
        audio_->Pump();
        if (!shell_.TakeDueTimer(clock_.Now(), &timer)) continue;
        ++frame_;
        for (const zvsim::KeyEvent& event : events) Deliver(event);
        timer.callback(timer.user);
        audio_->Pump();
        return true;
    }
}

}  // namespace zvpilot
