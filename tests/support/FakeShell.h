// SPDX-License-Identifier: MIT
// FakeShell: an IShell for unit tests, with a display, its device bitmap, the
// native window that bitmap answers, a RecordingGL for the GL and EGL class ids,
// pluggable file manager and media utility, resource blocks and a timer record.
//
//   zvtest::FakeHelpers helpers;             // the module heap needs it
//   zvtest::FakeShell shell;                 // shell.Shell() is the IShell*
//   shell.width = 176; shell.height = 208;   // device info answer (default 320x240)
//   shell.FailCreate(AEECLSID_EGL);          // that create-instance returns 1
//   shell.bitmap.nativeWindow = false;       // bitmap refuses 0x01001045
//   shell.fileMgr = &myFileMgr.iface;        // served (AddRef'd) for AEECLSID_FILEMGR
//   shell.AddResource("generic.bar", 5005, bytes);   // served by LoadResData
//   shell.resHeader = 4;                     // payload offset h of served blocks
//   ... module code ...
//   EXPECT_EQ(shell.LiveResBlocks(), 0);     // every block handed back
//   EXPECT_EQ(shell.display.refs, 0);        // every reference released
//   shell.FireTimer();                       // runs the oldest pending timer callback
//   shell.gl.Count("glClear");               // the RecordingGL behind IGL/IEGL
//
// `refs` fields count references others hold (create-instance and AddRef add
// one, Release takes one; below 0 fails the test). Missing resources, unplugged
// services and unknown class ids answer failure (null / 1).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/AEEFile.h"
#include "platform/AEEMedia.h"
#include "platform/AEEShell.h"
#include "tests/support/RecordingGL.h"

namespace zvtest {

// Interface objects: the interface comes first, so its pointer is the object's.
struct FakeNativeWindow {
    IBitmap iface;                  // released through entry 2 like any interface
    int refs = 0;
    FakeNativeWindow();
};

struct FakeBitmap {
    IBitmap iface;
    int refs = 0;
    bool nativeWindow = true;       // answers AEEIID_NATIVEWINDOW with `window`
    std::vector<AEECLSID> queried;  // interface ids asked for
    FakeNativeWindow window;
    FakeBitmap();
};

struct FakeDisplay {
    IDisplay iface;
    int refs = 0;
    int getBitmapResult = 0;        // non-zero: GetDeviceBitmap fails with this
    FakeBitmap bitmap;
    FakeDisplay();
};

struct ShellTimer {
    int32_t ms = 0;
    PFNNOTIFY callback = nullptr;
    void* user = nullptr;
};

struct ResourceLoad {
    std::string file;
    uint16_t id = 0;
    int type = 0;
    bool served = false;
};

class FakeShell {
public:
    FakeShell();
    ~FakeShell();
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    IShell* Shell() { return &object.iface; }

    int refs = 0;
    FakeDisplay display;
    FakeBitmap& bitmap;             // display.bitmap
    FakeNativeWindow& window;       // display.bitmap.window
    RecordingGL gl;                 // serves AEECLSID_GL (gl.gl) and AEECLSID_EGL (gl.egl)
    IFileMgr* fileMgr = nullptr;    // plugged by the test; AddRef'd when handed out
    IMediaUtil* mediaUtil = nullptr;

    // Device information answer.
    uint16_t width = 320;
    uint16_t height = 240;
    std::vector<uint16_t> deviceInfoSizes;  // wStructSize of each request

    // Create-instance.
    void FailCreate(AEECLSID cls) { failing.insert(cls); }
    void AllowCreate(AEECLSID cls) { failing.erase(cls); }
    std::vector<AEECLSID> created;          // every class id asked for, in order

    // Timers: every SetTimer call; pending ones fire in order.
    int timerResult = 0;                    // non-zero: SetTimer fails with it
    std::vector<ShellTimer> timers;
    std::vector<ShellTimer> pending;
    bool FireTimer();                       // false when nothing is pending

    // Resources: (file, id) -> payload; served as [h, 0.., payload] with h = resHeader.
    void AddResource(const std::string& file, uint16_t id, std::vector<uint8_t> payload);
    // A whole block served exactly as given, first byte and all (for damaged offsets).
    void AddRawBlock(const std::string& file, uint16_t id, std::vector<uint8_t> block);
    void RemoveResource(const std::string& file, uint16_t id);
    uint8_t resHeader = 4;
    std::vector<ResourceLoad> resLoads;
    int LiveResBlocks() const { return static_cast<int>(liveBlocks.size()); }

private:
    static FakeShell* Self(IShell* iface);
    static uint32_t AddRef(IShell* self);
    static uint32_t Release(IShell* self);
    static int CreateInstance(IShell* self, AEECLSID cls, void** out);
    static void GetDeviceInfo(IShell* self, AEEDeviceInfo* info);
    static int SetTimer(IShell* self, int32_t ms, PFNNOTIFY cb, void* user);
    static void* LoadResData(IShell* self, const char* file, uint16_t id, int type);
    static void FreeResData(IShell* self, void* block);
    static uint32_t GetResDataSize(IShell* self, const void* block);

    struct ShellObject {
        IShell iface;               // first, so the IShell* is the ShellObject*
        FakeShell* owner;
    } object;
    std::set<AEECLSID> failing;
    std::map<std::pair<std::string, uint16_t>, std::vector<uint8_t>> resources;
    std::map<std::pair<std::string, uint16_t>, std::vector<uint8_t>> rawBlocks;
    std::map<const void*, std::pair<std::unique_ptr<uint8_t[]>, uint32_t>> liveBlocks;
    std::set<const void*> freedBlocks;
};

}  // namespace zvtest
