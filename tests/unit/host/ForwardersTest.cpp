// SPDX-License-Identifier: MIT
// The exported forwarders against the recording tables: every export reaches its
// entry with its arguments unchanged and at their declared widths, returns the
// entry's result, and does nothing while no interface is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <type_traits>
#include <vector>

#include "host/GlEntry.h"
#include "tests/support/RecordingGL.h"

namespace {

// Calls the exports with made-up arguments and compares what the recorder noted with what was
// passed. Each row of kCases ties an export to its table slot and to a lambda that makes the call;
// the lambda builds its arguments through A, which fills an Expected on the way, and the tests
// hold that against rec.calls. The Forwarders fixture installs the recorder's two tables first and
// sets the entries to fail, so made-up pointers are not written through. The installed interfaces
// are shared by the whole process, so the tests outside the fixture set or clear them by hand.
struct Expected {
    // The arguments in parameter order, each reduced to 32 bits, which is the form of
    // GlCall::args, so the two vectors can be compared directly.
    std::vector<uint32_t> args;
    // Runs parallel to args, one size per argument. The value alone would not show a wrong width:
    // 0xA0 looks the same in args whether it was passed as one byte or as four.
    std::vector<uint8_t> bytes;
};

// The argument k of a call: value v converted to T, noted as the recorder will see it.
template <class T>
T A(Expected& e, size_t k, uint32_t v) {
    // The conversion to T comes before anything is noted, so a value too wide for T is cut in the
    // expectation as well: 0xEA0 as a GLboolean becomes 0xA0, and that is what the recorder has to
    // show.
    T value;
    // The branch is chosen at compile time because neither cast compiles for both kinds of T: an
    // integer becomes a pointer only through reinterpret_cast, and a conversion between integer
    // types of different size needs static_cast.
    if constexpr (std::is_pointer_v<T>)
        value = reinterpret_cast<T>(static_cast<uintptr_t>(v));
    else
        value = static_cast<T>(v);
    // C++ leaves the order in which a call's arguments are evaluated open, so A may run for k = 3
    // before k = 0. Growing to k + 1 and writing by index, instead of appending, gives the same
    // vectors in either case; slots skipped at first hold 0 until their own A call fills them.
    if (e.args.size() <= k) {
        e.args.resize(k + 1);
        e.bytes.resize(k + 1);
    }
    // Pointers keep their low 32 bits, which is enough for the small values in kCases. Integers
    // pass through int64_t, so a signed T is sign-extended before being cut to 32 bits: a GLfixed
    // of -1 would be noted as 0xFFFFFFFF.
    if constexpr (std::is_pointer_v<T>)
        e.args[k] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    else
        e.args[k] = static_cast<uint32_t>(static_cast<int64_t>(value));
    // Taken from T, so a pointer's expected width follows the build's pointer size while a
    // GLboolean stays at 1.
    e.bytes[k] = sizeof(T);
    // Handing the value back lets A stand directly in the argument list, so what is noted and what
    // is passed cannot drift apart.
    return value;
}

// One row for each export. The exported names are unique, but two rows may share an entry:
// eglCopyBuffers and _eglCopyBuffers both lead to EGL entry 28.
struct ForwarderCase {
    // Serves as the sort key, the lookup key and the label in failure traces.
    const char* exported;
    const char* entryName;  // the table entry's function (the plain twin for _egl)
    // Numbered from 1, separately for each table: 4 is glActiveTexture in the GL table and
    // eglGetError in the EGL one, so the number means something only together with egl.
    int entry;
    // True if the export goes through the EGL table, false for the GL one.
    bool egl;
    // Written out by hand, so the length of the recorded argument list is also checked against a
    // number that did not come from A.
    size_t argCount;
    // A plain function pointer, which works only as long as the lambdas capture nothing. Whatever
    // the export returns is dropped here; results have a test of their own.
    void (*call)(Expected& e);
};

// The argument values are built from the entry number in hex, then the digit A, then the
// argument's position: entry 28 is 0x1C, so its argument 2 is 0x1CA2. No two arguments of a call
// are equal, so a swapped pair shows up, and this still holds after the cut to one byte, where
// glColorMask passes A0, A1, A2 and A3. The type given to A has to be the export's declared
// parameter type, since the expected width comes from it. A new row also changes the totals
// asserted in the tests below.
const ForwarderCase kCases[] = {
    {"glActiveTexture", "glActiveTexture", 4, false, 1, []([[maybe_unused]] Expected& e) { glActiveTexture(A<GLenum>(e, 0, 0x4A0u)); }},
    {"glAlphaFuncx", "glAlphaFuncx", 5, false, 2, []([[maybe_unused]] Expected& e) { glAlphaFuncx(A<GLenum>(e, 0, 0x5A0u), A<GLfixed>(e, 1, 0x5A1u)); }},
    {"glBindTexture", "glBindTexture", 6, false, 2, []([[maybe_unused]] Expected& e) { glBindTexture(A<GLenum>(e, 0, 0x6A0u), A<GLuint>(e, 1, 0x6A1u)); }},
    {"glBlendFunc", "glBlendFunc", 7, false, 2, []([[maybe_unused]] Expected& e) { glBlendFunc(A<GLenum>(e, 0, 0x7A0u), A<GLenum>(e, 1, 0x7A1u)); }},
    {"glClear", "glClear", 8, false, 1, []([[maybe_unused]] Expected& e) { glClear(A<GLbitfield>(e, 0, 0x8A0u)); }},
    {"glClearColorx", "glClearColorx", 9, false, 4, []([[maybe_unused]] Expected& e) { glClearColorx(A<GLfixed>(e, 0, 0x9A0u), A<GLfixed>(e, 1, 0x9A1u), A<GLfixed>(e, 2, 0x9A2u), A<GLfixed>(e, 3, 0x9A3u)); }},
    {"glClearDepthx", "glClearDepthx", 10, false, 1, []([[maybe_unused]] Expected& e) { glClearDepthx(A<GLfixed>(e, 0, 0xAA0u)); }},
    {"glClearStencil", "glClearStencil", 11, false, 1, []([[maybe_unused]] Expected& e) { glClearStencil(A<GLint>(e, 0, 0xBA0u)); }},
    {"glClientActiveTexture", "glClientActiveTexture", 12, false, 1, []([[maybe_unused]] Expected& e) { glClientActiveTexture(A<GLenum>(e, 0, 0xCA0u)); }},
    {"glColor4x", "glColor4x", 13, false, 4, []([[maybe_unused]] Expected& e) { glColor4x(A<GLfixed>(e, 0, 0xDA0u), A<GLfixed>(e, 1, 0xDA1u), A<GLfixed>(e, 2, 0xDA2u), A<GLfixed>(e, 3, 0xDA3u)); }},
    {"glColorMask", "glColorMask", 14, false, 4, []([[maybe_unused]] Expected& e) { glColorMask(A<GLboolean>(e, 0, 0xEA0u), A<GLboolean>(e, 1, 0xEA1u), A<GLboolean>(e, 2, 0xEA2u), A<GLboolean>(e, 3, 0xEA3u)); }},
    {"glColorPointer", "glColorPointer", 15, false, 4, []([[maybe_unused]] Expected& e) { glColorPointer(A<GLint>(e, 0, 0xFA0u), A<GLenum>(e, 1, 0xFA1u), A<GLsizei>(e, 2, 0xFA2u), A<const void *>(e, 3, 0xFA3u)); }},
    {"glCompressedTexImage2D", "glCompressedTexImage2D", 16, false, 8, []([[maybe_unused]] Expected& e) { glCompressedTexImage2D(A<GLenum>(e, 0, 0x10A0u), A<GLint>(e, 1, 0x10A1u), A<GLenum>(e, 2, 0x10A2u), A<GLsizei>(e, 3, 0x10A3u), A<GLsizei>(e, 4, 0x10A4u), A<GLint>(e, 5, 0x10A5u), A<GLsizei>(e, 6, 0x10A6u), A<const void *>(e, 7, 0x10A7u)); }},
    {"glCompressedTexSubImage2D", "glCompressedTexSubImage2D", 17, false, 9, []([[maybe_unused]] Expected& e) { glCompressedTexSubImage2D(A<GLenum>(e, 0, 0x11A0u), A<GLint>(e, 1, 0x11A1u), A<GLint>(e, 2, 0x11A2u), A<GLint>(e, 3, 0x11A3u), A<GLsizei>(e, 4, 0x11A4u), A<GLsizei>(e, 5, 0x11A5u), A<GLenum>(e, 6, 0x11A6u), A<GLsizei>(e, 7, 0x11A7u), A<const void *>(e, 8, 0x11A8u)); }},
    {"glCopyTexImage2D", "glCopyTexImage2D", 18, false, 8, []([[maybe_unused]] Expected& e) { glCopyTexImage2D(A<GLenum>(e, 0, 0x12A0u), A<GLint>(e, 1, 0x12A1u), A<GLenum>(e, 2, 0x12A2u), A<GLint>(e, 3, 0x12A3u), A<GLint>(e, 4, 0x12A4u), A<GLsizei>(e, 5, 0x12A5u), A<GLsizei>(e, 6, 0x12A6u), A<GLint>(e, 7, 0x12A7u)); }},
    {"glCopyTexSubImage2D", "glCopyTexSubImage2D", 19, false, 8, []([[maybe_unused]] Expected& e) { glCopyTexSubImage2D(A<GLenum>(e, 0, 0x13A0u), A<GLint>(e, 1, 0x13A1u), A<GLint>(e, 2, 0x13A2u), A<GLint>(e, 3, 0x13A3u), A<GLint>(e, 4, 0x13A4u), A<GLint>(e, 5, 0x13A5u), A<GLsizei>(e, 6, 0x13A6u), A<GLsizei>(e, 7, 0x13A7u)); }},
    {"glCullFace", "glCullFace", 20, false, 1, []([[maybe_unused]] Expected& e) { glCullFace(A<GLenum>(e, 0, 0x14A0u)); }},
    {"glDeleteTextures", "glDeleteTextures", 21, false, 2, []([[maybe_unused]] Expected& e) { glDeleteTextures(A<GLsizei>(e, 0, 0x15A0u), A<const GLuint *>(e, 1, 0x15A1u)); }},
    {"glDepthFunc", "glDepthFunc", 22, false, 1, []([[maybe_unused]] Expected& e) { glDepthFunc(A<GLenum>(e, 0, 0x16A0u)); }},
    {"glDepthMask", "glDepthMask", 23, false, 1, []([[maybe_unused]] Expected& e) { glDepthMask(A<GLboolean>(e, 0, 0x17A0u)); }},
    {"glDepthRangex", "glDepthRangex", 24, false, 2, []([[maybe_unused]] Expected& e) { glDepthRangex(A<GLfixed>(e, 0, 0x18A0u), A<GLfixed>(e, 1, 0x18A1u)); }},
    {"glDisable", "glDisable", 25, false, 1, []([[maybe_unused]] Expected& e) { glDisable(A<GLenum>(e, 0, 0x19A0u)); }},
    {"glDisableClientState", "glDisableClientState", 26, false, 1, []([[maybe_unused]] Expected& e) { glDisableClientState(A<GLenum>(e, 0, 0x1AA0u)); }},
    {"glDrawArrays", "glDrawArrays", 27, false, 3, []([[maybe_unused]] Expected& e) { glDrawArrays(A<GLenum>(e, 0, 0x1BA0u), A<GLint>(e, 1, 0x1BA1u), A<GLsizei>(e, 2, 0x1BA2u)); }},
    {"glDrawElements", "glDrawElements", 28, false, 4, []([[maybe_unused]] Expected& e) { glDrawElements(A<GLenum>(e, 0, 0x1CA0u), A<GLsizei>(e, 1, 0x1CA1u), A<GLenum>(e, 2, 0x1CA2u), A<const void *>(e, 3, 0x1CA3u)); }},
    {"glEnable", "glEnable", 29, false, 1, []([[maybe_unused]] Expected& e) { glEnable(A<GLenum>(e, 0, 0x1DA0u)); }},
    {"glEnableClientState", "glEnableClientState", 30, false, 1, []([[maybe_unused]] Expected& e) { glEnableClientState(A<GLenum>(e, 0, 0x1EA0u)); }},
    {"glFinish", "glFinish", 31, false, 0, []([[maybe_unused]] Expected& e) { glFinish(); }},
    {"glFlush", "glFlush", 32, false, 0, []([[maybe_unused]] Expected& e) { glFlush(); }},
    {"glFogx", "glFogx", 33, false, 2, []([[maybe_unused]] Expected& e) { glFogx(A<GLenum>(e, 0, 0x21A0u), A<GLfixed>(e, 1, 0x21A1u)); }},
    {"glFogxv", "glFogxv", 34, false, 2, []([[maybe_unused]] Expected& e) { glFogxv(A<GLenum>(e, 0, 0x22A0u), A<const GLfixed *>(e, 1, 0x22A1u)); }},
    {"glFrontFace", "glFrontFace", 35, false, 1, []([[maybe_unused]] Expected& e) { glFrontFace(A<GLenum>(e, 0, 0x23A0u)); }},
    {"glFrustumx", "glFrustumx", 36, false, 6, []([[maybe_unused]] Expected& e) { glFrustumx(A<GLfixed>(e, 0, 0x24A0u), A<GLfixed>(e, 1, 0x24A1u), A<GLfixed>(e, 2, 0x24A2u), A<GLfixed>(e, 3, 0x24A3u), A<GLfixed>(e, 4, 0x24A4u), A<GLfixed>(e, 5, 0x24A5u)); }},
    {"glGenTextures", "glGenTextures", 37, false, 2, []([[maybe_unused]] Expected& e) { glGenTextures(A<GLsizei>(e, 0, 0x25A0u), A<GLuint *>(e, 1, 0x25A1u)); }},
    {"glGetError", "glGetError", 38, false, 0, []([[maybe_unused]] Expected& e) { glGetError(); }},
    {"glGetIntegerv", "glGetIntegerv", 39, false, 2, []([[maybe_unused]] Expected& e) { glGetIntegerv(A<GLenum>(e, 0, 0x27A0u), A<GLint *>(e, 1, 0x27A1u)); }},
    {"glGetString", "glGetString", 40, false, 1, []([[maybe_unused]] Expected& e) { glGetString(A<GLenum>(e, 0, 0x28A0u)); }},
    {"glHint", "glHint", 41, false, 2, []([[maybe_unused]] Expected& e) { glHint(A<GLenum>(e, 0, 0x29A0u), A<GLenum>(e, 1, 0x29A1u)); }},
    {"glLightModelx", "glLightModelx", 42, false, 2, []([[maybe_unused]] Expected& e) { glLightModelx(A<GLenum>(e, 0, 0x2AA0u), A<GLfixed>(e, 1, 0x2AA1u)); }},
    {"glLightModelxv", "glLightModelxv", 43, false, 2, []([[maybe_unused]] Expected& e) { glLightModelxv(A<GLenum>(e, 0, 0x2BA0u), A<const GLfixed *>(e, 1, 0x2BA1u)); }},
    {"glLightx", "glLightx", 44, false, 3, []([[maybe_unused]] Expected& e) { glLightx(A<GLenum>(e, 0, 0x2CA0u), A<GLenum>(e, 1, 0x2CA1u), A<GLfixed>(e, 2, 0x2CA2u)); }},
    {"glLightxv", "glLightxv", 45, false, 3, []([[maybe_unused]] Expected& e) { glLightxv(A<GLenum>(e, 0, 0x2DA0u), A<GLenum>(e, 1, 0x2DA1u), A<const GLfixed *>(e, 2, 0x2DA2u)); }},
    {"glLineWidthx", "glLineWidthx", 46, false, 1, []([[maybe_unused]] Expected& e) { glLineWidthx(A<GLfixed>(e, 0, 0x2EA0u)); }},
    {"glLoadIdentity", "glLoadIdentity", 47, false, 0, []([[maybe_unused]] Expected& e) { glLoadIdentity(); }},
    {"glLoadMatrixx", "glLoadMatrixx", 48, false, 1, []([[maybe_unused]] Expected& e) { glLoadMatrixx(A<const GLfixed *>(e, 0, 0x30A0u)); }},
    {"glLogicOp", "glLogicOp", 49, false, 1, []([[maybe_unused]] Expected& e) { glLogicOp(A<GLenum>(e, 0, 0x31A0u)); }},
    {"glMaterialx", "glMaterialx", 50, false, 3, []([[maybe_unused]] Expected& e) { glMaterialx(A<GLenum>(e, 0, 0x32A0u), A<GLenum>(e, 1, 0x32A1u), A<GLfixed>(e, 2, 0x32A2u)); }},
    {"glMaterialxv", "glMaterialxv", 51, false, 3, []([[maybe_unused]] Expected& e) { glMaterialxv(A<GLenum>(e, 0, 0x33A0u), A<GLenum>(e, 1, 0x33A1u), A<const GLfixed *>(e, 2, 0x33A2u)); }},
    {"glMatrixMode", "glMatrixMode", 52, false, 1, []([[maybe_unused]] Expected& e) { glMatrixMode(A<GLenum>(e, 0, 0x34A0u)); }},
    {"glMultMatrixx", "glMultMatrixx", 53, false, 1, []([[maybe_unused]] Expected& e) { glMultMatrixx(A<const GLfixed *>(e, 0, 0x35A0u)); }},
    {"glMultiTexCoord4x", "glMultiTexCoord4x", 54, false, 5, []([[maybe_unused]] Expected& e) { glMultiTexCoord4x(A<GLenum>(e, 0, 0x36A0u), A<GLfixed>(e, 1, 0x36A1u), A<GLfixed>(e, 2, 0x36A2u), A<GLfixed>(e, 3, 0x36A3u), A<GLfixed>(e, 4, 0x36A4u)); }},
    {"glNormal3x", "glNormal3x", 55, false, 3, []([[maybe_unused]] Expected& e) { glNormal3x(A<GLfixed>(e, 0, 0x37A0u), A<GLfixed>(e, 1, 0x37A1u), A<GLfixed>(e, 2, 0x37A2u)); }},
    {"glNormalPointer", "glNormalPointer", 56, false, 3, []([[maybe_unused]] Expected& e) { glNormalPointer(A<GLenum>(e, 0, 0x38A0u), A<GLsizei>(e, 1, 0x38A1u), A<const void *>(e, 2, 0x38A2u)); }},
    {"glOrthox", "glOrthox", 57, false, 6, []([[maybe_unused]] Expected& e) { glOrthox(A<GLfixed>(e, 0, 0x39A0u), A<GLfixed>(e, 1, 0x39A1u), A<GLfixed>(e, 2, 0x39A2u), A<GLfixed>(e, 3, 0x39A3u), A<GLfixed>(e, 4, 0x39A4u), A<GLfixed>(e, 5, 0x39A5u)); }},
    {"glPixelStorei", "glPixelStorei", 58, false, 2, []([[maybe_unused]] Expected& e) { glPixelStorei(A<GLenum>(e, 0, 0x3AA0u), A<GLint>(e, 1, 0x3AA1u)); }},
    {"glPointSizex", "glPointSizex", 59, false, 1, []([[maybe_unused]] Expected& e) { glPointSizex(A<GLfixed>(e, 0, 0x3BA0u)); }},
    {"glPolygonOffsetx", "glPolygonOffsetx", 60, false, 2, []([[maybe_unused]] Expected& e) { glPolygonOffsetx(A<GLfixed>(e, 0, 0x3CA0u), A<GLfixed>(e, 1, 0x3CA1u)); }},
    {"glPopMatrix", "glPopMatrix", 61, false, 0, []([[maybe_unused]] Expected& e) { glPopMatrix(); }},
    {"glPushMatrix", "glPushMatrix", 62, false, 0, []([[maybe_unused]] Expected& e) { glPushMatrix(); }},
    {"glReadPixels", "glReadPixels", 63, false, 7, []([[maybe_unused]] Expected& e) { glReadPixels(A<GLint>(e, 0, 0x3FA0u), A<GLint>(e, 1, 0x3FA1u), A<GLsizei>(e, 2, 0x3FA2u), A<GLsizei>(e, 3, 0x3FA3u), A<GLenum>(e, 4, 0x3FA4u), A<GLenum>(e, 5, 0x3FA5u), A<void *>(e, 6, 0x3FA6u)); }},
    {"glRotatex", "glRotatex", 64, false, 4, []([[maybe_unused]] Expected& e) { glRotatex(A<GLfixed>(e, 0, 0x40A0u), A<GLfixed>(e, 1, 0x40A1u), A<GLfixed>(e, 2, 0x40A2u), A<GLfixed>(e, 3, 0x40A3u)); }},
    {"glSampleCoveragex", "glSampleCoveragex", 65, false, 2, []([[maybe_unused]] Expected& e) { glSampleCoveragex(A<GLclampx>(e, 0, 0x41A0u), A<GLboolean>(e, 1, 0x41A1u)); }},
    {"glScalex", "glScalex", 66, false, 3, []([[maybe_unused]] Expected& e) { glScalex(A<GLfixed>(e, 0, 0x42A0u), A<GLfixed>(e, 1, 0x42A1u), A<GLfixed>(e, 2, 0x42A2u)); }},
    {"glScissor", "glScissor", 67, false, 4, []([[maybe_unused]] Expected& e) { glScissor(A<GLint>(e, 0, 0x43A0u), A<GLint>(e, 1, 0x43A1u), A<GLsizei>(e, 2, 0x43A2u), A<GLsizei>(e, 3, 0x43A3u)); }},
    {"glShadeModel", "glShadeModel", 68, false, 1, []([[maybe_unused]] Expected& e) { glShadeModel(A<GLenum>(e, 0, 0x44A0u)); }},
    {"glStencilFunc", "glStencilFunc", 69, false, 3, []([[maybe_unused]] Expected& e) { glStencilFunc(A<GLenum>(e, 0, 0x45A0u), A<GLint>(e, 1, 0x45A1u), A<GLuint>(e, 2, 0x45A2u)); }},
    {"glStencilMask", "glStencilMask", 70, false, 1, []([[maybe_unused]] Expected& e) { glStencilMask(A<GLuint>(e, 0, 0x46A0u)); }},
    {"glStencilOp", "glStencilOp", 71, false, 3, []([[maybe_unused]] Expected& e) { glStencilOp(A<GLenum>(e, 0, 0x47A0u), A<GLenum>(e, 1, 0x47A1u), A<GLenum>(e, 2, 0x47A2u)); }},
    {"glTexCoordPointer", "glTexCoordPointer", 72, false, 4, []([[maybe_unused]] Expected& e) { glTexCoordPointer(A<GLint>(e, 0, 0x48A0u), A<GLenum>(e, 1, 0x48A1u), A<GLsizei>(e, 2, 0x48A2u), A<const void *>(e, 3, 0x48A3u)); }},
    {"glTexEnvx", "glTexEnvx", 73, false, 3, []([[maybe_unused]] Expected& e) { glTexEnvx(A<GLenum>(e, 0, 0x49A0u), A<GLenum>(e, 1, 0x49A1u), A<GLfixed>(e, 2, 0x49A2u)); }},
    {"glTexEnvxv", "glTexEnvxv", 74, false, 3, []([[maybe_unused]] Expected& e) { glTexEnvxv(A<GLenum>(e, 0, 0x4AA0u), A<GLenum>(e, 1, 0x4AA1u), A<const GLfixed *>(e, 2, 0x4AA2u)); }},
    {"glTexImage2D", "glTexImage2D", 75, false, 9, []([[maybe_unused]] Expected& e) { glTexImage2D(A<GLenum>(e, 0, 0x4BA0u), A<GLint>(e, 1, 0x4BA1u), A<GLint>(e, 2, 0x4BA2u), A<GLsizei>(e, 3, 0x4BA3u), A<GLsizei>(e, 4, 0x4BA4u), A<GLint>(e, 5, 0x4BA5u), A<GLenum>(e, 6, 0x4BA6u), A<GLenum>(e, 7, 0x4BA7u), A<const void *>(e, 8, 0x4BA8u)); }},
    {"glTexParameterx", "glTexParameterx", 76, false, 3, []([[maybe_unused]] Expected& e) { glTexParameterx(A<GLenum>(e, 0, 0x4CA0u), A<GLenum>(e, 1, 0x4CA1u), A<GLfixed>(e, 2, 0x4CA2u)); }},
    {"glTexSubImage2D", "glTexSubImage2D", 77, false, 9, []([[maybe_unused]] Expected& e) { glTexSubImage2D(A<GLenum>(e, 0, 0x4DA0u), A<GLint>(e, 1, 0x4DA1u), A<GLint>(e, 2, 0x4DA2u), A<GLint>(e, 3, 0x4DA3u), A<GLsizei>(e, 4, 0x4DA4u), A<GLsizei>(e, 5, 0x4DA5u), A<GLenum>(e, 6, 0x4DA6u), A<GLenum>(e, 7, 0x4DA7u), A<const void *>(e, 8, 0x4DA8u)); }},
    {"glTranslatex", "glTranslatex", 78, false, 3, []([[maybe_unused]] Expected& e) { glTranslatex(A<GLfixed>(e, 0, 0x4EA0u), A<GLfixed>(e, 1, 0x4EA1u), A<GLfixed>(e, 2, 0x4EA2u)); }},
    {"glVertexPointer", "glVertexPointer", 79, false, 4, []([[maybe_unused]] Expected& e) { glVertexPointer(A<GLint>(e, 0, 0x4FA0u), A<GLenum>(e, 1, 0x4FA1u), A<GLsizei>(e, 2, 0x4FA2u), A<const void *>(e, 3, 0x4FA3u)); }},
    {"glViewport", "glViewport", 80, false, 4, []([[maybe_unused]] Expected& e) { glViewport(A<GLint>(e, 0, 0x50A0u), A<GLint>(e, 1, 0x50A1u), A<GLsizei>(e, 2, 0x50A2u), A<GLsizei>(e, 3, 0x50A3u)); }},
    {"eglGetError", "eglGetError", 4, true, 0, []([[maybe_unused]] Expected& e) { eglGetError(); }},
    {"eglGetDisplay", "eglGetDisplay", 5, true, 1, []([[maybe_unused]] Expected& e) { eglGetDisplay(A<EGLNativeDisplayType>(e, 0, 0x5A0u)); }},
    {"eglInitialize", "eglInitialize", 6, true, 3, []([[maybe_unused]] Expected& e) { eglInitialize(A<EGLDisplay>(e, 0, 0x6A0u), A<EGLint *>(e, 1, 0x6A1u), A<EGLint *>(e, 2, 0x6A2u)); }},
    {"eglTerminate", "eglTerminate", 7, true, 1, []([[maybe_unused]] Expected& e) { eglTerminate(A<EGLDisplay>(e, 0, 0x7A0u)); }},
    {"eglQueryString", "eglQueryString", 8, true, 2, []([[maybe_unused]] Expected& e) { eglQueryString(A<EGLDisplay>(e, 0, 0x8A0u), A<EGLint>(e, 1, 0x8A1u)); }},
    {"eglGetProcAddress", "eglGetProcAddress", 9, true, 1, []([[maybe_unused]] Expected& e) { eglGetProcAddress(A<const char *>(e, 0, 0x9A0u)); }},
    {"eglGetConfigs", "eglGetConfigs", 10, true, 4, []([[maybe_unused]] Expected& e) { eglGetConfigs(A<EGLDisplay>(e, 0, 0xAA0u), A<EGLConfig *>(e, 1, 0xAA1u), A<EGLint>(e, 2, 0xAA2u), A<EGLint *>(e, 3, 0xAA3u)); }},
    {"eglChooseConfig", "eglChooseConfig", 11, true, 5, []([[maybe_unused]] Expected& e) { eglChooseConfig(A<EGLDisplay>(e, 0, 0xBA0u), A<const EGLint *>(e, 1, 0xBA1u), A<EGLConfig *>(e, 2, 0xBA2u), A<EGLint>(e, 3, 0xBA3u), A<EGLint *>(e, 4, 0xBA4u)); }},
    {"eglGetConfigAttrib", "eglGetConfigAttrib", 12, true, 4, []([[maybe_unused]] Expected& e) { eglGetConfigAttrib(A<EGLDisplay>(e, 0, 0xCA0u), A<EGLConfig>(e, 1, 0xCA1u), A<EGLint>(e, 2, 0xCA2u), A<EGLint *>(e, 3, 0xCA3u)); }},
    {"eglCreateWindowSurface", "eglCreateWindowSurface", 13, true, 4, []([[maybe_unused]] Expected& e) { eglCreateWindowSurface(A<EGLDisplay>(e, 0, 0xDA0u), A<EGLConfig>(e, 1, 0xDA1u), A<EGLNativeWindowType>(e, 2, 0xDA2u), A<const EGLint *>(e, 3, 0xDA3u)); }},
    {"eglCreatePixmapSurface", "eglCreatePixmapSurface", 14, true, 4, []([[maybe_unused]] Expected& e) { eglCreatePixmapSurface(A<EGLDisplay>(e, 0, 0xEA0u), A<EGLConfig>(e, 1, 0xEA1u), A<EGLNativePixmapType>(e, 2, 0xEA2u), A<const EGLint *>(e, 3, 0xEA3u)); }},
    {"eglCreatePbufferSurface", "eglCreatePbufferSurface", 15, true, 3, []([[maybe_unused]] Expected& e) { eglCreatePbufferSurface(A<EGLDisplay>(e, 0, 0xFA0u), A<EGLConfig>(e, 1, 0xFA1u), A<const EGLint *>(e, 2, 0xFA2u)); }},
    {"eglDestroySurface", "eglDestroySurface", 16, true, 2, []([[maybe_unused]] Expected& e) { eglDestroySurface(A<EGLDisplay>(e, 0, 0x10A0u), A<EGLSurface>(e, 1, 0x10A1u)); }},
    {"eglQuerySurface", "eglQuerySurface", 17, true, 4, []([[maybe_unused]] Expected& e) { eglQuerySurface(A<EGLDisplay>(e, 0, 0x11A0u), A<EGLSurface>(e, 1, 0x11A1u), A<EGLint>(e, 2, 0x11A2u), A<EGLint *>(e, 3, 0x11A3u)); }},
    {"eglCreateContext", "eglCreateContext", 18, true, 4, []([[maybe_unused]] Expected& e) { eglCreateContext(A<EGLDisplay>(e, 0, 0x12A0u), A<EGLConfig>(e, 1, 0x12A1u), A<EGLContext>(e, 2, 0x12A2u), A<const EGLint *>(e, 3, 0x12A3u)); }},
    {"eglDestroyContext", "eglDestroyContext", 19, true, 2, []([[maybe_unused]] Expected& e) { eglDestroyContext(A<EGLDisplay>(e, 0, 0x13A0u), A<EGLContext>(e, 1, 0x13A1u)); }},
    {"eglMakeCurrent", "eglMakeCurrent", 20, true, 4, []([[maybe_unused]] Expected& e) { eglMakeCurrent(A<EGLDisplay>(e, 0, 0x14A0u), A<EGLSurface>(e, 1, 0x14A1u), A<EGLSurface>(e, 2, 0x14A2u), A<EGLContext>(e, 3, 0x14A3u)); }},
    {"eglGetCurrentContext", "eglGetCurrentContext", 21, true, 0, []([[maybe_unused]] Expected& e) { eglGetCurrentContext(); }},
    {"eglGetCurrentSurface", "eglGetCurrentSurface", 22, true, 1, []([[maybe_unused]] Expected& e) { eglGetCurrentSurface(A<EGLint>(e, 0, 0x16A0u)); }},
    {"eglGetCurrentDisplay", "eglGetCurrentDisplay", 23, true, 0, []([[maybe_unused]] Expected& e) { eglGetCurrentDisplay(); }},
    {"eglQueryContext", "eglQueryContext", 24, true, 4, []([[maybe_unused]] Expected& e) { eglQueryContext(A<EGLDisplay>(e, 0, 0x18A0u), A<EGLContext>(e, 1, 0x18A1u), A<EGLint>(e, 2, 0x18A2u), A<EGLint *>(e, 3, 0x18A3u)); }},
    {"eglWaitGL", "eglWaitGL", 25, true, 0, []([[maybe_unused]] Expected& e) { eglWaitGL(); }},
    {"eglWaitNative", "eglWaitNative", 26, true, 1, []([[maybe_unused]] Expected& e) { eglWaitNative(A<EGLint>(e, 0, 0x1AA0u)); }},
    {"eglSwapBuffers", "eglSwapBuffers", 27, true, 2, []([[maybe_unused]] Expected& e) { eglSwapBuffers(A<EGLDisplay>(e, 0, 0x1BA0u), A<EGLSurface>(e, 1, 0x1BA1u)); }},
    {"eglCopyBuffers", "eglCopyBuffers", 28, true, 3, []([[maybe_unused]] Expected& e) { eglCopyBuffers(A<EGLDisplay>(e, 0, 0x1CA0u), A<EGLSurface>(e, 1, 0x1CA1u), A<EGLNativePixmapType>(e, 2, 0x1CA2u)); }},
    {"_eglGetDisplay", "eglGetDisplay", 5, true, 1, []([[maybe_unused]] Expected& e) { _eglGetDisplay(A<EGLNativeDisplayType>(e, 0, 0x5A0u)); }},
    {"_eglCreateWindowSurface", "eglCreateWindowSurface", 13, true, 4, []([[maybe_unused]] Expected& e) { _eglCreateWindowSurface(A<EGLDisplay>(e, 0, 0xDA0u), A<EGLConfig>(e, 1, 0xDA1u), A<EGLNativeWindowType>(e, 2, 0xDA2u), A<const EGLint *>(e, 3, 0xDA3u)); }},
    {"_eglCreatePixmapSurface", "eglCreatePixmapSurface", 14, true, 4, []([[maybe_unused]] Expected& e) { _eglCreatePixmapSurface(A<EGLDisplay>(e, 0, 0xEA0u), A<EGLConfig>(e, 1, 0xEA1u), A<EGLNativePixmapType>(e, 2, 0xEA2u), A<const EGLint *>(e, 3, 0xEA3u)); }},
    {"_eglCopyBuffers", "eglCopyBuffers", 28, true, 3, []([[maybe_unused]] Expected& e) { _eglCopyBuffers(A<EGLDisplay>(e, 0, 0x1CA0u), A<EGLSurface>(e, 1, 0x1CA1u), A<EGLNativePixmapType>(e, 2, 0x1CA2u)); }},
};

// GoogleTest builds a new fixture object for each test, so each one starts with an empty recorder.
// The installed interfaces are members of rec, which ties their lifetime to the fixture's.
class Forwarders : public ::testing::Test {
protected:
    // A failing entry is still recorded but returns zero and leaves its output pointers alone.
    // Without this, glGenTextures in the table would be free to write names to the made-up address
    // 0x25A1. A test that wants real results has to call Unfail first. Failures are set by
    // entryName because the recorder knows a twin only under its plain name.
    void SetUp() override {
        zv::InstallGL(&rec.gl);
        zv::InstallEGL(&rec.egl);
        // Pure forwarding: no recorder side effects behind the made-up pointers.
        for (const ForwarderCase& c : kCases) rec.Fail(c.entryName);
    }
    zvtest::RecordingGL rec;  // uninstalls both when it goes
};

TEST_F(Forwarders, EveryExportReachesItsEntryWithItsArgumentsUnchanged) {
    // 77 GL rows, 25 plain EGL rows and 4 underscore twins. The loop would pass just as well with
    // a row missing, so the total is pinned first.
    ASSERT_EQ(std::size(kCases), 106u);
    for (const ForwarderCase& c : kCases) {
        // All rows share the assertions below, so the trace is what tells which export a failure
        // belongs to.
        SCOPED_TRACE(c.exported);
        // Drops the previous row's call, so that calls[0] belongs to this export.
        rec.Clear();
        // Has to be new for each row, because A only ever grows the vectors: after the nine
        // arguments of glCompressedTexSubImage2D, a reused one would keep a ninth element for
        // glCopyTexImage2D, which has eight.
        Expected e;
        c.call(e);
        // Catches both an export that forwards nothing and one that forwards twice. It is an
        // ASSERT because calls[0] is read next, so a miss here ends the whole loop, not just this
        // row.
        ASSERT_EQ(rec.calls.size(), 1u);
        const zvtest::GlCall& call = rec.calls[0];
        EXPECT_EQ(call.egl, c.egl);
        // Compared together with egl above, since the same number exists in both tables.
        EXPECT_EQ(call.entry, c.entry);
        // For a twin this is the plain name: calling _eglGetDisplay must be recorded as
        // eglGetDisplay.
        EXPECT_EQ(call.name, c.entryName);
        EXPECT_EQ(call.args, e.args);
        // Finds a parameter widened or narrowed on the way even where its value survives. For
        // glSampleCoveragex both sides must read {4, 1}.
        EXPECT_EQ(call.argBytes, e.bytes);
        // For exports without arguments, such as glFinish, both vectors compared above are empty,
        // and this confirms that 0 is the intended count.
        EXPECT_EQ(call.args.size(), c.argCount);
    }
}

// Checks the GL numbers against a rule instead of row by row: sort the names, and the position
// gives the entry. EGL rows are left out because their numbers don't follow the alphabet;
// eglGetError is 4 and eglGetDisplay 5.
TEST_F(Forwarders, GlEntriesFollowTheAsciiOrderOfTheNames) {
    // Holds pointers into kCases, which lives as long as the program, so sorting moves pointers
    // and leaves the table itself alone.
    std::vector<const ForwarderCase*> gl;
    for (const ForwarderCase& c : kCases)
        if (!c.egl) gl.push_back(&c);
    // Entries 4 to 80 inclusive: 80 - 4 + 1 = 77.
    ASSERT_EQ(gl.size(), 77u);
    std::vector<const ForwarderCase*> sorted = gl;
    std::sort(sorted.begin(), sorted.end(), [](const ForwarderCase* a, const ForwarderCase* b) {
        // strcmp goes by byte value, which puts digits before capitals and capitals before small
        // letters, and a name before any longer name that starts with it. So glColor4x (13) comes
        // before glColorMask (14), and glFogx (33) before glFogxv (34).
        return std::strcmp(a->exported, b->exported) < 0;
    });
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The first name in order has entry 4, so index 0 maps to 4 and index 76 to 80. A gap or a
        // duplicate number breaks the match from that point on.
        EXPECT_EQ(sorted[i]->entry, static_cast<int>(i) + 4) << sorted[i]->exported;
        // No GL export has a twin, so here both names must be the same.
        EXPECT_STREQ(sorted[i]->exported, sorted[i]->entryName);
    }
    // The loop ties numbers to positions but not to particular names; these two lines fix both
    // ends of the range.
    EXPECT_STREQ(sorted.front()->exported, "glActiveTexture");
    EXPECT_STREQ(sorted.back()->exported, "glViewport");
}

TEST_F(Forwarders, EglEntriesAndTwinsAreTheTableOnes) {
    // A second list, written independently of kCases, because no sort rule yields the EGL numbers.
    // It has 29 lines: entries 4 to 28 once each, and the four twins repeating 5, 13, 14 and 28.
    const std::pair<const char*, int> table[] = {
        {"eglGetError", 4}, {"eglGetDisplay", 5}, {"_eglGetDisplay", 5}, {"eglInitialize", 6},
        {"eglTerminate", 7}, {"eglQueryString", 8}, {"eglGetProcAddress", 9},
        {"eglGetConfigs", 10}, {"eglChooseConfig", 11}, {"eglGetConfigAttrib", 12},
        {"eglCreateWindowSurface", 13}, {"_eglCreateWindowSurface", 13},
        {"eglCreatePixmapSurface", 14}, {"_eglCreatePixmapSurface", 14},
        {"eglCreatePbufferSurface", 15}, {"eglDestroySurface", 16}, {"eglQuerySurface", 17},
        {"eglCreateContext", 18}, {"eglDestroyContext", 19}, {"eglMakeCurrent", 20},
        {"eglGetCurrentContext", 21}, {"eglGetCurrentSurface", 22},
        {"eglGetCurrentDisplay", 23}, {"eglQueryContext", 24}, {"eglWaitGL", 25},
        {"eglWaitNative", 26}, {"eglSwapBuffers", 27}, {"eglCopyBuffers", 28},
        {"_eglCopyBuffers", 28},
    };
    size_t eglCases = 0;
    // The bool adds 1 for an EGL row and 0 for a GL row.
    for (const ForwarderCase& c : kCases) eglCases += c.egl;
    // With equal totals, and each listed name found below, kCases can't hold an EGL row that this
    // list lacks.
    EXPECT_EQ(eglCases, std::size(table));
    for (const auto& [name, entry] : table) {
        SCOPED_TRACE(name);
        const ForwarderCase* found = nullptr;
        // Scans without stopping at a match, so a repeated name would yield its last row; the
        // names in kCases are unique.
        for (const ForwarderCase& c : kCases)
            if (std::strcmp(c.exported, name) == 0) found = &c;
        // Must stop the test, as found is dereferenced right after.
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->egl);
        rec.Clear();
        // Needed only to make the call; its contents are not looked at here, since the arguments
        // are compared in the first test.
        Expected e;
        found->call(e);
        ASSERT_EQ(rec.calls.size(), 1u);
        // Compares with the slot the call really reached, not with found->entry, so a wrong number
        // in kCases can't hide a wrong forwarder.
        EXPECT_EQ(rec.calls[0].entry, entry);
    }
}

TEST_F(Forwarders, ColorMaskPassesFourOneByteBooleans) {
    // Uses real boolean values instead of the table's made-up ones. The alternating pattern would
    // show neighbouring arguments changing places.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glSampleCoveragex(32768, GL_TRUE);
    // Nothing is cleared between the three calls, so they sit in rec.calls in the order they were
    // made.
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0].entry, 14);
    EXPECT_EQ(rec.calls[0].args, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(rec.calls[0].argBytes, (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(rec.calls[1].argBytes, (std::vector<uint8_t>{1}));
    // A four-byte GLclampx followed by a one-byte GLboolean: the two sizes must stay apart within
    // one call. 32768 is 0.5 in 16.16 fixed point.
    EXPECT_EQ(rec.calls[2].argBytes, (std::vector<uint8_t>{4, 1}));
    EXPECT_EQ(rec.calls[2].args, (std::vector<uint32_t>{32768, 1}));
}

TEST_F(Forwarders, ResultsComeBackUnchangedAndTwinsAgree) {
    // Undoes the failures set in SetUp, because failing entries return zero and there would be no
    // result to compare.
    for (const ForwarderCase& c : kCases) rec.Unfail(c.entryName);
    // Only the address matters, as a non-null native display that both calls can share.
    int nativeDisplay = 0;
    const EGLDisplay plain = eglGetDisplay(&nativeDisplay);
    const EGLDisplay twin = _eglGetDisplay(&nativeDisplay);
    // The recorder hands out a fixed display handle, so a result that was cut or replaced on the
    // way back would differ from it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain), zvtest::RecordingGL::kDisplay);
    EXPECT_EQ(plain, twin);
    // These are the first calls of the test, so indices 0 and 1 are the plain call and its twin.
    EXPECT_EQ(rec.calls[0].entry, rec.calls[1].entry);
    EXPECT_EQ(rec.calls[0].args, rec.calls[1].args);

    EGLConfig config = nullptr;
    EGLint count = 0;
    // Asks for at most one config and keeps it for the surface calls below.
    EXPECT_EQ(eglGetConfigs(plain, &config, 1, &count), EGL_TRUE);
    // 0x77 is a made-up window handle, used for both calls so that the twins differ in nothing but
    // the export.
    const EGLSurface a = eglCreateWindowSurface(plain, config, 0x77, nullptr);
    const EGLSurface b = _eglCreateWindowSurface(plain, config, 0x77, nullptr);
    EXPECT_NE(a, EGL_NO_SURFACE);
    EXPECT_NE(b, EGL_NO_SURFACE);  // two surfaces, from the same entry 13
    // Last searches by the recorded name, so it finds the twin's call under the plain name.
    EXPECT_EQ(rec.Last("eglCreateWindowSurface")->entry, 13);
    const EGLSurface p = _eglCreatePixmapSurface(plain, config, 0x78, nullptr);
    // Checks the handle against the result the recorder stored for this very call. back() is right
    // only as long as no other call comes in between.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), rec.calls.back().result);
    EXPECT_EQ(rec.calls.back().entry, 14);
    // The order in which the two sides run is not fixed, which doesn't matter, since only their
    // results are compared.
    EXPECT_EQ(_eglCopyBuffers(plain, a, 0x79), eglCopyBuffers(plain, a, 0x79));

    // Plants the error that the fake's glGetError is to report, so the result checked next is
    // non-zero and can't be mistaken for that of a failing entry.
    rec.glError = GL_OUT_OF_MEMORY;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    // glGetString returns unsigned characters, hence the cast; STREQ then compares the text, not
    // the addresses.
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "RecordingGL");
    // Turns one entry back to failing to show that a zero result is passed on as well. The null
    // outputs are fine here because a failing entry does not write them.
    rec.Fail("eglInitialize");
    EXPECT_EQ(eglInitialize(plain, nullptr, nullptr), EGL_FALSE);
}

// A plain TEST, because the fixture's SetUp would install the recorder.
TEST(ForwardersUninstalled, DoNothingAndReturnZero) {
    zvtest::RecordingGL rec;  // alive but not installed: any call reaching it would show
    // Cleared explicitly, so the outcome does not depend on which tests ran before in the same
    // process.
    zv::InstallGL(nullptr);
    zv::InstallEGL(nullptr);
    // From here on each result is the zero of its return type: 0 for a number, null for a pointer
    // or handle, EGL_FALSE for a boolean.
    EXPECT_EQ(glGetError(), 0u);
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    EXPECT_EQ(eglGetDisplay(nullptr), EGL_NO_DISPLAY);
    // 0 is not an EGL status, as EGL_SUCCESS is 0x3000, so a caller can tell a missing interface
    // from a call that went well.
    EXPECT_EQ(eglGetError(), 0);
    EXPECT_EQ(eglGetProcAddress("glEnable"), nullptr);
    EXPECT_EQ(eglMakeCurrent(nullptr, nullptr, nullptr, nullptr), EGL_FALSE);
    // These two return nothing, so the empty call list below is the only sign that they stayed
    // put.
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    EXPECT_TRUE(rec.calls.empty());
}

TEST(ForwardersUninstalled, GlAndEglAreInstalledSeparately) {
    zvtest::RecordingGL rec;
    // Installs only the EGL side. The test counts on no GL interface being left from earlier ones,
    // which the recorder takes care of by uninstalling when it is destroyed.
    zv::InstallEGL(&rec.egl);
    glEnable(GL_DEPTH_TEST);  // no IGL: goes nowhere
    eglWaitGL();
    // A single call means that eglWaitGL got through and glEnable did not.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].name, "eglWaitGL");
    // Turns the situation round: GL is now present and EGL removed, which shows that clearing one
    // leaves the other in place.
    zv::InstallGL(&rec.gl);
    zv::InstallEGL(nullptr);
    eglWaitGL();
    glEnable(GL_DEPTH_TEST);
    // The list still holds the first eglWaitGL, so 2 means that only glEnable was added and the
    // second eglWaitGL went nowhere.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].name, "glEnable");
}

}  // namespace
