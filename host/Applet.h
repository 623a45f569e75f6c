// SPDX-License-Identifier: MIT
// The module and applet objects behind AEEMod_Load: the one applet class
// 0xA0000002, its event handler, the 33 ms one-shot frame timer and the free
// callback that tears the scene down. The platform reaches all of this only
// through AEEMod_Load and the objects' tables; tests drive the parts directly.
// Release order is fixed: scene (Release, context), display, module, record, shell.
#pragma once

#include <cstdint>

#include "host/GameScene.h"
#include "platform/AEEModule.h"
#include "platform/ModuleExport.h"

extern "C" ZV_EXPORT int AEEMod_Load(IShell* shell, const AEEHelperFuncs* helpers,
                                     IModule** out);

namespace zv {

struct Applet;
typedef boolean (*AppletEventFn)(IApplet* self, AEEEvent code, uint16_t wParam, AEELongParam dwParam);
typedef void (*AppletFreeFn)(Applet* applet);

// The applet record, fields in the platform's order. Zero-filled when created.
struct Applet {
    IApplet base;               // operations: add reference, release, handle event
    uint32_t classId;           // 0xA0000002
    uint32_t refs;              // starts at 1
    IShell* shell;              // one reference held, released last
    IModule* module;            // one reference held
    IDisplay* display;          // created for the applet; released after the scene
    AppletEventFn handleEvent;  // HandleEvent
    AppletFreeFn freeAppData;   // FreeAppData
    GameScene* scene;           // owned; null until created
    uint32_t lastUptimeMs;      // uptime at the previous timer expiry; 0 at creation
};

// The module object AEEMod_Load returns.
struct Module {
    IModule base;
    uint32_t refs;              // starts at 1
    IShell* shell;              // one reference held
};

// Module CreateInstance: 0 with *out the applet, or 1 with *out null.
int CreateApplet(IShell* shell, IModule* module, AEECLSID cls, void** out);
boolean HandleEvent(IApplet* self, AEEEvent code, uint16_t wParam, AEELongParam dwParam);
void ArmFrameTimer(Applet* applet);
void OnFrameTimer(void* user);   // the timer callback; user is the applet
void FreeAppData(Applet* applet);

// The game's own scene, made on the module heap (null when out of memory). Declared
// here, defined by the race, so the host never sees the race's record.
GameScene* NewGameScene();

// How CreateApplet makes its scene: NewGameScene unless a test puts its own scene
// in (null restores NewGameScene).
typedef GameScene* (*SceneFactory)();
void SetSceneFactory(SceneFactory factory);

}  // namespace zv
