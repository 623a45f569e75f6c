// SPDX-License-Identifier: MIT
// The fixed pipeline's shader sources and their programs (see Shaders.h).
#include "web/renderer/Shaders.h"

#include <emscripten.h>

#include <string>

namespace zvweb {
namespace renderer {
namespace {

// Rebuilds the fixed pipeline as one vertex and one fragment source, cut to size by preprocessor
// defines. GetProgram turns a Variant into those defines, compiles both sources, links them and
// keeps the result in the context under the variant's key, so each combination is built once. The
// vertex stage lights in eye space and passes on colour, texture coordinates and fog distance; the
// fragment stage then applies texture, fog and the alpha test in that order.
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

// ENV 0 to 4 are modulate, replace, decal, blend and add. Linear fog with start 10 and end 30
// gives (30 - 15) / 20 = 0.75 at distance 15, so three quarters of the fragment's colour remain.
// Fog leaves alpha alone. ALPHA_FUNC 7 matches no branch, so every fragment passes.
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

// Returns 0 when the source does not compile, after deleting the shader, so the caller has nothing
// to release for a failed stage.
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

// Writes the lines that switch parts of both sources on. Whatever is read from the variant here
// must also be part of its Key, or two different variants would share one program.
std::string Defines(const Variant& v) {
    std::string d;
    auto define = [&d](const char* name, int value) {
        d += "#define ";
        d += name;
        d += " " + std::to_string(value) + "\n";
    };
    if (v.lighting) {
        define("LIGHTING", 1);
        // The shader sizes its light array and bounds its loop with this, because GLSL for WebGL 1
        // wants a constant there.
        define("LIGHTS", v.lights);
        // These three are tested only inside the lighting code, so they are written only along
        // with it.
        if (v.colorMaterial) define("COLOR_MATERIAL", 1);
        if (v.normalize) define("NORMALIZE", 1);
        if (v.rescale) define("RESCALE", 1);
    }
    if (v.points) define("POINTS", 1);
    if (v.texture) {
        define("TEXTURE", 1);
        define("ENV", v.env);
        // Written as the words true and false, since the shader uses them in expressions and not
        // in #if lines.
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

}  // namespace

// Returns the program for a variant, building it on first use, or null if it cannot be built. The
// pointer leads into the context's own table, so it must not be kept after the context is
// released.
Program* GetProgram(const Variant& v) {
    Context& g = Ctx();
    const uint32_t key = v.Key();
    auto found = g.programs.find(key);
    // An entry without an id is a build that failed before; returning null here avoids compiling
    // it again on every draw.
    if (found != g.programs.end()) return found->second.id ? &found->second : nullptr;
    // The entry is made before compiling, so the early returns below leave it behind as the mark
    // of a failed build.
    Program& p = g.programs[key];
    const std::string defines = Defines(v);
    // The defines have to stand before the source whose #ifdef lines test them.
    const GLuint vs = Compile(GL_VERTEX_SHADER, "precision highp float;\n" + defines + kVertexSource);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, defines + kFragmentSource);
    // One stage may have compiled while the other failed, and it must be deleted on its own.
    if (!vs || !fs) {
        if (vs) emscripten_glDeleteShader(vs);
        if (fs) emscripten_glDeleteShader(fs);
        return nullptr;
    }
    const GLuint id = emscripten_glCreateProgram();
    emscripten_glAttachShader(id, vs);
    emscripten_glAttachShader(id, fs);
    // Attribute locations take effect only at linking, so they are bound first. Every variant gets
    // the same numbers, the ones that also index the context's arrays.
    emscripten_glBindAttribLocation(id, kPosition, "a_position");
    emscripten_glBindAttribLocation(id, kNormal, "a_normal");
    emscripten_glBindAttribLocation(id, kColor, "a_color");
    emscripten_glBindAttribLocation(id, kTexCoord, "a_texcoord");
    emscripten_glLinkProgram(id);
    // The program still holds both shaders, so this only marks them; they go away with the
    // program.
    emscripten_glDeleteShader(vs);
    emscripten_glDeleteShader(fs);
    GLint ok = 0;
    emscripten_glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        emscripten_glDeleteProgram(id);
        return nullptr;
    }
    p.id = id;
    // A uniform that this variant does not use gives -1, and WebGL ignores a value set at -1.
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
    // The names must match the shader's Light struct, and their order fixes what the second index
    // of p.light means.
    static const char* const kFields[8] = {"ambient", "diffuse", "specular", "position",
                                           "spotDirection", "spotExponent", "spotCosCutoff",
                                           "attenuation"};
    // Runs over every possible light, not just those of the variant: with LIGHTS at 2, the names
    // from u_light[2] on give -1.
    for (int i = 0; i < kMaxLights; ++i) {
        for (int f = 0; f < 8; ++f) {
            const std::string name = "u_light[" + std::to_string(i) + "]." + kFields[f];
            p.light[i][f] = at(name.c_str());
        }
    }
    return &p;
}

}  // namespace renderer
}  // namespace zvweb
