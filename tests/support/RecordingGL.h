// SPDX-License-Identifier: MIT
// RecordingGL: an IGL and an IEGL for unit tests that keep every call.
//
//   zvtest::RecordingGL rec;                 // one active instance at a time
//   zv::InstallGL(&rec.gl); zv::InstallEGL(&rec.egl);   // or let a GlContext do it
//   glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
//   const zvtest::GlCall& c = rec.calls.back();
//   // c.entry == 14, c.name == "glColorMask", c.args == {1, 0, 1, 0}, c.argBytes == {1, 1, 1, 1}
//   rec.Count("glEnable"); rec.Names(); rec.Clear();
//   rec.Fail("eglInitialize");               // that EGL/GL function now returns 0, changes nothing
//
// Every call records its table entry number (1-based, as the tables count),
// its name, each argument as a 32-bit value (pointers: low 32 bits, full
// pointer in `pointers`), the byte width of each argument and the result.
// Where the array behind a pointer argument has a size known at call time it is
// copied into `data` (glLoadMatrixx/glMultMatrixx 64 bytes, the *xv parameter
// arrays, glDeleteTextures/glGenTextures names, glDrawElements indices,
// glTexImage2D/glTexSubImage2D pixels honouring GL_UNPACK_ALIGNMENT). Draw calls
// also copy, per drawn vertex in draw order, the components of each enabled
// client array (vertices, normals, texCoords, colors; GL_FIXED/GL_SHORT/GL_BYTE/
// GL_UNSIGNED_BYTE widened to int32), so stack arrays can be checked afterwards.
//
// `state` follows what tests assert on: enabled caps and client arrays, depth
// mask, blend function, current colour, matrix mode and stack depths, bound
// texture, depth func, cull face, shade model, viewport; compare two snapshots
// with == ("GL state as before"). It also keeps the top of the modelview and
// projection stacks (every matrix call applied, in doubles) and the bound texture's
// filters and wraps, which == leaves out. Every draw call carries a copy of the
// state it drew with (`drawState`), so a test asserts what was drawn how, whatever
// the order of the independent calls before it: Draws() lists them. glGenTextures hands out 1, 2, 3, ... and
// `liveTextures` holds the names not yet deleted. EGL objects are tracked the
// same way: `liveSurfaces`, `liveContexts`, `initialized`, `currentContext`.
// glRefs / eglRefs count the references others hold (FakeShell adds one per
// create-instance; entry 2, release, takes one and fails the test below 0).
// Destroying a RecordingGL uninstalls both interfaces from the module's entry
// layer, so a test that stops half way leaves no dangling table behind.
#pragma once

#include <EGL/egl.h>
#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/AEEGL.h"

namespace zvtest {

// A 4x4 matrix as GL keeps it: column-major, element (row i, column j) at 4 j + i.
typedef std::array<double, 16> GlMatrix;
GlMatrix IdentityMatrix();
GlMatrix Multiply(const GlMatrix& a, const GlMatrix& b);   // a * b
std::array<double, 3> TransformPoint(const GlMatrix& m, double x, double y, double z);

struct GlTextureParams {
    uint32_t minFilter = GL_NEAREST_MIPMAP_LINEAR;  // GL's defaults
    uint32_t magFilter = GL_LINEAR;
    uint32_t wrapS = GL_REPEAT;
    uint32_t wrapT = GL_REPEAT;
};

struct GlState {
    std::set<uint32_t> enabled;        // glEnable caps (starts empty)
    std::set<uint32_t> clientArrays;   // glEnableClientState arrays
    bool depthMask = true;
    uint32_t blendSrc = GL_ONE;
    uint32_t blendDst = GL_ZERO;
    int32_t color[4] = {65536, 65536, 65536, 65536};  // glColor4x, raw 16.16
    uint32_t matrixMode = GL_MODELVIEW;
    int stackDepth[3] = {1, 1, 1};     // modelview, projection, texture (1 = no push)
    uint32_t boundTexture = 0;         // GL_TEXTURE_2D binding
    uint32_t depthFunc = GL_LESS;
    uint32_t cullFace = GL_BACK;
    uint32_t shadeModel = GL_SMOOTH;
    int32_t viewport[4] = {0, 0, 0, 0};
    uint32_t unpackAlignment = 4;
    GlMatrix modelview = IdentityMatrix();   // not compared by ==
    GlMatrix projection = IdentityMatrix();  // not compared by ==
    GlTextureParams texture;                 // in drawState: the bound texture's; not compared
    // Light positions in eye coordinates (the modelview of the glLightxv call applied,
    // as GL does), by light; not compared by ==.
    std::map<uint32_t, std::array<double, 4>> lightPositions;

    bool IsEnabled(uint32_t cap) const { return enabled.count(cap) != 0; }
    bool operator==(const GlState& other) const;
    bool operator!=(const GlState& other) const { return !(*this == other); }
};
void PrintTo(const GlState& state, std::ostream* out);

struct GlCall {
    bool egl = false;                  // which table
    int entry = 0;                     // 1-based entry number in that table
    std::string name;
    std::vector<uint32_t> args;        // each argument's low 32 bits
    std::vector<const void*> pointers; // the pointer for pointer arguments, else null
    std::vector<uint8_t> argBytes;     // sizeof each argument as passed
    std::vector<uint8_t> data;         // copy of the array a pointer argument named
    std::vector<int32_t> vertices, normals, texCoords, colors;  // draws only
    uint64_t result = 0;               // the returned value (pointers widened)
    uint32_t boundTexture = 0;         // the GL_TEXTURE_2D binding the call was made with
    GlState drawState;                 // draws only: the state the draw used
    bool IsDraw() const { return name == "glDrawArrays" || name == "glDrawElements"; }
};

// A client array as the last gl*Pointer call set it.
struct GlArray {
    int32_t size = 0;
    uint32_t type = 0;
    int32_t stride = 0;
    const void* pointer = nullptr;
};

class RecordingGL {
public:
    RecordingGL();
    ~RecordingGL();
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    IGL gl;
    IEGL egl;
    int glRefs = 0;
    int eglRefs = 0;
    std::vector<std::string> releases;  // "IGL" / "IEGL", one per entry-2 call, in order

    std::vector<GlCall> calls;
    GlState state;
    GlArray vertexArray, normalArray, texCoordArray, colorArray;
    uint32_t glError = GL_NO_ERROR;    // next glGetError answer (then reset)
    int stackErrors = 0;               // push past the limit or pop of depth 1
    uint32_t nextTexture = 1;
    std::set<uint32_t> liveTextures;

    // EGL answers and objects.
    EGLint eglMajor = 1;
    EGLint eglMinor = 0;
    bool initialized = false;
    std::set<uintptr_t> liveSurfaces;
    std::set<uintptr_t> liveContexts;
    uintptr_t currentContext = 0;
    uintptr_t currentDraw = 0;
    uintptr_t currentRead = 0;
    uintptr_t currentDisplay = 0;
    int swaps = 0;
    static constexpr uintptr_t kDisplay = 0xD15;    // what eglGetDisplay answers
    static constexpr uintptr_t kConfig = 0xC0F;     // the one configuration
    static constexpr uintptr_t kFirstSurface = 0x5000;
    static constexpr uintptr_t kFirstContext = 0xC000;

    // The named function returns 0 (EGL_FALSE, null handle) without side effects.
    void Fail(const std::string& name) { failing.insert(name); }
    void Unfail(const std::string& name) { failing.erase(name); }
    bool IsFailing(const std::string& name) const { return failing.count(name) != 0; }

    int Count(const std::string& name) const;
    const GlCall* First(const std::string& name) const;   // null when never called
    const GlCall* Last(const std::string& name) const;
    std::vector<std::string> Names() const;               // every call's name, in order
    std::vector<const GlCall*> CallsTo(const std::string& name) const;
    std::vector<const GlCall*> Draws() const;              // glDrawArrays and glDrawElements
    GlTextureParams TextureParams(uint32_t name) const;    // as set so far (GL's defaults)
    void Clear() { calls.clear(); }

    // Used by the table entries.
    uint64_t Handle(GlCall& call, const uint64_t* a);

private:
    uint64_t HandleGl(GlCall& call, const uint64_t* a);
    uint64_t HandleEgl(GlCall& call, const uint64_t* a);
    void SnapshotDraw(GlCall& call, const uint32_t* indices, int32_t count, int32_t first);
    GlMatrix* CurrentMatrix();
    void SnapshotState(GlCall& call);  // a draw's drawState, whatever it draws  // the top of the stack of the matrix mode, or null
    std::set<std::string> failing;
    std::vector<GlMatrix> modelviewStack, projectionStack;  // below the tops in `state`
    std::map<uint32_t, GlTextureParams> textureParams;      // by texture name
    uintptr_t nextSurface = kFirstSurface;
    uintptr_t nextContext = kFirstContext;
    RecordingGL* outer = nullptr;
};

RecordingGL* ActiveRecordingGL();

}  // namespace zvtest
