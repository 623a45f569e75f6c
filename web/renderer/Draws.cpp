// SPDX-License-Identifier: MIT
// Drawing through the fixed pipeline (see Draws.h): a draw picks its program by the state,
// converts the enabled client arrays to floats into buffers (kept while the same bytes are
// drawn again, so meshes that never change are converted and sent once) and sets the rest
// as uniforms, sending only what changed since the program's last draw.
#include "web/renderer/Draws.h"

#include <emscripten.h>

#include "web/renderer/Shaders.h"

namespace zvweb {
namespace renderer {

// Turns one draw of the fixed pipeline into WebGL calls. Draw reads the state in Ctx(), reduces it
// to a Variant, gets the program for it and puts it in use before any uniform is sent. Each vertex
// attribute then comes either from a client array, converted to tightly packed floats in a cached
// buffer, or from a constant value. Buffers start at vertex lo, so the draw calls at the end start
// from 0. Caches of sent values sit in the Program for uniforms and in the context for attributes,
// and buffers that go unused are swept now and then.
size_t TypeSize(GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    default: return 4;
    }
}

// Array element i, component c, as GL reads it: fixed is 16.16, colours in unsigned
// bytes are normalised, normals in bytes and shorts are signed normalised.
static float ReadComponent(const ClientArray& a, const uint8_t* element, int c, bool normalizeSigned) {
    // Client arrays may start at any address and have any stride, so wider values are copied out
    // with memcpy instead of being read through a cast pointer, which could be misaligned.
    const uint8_t* p = element + c * TypeSize(a.type);
    switch (a.type) {
    case GL_BYTE: {
        int8_t v;
        std::memcpy(&v, p, 1);
        // Maps the whole signed range onto -1 to 1: -128 gives -255/255 = -1 and 127 gives 255/255
        // = 1. Zero becomes 1/255, not 0. Without the flag the byte keeps its integer value.
        return normalizeSigned ? (2.0f * v + 1.0f) / 255.0f : v;
    }
    // Divides whatever the flag says, because ValidArrayType admits unsigned bytes for colours
    // alone.
    case GL_UNSIGNED_BYTE: return static_cast<float>(*p) / 255.0f;
    case GL_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalizeSigned ? (2.0f * v + 1.0f) / 65535.0f : v;
    }
    case GL_FIXED: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return Fx(v);
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Attributes other than position, texture coordinate and normal take the default branch, the
// colour rule. Shorts and signed bytes are refused there, and unsigned bytes are refused
// everywhere else.
bool ValidArrayType(int attribute, GLenum type) {
    switch (attribute) {
    case kPosition: case kTexCoord:
        return type == GL_BYTE || type == GL_SHORT || type == GL_FIXED || type == GL_FLOAT;
    case kNormal: return type == GL_BYTE || type == GL_SHORT || type == GL_FIXED || type == GL_FLOAT;
    default: return type == GL_UNSIGNED_BYTE || type == GL_FIXED || type == GL_FLOAT;
    }
}

// The buffer for key holding bytes: *fresh tells whether it must be filled again.
GLuint CachedBuffer(const ArrayKey& key, const uint8_t* bytes, size_t length, bool* fresh,
                    CachedArray** entry) {
    Context& g = Ctx();
    CachedArray& e = g.gpuArrays[key];
    // Marked on hits and misses alike, so DropUnusedArrays measures age from the last draw that
    // asked for the entry.
    e.lastUse = g.draws;
    if (entry) *entry = &e;
    // The pointer in the key is not enough, since the program may rewrite its memory in place.
    // Comparing with the kept copy catches that at the cost of a memcmp for each draw.
    if (e.buffer && e.source.size() == length && std::memcmp(e.source.data(), bytes, length) == 0) {
        *fresh = false;
        return e.buffer;
    }
    if (!e.buffer) emscripten_glGenBuffers(1, &e.buffer);
    // The copy is recorded before the buffer holds anything, so a caller told *fresh must fill it.
    // Otherwise the next call with the same bytes would report a hit on stale contents.
    e.source.assign(bytes, bytes + length);
    *fresh = true;
    return e.buffer;
}

static void DropUnusedArrays() {
    Context& g = Ctx();
    for (auto it = g.gpuArrays.begin(); it != g.gpuArrays.end();) {
        // Deleting a buffer here cannot disturb later draws: each draw sets the pointer again for
        // the attributes it takes from arrays and turns the others off.
        if (g.draws - it->second.lastUse > kArrayKeepDraws) {
            emscripten_glDeleteBuffers(1, &it->second.buffer);
            it = g.gpuArrays.erase(it);
        } else {
            ++it;
        }
    }
}

static void UploadAttribute(int attribute, GLint lo, GLint count) {
    Context& g = Ctx();
    const ClientArray& a = g.arrays[attribute];
    // Normals always have three components, so the size field of their array is not used.
    const int components = attribute == kNormal ? 3 : a.size;
    const size_t elementSize = components * TypeSize(a.type);
    const size_t stride = a.stride ? static_cast<size_t>(a.stride) : elementSize;
    const uint8_t* first = static_cast<const uint8_t*>(a.pointer) + static_cast<size_t>(lo) * stride;
    // The last element counts without its padding, so nothing past it is read: 4 vertices of 3
    // floats at stride 16 span 3 * 16 + 12 = 60 bytes. count must be at least 1.
    const size_t span = static_cast<size_t>(count - 1) * stride + elementSize;
    bool fresh = false;
    // The attribute is part of the key because the same bytes convert differently: a signed byte
    // of -128 is -1 as a normal but stays -128 as a position.
    const GLuint buffer = CachedBuffer(ArrayKey{a.pointer, a.type, components, a.stride, lo, count, attribute},
                                       first, span, &fresh);
    // Needed on a cache hit too, since glVertexAttribPointer below takes whichever buffer is bound
    // at that moment.
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (fresh) {
        g.staging.resize(static_cast<size_t>(count) * components);
        float* out = g.staging.data();
        // Tightly packed floats already have the layout of the buffer, so they are copied whole.
        // Padded floats go through the loop, which drops the padding.
        if (a.type == GL_FLOAT && stride == elementSize) {
            std::memcpy(out, first, static_cast<size_t>(count) * elementSize);
        } else {
            for (GLint i = 0; i < count; ++i) {
                const uint8_t* element = first + static_cast<size_t>(i) * stride;
                for (int c = 0; c < components; ++c) {
                    *out++ = ReadComponent(a, element, c, attribute == kNormal);
                }
            }
        }
        emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.staging.size() * sizeof(float)),
                                g.staging.data(), GL_STATIC_DRAW);
    }
    if (!g.attributeOn[attribute]) {
        emscripten_glEnableVertexAttribArray(attribute);
        g.attributeOn[attribute] = true;
    }
    // Stride 0 and offset 0 fit because the staging data is packed and its first element is vertex
    // lo.
    emscripten_glVertexAttribPointer(attribute, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

static void ConstantAttribute(int attribute) {
    Context& g = Ctx();
    // The array must go off before the early return below, because an enabled array takes
    // precedence over the constant value.
    if (g.attributeOn[attribute]) {
        emscripten_glDisableVertexAttribArray(attribute);
        g.attributeOn[attribute] = false;
    }
    float value[4] = {0, 0, 0, 1};
    switch (attribute) {
    case kNormal: std::memcpy(value, g.normal, sizeof g.normal); break;
    case kColor: std::memcpy(value, g.color, sizeof g.color); break;
    case kTexCoord: std::memcpy(value, g.texCoord, sizeof g.texCoord); break;
    default: return;
    }
    // Constant attribute values belong to the WebGL context and not to a program, so the last one
    // sent is kept in g and survives a change of program.
    if (g.constantSet[attribute] && std::memcmp(value, g.constant[attribute], sizeof value) == 0) return;
    std::memcpy(g.constant[attribute], value, sizeof value);
    g.constantSet[attribute] = true;
    emscripten_glVertexAttrib4fv(attribute, value);
}

// Decides whether the texture can be sampled; Draw leaves texturing off when it cannot. Filters
// without mipmaps need only a defined image, the others need every level down to 1x1.
static bool TextureComplete(const Texture& t) {
    if (!t.defined) return false;
    if (t.minFilter == GL_NEAREST || t.minFilter == GL_LINEAR) return true;
    int top = 0;
    for (GLsizei side = t.width > t.height ? t.width : t.height; side > 1; side >>= 1) ++top;
    // Bit n stands for level n. A 8x4 texture halves 8, 4, 2 to reach 1, so top is 3 and all is
    // binary 1111. The guard avoids a shift by 32, which is undefined.
    const uint32_t all = (top >= 31) ? 0xffffffffu : ((1u << (top + 1)) - 1);
    return (t.levels & all) == all;
}

// Sends n floats to a uniform unless it holds them already.
static bool Changed(Program& p, GLint location, const float* values, size_t n) {
    // A negative location means the program has no such uniform, so there is nothing to send.
    if (location < 0) return false;
    std::vector<float>& last = p.sent[location];
    if (last.size() == n && std::memcmp(last.data(), values, n * sizeof(float)) == 0) return false;
    // Records the values as sent, so a caller that gets true must send them, with p as the program
    // in use.
    last.assign(values, values + n);
    return true;
}
static void UniformMatrix4(Program& p, GLint location, const float* m) {
    if (Changed(p, location, m, 16)) emscripten_glUniformMatrix4fv(location, 1, GL_FALSE, m);
}
static void UniformMatrix3(Program& p, GLint location, const float* m) {
    if (Changed(p, location, m, 9)) emscripten_glUniformMatrix3fv(location, 1, GL_FALSE, m);
}
static void Uniform4(Program& p, GLint location, const float* v) {
    if (Changed(p, location, v, 4)) emscripten_glUniform4fv(location, 1, v);
}
static void Uniform3(Program& p, GLint location, const float* v) {
    if (Changed(p, location, v, 3)) emscripten_glUniform3fv(location, 1, v);
}
static void Uniform1(Program& p, GLint location, float v) {
    if (Changed(p, location, &v, 1)) emscripten_glUniform1f(location, v);
}

static void SetUniforms(Program& p, const Variant& v) {
    Context& g = Ctx();
    const Mat4& mv = g.modelView.back();
    const Mat4 mvp = g.projection.back() * mv;
    UniformMatrix4(p, p.mvp, mvp.m);
    UniformMatrix4(p, p.mv, mv.m);
    UniformMatrix4(p, p.tm, g.texture.back().m);
    if (v.points) Uniform1(p, p.pointSize, g.pointSize);
    if (v.lighting) {
        float nm[9];
        NormalMatrix(mv, nm);
        UniformMatrix3(p, p.nm, nm);
        if (v.rescale) {
            // The factor that makes a unit normal unit again after the normal matrix.
            const float len = std::sqrt(nm[6] * nm[6] + nm[7] * nm[7] + nm[8] * nm[8]);
            // If the normal matrix shrinks a unit normal to length 0.5, the factor is 2. A zero
            // length falls back to 1 and avoids a division by zero.
            Uniform1(p, p.rescale, len != 0.0f ? 1.0f / len : 1.0f);
        }
        Uniform4(p, p.matAmbient, g.matAmbient);
        Uniform4(p, p.matDiffuse, g.matDiffuse);
        Uniform4(p, p.matSpecular, g.matSpecular);
        Uniform4(p, p.matEmission, g.matEmission);
        Uniform1(p, p.matShininess, g.matShininess);
        Uniform4(p, p.sceneAmbient, g.sceneAmbient);
        // Lights that are on are packed into the first slots: with lights 0 and 5 on, they fill
        // slots 0 and 1. That matches v.lights, which counts them without saying which they are.
        int slot = 0;
        for (int i = 0; i < kMaxLights; ++i) {
            if (!g.lightOn[i]) continue;
            const Light& l = g.lights[i];
            const GLint* u = p.light[slot++];
            Uniform4(p, u[0], l.ambient);
            Uniform4(p, u[1], l.diffuse);
            Uniform4(p, u[2], l.specular);
            Uniform4(p, u[3], l.position);
            Uniform3(p, u[4], l.spotDirection);
            Uniform1(p, u[5], l.spotExponent);
            // A cutoff of 180 degrees means no spot cone. It is sent as -2, below any cosine, so
            // it cannot be mistaken for a real angle; 60 degrees is sent as 0.5.
            Uniform1(p, u[6], l.spotCutoff >= 180.0f ? -2.0f
                                                     : std::cos(l.spotCutoff * 3.14159265358979f / 180.0f));
            Uniform3(p, u[7], l.attenuation);
        }
    }
    if (v.texture) {
        // The sampler stays on unit 0, which a new program starts with.
        Uniform4(p, p.envColor, g.envColor);
    }
    if (v.alphaTest) Uniform1(p, p.alphaRef, g.alphaRef);
    if (v.fog) {
        Uniform4(p, p.fogColor, g.fogColor);
        const float fog[3] = {g.fogStart, g.fogEnd, g.fogDensity};
        Uniform3(p, p.fogParams, fog);
    }
}

bool ValidMode(GLenum mode) {
    return mode == GL_POINTS || mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP ||
           mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
}

// Draws vertices lo .. lo + count - 1 of the arrays, through the bound element buffer
// (indices rebased to lo, in indexType) when indexed, else in order.
void Draw(GLenum mode, GLint lo, GLint vertexCount, GLsizei indexCount, GLenum indexType,
          bool indexed) {
    Context& g = Ctx();
    if (!g.attached || !g.arrays[kPosition].enabled || !g.arrays[kPosition].pointer) return;
    Variant v{};
    v.lighting = g.lighting;
    if (v.lighting) {
        for (bool on : g.lightOn) v.lights += on ? 1 : 0;
        if (v.lights == 0) v.lights = 0;
        v.colorMaterial = g.colorMaterial;
        v.normalize = g.normalize;
        // Full normalisation makes rescaling redundant, so normalize wins when both are on.
        v.rescale = g.rescaleNormal && !g.normalize;
    }
    if (g.texture2D) {
        auto t = g.textures.find(g.boundTexture);
        // A missing or incomplete texture leaves v.texture false, and the draw goes on untextured.
        if (t != g.textures.end() && TextureComplete(t->second)) {
            v.texture = true;
            v.texColor = t->second.format != GL_ALPHA;
            v.texAlpha = t->second.format == GL_ALPHA || t->second.format == GL_LUMINANCE_ALPHA ||
                         t->second.format == GL_RGBA;
            switch (g.envMode) {
            case GL_REPLACE: v.env = 1; break;
            // Decal is defined for RGB and RGBA only; the others keep the fragment's
            // colour, as a desktop GL draws them.
            case GL_DECAL:
                v.env = 2;
                if (t->second.format != GL_RGB && t->second.format != GL_RGBA) v.texture = false;
                break;
            case GL_BLEND: v.env = 3; break;
            case GL_ADD: v.env = 4; break;
            default: v.env = 0; break;
            }
        }
    }
    // GL_ALWAYS lets every fragment through, so it shares the program without a test.
    if (g.alphaTest && g.alphaFunc != GL_ALWAYS) {
        v.alphaTest = true;
        // The comparison enums are consecutive from GL_NEVER, so the difference is a small index:
        // GL_NEVER gives 0, GL_LESS 1 and GL_GREATER 4.
        v.alphaFunc = static_cast<int>(g.alphaFunc - GL_NEVER);
    }
    if (g.fog) {
        v.fog = true;
        v.fogMode = g.fogMode == GL_LINEAR ? 0 : g.fogMode == GL_EXP ? 1 : 2;
    }
    v.points = mode == GL_POINTS;
    if (v.lighting && v.lights == 0) {
        // No light on: only emission and the scene's ambient term; one dark light does it.
        v.lights = 1;
    }
    Program* p = GetProgram(v);
    if (!p) return;
    // Uniform calls act on the program in use, so this has to come before SetUniforms.
    if (g.usedProgram != p->id) {
        emscripten_glUseProgram(p->id);
        g.usedProgram = p->id;
    }
    SetUniforms(*p, v);
    // With no light on, SetUniforms sends nothing for slot 0, which may still hold a real light
    // from an earlier draw with the same variant. Black terms are written over it, through the
    // same cache, so a later real light is sent again.
    if (g.lighting) {
        int on = 0;
        for (bool b : g.lightOn) on += b ? 1 : 0;
        if (on == 0) {
            const GLint* u = p->light[0];
            const float zero[4] = {0, 0, 0, 0};
            const float dir[4] = {0, 0, 1, 0};
            Uniform4(*p, u[0], zero);
            Uniform4(*p, u[1], zero);
            Uniform4(*p, u[2], zero);
            Uniform4(*p, u[3], dir);
            Uniform1(*p, u[6], -2.0f);
        }
    }
    UploadAttribute(kPosition, lo, vertexCount);
    const bool wantNormal = v.lighting;
    // Under lighting the vertex colour matters only when it drives the material.
    const bool wantColor = !v.lighting || v.colorMaterial;
    if (wantNormal && g.arrays[kNormal].enabled && g.arrays[kNormal].pointer) {
        UploadAttribute(kNormal, lo, vertexCount);
    } else {
        ConstantAttribute(kNormal);
    }
    if (wantColor && g.arrays[kColor].enabled && g.arrays[kColor].pointer) {
        UploadAttribute(kColor, lo, vertexCount);
    } else {
        ConstantAttribute(kColor);
    }
    if (v.texture && g.arrays[kTexCoord].enabled && g.arrays[kTexCoord].pointer) {
        UploadAttribute(kTexCoord, lo, vertexCount);
    } else {
        ConstantAttribute(kTexCoord);
    }
    if (indexed) {
        emscripten_glDrawElements(mode, indexCount, indexType, nullptr);
    } else {
        // For lo = 10 and three vertices, the buffers hold vertices 10 to 12 at places 0 to 2.
        emscripten_glDrawArrays(mode, 0, vertexCount);
    }
    // The sweep walks the whole cache, so it runs once in 1024 draws.
    if (++g.draws % 1024 == 0) DropUnusedArrays();
}

}  // namespace renderer
}  // namespace zvweb
