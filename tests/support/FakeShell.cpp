// SPDX-License-Identifier: MIT
// The fake shell and its display objects.
#include "tests/support/FakeShell.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zvtest {
namespace {

// Answers the shell, display, bitmap and native window interfaces from objects embedded in one
// fixture. A caller starts at CreateInstance, gets the display, asks it for the device bitmap and
// queries that for the window; each successful step adds a reference that the caller must release.
// Requests are logged before they can be refused, so a test sees failed ones too. Timers wait in a
// queue until FireTimer runs them, and resource blocks are tracked by address from LoadResData to
// FreeResData.
template <class T>
T* Outer(void* iface) {
    return reinterpret_cast<T*>(iface);  // the interface is the first member
}

// Shared release for the objects here. The count stops at 0 and nothing is deleted, because the
// objects are members of the fixture and live as long as it does.
template <class T>
uint32_t Take(T* object, const char* what) {
    if (object->refs <= 0) {
        ADD_FAILURE() << what << " released more often than referenced";
        return 0;
    }
    return static_cast<uint32_t>(--object->refs);
}

// Captureless lambdas convert to the plain function pointers of the table, so their order must
// match the table's fields. The window's query entry refuses every id.
const IBitmapVtbl kWindowVtbl = {
    [](IBitmap* self) { return static_cast<uint32_t>(++Outer<FakeNativeWindow>(self)->refs); },
    [](IBitmap* self) { return Take(Outer<FakeNativeWindow>(self), "native window"); },
    [](IBitmap*, AEECLSID, void** out) {
        if (out) *out = nullptr;
        return 1;
    },
};

const IBitmapVtbl kBitmapVtbl = {
    [](IBitmap* self) { return static_cast<uint32_t>(++Outer<FakeBitmap>(self)->refs); },
    [](IBitmap* self) { return Take(Outer<FakeBitmap>(self), "device bitmap"); },
    [](IBitmap* self, AEECLSID iid, void** out) {
        FakeBitmap* bitmap = Outer<FakeBitmap>(self);
        bitmap->queried.push_back(iid);
        if (!out) return 1;
        *out = nullptr;
        // The caller's pointer is already null here, so a refusal never leaves an old value in it.
        if (iid != AEEIID_NATIVEWINDOW || !bitmap->nativeWindow) return 1;
        ++bitmap->window.refs;
        *out = &bitmap->window.iface;
        return 0;
    },
};

const IDisplayVtbl kDisplayVtbl = {
    [](IDisplay* self) { return static_cast<uint32_t>(++Outer<FakeDisplay>(self)->refs); },
    [](IDisplay* self) { return Take(Outer<FakeDisplay>(self), "display"); },
    [](IDisplay* self, IBitmap** out) {
        FakeDisplay* display = Outer<FakeDisplay>(self);
        if (!out) return 1;
        *out = nullptr;
        // Fails before the count changes, so a refused request leaves nothing to release.
        if (display->getBitmapResult != 0) return display->getBitmapResult;
        ++display->bitmap.refs;
        *out = &display->bitmap.iface;
        return 0;
    },
};

}  // namespace

FakeNativeWindow::FakeNativeWindow() { iface.pvt = &kWindowVtbl; }
FakeBitmap::FakeBitmap() { iface.pvt = &kBitmapVtbl; }
FakeDisplay::FakeDisplay() { iface.pvt = &kDisplayVtbl; }

// The two references can bind here because display is declared before them in the class and is
// therefore already constructed.
FakeShell::FakeShell() : bitmap(display.bitmap), window(display.bitmap.window) {
    static const IShellVtbl kVtbl = {
        &FakeShell::AddRef,      &FakeShell::Release,     &FakeShell::CreateInstance,
        &FakeShell::GetDeviceInfo, &FakeShell::SetTimer,  &FakeShell::LoadResData,
        &FakeShell::FreeResData, &FakeShell::GetResDataSize,
    };
    object.iface.pvt = &kVtbl;
    // FakeShell itself does not begin with the interface, so Self casts the pointer to ShellObject
    // and follows owner back to the fixture.
    object.owner = this;
}

FakeShell::~FakeShell() = default;

FakeShell* FakeShell::Self(IShell* iface) { return reinterpret_cast<ShellObject*>(iface)->owner; }

uint32_t FakeShell::AddRef(IShell* self) { return static_cast<uint32_t>(++Self(self)->refs); }
uint32_t FakeShell::Release(IShell* self) { return Take(Self(self), "shell"); }

int FakeShell::CreateInstance(IShell* iface, AEECLSID cls, void** out) {
    FakeShell* self = Self(iface);
    self->created.push_back(cls);
    if (!out) return 1;
    *out = nullptr;
    // A class id marked as failing is refused even when a service for it is plugged in.
    if (self->failing.count(cls)) return 1;
    switch (cls) {
        case AEECLSID_DISPLAY:
            ++self->display.refs;
            *out = &self->display.iface;
            return 0;
        case AEECLSID_GL:
            ++self->gl.glRefs;
            *out = &self->gl.gl;
            return 0;
        case AEECLSID_EGL:
            ++self->gl.eglRefs;
            *out = &self->gl.egl;
            return 0;
        case AEECLSID_FILEMGR:
            if (!self->fileMgr) return 1;
            // The plugged object keeps its own count, so the reference is added through its table
            // and not through a field here.
            self->fileMgr->pvt->AddRef(self->fileMgr);
            *out = self->fileMgr;
            return 0;
        case AEECLSID_MEDIAUTIL:
            if (!self->mediaUtil) return 1;
            self->mediaUtil->pvt->AddRef(self->mediaUtil);
            *out = self->mediaUtil;
            return 0;
        default:
            return 1;
    }
}

void FakeShell::GetDeviceInfo(IShell* iface, AEEDeviceInfo* info) {
    FakeShell* self = Self(iface);
    if (!info) return;
    // Only wStructSize is read and only the two screen sizes are written; other fields keep what
    // the caller put there.
    self->deviceInfoSizes.push_back(info->wStructSize);
    info->cxScreen = self->width;
    info->cyScreen = self->height;
}

int FakeShell::SetTimer(IShell* iface, int32_t ms, PFNNOTIFY cb, void* user) {
    FakeShell* self = Self(iface);
    // timers logs every request, while pending gets only the accepted ones. The delay is stored
    // but does not affect the firing order.
    self->timers.push_back(ShellTimer{ms, cb, user});
    if (self->timerResult != 0) return self->timerResult;
    self->pending.push_back(ShellTimer{ms, cb, user});
    return 0;
}

bool FakeShell::FireTimer() {
    if (pending.empty()) return false;
    // Copied and removed before the call, because the callback may set a timer again and so change
    // pending. The new timer then waits for the next FireTimer.
    const ShellTimer timer = pending.front();
    pending.erase(pending.begin());
    if (timer.callback) timer.callback(timer.user);
    return true;
}

void FakeShell::AddResource(const std::string& file, uint16_t id, std::vector<uint8_t> payload) {
    resources[{file, id}] = std::move(payload);
}

void FakeShell::AddRawBlock(const std::string& file, uint16_t id, std::vector<uint8_t> block) {
    rawBlocks[{file, id}] = std::move(block);
}

void FakeShell::RemoveResource(const std::string& file, uint16_t id) {
    // A key can be in both maps, and a raw block left behind would still be served.
    resources.erase({file, id});
    rawBlocks.erase({file, id});
}

void* FakeShell::LoadResData(IShell* iface, const char* file, uint16_t id, int type) {
    FakeShell* self = Self(iface);
    ResourceLoad load{file ? file : "", id, type, false};
    // Raw blocks are looked up first, so one hides a resource with the same key; resHeader plays
    // no part in it.
    auto raw = self->rawBlocks.find({load.file, id});
    if (raw != self->rawBlocks.end()) {
        // Exactly the bytes given (one byte allocated for an empty block, size 0).
        const uint32_t size = static_cast<uint32_t>(raw->second.size());
        std::unique_ptr<uint8_t[]> block(new uint8_t[size == 0 ? 1 : size]());
        if (size != 0) std::memcpy(block.get(), raw->second.data(), size);
        void* pointer = block.get();
        // The allocator may return an address used before. Taking it out here keeps freedBlocks
        // and liveBlocks disjoint.
        self->freedBlocks.erase(pointer);
        self->liveBlocks[pointer] = {std::move(block), size};
        load.served = true;
        self->resLoads.push_back(load);
        return pointer;
    }
    auto it = self->resources.find({load.file, id});
    // A header of 0 is treated as a missing resource, since byte 0 must hold the offset.
    if (it == self->resources.end() || self->resHeader == 0) {
        self->resLoads.push_back(load);
        return nullptr;
    }
    // With resHeader 4 and a 10-byte payload the block has 14 bytes: the value 4, three zeros,
    // then the payload from offset 4.
    const uint32_t size = self->resHeader + static_cast<uint32_t>(it->second.size());
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]());
    block[0] = self->resHeader;
    if (!it->second.empty())
        std::memcpy(block.get() + self->resHeader, it->second.data(), it->second.size());
    // Read before the move below, which leaves block null.
    void* pointer = block.get();
    self->freedBlocks.erase(pointer);
    self->liveBlocks[pointer] = {std::move(block), size};
    load.served = true;
    self->resLoads.push_back(load);
    return pointer;
}

void FakeShell::FreeResData(IShell* iface, void* block) {
    FakeShell* self = Self(iface);
    if (!block) return;
    auto it = self->liveBlocks.find(block);
    if (it == self->liveBlocks.end()) {
        if (self->freedBlocks.count(block))
            ADD_FAILURE() << "FreeResData: block " << block << " freed twice";
        else
            ADD_FAILURE() << "FreeResData: block " << block << " was not handed out";
        return;
    }
    // Erasing the entry releases the memory. Only the address is remembered, to tell a second free
    // from a pointer never handed out.
    self->liveBlocks.erase(it);
    self->freedBlocks.insert(block);
}

uint32_t FakeShell::GetResDataSize(IShell* iface, const void* block) {
    FakeShell* self = Self(iface);
    auto it = self->liveBlocks.find(block);
    // For a served resource the size includes the header; an unknown or freed block gives 0.
    return it == self->liveBlocks.end() ? 0 : it->second.second;
}

}  // namespace zvtest
