// SPDX-License-Identifier: MIT
// The clip recipes. Countdown beeps are short and identical so that the rhythm reads;
// GO is an octave up and longer; the jingles climb and fall a major arpeggio.
#include "tools/sounds/Synth.h"

#include <algorithm>
#include <cmath>

namespace zvsound {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAttack = 0.012;    // seconds: quick, but no click
constexpr double kRelease = 0.040;   // seconds: fade to exact zero
constexpr double kPeak = 0.70;       // about -3 dBFS, headroom for the mixer

// Harmonic weights: a bright, slightly hollow tone (odd harmonics a little stronger).
constexpr double kHarmonics[] = {1.0, 0.35, 0.28, 0.10, 0.08, 0.03};

double Envelope(double t, double length) {
    if (t < 0.0 || t >= length) return 0.0;
    // Raised-cosine edges: no corner in the envelope, so no broadband click.
    const double attack = t < kAttack ? 0.5 - 0.5 * std::cos(kPi * t / kAttack) : 1.0;
    // Decay to 55 % over about a quarter second, then hold.
    const double body = 0.55 + 0.45 * std::exp(-t / 0.25);
    const double tail = length - t;
    const double release = tail < kRelease ? 0.5 - 0.5 * std::cos(kPi * tail / kRelease) : 1.0;
    return attack * body * release;
}

void AddNote(const Note& note, std::vector<double>* samples) {
    const size_t first = static_cast<size_t>(std::lround(note.start * kSampleRate));
    const size_t count = static_cast<size_t>(std::lround(note.length * kSampleRate));
    double phase = 0.0;   // in cycles of the fundamental, integrated so bends stay smooth
    for (size_t i = 0; i < count && first + i < samples->size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double progress = t / note.length;
        const double wobble = 1.0 + note.vibrato * std::sin(2.0 * kPi * 5.5 * t);
        const double frequency = note.frequency * std::pow(note.bend, progress) * wobble;
        phase += frequency / kSampleRate;
        double value = 0.0;
        for (size_t h = 0; h < sizeof(kHarmonics) / sizeof(kHarmonics[0]); ++h) {
            const double harmonic = static_cast<double>(h + 1);
            if (frequency * harmonic >= kSampleRate * 0.45) break;   // keep below Nyquist
            value += kHarmonics[h] * std::sin(2.0 * kPi * harmonic * phase);
        }
        (*samples)[first + i] += note.level * Envelope(t, note.length) * value;
    }
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

std::vector<double> Render(const std::vector<Note>& notes, double seconds, double peak) {
    std::vector<double> samples(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0);
    for (const Note& note : notes) AddNote(note, &samples);
    double largest = 0.0;
    for (double s : samples) largest = std::max(largest, std::fabs(s));
    if (largest > 0.0) {
        for (double& s : samples) s *= peak / largest;
    }
    if (!samples.empty()) {
        samples.front() = 0.0;
        samples.back() = 0.0;
    }
    return samples;
}

std::vector<std::string> ClipNames() {
    return {"3.wav", "2.wav", "1.wav", "go.wav", "win.wav", "lose.wav"};
}

std::vector<double> MakeClip(const std::string& name) {
    if (name == "3.wav" || name == "2.wav" || name == "1.wav") {
        // A5 beep, a quarter second.
        return Render({{0.0, 0.25, Midi(81), 1.0, 1.0, 0.0}}, 0.25, kPeak);
    }
    if (name == "go.wav") {
        // A6 with a fifth below it for body, 0.7 s, a touch of vibrato toward the end.
        return Render({{0.0, 0.70, Midi(93), 1.0, 1.0, 0.004},
                       {0.0, 0.70, Midi(86), 0.45, 1.0, 0.004}},
                      0.70, kPeak);
    }
    if (name == "win.wav") {
        // C5 E5 G5 C6 climbing, then a held C6 major chord.
        std::vector<Note> notes;
        const int climb[] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i) {
            notes.push_back({0.15 * i, 0.20, Midi(climb[i]), 0.9, 1.0, 0.0});
        }
        notes.push_back({0.60, 0.90, Midi(84), 1.0, 1.0, 0.005});
        notes.push_back({0.60, 0.90, Midi(88), 0.6, 1.0, 0.005});
        notes.push_back({0.60, 0.90, Midi(91), 0.5, 1.0, 0.005});
        return Render(notes, 1.50, kPeak);
    }
    if (name == "lose.wav") {
        // G4 F#4 F4 stepping down, then E4 sagging a semitone with a slow wobble.
        std::vector<Note> notes;
        const int fall[] = {67, 66, 65};
        for (int i = 0; i < 3; ++i) {
            notes.push_back({0.30 * i, 0.28, Midi(fall[i]), 1.0, 1.0, 0.0});
        }
        notes.push_back({0.90, 0.60, Midi(64), 1.0, std::pow(2.0, -1.0 / 12.0), 0.012});
        return Render(notes, 1.50, kPeak);
    }
    return {};
}

std::vector<std::string> LoopNames() { return {"engine.wav", "tyres.wav", "scrape.wav"}; }

namespace {

// A fixed little generator, so the loops are the same bytes on every machine.
class Random {
public:
    double Next() {   // 0..1
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

private:
    uint64_t state_ = 0x5A0E7A3Eull;
};

// One partial of k whole cycles over the loop (frequency k / kLoopSeconds), so the
// loop stays periodic whatever is added to it.
void AddPartial(std::vector<double>* loop, int k, double amplitude, double phase) {
    const double step = 2.0 * kPi * k / static_cast<double>(loop->size());
    for (size_t i = 0; i < loop->size(); ++i) {
        (*loop)[i] += amplitude * std::sin(step * static_cast<double>(i) + phase);
    }
}

void Normalise(std::vector<double>* loop, double peak) {
    double largest = 0.0;
    for (double v : *loop) largest = std::max(largest, std::fabs(v));
    if (largest > 0.0) {
        for (double& v : *loop) v *= peak / largest;
    }
}

int Cycles(double frequency) { return static_cast<int>(std::lround(frequency * kLoopSeconds)); }

}  // namespace

std::vector<double> MakeLoop(const std::string& name) {
    const size_t length = static_cast<size_t>(std::lround(kLoopSeconds * kLoopRate));
    std::vector<double> loop(length, 0.0);
    Random random;
    const int top = Cycles(kLoopRate * 0.45);   // below Nyquist
    if (name == "engine.wav") {
        // The firing note with harmonics falling off, odd ones a little stronger; a
        // half-order rumble under it (the cylinders do not fire quite alike); a breath of
        // intake noise from 300 Hz to 2 kHz.
        const int firing = Cycles(kEngineLoopRpm / 30.0);
        AddPartial(&loop, firing / 2, 0.40, 0.0);
        for (int h = 1; firing * h < top && h <= 30; ++h) {
            const double level = 1.0 / (1.0 + 0.25 * (h - 1) * (h - 1)) * (h % 2 ? 1.15 : 1.0);
            AddPartial(&loop, firing * h, level, 2.0 * kPi * random.Next());
        }
        for (int k = Cycles(300); k < Cycles(2000); ++k) {
            AddPartial(&loop, k, 0.012, 2.0 * kPi * random.Next());
        }
        Normalise(&loop, 0.8);
    } else if (name == "tyres.wav") {
        // A squeal: a narrow band of noise round 1.15 kHz with a whine in it, and a
        // weaker band an octave up.
        for (int k = Cycles(950); k < Cycles(1400); ++k) {
            const double f = k / kLoopSeconds;
            const double level = std::exp(-std::pow((f - 1150.0) / 120.0, 2.0));
            AddPartial(&loop, k, level * (0.6 + 0.4 * random.Next()), 2.0 * kPi * random.Next());
        }
        AddPartial(&loop, Cycles(1150), 2.5, 0.0);
        for (int k = Cycles(2200); k < Cycles(2500) && k < top; ++k) {
            AddPartial(&loop, k, 0.25 * random.Next(), 2.0 * kPi * random.Next());
        }
        Normalise(&loop, 0.7);
    } else if (name == "scrape.wav") {
        // Grinding: noise from 150 Hz up, falling off as 1/f, rattled at 25 Hz (the loop
        // holds whole rattles).
        for (int k = Cycles(150); k < top; ++k) {
            const double f = k / kLoopSeconds;
            AddPartial(&loop, k, (0.5 + random.Next()) * 150.0 / f, 2.0 * kPi * random.Next());
        }
        const double rattle = 2.0 * kPi * Cycles(25) / static_cast<double>(length);
        for (size_t i = 0; i < length; ++i) {
            loop[i] *= 0.65 + 0.35 * std::sin(rattle * static_cast<double>(i));
        }
        Normalise(&loop, 0.7);
    } else {
        return {};
    }
    return loop;
}

std::vector<uint8_t> EncodeWav(const std::vector<double>& samples, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    auto put16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&out](const char* text) { out.insert(out.end(), text, text + 4); };
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);                 // PCM format chunk size
    put16(1);                  // PCM
    put16(1);                  // one channel
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * 2);    // bytes per second
    put16(2);                  // bytes per frame
    put16(16);                 // bits per sample
    tag("data");
    put32(dataBytes);
    for (double s : samples) {
        const double clamped = std::max(-1.0, std::min(1.0, s));
        const long value = std::lround(clamped * 32767.0);
        put16(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(value))));
    }
    return out;
}

}  // namespace zvsound
