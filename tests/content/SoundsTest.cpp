// SPDX-License-Identifier: MIT
// The six clips in the app folder: 16-bit PCM the media layer can play, of the lengths
// the countdown and result screens are timed for, without clicks at either end, and
// with the pitch going where each clip says (GO above the beeps, win up, lose down).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContentTestUtil.h"
#include "common/LittleEndian.h"
#include "tools/sounds/Synth.h"

namespace {

// Reads WAV clips from the app folder and checks them in two ways: by measuring the decoded
// samples, and by comparing the raw bytes with fresh output from the synthesiser. For the
// measurements, LoadClip passes the file's bytes to ParseWav, which fills a Wav, and Peak and
// CrossingRate then turn a time window of it into a loudness or a pitch. The byte comparison skips
// the parser. The parameterised tests run once for each ClipCase, while the pitch test compares
// clips with one another.
struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<double> samples;   // first channel, -1..1
};

// A strict reader of what zorvane-sounds writes: RIFF, "fmt " PCM, then "data".
bool ParseWav(const std::vector<uint8_t>& bytes, Wav* wav, std::string* problem) {
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
        *problem = "not RIFF/WAVE";
        return false;
    }
    if (zvsim::ReadLe32(&bytes[4]) != bytes.size() - 8) {
        *problem = "RIFF size does not match the file";
        return false;
    }
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= bytes.size()) {
        const std::string tag(bytes.begin() + at, bytes.begin() + at + 4);
        const uint32_t size = zvsim::ReadLe32(&bytes[at + 4]);
        if (at + 8 + size > bytes.size()) {
            *problem = tag + " chunk runs past the file";
            return false;
        }
        const uint8_t* body = &bytes[at + 8];
        if (tag == "fmt ") {
            if (size < 16 || zvsim::ReadLe16(body) != 1) {
                *problem = "not PCM";
                return false;
            }
            wav->channels = zvsim::ReadLe16(body + 2);
            wav->rate = static_cast<int>(zvsim::ReadLe32(body + 4));
            wav->bits = zvsim::ReadLe16(body + 14);
            const uint32_t frameBytes = zvsim::ReadLe16(body + 12);
            if (frameBytes != static_cast<uint32_t>(wav->channels * wav->bits / 8) ||
                zvsim::ReadLe32(body + 8) != frameBytes * wav->rate) {
                *problem = "inconsistent format fields";
                return false;
            }
            haveFormat = true;
        } else if (tag == "data") {
            if (!haveFormat || wav->bits != 16 || wav->channels < 1) {
                *problem = "data before a 16-bit format";
                return false;
            }
            const size_t frame = 2 * static_cast<size_t>(wav->channels);
            for (size_t i = 0; i + frame <= size; i += frame) {
                wav->samples.push_back(static_cast<int16_t>(zvsim::ReadLe16(body + i)) / 32768.0);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    *problem = "no data chunk";
    return false;
}

// A failed parse is reported without stopping the caller, which gets a Wav with no samples.
Wav LoadClip(const std::string& name) {
    Wav wav;
    std::string problem;
    EXPECT_TRUE(ParseWav(zvtest::ReadFile(std::string(ZV_APP_DIR) + "/assets/" + name), &wav,
                         &problem))
        << name << ": " << problem;
    return wav;
}

// Zero crossings a second over [from, to) seconds: tracks the fundamental, which is the
// strongest partial of every clip.
double CrossingRate(const Wav& wav, double from, double to) {
    const size_t first = static_cast<size_t>(from * wav.rate);
    const size_t last = std::min(wav.samples.size(), static_cast<size_t>(to * wav.rate));
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i) {
        if ((wav.samples[i - 1] < 0.0) != (wav.samples[i] < 0.0)) ++crossings;
    }
    // A cycle crosses zero twice, hence the 2: about 317 crossings in 0.18 s give 880. The divisor
    // is the span after clamping to the clip's end, so a window may run past the end but must
    // start before it.
    return crossings / (2.0 * (last - first) / wav.rate);
}

double Peak(const Wav& wav, double from, double to) {
    double peak = 0.0;
    const size_t first = static_cast<size_t>(from * wav.rate);
    const size_t last = std::min(wav.samples.size(), static_cast<size_t>(to * wav.rate));
    for (size_t i = first; i < last; ++i) peak = std::max(peak, std::fabs(wav.samples[i]));
    return peak;
}

struct ClipCase {
    const char* name;
    // Names the test instance, where gtest does not accept the dot of a file name.
    const char* label;
    double minSeconds;
    double maxSeconds;
};

void PrintTo(const ClipCase& value, std::ostream* out) { *out << value.name; }

class Clip : public testing::TestWithParam<ClipCase> {};

TEST_P(Clip, IsPlayablePcmOfItsLengthAndFadesInAndOut) {
    const ClipCase& c = GetParam();
    const Wav wav = LoadClip(c.name);
    // Stops here on an empty clip, since front() and back() below need a sample.
    ASSERT_FALSE(wav.samples.empty());
    EXPECT_TRUE(wav.channels == 1 || wav.channels == 2);
    EXPECT_TRUE(wav.rate == 22050 || wav.rate == 44100) << wav.rate;
    EXPECT_EQ(wav.bits, 16);
    const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // Loud enough to hear, not clipped, and silent at both ends: no click on start or
    // stop. The first and last millisecond stay far below the body of the sound.
    const double peak = Peak(wav, 0.0, seconds);
    EXPECT_GT(peak, 0.5);
    // Full-scale samples decode to about 1.0, so a clipped clip fails this.
    EXPECT_LT(peak, 0.99);
    EXPECT_EQ(wav.samples.front(), 0.0);
    EXPECT_EQ(wav.samples.back(), 0.0);
    // With a peak of 0.8 the limit is 0.04, over 44 samples at 44100 Hz.
    EXPECT_LT(Peak(wav, 0.0, 0.001), 0.05 * peak);
    EXPECT_LT(Peak(wav, seconds - 0.001, seconds), 0.05 * peak);
}

TEST_P(Clip, IsWhatTheSynthesiserMakesToday) {
    const std::vector<uint8_t> built =
        zvtest::ReadFile(std::string(ZV_APP_DIR) + "/assets/" + GetParam().name);
    // Byte equality means that any change to the synthesiser's output needs the clips in the
    // assets folder written again.
    EXPECT_EQ(built, zvsound::EncodeWav(zvsound::MakeClip(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(AppFolder, Clip,
                         testing::Values(ClipCase{"3.wav", "three", 0.2, 0.35},
                                         ClipCase{"2.wav", "two", 0.2, 0.35},
                                         ClipCase{"1.wav", "one", 0.2, 0.35},
                                         ClipCase{"go.wav", "go", 0.6, 0.9},
                                         ClipCase{"win.wav", "win", 1.2, 2.0},
                                         ClipCase{"lose.wav", "lose", 1.2, 2.0}),
                         [](const testing::TestParamInfo<ClipCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(ClipPitch, GoIsHigherThanTheBeepsWinRisesLoseFalls) {
    const Wav beep = LoadClip("3.wav");
    const Wav go = LoadClip("go.wav");
    const Wav win = LoadClip("win.wav");
    const Wav lose = LoadClip("lose.wav");
    const double beepRate = CrossingRate(beep, 0.02, 0.2);
    EXPECT_NEAR(beepRate, 880.0, 60.0);
    EXPECT_GT(CrossingRate(go, 0.05, 0.6), 1.5 * beepRate);
    // The late window may outlast a clip of the minimum 1.2 s; CrossingRate then measures 0.9 to
    // 1.2.
    EXPECT_GT(CrossingRate(win, 0.9, 1.4), 1.5 * CrossingRate(win, 0.02, 0.13));
    EXPECT_LT(CrossingRate(lose, 1.0, 1.4), 0.9 * CrossingRate(lose, 0.02, 0.25));
}

// The race's loops: small, loud enough, seamless where the end runs into the start,
// and each the sound it is named for: the engine's firing note at the rpm the shell
// reckons with, a squeal high and narrow, a scrape spread wide.
double LargestStep(const Wav& wav) {
    double step = 0.0;
    for (size_t i = 1; i < wav.samples.size(); ++i) {
        step = std::max(step, std::fabs(wav.samples[i] - wav.samples[i - 1]));
    }
    return step;
}

// The lag, in samples within [from, to], at which the loop (taken round) best matches
// itself.
int BestPeriod(const Wav& wav, int from, int to) {
    const size_t n = wav.samples.size();
    int best = from;
    double bestScore = -1e9;
    for (int lag = from; lag <= to; ++lag) {
        double score = 0.0;
        for (size_t i = 0; i < n; ++i) score += wav.samples[i] * wav.samples[(i + lag) % n];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST(Loop, EachIsASmallSeamlessLoopOfWhatTheSynthesiserMakes) {
    for (const std::string& name : zvsound::LoopNames()) {
        SCOPED_TRACE(name);
        const Wav wav = LoadClip(name);
        ASSERT_FALSE(wav.samples.empty());
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, zvsound::kLoopRate);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_LE(wav.samples.size() * 2 + 44, 8000u) << "a loop stays small";
        const double peak = Peak(wav, 0.0, 1.0);
        EXPECT_GT(peak, 0.5);
        EXPECT_LT(peak, 0.99);
        // Played round, the seam is a step like any other in the loop.
        EXPECT_LE(std::fabs(wav.samples.front() - wav.samples.back()), LargestStep(wav));
        EXPECT_EQ(zvtest::ReadFile(std::string(ZV_APP_DIR) + "/assets/" + name),
                  zvsound::EncodeWav(zvsound::MakeLoop(name), zvsound::kLoopRate));
    }
    EXPECT_TRUE(zvsound::MakeLoop("horn.wav").empty());
}

TEST(Loop, TheEngineFiresAtItsRpmTheTyresSquealHighTheScrapeIsBroad) {
    const Wav engine = LoadClip("engine.wav");
    const double firing = zvsound::kEngineLoopRpm / 30.0;
    const int period = BestPeriod(engine, 40, 160);
    EXPECT_NEAR(static_cast<double>(zvsound::kLoopRate) / period, firing, 2.0);
    const Wav tyres = LoadClip("tyres.wav");
    EXPECT_NEAR(CrossingRate(tyres, 0.0, 0.2), 1150.0, 150.0);
    const Wav scrape = LoadClip("scrape.wav");
    EXPECT_GT(CrossingRate(scrape, 0.0, 0.2), 250.0);
    EXPECT_LT(BestPeriod(scrape, 40, 160), 160);
}

}  // namespace
