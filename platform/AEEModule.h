// SPDX-License-Identifier: MIT
// The module and applet objects and the entry point the platform calls.
#pragma once

#include "platform/AEEHelpers.h"
#include "platform/AEEShell.h"

struct IModule;
struct IApplet;

struct IModuleVtbl {
    uint32_t (*AddRef)(IModule* self);
    uint32_t (*Release)(IModule* self);       // 0 when destroyed
    // 0 with *out set, or 1 with *out null.
    int (*CreateInstance)(IModule* self, IShell* shell, AEECLSID cls, void** out);
    void (*FreeResources)(IModule* self);
};
struct IModule { const IModuleVtbl* pvt; };

struct IAppletVtbl {
    uint32_t (*AddRef)(IApplet* self);
    uint32_t (*Release)(IApplet* self);       // 0 when destroyed
    boolean (*HandleEvent)(IApplet* self, AEEEvent code, uint16_t wParam, AEELongParam dwParam);
};
struct IApplet { const IAppletVtbl* pvt; };

// 0 success; 1 missing argument; 2 no memory for the module object.
typedef int (*PFNAEEMODLOAD)(IShell* shell, const AEEHelperFuncs* helpers, IModule** out);
