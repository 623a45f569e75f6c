// SPDX-License-Identifier: MIT
// The WAV reader of the media layer: any bytes. A clip it takes is PCM of one or two
// channels at a rate it can play, with exactly frames * channels samples, all of them
// inside the file. And what the offline render writes (its header and 16-bit samples)
// reads back as the same samples: the input taken as samples.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sim/sound/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvsim::WavClip clip;
    std::string reason;
    if (zvsim::DecodeWav(std::vector<uint8_t>(data, data + size), &clip, &reason)) {
        if (clip.channels < 1 || clip.channels > 2 || clip.rate < 1000 || clip.rate > 192000 ||
            clip.samples.size() != static_cast<size_t>(clip.frames) * clip.channels ||
            clip.samples.size() > size || clip.fileBytes.size() != size) {
            std::fprintf(stderr, "fuzz_wav: a clip of %d channels at %d Hz, %u frames, %zu "
                         "samples from %zu bytes\n", clip.channels, clip.rate, clip.frames,
                         clip.samples.size(), size);
            std::abort();
        }
    }
    // The render's own format, round trip.
    const size_t count = size / 2;
    std::vector<uint8_t> file(zvsim::kWavHeaderSize + 2 * count);
    zvsim::WriteWavHeader(file.data(), 22050, static_cast<uint32_t>(2 * count));
    if (count > 0) std::memcpy(file.data() + zvsim::kWavHeaderSize, data, 2 * count);
    zvsim::WavClip back;
    if (!zvsim::DecodeWav(file, &back, &reason) || back.channels != 1 || back.rate != 22050 ||
        back.frames != count) {
        std::fprintf(stderr, "fuzz_wav: the render's file of %zu samples reads back wrong: %s\n",
                     count, reason.c_str());
        std::abort();
    }
    for (size_t i = 0; i < count; ++i) {
        const int16_t expected = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
        if (back.samples[i] != expected) {
            std::fprintf(stderr, "fuzz_wav: sample %zu reads back as %d, not %d\n", i,
                         back.samples[i], expected);
            std::abort();
        }
    }
    return 0;
}
