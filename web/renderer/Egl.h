// SPDX-License-Identifier: MIT
// The page's graphics backend: IGL is the fixed-function renderer on WebGL
// (Renderer.h); IEGL has one display, one configuration (RGB, 16-bit depth or more), one
// window surface, the page's canvas, which stands for the device bitmap, and WebGL
// contexts made on it. A swap is the end of a picture: the browser shows the canvas when
// the page's task ends, so the swap only tells the screen that a frame is complete.
// The EGL entries take no interface pointer, so the open backend is the one the entries
// reach; the shell's create-instance of AEECLSID_GL and AEECLSID_EGL gives
// zvsim::NewGL() and zvsim::NewEGL().
#pragma once

#include <string>

#include "sim/handset/Backends.h"
#include "sim/handset/Device.h"

namespace zvweb {

class WebGraphics : public zvsim::GraphicsBackend {
public:
    // canvas: the CSS selector of the page's canvas ("#canvas").
    explicit WebGraphics(const char* canvas) : canvas_(canvas) {}
    // False with "this browser offers no WebGL" when no context can be made on the canvas.
    bool Open(zvsim::DeviceScreen* screen, std::string* error) override;
    void Close() override;
    int LiveObjects() const override;

private:
    const char* canvas_;
};

}  // namespace zvweb
