// SPDX-License-Identifier: MIT
// IShell entries. The table is static; each entry finds its SimShell through the
// object, which the module only ever sees as an IShell pointer.
#include "sim/handset/Shell.h"

#include <algorithm>
#include <cstring>

#include "sim/handset/Graphics.h"

namespace zvsim {
namespace {

// Connects the module's C-style IShell calls to a SimShell: each table entry casts the interface
// pointer to the Object around it and, apart from the reference counts, forwards to the owner's
// method. The cast relies on IShell being the first member of Object. Init must run before the
// pointer from Get is used, as it sets the table, owner and clock. Timers are only stored here;
// the loop takes them out and calls them.
SimShell* Owner(IShell* self) { return reinterpret_cast<SimShell::Object*>(self)->owner; }

uint32_t ShellAddRef(IShell* self) { return ++reinterpret_cast<SimShell::Object*>(self)->refs; }
// Stops at zero instead of wrapping. Nothing is freed then, because the object is a member of
// SimShell and lives as long as it does.
uint32_t ShellRelease(IShell* self) {
    auto* object = reinterpret_cast<SimShell::Object*>(self);
    if (object->refs > 0) --object->refs;
    return object->refs;
}
int ShellCreateInstance(IShell* self, AEECLSID cls, void** out) {
    return Owner(self)->CreateInstance(cls, out);
}
void ShellGetDeviceInfo(IShell* self, AEEDeviceInfo* info) { Owner(self)->GetDeviceInfo(info); }
int ShellSetTimer(IShell* self, int32_t ms, PFNNOTIFY callback, void* user) {
    return Owner(self)->SetTimer(ms, callback, user);
}
void* ShellLoadResData(IShell* self, const char* file, uint16_t id, int type) {
    return Owner(self)->LoadResData(file, id, type);
}
void ShellFreeResData(IShell* self, void* block) { Owner(self)->FreeResData(block); }
uint32_t ShellGetResDataSize(IShell* self, const void* block) {
    return Owner(self)->GetResDataSize(block);
}

// Filled by position, so the entries must stay in the order in which IShellVtbl declares them.
const IShellVtbl kShellVtbl = {
    ShellAddRef, ShellRelease, ShellCreateInstance, ShellGetDeviceInfo, ShellSetTimer,
    ShellLoadResData, ShellFreeResData, ShellGetResDataSize,
};

// Orders by due time, then by setting order: of two timers due at 133, the one with order 4 comes
// before the one with order 5.
bool Earlier(const PendingTimer& a, const PendingTimer& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
}

}  // namespace

void SimShell::Init(Clock* clock, DeviceScreen* screen, Services services) {
    shell_.base.pvt = &kShellVtbl;
    shell_.owner = this;
    shell_.refs = 1;   // the simulator's own reference
    clock_ = clock;
    screen_ = screen;
    services_ = std::move(services);
    timers_.clear();
    timerOrder_ = 0;
}

int SimShell::CreateInstance(AEECLSID cls, void** out) {
    if (!out) return EFAILED;
    *out = nullptr;
    switch (cls) {
    case AEECLSID_DISPLAY: *out = screen_->NewDisplay(); break;
    case AEECLSID_GL: *out = NewGL(); break;
    case AEECLSID_EGL: *out = NewEGL(); break;
    case AEECLSID_FILEMGR:
    case AEECLSID_MEDIAUTIL:
        if (services_.create) *out = services_.create(cls);
        break;
    default: break;
    }
    // An unknown class, a null create service and a failed creation all arrive here with *out
    // still null.
    return *out ? AEE_SUCCESS : EFAILED;
}

void SimShell::GetDeviceInfo(AEEDeviceInfo* info) {
    if (!info) return;
    // Fill only as much as the caller says its record holds.
    const size_t size = std::min<size_t>(info->wStructSize, sizeof(AEEDeviceInfo));
    AEEDeviceInfo full{};
    full.cxScreen = screen_->Width();
    full.cyScreen = screen_->Height();
    full.cxAltScreen = screen_->Width();
    full.cyAltScreen = screen_->Height();
    full.nColorDepth = 24;
    full.dwRAM = 8u * 1024 * 1024;
    // The copy below overwrites the caller's size field as well, so its own value is put back into
    // the record first.
    full.wStructSize = info->wStructSize;
    std::memcpy(info, &full, size);
}

int SimShell::SetTimer(int32_t ms, PFNNOTIFY callback, void* user) {
    if (!callback || ms < 0) return EFAILED;
    // Setting the same callback and data again moves the timer instead of adding one.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const PendingTimer& t) {
                                     return t.callback == callback && t.user == user;
                                 }),
                  timers_.end());
    // With the rounded-up clock at 100, a 33 ms timer is due at 133. A timer set again also gets a
    // new order, which puts it behind others already due at the same time.
    timers_.push_back(PendingTimer{clock_->NowRoundedUp() + static_cast<uint64_t>(ms),
                                   timerOrder_++, callback, user});
    return AEE_SUCCESS;
}

bool SimShell::NextTimer(PendingTimer* timer) const {
    if (timers_.empty()) return false;
    *timer = *std::min_element(timers_.begin(), timers_.end(), Earlier);
    return true;
}

// Hands out at most one timer per call and removes it before the caller runs its callback, so the
// callback can set the same timer again for the next frame.
bool SimShell::TakeDueTimer(uint64_t nowMs, PendingTimer* timer) {
    if (timers_.empty()) return false;
    auto it = std::min_element(timers_.begin(), timers_.end(), Earlier);
    if (it->dueMs > nowMs) return false;
    *timer = *it;
    timers_.erase(it);
    return true;
}

void* SimShell::LoadResData(const char* file, uint16_t id, int type) {
    if (!file || !services_.loadResource) return nullptr;
    return services_.loadResource(file, id, type);
}

// Blocks go back to the service that stands beside the one that loaded them; a null block or a
// missing service makes this a no-op.
void SimShell::FreeResData(void* block) {
    if (block && services_.freeResource) services_.freeResource(block);
}

uint32_t SimShell::GetResDataSize(const void* block) {
    if (!block || !services_.resourceSize) return 0;
    return services_.resourceSize(block);
}

}  // namespace zvsim
