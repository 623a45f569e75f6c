// SPDX-License-Identifier: MIT
// GameScene, GlContext and KeyState against the fake shell and the recording GL:
// the bring-up and tear-down orders, every failing step, the default GL state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/GameScene.h"
#include "host/GlEntry.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/unit/host/ProbeScene.h"

namespace zvtest {
// Static, so a value set by one test outlives its scene; SceneTest::SetUp puts it back to true
// before each test.
bool ProbeScene::initResult = true;
}

namespace {

using zvtest::GlCall;
using zvtest::RecordingGL;

struct NamedCall {
    std::string name;
    std::vector<uint32_t> args;
    bool operator==(const NamedCall& o) const { return name == o.name && args == o.args; }
};
// GoogleTest finds this through the argument's namespace and uses it in failure messages, where a
// call reads glViewport(0x0, 0x0, 0x140, 0xf0). The closing std::dec stops the hex mode from
// leaking into numbers printed later.
void PrintTo(const NamedCall& c, std::ostream* out) {
    *out << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i) *out << (i ? ", 0x" : "0x") << std::hex << c.args[i];
    *out << std::dec << ")";
}

// Copies from the given index to the end: 6 skips the EGL calls of a bring-up, and a start past
// the end gives an empty list.
std::vector<NamedCall> Calls(const RecordingGL& rec, size_t from = 0) {
    std::vector<NamedCall> out;
    for (size_t i = from; i < rec.calls.size(); ++i) out.push_back({rec.calls[i].name, rec.calls[i].args});
    return out;
}

// Recorded arguments are 32 bits wide, so a pointer on a 64-bit host keeps only its low half.
// Expected values are cut the same way, or they would not match.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t Low32(uintptr_t v) { return static_cast<uint32_t>(v); }

class ContextTest : public ::testing::Test {
protected:
    // Nothing created, referenced or installed any more.
    void ExpectNothingLeft(const GlContext& context) {
        EXPECT_EQ(shell.gl.glRefs, 0);
        EXPECT_EQ(shell.gl.eglRefs, 0);
        EXPECT_EQ(shell.bitmap.refs, 0);
        EXPECT_EQ(shell.window.refs, 0);
        EXPECT_TRUE(shell.gl.liveSurfaces.empty());
        EXPECT_TRUE(shell.gl.liveContexts.empty());
        EXPECT_FALSE(shell.gl.initialized);
        EXPECT_EQ(context.gl, nullptr);
        EXPECT_EQ(context.egl, nullptr);
        EXPECT_EQ(context.eglDisplay, EGL_NO_DISPLAY);
        EXPECT_EQ(context.eglSurface, EGL_NO_SURFACE);
        EXPECT_EQ(context.eglContext, EGL_NO_CONTEXT);
        // Whether an interface is installed shows only through the global entry points: with one
        // still in place, these two calls would reach the recorder and lengthen its list.
        const size_t before = shell.gl.calls.size();
        glEnable(GL_BLEND);
        eglGetError();
        EXPECT_EQ(shell.gl.calls.size(), before) << "an interface is still installed";
    }

    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    IDisplay* display = &shell.display.iface;
};

TEST_F(ContextTest, CreateContextRunsTheEglStepsInOrder) {
    GlContext context;
    ASSERT_TRUE(context.CreateContext(shell.Shell(), display));
    EXPECT_EQ(shell.created, (std::vector<AEECLSID>{AEECLSID_GL, AEECLSID_EGL}));
    const uint32_t d = Low32(RecordingGL::kDisplay);
    const uint32_t config = Low32(RecordingGL::kConfig);
    const uint32_t surface = Low32(RecordingGL::kFirstSurface);
    const uint32_t ctx = Low32(RecordingGL::kFirstContext);
    // An ASSERT, since the indexed checks below would read past the end of a shorter list.
    ASSERT_EQ(shell.gl.calls.size(), 6u);
    const auto& c = shell.gl.calls;
    EXPECT_EQ(Calls(shell.gl)[0], (NamedCall{"eglGetDisplay", {Low32(display)}}));
    EXPECT_EQ(c[0].pointers[0], display);
    EXPECT_EQ(c[1].name, "eglInitialize");
    // eglInitialize and eglGetConfigs also take addresses for their results. The test can't know
    // those, so it checks the display and, for eglGetConfigs, the room for one config.
    EXPECT_EQ(c[1].args[0], d);
    EXPECT_EQ(c[2].name, "eglGetConfigs");
    EXPECT_EQ(c[2].args[0], d);
    EXPECT_EQ(c[2].args[2], 1u);
    EXPECT_EQ(Calls(shell.gl)[3],
              (NamedCall{"eglCreateWindowSurface", {d, config, Low32(&shell.window.iface), 0}}));
    EXPECT_EQ(Calls(shell.gl)[4], (NamedCall{"eglCreateContext", {d, config, 0, 0}}));
    // One surface serves for both drawing and reading, so it appears twice.
    EXPECT_EQ(Calls(shell.gl)[5], (NamedCall{"eglMakeCurrent", {d, surface, surface, ctx}}));
    EXPECT_EQ(helpers.lines, std::vector<std::string>{" *** ES version 1.0"});
    EXPECT_EQ(shell.bitmap.queried, std::vector<AEECLSID>{AEEIID_NATIVEWINDOW});
    // The window and bitmap references went back; the instances are held once each.
    EXPECT_EQ(shell.bitmap.refs, 0);
    EXPECT_EQ(shell.window.refs, 0);
    EXPECT_EQ(shell.gl.glRefs, 1);
    EXPECT_EQ(shell.gl.eglRefs, 1);
    EXPECT_EQ(context.gl, &shell.gl.gl);
    EXPECT_EQ(context.egl, &shell.gl.egl);
    EXPECT_EQ(shell.gl.currentContext, RecordingGL::kFirstContext);
    context.DestroyContext();
}

TEST_F(ContextTest, EsVersionLineShowsWhatInitializeReported) {
    shell.gl.eglMajor = 1;
    shell.gl.eglMinor = 4;
    GlContext context;
    ASSERT_TRUE(context.CreateContext(shell.Shell(), display));
    EXPECT_EQ(helpers.lines, std::vector<std::string>{" *** ES version 1.4"});
    context.DestroyContext();
}

struct FailingStep {
    const char* what;
    void (*arrange)(zvtest::FakeShell& shell);
    // True from eglGetConfigs on: the version line is printed once eglInitialize has succeeded,
    // whatever fails afterwards.
    bool printsVersion;
};

const FailingStep kFailingSteps[] = {
    {"GL instance", [](zvtest::FakeShell& s) { s.FailCreate(AEECLSID_GL); }, false},
    {"EGL instance", [](zvtest::FakeShell& s) { s.FailCreate(AEECLSID_EGL); }, false},
    {"eglGetDisplay", [](zvtest::FakeShell& s) { s.gl.Fail("eglGetDisplay"); }, false},
    {"eglInitialize", [](zvtest::FakeShell& s) { s.gl.Fail("eglInitialize"); }, false},
    {"eglGetConfigs", [](zvtest::FakeShell& s) { s.gl.Fail("eglGetConfigs"); }, true},
    {"device bitmap", [](zvtest::FakeShell& s) { s.display.getBitmapResult = 1; }, true},
    {"native window", [](zvtest::FakeShell& s) { s.bitmap.nativeWindow = false; }, true},
    {"eglCreateWindowSurface", [](zvtest::FakeShell& s) { s.gl.Fail("eglCreateWindowSurface"); }, true},
    {"eglCreateContext", [](zvtest::FakeShell& s) { s.gl.Fail("eglCreateContext"); }, true},
    {"eglMakeCurrent", [](zvtest::FakeShell& s) { s.gl.Fail("eglMakeCurrent"); }, true},
};

TEST_F(ContextTest, EveryFailingStepLeavesNothingCreatedOrInstalled) {
    for (const FailingStep& step : kFailingSteps) {
        SCOPED_TRACE(step.what);
        // New fakes for each step keep the counts from adding up over the table. ExpectNothingLeft
        // reads the fixture's shell, not this one, so its checks are written out below.
        zvtest::FakeHelpers stepHelpers;
        zvtest::FakeShell stepShell;
        step.arrange(stepShell);
        GlContext context;
        EXPECT_FALSE(context.CreateContext(stepShell.Shell(), &stepShell.display.iface));
        EXPECT_EQ(stepShell.gl.glRefs, 0);
        EXPECT_EQ(stepShell.gl.eglRefs, 0);
        EXPECT_EQ(stepShell.bitmap.refs, 0);
        EXPECT_EQ(stepShell.window.refs, 0);
        EXPECT_TRUE(stepShell.gl.liveSurfaces.empty());
        EXPECT_TRUE(stepShell.gl.liveContexts.empty());
        EXPECT_FALSE(stepShell.gl.initialized);
        EXPECT_EQ(context.gl, nullptr);
        EXPECT_EQ(context.egl, nullptr);
        EXPECT_EQ(context.eglDisplay, EGL_NO_DISPLAY);
        EXPECT_EQ(context.eglSurface, EGL_NO_SURFACE);
        EXPECT_EQ(context.eglContext, EGL_NO_CONTEXT);
        EXPECT_EQ(stepShell.gl.currentContext, 0u);
        EXPECT_EQ(stepHelpers.lines.size(), step.printsVersion ? 1u : 0u);
        // The teardown ran and ended by uninstalling both interfaces.
        const size_t before = stepShell.gl.calls.size();
        glEnable(GL_BLEND);
        eglGetError();
        EXPECT_EQ(stepShell.gl.calls.size(), before);
        // front() of an empty list is undefined, and a step such as a missing EGL instance ends
        // before any call is recorded.
        if (before > 0) {
            EXPECT_EQ(stepShell.gl.calls.front().name, "eglGetDisplay");
        }
    }
}

TEST_F(ContextTest, DestroyContextTearsDownInOrderAndIsSafeTwice) {
    GlContext context;
    ASSERT_TRUE(context.CreateContext(shell.Shell(), display));
    shell.gl.Clear();
    context.DestroyContext();
    const uint32_t d = Low32(RecordingGL::kDisplay);
    // The context is unbound first, because EGL puts off destroying a context or surface that is
    // still current. The display is terminated last, as both destroy calls need it.
    EXPECT_EQ(Calls(shell.gl), (std::vector<NamedCall>{
                                   {"eglMakeCurrent", {0, 0, 0, 0}},
                                   {"eglDestroyContext", {d, Low32(RecordingGL::kFirstContext)}},
                                   {"eglDestroySurface", {d, Low32(RecordingGL::kFirstSurface)}},
                                   {"eglTerminate", {d}},
                               }));
    // The instances go in the reverse of the order in which CreateContext made them.
    EXPECT_EQ(shell.gl.releases, (std::vector<std::string>{"IEGL", "IGL"}));
    ExpectNothingLeft(context);
    shell.gl.Clear();
    context.DestroyContext();  // a second time: nothing installed, nothing to release
    EXPECT_TRUE(shell.gl.calls.empty());
    // Clear empties the call list but leaves the release log, so the two entries of the first
    // teardown remain; a further release would make three.
    EXPECT_EQ(shell.gl.releases.size(), 2u);
    ExpectNothingLeft(context);
}

TEST_F(ContextTest, DestroyContextBeforeStepOneOnlyClearsTheCurrentContext) {
    zv::InstallEGL(&shell.gl.egl);  // some EGL instance is installed; this context holds none
    GlContext context;
    context.DestroyContext();
    // The unbinding is sent whatever the context holds, while the destroy calls, eglTerminate and
    // the releases depend on handles that are still empty here. ExpectNothingLeft then shows that
    // the foreign instance was uninstalled too.
    EXPECT_EQ(Calls(shell.gl), (std::vector<NamedCall>{{"eglMakeCurrent", {0, 0, 0, 0}}}));
    EXPECT_TRUE(shell.gl.releases.empty());
    ExpectNothingLeft(context);
}

class SceneTest : public ContextTest {
protected:
    void SetUp() override {
        zvtest::ProbeScene::initResult = true;
        scene = static_cast<zvtest::ProbeScene*>(zvtest::ProbeScene::Make());
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override {
        // Runs after every test, also after those that released the scene themselves or whose
        // BaseInit failed, so BaseRelease must bear a second call and a missing context. Tests
        // that count releases do so in their bodies, before this one.
        scene->BaseRelease();
        zv::DeleteObject(scene);
        EXPECT_EQ(helpers.LiveBlocks(), 0);
    }
    zvtest::ProbeScene* scene = nullptr;
};

TEST_F(SceneTest, BaseInitSetsTheDefaultGlStateInOrderThenRunsInit) {
    ASSERT_TRUE(scene->BaseInit(shell.Shell(), display));
    EXPECT_EQ(scene->GetShell(), shell.Shell());
    EXPECT_EQ(scene->GetDisplay(), display);
    EXPECT_EQ(shell.deviceInfoSizes, std::vector<uint16_t>{64});
    // The six EGL calls of the bring-up come first.
    const std::vector<NamedCall> expected = {
        {"glEnable", {0x0B71}},                 // GL_DEPTH_TEST
        {"glViewport", {0, 0, 320, 240}},
        {"glMatrixMode", {0x1701}},             // GL_PROJECTION
        {"glLoadIdentity", {}},
        {"glDisable", {0x0BE2}},                // GL_BLEND
        {"glMatrixMode", {0x1700}},             // GL_MODELVIEW
        {"glLoadIdentity", {}},
        {"glEnableClientState", {0x8074}},      // GL_VERTEX_ARRAY
        {"glEnableClientState", {0x8078}},      // GL_TEXTURE_COORD_ARRAY
        {"glShadeModel", {0x1D01}},             // GL_SMOOTH
        {"glDepthFunc", {0x0203}},              // GL_LEQUAL
        {"glHint", {0x0C50, 0x1102}},           // GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST
        {"glCullFace", {0x0405}},               // GL_BACK
        {"glEnable", {0x0B44}},                 // GL_CULL_FACE
        {"glColor4x", {65536, 65536, 65536, 65536}},
    };
    // The order counts as well: the projection matrix is reset before the modelview one, so
    // modelview stays the current matrix mode when the scene takes over.
    EXPECT_EQ(Calls(shell.gl, 6), expected);
    EXPECT_EQ(scene->inits, 1);
    // 6 EGL calls and 15 state calls make 21. Init saw that many, so it ran after the last of
    // them.
    EXPECT_EQ(scene->callsAtInit, 6 + static_cast<int>(expected.size()));
    EXPECT_EQ(shell.gl.state.matrixMode, static_cast<uint32_t>(GL_MODELVIEW));
}

TEST_F(SceneTest, ViewportCoversTheReportedScreen) {
    // 65535 is the largest width 16 bits hold; taken as signed it would be -1 and reach glViewport
    // as 0xFFFFFFFF.
    const std::pair<uint16_t, uint16_t> screens[] = {{176, 208}, {640, 200}, {1, 1}, {65535, 240}};
    for (const auto& [w, h] : screens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        shell.width = w;
        shell.height = h;
        ASSERT_TRUE(scene->BaseInit(shell.Shell(), display));
        EXPECT_EQ(scene->GetScreenWidth(), w);
        EXPECT_EQ(scene->GetScreenHeight(), h);
        EXPECT_EQ(shell.gl.Last("glViewport")->args, (std::vector<uint32_t>{0, 0, w, h}));
        // One scene goes through all four rounds, so BaseRelease must leave it fit for another
        // BaseInit.
        scene->BaseRelease();
    }
}

TEST_F(SceneTest, BaseInitClearsKeysHeldBeforeIt) {
    scene->SetKey(AVK_SELECT);
    scene->SetKey(AVK_UP);
    ASSERT_TRUE(scene->IsKeyDown(AVK_SELECT));
    ASSERT_TRUE(scene->BaseInit(shell.Shell(), display));
    for (uint32_t code = 0xE020; code <= 0xE062; ++code)
        EXPECT_FALSE(scene->IsKeyDown(static_cast<uint16_t>(code))) << std::hex << code;
    scene->SetKey(AVK_SELECT);
    EXPECT_TRUE(scene->IsKeyDown(AVK_SELECT));
    scene->ClearKey(AVK_SELECT);
    EXPECT_FALSE(scene->IsKeyDown(AVK_SELECT));
}

TEST_F(SceneTest, FailedContextMeansNoGlCallAndNoInit) {
    shell.bitmap.nativeWindow = false;
    EXPECT_FALSE(scene->BaseInit(shell.Shell(), display));
    EXPECT_EQ(scene->inits, 0);
    // glEnable opens the default state sequence, so a count of 0 shows that it never began.
    EXPECT_EQ(shell.gl.Count("glEnable"), 0);
    ExpectNothingLeft(scene->glContext);
}

TEST_F(SceneTest, FailedInitKeepsTheContextForTheRelease) {
    zvtest::ProbeScene::initResult = false;
    EXPECT_FALSE(scene->BaseInit(shell.Shell(), display));
    EXPECT_EQ(scene->inits, 1);
    // BaseInit leaves the context up when Init answers false, so that Release can still use GL for
    // whatever Init had made by then. The caller therefore owes a BaseRelease even after a failed
    // BaseInit.
    EXPECT_EQ(shell.gl.liveContexts.size(), 1u);
    scene->BaseRelease();
    EXPECT_EQ(scene->releases, 1);
    EXPECT_TRUE(scene->contextUpAtRelease);
    ExpectNothingLeft(scene->glContext);
}

TEST_F(SceneTest, FrameClearsUpdatesRendersAndSwaps) {
    ASSERT_TRUE(scene->BaseInit(shell.Shell(), display));
    shell.gl.Clear();
    // 2162 is 33 ms in 16.16: 33 * 65536 / 1000 = 2162.7, cut to 2162. Update must get it
    // unchanged.
    scene->Frame(2162);
    const uint32_t d = Low32(RecordingGL::kDisplay);
    // 0x4100 joins GL_COLOR_BUFFER_BIT (0x4000) and GL_DEPTH_BUFFER_BIT (0x0100), so one call
    // clears both.
    EXPECT_EQ(Calls(shell.gl), (std::vector<NamedCall>{
                                   {"glClear", {0x4100}},
                                   {"glFinish", {}},  // Update
                                   {"glFlush", {}},   // Render
                                   {"eglSwapBuffers", {d, Low32(RecordingGL::kFirstSurface)}},
                               }));
    EXPECT_EQ(scene->updates, std::vector<Fixed>{2162});
    EXPECT_EQ(shell.gl.swaps, 1);
}

TEST_F(SceneTest, BaseReleaseRunsReleaseBeforeTheTeardown) {
    ASSERT_TRUE(scene->BaseInit(shell.Shell(), display));
    shell.gl.Clear();
    scene->BaseRelease();
    EXPECT_EQ(scene->releases, 1);
    EXPECT_TRUE(scene->contextUpAtRelease);
    // The list was emptied just before BaseRelease, so 0 means that no teardown call had been made
    // when Release ran. A scene can thus delete its GL objects in a live context.
    EXPECT_EQ(scene->callsAtRelease, 0);
    EXPECT_EQ(shell.gl.calls.front().name, "eglMakeCurrent");
    ExpectNothingLeft(scene->glContext);
}

TEST(KeyState, CoversExactlyE020ToE062) {
    struct Case {
        uint16_t code;
        bool kept;
    };
    // Each end of the range stands next to its neighbour outside. 0x0000 and 0xFFFF would index
    // far outside the table if the code were not checked first.
    const Case cases[] = {{0x0000, false}, {0xE01F, false}, {0xE020, true}, {0xE031, true},
                          {0xE035, true},  {0xE062, true},  {0xE063, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        KeyState keys;
        keys.ClearAll();
        keys.Set(c.code);
        EXPECT_EQ(keys.IsDown(c.code), c.kept) << std::hex << c.code;
        int set = 0;
        // Sums the whole table, to catch a rejected code that lands in some other slot or an
        // accepted one that sets several.
        for (int i = 0; i < KeyState::kCount; ++i) set += keys.down[i];
        EXPECT_EQ(set, c.kept ? 1 : 0);
        keys.Clear(c.code);
        EXPECT_FALSE(keys.IsDown(c.code));
    }
}

}  // namespace
