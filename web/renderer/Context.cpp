// SPDX-License-Identifier: MIT
// Which renderer context is current (see Context.h and Renderer.h).
#include "web/renderer/Context.h"

#include <memory>

#include "web/renderer/Renderer.h"

namespace zvweb {
namespace renderer {
namespace {

// The context of the WebGL context now current; the EGL side attaches and detaches it.
std::unique_ptr<Context> g_current;

}  // namespace

Context& Ctx() {
    if (g_current) return *g_current;
    static Context none;
    return none;
}

}  // namespace renderer

void FixedFunctionAttach() {
    using namespace renderer;
    g_current.reset(new Context());
    ResetState();
    Context& g = Ctx();
    g.attached = true;
    // Attribute 0 always comes from an array: browsers draw fastest that way.
    emscripten_glEnableVertexAttribArray(kPosition);
    g.attributeOn[kPosition] = true;
}

// The WebGL context and everything made in it are gone with it.
void FixedFunctionDetach() { renderer::g_current.reset(); }

unsigned FixedFunctionDrawCount() { return renderer::Ctx().draws; }

}  // namespace zvweb
