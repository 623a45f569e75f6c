// SPDX-License-Identifier: MIT
// AEEMod_Load, the module and applet objects, events and the frame timer,
// driven through the objects' own tables as the platform drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Applet.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"
#include "tests/unit/host/ProbeScene.h"

namespace {

using zvtest::ProbeScene;

// Runs the module and applet against a fake shell and fake helpers. Load obtains the module,
// Create asks it for an applet, events start the frame timer, and Expire plays one timer expiry at
// a chosen uptime. The fakes count references, live blocks and timers, and TearDown requires the
// references and blocks to return to zero after each test. A test that drops the last reference
// itself must therefore set the pointer to null.
class AppletTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is static and the factory is global, so both are set again here in case an
        // earlier test changed them.
        ProbeScene::initResult = true;
        zv::SetSceneFactory(&ProbeScene::Make);
    }
    void TearDown() override {
        zv::SetSceneFactory(nullptr);
        // The applet goes first because it holds a reference to the module; only then can the
        // module's own release reach zero.
        if (applet) Release(applet);
        if (module) {
            EXPECT_EQ(module->pvt->Release(module), 0u);
        }
        EXPECT_EQ(helpers.LiveBlocks(), 0);
        EXPECT_EQ(shell.refs, 0);
        EXPECT_EQ(shell.display.refs, 0);
        EXPECT_EQ(shell.gl.glRefs, 0);
        EXPECT_EQ(shell.gl.eglRefs, 0);
    }

    void Load() { ASSERT_EQ(AEEMod_Load(shell.Shell(), helpers.Table(), &module), 0); }

    // Loads the module and creates the applet.
    void Create() {
        Load();
        void* object = nullptr;
        ASSERT_EQ(module->pvt->CreateInstance(module, shell.Shell(), AEECLSID_ZORVANE, &object), 0);
        applet = static_cast<IApplet*>(object);
        ASSERT_NE(applet, nullptr);
    }

    // Relies on the interface lying at the very start of the applet record, which
    // CreatedAppletRecordAndReferences checks.
    zv::Applet* Record() { return reinterpret_cast<zv::Applet*>(applet); }
    // Valid only while the probe factory is installed, since the cast is not checked at run time.
    ProbeScene* Scene() { return static_cast<ProbeScene*>(Record()->scene); }
    static uint32_t Release(IApplet* a) { return a->pvt->Release(a); }
    boolean Event(AEEEvent code, uint16_t w = 0) { return applet->pvt->HandleEvent(applet, code, w, 0); }

    // One timer expiry at uptime `now`.
    void Expire(uint32_t now) {
        // The clock is set before the timer fires, because the callback reads it to measure the
        // step.
        helpers.uptimeMs = now;
        ASSERT_TRUE(shell.FireTimer());
    }

    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    IModule* module = nullptr;
    IApplet* applet = nullptr;
};

TEST_F(AppletTest, LoadRefusesMissingArguments) {
    // Preset to a junk pointer, so that finding null afterwards proves the refused call cleared
    // it.
    IModule* out = reinterpret_cast<IModule*>(&shell);
    EXPECT_EQ(AEEMod_Load(shell.Shell(), helpers.Table(), nullptr), 1);
    EXPECT_EQ(AEEMod_Load(nullptr, helpers.Table(), &out), 1);
    out = reinterpret_cast<IModule*>(&shell);
    EXPECT_EQ(AEEMod_Load(shell.Shell(), nullptr, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(shell.refs, 0);
    // The arguments are checked before anything is allocated.
    EXPECT_EQ(helpers.allocCalls, 0u);
}

TEST_F(AppletTest, LoadWithoutMemoryAnswersTwo) {
    helpers.FailAllocation(1);
    IModule* out = reinterpret_cast<IModule*>(&shell);
    // Lack of memory has its own answer, 2, apart from the 1 given for missing arguments.
    EXPECT_EQ(AEEMod_Load(shell.Shell(), helpers.Table(), &out), 2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(shell.refs, 0);
}

TEST_F(AppletTest, ModuleCountsReferencesAndHoldsTheShell) {
    Load();
    // Loading also publishes the helper table that the rest of the code obtains through
    // zv::Helpers.
    EXPECT_EQ(zv::Helpers(), helpers.Table());
    EXPECT_EQ(shell.refs, 1);
    EXPECT_EQ(helpers.LiveBlocks(9), 1);
    EXPECT_EQ(module->pvt->AddRef(module), 2u);
    EXPECT_EQ(module->pvt->Release(module), 1u);
    // FreeResources leaves the count alone: the next Release still takes it from one to zero.
    module->pvt->FreeResources(module);
    EXPECT_EQ(module->pvt->Release(module), 0u);
    module = nullptr;
    EXPECT_EQ(shell.refs, 0);
}

TEST_F(AppletTest, OtherClassIdsAreRefused) {
    Load();
    // Includes the two neighbours of the accepted id, 0xA0000002, and a class that the shell
    // itself can create.
    for (AEECLSID cls : {0u, 0xA0000001u, 0xA0000003u, AEECLSID_DISPLAY}) {
        void* object = &shell;
        EXPECT_EQ(module->pvt->CreateInstance(module, shell.Shell(), cls, &object), 1);
        EXPECT_EQ(object, nullptr);
    }
    // The id is checked before the display is requested, so a refusal costs nothing.
    EXPECT_TRUE(shell.created.empty());
    EXPECT_EQ(helpers.LiveBlocks(), 1);  // the module only
}

TEST_F(AppletTest, CreatedAppletRecordAndReferences) {
    Create();
    zv::Applet* record = Record();
    EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(applet));
    EXPECT_EQ(record->classId, 0xA0000002u);
    EXPECT_EQ(record->refs, 1u);
    EXPECT_EQ(record->shell, shell.Shell());
    EXPECT_EQ(record->module, module);
    EXPECT_EQ(record->display, &shell.display.iface);
    EXPECT_EQ(record->handleEvent, &zv::HandleEvent);
    EXPECT_EQ(record->freeAppData, &zv::FreeAppData);
    // The mark starts at zero, not at the current uptime, which is why the first expiry measures
    // from zero.
    EXPECT_EQ(record->lastUptimeMs, 0u);
    ASSERT_NE(Scene(), nullptr);
    EXPECT_EQ(Scene()->inits, 1);
    EXPECT_EQ(Scene()->GetDisplay(), &shell.display.iface);
    EXPECT_EQ(shell.refs, 2);  // module and applet
    EXPECT_EQ(shell.display.refs, 1);
    // The third reference is the one just added; it is given back at once so that TearDown's count
    // still ends at zero.
    EXPECT_EQ(module->pvt->AddRef(module), 3u);  // ours and the applet's
    module->pvt->Release(module);
    EXPECT_EQ(applet->pvt->AddRef(applet), 2u);
    EXPECT_EQ(Release(applet), 1u);
    EXPECT_EQ(helpers.LiveBlocks(9), 3);  // module, applet, scene
}

TEST_F(AppletTest, LastReleaseTearsDownSceneThenDisplayModuleAndShell) {
    Create();
    // The log lives in the test, outside the scene, so it can still be read after the scene has
    // been destroyed.
    std::vector<const char*> log;
    Scene()->releaseLog = &log;
    EXPECT_EQ(Release(applet), 0u);
    applet = nullptr;
    EXPECT_EQ(log.size(), 1u);  // the scene's Release ran once
    EXPECT_EQ(shell.gl.Count("eglTerminate"), 1);
    EXPECT_EQ(shell.display.refs, 0);
    EXPECT_EQ(shell.refs, 1);  // the module's own
    // Only the module's block is left; TearDown releases that one.
    EXPECT_EQ(helpers.LiveBlocks(), 1);
}

TEST_F(AppletTest, DisplayFailureLeavesNoApplet) {
    Load();
    // The display is created after the applet record, so this failure has to free a record that is
    // already allocated and drop its references.
    shell.FailCreate(AEECLSID_DISPLAY);
    void* object = &shell;
    EXPECT_EQ(module->pvt->CreateInstance(module, shell.Shell(), AEECLSID_ZORVANE, &object), 1);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(helpers.LiveBlocks(), 1);
    EXPECT_EQ(shell.refs, 1);
}

TEST_F(AppletTest, MissingShellOrModuleIsRefused) {
    void* object = &shell;
    // Called directly, because going through the table would need a module to exist.
    EXPECT_EQ(zv::CreateApplet(nullptr, nullptr, AEECLSID_ZORVANE, &object), 1);
    EXPECT_EQ(object, nullptr);
    Load();
    object = &shell;
    EXPECT_EQ(module->pvt->CreateInstance(module, nullptr, AEECLSID_ZORVANE, &object), 1);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(helpers.LiveBlocks(), 1);
}

TEST_F(AppletTest, EachFailedAllocationOfStartUpLeavesNothing) {
    // 1 module, 2 applet record, 3 scene; the probe scene allocates nothing more.
    for (uint32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // Fresh fakes for each round keep the allocation count and the final balances separate
        // from the fixture's.
        zvtest::FakeHelpers h;
        zvtest::FakeShell s;
        h.FailAllocation(k);
        IModule* m = nullptr;
        const int loaded = AEEMod_Load(s.Shell(), h.Table(), &m);
        // The first failure stops the load itself. The later two let it succeed and fail
        // CreateInstance, after which the module must still release down to zero.
        if (k == 1) {
            EXPECT_EQ(loaded, 2);
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_EQ(loaded, 0);
            void* object = &s;
            EXPECT_EQ(m->pvt->CreateInstance(m, s.Shell(), AEECLSID_ZORVANE, &object), 1);
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(m->pvt->Release(m), 0u);
        }
        EXPECT_EQ(h.LiveBlocks(), 0);
        EXPECT_EQ(s.refs + s.display.refs + s.gl.glRefs + s.gl.eglRefs, 0);
    }
}

TEST_F(AppletTest, FailedBaseInitReleasesEverything) {
    Load();
    for (int failInit = 0; failInit < 2; ++failInit) {
        SCOPED_TRACE(failInit);
        // In round 0 Init would succeed but there is no native window; in round 1 the window
        // exists and Init returns false. The same module serves both rounds, so the first failure
        // must not spoil the second attempt.
        ProbeScene::initResult = failInit == 0;
        shell.bitmap.nativeWindow = failInit != 0;  // context fails, or Init does
        void* object = &shell;
        EXPECT_EQ(module->pvt->CreateInstance(module, shell.Shell(), AEECLSID_ZORVANE, &object), 1);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(helpers.LiveBlocks(), 1);
        EXPECT_EQ(shell.refs, 1);
        EXPECT_EQ(shell.display.refs, 0);
        EXPECT_EQ(shell.gl.glRefs + shell.gl.eglRefs, 0);
        EXPECT_TRUE(shell.gl.liveContexts.empty());
    }
}

TEST_F(AppletTest, TheDefaultSceneIsARaceSceneFromTheObjectHeap) {
    // A null factory selects the built-in default.
    zv::SetSceneFactory(nullptr);
    Load();
    helpers.FailAllocation(2);  // the race scene, after the applet record
    void* object = &shell;
    EXPECT_EQ(module->pvt->CreateInstance(module, shell.Shell(), AEECLSID_ZORVANE, &object), 1);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(helpers.LiveBlocks(), 1);
    // The allocation that failed was the scene's: the display had been created.
    EXPECT_EQ(shell.created, std::vector<AEECLSID>{AEECLSID_DISPLAY});
    ASSERT_EQ(helpers.requests.size(), 3u);
    // Requests are recorded in order, module, applet record, scene, including the one that fails.
    // The size identifies the scene's type without having to run a real race scene.
    EXPECT_EQ(helpers.requests[2], sizeof(RaceScene));
}

TEST_F(AppletTest, EventAnswers) {
    Create();
    struct Case {
        AEEEvent code;
        bool handled;
    };
    // The refused codes include direct neighbours of handled ones, such as 0x0100 and 0x0103
    // around the two key events.
    const Case cases[] = {{0x0000, true},  {0x0001, true},  {0x0002, true},  {0x0003, true},
                          {0x0008, true},  {0x0101, true},  {0x0102, true},  {0x0004, false},
                          {0x0100, false}, {0x0005, false}, {0x0103, false}, {0xFFFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Event(c.code, AVK_UP) != 0, c.handled) << std::hex << c.code;
    EXPECT_EQ(shell.timers.size(), 1u);  // only the start armed the timer
}

TEST_F(AppletTest, SuspendAndResumeNeitherCancelNorRearm) {
    Create();
    Event(EVT_APP_START);
    Event(EVT_APP_SUSPEND);
    Event(EVT_APP_RESUME);
    // One timer ever set rules out a second arming, and one still pending rules out a cancel.
    EXPECT_EQ(shell.timers.size(), 1u);
    EXPECT_EQ(shell.pending.size(), 1u);
}

TEST_F(AppletTest, KeyEventsSetAndClearFlags) {
    Create();
    EXPECT_TRUE(Event(EVT_KEY_PRESS, AVK_UP));
    EXPECT_TRUE(Scene()->IsKeyDown(AVK_UP));
    EXPECT_TRUE(Event(EVT_KEY_RELEASE, AVK_UP));
    EXPECT_FALSE(Scene()->IsKeyDown(AVK_UP));
    // Held across frames until released.
    Event(EVT_KEY_PRESS, AVK_SELECT);
    Event(EVT_APP_START);
    // Ten frames pass without another press event, so a frame must not clear the flags.
    for (uint32_t t = 33; t <= 330; t += 33) {
        Expire(t);
        EXPECT_TRUE(Scene()->IsKeyDown(AVK_SELECT));
    }
    // Out of range: answered, no flag changes.
    EXPECT_TRUE(Event(EVT_KEY_PRESS, 0xE063));
    EXPECT_TRUE(Event(EVT_KEY_PRESS, 0xE01F));
    int set = 0;
    for (int i = 0; i < KeyState::kCount; ++i) set += Scene()->keys.down[i];
    // The one flag still set is AVK_SELECT, which was never released.
    EXPECT_EQ(set, 1);
}

TEST_F(AppletTest, StartArmsAOneShotThirtyThreeMillisecondTimer) {
    Create();
    Event(EVT_APP_START);
    ASSERT_EQ(shell.timers.size(), 1u);
    EXPECT_EQ(shell.timers[0].ms, 33);
    EXPECT_EQ(shell.timers[0].callback, &zv::OnFrameTimer);
    // The applet pointer travels as the timer's user data, which is how the callback finds its
    // record.
    EXPECT_EQ(shell.timers[0].user, static_cast<void*>(applet));
    Expire(20);
    // The timer fires once per arming, so the loop lives only as long as each expiry sets the next
    // one.
    EXPECT_EQ(shell.timers.size(), 2u);  // each expiry re-arms once
    EXPECT_EQ(shell.pending.size(), 1u);
}

TEST_F(AppletTest, SetTimerFailureIsReportedAndEndsTheLoop) {
    Create();
    // A refused timer is logged and not retried; with nothing pending, no further frame can come.
    shell.timerResult = 1;
    Event(EVT_APP_START);
    EXPECT_EQ(helpers.lines.back(), " *** SetTimer failed");
    EXPECT_TRUE(shell.pending.empty());
}

TEST_F(AppletTest, StepIsTheElapsedTimeAsFixedSeconds) {
    struct Case {
        uint32_t elapsed;
        bool runs;
        Fixed dt;
    };
    // The step is elapsed * 65536 / 1000, truncated: 33 ms gives 2162.688, kept as 2162. Gaps of
    // 500 ms or more run no frame, while a gap of zero still runs one with a zero step.
    const Case cases[] = {{0, true, 0},       {1, true, 65},      {33, true, 2162},
                          {499, true, 32702}, {500, false, 0},    {501, false, 0},
                          {100000, false, 0}};
    Create();
    Event(EVT_APP_START);
    uint32_t now = 10000;
    Expire(now);  // first expiry measures from 0: 10 s, skipped
    EXPECT_TRUE(Scene()->updates.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const size_t frames = Scene()->updates.size();
        now += c.elapsed;
        Expire(now);
        // The mark moves even when the frame is skipped. Otherwise one long gap would keep every
        // later step above the limit too.
        EXPECT_EQ(Record()->lastUptimeMs, now);
        if (c.runs) {
            ASSERT_EQ(Scene()->updates.size(), frames + 1);
            EXPECT_EQ(Scene()->updates.back(), c.dt);
            // Against the 64-bit rule written out.
            EXPECT_EQ(Scene()->updates.back(), static_cast<Fixed>(int64_t{c.elapsed} * 65536 / 1000));
        } else {
            EXPECT_EQ(Scene()->updates.size(), frames);
        }
        EXPECT_EQ(shell.pending.size(), 1u);  // re-armed either way
    }
    // The four cases that run are 0, 1, 33 and 499 ms; skipped expiries neither draw nor swap.
    EXPECT_EQ(Scene()->renders, 4);
    EXPECT_EQ(shell.gl.swaps, 4);
}

TEST_F(AppletTest, FirstExpiryMeasuresFromZero) {
    Create();
    Event(EVT_APP_START);
    Expire(600);  // a handset up for more than half a second: skipped, re-armed
    EXPECT_TRUE(Scene()->updates.empty());
    EXPECT_EQ(Record()->lastUptimeMs, 600u);
    Expire(633);
    // Measured from the skipped expiry at 600, so 33 ms.
    EXPECT_EQ(Scene()->updates, std::vector<Fixed>{2162});

}

TEST_F(AppletTest, FirstExpiryOnAFreshHandsetRunsAFrame) {
    Create();
    Event(EVT_APP_START);
    Expire(400);
    // 400 ms counted from zero is under the limit: 400 * 65536 / 1000 = 26214.4, truncated.
    EXPECT_EQ(Scene()->updates, std::vector<Fixed>{26214});
}

TEST_F(AppletTest, StepWrapsWithTheUptimeAndNegativeGapsAreDropped) {
    Create();
    Event(EVT_APP_START);
    // Unsigned subtraction carries across the wrap: 0x10 - 0xFFFFFFF0 = 0x20, or 32 ms, which
    // gives 2097.
    Record()->lastUptimeMs = 0xFFFFFFF0u;
    Expire(0x10);  // 32 ms across the wrap
    EXPECT_EQ(Scene()->updates, std::vector<Fixed>{2097});
    // Up for 2^31 ms or more at the first expiry: the signed difference is
    // negative; no frame runs with it.
    Record()->lastUptimeMs = 0;
    Expire(0x80000010u);
    // Read as signed, the gap is negative and so below 500. It needs its own check, or the scene
    // would be stepped backwards.
    EXPECT_EQ(Scene()->updates.size(), 1u);
    EXPECT_EQ(shell.pending.size(), 1u);
}

TEST_F(AppletTest, TheNewMarkIsAFreshReadingAfterTheFirst) {
    Create();
    Event(EVT_APP_START);
    Record()->lastUptimeMs = 1000;
    // Static because a lambda that becomes a plain function pointer cannot capture a local; it is
    // assigned separately so that a repeated run starts from 1033 again.
    static uint32_t clock;
    clock = 1033;
    helpers.table.getUptimeMs = [] { return clock++; };  // every read moves on 1 ms
    // Fired directly, since Expire sets an uptime field that the replaced clock function no longer
    // reads.
    ASSERT_TRUE(shell.FireTimer());
    EXPECT_EQ(Scene()->updates, std::vector<Fixed>{2162});  // from the first reading, 1033
    // The millisecond between the two readings belongs to neither step, as the next one is
    // measured from 1034.
    EXPECT_EQ(Record()->lastUptimeMs, 1034u);               // the second reading
}

}  // namespace
