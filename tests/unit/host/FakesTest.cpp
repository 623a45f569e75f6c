// SPDX-License-Identifier: MIT
// The shared fakes themselves: what the other areas' tests rely on them to catch.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "host/ModuleHeap.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/support/RecordingGL.h"

namespace {

// Drives the fake heap, the recording GL and EGL tables and the fake shell directly, and checks
// the state they keep behind each call. Heap calls go through the zv functions into the
// FakeHelpers alive in that test, GL and EGL calls go straight into a function table through
// Entry, and shell calls go through pvt with the interface pointer as first argument. Each test
// builds its own fake, so counts and failure settings start fresh.
template <class Fn>
Fn Entry(const IGL& gl, int entry) {
    // Entries are numbered from 1 and pvt is indexed from 0, so entry 14 is read from pvt[13]. The
    // cast checks nothing: Fn must match the slot's real signature or the call is undefined.
    return reinterpret_cast<Fn>(gl.pvt[entry - 1]);
}
template <class Fn>
Fn Entry(const IEGL& egl, int entry) {
    return reinterpret_cast<Fn>(egl.pvt[entry - 1]);
}

TEST(FakeHelpers, CountsLiveBlocksByTagLine) {
    zvtest::FakeHelpers helpers;
    void* object = zv::AllocObject(12);
    void* array = zv::AllocArray(40);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(array, nullptr);
    // The tag lines tell the two allocators apart: 9 for AllocObject, 19 for AllocArray.
    EXPECT_EQ(helpers.LiveBlocks(9), 1);
    EXPECT_EQ(helpers.LiveBlocks(19), 1);
    EXPECT_EQ(helpers.blocks[object].file, "memory");
    for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<uint8_t*>(array)[i], 0);
    zv::FreeObject(object);
    zv::FreeArray(array);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

TEST(FakeHelpers, FailsTheKthAllocationOnceOrFromThenOn) {
    zvtest::FakeHelpers helpers;
    // Arms the second allocation from here, once: a succeeds, b gets null, c succeeds again.
    helpers.FailAllocation(2);
    void* a = zv::AllocArray(4);
    void* b = zv::AllocArray(4);
    void* c = zv::AllocArray(4);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    // The count restarts at this call, so 1 is the very next allocation, and true keeps the ones
    // after it failing too.
    helpers.FailAllocation(1, true);
    EXPECT_EQ(zv::AllocArray(4), nullptr);
    EXPECT_EQ(zv::AllocArray(4), nullptr);
    // One failure from the first setting (b) and two from the second.
    EXPECT_EQ(helpers.failedAllocs, 3u);
    zv::FreeArray(a);
    zv::FreeArray(c);
}

TEST(FakeHelpers, DoubleAndUnknownFreesFailTheTest) {
    zvtest::FakeHelpers helpers;
    void* block = zv::AllocObject(8);
    zv::FreeObject(block);
    // The macro swallows the one expected failure and fails the test if it doesn't come or its
    // text lacks this substring.
    EXPECT_NONFATAL_FAILURE(helpers.table.free(block), "double free");
    int local = 0;
    EXPECT_NONFATAL_FAILURE(helpers.table.free(&local), "never allocated");
}

TEST(FakeHelpers, CapturesDebugLinesAndAnswersUptime) {
    zvtest::FakeHelpers helpers;
    zv::DebugPrint(" *** ES version %d.%d", 1, 0);
    helpers.uptimeMs = 1234;
    EXPECT_EQ(zv::UptimeMs(), 1234u);
    EXPECT_EQ(helpers.lines, std::vector<std::string>{" *** ES version 1.0"});
}

TEST(RecordingGL, RecordsEntryNameArgumentsAndWidths) {
    zvtest::RecordingGL rec;
    Entry<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>(rec.gl, 14)(1, 0, 1, 0);
    // The -1 shows how a signed argument is noted: as 0xFFFFFFFF in args, but still as -1 in
    // state.color.
    Entry<void (*)(GLfixed, GLfixed, GLfixed, GLfixed)>(rec.gl, 13)(-1, 2, 3, 65536);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].name, "glColorMask");
    EXPECT_EQ(rec.calls[0].entry, 14);
    EXPECT_EQ(rec.calls[0].args, (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(rec.calls[0].argBytes, (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(rec.calls[1].name, "glColor4x");
    EXPECT_EQ(rec.calls[1].args, (std::vector<uint32_t>{0xFFFFFFFFu, 2, 3, 65536}));
    EXPECT_EQ(rec.state.color[0], -1);
    EXPECT_EQ(Entry<void (*)()>(rec.gl, 80) != nullptr, true);
}

TEST(RecordingGL, SnapshotsDrawnVerticesAndHandsOutTextureNames) {
    zvtest::RecordingGL rec;
    GLuint names[2] = {};
    Entry<void (*)(GLsizei, GLuint*)>(rec.gl, 37)(2, names);  // glGenTextures
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);
    EXPECT_EQ(rec.liveTextures.size(), 2u);
    {
        const GLshort quad[] = {0, 0, 10, 0, 10, 10, 0, 10};
        // Leaves out vertex 1, (10, 0), so the snapshot proves that indices are followed instead
        // of the array being copied in order.
        const GLubyte indices[] = {0, 2, 3};
        Entry<void (*)(GLenum)>(rec.gl, 30)(GL_VERTEX_ARRAY);  // glEnableClientState
        Entry<void (*)(GLint, GLenum, GLsizei, const void*)>(rec.gl, 79)(2, GL_SHORT, 0, quad);
        Entry<void (*)(GLenum, GLsizei, GLenum, const void*)>(rec.gl, 28)(
            GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);  // glDrawElements
    }
    // quad and indices are out of scope here, so the values below can only come from copies taken
    // during the draw call.
    const zvtest::GlCall* draw = rec.Last("glDrawElements");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->vertices, (std::vector<int32_t>{0, 0, 10, 10, 0, 10}));
    EXPECT_EQ(draw->data, (std::vector<uint8_t>{0, 2, 3}));
}

TEST(RecordingGL, FailingEglFunctionsReturnZeroAndTouchNothing) {
    zvtest::RecordingGL rec;
    rec.Fail("eglInitialize");
    // Neither 7 is a version the fake reports, so an untouched output can be told from a written
    // one.
    EGLint major = 7, minor = 7;
    auto initialize = Entry<EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*)>(rec.egl, 6);
    EXPECT_EQ(initialize(reinterpret_cast<EGLDisplay>(1), &major, &minor), EGL_FALSE);
    EXPECT_EQ(major, 7);
    rec.Unfail("eglInitialize");
    EXPECT_EQ(initialize(reinterpret_cast<EGLDisplay>(1), &major, &minor), EGL_TRUE);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    // The failed call is recorded as well, hence 2.
    EXPECT_EQ(rec.Count("eglInitialize"), 2);
}

TEST(FakeShell, ServesResourceBlocksWithHeaderAndCountsThem) {
    zvtest::FakeShell shell;
    shell.resHeader = 6;
    shell.AddResource("generic.bar", 5005, {9, 8, 7});
    IShell* s = shell.Shell();
    uint8_t* block = static_cast<uint8_t*>(s->pvt->LoadResData(s, "generic.bar", 5005, 6));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 6);
    EXPECT_EQ(block[6], 9);
    // The size covers header and data: 6 + 3 bytes.
    EXPECT_EQ(s->pvt->GetResDataSize(s, block), 9u);
    EXPECT_EQ(shell.LiveResBlocks(), 1);
    EXPECT_EQ(s->pvt->LoadResData(s, "generic.bar", 1, 6), nullptr);
    s->pvt->FreeResData(s, block);
    EXPECT_EQ(shell.LiveResBlocks(), 0);
    EXPECT_NONFATAL_FAILURE(s->pvt->FreeResData(s, block), "freed twice");
}

TEST(FakeShell, CreatesDisplayGlAndEglWithOneReferenceEach) {
    zvtest::FakeShell shell;
    IShell* s = shell.Shell();
    void* display = nullptr;
    void* gl = nullptr;
    EXPECT_EQ(s->pvt->CreateInstance(s, AEECLSID_DISPLAY, &display), 0);
    EXPECT_EQ(s->pvt->CreateInstance(s, AEECLSID_GL, &gl), 0);
    EXPECT_EQ(display, &shell.display.iface);
    EXPECT_EQ(gl, &shell.gl.gl);
    EXPECT_EQ(shell.display.refs, 1);
    EXPECT_EQ(shell.gl.glRefs, 1);
    shell.FailCreate(AEECLSID_EGL);
    // Starts non-null so that the reset to null on failure can be seen.
    void* egl = &shell;
    EXPECT_EQ(s->pvt->CreateInstance(s, AEECLSID_EGL, &egl), 1);
    EXPECT_EQ(egl, nullptr);
    IDisplay* d = static_cast<IDisplay*>(display);
    IBitmap* bitmap = nullptr;
    ASSERT_EQ(d->pvt->GetDeviceBitmap(d, &bitmap), 0);
    void* window = nullptr;
    EXPECT_EQ(bitmap->pvt->QueryInterface(bitmap, AEEIID_NATIVEWINDOW, &window), 0);
    EXPECT_EQ(shell.window.refs, 1);
    // The window reference from QueryInterface is separate from the bitmap's, so both are
    // released.
    static_cast<IBitmap*>(window)->pvt->Release(static_cast<IBitmap*>(window));
    bitmap->pvt->Release(bitmap);
    d->pvt->Release(d);
    EXPECT_EQ(shell.display.refs + shell.bitmap.refs + shell.window.refs, 0);
}

}  // namespace
