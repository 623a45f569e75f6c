// SPDX-License-Identifier: MIT
// The handset's screen: the device bitmap (RGB, 8 bits a sample, top row first) that
// EGL's window surface is read back into on every swap, the IBitmap that stands for it
// (it is also EGL's native window), and the IDisplay objects that hand it out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/AEEShell.h"

namespace zvsim {

class DeviceScreen {
public:
    void Init(uint16_t width, uint16_t height);

    uint16_t Width() const { return width_; }
    uint16_t Height() const { return height_; }
    std::vector<uint8_t>& Pixels() { return pixels_; }   // width * height * 3 bytes
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

    // The bitmap, with one more reference for the caller.
    IBitmap* NewBitmapReference();
    // Whether native is the bitmap handed out as EGL's native window.
    bool IsNativeWindow(const void* native) const { return native == &bitmap_.base; }

    // A new display object with one reference.
    IDisplay* NewDisplay();

    // Called by the EGL layer once the frame is in Pixels().
    void Swapped() {
        ++swaps_;
        if (onSwap_) onSwap_();
    }
    uint64_t Swaps() const { return swaps_; }
    void SetSwapHandler(std::function<void()> handler) { onSwap_ = std::move(handler); }

    // References still held by the module on displays and on the bitmap.
    uint32_t LiveDisplays() const { return liveDisplays_; }
    uint32_t BitmapReferences() const { return bitmap_.refs; }

    struct Bitmap {
        IBitmap base;
        DeviceScreen* owner;
        uint32_t refs;
    };
    struct Display {
        IDisplay base;
        DeviceScreen* owner;
        uint32_t refs;
    };
    // Called by a display object as its last reference goes.
    void DisplayDestroyed() { --liveDisplays_; }

private:
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t swaps_ = 0;
    uint32_t liveDisplays_ = 0;
    std::function<void()> onSwap_;
    Bitmap bitmap_{};
};

}  // namespace zvsim
