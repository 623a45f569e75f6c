// SPDX-License-Identifier: MIT
// One scene of GlScenes.h drawn in the page: the web host's renderer behind its IGL and
// IEGL, reached through the module's own forwarders. gl-scenes.html?scene=N draws scene
// N and then says "drawn N" in #status.
#include <emscripten.h>

#include <string>

#include "host/GlEntry.h"
#include "sim/handset/Device.h"
#include "sim/handset/Graphics.h"
#include "tests/web/GlScenes.h"
#include "web/renderer/Egl.h"

EM_JS(int, zv_scene_number, (), {
    return parseInt(new URLSearchParams(window.location.search).get("scene") || "0", 10);
});

EM_JS(void, zv_scene_status, (const char* text), {
    document.getElementById("status").textContent = UTF8ToString(text);
});

int main() {
    static zvsim::DeviceScreen screen;
    screen.Init(zvscenes::kWidth, zvscenes::kHeight);
    static zvweb::WebGraphics graphics("#canvas");
    std::string error;
    if (!graphics.Open(&screen, &error)) {
        zv_scene_status(("error: " + error).c_str());
        return 0;
    }
    zv::InstallGL(zvsim::NewGL());
    zv::InstallEGL(zvsim::NewEGL());
    const int scene = zv_scene_number();
    if (!zvscenes::CreateContext(screen.NewDisplay())) {
        zv_scene_status("error: no context");
        return 0;
    }
    zvscenes::DrawScene(scene);
    zv_scene_status(("drawn " + std::to_string(scene)).c_str());
    return 0;
}
