// SPDX-License-Identifier: MIT
// The recording GL/EGL tables: one template thunk per entry, built from the
// platform's function list, so entry numbers and signatures follow the headers.
#include "tests/support/RecordingGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <type_traits>

#include "host/GlEntry.h"

namespace zvtest {
namespace {

// Builds function tables whose entries record each call and then act out enough of GL and EGL for
// the calling code to run. A thunk finds the current recorder through g_active, appends a GlCall
// with the arguments and passes it to Handle, whose result goes back to the caller. The handlers
// follow state, matrices, textures, surfaces and contexts, and copy client memory that the caller
// may change later. Draws also get a snapshot of state and vertex data. The query methods read the
// resulting list.
RecordingGL* g_active = nullptr;

// Widens an argument to 64 bits so that one handler signature serves all entries. Signed values
// are sign-extended: an int of -1 becomes all ones, and I32 or U32 later cut it back to 32 bits.
template <class T>
uint64_t Raw(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint64_t>(static_cast<int64_t>(value));
}

template <class T>
void AddArg(GlCall& call, T value) {
    // Holds only the low 32 bits, which may cut a pointer short; the full pointer goes into
    // pointers. Each argument adds one element to args, pointers and argBytes, so an index means
    // the same argument in all three.
    call.args.push_back(static_cast<uint32_t>(Raw(value)));
    if constexpr (std::is_pointer_v<T>)
        call.pointers.push_back(reinterpret_cast<const void*>(value));
    else
        call.pointers.push_back(nullptr);
    call.argBytes.push_back(static_cast<uint8_t>(sizeof(T)));
}

template <class R>
R FromRaw(uint64_t raw) {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(raw));
    else
        return static_cast<R>(raw);
}

template <bool Egl, int Entry, class Sig>
struct Thunk;

// Splits a function type into result and parameters, so Call gets exactly the signature that the
// header declares.
template <bool Egl, int Entry, class R, class... A>
struct Thunk<Egl, Entry, R(A...)> {
    static R Call(A... args) {
        RecordingGL* self = g_active;
        uint64_t result = 0;
        if (self) {
            self->calls.emplace_back();
            GlCall& call = self->calls.back();
            call.egl = Egl;
            call.entry = Entry;
            // Entries count from 1 and the first three are the interface's own, so entry 4 is the
            // first name in the list.
            call.name = Egl ? kEGLFunctionNames[Entry - 4] : kGLFunctionNames[Entry - 4];
            (AddArg(call, args), ...);
            // Taken before Handle runs, so a glBindTexture call shows the texture bound before it,
            // not the one it binds.
            call.boundTexture = self->state.boundTexture;
            // The extra 0 keeps the array from having length zero when the function takes no
            // parameters.
            const uint64_t raw[sizeof...(A) + 1] = {Raw(args)..., 0};
            result = self->Handle(call, raw);
            // The handler may have grown `calls`? It never does; the reference stays valid.
            call.result = result;
        } else {
            ADD_FAILURE() << "RecordingGL entry " << Entry << " called with no RecordingGL alive";
        }
        if constexpr (!std::is_void_v<R>) return FromRaw<R>(result);
    }
};

// The object pointer is ignored; the count belongs to whichever recorder is active.
uint32_t GlAddRef(void*) { return g_active ? static_cast<uint32_t>(++g_active->glRefs) : 0; }
uint32_t GlRelease(void*) {
    if (!g_active) return 0;
    // Logged before the check, so a surplus release shows up too. IGL and IEGL share the list,
    // which preserves their order relative to each other.
    g_active->releases.push_back("IGL");
    if (g_active->glRefs <= 0) {
        ADD_FAILURE() << "IGL released more often than referenced";
        return 0;
    }
    return static_cast<uint32_t>(--g_active->glRefs);
}
uint32_t EglAddRef(void*) { return g_active ? static_cast<uint32_t>(++g_active->eglRefs) : 0; }
uint32_t EglRelease(void*) {
    if (!g_active) return 0;
    g_active->releases.push_back("IEGL");
    if (g_active->eglRefs <= 0) {
        ADD_FAILURE() << "IEGL released more often than referenced";
        return 0;
    }
    return static_cast<uint32_t>(--g_active->eglRefs);
}
int NoInterface(void*, uint32_t, void** out) {
    if (out) *out = nullptr;
    return 1;
}

// The entry number comes from GlEntry and the signature from the header's declaration, while the
// table slot comes from the position in the .def list. The cast only makes the pointers fit one
// table: a caller must cast back to the true type before calling.
#define ZV_GL_FUNCTION(result, name, params, args)                               \
    reinterpret_cast<AEEGenericFn>(                                            \
        &Thunk<false, static_cast<int>(GlEntry::name), decltype(::name)>::Call),
const AEEGenericFn kGlTable[kGLTableSize] = {
    reinterpret_cast<AEEGenericFn>(&GlAddRef), reinterpret_cast<AEEGenericFn>(&GlRelease),
    reinterpret_cast<AEEGenericFn>(&NoInterface),
#include "platform/GlFunctions.def"
};
#define ZV_EGL_FUNCTION(result, name, params, args)                              \
    reinterpret_cast<AEEGenericFn>(                                            \
        &Thunk<true, static_cast<int>(EglEntry::name), decltype(::name)>::Call),
const AEEGenericFn kEglTable[kEGLTableSize] = {
    reinterpret_cast<AEEGenericFn>(&EglAddRef), reinterpret_cast<AEEGenericFn>(&EglRelease),
    reinterpret_cast<AEEGenericFn>(&NoInterface),
#include "platform/GlFunctions.def"
};

// Going through uint32_t drops the sign extension that Raw added, then restores the sign from bit
// 31.
int32_t I32(uint64_t raw) { return static_cast<int32_t>(static_cast<uint32_t>(raw)); }
uint32_t U32(uint64_t raw) { return static_cast<uint32_t>(raw); }
template <class T>
T* Ptr(uint64_t raw) { return reinterpret_cast<T*>(static_cast<uintptr_t>(raw)); }

// Copies at call time, so later changes to the caller's buffer do not reach the record. A null
// source leaves data empty.
void CopyBytes(GlCall& call, const void* from, size_t bytes) {
    if (!from) return;
    const uint8_t* p = static_cast<const uint8_t*>(from);
    call.data.assign(p, p + bytes);
}

// Values behind the pointer of glLightxv and friends, by parameter.
size_t ParamCount(uint32_t pname) {
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION:
        case GL_EMISSION: case GL_AMBIENT_AND_DIFFUSE: case GL_LIGHT_MODEL_AMBIENT:
        case GL_FOG_COLOR: case GL_TEXTURE_ENV_COLOR:
            return 4;
        case GL_SPOT_DIRECTION:
            return 3;
        // Unlisted parameters count as one value, so a fog density call copies 4 bytes.
        default:
            return 1;
    }
}

size_t TypeBytes(uint32_t type) {
    switch (type) {
        case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
        default: return 4;  // GL_FIXED, GL_FLOAT
    }
}

size_t PixelBytes(uint32_t format, uint32_t type) {
    if (type != GL_UNSIGNED_BYTE) return 2;  // the packed 16-bit types
    switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: return 2;
        default: return 1;  // GL_ALPHA, GL_LUMINANCE
    }
}

// Reads one element as a signed 32-bit value. memcpy is used because an interleaved offset need
// not be aligned. The byte 200 stays 200 as GL_UNSIGNED_BYTE but gives -56 as GL_BYTE, and a
// GL_FLOAT comes back as its bit pattern.
int32_t Component(const void* base, size_t offset, uint32_t type) {
    const uint8_t* p = static_cast<const uint8_t*>(base) + offset;
    switch (type) {
        case GL_BYTE: { int8_t v; std::memcpy(&v, p, 1); return v; }
        case GL_UNSIGNED_BYTE: return *p;
        case GL_SHORT: { int16_t v; std::memcpy(&v, p, 2); return v; }
        case GL_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        default: { int32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

// Index into stackDepth. Modes other than projection and texture fall to slot 0, the modelview.
int MatrixSlot(uint32_t mode) {
    return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}

// Converts 16.16 fixed point: 98304 / 65536 gives 1.5.
double Real(uint64_t raw) { return I32(raw) / 65536.0; }

GlMatrix FromFixed(const GLfixed* m) {
    GlMatrix out{};
    for (int i = 0; i < 16; ++i) out[i] = m[i] / 65536.0;
    return out;
}

// The standard matrices of the glTranslate, glRotate, glScale, glOrtho and glFrustum
// families, column-major.
GlMatrix Translation(double x, double y, double z) {
    // Element (row, col) is at 4 * col + row, so 12 to 14 are the first three rows of the last
    // column.
    GlMatrix m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

GlMatrix Rotation(double degrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // An axis of length zero has no direction, and dividing by it would fill the matrix with NaN.
    if (length == 0) return IdentityMatrix();
    x /= length;
    y /= length;
    z /= length;
    // At 90 degrees about z, c is 0 and s is 1, so m[1] is 1 and m[4] is -1: the x axis turns onto
    // y.
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    GlMatrix m = IdentityMatrix();
    m[0] = x * x * t + c;     m[4] = x * y * t - z * s; m[8] = x * z * t + y * s;
    m[1] = y * x * t + z * s; m[5] = y * y * t + c;     m[9] = y * z * t - x * s;
    m[2] = x * z * t - y * s; m[6] = y * z * t + x * s; m[10] = z * z * t + c;
    return m;
}

GlMatrix Scale(double x, double y, double z) {
    GlMatrix m = IdentityMatrix();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// Maps the box to -1..1 on each axis. With l = 0 and r = 320, m[0] is 0.00625 and m[12] is -1, so
// x = 0 gives -1 and x = 320 gives 1. The two bounds of a pair must differ, as their difference is
// a divisor.
GlMatrix Ortho(double l, double r, double b, double t, double n, double f) {
    GlMatrix m = IdentityMatrix();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    return m;
}

GlMatrix Frustum(double l, double r, double b, double t, double n, double f) {
    // Starts from zeros and not from identity, because m[15] must be 0 for w to become -z through
    // m[11].
    GlMatrix m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    // With n = 1 and f = 3, m[10] is -2 and m[14] is -3. A point at z = -1 gives -1 with w = 1,
    // and one at z = -3 gives 3 with w = 3, so after the division depth runs from -1 to 1.
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

}  // namespace

GlMatrix IdentityMatrix() {
    GlMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Returns a times b, so b acts on a point first. A translation by 5 times a scale by 2 takes x = 1
// to 7, not 12. The result is built in a separate matrix, which lets callers assign it back to one
// of the inputs.
GlMatrix Multiply(const GlMatrix& a, const GlMatrix& b) {
    GlMatrix out{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
            out[4 * col + row] = sum;
        }
    return out;
}

// Takes w as 1 and does not compute the resulting w, so there is no perspective division. Use it
// with matrices whose last row is 0, 0, 0, 1.
std::array<double, 3> TransformPoint(const GlMatrix& m, double x, double y, double z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

RecordingGL* ActiveRecordingGL() { return g_active; }

// Compares the plain settings only. Matrices, light positions and texture parameters take no part,
// so two states can be equal while those differ.
bool GlState::operator==(const GlState& o) const {
    return enabled == o.enabled && clientArrays == o.clientArrays && depthMask == o.depthMask &&
           blendSrc == o.blendSrc && blendDst == o.blendDst &&
           std::memcmp(color, o.color, sizeof color) == 0 && matrixMode == o.matrixMode &&
           std::memcmp(stackDepth, o.stackDepth, sizeof stackDepth) == 0 &&
           boundTexture == o.boundTexture && depthFunc == o.depthFunc &&
           cullFace == o.cullFace && shadeModel == o.shadeModel &&
           std::memcmp(viewport, o.viewport, sizeof viewport) == 0 &&
           unpackAlignment == o.unpackAlignment;
}

// googletest finds this overload by argument lookup and uses it in failure messages. Enum values
// print in hexadecimal, while depths, texture names and sizes print in decimal, which is also how
// the stream is left.
void PrintTo(const GlState& s, std::ostream* out) {
    *out << std::hex << "{enabled:";
    for (uint32_t cap : s.enabled) *out << " 0x" << cap;
    *out << " client:";
    for (uint32_t a : s.clientArrays) *out << " 0x" << a;
    *out << " depthMask " << s.depthMask << " blend 0x" << s.blendSrc << "/0x" << s.blendDst
         << " color 0x" << s.color[0] << ",0x" << s.color[1] << ",0x" << s.color[2] << ",0x"
         << s.color[3] << " mode 0x" << s.matrixMode << std::dec << " stacks " << s.stackDepth[0]
         << "," << s.stackDepth[1] << "," << s.stackDepth[2] << " texture " << s.boundTexture
         << std::hex << " depthFunc 0x" << s.depthFunc << " cull 0x" << s.cullFace
         << " shade 0x" << s.shadeModel << std::dec << " viewport " << s.viewport[0] << ","
         << s.viewport[1] << "," << s.viewport[2] << "," << s.viewport[3] << " unpack "
         << s.unpackAlignment << "}";
}

RecordingGL::RecordingGL() {
    gl.pvt = kGlTable;
    egl.pvt = kEglTable;
    // Remembers the recorder that was active, so recorders can nest; calls go to the innermost
    // one.
    outer = g_active;
    g_active = this;
}

RecordingGL::~RecordingGL() {
    // gl and egl are members of this object, so the installed pointers are reset before they go
    // away.
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
    // Put back without a check, so nested recorders must be destroyed in reverse order of
    // construction.
    g_active = outer;
}

int RecordingGL::Count(const std::string& name) const {
    int n = 0;
    for (const GlCall& c : calls) n += c.name == name;
    return n;
}

// The result points into calls, so look it up after the code being tested has made its calls, not
// before.
const GlCall* RecordingGL::First(const std::string& name) const {
    for (const GlCall& c : calls)
        if (c.name == name) return &c;
    return nullptr;
}

const GlCall* RecordingGL::Last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

std::vector<std::string> RecordingGL::Names() const {
    std::vector<std::string> names;
    for (const GlCall& c : calls) names.push_back(c.name);
    return names;
}

std::vector<const GlCall*> RecordingGL::Draws() const {
    std::vector<const GlCall*> found;
    for (const GlCall& c : calls)
        if (c.IsDraw()) found.push_back(&c);
    return found;
}

// Uses find so that asking about a texture adds no entry; a name without recorded parameters
// answers the defaults.
GlTextureParams RecordingGL::TextureParams(uint32_t name) const {
    const auto found = textureParams.find(name);
    return found == textureParams.end() ? GlTextureParams() : found->second;
}

// Gives the matrix that the current mode selects. Callers must check for null, which texture mode
// returns.
GlMatrix* RecordingGL::CurrentMatrix() {
    switch (MatrixSlot(state.matrixMode)) {
        case 0: return &state.modelview;
        case 1: return &state.projection;
        default: return nullptr;  // the texture matrix is not followed
    }
}

std::vector<const GlCall*> RecordingGL::CallsTo(const std::string& name) const {
    std::vector<const GlCall*> found;
    for (const GlCall& c : calls)
        if (c.name == name) found.push_back(&c);
    return found;
}

uint64_t RecordingGL::Handle(GlCall& call, const uint64_t* a) {
    // A function listed in failing returns 0 and changes no state, but its call is still in the
    // list because the thunk added it first.
    if (failing.count(call.name)) return 0;
    return call.egl ? HandleEgl(call, a) : HandleGl(call, a);
}

// Copies the whole state, so later calls cannot alter what a draw saw. The bound texture's
// parameters are kept per texture name and have to be looked up here.
void RecordingGL::SnapshotState(GlCall& call) {
    call.drawState = state;
    call.drawState.texture = TextureParams(state.boundTexture);
}

// Reads the enabled client arrays as the draw would, vertex by vertex, into flat component lists.
// A null indices pointer means consecutive vertices: first 4 and count 3 read vertices 4, 5 and 6.
void RecordingGL::SnapshotDraw(GlCall& call, const uint32_t* indices, int32_t count,
                               int32_t first) {
    struct Source {
        uint32_t client;
        const GlArray* array;
        int32_t components;
        std::vector<int32_t>* out;
    };
    const Source sources[] = {
        {GL_VERTEX_ARRAY, &vertexArray, vertexArray.size, &call.vertices},
        {GL_NORMAL_ARRAY, &normalArray, 3, &call.normals},
        {GL_TEXTURE_COORD_ARRAY, &texCoordArray, texCoordArray.size, &call.texCoords},
        {GL_COLOR_ARRAY, &colorArray, colorArray.size, &call.colors},
    };
    for (const Source& s : sources) {
        // A disabled array, or one without a pointer, leaves its list in the call empty.
        if (!state.clientArrays.count(s.client) || !s.array->pointer) continue;
        const size_t elem = TypeBytes(s.array->type);
        // Stride 0 means tightly packed: three GL_FIXED components take 12 bytes, so vertex 2
        // starts at byte 24.
        const size_t stride = s.array->stride ? static_cast<size_t>(s.array->stride)
                                              : elem * static_cast<size_t>(s.components);
        for (int32_t i = 0; i < count; ++i) {
            const size_t vertex = indices ? indices[i] : static_cast<size_t>(first + i);
            for (int32_t c = 0; c < s.components; ++c)
                s.out->push_back(Component(s.array->pointer, vertex * stride + c * elem,
                                           s.array->type));
        }
    }
}

// Applies one recorded GL call to the followed state. a holds the arguments in declaration order,
// widened by Raw. Calls without a case are only recorded, and the 0 returned for most entries is
// dropped by thunks of void functions.
uint64_t RecordingGL::HandleGl(GlCall& call, const uint64_t* a) {
    switch (static_cast<GlEntry>(call.entry)) {
        case GlEntry::glEnable: state.enabled.insert(U32(a[0])); break;
        case GlEntry::glDisable: state.enabled.erase(U32(a[0])); break;
        case GlEntry::glEnableClientState: state.clientArrays.insert(U32(a[0])); break;
        case GlEntry::glDisableClientState: state.clientArrays.erase(U32(a[0])); break;
        case GlEntry::glDepthMask: state.depthMask = U32(a[0]) != 0; break;
        case GlEntry::glBlendFunc: state.blendSrc = U32(a[0]); state.blendDst = U32(a[1]); break;
        case GlEntry::glColor4x:
            // Kept in 16.16 fixed point, not converted as the matrices are.
            for (int i = 0; i < 4; ++i) state.color[i] = I32(a[i]);
            break;
        case GlEntry::glMatrixMode: state.matrixMode = U32(a[0]); break;
        case GlEntry::glPushMatrix: {
            const int slot = MatrixSlot(state.matrixMode);
            const int limit = slot == 0 ? 16 : 2;  // the smallest depths GLES 1.0 allows
            // Depth includes the current matrix, so from depth 1 the modelview accepts 15 pushes
            // and the 16th is refused without changing anything.
            if (state.stackDepth[slot] >= limit) {
                // Counted apart from glError because reading the error clears it, while this total
                // remains for the test.
                ++stackErrors;
                glError = GL_STACK_OVERFLOW;
            } else {
                ++state.stackDepth[slot];
                // The texture stack has only its depth followed, so nothing is saved for slot 2.
                if (slot == 0) modelviewStack.push_back(state.modelview);
                if (slot == 1) projectionStack.push_back(state.projection);
            }
            break;
        }
        case GlEntry::glPopMatrix: {
            const int slot = MatrixSlot(state.matrixMode);
            // Depth 1 is the current matrix alone, which cannot be popped.
            if (state.stackDepth[slot] <= 1) {
                ++stackErrors;
                glError = GL_STACK_UNDERFLOW;
            } else {
                --state.stackDepth[slot];
                std::vector<GlMatrix>* stack =
                    slot == 0 ? &modelviewStack : slot == 1 ? &projectionStack : nullptr;
                // stack is set only for slots 0 and 1, where CurrentMatrix is never null, so the
                // dereference below needs no check of its own.
                if (stack && !stack->empty()) {
                    *CurrentMatrix() = stack->back();
                    stack->pop_back();
                }
            }
            break;
        }
        case GlEntry::glLoadIdentity:
            if (GlMatrix* m = CurrentMatrix()) *m = IdentityMatrix();
            break;
        case GlEntry::glTranslatex:
            // The new matrix goes on the right, as GL does, so the transform issued last acts on
            // vertices first. In texture mode the pointer is null and the call has no effect here;
            // the cases below work alike.
            if (GlMatrix* m = CurrentMatrix())
                *m = Multiply(*m, Translation(Real(a[0]), Real(a[1]), Real(a[2])));
            break;
        case GlEntry::glRotatex:
            if (GlMatrix* m = CurrentMatrix())
                *m = Multiply(*m, Rotation(Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3])));
            break;
        case GlEntry::glScalex:
            if (GlMatrix* m = CurrentMatrix())
                *m = Multiply(*m, Scale(Real(a[0]), Real(a[1]), Real(a[2])));
            break;
        case GlEntry::glOrthox:
            if (GlMatrix* m = CurrentMatrix())
                *m = Multiply(*m, Ortho(Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3]),
                                        Real(a[4]), Real(a[5])));
            break;
        case GlEntry::glFrustumx:
            if (GlMatrix* m = CurrentMatrix())
                *m = Multiply(*m, Frustum(Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3]),
                                          Real(a[4]), Real(a[5])));
            break;
        case GlEntry::glTexParameterx:
            if (U32(a[0]) == GL_TEXTURE_2D) {
                // Parameters belong to the texture bound at this moment, so the order of binding
                // and setting matters.
                GlTextureParams& params = textureParams[state.boundTexture];
                const uint32_t value = U32(a[2]);
                switch (U32(a[1])) {
                    case GL_TEXTURE_MIN_FILTER: params.minFilter = value; break;
                    case GL_TEXTURE_MAG_FILTER: params.magFilter = value; break;
                    case GL_TEXTURE_WRAP_S: params.wrapS = value; break;
                    case GL_TEXTURE_WRAP_T: params.wrapT = value; break;
                    default: break;
                }
            }
            break;
        case GlEntry::glBindTexture:
            if (U32(a[0]) == GL_TEXTURE_2D) state.boundTexture = U32(a[1]);
            break;
        case GlEntry::glGenTextures: {
            GLuint* names = Ptr<GLuint>(a[1]);
            const int32_t n = I32(a[0]);
            for (int32_t i = 0; names && i < n; ++i) {
                // The counter only goes up, so a deleted name is not handed out again.
                names[i] = nextTexture++;
                liveTextures.insert(names[i]);
            }
            // Copied after the loop because the names are output: data then holds what the caller
            // received.
            if (names && n > 0) CopyBytes(call, names, static_cast<size_t>(n) * sizeof(GLuint));
            break;
        }
        case GlEntry::glDeleteTextures: {
            const GLuint* names = Ptr<const GLuint>(a[1]);
            const int32_t n = I32(a[0]);
            if (!names || n <= 0) break;
            CopyBytes(call, names, static_cast<size_t>(n) * sizeof(GLuint));
            for (int32_t i = 0; i < n; ++i) {
                liveTextures.erase(names[i]);
                textureParams.erase(names[i]);
                // Deleting the bound texture returns the binding to 0, as GL specifies.
                if (names[i] == state.boundTexture) state.boundTexture = 0;
            }
            break;
        }
        case GlEntry::glDepthFunc: state.depthFunc = U32(a[0]); break;
        case GlEntry::glCullFace: state.cullFace = U32(a[0]); break;
        case GlEntry::glShadeModel: state.shadeModel = U32(a[0]); break;
        case GlEntry::glViewport:
            for (int i = 0; i < 4; ++i) state.viewport[i] = I32(a[i]);
            break;
        case GlEntry::glPixelStorei:
            if (U32(a[0]) == GL_UNPACK_ALIGNMENT) state.unpackAlignment = U32(a[1]);
            break;
        case GlEntry::glVertexPointer:
            // Only the description is stored. The memory is read at the draw, so it must still be
            // valid then, and changes made before the draw do count.
            vertexArray = {I32(a[0]), U32(a[1]), I32(a[2]), Ptr<const void>(a[3])};
            break;
        case GlEntry::glTexCoordPointer:
            texCoordArray = {I32(a[0]), U32(a[1]), I32(a[2]), Ptr<const void>(a[3])};
            break;
        case GlEntry::glColorPointer:
            colorArray = {I32(a[0]), U32(a[1]), I32(a[2]), Ptr<const void>(a[3])};
            break;
        case GlEntry::glNormalPointer:
            // glNormalPointer has no size argument: normals always have 3 components, and the
            // other arguments sit one place earlier.
            normalArray = {3, U32(a[0]), I32(a[1]), Ptr<const void>(a[2])};
            break;
        case GlEntry::glDrawArrays:
            SnapshotState(call);
            // Argument 1 is the first vertex and argument 2 the count. The state is recorded even
            // when the count is 0.
            if (I32(a[2]) > 0) SnapshotDraw(call, nullptr, I32(a[2]), I32(a[1]));
            break;
        case GlEntry::glDrawElements: {
            SnapshotState(call);
            const int32_t count = I32(a[1]);
            const void* indices = Ptr<const void>(a[3]);
            if (count <= 0 || !indices) break;
            const size_t bytes = TypeBytes(U32(a[2]));
            // data keeps the indices in their own width: six GL_UNSIGNED_SHORT indices give 12
            // bytes.
            CopyBytes(call, indices, static_cast<size_t>(count) * bytes);
            // Widened to 32 bits so that SnapshotDraw need not know the index type.
            std::vector<uint32_t> list(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                list[i] = static_cast<uint32_t>(Component(indices, i * bytes, U32(a[2])));
            SnapshotDraw(call, list.data(), count, 0);
            break;
        }
        case GlEntry::glLoadMatrixx:
        case GlEntry::glMultMatrixx: {
            const GLfixed* values = Ptr<const GLfixed>(a[0]);
            // Copied before the checks, so the values are recorded even in texture mode, where no
            // matrix is changed.
            CopyBytes(call, values, 16 * sizeof(GLfixed));
            GlMatrix* m = CurrentMatrix();
            if (!values || !m) break;
            const bool load = static_cast<GlEntry>(call.entry) == GlEntry::glLoadMatrixx;
            *m = load ? FromFixed(values) : Multiply(*m, FromFixed(values));
            break;
        }
        case GlEntry::glLightxv:
            // GL fixes a light's position in eye space with the modelview current at this call, so
            // later matrix changes must not move it. Under a translation of (0, 0, -5), the
            // position (0, 0, 0, 1) becomes (0, 0, -5, 1), while a w of 0 ignores the translation.
            if (U32(a[1]) == GL_POSITION && Ptr<const GLfixed>(a[2])) {
                const GLfixed* p = Ptr<const GLfixed>(a[2]);
                const GlMatrix& m = state.modelview;
                std::array<double, 4> eye{};
                for (int row = 0; row < 4; ++row) {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k) sum += m[4 * k + row] * (p[k] / 65536.0);
                    eye[row] = sum;
                }
                state.lightPositions[U32(a[0])] = eye;
            }
            // data keeps the values as passed, before the modelview is applied.
            CopyBytes(call, Ptr<const void>(a[2]), ParamCount(U32(a[1])) * sizeof(GLfixed));
            break;
        case GlEntry::glMaterialxv:
        case GlEntry::glTexEnvxv:
            CopyBytes(call, Ptr<const void>(a[2]), ParamCount(U32(a[1])) * sizeof(GLfixed));
            break;
        case GlEntry::glLightModelxv:
        case GlEntry::glFogxv:
            // These calls have no target argument, so the parameter name is argument 0 and the
            // pointer argument 1.
            CopyBytes(call, Ptr<const void>(a[1]), ParamCount(U32(a[0])) * sizeof(GLfixed));
            break;
        case GlEntry::glTexImage2D:
        case GlEntry::glTexSubImage2D: {
            const bool full = static_cast<GlEntry>(call.entry) == GlEntry::glTexImage2D;
            // The sub-image call has two offsets before its size where the full call has one
            // internal format, so width and height sit one place later. Format, type and pixels
            // share the same positions.
            const int32_t w = I32(full ? a[3] : a[4]);
            const int32_t h = I32(full ? a[4] : a[5]);
            const uint32_t format = U32(a[6]);
            const uint32_t type = U32(a[7]);
            const void* pixels = Ptr<const void>(a[8]);
            // Null pixels are valid for glTexImage2D, which then only reserves storage; there is
            // nothing to copy.
            if (!pixels || w <= 0 || h <= 0) break;
            const size_t row = static_cast<size_t>(w) * PixelBytes(format, type);
            const size_t align = state.unpackAlignment ? state.unpackAlignment : 1;
            // Rounds a row up to the unpack alignment. A width of 3 in GL_RGB takes 9 bytes, which
            // alignment 4 makes 12.
            const size_t stride = (row + align - 1) / align * align;
            // The last row is taken without padding, since the caller's buffer may end there: two
            // such rows are 12 + 9 = 21 bytes.
            CopyBytes(call, pixels, stride * static_cast<size_t>(h - 1) + row);
            break;
        }
        case GlEntry::glGetError: {
            const uint32_t error = glError;
            // Reading the error clears it, so a second read reports none until the next stack
            // error.
            glError = GL_NO_ERROR;
            return error;
        }
        case GlEntry::glGetIntegerv: {
            GLint* params = Ptr<GLint>(a[1]);
            if (!params) break;
            switch (U32(a[0])) {
                case GL_MAX_TEXTURE_SIZE: params[0] = 1024; break;
                case GL_UNPACK_ALIGNMENT: params[0] = static_cast<GLint>(state.unpackAlignment); break;
                case GL_VIEWPORT:
                    for (int i = 0; i < 4; ++i) params[i] = state.viewport[i];
                    break;
                // Other queries answer 0 in the first element only.
                default: params[0] = 0; break;
            }
            break;
        }
        case GlEntry::glGetString: {
            // Static, because the caller keeps the pointer after this call returns.
            static const char kName[] = "RecordingGL";
            return Raw(kName);
        }
        default: break;
    }
    return 0;
}

// Answers EGL calls with one display, one config and handles from counters. Return values travel
// as raw 64-bit numbers, which the thunk turns into the declared type.
uint64_t RecordingGL::HandleEgl(GlCall& call, const uint64_t* a) {
    switch (static_cast<EglEntry>(call.entry)) {
        // Reports success whatever came before, even after a call that was made to fail.
        case EglEntry::eglGetError: return EGL_SUCCESS;
        case EglEntry::eglGetDisplay: return kDisplay;
        case EglEntry::eglInitialize: {
            // Either version pointer may be null and is then skipped.
            if (EGLint* major = Ptr<EGLint>(a[1])) *major = eglMajor;
            if (EGLint* minor = Ptr<EGLint>(a[2])) *minor = eglMinor;
            initialized = true;
            return EGL_TRUE;
        }
        // Live surfaces and contexts stay listed, so a test can still see what was not destroyed
        // before termination.
        case EglEntry::eglTerminate: initialized = false; return EGL_TRUE;
        case EglEntry::eglQueryString: {
            static const char kName[] = "RecordingEGL";
            return Raw(kName);
        }
        case EglEntry::eglGetProcAddress: return 0;
        case EglEntry::eglGetConfigs:
        case EglEntry::eglChooseConfig: {
            const bool choose = static_cast<EglEntry>(call.entry) == EglEntry::eglChooseConfig;
            // eglChooseConfig has an attribute list ahead of the output arguments, which moves
            // them one place on.
            EGLConfig* configs = Ptr<EGLConfig>(choose ? a[2] : a[1]);
            const EGLint size = I32(choose ? a[3] : a[2]);
            EGLint* count = Ptr<EGLint>(choose ? a[4] : a[3]);
            if (configs && size > 0) configs[0] = reinterpret_cast<EGLConfig>(kConfig);
            // The count is 1 even when no array was passed, which serves callers that ask for the
            // number first.
            if (count) *count = 1;
            return EGL_TRUE;
        }
        case EglEntry::eglGetConfigAttrib:
            if (EGLint* value = Ptr<EGLint>(a[3])) *value = 0;
            return EGL_TRUE;
        case EglEntry::eglCreateWindowSurface:
        case EglEntry::eglCreatePixmapSurface:
        case EglEntry::eglCreatePbufferSurface: {
            // Each surface gets a fresh number, whichever of the three calls makes it.
            const uintptr_t surface = nextSurface++;
            liveSurfaces.insert(surface);
            return surface;
        }
        // erase returns how many entries it removed, so destroying an unknown surface, or the same
        // one twice, answers EGL_FALSE.
        case EglEntry::eglDestroySurface: return liveSurfaces.erase(static_cast<uintptr_t>(a[1])) ? EGL_TRUE : EGL_FALSE;
        case EglEntry::eglQuerySurface:
            if (EGLint* value = Ptr<EGLint>(a[3])) *value = 0;
            return EGL_TRUE;
        case EglEntry::eglCreateContext: {
            const uintptr_t context = nextContext++;
            liveContexts.insert(context);
            return context;
        }
        case EglEntry::eglDestroyContext: return liveContexts.erase(static_cast<uintptr_t>(a[1])) ? EGL_TRUE : EGL_FALSE;
        case EglEntry::eglMakeCurrent:
            // The handles are stored as passed, so a call with null handles leaves nothing
            // current.
            currentDisplay = static_cast<uintptr_t>(a[0]);
            currentDraw = static_cast<uintptr_t>(a[1]);
            currentRead = static_cast<uintptr_t>(a[2]);
            currentContext = static_cast<uintptr_t>(a[3]);
            return EGL_TRUE;
        case EglEntry::eglGetCurrentContext: return currentContext;
        // Any selector other than EGL_READ answers the draw surface.
        case EglEntry::eglGetCurrentSurface: return U32(a[0]) == EGL_READ ? currentRead : currentDraw;
        case EglEntry::eglGetCurrentDisplay: return currentDisplay;
        case EglEntry::eglQueryContext:
            if (EGLint* value = Ptr<EGLint>(a[3])) *value = 0;
            return EGL_TRUE;
        case EglEntry::eglSwapBuffers: ++swaps; return EGL_TRUE;
        case EglEntry::eglWaitGL:
        case EglEntry::eglWaitNative:
        case EglEntry::eglCopyBuffers:
            return EGL_TRUE;
        default: break;
    }
    // An EGL entry without a case answers 0, which callers read as false or as no handle.
    return 0;
}

}  // namespace zvtest
