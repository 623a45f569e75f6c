// SPDX-License-Identifier: MIT
// The heads-up display: text formats, the fade and countdown by race clock, the
// sound stages in order, the bars, the finish screen and the GL state left behind.
#include <cstring>
#include <memory>

#include "RaceFixture.h"
#include "race/Hud.h"

namespace racetest {
namespace {

// Independent reference of the texts, in 64-bit arithmetic.
std::string ReferenceClock(int64_t raw) {
    // Countdown clocks are negative and read 0:00; without this return the remainders could turn
    // negative and give characters below '0'.
    if (raw < 0) return "0:00";
    // 60 * 65536 raw units are a minute, and raw >> 16 drops the fraction. Clock 75.5 is raw
    // 4947968: m = 1 and s = 75 % 60 = 15, so "1:15".
    const int64_t m = raw / (60 * 65536), s = (raw >> 16) % 60;
    return std::string{static_cast<char>('0' + m), ':', static_cast<char>('0' + s / 10),
                       static_cast<char>('0' + s % 10)};
}
std::string ReferenceFinish(int64_t raw) {
    // The product needs 64 bits: 83.5 s is raw 5472256, and times 1000 that is 5472256000, more
    // than 32 bits hold. Shifted down it is 83500 ms, and % 1000 leaves 500.
    const int64_t ms = ((raw * 1000) >> 16) % 1000;
    return ReferenceClock(raw) + ':' + static_cast<char>('0' + ms / 100) +
           static_cast<char>('0' + ms / 10 % 10) + static_cast<char>('0' + ms % 10);
}

TEST(HudText, RaceClockReadsMinutesAndSeconds) {
    struct Case { Fixed clock; const char* text; } cases[] = {
        {Fx(75.5), "1:15"}, {-1, "0:00"}, {-458752, "0:00"}, {0, "0:00"},
        {Fx(59.99), "0:59"}, {Fx(60.0), "1:00"}, {Fx(599.0), "9:59"},
        {Fx(600.0), "::00"},  // ten minutes show the code after '9'
    };
    for (const Case& c : cases) {
        char text[5];
        FormatRaceClock(c.clock, text);
        EXPECT_STREQ(text, c.text) << "clock raw " << c.clock;
        EXPECT_EQ(std::string(text), ReferenceClock(c.clock));
    }
}

TEST(HudText, FinishTimeKeepsItsMillisecondsBeyondHalfAMinute) {
    // 66 is the smallest raw time that shows a millisecond: 66 * 1000 >> 16 is 1, while 65 gives
    // 0. Around 32.768 s the raw time multiplied by 1000 passes the signed 32-bit maximum of
    // 2147483647, so a formatter that multiplies in 32 bits would go wrong from there on.
    struct Case { Fixed time; const char* text; } cases[] = {
        {Fx(83.5), "1:23:500"}, {Fx(75.5), "1:15:500"}, {Fx(0.25), "0:00:250"},
        {66, "0:00:001"}, {Fx(125.125), "2:05:125"}, {Fx(32.768), "0:32:768"},
    };
    for (const Case& c : cases) {
        char text[9];
        FormatFinishTime(c.time, text);
        EXPECT_STREQ(text, c.text) << "time raw " << c.time;
    }
    // Every time up to ten minutes against the 64-bit reference, in steps of a prime.
    for (int64_t raw = 0; raw < 600LL * 65536; raw += 9973) {
        char text[9];
        FormatFinishTime(static_cast<Fixed>(raw), text);
        ASSERT_EQ(std::string(text), ReferenceFinish(raw)) << "time raw " << raw;
    }
}

TEST(HudText, SpeedDigitsAreKilometresPerHourWithLeadingZeros) {
    struct Case { Fixed speed; const char* text; } cases[] = {
        {Fx(10.0), "036"}, {0, "000"}, {Fx(1.0), "003"}, {Fx(48.6), "174"}, {Fx(27.78), "100"},
    };
    for (const Case& c : cases) {
        char text[4];
        FormatSpeed(c.speed, text);
        EXPECT_STREQ(text, c.text) << "speed raw " << c.speed;
        // 235930 is 3.6 in 16.16, rounded up from 235929.6. The first shift gives km/h in 16.16,
        // the second drops the fraction. Speed 10.0 gives 2359300, just over 36.0; with 235929 it
        // would be 2359290, just under, and read 35.
        const int64_t kmh = ((static_cast<int64_t>(c.speed) * 235930) >> 16) >> 16;
        EXPECT_EQ(text[0] - '0', kmh / 100);
        EXPECT_EQ(text[2] - '0', kmh % 10);
    }
}

TEST(HudText, LapCounterCountsFromOne) {
    char text[4];
    // The first argument is a zero-based lap index, so 2 is the last lap of 3.
    FormatLap(0, 3, text);
    EXPECT_STREQ(text, "1/3");
    FormatLap(2, 3, text);
    EXPECT_STREQ(text, "3/3");
}

class HudTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        PrepareRace(StraightPathPayload(6, 10.0));
        // With the title shown DrawHud draws that one image and nothing else, so the other tests
        // would find no HUD.
        scene->titleShown = 0;
        for (int i = 0; i < 4; ++i) {
            // Slot 0 holds the sound of the 3 and slot 3 that of go. The clips sit behind
            // unique_ptr, so the media addresses put into the slots stay valid when the vector
            // grows.
            clips.emplace_back(new FakeClip(names[i], &clipLog));
            scene->countdownSounds[i] = &clips.back()->media;
        }
        // As BaseInit, Init and Render leave it before the HUD.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        gl.Clear();
    }
    void TearDown() override {
        for (IMedia*& slot : scene->countdownSounds) slot = nullptr;  // not module objects
        RaceTest::TearDown();
    }
    // The texture coordinates of the last quad drawn.
    std::vector<int32_t> LastQuadTexCoords() const {
        const zvtest::GlCall* draw = gl.Last("glDrawArrays");
        return draw ? draw->texCoords : std::vector<int32_t>();
    }
    // Finds the first black glColor4x, whatever its alpha. That is the fade before the countdown
    // or the veil of the finish screen; nullptr means that neither was drawn.
    const zvtest::GlCall* FadeColour() const {
        for (const zvtest::GlCall* c : gl.CallsTo("glColor4x"))
            if (c->args[0] == 0 && c->args[1] == 0 && c->args[2] == 0) return c;
        return nullptr;
    }
    const char* names[4] = {"3", "2", "1", "go"};
    std::vector<std::string> clipLog;
    std::vector<std::unique_ptr<FakeClip>> clips;
};

TEST_F(HudTest, FadeFromBlackRunsFromMinusSevenToMinusThree) {
    // Alpha falls evenly from 1.0 at -7 to 0 at -3, as (-3 - clock) / 4: at -5 that is 2 / 4, or
    // 32768, and at -3.5 it is 0.5 / 4, or 8192. The last row lies one raw unit before -3, where
    // the alpha comes to 0 but the fade is still drawn.
    struct Case { Fixed clock; uint32_t alpha; } cases[] = {
        {-458752, 65536}, {-327680, 32768}, {Fx(-3.5), 8192}, {-196609, 0},
    };
    for (const Case& c : cases) {
        gl.Clear();
        scene->raceClock = c.clock;
        scene->DrawHud();
        const zvtest::GlCall* fade = FadeColour();
        ASSERT_NE(fade, nullptr) << "clock raw " << c.clock;
        EXPECT_EQ(fade->args[3], c.alpha) << "clock raw " << c.clock;
        // The fade covers the whole overlay, untextured.
        EXPECT_EQ(gl.Last("glScalex")->args, (std::vector<uint32_t>{19660800, 13107200, 65536}));
        EXPECT_EQ(scene->soundStage, kSoundStageNone);
    }
    EXPECT_TRUE(clipLog.empty());
}

TEST_F(HudTest, CountdownShowsEachQuadrantAndStartsEachSoundOnceInOrder) {
    // Half and whole of the picture. The corners run lower left, lower right, upper right, upper
    // left, so {0, h, h, h, h, o, 0, o} is the upper left quarter.
    const int32_t h = 32768, o = 65536;
    struct Case {
        Fixed clock;
        std::vector<int32_t> coords;  // empty: no countdown image
        // The stage after the frame. It counts down, from 2 after the sound of the 3 to -1 after
        // go, and a sound starts only from the stage its predecessor leaves.
        int8_t stage;
    } cases[] = {
        {-196608, {0, h, h, h, h, o, 0, o}, 2},   // 3: upper left, its sound starts
        {Fx(-2.5), {0, h, h, h, h, o, 0, o}, 2},  // still 3, no second start
        {-131072, {h, h, o, h, o, o, h, o}, 1},   // 2: upper right
        {-65536, {0, 0, h, 0, h, h, 0, h}, 0},    // 1: lower left
        {-1, {0, 0, h, 0, h, h, 0, h}, 0},        // just below 0: still 1
        {0, {h, 0, o, 0, o, h, h, h}, -1},        // GO: lower right, exactly at 0
        {32767, {h, 0, o, 0, o, h, h, h}, -1},
        {32768, {}, -1},                          // 0.5: nothing
    };
    // The rows build on each other: the scene is not reset, so each starts from the stage the row
    // before it left. They must stay in clock order.
    for (const Case& c : cases) {
        gl.Clear();
        scene->raceClock = c.clock;
        scene->DrawHud();
        EXPECT_EQ(FadeColour(), nullptr) << "clock raw " << c.clock;
        // Twelve quads of plain racing: four clock glyphs, the speed bar, three speed digits, the
        // throttle bar and three lap glyphs. A countdown image would make thirteen.
        if (c.coords.empty()) {
            // The last quad is the lap counter's last glyph, not a countdown image.
            EXPECT_EQ(gl.Count("glDrawArrays"), 4 + 1 + 3 + 1 + 3) << "clock raw " << c.clock;
        } else {
            EXPECT_EQ(LastQuadTexCoords(), c.coords) << "clock raw " << c.clock;
            EXPECT_EQ(gl.Last("glScalex")->args, (std::vector<uint32_t>{6553600, 6553600, 65536}));
            EXPECT_EQ(gl.Last("glBindTexture")->args[1], scene->countdownTexture);
        }
        EXPECT_EQ(scene->soundStage, c.stage) << "clock raw " << c.clock;
    }
    EXPECT_EQ(clipLog, (std::vector<std::string>{"play 3", "play 2", "play 1", "play go"}));
    for (const auto& clip : clips) EXPECT_EQ(clip->notify != nullptr, true);
}

TEST_F(HudTest, ASkippedWindowStartsNoLaterSound) {
    scene->raceClock = Fx(-0.5);  // the 1 window, but the 3 was never reached
    scene->DrawHud();
    EXPECT_EQ(scene->soundStage, kSoundStageNone);
    EXPECT_TRUE(clipLog.empty());
    // An empty slot is skipped and the stage still advances.
    scene->countdownSounds[0] = nullptr;
    // Back at -3.0 the empty slot 0 is due. The stage must still move to 2, or one missing sound
    // would silence all that follow.
    scene->raceClock = -196608;
    scene->DrawHud();
    EXPECT_EQ(scene->soundStage, 2);
    EXPECT_TRUE(clipLog.empty());
}

TEST_F(HudTest, SpeedAndThrottleBarsScaleWithTheCar) {
    // Heights are in 16.16 overlay units. The speed bar reaches its full 170 (11141120) at speed
    // 42 and stays there; the throttle bar is 170 times the throttle. The top texture coordinates
    // are speed / 42 on the right and speed / 70 on the left (4587520 is 70.0), so 21.0 gives 0.5
    // and 0.3. They are not limited: 84.0 gives 2.0 and 1.2 on a full bar.
    struct Case {
        Fixed speed, throttle;
        uint32_t barHeight;
        int32_t topRight, topLeft;
        uint32_t throttleHeight;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {Fx(21.0), 32768, 5570560, 32768, DivFx(Fx(21.0), 4587520), 5570560},  // half bar, 85 units
        {Fx(42.0), 65536, 11141120, 65536, DivFx(Fx(42.0), 4587520), 11141120},
        {Fx(84.0), 65536, 11141120, 131072, DivFx(Fx(84.0), 4587520), 11141120},  // limited bar
    };
    for (const Case& c : cases) {
        gl.Clear();
        // Well past GO, so neither the fade nor a countdown image adds a third glScalex.
        scene->raceClock = Fx(10.0);
        scene->car.speed = c.speed;
        scene->car.throttle = c.throttle;
        scene->DrawHud();
        const auto scales = gl.CallsTo("glScalex");
        ASSERT_EQ(scales.size(), 2u);
        EXPECT_EQ(scales[0]->args, (std::vector<uint32_t>{2097152, c.barHeight, 65536}));
        EXPECT_EQ(scales[1]->args, (std::vector<uint32_t>{327680, c.throttleHeight, 65536}));
        // Draw 5 (after the four clock glyphs) is the speed bar.
        const auto draws = gl.CallsTo("glDrawArrays");
        ASSERT_GE(draws.size(), 6u);
        EXPECT_EQ(draws[4]->texCoords,
                  (std::vector<int32_t>{0, 0, 65536, 0, 65536, c.topRight, 0, c.topLeft}));
        EXPECT_EQ(draws[8]->texCoords, (std::vector<int32_t>{0, 0, 65536, 0, 65536, 65536, 0, 65536}))
            << "the throttle bar samples nothing, but its coordinate array is a live one";
    }
}

TEST_F(HudTest, FinishScreenReplacesTheRacingHud) {
    scene->finished = 1;
    scene->soundStage = kSoundStageAfterResult;  // the result sound has started already
    scene->finishTime = Fx(83.5);
    // The winner is told by address: the pointer leads to the car's or the ghost's own position,
    // and the coordinates there play no part.
    scene->winnerPosition = &scene->car.position;
    scene->resultTexture = 77;
    scene->DrawHud();
    // Veil, eight glyphs of the finish time, the result image; no clock, bars or laps.
    const auto draws = gl.CallsTo("glDrawArrays");
    // One veil, eight glyphs for "1:23:500" and one image. An ASSERT, since draws[9] is read next.
    ASSERT_EQ(draws.size(), 10u);
    EXPECT_EQ(draws[9]->texCoords,
              (std::vector<int32_t>{0, 32768, 65536, 32768, 65536, 65536, 0, 65536}));
    EXPECT_EQ(gl.Last("glBindTexture")->args[1], 77u);
    const zvtest::GlCall* veil = FadeColour();
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->args[3], 6554u);
    EXPECT_EQ(gl.Last("glScalex")->args, (std::vector<uint32_t>{8388608, 4194304, 65536}));

    // The ghost's win shows the lower half.
    gl.Clear();
    scene->winnerPosition = &scene->ghost.position;
    scene->DrawHud();
    EXPECT_EQ(gl.Last("glDrawArrays")->texCoords,
              (std::vector<int32_t>{0, 0, 65536, 0, 65536, 32768, 0, 32768}));
    EXPECT_TRUE(clipLog.empty());
}

TEST_F(HudTest, TheResultSoundStartsOnceWinOrLose) {
    struct Case { bool carWon; const char* file; } cases[] = {
        {true, "assets/win.wav"}, {false, "assets/lose.wav"},
    };
    for (const Case& c : cases) {
        // The clip of the round before can go, because its end has emptied resultSound.
        media.clips.clear();
        media.log.clear();
        scene->finished = 1;
        scene->soundStage = kSoundStageAfterGo;
        scene->finishTime = Fx(70.0);
        scene->winnerPosition = c.carWon ? &scene->car.position : &scene->ghost.position;
        scene->DrawHud();
        // The second frame finds the stage already at kSoundStageAfterResult, which keeps the
        // sound from starting again.
        scene->DrawHud();
        EXPECT_EQ(scene->soundStage, kSoundStageAfterResult);
        ASSERT_EQ(media.clips.size(), 1u) << c.file;
        EXPECT_EQ(media.clips[0]->name, c.file);
        EXPECT_EQ(scene->resultSound, &media.clips[0]->media);
        EXPECT_EQ(media.log, (std::vector<std::string>{std::string("play ") + c.file}));
        // Its end empties the slot; Release then has nothing to release for it.
        FakeClip& clip = *media.clips[0];
        ASSERT_NE(clip.notify, nullptr);
        // Stands in for the platform, reporting a finished play command to the callback the scene
        // registered.
        AEEMediaCmdNotify done{&clip.media, MM_CMD_PLAY, 0, MM_STATUS_DONE, nullptr, 0};
        clip.notify(clip.user, &done);
        EXPECT_EQ(scene->resultSound, nullptr);
        EXPECT_EQ(media.LiveClips(), 0);
    }
}

TEST_F(HudTest, EveryElementSitsAtItsPlaceInTheOverlay) {
    // The placements of the HUD's quads and texts, in drawing order; the glyph
    // advances DrawString makes itself are left out.
    auto placements = [this] {
        std::vector<std::vector<int32_t>> out;
        for (const zvtest::GlCall* c : gl.CallsTo("glTranslatex")) {
            // 0xF0000 is 15.0, the step from one glyph to the next. A HUD element placed at
            // exactly x 15, y 0 would be dropped here too.
            if (c->args[0] == 0xF0000u && c->args[1] == 0) continue;  // next glyph
            out.push_back({static_cast<int32_t>(c->args[0]), static_cast<int32_t>(c->args[1]),
                           static_cast<int32_t>(c->args[2])});
        }
        return out;
    };
    // Positions are in 16.16 overlay units with the origin in the middle. The fade starts at -150,
    // -100 and is 300 by 200, so it covers everything; the countdown image is 100 by 100 and
    // starts at -50, -50, which centres it.
    struct Case {
        Fixed clock;
        uint8_t finished;
        std::vector<std::vector<int32_t>> at;
    } cases[] = {
        // Clock, speed bar, speed digits, throttle bar, lap counter, then the fade.
        {Fx(-5.0), 0,
         {{-9830400, -6553600, 0}, {7536640, -5242880, 0}, {6553600, -6553600, 0},
          {-9502720, -5242880, 0}, {-1310720, -6553600, 0}, {-9830400, -6553600, 0}}},
        // ... or the countdown image.
        {Fx(-2.5), 0,
         {{-9830400, -6553600, 0}, {7536640, -5242880, 0}, {6553600, -6553600, 0},
          {-9502720, -5242880, 0}, {-1310720, -6553600, 0}, {-3276800, -3276800, 0}}},
        // Racing: nothing after the lap counter.
        {Fx(20.0), 0,
         {{-9830400, -6553600, 0}, {7536640, -5242880, 0}, {6553600, -6553600, 0},
          {-9502720, -5242880, 0}, {-1310720, -6553600, 0}}},
        // Finished: veil, finish time, result image.
        {Fx(20.0), 1,
         {{-9830400, -6553600, 0}, {-4423680, -3932160, 0}, {-8519680, 1310720, 0}}},
    };
    scene->soundStage = kSoundStageAfterResult;
    scene->finishTime = Fx(19.0);
    scene->winnerPosition = &scene->car.position;
    for (const Case& c : cases) {
        gl.Clear();
        scene->raceClock = c.clock;
        scene->finished = c.finished;
        scene->DrawHud();
        EXPECT_EQ(placements(), c.at) << "clock raw " << c.clock << " finished " << int{c.finished};
    }
}

TEST_F(HudTest, LeavesBlendingOffDepthTestOnTexturingOnAndWhite) {
    // Three ways through DrawHud: 0 is the title, 1 the fade before the countdown, 2 the finish
    // screen. Each must leave the same state behind.
    for (int state = 0; state < 3; ++state) {
        scene->titleShown = state == 0;
        scene->finished = state == 2;
        scene->soundStage = kSoundStageAfterResult;
        scene->raceClock = state == 1 ? Fx(-5.0) : Fx(30.0);
        scene->finishTime = Fx(29.9);
        scene->winnerPosition = &scene->car.position;
        scene->DrawHud();
        EXPECT_FALSE(gl.state.IsEnabled(GL_BLEND)) << "state " << state;
        EXPECT_TRUE(gl.state.IsEnabled(GL_DEPTH_TEST)) << "state " << state;
        EXPECT_TRUE(gl.state.IsEnabled(GL_TEXTURE_2D)) << "state " << state;
        EXPECT_EQ(std::vector<int32_t>(gl.state.color, gl.state.color + 4),
                  (std::vector<int32_t>{65536, 65536, 65536, 65536}));
        // A GL matrix stack starts at depth 1, so this shows that each push has had its pop.
        EXPECT_EQ(gl.state.stackDepth[0], 1);
        EXPECT_EQ(gl.state.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    }
}

TEST_F(HudTest, TitleCoversTheWholeOverlayWorldCarIncluded) {
    scene->titleShown = 1;
    scene->titleTexture = 9;
    scene->DrawHud();
    EXPECT_EQ(gl.Count("glDrawArrays"), 1);
    // Drawn without the depth test, which is on again afterwards; blending untouched.
    std::vector<std::string> caps;
    for (const zvtest::GlCall& c : gl.calls) {
        if (c.name == "glDisable") caps.push_back("off " + std::to_string(c.args[0]));
        if (c.name == "glEnable") caps.push_back("on " + std::to_string(c.args[0]));
        if (c.name == "glDrawArrays") caps.push_back("draw");
    }
    // 3553 is GL_TEXTURE_2D and 2929 is GL_DEPTH_TEST; GL_BLEND, 3042, would show up here if it
    // were touched. The draw must fall between the two depth entries, or the world and the car
    // already in the depth buffer could hide the title.
    EXPECT_EQ(caps, (std::vector<std::string>{"on 3553", "off 2929", "draw", "on 2929"}));
    EXPECT_EQ(gl.Last("glBindTexture")->args[1], 9u);
    EXPECT_EQ(gl.Last("glDrawArrays")->texCoords,
              (std::vector<int32_t>{0, 0, 65536, 0, 65536, 65536, 0, 65536}));
    // The corners are plain 0 and 1, not 16.16 like the texture coordinates, so the quad gets its
    // size and place from the matrix alone.
    EXPECT_EQ(gl.Last("glDrawArrays")->vertices,
              (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(gl.Last("glTranslatex")->args, (std::vector<uint32_t>{static_cast<uint32_t>(-9830400),
                                                                   static_cast<uint32_t>(-6553600), 0}));
}

}  // namespace
}  // namespace racetest
