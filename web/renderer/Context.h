// SPDX-License-Identifier: MIT
// The renderer's state, inside web/renderer/ only: a Context holds what OpenGL ES 1.0
// keeps (matrix stacks, lights and materials, texture environment, alpha test, fog,
// client arrays, textures) and what the renderer made in WebGL for it (programs, cached
// buffers, what WebGL already holds). There is one per WebGL context; the GL entries take
// no context argument, so they reach the current one through Ctx(), as a GL reaches its
// current context. Matrices are column-major, as GL keeps them.
#pragma once

#include <GLES/gl.h>
#include <webgl/webgl1.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zvweb {
namespace renderer {

constexpr int kMaxLights = 8;
constexpr size_t kModelViewDepth = 32;
constexpr size_t kProjectionDepth = 32;
constexpr size_t kTextureDepth = 10;

inline float Fx(GLfixed x) { return static_cast<float>(x) / 65536.0f; }
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Column-major 4x4, as GL keeps it.
struct Mat4 {
    float m[16];
    static Mat4 Identity() {
        Mat4 r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }
    Mat4 operator*(const Mat4& b) const {
        Mat4 r{};
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                float s = 0.0f;
                for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = s;
            }
        }
        return r;
    }
    void Transform(const float in[4], float out[4]) const {
        for (int row = 0; row < 4; ++row) {
            out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
        }
    }
};

// The inverse transpose of the upper 3x3, column-major, for normals.
inline void NormalMatrix(const Mat4& mv, float out[9]) {
    const float* m = mv.m;
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // inverse^T rows are the cofactors; store column-major.
    const float cof[9] = {A, B, C,
                          -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                          b * f - c * e, -(a * f - c * d), a * e - b * d};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) out[col * 3 + r] = cof[r * 3 + col] * inv;
    }
}

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct Light {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};    // eye space
    float spotDirection[3] = {0, 0, -1};  // eye space
    float spotExponent = 0;
    float spotCutoff = 180;
    float attenuation[3] = {1, 0, 0};
};

struct Texture {
    bool defined = false;      // level 0 has an image
    GLenum format = GL_RGBA;
    GLsizei width = 0, height = 0;
    uint32_t levels = 0;       // bit n: level n has an image
    GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
    // Parameters as WebGL holds them (min, mag, wrap s, wrap t): a repeat is not sent.
    GLenum sent[4] = {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
};

struct Program {
    GLuint id = 0;
    // The values each uniform was last given: a draw sends only what changed.
    std::map<GLint, std::vector<float>> sent;
    GLint mvp, mv, nm, tm, matAmbient, matDiffuse, matSpecular, matEmission, matShininess,
        sceneAmbient, rescale, sampler, envColor, alphaRef, fogColor, fogParams, pointSize;
    GLint light[kMaxLights][8];
};

enum Attribute { kPosition = 0, kNormal = 1, kColor = 2, kTexCoord = 3, kAttributes = 4 };

// Client arrays kept on the GPU: an array whose bytes are the ones of its last draw
// (same place, layout and range) is drawn from the buffer made then, so the meshes that
// never change are converted and sent once. Slot kAttributes is the indices.
struct ArrayKey {
    const void* pointer;
    GLenum type;
    GLint size, stride, lo, count, slot;
    bool operator<(const ArrayKey& o) const {
        if (pointer != o.pointer) return pointer < o.pointer;
        const GLint a[] = {static_cast<GLint>(type), size, stride, lo, count, slot};
        const GLint b[] = {static_cast<GLint>(o.type), o.size, o.stride, o.lo, o.count, o.slot};
        return std::lexicographical_compare(a, a + 6, b, b + 6);
    }
};
struct CachedArray {
    GLuint buffer = 0;
    std::vector<uint8_t> source;   // the client bytes the buffer was made from
    unsigned lastUse = 0;          // draw number
    uint32_t lo = 0, hi = 0;       // indices: the vertices they reach
};
// Arrays not drawn for this many draws give their buffers back.
constexpr unsigned kArrayKeepDraws = 4096;

struct Context {
    bool attached = false;
    GLenum error = GL_NO_ERROR;
    unsigned draws = 0;

    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Mat4> modelView, projection, texture;

    bool lighting = false, lightOn[kMaxLights] = {}, colorMaterial = false, normalize = false,
         rescaleNormal = false, texture2D = false, alphaTest = false, fog = false,
         twoSide = false;
    Light lights[kMaxLights];
    float matAmbient[4] = {0.2f, 0.2f, 0.2f, 1}, matDiffuse[4] = {0.8f, 0.8f, 0.8f, 1},
          matSpecular[4] = {0, 0, 0, 1}, matEmission[4] = {0, 0, 0, 1}, matShininess = 0;
    float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};

    GLenum envMode = GL_MODULATE;
    float envColor[4] = {0, 0, 0, 0};
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0;
    GLenum fogMode = GL_EXP;
    float fogDensity = 1, fogStart = 0, fogEnd = 1, fogColor[4] = {0, 0, 0, 0};
    float pointSize = 1;

    float color[4] = {1, 1, 1, 1}, normal[3] = {0, 0, 1}, texCoord[4] = {0, 0, 0, 1};
    ClientArray arrays[kAttributes];
    GLuint boundTexture = 0;
    std::map<GLuint, Texture> textures;

    std::map<uint32_t, Program> programs;
    std::map<ArrayKey, CachedArray> gpuArrays;
    std::vector<float> staging;
    std::vector<uint8_t> indexStaging;
    // What WebGL holds already, so that a draw sends only changes.
    GLuint usedProgram = 0;
    bool attributeOn[kAttributes] = {};
    float constant[kAttributes][4] = {};
    bool constantSet[kAttributes] = {};
};


// The current context (the EGL side makes one current); with none current, a context
// of defaults that nothing draws with.
Context& Ctx();

inline void SetError(GLenum error) {
    Context& g = Ctx();
    if (g.error == GL_NO_ERROR) g.error = error;
}

inline std::vector<Mat4>& CurrentStack() {
    Context& g = Ctx();
    if (g.matrixMode == GL_PROJECTION) return g.projection;
    if (g.matrixMode == GL_TEXTURE) return g.texture;
    return g.modelView;
}
inline Mat4& Current() { return CurrentStack().back(); }
inline void MultCurrent(const Mat4& b) { Current() = Current() * b; }

inline void ResetState() {
    Context& g = Ctx();
    g = Context();
    g.modelView.assign(1, Mat4::Identity());
    g.projection.assign(1, Mat4::Identity());
    g.texture.assign(1, Mat4::Identity());
    // Light 0 is white by default, the others black.
    for (int i = 0; i < 4; ++i) g.lights[0].diffuse[i] = g.lights[0].specular[i] = 1.0f;
}

inline void CopyFx(const GLfixed* in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = Fx(in[i]);
}

}  // namespace renderer
}  // namespace zvweb
