// SPDX-License-Identifier: MIT
// One scene of GlScenes.h drawn on the desktop: Mesa's GLES1 and EGL behind the
// simulator's IGL and IEGL, reached through the module's own forwarders, read back into
// the device bitmap and written as a PNG.   zv_gl_scenes N OUT.png
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/GlEntry.h"
#include "sim/handset/Device.h"
#include "sim/handset/Graphics.h"
#include "common/Png.h"
#include "tests/web/GlScenes.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zv_gl_scenes N OUT.png\n");
        return 2;
    }
    const int scene = std::atoi(argv[1]);
    zvsim::DeviceScreen screen;
    screen.Init(zvscenes::kWidth, zvscenes::kHeight);
    std::string error;
    if (!zvsim::InitGraphics(zvsim::GlBackend::kMesa, &screen, &error)) {
        std::fprintf(stderr, "zv_gl_scenes: %s\n", error.c_str());
        return 1;
    }
    IGL* gl = zvsim::NewGL();
    IEGL* egl = zvsim::NewEGL();
    zv::InstallGL(gl);
    zv::InstallEGL(egl);
    IDisplay* display = screen.NewDisplay();
    int status = 0;
    if (!zvscenes::CreateContext(display)) {
        std::fprintf(stderr, "zv_gl_scenes: the context could not be made\n");
        status = 1;
    } else {
        zvscenes::DrawScene(scene);
        if (!zvsim::WritePng(argv[2], screen.Pixels().data(), screen.Width(), screen.Height(), &error)) {
            std::fprintf(stderr, "zv_gl_scenes: %s\n", error.c_str());
            status = 1;
        }
    }
    zvscenes::DestroyContext();
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
    display->pvt->Release(display);
    reinterpret_cast<AEEReleaseFn>(gl->pvt[1])(gl);
    reinterpret_cast<AEEReleaseFn>(egl->pvt[1])(egl);
    zvsim::ReleaseGraphics();
    return status;
}
