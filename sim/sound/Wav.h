// SPDX-License-Identifier: MIT
// The WAV format as the media layer reads and writes it: RIFF/WAVE with PCM samples of
// 8 or 16 bits, one or two channels, in; 16-bit mono, out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// A WAV file decoded to interleaved 16-bit samples.
struct WavClip {
    int rate = 0;
    int channels = 0;
    uint32_t frames = 0;
    std::vector<int16_t> samples;
    std::vector<uint8_t> fileBytes;   // the file as read, for SDL_mixer
};

// False with *reason ("not a WAV file", "chunk runs past the end of the file", ...).
bool DecodeWav(std::vector<uint8_t> bytes, WavClip* out, std::string* reason);

constexpr size_t kWavHeaderSize = 44;
// The header of a 16-bit mono PCM file at rate holding dataBytes of samples.
void WriteWavHeader(uint8_t* header, int rate, uint32_t dataBytes);

}  // namespace zvsim
