// SPDX-License-Identifier: MIT
// Small additive synthesiser for the game's six sound clips, and the 16-bit PCM WAV
// writer. Everything is deterministic: the same build makes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsound {

constexpr int kSampleRate = 22050;   // mono, 16-bit

// One note: a fundamental with a few harmonics, shaped by an attack, an exponential
// decay toward a sustain level and a release that ends exactly at zero.
struct Note {
    double start;        // seconds from the clip's start
    double length;       // seconds, release included
    double frequency;    // Hz of the fundamental
    double level;        // peak amplitude, 0..1
    double bend;         // frequency change over the note, as a ratio (1 = none)
    double vibrato;      // depth of a 5.5 Hz vibrato, as a ratio (0 = none)
};

// Mixes notes into a clip of the given length; the result is peak-normalised to
// `peak` (0..1) and is silent at its first and last sample.
std::vector<double> Render(const std::vector<Note>& notes, double seconds, double peak);

// The clips of the game, by file name: "3.wav", "2.wav", "1.wav", "go.wav", "win.wav",
// "lose.wav".
std::vector<std::string> ClipNames();
std::vector<double> MakeClip(const std::string& name);

// The race's loops, played over and over by the shell while the car races, by file
// name: "engine.wav" (a four-cylinder's firing note at kEngineLoopRpm, which the shell
// plays faster or slower to follow the rpm), "tyres.wav" (a squeal) and "scrape.wav"
// (metal on the wall). Each is a whole number of every period it holds, so its last
// sample runs on into its first without a click; kLoopRate keeps them small.
constexpr int kLoopRate = 11025;
constexpr double kLoopSeconds = 0.2;
constexpr double kEngineLoopRpm = 3300.0;   // firing at rpm / 30 Hz: 110 Hz
std::vector<std::string> LoopNames();
std::vector<double> MakeLoop(const std::string& name);

// RIFF/WAVE, PCM, one channel, 16 bits, at rate; samples are clamped to -1..1.
std::vector<uint8_t> EncodeWav(const std::vector<double>& samples, int rate = kSampleRate);

}  // namespace zvsound
