// SPDX-License-Identifier: MIT
// The simulator's IShell: create-instance of the platform classes, device information,
// one-shot timers kept for the loop, and resource data. Services that are not there
// (no file manager or media utility built in) answer create-instance with failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AEEShell.h"
#include "sim/handset/Clock.h"
#include "sim/handset/Device.h"

namespace zvsim {

struct PendingTimer {
    uint64_t dueMs;
    uint64_t order;     // ties expire in the order they were set
    PFNNOTIFY callback;
    void* user;
};

class SimShell {
public:
    struct Services {
        // Each may be null: the class is then unavailable.
        std::function<void*(AEECLSID)> create;      // file manager, media utility
        std::function<void*(const char*, uint16_t, int)> loadResource;
        std::function<void(void*)> freeResource;
        std::function<uint32_t(const void*)> resourceSize;
    };

    void Init(Clock* clock, DeviceScreen* screen, Services services);

    IShell* Get() { return &shell_.base; }
    // References the module still holds on the shell (0 after a clean exit).
    uint32_t References() const { return shell_.refs; }

    // Earliest pending timer, or false when none is pending.
    bool NextTimer(PendingTimer* timer) const;
    // Removes and returns the earliest timer due at or before nowMs.
    bool TakeDueTimer(uint64_t nowMs, PendingTimer* timer);
    void CancelAllTimers() { timers_.clear(); }

    struct Object {
        IShell base;
        SimShell* owner;
        uint32_t refs;
    };

    // Entries of the shell's table.
    int CreateInstance(AEECLSID cls, void** out);
    void GetDeviceInfo(AEEDeviceInfo* info);
    int SetTimer(int32_t ms, PFNNOTIFY callback, void* user);
    void* LoadResData(const char* file, uint16_t id, int type);
    void FreeResData(void* block);
    uint32_t GetResDataSize(const void* block);

private:
    Object shell_{};
    Clock* clock_ = nullptr;
    DeviceScreen* screen_ = nullptr;
    Services services_;
    std::vector<PendingTimer> timers_;
    uint64_t timerOrder_ = 0;
};

}  // namespace zvsim
