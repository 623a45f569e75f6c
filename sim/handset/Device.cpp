// SPDX-License-Identifier: MIT
// Device bitmap and display objects. The bitmap lives as long as the screen; its
// reference count only tells whether the module returned every reference it took.
#include "sim/handset/Device.h"

namespace zvsim {
namespace {

uint32_t BitmapAddRef(IBitmap* self) {
    return ++reinterpret_cast<DeviceScreen::Bitmap*>(self)->refs;
}

uint32_t BitmapRelease(IBitmap* self) {
    auto* bitmap = reinterpret_cast<DeviceScreen::Bitmap*>(self);
    if (bitmap->refs > 0) --bitmap->refs;
    return bitmap->refs;
}

int BitmapQueryInterface(IBitmap* self, AEECLSID iid, void** out) {
    if (!out) return EFAILED;
    *out = nullptr;
    // The bitmap is its own native window: eglCreateWindowSurface recognises it.
    if (iid != AEEIID_NATIVEWINDOW) return EFAILED;
    BitmapAddRef(self);
    *out = self;
    return AEE_SUCCESS;
}

const IBitmapVtbl kBitmapVtbl = {BitmapAddRef, BitmapRelease, BitmapQueryInterface};

uint32_t DisplayAddRef(IDisplay* self) {
    return ++reinterpret_cast<DeviceScreen::Display*>(self)->refs;
}

uint32_t DisplayRelease(IDisplay* self) {
    auto* display = reinterpret_cast<DeviceScreen::Display*>(self);
    if (--display->refs != 0) return display->refs;
    display->owner->DisplayDestroyed();
    delete display;
    return 0;
}

int DisplayGetDeviceBitmap(IDisplay* self, IBitmap** out) {
    if (!out) return EFAILED;
    *out = reinterpret_cast<DeviceScreen::Display*>(self)->owner->NewBitmapReference();
    return AEE_SUCCESS;
}

const IDisplayVtbl kDisplayVtbl = {DisplayAddRef, DisplayRelease, DisplayGetDeviceBitmap};

}  // namespace

void DeviceScreen::Init(uint16_t width, uint16_t height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height * 3, 0);
    swaps_ = 0;
    bitmap_.base.pvt = &kBitmapVtbl;
    bitmap_.owner = this;
    bitmap_.refs = 0;
}

IBitmap* DeviceScreen::NewBitmapReference() {
    ++bitmap_.refs;
    return &bitmap_.base;
}

IDisplay* DeviceScreen::NewDisplay() {
    auto* display = new Display{{&kDisplayVtbl}, this, 1};
    ++liveDisplays_;
    return &display->base;
}

}  // namespace zvsim
