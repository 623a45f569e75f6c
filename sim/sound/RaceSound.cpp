// SPDX-License-Identifier: MIT
// The race sound's mixer.
#include "sim/sound/RaceSound.h"

#include "common/FileBytes.h"
#include "sim/sound/Wav.h"

namespace zvsim {
namespace {

constexpr int32_t kOne = kRaceSoundOne;

}  // namespace

// Copies the loops in and leaves each voice's phase and gain as they were.
void RaceSynth::SetLoops(const SoundLoop& engine, const SoundLoop& tyres, const SoundLoop& scrape) {
    engine_.loop = engine;
    tyres_.loop = tyres;
    scrape_.loop = scrape;
}

// Gives one sample of a voice and moves it on by one output frame, so it is called once a frame.
// The extra step of 1 carries the gain over the last stretch, where the division gives 0: from 100
// away it moves by 1, and at the target it stops.
int32_t RaceSynth::Next(Voice* voice, int32_t rate, int32_t targetGain, int outRate) {
    // Gains glide by 1/256 of the way a sample (some 6 ms at 44.1 kHz).
    voice->gain += (targetGain - voice->gain) / 256 + (targetGain > voice->gain ? 1 : targetGain < voice->gain ? -1 : 0);
    const std::vector<int16_t>& s = voice->loop.samples;
    // A silent voice returns before its phase moves, so it resumes where it stopped. The empty
    // check also keeps length from being a zero divisor.
    if (s.empty() || voice->gain == 0) return 0;
    const uint64_t length = s.size();
    const uint64_t index = (voice->phase >> 32) % length;
    const int64_t fraction = static_cast<int64_t>((voice->phase >> 16) & 0xFFFF);
    const int32_t a = s[index];
    // The last sample's neighbour is the first, so the loop's seam is interpolated like any other
    // place.
    const int32_t b = s[(index + 1) % length];
    const int64_t value = a + ((b - a) * fraction >> 16);
    // rate is 16.16: the step is loop rate / out rate * rate, in 32.32.
    voice->phase += (static_cast<uint64_t>(voice->loop.rate) * static_cast<uint64_t>(rate) << 16) /
                    static_cast<uint64_t>(outRate);
    // Wrapping by the whole length keeps the fraction. A 22050 Hz loop at rate 65536 into 44100 Hz
    // steps by 2^31, half a sample.
    voice->phase %= length << 32;
    return static_cast<int32_t>(value * voice->gain / kOne);
}

void RaceSynth::Render(int32_t* out, size_t count, int rate, int channels) {
    // Without loops out is left as it is, and neither gains nor rate glide.
    if (!HasLoops()) return;
    for (size_t i = 0; i < count; ++i) {
        // The rate glides too, by 1/1024 of the way a sample: a gear change is a quick
        // fall of the note, not a jump.
        engineRate_ += (targets_.engineRate - engineRate_) / 1024;
        int32_t value = Next(&engine_, engineRate_, targets_.engineGain, rate);
        // Tyres and scrape play at their own speed (65536 is 1.0); only their gains change.
        value += Next(&tyres_, 65536, targets_.tyresGain, rate);
        value += Next(&scrape_, 65536, targets_.scrapeGain, rate);
        for (int c = 0; c < channels; ++c) out[i * static_cast<size_t>(channels) + c] += value;
    }
}

bool LoadRaceLoops(const std::string& appDir, RaceSynth* synth, std::string* error) {
    // Filled here first and handed over after the third has loaded, so a failure leaves the synth
    // as it was.
    SoundLoop loops[3];
    const char* names[3] = {kEngineLoop, kTyresLoop, kScrapeLoop};
    for (int i = 0; i < 3; ++i) {
        const std::string path = appDir + "/" + names[i];
        std::vector<uint8_t> bytes;
        WavClip clip;
        std::string reason;
        if (ReadInputFile(path, InputKind::kWav, &bytes, &reason) &&
            DecodeWav(std::move(bytes), &clip, &reason)) {
            // An empty reason is what the test below takes for success.
            reason.clear();
        }
        if (!reason.empty() || clip.frames == 0) {
            *error = path + ": " + (reason.empty() ? "no samples" : reason) + "; the race is silent";
            return false;
        }
        loops[i].rate = clip.rate;
        loops[i].samples.resize(clip.frames);
        for (uint32_t f = 0; f < clip.frames; ++f) {
            int32_t sum = 0;
            for (int c = 0; c < clip.channels; ++c) sum += clip.samples[f * clip.channels + c];
            loops[i].samples[f] = static_cast<int16_t>(sum / clip.channels);
        }
    }
    synth->SetLoops(loops[0], loops[1], loops[2]);
    return true;
}

}  // namespace zvsim
