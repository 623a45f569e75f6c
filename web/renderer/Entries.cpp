// SPDX-License-Identifier: MIT
// The fixed-function pipeline on WebGL (see FixedFunction.h). Every draw picks a shader
// variant by the state that changes the program (lighting and its lights, texturing and
// the environment against the texture's format, alpha test, fog), converts the enabled
// client arrays to floats into stream buffers, and sets the rest as uniforms. Lighting is
// per vertex, as the fixed pipeline defines it. Errors are kept GL's way: the first one
// sticks until glGetError reads it.
#include "web/renderer/Renderer.h"

#include <GLES/gl.h>
#include <webgl/webgl1.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace zvweb {
namespace {

constexpr int kMaxLights = 8;
constexpr size_t kModelViewDepth = 32;
constexpr size_t kProjectionDepth = 32;
constexpr size_t kTextureDepth = 10;

float Fx(GLfixed x) { return static_cast<float>(x) / 65536.0f; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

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
void NormalMatrix(const Mat4& mv, float out[9]) {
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

struct State {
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

State g;

void SetError(GLenum error) {
    if (g.error == GL_NO_ERROR) g.error = error;
}

std::vector<Mat4>& CurrentStack() {
    if (g.matrixMode == GL_PROJECTION) return g.projection;
    if (g.matrixMode == GL_TEXTURE) return g.texture;
    return g.modelView;
}
Mat4& Current() { return CurrentStack().back(); }
void MultCurrent(const Mat4& b) { Current() = Current() * b; }

void ResetState() {
    g = State();
    g.modelView.assign(1, Mat4::Identity());
    g.projection.assign(1, Mat4::Identity());
    g.texture.assign(1, Mat4::Identity());
    // Light 0 is white by default, the others black.
    for (int i = 0; i < 4; ++i) g.lights[0].diffuse[i] = g.lights[0].specular[i] = 1.0f;
}

void CopyFx(const GLfixed* in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = Fx(in[i]);
}

// ---- Shader variants ----------------------------------------------------------------

// What selects a program, packed into one key.
struct Variant {
    bool lighting, colorMaterial, normalize, rescale, texture, alphaTest, fog, points;
    int lights;         // enabled lights, packed in order
    int env;            // 0 modulate, 1 replace, 2 decal, 3 blend, 4 add
    bool texColor;      // the texture has colour (not GL_ALPHA)
    bool texAlpha;      // the texture has alpha (GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGBA)
    int alphaFunc;      // GL_NEVER + n
    int fogMode;        // 0 linear, 1 exp, 2 exp2

    uint32_t Key() const {
        uint32_t k = 0;
        k |= lighting << 0 | colorMaterial << 1 | normalize << 2 | rescale << 3 | texture << 4 |
             alphaTest << 5 | fog << 6 | points << 7 | texColor << 8 | texAlpha << 9;
        k |= static_cast<uint32_t>(lights) << 10 | static_cast<uint32_t>(env) << 14 |
             static_cast<uint32_t>(alphaFunc) << 17 | static_cast<uint32_t>(fogMode) << 20;
        return k;
    }
};

const char kVertexSource[] = R"(
attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec4 a_color;
attribute vec4 a_texcoord;
uniform mat4 u_mvp;
uniform mat4 u_mv;
uniform mat3 u_nm;
uniform mat4 u_tm;
uniform float u_pointSize;
varying vec4 v_color;
varying vec3 v_tex;
varying float v_fogDistance;
#ifdef LIGHTING
uniform vec4 u_matAmbient;
uniform vec4 u_matDiffuse;
uniform vec4 u_matSpecular;
uniform vec4 u_matEmission;
uniform float u_matShininess;
uniform vec4 u_sceneAmbient;
uniform float u_rescale;
struct Light {
  vec4 ambient; vec4 diffuse; vec4 specular; vec4 position;
  vec3 spotDirection; float spotExponent; float spotCosCutoff; vec3 attenuation;
};
uniform Light u_light[LIGHTS];
#endif
void main() {
  vec4 eye = u_mv * a_position;
  gl_Position = u_mvp * a_position;
#ifdef POINTS
  gl_PointSize = u_pointSize;
#endif
#ifdef LIGHTING
  vec3 n = u_nm * a_normal;
#ifdef RESCALE
  n *= u_rescale;
#endif
#ifdef NORMALIZE
  n = normalize(n);
#endif
#ifdef COLOR_MATERIAL
  vec4 ma = a_color; vec4 md = a_color;
#else
  vec4 ma = u_matAmbient; vec4 md = u_matDiffuse;
#endif
  vec3 c = u_matEmission.rgb + ma.rgb * u_sceneAmbient.rgb;
  vec3 v = eye.xyz / eye.w;
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 l;
    float att = 1.0;
    if (u_light[i].position.w != 0.0) {
      vec3 d = u_light[i].position.xyz / u_light[i].position.w - v;
      float dist = length(d);
      l = d / dist;
      vec3 k = u_light[i].attenuation;
      att = 1.0 / (k.x + k.y * dist + k.z * dist * dist);
      if (u_light[i].spotCosCutoff > -1.0) {
        float s = dot(-l, normalize(u_light[i].spotDirection));
        att *= s >= u_light[i].spotCosCutoff ? pow(max(s, 0.0), u_light[i].spotExponent) : 0.0;
      }
    } else {
      l = normalize(u_light[i].position.xyz);
    }
    float nl = max(dot(n, l), 0.0);
    vec3 term = ma.rgb * u_light[i].ambient.rgb + nl * md.rgb * u_light[i].diffuse.rgb;
    if (nl > 0.0) {
      float nh = max(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0);
      float f = u_matShininess > 0.0 ? pow(nh, u_matShininess) : 1.0;
      term += f * u_matSpecular.rgb * u_light[i].specular.rgb;
    }
    c += att * term;
  }
  v_color = vec4(clamp(c, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
#else
  v_color = a_color;
#endif
  vec4 t = u_tm * a_texcoord;
  v_tex = vec3(t.xy, t.w);
  v_fogDistance = abs(eye.z / eye.w);
}
)";

const char kFragmentSource[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 v_color;
varying vec3 v_tex;
varying float v_fogDistance;
uniform sampler2D u_sampler;
uniform vec4 u_envColor;
uniform float u_alphaRef;
uniform vec4 u_fogColor;
uniform vec3 u_fogParams;
void main() {
  vec4 cf = v_color;
  vec4 c = cf;
#ifdef TEXTURE
  vec4 t = texture2DProj(u_sampler, v_tex);
#if ENV == 0
  c = vec4(TEX_COLOR ? cf.rgb * t.rgb : cf.rgb, cf.a * t.a);
#elif ENV == 1
  c = vec4(TEX_COLOR ? t.rgb : cf.rgb, TEX_ALPHA ? t.a : cf.a);
#elif ENV == 2
  c = vec4(TEX_COLOR ? mix(cf.rgb, t.rgb, TEX_ALPHA ? t.a : 1.0) : cf.rgb, cf.a);
#elif ENV == 3
  c = vec4(TEX_COLOR ? mix(cf.rgb, u_envColor.rgb, t.rgb) : cf.rgb, cf.a * t.a);
#else
  c = vec4(TEX_COLOR ? min(cf.rgb + t.rgb, 1.0) : cf.rgb, cf.a * t.a);
#endif
#endif
#ifdef FOG
#if FOG_MODE == 0
  float f = (u_fogParams.y - v_fogDistance) / (u_fogParams.y - u_fogParams.x);
#elif FOG_MODE == 1
  float f = exp(-u_fogParams.z * v_fogDistance);
#else
  float f = exp(-(u_fogParams.z * v_fogDistance) * (u_fogParams.z * v_fogDistance));
#endif
  c.rgb = mix(u_fogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
#endif
#ifdef ALPHA_TEST
#if ALPHA_FUNC == 0
  discard;
#elif ALPHA_FUNC == 1
  if (!(c.a < u_alphaRef)) discard;
#elif ALPHA_FUNC == 2
  if (!(c.a == u_alphaRef)) discard;
#elif ALPHA_FUNC == 3
  if (!(c.a <= u_alphaRef)) discard;
#elif ALPHA_FUNC == 4
  if (!(c.a > u_alphaRef)) discard;
#elif ALPHA_FUNC == 5
  if (!(c.a != u_alphaRef)) discard;
#elif ALPHA_FUNC == 6
  if (!(c.a >= u_alphaRef)) discard;
#endif
#endif
  gl_FragColor = c;
}
)";

GLuint Compile(GLenum kind, const std::string& source) {
    const GLuint shader = emscripten_glCreateShader(kind);
    const char* text = source.c_str();
    emscripten_glShaderSource(shader, 1, &text, nullptr);
    emscripten_glCompileShader(shader);
    GLint ok = 0;
    emscripten_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        emscripten_glDeleteShader(shader);
        return 0;
    }
    return shader;
}

std::string Defines(const Variant& v) {
    std::string d;
    auto define = [&d](const char* name, int value) {
        d += "#define ";
        d += name;
        d += " " + std::to_string(value) + "\n";
    };
    if (v.lighting) {
        define("LIGHTING", 1);
        define("LIGHTS", v.lights);
        if (v.colorMaterial) define("COLOR_MATERIAL", 1);
        if (v.normalize) define("NORMALIZE", 1);
        if (v.rescale) define("RESCALE", 1);
    }
    if (v.points) define("POINTS", 1);
    if (v.texture) {
        define("TEXTURE", 1);
        define("ENV", v.env);
        d += std::string("#define TEX_COLOR ") + (v.texColor ? "true" : "false") + "\n";
        d += std::string("#define TEX_ALPHA ") + (v.texAlpha ? "true" : "false") + "\n";
    }
    if (v.alphaTest) {
        define("ALPHA_TEST", 1);
        define("ALPHA_FUNC", v.alphaFunc);
    }
    if (v.fog) {
        define("FOG", 1);
        define("FOG_MODE", v.fogMode);
    }
    return d;
}

Program* GetProgram(const Variant& v) {
    const uint32_t key = v.Key();
    auto found = g.programs.find(key);
    if (found != g.programs.end()) return found->second.id ? &found->second : nullptr;
    Program& p = g.programs[key];
    const std::string defines = Defines(v);
    const GLuint vs = Compile(GL_VERTEX_SHADER, "precision highp float;\n" + defines + kVertexSource);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, defines + kFragmentSource);
    if (!vs || !fs) {
        if (vs) emscripten_glDeleteShader(vs);
        if (fs) emscripten_glDeleteShader(fs);
        return nullptr;
    }
    const GLuint id = emscripten_glCreateProgram();
    emscripten_glAttachShader(id, vs);
    emscripten_glAttachShader(id, fs);
    emscripten_glBindAttribLocation(id, kPosition, "a_position");
    emscripten_glBindAttribLocation(id, kNormal, "a_normal");
    emscripten_glBindAttribLocation(id, kColor, "a_color");
    emscripten_glBindAttribLocation(id, kTexCoord, "a_texcoord");
    emscripten_glLinkProgram(id);
    emscripten_glDeleteShader(vs);
    emscripten_glDeleteShader(fs);
    GLint ok = 0;
    emscripten_glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        emscripten_glDeleteProgram(id);
        return nullptr;
    }
    p.id = id;
    auto at = [id](const char* name) { return emscripten_glGetUniformLocation(id, name); };
    p.mvp = at("u_mvp");
    p.mv = at("u_mv");
    p.nm = at("u_nm");
    p.tm = at("u_tm");
    p.matAmbient = at("u_matAmbient");
    p.matDiffuse = at("u_matDiffuse");
    p.matSpecular = at("u_matSpecular");
    p.matEmission = at("u_matEmission");
    p.matShininess = at("u_matShininess");
    p.sceneAmbient = at("u_sceneAmbient");
    p.rescale = at("u_rescale");
    p.sampler = at("u_sampler");
    p.envColor = at("u_envColor");
    p.alphaRef = at("u_alphaRef");
    p.fogColor = at("u_fogColor");
    p.fogParams = at("u_fogParams");
    p.pointSize = at("u_pointSize");
    static const char* const kFields[8] = {"ambient", "diffuse", "specular", "position",
                                           "spotDirection", "spotExponent", "spotCosCutoff",
                                           "attenuation"};
    for (int i = 0; i < kMaxLights; ++i) {
        for (int f = 0; f < 8; ++f) {
            const std::string name = "u_light[" + std::to_string(i) + "]." + kFields[f];
            p.light[i][f] = at(name.c_str());
        }
    }
    return &p;
}

// ---- Drawing ------------------------------------------------------------------------

size_t TypeSize(GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    default: return 4;
    }
}

// Array element i, component c, as GL reads it: fixed is 16.16, colours in unsigned
// bytes are normalised, normals in bytes and shorts are signed normalised.
float ReadComponent(const ClientArray& a, const uint8_t* element, int c, bool normalizeSigned) {
    const uint8_t* p = element + c * TypeSize(a.type);
    switch (a.type) {
    case GL_BYTE: {
        int8_t v;
        std::memcpy(&v, p, 1);
        return normalizeSigned ? (2.0f * v + 1.0f) / 255.0f : v;
    }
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
                    CachedArray** entry = nullptr) {
    CachedArray& e = g.gpuArrays[key];
    e.lastUse = g.draws;
    if (entry) *entry = &e;
    if (e.buffer && e.source.size() == length && std::memcmp(e.source.data(), bytes, length) == 0) {
        *fresh = false;
        return e.buffer;
    }
    if (!e.buffer) emscripten_glGenBuffers(1, &e.buffer);
    e.source.assign(bytes, bytes + length);
    *fresh = true;
    return e.buffer;
}

void DropUnusedArrays() {
    for (auto it = g.gpuArrays.begin(); it != g.gpuArrays.end();) {
        if (g.draws - it->second.lastUse > kArrayKeepDraws) {
            emscripten_glDeleteBuffers(1, &it->second.buffer);
            it = g.gpuArrays.erase(it);
        } else {
            ++it;
        }
    }
}

void UploadAttribute(int attribute, GLint lo, GLint count) {
    const ClientArray& a = g.arrays[attribute];
    const int components = attribute == kNormal ? 3 : a.size;
    const size_t elementSize = components * TypeSize(a.type);
    const size_t stride = a.stride ? static_cast<size_t>(a.stride) : elementSize;
    const uint8_t* first = static_cast<const uint8_t*>(a.pointer) + static_cast<size_t>(lo) * stride;
    const size_t span = static_cast<size_t>(count - 1) * stride + elementSize;
    bool fresh = false;
    const GLuint buffer = CachedBuffer(ArrayKey{a.pointer, a.type, components, a.stride, lo, count, attribute},
                                       first, span, &fresh);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (fresh) {
        g.staging.resize(static_cast<size_t>(count) * components);
        float* out = g.staging.data();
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
    emscripten_glVertexAttribPointer(attribute, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

void ConstantAttribute(int attribute) {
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
    if (g.constantSet[attribute] && std::memcmp(value, g.constant[attribute], sizeof value) == 0) return;
    std::memcpy(g.constant[attribute], value, sizeof value);
    g.constantSet[attribute] = true;
    emscripten_glVertexAttrib4fv(attribute, value);
}

bool TextureComplete(const Texture& t) {
    if (!t.defined) return false;
    if (t.minFilter == GL_NEAREST || t.minFilter == GL_LINEAR) return true;
    int top = 0;
    for (GLsizei side = t.width > t.height ? t.width : t.height; side > 1; side >>= 1) ++top;
    const uint32_t all = (top >= 31) ? 0xffffffffu : ((1u << (top + 1)) - 1);
    return (t.levels & all) == all;
}

// Sends n floats to a uniform unless it holds them already.
bool Changed(Program& p, GLint location, const float* values, size_t n) {
    if (location < 0) return false;
    std::vector<float>& last = p.sent[location];
    if (last.size() == n && std::memcmp(last.data(), values, n * sizeof(float)) == 0) return false;
    last.assign(values, values + n);
    return true;
}
void UniformMatrix4(Program& p, GLint location, const float* m) {
    if (Changed(p, location, m, 16)) emscripten_glUniformMatrix4fv(location, 1, GL_FALSE, m);
}
void UniformMatrix3(Program& p, GLint location, const float* m) {
    if (Changed(p, location, m, 9)) emscripten_glUniformMatrix3fv(location, 1, GL_FALSE, m);
}
void Uniform4(Program& p, GLint location, const float* v) {
    if (Changed(p, location, v, 4)) emscripten_glUniform4fv(location, 1, v);
}
void Uniform3(Program& p, GLint location, const float* v) {
    if (Changed(p, location, v, 3)) emscripten_glUniform3fv(location, 1, v);
}
void Uniform1(Program& p, GLint location, float v) {
    if (Changed(p, location, &v, 1)) emscripten_glUniform1f(location, v);
}

void SetUniforms(Program& p, const Variant& v) {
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
            Uniform1(p, p.rescale, len != 0.0f ? 1.0f / len : 1.0f);
        }
        Uniform4(p, p.matAmbient, g.matAmbient);
        Uniform4(p, p.matDiffuse, g.matDiffuse);
        Uniform4(p, p.matSpecular, g.matSpecular);
        Uniform4(p, p.matEmission, g.matEmission);
        Uniform1(p, p.matShininess, g.matShininess);
        Uniform4(p, p.sceneAmbient, g.sceneAmbient);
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
    if (!g.attached || !g.arrays[kPosition].enabled || !g.arrays[kPosition].pointer) return;
    Variant v{};
    v.lighting = g.lighting;
    if (v.lighting) {
        for (bool on : g.lightOn) v.lights += on ? 1 : 0;
        if (v.lights == 0) v.lights = 0;
        v.colorMaterial = g.colorMaterial;
        v.normalize = g.normalize;
        v.rescale = g.rescaleNormal && !g.normalize;
    }
    if (g.texture2D) {
        auto t = g.textures.find(g.boundTexture);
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
    if (g.alphaTest && g.alphaFunc != GL_ALWAYS) {
        v.alphaTest = true;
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
    if (g.usedProgram != p->id) {
        emscripten_glUseProgram(p->id);
        g.usedProgram = p->id;
    }
    SetUniforms(*p, v);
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
        emscripten_glDrawArrays(mode, 0, vertexCount);
    }
    if (++g.draws % 1024 == 0) DropUnusedArrays();
}

// ---- The GL entries -----------------------------------------------------------------

void W_glActiveTexture(GLenum texture) {
    if (texture != GL_TEXTURE0) SetError(GL_INVALID_ENUM);
}

void W_glAlphaFuncx(GLenum func, GLfixed ref) {
    if (func < GL_NEVER || func > GL_ALWAYS) return SetError(GL_INVALID_ENUM);
    g.alphaFunc = func;
    g.alphaRef = Clamp01(Fx(ref));
}

void W_glBindTexture(GLenum target, GLuint texture) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    g.boundTexture = texture;
    g.textures[texture];   // a name is made by its first binding
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
}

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

void W_glColor4x(GLfixed r, GLfixed gr, GLfixed b, GLfixed a) {
    g.color[0] = Fx(r);
    g.color[1] = Fx(gr);
    g.color[2] = Fx(b);
    g.color[3] = Fx(a);
}

void W_glColorMask(GLboolean r, GLboolean gr, GLboolean b, GLboolean a) {
    emscripten_glColorMask(r, gr, b, a);
}

void SetArray(int attribute, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (stride < 0) return SetError(GL_INVALID_VALUE);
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

bool PowerOfTwo(GLsizei v) { return v > 0 && (v & (v - 1)) == 0; }

void NoteImage(GLint level, GLenum format, GLsizei width, GLsizei height) {
    Texture& t = g.textures[g.boundTexture];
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
    emscripten_glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    NoteImage(level, internalformat, width, height);
}

void W_glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                           GLint y, GLsizei width, GLsizei height) {
    emscripten_glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void W_glCullFace(GLenum mode) { emscripten_glCullFace(mode); }

void W_glDeleteTextures(GLsizei n, const GLuint* textures) {
    if (n < 0) return SetError(GL_INVALID_VALUE);
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] == 0) continue;
        g.textures.erase(textures[i]);
        if (g.boundTexture == textures[i]) g.boundTexture = 0;
    }
    emscripten_glDeleteTextures(n, textures);
}

void W_glDepthFunc(GLenum func) { emscripten_glDepthFunc(func); }
void W_glDepthMask(GLboolean flag) { emscripten_glDepthMask(flag); }
void W_glDepthRangex(GLfixed n, GLfixed f) { emscripten_glDepthRangef(Clamp01(Fx(n)), Clamp01(Fx(f))); }

// Capabilities kept here (true) or passed to WebGL (false); unknown ones are an error.
bool SetCapability(GLenum cap, bool on) {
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
    case GL_DEPTH_TEST: case GL_CULL_FACE: case GL_BLEND: case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST: case GL_POLYGON_OFFSET_FILL: case GL_DITHER:
    case GL_SAMPLE_ALPHA_TO_COVERAGE: case GL_SAMPLE_COVERAGE:
        if (on) emscripten_glEnable(cap);
        else emscripten_glDisable(cap);
        return true;
    default: return false;
    }
}

void W_glDisable(GLenum cap) {
    if (!SetCapability(cap, false)) SetError(GL_INVALID_ENUM);
}
void W_glEnable(GLenum cap) {
    if (!SetCapability(cap, true)) SetError(GL_INVALID_ENUM);
}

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
    const int a = ArrayOf(array);
    if (a < 0) return SetError(GL_INVALID_ENUM);
    g.arrays[a].enabled = false;
}
void W_glEnableClientState(GLenum array) {
    const int a = ArrayOf(array);
    if (a < 0) return SetError(GL_INVALID_ENUM);
    g.arrays[a].enabled = true;
}

void W_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
    if (count < 0 || first < 0) return SetError(GL_INVALID_VALUE);
    if (count == 0) return;
    Draw(mode, first, count, 0, 0, false);
}

void W_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (!ValidMode(mode)) return SetError(GL_INVALID_ENUM);
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return SetError(GL_INVALID_ENUM);
    if (count < 0) return SetError(GL_INVALID_VALUE);
    if (count == 0 || !indices) return;
    // Only the vertices the indices reach are converted; the indices are rebased to them.
    const size_t size = TypeSize(type);
    bool fresh = false;
    CachedArray* entry = nullptr;
    const GLuint buffer = CachedBuffer(ArrayKey{indices, type, 1, 0, 0, count, kAttributes},
                                       static_cast<const uint8_t*>(indices), count * size, &fresh, &entry);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    if (fresh) {
        auto index = [&](GLsizei i) -> uint32_t {
            if (size == 1) return static_cast<const uint8_t*>(indices)[i];
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + 2 * i, 2);
            return v;
        };
        uint32_t lo = 0xffffffffu, hi = 0;
        for (GLsizei i = 0; i < count; ++i) {
            const uint32_t v = index(i);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        g.indexStaging.resize(static_cast<size_t>(count) * size);
        for (GLsizei i = 0; i < count; ++i) {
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
        entry->lo = lo;
        entry->hi = hi;
    }
    Draw(mode, static_cast<GLint>(entry->lo), static_cast<GLint>(entry->hi - entry->lo + 1), count, type,
         true);
}

void W_glFinish() { emscripten_glFinish(); }
void W_glFlush() { emscripten_glFlush(); }

void SetFog(GLenum pname, const GLfixed* params) {
    switch (pname) {
    case GL_FOG_MODE:
        if (params[0] != GL_LINEAR && params[0] != GL_EXP && params[0] != GL_EXP2) {
            return SetError(GL_INVALID_ENUM);
        }
        g.fogMode = static_cast<GLenum>(params[0]);
        break;
    case GL_FOG_DENSITY:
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
    if (pname == GL_FOG_COLOR) return SetError(GL_INVALID_ENUM);
    SetFog(pname, &param);
}
void W_glFogxv(GLenum pname, const GLfixed* params) { SetFog(pname, params); }

void W_glFrontFace(GLenum mode) { emscripten_glFrontFace(mode); }

void W_glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    const float L = Fx(l), R = Fx(r), B = Fx(b), T = Fx(t), N = Fx(n), F = Fx(f);
    if (N <= 0 || F <= 0 || L == R || B == T || N == F) return SetError(GL_INVALID_VALUE);
    Mat4 m{};
    m.m[0] = 2 * N / (R - L);
    m.m[5] = 2 * N / (T - B);
    m.m[8] = (R + L) / (R - L);
    m.m[9] = (T + B) / (T - B);
    m.m[10] = -(F + N) / (F - N);
    m.m[11] = -1;
    m.m[14] = -2 * F * N / (F - N);
    MultCurrent(m);
}

void W_glGenTextures(GLsizei n, GLuint* textures) {
    if (n < 0) return SetError(GL_INVALID_VALUE);
    emscripten_glGenTextures(n, textures);
    for (GLsizei i = 0; i < n; ++i) g.textures[textures[i]];
}

GLenum W_glGetError() {
    const GLenum mine = g.error;
    g.error = GL_NO_ERROR;
    const GLenum theirs = g.attached ? emscripten_glGetError() : GL_NO_ERROR;
    return mine != GL_NO_ERROR ? mine : theirs;
}

void W_glGetIntegerv(GLenum pname, GLint* params) {
    switch (pname) {
    case GL_MAX_LIGHTS: *params = kMaxLights; return;
    case GL_MAX_TEXTURE_UNITS: *params = 1; return;
    case GL_MAX_MODELVIEW_STACK_DEPTH: *params = static_cast<GLint>(kModelViewDepth); return;
    case GL_MAX_PROJECTION_STACK_DEPTH: *params = static_cast<GLint>(kProjectionDepth); return;
    case GL_MAX_TEXTURE_STACK_DEPTH: *params = static_cast<GLint>(kTextureDepth); return;
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS: *params = 0; return;
    case GL_COMPRESSED_TEXTURE_FORMATS: return;
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES: *params = GL_RGBA; return;
    case GL_IMPLEMENTATION_COLOR_READ_TYPE_OES: *params = GL_UNSIGNED_BYTE; return;
    default: emscripten_glGetIntegerv(pname, params);
    }
}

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
    if (pname == GL_LIGHT_MODEL_AMBIENT) {
        CopyFx(params, g.sceneAmbient, 4);
    } else if (pname == GL_LIGHT_MODEL_TWO_SIDE) {
        g.twoSide = params[0] != 0;
    } else {
        SetError(GL_INVALID_ENUM);
    }
}

void W_glLightModelx(GLenum pname, GLfixed param) {
    if (pname != GL_LIGHT_MODEL_TWO_SIDE) return SetError(GL_INVALID_ENUM);
    SetLightModel(pname, &param);
}
void W_glLightModelxv(GLenum pname, const GLfixed* params) { SetLightModel(pname, params); }

void SetLight(GLenum light, GLenum pname, const GLfixed* params) {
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
        g.modelView.back().Transform(p, l.position);
        break;
    }
    case GL_SPOT_DIRECTION: {
        float d[4];
        CopyFx(params, d, 3);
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
        if ((c < 0 || c > 90) && c != 180) return SetError(GL_INVALID_VALUE);
        l.spotCutoff = c;
        break;
    }
    case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION: {
        const float a = Fx(params[0]);
        if (a < 0) return SetError(GL_INVALID_VALUE);
        l.attenuation[pname - GL_CONSTANT_ATTENUATION] = a;
        break;
    }
    default: SetError(GL_INVALID_ENUM);
    }
}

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

void W_glLoadIdentity() { Current() = Mat4::Identity(); }

void W_glLoadMatrixx(const GLfixed* m) {
    Mat4 r;
    CopyFx(m, r.m, 16);
    Current() = r;
}

void W_glLogicOp(GLenum opcode) {
    if (opcode < GL_CLEAR || opcode > GL_SET) SetError(GL_INVALID_ENUM);
}

void SetMaterial(GLenum face, GLenum pname, const GLfixed* params) {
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
    if (pname != GL_SHININESS) return SetError(GL_INVALID_ENUM);
    SetMaterial(face, pname, &param);
}
void W_glMaterialxv(GLenum face, GLenum pname, const GLfixed* params) { SetMaterial(face, pname, params); }

void W_glMatrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        return SetError(GL_INVALID_ENUM);
    }
    g.matrixMode = mode;
}

void W_glMultMatrixx(const GLfixed* m) {
    Mat4 r;
    CopyFx(m, r.m, 16);
    MultCurrent(r);
}

void W_glMultiTexCoord4x(GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q) {
    if (target != GL_TEXTURE0) return SetError(GL_INVALID_ENUM);
    g.texCoord[0] = Fx(s);
    g.texCoord[1] = Fx(t);
    g.texCoord[2] = Fx(r);
    g.texCoord[3] = Fx(q);
}

void W_glNormal3x(GLfixed nx, GLfixed ny, GLfixed nz) {
    g.normal[0] = Fx(nx);
    g.normal[1] = Fx(ny);
    g.normal[2] = Fx(nz);
}

void W_glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    SetArray(kNormal, 3, type, stride, pointer);
}

void W_glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    const float L = Fx(l), R = Fx(r), B = Fx(b), T = Fx(t), N = Fx(n), F = Fx(f);
    if (L == R || B == T || N == F) return SetError(GL_INVALID_VALUE);
    Mat4 m = Mat4::Identity();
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
    if (size <= 0) return SetError(GL_INVALID_VALUE);
    g.pointSize = Fx(size);
}

void W_glPolygonOffsetx(GLfixed factor, GLfixed units) {
    emscripten_glPolygonOffset(Fx(factor), Fx(units));
}

size_t StackLimit() {
    if (g.matrixMode == GL_PROJECTION) return kProjectionDepth;
    if (g.matrixMode == GL_TEXTURE) return kTextureDepth;
    return kModelViewDepth;
}

void W_glPopMatrix() {
    std::vector<Mat4>& stack = CurrentStack();
    if (stack.size() <= 1) return SetError(GL_STACK_UNDERFLOW);
    stack.pop_back();
}

void W_glPushMatrix() {
    std::vector<Mat4>& stack = CurrentStack();
    if (stack.size() >= StackLimit()) return SetError(GL_STACK_OVERFLOW);
    stack.push_back(stack.back());
}

void W_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels) {
    emscripten_glReadPixels(x, y, width, height, format, type, pixels);
}

void W_glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
    float ax = Fx(x), ay = Fx(y), az = Fx(z);
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    if (len == 0.0f) return;
    ax /= len;
    ay /= len;
    az /= len;
    const float a = Fx(angle) * 3.14159265358979f / 180.0f;
    const float c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat4 m = Mat4::Identity();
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
    if (target != GL_TEXTURE_ENV) return SetError(GL_INVALID_ENUM);
    if (pname == GL_TEXTURE_ENV_MODE) {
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
    if (pname == GL_TEXTURE_ENV_COLOR) return SetError(GL_INVALID_ENUM);
    SetTexEnv(target, pname, &param);
}
void W_glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params) { SetTexEnv(target, pname, params); }

bool ValidImage(GLenum internalformat, GLenum format, GLenum type) {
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

void W_glTexParameterx(GLenum target, GLenum pname, GLfixed param) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    const GLenum value = static_cast<GLenum>(param);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR && value != GL_NEAREST_MIPMAP_NEAREST &&
            value != GL_LINEAR_MIPMAP_NEAREST && value != GL_NEAREST_MIPMAP_LINEAR &&
            value != GL_LINEAR_MIPMAP_LINEAR) {
            return SetError(GL_INVALID_ENUM);
        }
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
    const int slot = pname == GL_TEXTURE_MIN_FILTER ? 0 : pname == GL_TEXTURE_MAG_FILTER ? 1
                   : pname == GL_TEXTURE_WRAP_S ? 2 : 3;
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

const AEEGenericFn* FixedFunctionTable(AEEAddRefFn addRef, AEEReleaseFn release,
                                       AEEQueryInterfaceFn query) {
#define ZV_GL_FUNCTION(result, name, params, args) reinterpret_cast<AEEGenericFn>(&W_##name),
    static AEEGenericFn table[kGLTableSize] = {
        nullptr, nullptr, nullptr,
#include "platform/GlFunctions.def"
    };
    table[0] = reinterpret_cast<AEEGenericFn>(addRef);
    table[1] = reinterpret_cast<AEEGenericFn>(release);
    table[2] = reinterpret_cast<AEEGenericFn>(query);
    return table;
}

void FixedFunctionAttach() {
    ResetState();
    g.attached = true;
    // Attribute 0 always comes from an array: browsers draw fastest that way.
    emscripten_glEnableVertexAttribArray(kPosition);
    g.attributeOn[kPosition] = true;
}

void FixedFunctionDetach() {
    // The context and everything made in it are gone with it.
    g.programs.clear();
    g.gpuArrays.clear();
    g.attached = false;
}

unsigned FixedFunctionDrawCount() { return g.draws; }

}  // namespace zvweb
