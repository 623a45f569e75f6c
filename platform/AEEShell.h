// SPDX-License-Identifier: MIT
// IShell, IDisplay, IBitmap and the device information record: the services the
// applet asks its platform for. Each interface is a pointer to its table of entries.
#pragma once

#include "platform/AEETypes.h"

struct IShell;
struct IDisplay;
struct IBitmap;

// Only the first two fields are read by the game; wStructSize must be set to 64.
struct AEEDeviceInfo {
    uint16_t cxScreen;
    uint16_t cyScreen;
    uint16_t cxAltScreen;
    uint16_t cyAltScreen;
    uint16_t cxScrollBar;
    uint16_t wEncoding;
    uint16_t wMenuTextScroll;
    uint16_t nColorDepth;
    uint32_t dwRAM;
    uint16_t wStructSize;
    uint8_t reserved[42];
};
static_assert(sizeof(AEEDeviceInfo) == 64, "AEEDeviceInfo is 64 bytes");

struct IShellVtbl {
    uint32_t (*AddRef)(IShell* self);
    uint32_t (*Release)(IShell* self);
    // 0 and one reference in *out, or non-zero and *out null.
    int (*CreateInstance)(IShell* self, AEECLSID cls, void** out);
    // Fills the record; reads wStructSize first.
    void (*GetDeviceInfo)(IShell* self, AEEDeviceInfo* info);
    // One-shot: exactly one later call of cb(user), on the applet thread. 0 on success.
    int (*SetTimer)(IShell* self, int32_t ms, PFNNOTIFY cb, void* user);
    // A block whose first byte is the payload offset, or null.
    void* (*LoadResData)(IShell* self, const char* file, uint16_t id, int type);
    void (*FreeResData)(IShell* self, void* block);
    // Bytes of a block from LoadResData (header included), so loaders can check
    // every count of a payload against what is there.
    uint32_t (*GetResDataSize)(IShell* self, const void* block);
};
struct IShell { const IShellVtbl* pvt; };

struct IBitmapVtbl {
    uint32_t (*AddRef)(IBitmap* self);
    uint32_t (*Release)(IBitmap* self);
    // AEEIID_NATIVEWINDOW gives EGL's native window (one reference). 0 on success.
    int (*QueryInterface)(IBitmap* self, AEECLSID iid, void** out);
};
struct IBitmap { const IBitmapVtbl* pvt; };

struct IDisplayVtbl {
    uint32_t (*AddRef)(IDisplay* self);
    uint32_t (*Release)(IDisplay* self);
    // The device bitmap, one reference. 0 on success.
    int (*GetDeviceBitmap)(IDisplay* self, IBitmap** out);
};
struct IDisplay { const IDisplayVtbl* pvt; };
