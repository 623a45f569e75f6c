// SPDX-License-Identifier: MIT
// The 77 entries of OpenGL ES 1.0 Common-Lite on WebGL, in the order of their table (see
// Renderer.h). Fixed-point arguments become floats here, as a desktop GL does. Each
// works on the current context (Context.h); errors are kept GL's way: the first one
// sticks until glGetError reads it.
#include "web/renderer/Renderer.h"

#include <GLES/gl.h>
#include <emscripten.h>

#include <type_traits>

#include "web/renderer/Context.h"
#include "web/renderer/Draws.h"

namespace zvweb {
namespace {

using namespace renderer;

// Gives fixed-function programs the GL functions they call, and splits the work between saved
// state and WebGL. What WebGL still knows, such as depth, stencil, blending and scissor, is passed
// on at once. Matrices, lights, materials, fog, the alpha test and array pointers are written into
// the current context instead, to be used when something is drawn. The draw entries check their
// arguments and hand over to Draw. The Set functions hold the checks shared by the scalar and
// vector forms of an entry, and FixedFunctionTable gathers the entries by slot.
void W_glActiveTexture(GLenum texture) {
    if (texture != GL_TEXTURE0) SetError(GL_INVALID_ENUM);
}

// WebGL has no alpha test, so the function and its reference stay in the context and the fragment
// shader does the comparison.
void W_glAlphaFuncx(GLenum func, GLfixed ref) {
    Context& g = Ctx();
    // The comparison enums are consecutive from GL_NEVER to GL_ALWAYS, so two bounds cover them
    // all.
    if (func < GL_NEVER || func > GL_ALWAYS) return SetError(GL_INVALID_ENUM);
    g.alphaFunc = func;
    g.alphaRef = Clamp01(Fx(ref));
}

void W_glBindTexture(GLenum target, GLuint texture) {
    Context& g = Ctx();
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    // This mirrors WebGL's own binding: NoteImage and W_glTexParameterx find their texture record
    // through it, so the two must change together.
    g.boundTexture = texture;
    g.textures[texture];   // a name is made by its first binding
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
}

// The two sides take different sets: source colour factors are legal only for the destination,
// destination colour factors and the saturate factor only for the source. GL_SRC_COLOR is refused
// as sfactor, for example, and accepted as dfactor.
bool ValidBlendFactor(GLenum f, bool source) {
    switch (f) {
    case GL_ZERO: case GL_ONE: case GL_SRC_ALPHA: case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA: return true;
    case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: return !source;
    case GL_DST_COLOR: case GL_ONE_MINUS_DST_COLOR: case GL_SRC_ALPHA_SATURATE: return source;
    default: return false;
    }
}

void W_glBlendFunc(GLenum sfactor, GLenum dfactor) {
    if (!ValidBlendFactor(sfactor, true) || !ValidBlendFactor(dfactor, false)) {
        return SetError(GL_INVALID_ENUM);
    }
    emscripten_glBlendFunc(sfactor, dfactor);
}

void W_glClear(GLbitfield mask) { emscripten_glClear(mask); }

void W_glClearColorx(GLfixed r, GLfixed gr, GLfixed b, GLfixed a) {
    emscripten_glClearColor(Clamp01(Fx(r)), Clamp01(Fx(gr)), Clamp01(Fx(b)), Clamp01(Fx(a)));
}

void W_glClearDepthx(GLfixed depth) { emscripten_glClearDepthf(Clamp01(Fx(depth))); }
void W_glClearStencil(GLint s) { emscripten_glClearStencil(s); }

void W_glClientActiveTexture(GLenum texture) {
    if (texture != GL_TEXTURE0) SetError(GL_INVALID_ENUM);
}

// Stores the current colour as given, without the clamp to 0..1 that the clear colour gets;
// nothing is sent to WebGL here.
void W_glColor4x(GLfixed r, GLfixed gr, GLfixed b, GLfixed a) {
    Context& g = Ctx();
    g.color[0] = Fx(r);
    g.color[1] = Fx(gr);
    g.color[2] = Fx(b);
    g.color[3] = Fx(a);
}

void W_glColorMask(GLboolean r, GLboolean gr, GLboolean b, GLboolean a) {
    emscripten_glColorMask(r, gr, b, a);
}

// Common end of the four pointer entries, which check the size themselves beforehand. Only the
// address is stored and no vertex is read. The enabled flag is left alone, since
// W_glEnableClientState and W_glDisableClientState own it.
void SetArray(int attribute, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    Context& g = Ctx();
    if (stride < 0) return SetError(GL_INVALID_VALUE);
    // Which types are legal depends on the attribute. Both checks come before the first write, so
    // a refused call leaves the earlier array whole.
    if (!ValidArrayType(attribute, type)) return SetError(GL_INVALID_ENUM);
    ClientArray& a = g.arrays[attribute];
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
}

void W_glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (size != 4) return SetError(GL_INVALID_VALUE);
    SetArray(kColor, size, type, stride, pointer);
}

// Compressed and paletted images have no WebGL form here: refused as unknown formats.
void W_glCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {
    SetError(GL_INVALID_ENUM);
}
void W_glCompressedTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                 const void*) {
    SetError(GL_INVALID_ENUM);
}

// A power of two has a single bit set, so clearing the lowest one leaves nothing: 64 & 63 is 0,
// while 48 & 47 is 32. The v > 0 test keeps out zero, which would pass the bit test.
bool PowerOfTwo(GLsizei v) { return v > 0 && (v & (v - 1)) == 0; }

// Records what was uploaded to the bound texture, so later code can know its size, format and mip
// levels without asking WebGL.
void NoteImage(GLint level, GLenum format, GLsizei width, GLsizei height) {
    Context& g = Ctx();
    Texture& t = g.textures[g.boundTexture];
    // The base image sets format and size and restarts the level mask at 1; higher levels then add
    // their own bit. Levels 0 to 3 of an 8x8 image give 1 + 2 + 4 + 8 = 15.
    if (level == 0) {
        t.defined = true;
        t.format = format;
        t.width = width;
        t.height = height;
        t.levels = 1;
    } else if (level < 32) {
        t.levels |= 1u << level;
    }
}

void W_glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint border) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    if (border != 0 || level < 0 || !PowerOfTwo(width) || !PowerOfTwo(height)) {
        return SetError(GL_INVALID_VALUE);
    }
    // The format is left for WebGL to judge; an error it raises is held there until W_glGetError
    // asks for it.
    emscripten_glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    NoteImage(level, internalformat, width, height);
}

void W_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                           GLint y, GLsizei width, GLsizei height) {
    emscripten_glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void W_glCullFace(GLenum mode) { emscripten_glCullFace(mode); }

// Drops both the WebGL objects and the records kept beside them.
void W_glDeleteTextures(GLsizei n, const GLuint* textures) {
    Context& g = Ctx();
    if (n < 0) return SetError(GL_INVALID_VALUE);
    for (GLsizei i = 0; i < n; ++i) {
        // Name 0 is the default texture and cannot be deleted; GL passes over it without an error.
        if (textures[i] == 0) continue;
        // The record holds the parameters last sent to WebGL. It must go with the texture, or a
        // reused name would seem to have them set already.
        g.textures.erase(textures[i]);
        // WebGL falls back to texture 0 when the bound texture is deleted, so the mirror has to
        // follow.
        if (g.boundTexture == textures[i]) g.boundTexture = 0;
    }
    emscripten_glDeleteTextures(n, textures);
}

void W_glDepthFunc(GLenum func) { emscripten_glDepthFunc(func); }
void W_glDepthMask(GLboolean flag) { emscripten_glDepthMask(flag); }
void W_glDepthRangex(GLfixed n, GLfixed f) { emscripten_glDepthRangef(Clamp01(Fx(n)), Clamp01(Fx(f))); }

// Capabilities kept here (true) or passed to WebGL (false); unknown ones are an error.
bool SetCapability(GLenum cap, bool on) {
    Context& g = Ctx();
    // Lights are a run of enums, so they are handled by offset before the switch: GL_LIGHT0 + 2
    // sets lightOn[2].
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + kMaxLights) {
        g.lightOn[cap - GL_LIGHT0] = on;
        return true;
    }
    switch (cap) {
    case GL_LIGHTING: g.lighting = on; return true;
    case GL_TEXTURE_2D: g.texture2D = on; return true;
    case GL_COLOR_MATERIAL: g.colorMaterial = on; return true;
    case GL_NORMALIZE: g.normalize = on; return true;
    case GL_RESCALE_NORMAL: g.rescaleNormal = on; return true;
    case GL_ALPHA_TEST: g.alphaTest = on; return true;
    case GL_FOG: g.fog = on; return true;
    // Accepted, no effect on a WebGL picture.
    case GL_POINT_SMOOTH: case GL_LINE_SMOOTH: case GL_COLOR_LOGIC_OP: case GL_MULTISAMPLE:
    case GL_SAMPLE_ALPHA_TO_ONE: return true;
    // WebGL has these itself. They return true like the ones kept in the context, which leaves
    // false to mean an unknown capability.
    case GL_DEPTH_TEST: case GL_CULL_FACE: case GL_BLEND: case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST: case GL_POLYGON_OFFSET_FILL: case GL_DITHER:
    case GL_SAMPLE_ALPHA_TO_COVERAGE: case GL_SAMPLE_COVERAGE:
        if (on) emscripten_glEnable(cap);
        else emscripten_glDisable(cap);
        return true;
    // Callers turn this into GL_INVALID_ENUM; no error is set here.
    default: return false;
    }
}

void W_glDisable(GLenum cap) {
    if (!SetCapability(cap, false)) SetError(GL_INVALID_ENUM);
}
void W_glEnable(GLenum cap) {
    if (!SetCapability(cap, true)) SetError(GL_INVALID_ENUM);
}

// Maps a client-state enum to its index in the context's arrays, or to -1 for an unknown enum,
// which callers must test before indexing.
int ArrayOf(GLenum array) {
    switch (array) {
    case GL_VERTEX_ARRAY: return kPosition;
    case GL_NORMAL_ARRAY: return kNormal;
    case GL_COLOR_ARRAY: return kColor;
    case GL_TEXTURE_COORD_ARRAY: return kTexCoord;
    default: return -1;
    }
}

void W_glDisableClientState(GLenum array) {
    Context& g = Ctx();
    const int a = ArrayOf(array);
    if (a < 0) return SetError(GL_INVALID_ENUM);
    // Size, type, stride and pointer stay, so enabling the array again brings back the same data.
    g.arrays[a].enabled = false;
}
void W_glEnableClientState(GLenum array) {
    Context& g = Ctx();
    const int a = ArrayOf(array);
    if (a < 0) return SetError(GL_INVALID_ENUM);
    g.arrays[a].enabled = true;
}

void W_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
    if (count < 0 || first < 0) return SetError(GL_INVALID_VALUE);
    // An empty draw is legal and does nothing, but its arguments are still checked first, so a bad
    // mode is reported even with a count of 0.
    if (count == 0) return;
    // Without indices the vertices read are the ones drawn; the zero index count and type go with
    // the final false.
    Draw(mode, first, count, 0, 0, false);
}

// Draws through an index buffer that is kept between calls. The indices are scanned for their
// lowest and highest vertex, stored relative to the lowest, and Draw is told which range of
// vertices they need.
void W_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    Context& g = Ctx();
    if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return SetError(GL_INVALID_ENUM);
    if (count < 0) return SetError(GL_INVALID_VALUE);
    if (count == 0 || !indices) return;
    // Only the vertices the indices reach are converted; the indices are rebased to them.
    const size_t size = TypeSize(type);
    bool fresh = false;
    CachedArray* entry = nullptr;
    // The buffer is looked up by where the indices lie, their type and their count. When fresh
    // comes back false, the buffer and the range stored in entry are used again, with no new scan
    // or upload.
    const GLuint buffer = CachedBuffer(ArrayKey{indices, type, 1, 0, 0, count, kAttributes},
                                       static_cast<const uint8_t*>(indices), count * size, &fresh, &entry);
    // glBufferData fills whichever buffer is bound, so this must come before the upload; a reused
    // buffer needs the binding for the draw as well.
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (fresh) {
        // Reads one index as 32 bits whatever its stored size. The 16-bit case goes through memcpy
        // because the caller's address need not be aligned.
        auto index = [&](GLsizei i) -> uint32_t {
            if (size == 1) return static_cast<const uint8_t*>(indices)[i];
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + 2 * i, 2);
            return v;
        };
        // Starting from the extremes lets the first index set both bounds. The count is above zero
        // here, so lo and hi always end up as real indices.
        uint32_t lo = 0xffffffffu, hi = 0;
        for (GLsizei i = 0; i < count; ++i) {
            const uint32_t v = index(i);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        g.indexStaging.resize(static_cast<size_t>(count) * size);
        for (GLsizei i = 0; i < count; ++i) {
            // Indices 100, 102, 101 become 0, 2, 1. Subtracting the lowest cannot make a value
            // larger, so each still fits the type it came in.
            const uint32_t v = index(i) - lo;
            if (size == 1) {
                g.indexStaging[i] = static_cast<uint8_t>(v);
            } else {
                const uint16_t s = static_cast<uint16_t>(v);
                std::memcpy(&g.indexStaging[2 * i], &s, 2);
            }
        }
        emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indexStaging.size()),
                                g.indexStaging.data(), GL_STATIC_DRAW);
        // Saved with the buffer, because a later draw that finds it reads the range from here.
        entry->lo = lo;
        entry->hi = hi;
    }
    // The range is inclusive, hence the + 1: lo 100 and hi 102 ask for 3 vertices starting at 100,
    // matching the rebased indices 0 to 2.
    Draw(mode, static_cast<GLint>(entry->lo), static_cast<GLint>(entry->hi - entry->lo + 1), count, type,
         true);
}

void W_glFinish() { emscripten_glFinish(); }
void W_glFlush() { emscripten_glFlush(); }

// Serves both fog entries. A refused value leaves the setting as it was, because each check
// returns before its write.
void SetFog(GLenum pname, const GLfixed* params) {
    Context& g = Ctx();
    switch (pname) {
    case GL_FOG_MODE:
        // An enum passed as a parameter is a plain integer and not 16.16 fixed point, so it is
        // compared without Fx.
        if (params[0] != GL_LINEAR && params[0] != GL_EXP && params[0] != GL_EXP2) {
            return SetError(GL_INVALID_ENUM);
        }
        g.fogMode = static_cast<GLenum>(params[0]);
        break;
    case GL_FOG_DENSITY:
        // The sign is the same in fixed point and in float, so the raw value can be tested.
        if (params[0] < 0) return SetError(GL_INVALID_VALUE);
        g.fogDensity = Fx(params[0]);
        break;
    case GL_FOG_START: g.fogStart = Fx(params[0]); break;
    case GL_FOG_END: g.fogEnd = Fx(params[0]); break;
    case GL_FOG_COLOR:
        for (int i = 0; i < 4; ++i) g.fogColor[i] = Clamp01(Fx(params[i]));
        break;
    default: SetError(GL_INVALID_ENUM);
    }
}

void W_glFogx(GLenum pname, GLfixed param) {
    // The colour has four components and param is a single value; SetFog would read past it.
    if (pname == GL_FOG_COLOR) return SetError(GL_INVALID_ENUM);
    SetFog(pname, &param);
}
void W_glFogxv(GLenum pname, const GLfixed* params) { SetFog(pname, params); }

void W_glFrontFace(GLenum mode) { emscripten_glFrontFace(mode); }

void W_glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    const float L = Fx(l), R = Fx(r), B = Fx(b), T = Fx(t), N = Fx(n), F = Fx(f);
    // Both planes must lie in front of the eye, and equal bounds would divide by zero below.
    if (N <= 0 || F <= 0 || L == R || B == T || N == F) return SetError(GL_INVALID_VALUE);
    Mat4 m{};
    // Elements are in column order, so m[8] to m[11] multiply z. With N = 1 and F = 3, m[10] is -2
    // and m[14] is -3: z = -1 gives depth -1 over w 1, and z = -3 gives 3 over 3, the two ends of
    // the depth range.
    m.m[0] = 2 * N / (R - L);
    m.m[5] = 2 * N / (T - B);
    m.m[8] = (R + L) / (R - L);
    m.m[9] = (T + B) / (T - B);
    m.m[10] = -(F + N) / (F - N);
    // Makes w equal to -z, which is what divides distant points down. Element 15 has to be 0 for
    // this, so the matrix does not start from the identity.
    m.m[11] = -1;
    m.m[14] = -2 * F * N / (F - N);
    MultCurrent(m);
}

void W_glGenTextures(GLsizei n, GLuint* textures) {
    Context& g = Ctx();
    if (n < 0) return SetError(GL_INVALID_VALUE);
    emscripten_glGenTextures(n, textures);
    // Indexing creates the record, so each new name has one before its first binding.
    for (GLsizei i = 0; i < n; ++i) g.textures[textures[i]];
}

// Joins two error flags, the one set by the checks here and WebGL's own.
GLenum W_glGetError() {
    Context& g = Ctx();
    const GLenum mine = g.error;
    g.error = GL_NO_ERROR;
    // Read even when our own error wins, so one call clears both flags. With no context attached
    // there is nothing to ask, and only ours counts.
    const GLenum theirs = g.attached ? emscripten_glGetError() : GL_NO_ERROR;
    return mine != GL_NO_ERROR ? mine : theirs;
}

void W_glGetIntegerv(GLenum pname, GLint* params) {
    switch (pname) {
    // Limits of the emulated pipeline are answered here, because WebGL does not know these names.
    // The stack depths are the same constants that StackLimit enforces.
    case GL_MAX_LIGHTS: *params = kMaxLights; return;
    case GL_MAX_TEXTURE_UNITS: *params = 1; return;
    case GL_MAX_MODELVIEW_STACK_DEPTH: *params = static_cast<GLint>(kModelViewDepth); return;
    case GL_MAX_PROJECTION_STACK_DEPTH: *params = static_cast<GLint>(kProjectionDepth); return;
    case GL_MAX_TEXTURE_STACK_DEPTH: *params = static_cast<GLint>(kTextureDepth); return;
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS: *params = 0; return;
    // The count above is 0, so the list is empty and params is left untouched.
    case GL_COMPRESSED_TEXTURE_FORMATS: return;
    // RGBA with unsigned bytes is the pair that WebGL's readPixels takes for an ordinary canvas.
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES: *params = GL_RGBA; return;
    case GL_IMPLEMENTATION_COLOR_READ_TYPE_OES: *params = GL_UNSIGNED_BYTE; return;
    default: emscripten_glGetIntegerv(pname, params);
    }
}

// WebGL would describe itself, so the strings are fixed here. They are literals, and the caller
// may keep the pointers.
const GLubyte* W_glGetString(GLenum name) {
    switch (name) {
    case GL_VENDOR: return reinterpret_cast<const GLubyte*>("Zorvane");
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>("Zorvane fixed function on WebGL");
    case GL_VERSION: return reinterpret_cast<const GLubyte*>("OpenGL ES-CL 1.0");
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>("");
    default: SetError(GL_INVALID_ENUM); return nullptr;
    }
}

void W_glHint(GLenum target, GLenum mode) {
    if (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE) SetError(GL_INVALID_ENUM);
    (void)target;
}

void SetLightModel(GLenum pname, const GLfixed* params) {
    Context& g = Ctx();
    if (pname == GL_LIGHT_MODEL_AMBIENT) {
        CopyFx(params, g.sceneAmbient, 4);
    } else if (pname == GL_LIGHT_MODEL_TWO_SIDE) {
        g.twoSide = params[0] != 0;
    } else {
        SetError(GL_INVALID_ENUM);
    }
}

void W_glLightModelx(GLenum pname, GLfixed param) {
    // The two-side flag is the one scalar; the ambient colour needs four values and goes through
    // the vector entry.
    if (pname != GL_LIGHT_MODEL_TWO_SIDE) return SetError(GL_INVALID_ENUM);
    SetLightModel(pname, &param);
}
void W_glLightModelxv(GLenum pname, const GLfixed* params) { SetLightModel(pname, params); }

// Stores one parameter of one light. Positions and directions are transformed on the way in, the
// rest is only converted from fixed point, with range checks on the scalars.
void SetLight(GLenum light, GLenum pname, const GLfixed* params) {
    Context& g = Ctx();
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + kMaxLights) return SetError(GL_INVALID_ENUM);
    Light& l = g.lights[light - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT: CopyFx(params, l.ambient, 4); break;
    case GL_DIFFUSE: CopyFx(params, l.diffuse, 4); break;
    case GL_SPECULAR: CopyFx(params, l.specular, 4); break;
    case GL_POSITION: {
        // Kept in eye space, by the model-view matrix of the moment.
        float p[4];
        CopyFx(params, p, 4);
        // Later matrix changes do not move the light: with a translation of 5 along x current, a
        // position of (0, 0, 0, 1) is stored as (5, 0, 0, 1) and stays there until it is set
        // again.
        g.modelView.back().Transform(p, l.position);
        break;
    }
    case GL_SPOT_DIRECTION: {
        float d[4];
        CopyFx(params, d, 3);
        // With w at 0 the translation part of the matrix drops out, so a direction is turned but
        // not shifted.
        d[3] = 0;
        float out[4];
        g.modelView.back().Transform(d, out);
        std::memcpy(l.spotDirection, out, sizeof l.spotDirection);
        break;
    }
    case GL_SPOT_EXPONENT: {
        const float e = Fx(params[0]);
        if (e < 0 || e > 128) return SetError(GL_INVALID_VALUE);
        l.spotExponent = e;
        break;
    }
    case GL_SPOT_CUTOFF: {
        const float c = Fx(params[0]);
        // 180 stands for a light with no cone and is the one value allowed above 90. Its cosine is
        // -1, the value at which the vertex shader skips the spot test.
        if ((c < 0 || c > 90) && c != 180) return SetError(GL_INVALID_VALUE);
        l.spotCutoff = c;
        break;
    }
    case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION: {
        const float a = Fx(params[0]);
        if (a < 0) return SetError(GL_INVALID_VALUE);
        // The three enums are consecutive, so constant, linear and quadratic land in slots 0, 1
        // and 2, the order in which the shader reads them as k.x, k.y and k.z.
        l.attenuation[pname - GL_CONSTANT_ATTENUATION] = a;
        break;
    }
    default: SetError(GL_INVALID_ENUM);
    }
}

// Names the light parameters that consist of one value; the others would make SetLight read beyond
// the single param of W_glLightx.
bool ScalarLightParam(GLenum pname) {
    return pname == GL_SPOT_EXPONENT || pname == GL_SPOT_CUTOFF || pname == GL_CONSTANT_ATTENUATION ||
           pname == GL_LINEAR_ATTENUATION || pname == GL_QUADRATIC_ATTENUATION;
}

void W_glLightx(GLenum light, GLenum pname, GLfixed param) {
    if (!ScalarLightParam(pname)) return SetError(GL_INVALID_ENUM);
    SetLight(light, pname, &param);
}
void W_glLightxv(GLenum light, GLenum pname, const GLfixed* params) { SetLight(light, pname, params); }

void W_glLineWidthx(GLfixed width) {
    if (width <= 0) return SetError(GL_INVALID_VALUE);
    emscripten_glLineWidth(Fx(width));
}

// Replaces the top of the stack chosen by W_glMatrixMode; matrices pushed earlier stay as they
// are.
void W_glLoadIdentity() { Current() = Mat4::Identity(); }

void W_glLoadMatrixx(const GLfixed* m) {
    Mat4 r;
    CopyFx(m, r.m, 16);
    Current() = r;
}

// The opcode is checked and then dropped, in line with SetCapability, which accepts
// GL_COLOR_LOGIC_OP without effect.
void W_glLogicOp(GLenum opcode) {
    if (opcode < GL_CLEAR || opcode > GL_SET) SetError(GL_INVALID_ENUM);
}

void SetMaterial(GLenum face, GLenum pname, const GLfixed* params) {
    Context& g = Ctx();
    // OpenGL ES has one material for both sides, so front or back alone is an error.
    if (face != GL_FRONT_AND_BACK) return SetError(GL_INVALID_ENUM);
    switch (pname) {
    case GL_AMBIENT: CopyFx(params, g.matAmbient, 4); break;
    case GL_DIFFUSE: CopyFx(params, g.matDiffuse, 4); break;
    case GL_AMBIENT_AND_DIFFUSE:
        CopyFx(params, g.matAmbient, 4);
        CopyFx(params, g.matDiffuse, 4);
        break;
    case GL_SPECULAR: CopyFx(params, g.matSpecular, 4); break;
    case GL_EMISSION: CopyFx(params, g.matEmission, 4); break;
    case GL_SHININESS: {
        const float s = Fx(params[0]);
        if (s < 0 || s > 128) return SetError(GL_INVALID_VALUE);
        g.matShininess = s;
        break;
    }
    default: SetError(GL_INVALID_ENUM);
    }
}

void W_glMaterialx(GLenum face, GLenum pname, GLfixed param) {
    // Shininess is the one material parameter made of a single value.
    if (pname != GL_SHININESS) return SetError(GL_INVALID_ENUM);
    SetMaterial(face, pname, &param);
}
void W_glMaterialxv(GLenum face, GLenum pname, const GLfixed* params) { SetMaterial(face, pname, params); }

void W_glMatrixMode(GLenum mode) {
    Context& g = Ctx();
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        return SetError(GL_INVALID_ENUM);
    }
    // Decides which stack the matrix entries work on from now on, and with it the limit StackLimit
    // gives.
    g.matrixMode = mode;
}

void W_glMultMatrixx(const GLfixed* m) {
    Mat4 r;
    CopyFx(m, r.m, 16);
    MultCurrent(r);
}

void W_glMultiTexCoord4x(GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q) {
    Context& g = Ctx();
    if (target != GL_TEXTURE0) return SetError(GL_INVALID_ENUM);
    g.texCoord[0] = Fx(s);
    g.texCoord[1] = Fx(t);
    g.texCoord[2] = Fx(r);
    g.texCoord[3] = Fx(q);
}

void W_glNormal3x(GLfixed nx, GLfixed ny, GLfixed nz) {
    Context& g = Ctx();
    g.normal[0] = Fx(nx);
    g.normal[1] = Fx(ny);
    g.normal[2] = Fx(nz);
}

void W_glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    SetArray(kNormal, 3, type, stride, pointer);
}

void W_glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    const float L = Fx(l), R = Fx(r), B = Fx(b), T = Fx(t), N = Fx(n), F = Fx(f);
    // Unlike the frustum, planes at or behind the eye are legal here; only an empty range is
    // refused, since it would divide by zero.
    if (L == R || B == T || N == F) return SetError(GL_INVALID_VALUE);
    Mat4 m = Mat4::Identity();
    // Scales each range to a width of 2 and moves its middle to 0. With l = 0 and r = 240, m[0] is
    // 2/240 and m[12] is -1, so x = 0 lands on -1 and x = 240 on 1.
    m.m[0] = 2 / (R - L);
    m.m[5] = 2 / (T - B);
    m.m[10] = -2 / (F - N);
    m.m[12] = -(R + L) / (R - L);
    m.m[13] = -(T + B) / (T - B);
    m.m[14] = -(F + N) / (F - N);
    MultCurrent(m);
}

void W_glPixelStorei(GLenum pname, GLint param) {
    if (pname != GL_PACK_ALIGNMENT && pname != GL_UNPACK_ALIGNMENT) return SetError(GL_INVALID_ENUM);
    if (param != 1 && param != 2 && param != 4 && param != 8) return SetError(GL_INVALID_VALUE);
    emscripten_glPixelStorei(pname, param);
}

void W_glPointSizex(GLfixed size) {
    Context& g = Ctx();
    if (size <= 0) return SetError(GL_INVALID_VALUE);
    g.pointSize = Fx(size);
}

void W_glPolygonOffsetx(GLfixed factor, GLfixed units) {
    emscripten_glPolygonOffset(Fx(factor), Fx(units));
}

// Gives the depth allowed for the stack in use; any mode other than projection or texture is
// model-view, as W_glMatrixMode admits only these three.
size_t StackLimit() {
    Context& g = Ctx();
    if (g.matrixMode == GL_PROJECTION) return kProjectionDepth;
    if (g.matrixMode == GL_TEXTURE) return kTextureDepth;
    return kModelViewDepth;
}

void W_glPopMatrix() {
    std::vector<Mat4>& stack = CurrentStack();
    // The last matrix has to stay, because Current and the light transforms read the top without
    // asking whether there is one.
    if (stack.size() <= 1) return SetError(GL_STACK_UNDERFLOW);
    stack.pop_back();
}

void W_glPushMatrix() {
    std::vector<Mat4>& stack = CurrentStack();
    if (stack.size() >= StackLimit()) return SetError(GL_STACK_OVERFLOW);
    // The copy leaves the current matrix unchanged after a push, and the matching pop brings it
    // back whatever was multiplied in between.
    stack.push_back(stack.back());
}

void W_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels) {
    emscripten_glReadPixels(x, y, width, height, format, type, pixels);
}

// Builds the rotation matrix from a unit axis and an angle in degrees.
void W_glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
    float ax = Fx(x), ay = Fx(y), az = Fx(z);
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    // A zero axis has no direction and would divide by zero, so the matrix is left as it is and no
    // error is set.
    if (len == 0.0f) return;
    ax /= len;
    ay /= len;
    az /= len;
    const float a = Fx(angle) * 3.14159265358979f / 180.0f;
    const float c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat4 m = Mat4::Identity();
    // For 90 degrees about z, c is 0 and s is 1: m[1] becomes 1 and m[4] becomes -1, so the x axis
    // turns onto y, counter-clockwise.
    m.m[0] = ax * ax * t + c;
    m.m[1] = ay * ax * t + az * s;
    m.m[2] = az * ax * t - ay * s;
    m.m[4] = ax * ay * t - az * s;
    m.m[5] = ay * ay * t + c;
    m.m[6] = az * ay * t + ax * s;
    m.m[8] = ax * az * t + ay * s;
    m.m[9] = ay * az * t - ax * s;
    m.m[10] = az * az * t + c;
    MultCurrent(m);
}

void W_glSampleCoveragex(GLclampx value, GLboolean invert) {
    emscripten_glSampleCoverage(Clamp01(Fx(value)), invert);
}

void W_glScalex(GLfixed x, GLfixed y, GLfixed z) {
    Mat4 m = Mat4::Identity();
    m.m[0] = Fx(x);
    m.m[5] = Fx(y);
    m.m[10] = Fx(z);
    MultCurrent(m);
}

void W_glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    emscripten_glScissor(x, y, width, height);
}

// Flat shading has no WebGL 1 form; the picture stays smooth.
void W_glShadeModel(GLenum mode) {
    if (mode != GL_FLAT && mode != GL_SMOOTH) SetError(GL_INVALID_ENUM);
}

void W_glStencilFunc(GLenum func, GLint ref, GLuint mask) { emscripten_glStencilFunc(func, ref, mask); }
void W_glStencilMask(GLuint mask) { emscripten_glStencilMask(mask); }
void W_glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) { emscripten_glStencilOp(fail, zfail, zpass); }

void W_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (size < 2 || size > 4) return SetError(GL_INVALID_VALUE);
    SetArray(kTexCoord, size, type, stride, pointer);
}

void SetTexEnv(GLenum target, GLenum pname, const GLfixed* params) {
    Context& g = Ctx();
    if (target != GL_TEXTURE_ENV) return SetError(GL_INVALID_ENUM);
    if (pname == GL_TEXTURE_ENV_MODE) {
        // The mode is an enum and is taken unconverted, unlike the colour below, which is fixed
        // point.
        const GLenum mode = static_cast<GLenum>(params[0]);
        if (mode != GL_MODULATE && mode != GL_REPLACE && mode != GL_DECAL && mode != GL_BLEND &&
            mode != GL_ADD) {
            return SetError(GL_INVALID_ENUM);
        }
        g.envMode = mode;
    } else if (pname == GL_TEXTURE_ENV_COLOR) {
        for (int i = 0; i < 4; ++i) g.envColor[i] = Clamp01(Fx(params[i]));
    } else {
        SetError(GL_INVALID_ENUM);
    }
}

void W_glTexEnvx(GLenum target, GLenum pname, GLfixed param) {
    // Four values are needed for the colour, so it is accepted only through the vector entry.
    if (pname == GL_TEXTURE_ENV_COLOR) return SetError(GL_INVALID_ENUM);
    SetTexEnv(target, pname, &param);
}
void W_glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params) { SetTexEnv(target, pname, params); }

// Checks that format and type belong together: bytes go with all five formats, 5-6-5 only with
// RGB, and the two packed types with alpha only with RGBA.
bool ValidImage(GLenum internalformat, GLenum format, GLenum type) {
    // OpenGL ES does not convert between formats on upload, so both names must agree.
    if (internalformat != format) return false;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return format == GL_ALPHA || format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE ||
               format == GL_LUMINANCE_ALPHA;
    case GL_UNSIGNED_SHORT_5_6_5: return format == GL_RGB;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1: return format == GL_RGBA;
    default: return false;
    }
}

void W_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                    GLint border, GLenum format, GLenum type, const void* pixels) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    if (!ValidImage(static_cast<GLenum>(internalformat), format, type)) {
        // Two different formats give GL_INVALID_OPERATION; any other refusal, such as an unknown
        // type, gives GL_INVALID_ENUM.
        return SetError(internalformat == static_cast<GLint>(format) ? GL_INVALID_ENUM
                                                                      : GL_INVALID_OPERATION);
    }
    // The handset GL takes powers of two only.
    if (level < 0 || border != 0 || !PowerOfTwo(width) || !PowerOfTwo(height)) {
        return SetError(GL_INVALID_VALUE);
    }
    emscripten_glTexImage2D(target, level, internalformat, width, height, 0, format, type, pixels);
    NoteImage(level, format, width, height);
}

// Checks the value, then passes it to WebGL only if it differs from the last one sent for this
// texture.
void W_glTexParameterx(GLenum target, GLenum pname, GLfixed param) {
    Context& g = Ctx();
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    const GLenum value = static_cast<GLenum>(param);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR && value != GL_NEAREST_MIPMAP_NEAREST &&
            value != GL_LINEAR_MIPMAP_NEAREST && value != GL_NEAREST_MIPMAP_LINEAR &&
            value != GL_LINEAR_MIPMAP_LINEAR) {
            return SetError(GL_INVALID_ENUM);
        }
        // Kept in the record as well as sent, so the filter can be read back without a query to
        // WebGL.
        g.textures[g.boundTexture].minFilter = value;
        break;
    case GL_TEXTURE_MAG_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR) return SetError(GL_INVALID_ENUM);
        break;
    case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T:
        if (value != GL_REPEAT && value != GL_CLAMP_TO_EDGE) return SetError(GL_INVALID_ENUM);
        break;
    default: return SetError(GL_INVALID_ENUM);
    }
    Texture& t = g.textures[g.boundTexture];
    // One slot per parameter: 0 for the minifying filter, 1 for the magnifying one, 2 and 3 for
    // wrapping in s and t.
    const int slot = pname == GL_TEXTURE_MIN_FILTER ? 0 : pname == GL_TEXTURE_MAG_FILTER ? 1
                   : pname == GL_TEXTURE_WRAP_S ? 2 : 3;
    // Parameters belong to the texture object, so a repeated value needs no second call even if
    // other textures were bound in between.
    if (t.sent[slot] == value) return;
    t.sent[slot] = value;
    emscripten_glTexParameteri(target, pname, static_cast<GLint>(value));
}

void W_glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                       GLsizei height, GLenum format, GLenum type, const void* pixels) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    emscripten_glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}

void W_glTranslatex(GLfixed x, GLfixed y, GLfixed z) {
    Mat4 m = Mat4::Identity();
    // Elements 12 to 14 are the fourth column, which is added to a point in proportion to its w.
    m.m[12] = Fx(x);
    m.m[13] = Fx(y);
    m.m[14] = Fx(z);
    MultCurrent(m);
}

void W_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (size < 2 || size > 4) return SetError(GL_INVALID_VALUE);
    SetArray(kPosition, size, type, stride, pointer);
}

void W_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (width < 0 || height < 0) return SetError(GL_INVALID_VALUE);
    emscripten_glViewport(x, y, width, height);
}

// Each entry has exactly the standard function's type: a wrong one fails to build.
#define ZV_GL_FUNCTION(result, name, params, args) \
    static_assert(std::is_same<decltype(&W_##name), result(*) params>::value, #name);
#include "platform/GlFunctions.def"

}  // namespace

// Returns the one shared table. Every call writes the three base functions again, so the last
// caller's are in force for all holders of the pointer.
const AEEGenericFn* FixedFunctionTable(AEEAddRefFn addRef, AEEReleaseFn release,
                                       AEEQueryInterfaceFn query) {
// The list is expanded a second time, now into addresses. The cast drops each function's type, so
// a caller must cast a slot back to the exact type before calling it.
#define ZV_GL_FUNCTION(result, name, params, args) reinterpret_cast<AEEGenericFn>(&W_##name),
    // The order of the list is the slot number, so an entry must not be moved. Too many entries
    // would fail to build; too few would leave null slots at the end.
    static AEEGenericFn table[kGLTableSize] = {
        nullptr, nullptr, nullptr,
#include "platform/GlFunctions.def"
    };
    table[0] = reinterpret_cast<AEEGenericFn>(addRef);
    table[1] = reinterpret_cast<AEEGenericFn>(release);
    table[2] = reinterpret_cast<AEEGenericFn>(query);
    return table;
}

}  // namespace zvweb
