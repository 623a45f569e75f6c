// SPDX-License-Identifier: MIT
// A handset built on backends it is given runs the race the desktop's backends run:
// the same frames and the same saved record, with a frame timer that makes the loop
// give up every other pass, as a page's tick does when its time has not come.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/Applet.h"
#include "sim/handset/DesktopBackends.h"
#include "sim/handset/Handset.h"
#include "sim/handset/KeyScript.h"
#include "sim/handset/Stepper.h"
#include "tests/support/HeadlessHandset.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kAppDir = ZV_APP_DIR;


std::string FreshFolder(const std::string& name) { return zvtest::FreshDir(ZV_TEST_TMP, name); }

// The desktop's silent media, counted.
class CountingMedia : public zvsim::MediaBackend {
public:
    void Open(std::function<uint64_t()> uptimeMs) override {
        ++opened;
        inner.Open(std::move(uptimeMs));
    }
    IMediaUtil* CreateMediaUtil() override {
        ++utilities;
        return inner.CreateMediaUtil();
    }
    bool NextDueMs(uint64_t* dueMs) const override { return inner.NextDueMs(dueMs); }
    void Pump() override {
        ++pumps;
        inner.Pump();
    }
    int LiveMedia() const override { return inner.LiveMedia(); }
    void Release() override {
        ++released;
        inner.Release();
    }

    zvsim::AudioMedia inner{kAppDir, true};
    int opened = 0, utilities = 0, pumps = 0, released = 0;
};

class CountingGraphics : public zvsim::GraphicsBackend {
public:
    bool Open(zvsim::DeviceScreen* screen, std::string* error) override {
        ++opened;
        return inner.Open(screen, error);
    }
    void Close() override {
        ++closed;
        inner.Close();
    }
    int LiveObjects() const override { return inner.LiveObjects(); }

    zvsim::DesktopGraphics inner{zvsim::GlBackend::kNull};
    int opened = 0, closed = 0;
};

// Says "not yet" on every other pass.
class HesitantTimer : public zvsim::FrameTimer {
public:
    bool WaitUntil(uint64_t) override { return (++passes % 2) == 0; }
    int passes = 0;
};

struct Race {
    uint32_t frames = 0;
    std::string record;
    std::vector<std::string> leftovers;
};

// The demo to its end; backends and timer null: the desktop's and none.
Race Play(const std::string& dataDir, zvsim::MediaBackend* media, zvsim::GraphicsBackend* graphics,
          zvsim::FrameTimer* timer) {
    Race race;
    const std::string text = zvtest::ReadWholeFile(kAppDir + "/demo.keys");
    zvsim::KeyScript script;
    zvsim::KeyScriptError fault;
    EXPECT_TRUE(zvsim::ParseKeyScript(text.data(), text.size(), &script, &fault)) << fault.reason;
    zvsim::Handset handset;
    const zvsim::HandsetConfig config = zvtest::HeadlessConfig(kAppDir, dataDir);
    std::string error;
    const bool up = media ? handset.Init(config, media, graphics, &error) : handset.Init(config, &error);
    if (!up || !handset.LoadModule(AEEMod_Load, &error) || !handset.CreateApplet(&error)) {
        ADD_FAILURE() << error;
        return race;
    }
    handset.SendEvent(EVT_APP_START);
    zvsim::Stepper stepper(&handset, timer);
    stepper.Schedule(script.events);
    while (stepper.Frames() < script.endFrame && stepper.RunFrame()) {}
    race.frames = stepper.Frames();
    handset.Stop();
    handset.ReleaseApplet();
    race.leftovers = handset.Leftovers();
    handset.Release();
    race.record = zvtest::ReadWholeFile(dataDir + "/track1.tim");
    return race;
}

TEST(HandsetBackends, ARaceOnBackendsOfItsOwnIsTheDesktopsRace) {
    struct stat st;
    if (stat((kAppDir + "/demo.keys").c_str(), &st) != 0) GTEST_SKIP() << "no demo.keys";
    const Race desktop = Play(FreshFolder("desktop"), nullptr, nullptr, nullptr);
    ASSERT_FALSE(desktop.record.empty()) << "the demo saved no record";

    CountingMedia media;
    CountingGraphics graphics;
    HesitantTimer timer;
    const Race given = Play(FreshFolder("given"), &media, &graphics, &timer);
    EXPECT_EQ(given.frames, desktop.frames);
    EXPECT_TRUE(given.record == desktop.record) << "the saved records differ";
    EXPECT_TRUE(given.leftovers.empty()) << given.leftovers.front();
    // Every pass asked the timer; the ones it refused ran nothing.
    EXPECT_GT(timer.passes, 2 * static_cast<int>(given.frames) - 2);
    // The game's sounds went through the media it was given, which was opened, pumped
    // after every frame and finished once; the graphics opened and closed once.
    EXPECT_EQ(media.opened, 1);
    EXPECT_GE(media.utilities, 1);
    EXPECT_GE(media.pumps, static_cast<int>(given.frames));
    EXPECT_EQ(media.released, 1);
    EXPECT_EQ(graphics.opened, 1);
    EXPECT_EQ(graphics.closed, 1);
}

}  // namespace
