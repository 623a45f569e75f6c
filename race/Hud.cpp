// SPDX-License-Identifier: MIT
// The heads-up display in the 300 x 200 overlay (origin in the middle, +y up):
// title image, fade from black, countdown 3, 2, 1, GO, clock, speed, bars, lap
// counter, and after the finish the veil, the finish time and the result image.
// It also starts the countdown and result sounds, each once and in order, through
// soundStage. It leaves blending off, depth test on, texturing on, colour white.
#include "race/Hud.h"

#include "race/RaceScene.h"

namespace {

constexpr Fixed kOne = 65536;
constexpr Fixed kHalf = 32768;
constexpr Fixed kMinute = 3932160;      // 60.0 s
constexpr Fixed kKmhPerMs = 235930;     // 3.6: m/s to km/h
constexpr Fixed kFullSpeedBar = 2752512;  // 42.0 m/s fills the bar
constexpr Fixed kSpeedTexScale = 4587520; // 70.0
constexpr Fixed kBarHeight = 11141120;  // 170.0 units

constexpr Fixed kLeft = -9830400;       // -150.0
constexpr Fixed kBottom = -6553600;     // -100.0
constexpr Fixed kWidth = 19660800;      // 300.0
constexpr Fixed kHeight = 13107200;     // 200.0

constexpr Fixed kCountdownThree = -196608;  // -3.0 s
constexpr Fixed kCountdownTwo = -131072;    // -2.0 s
constexpr Fixed kCountdownOne = -65536;     // -1.0 s
constexpr Fixed kCountdownEnd = 32768;      // GO shows until 0.5 s
constexpr Fixed kFadeLength = 262144;       // 4.0 s

// The countdown atlas, rows stored bottom first: 3 upper left, 2 upper right,
// 1 lower left, GO lower right.
constexpr GLfixed kAtlas[4][8] = {
    {0, kHalf, kHalf, kHalf, kHalf, kOne, 0, kOne},
    {kHalf, kHalf, kOne, kHalf, kOne, kOne, kHalf, kOne},
    {0, 0, kHalf, 0, kHalf, kHalf, 0, kHalf},
    {kHalf, 0, kOne, 0, kOne, kHalf, kHalf, kHalf},
};
constexpr GLfixed kFullTexCoords[8] = {0, 0, kOne, 0, kOne, kOne, 0, kOne};

char Digit(uint32_t value) { return static_cast<char>('0' + value); }

void PlaceQuad(Fixed x, Fixed y, Fixed w, Fixed h) {
    glTranslatex(x, y, 0);
    glScalex(w, h, kOne);
}

}  // namespace

void FormatRaceClock(Fixed clock, char out[5]) {
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    if (clock >= 0) {
        minutes = static_cast<uint16_t>(DivFx(clock, kMinute) >> 16);
        seconds = static_cast<uint32_t>(clock >> 16) % 60;
    }
    out[0] = Digit(minutes);
    out[1] = ':';
    out[2] = Digit(seconds / 10);
    out[3] = Digit(seconds % 10);
    out[4] = '\0';
}

void FormatFinishTime(Fixed time, char out[9]) {
    FormatRaceClock(time, out);
    // Milliseconds from the fraction alone: the whole time times 1000 no longer
    // fits 16.16 beyond 32.767 s, but its part below one second is the same.
    const uint32_t fraction = static_cast<uint32_t>(time) & 0xFFFFu;
    const uint32_t ms = (fraction * 1000u) >> 16;
    out[4] = ':';
    out[5] = Digit(ms / 100);
    out[6] = Digit((ms % 100) / 10);
    out[7] = Digit(ms % 10);
    out[8] = '\0';
}

void FormatSpeed(Fixed speed, char out[4]) {
    const uint32_t kmh = static_cast<uint16_t>(MulFx(speed, kKmhPerMs) >> 16);
    out[0] = Digit(kmh / 100);
    out[1] = Digit((kmh % 100) / 10);
    out[2] = Digit(kmh % 10);
    out[3] = '\0';
}

void FormatLap(uint8_t currentLap, int8_t lapCount, char out[4]) {
    out[0] = Digit(static_cast<uint32_t>(currentLap) + 1);
    out[1] = '/';
    out[2] = static_cast<char>('0' + lapCount);
    out[3] = '\0';
}

void RaceScene::DrawHudQuad() {
    glVertexPointer(3, GL_SHORT, 0, hudQuad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void RaceScene::DrawHud() {
    if (titleShown) {
        // Opaque over the whole screen. The depth test is off for it: at depth 0 of
        // the overlay the car, nearer to the eye than that, would poke through.
        glPushMatrix();
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, titleTexture);
        PlaceQuad(kLeft, kBottom, kWidth, kHeight);
        glTexCoordPointer(2, GL_FIXED, 0, kFullTexCoords);
        DrawHudQuad();
        glEnable(GL_DEPTH_TEST);
        glPopMatrix();
        return;
    }

    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    if (finished) {
        // A 10 % veil over each freshly drawn world.
        glPushMatrix();
        glDisable(GL_TEXTURE_2D);
        glColor4x(0, 0, 0, 6554);
        PlaceQuad(kLeft, kBottom, kWidth, kHeight);
        DrawHudQuad();
        glEnable(GL_TEXTURE_2D);
        glColor4x(kOne, kOne, kOne, kOne);
        glPopMatrix();

        char text[9];
        FormatFinishTime(finishTime, text);
        glPushMatrix();
        glTranslatex(-4423680, -3932160, 0);  // (-67.5, -60.0)
        font.DrawString(text);
        glPopMatrix();

        // The result image holds both results: the win in its upper half.
        glPushMatrix();
        glBindTexture(GL_TEXTURE_2D, resultTexture);
        PlaceQuad(-8519680, 1310720, 8388608, 4194304);  // (-130, 20), 128 x 64
        const bool carWon = winnerPosition == &car.position;
        const Fixed t0 = carWon ? kHalf : 0;
        if (soundStage == kSoundStageAfterGo) {
            soundStage = kSoundStageAfterResult;
            resultSound = CreateClip(carWon ? "assets/win.wav" : "assets/lose.wav");
            PlayClip(&resultSound);
        }
        const GLfixed result[8] = {0, t0, kOne, t0, kOne, AddFx(t0, kHalf), 0, AddFx(t0, kHalf)};
        glTexCoordPointer(2, GL_FIXED, 0, result);
        DrawHudQuad();
        glPopMatrix();
    } else {
        char text[5];
        FormatRaceClock(raceClock, text);
        glPushMatrix();
        glTranslatex(kLeft, kBottom, 0);
        font.DrawString(text);
        glPopMatrix();

        glPushMatrix();
        glBindTexture(GL_TEXTURE_2D, speedBarTexture);
        const Fixed speed = car.speed;
        Fixed fill = DivFx(speed, kFullSpeedBar);
        if (fill > kOne) fill = kOne;
        PlaceQuad(7536640, -5242880, 2097152, MulFx(kBarHeight, fill));  // (115, -80), 32 wide
        // The top edge's coordinates are not limited; clamp-to-edge holds them.
        const GLfixed bar[8] = {0, 0, kOne, 0, kOne, DivFx(speed, kFullSpeedBar),
                                0, DivFx(speed, kSpeedTexScale)};
        glTexCoordPointer(2, GL_FIXED, 0, bar);
        DrawHudQuad();
        glPopMatrix();

        FormatSpeed(speed, text);
        glPushMatrix();
        glTranslatex(6553600, -6553600, 0);  // (100, -100)
        font.DrawString(text);
        glPopMatrix();

        // Untextured, but GL still fetches every enabled array: point the
        // coordinates away from the text's temporary array, which is gone by now.
        glTexCoordPointer(2, GL_FIXED, 0, kFullTexCoords);
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        PlaceQuad(-9502720, -5242880, 327680, MulFx(kBarHeight, car.throttle));  // (-145, -80), 5 wide
        DrawHudQuad();
        glPopMatrix();
        glEnable(GL_TEXTURE_2D);

        FormatLap(currentLap, lapCount, text);
        glPushMatrix();
        glTranslatex(-1310720, -6553600, 0);  // (-20, -100)
        font.DrawString(text);
        glPopMatrix();

        DrawCountdown();
    }

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void RaceScene::DrawCountdown() {
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, countdownTexture);

    int image = -1;
    if (raceClock < kCountdownThree) {
        // From opaque black at -7.0 to clear at -3.0; the coordinates as for the
        // throttle bar, away from the lap counter's temporary array.
        glTexCoordPointer(2, GL_FIXED, 0, kFullTexCoords);
        glDisable(GL_TEXTURE_2D);
        glColor4x(0, 0, 0, DivFx(SubFx(NegFx(raceClock), 196608), kFadeLength));
        PlaceQuad(kLeft, kBottom, kWidth, kHeight);
        DrawHudQuad();
        glEnable(GL_TEXTURE_2D);
        glColor4x(kOne, kOne, kOne, kOne);
    } else if (raceClock < kCountdownTwo) {
        image = 0;
    } else if (raceClock < kCountdownOne) {
        image = 1;
    } else if (raceClock < 0) {
        image = 2;
    } else if (raceClock < kCountdownEnd) {
        image = 3;
    }

    if (image >= 0) {
        // Stage kSoundStageNone - image is the one before this window's; a sound starts from
        // there only, so none plays twice or out of order.
        if (soundStage == kSoundStageNone - image) {
            soundStage = static_cast<int8_t>(kSoundStageNone - 1 - image);
            PlayClip(&countdownSounds[image]);
        }
        PlaceQuad(-3276800, -3276800, 6553600, 6553600);  // (-50, -50), 100 x 100
        glTexCoordPointer(2, GL_FIXED, 0, kAtlas[image]);
        DrawHudQuad();
    }
    glPopMatrix();
}
