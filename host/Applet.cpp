// SPDX-License-Identifier: MIT
// AEEMod_Load, the module object and the applet: creation, events, the frame
// timer and teardown. All of it runs on the platform's one applet thread.
#include "host/Applet.h"

#include "host/ModuleHeap.h"

namespace zv {
namespace {

SceneFactory g_sceneFactory = &NewGameScene;

uint32_t AppletAddRef(IApplet* self) { return ++reinterpret_cast<Applet*>(self)->refs; }

uint32_t AppletRelease(IApplet* self) {
    Applet* applet = reinterpret_cast<Applet*>(self);
    if (--applet->refs != 0) return applet->refs;
    applet->freeAppData(applet);
    if (applet->display) applet->display->pvt->Release(applet->display);
    IModule* module = applet->module;
    IShell* shell = applet->shell;
    module->pvt->Release(module);
    DeleteObject(applet);
    // Last: the shell may go away with our reference.
    shell->pvt->Release(shell);
    return 0;
}

const IAppletVtbl kAppletVtbl = {&AppletAddRef, &AppletRelease, &HandleEvent};

uint32_t ModuleAddRef(IModule* self) { return ++reinterpret_cast<Module*>(self)->refs; }

uint32_t ModuleRelease(IModule* self) {
    Module* module = reinterpret_cast<Module*>(self);
    if (--module->refs != 0) return module->refs;
    IShell* shell = module->shell;
    shell->pvt->Release(shell);
    DeleteObject(module);
    return 0;
}

int ModuleCreateInstance(IModule* self, IShell* shell, AEECLSID cls, void** out) {
    return CreateApplet(shell, self, cls, out);
}

void ModuleFreeResources(IModule*) {}

const IModuleVtbl kModuleVtbl = {&ModuleAddRef, &ModuleRelease, &ModuleCreateInstance,
                                 &ModuleFreeResources};

// 500 ms or more since the previous expiry is a gap, not a step: drop the frame.
constexpr int32_t kMaxFrameGapMs = 500;
static_assert(uint64_t{kMaxFrameGapMs} * 65536 <= UINT32_MAX, "a frame's dt is computed in 32 bits");
constexpr int32_t kFrameDelayMs = 33;

}  // namespace

void SetSceneFactory(SceneFactory factory) {
    g_sceneFactory = factory ? factory : &NewGameScene;
}

int CreateApplet(IShell* shell, IModule* module, AEECLSID cls, void** out) {
    if (!out) return EFAILED;
    *out = nullptr;
    if (cls != AEECLSID_ZORVANE) return EFAILED;
    if (!shell || !module) return EFAILED;

    Applet* applet = NewObject<Applet>();
    if (!applet) return EFAILED;
    applet->base.pvt = &kAppletVtbl;
    applet->classId = cls;
    applet->refs = 1;
    applet->shell = shell;
    applet->module = module;
    applet->handleEvent = &HandleEvent;
    applet->freeAppData = &FreeAppData;
    if (shell->pvt->CreateInstance(shell, AEECLSID_DISPLAY,
                                   reinterpret_cast<void**>(&applet->display)) != 0) {
        DeleteObject(applet);
        return EFAILED;
    }
    shell->pvt->AddRef(shell);
    module->pvt->AddRef(module);
    *out = applet;

    applet->scene = g_sceneFactory();
    if (applet->scene && applet->scene->BaseInit(applet->shell, applet->display)) return AEE_SUCCESS;

    // The release runs FreeAppData, which undoes whatever scene and context got.
    AppletRelease(&applet->base);
    *out = nullptr;  // never hand back the released record
    return EFAILED;
}

boolean HandleEvent(IApplet* self, AEEEvent code, uint16_t wParam, AEELongParam dwParam) {
    Applet* applet = reinterpret_cast<Applet*>(self);
    switch (code) {
        case EVT_APP_START:
            ArmFrameTimer(applet);
            return 1;
        case EVT_APP_STOP:
        case EVT_APP_SUSPEND:
        case EVT_APP_RESUME:
        case EVT_APP_MESSAGE:
            return 1;
        case EVT_KEY_PRESS:
            applet->scene->SetKey(wParam);
            return 1;
        case EVT_KEY_RELEASE:
            applet->scene->ClearKey(wParam);
            return 1;
        case EVT_RACE_STATUS: {
            // The record is the shell's: only one of the size this module knows is filled.
            RaceStatus* status = reinterpret_cast<RaceStatus*>(dwParam);
            if (!status || status->size != sizeof(RaceStatus)) return 0;
            return applet->scene->FillStatus(status) ? 1 : 0;
        }
        default:
            return 0;
    }
}

void ArmFrameTimer(Applet* applet) {
    IShell* shell = applet->shell;
    if (shell->pvt->SetTimer(shell, kFrameDelayMs, &OnFrameTimer, applet) != 0)
        DebugPrint(" *** SetTimer failed");
}

void OnFrameTimer(void* user) {
    Applet* applet = static_cast<Applet*>(user);
    // Unsigned subtraction, so the difference survives the uptime wrapping.
    const int32_t elapsed = static_cast<int32_t>(UptimeMs() - applet->lastUptimeMs);
    applet->lastUptimeMs = UptimeMs();
    // A negative difference (first expiry on a handset up for more than 2^31 ms)
    // is no step either: running it would hand Update a wrapped, meaningless dt.
    if (elapsed >= 0 && elapsed < kMaxFrameGapMs) {
        // Below 500 ms, elapsed * 65536 fits 32 bits: no 64-bit division on 32-bit cores.
        const Fixed dt = static_cast<Fixed>(static_cast<uint32_t>(elapsed) * 65536u / 1000u);
        applet->scene->Frame(dt);
    }
    ArmFrameTimer(applet);
}

void FreeAppData(Applet* applet) {
    if (!applet->scene) return;
    applet->scene->BaseRelease();
    DeleteObject(applet->scene);
    applet->scene = nullptr;
}

}  // namespace zv

extern "C" ZV_EXPORT int AEEMod_Load(IShell* shell, const AEEHelperFuncs* helpers,
                                     IModule** out) {
    if (!out || !shell) return EFAILED;
    *out = nullptr;
    if (!helpers) return EFAILED;
    zv::SetHelpers(helpers);

    zv::Module* module = zv::NewObject<zv::Module>();
    if (!module) return ENOMEMORY;
    module->base.pvt = &zv::kModuleVtbl;
    module->refs = 1;
    module->shell = shell;
    shell->pvt->AddRef(shell);
    *out = &module->base;
    return AEE_SUCCESS;
}
