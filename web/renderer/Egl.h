// SPDX-License-Identifier: MIT
// The page's IGL and IEGL. GL is the fixed-function renderer on WebGL; EGL has one
// display, one configuration (RGB, 16-bit depth or more), one window surface, the
// page's canvas, which stands for the device bitmap, and WebGL contexts made on it.
// A swap is the end of a picture: the browser shows the canvas when the page's task
// ends, so the swap only tells the host that a frame is complete.
// Wiring: InitWebGraphics before the module loads; the shell's create-instance of
// AEECLSID_GL and AEECLSID_EGL -> zvsim::NewGL() and zvsim::NewEGL().
#pragma once

#include <functional>

#include "sim/handset/Device.h"

namespace zvweb {

// canvas: the CSS selector of the page's canvas ("#canvas").
void InitWebGraphics(zvsim::DeviceScreen* screen, const char* canvas, std::function<void()> onSwap);

// Whether a WebGL context could be made on the canvas (false: the browser has no WebGL).
bool WebGLAvailable();

}  // namespace zvweb
