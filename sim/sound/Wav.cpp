// SPDX-License-Identifier: MIT
// WAV decoding and the header of the offline render.
#include "sim/sound/Wav.h"

#include <cstring>

#include "common/LittleEndian.h"

namespace zvsim {

// RIFF/WAVE with PCM samples of 8 or 16 bits, one or two channels.
bool DecodeWav(std::vector<uint8_t> bytes, WavClip* out, std::string* reason) {
    // These pointers look into bytes, so the buffer must stay in place until the samples have been
    // converted.
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        *reason = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    int bits = 0;
    size_t at = 12;
    // Fewer than 8 bytes left cannot hold a chunk header, so such a tail is ignored.
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        // Held in 64 bits so that body + length cannot wrap before it is compared with size.
        const uint64_t length = ReadLe32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + length > size) {
            *reason = "chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                *reason = "format chunk too short";
                return false;
            }
            const uint8_t* format = data + body;
            uint16_t tag = ReadLe16(format);
            if (tag == 0xFFFE && length >= 26) {
                tag = ReadLe16(format + 24);   // extensible: the sub-format's first two bytes
            }
            out->channels = ReadLe16(format + 2);
            out->rate = static_cast<int>(ReadLe32(format + 4));
            bits = ReadLe16(format + 14);
            // Besides limiting the formats, these checks keep frameBytes, the divisor below, from
            // being zero. By now out already holds the refused channels and rate.
            if (tag != 1 || (bits != 8 && bits != 16) || out->channels < 1 ||
                out->channels > 2 || out->rate < 1000 || out->rate > 192000) {
                *reason = "unsupported WAV encoding (PCM 8 or 16 bits, 1 or 2 channels only)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The size of a frame comes from the format chunk, so the data cannot be split into
            // frames before it.
            if (!haveFormat) {
                *reason = "data before the format chunk";
                return false;
            }
            const uint32_t frameBytes = static_cast<uint32_t>(out->channels * bits / 8);
            // Bytes short of a whole frame are dropped: 10 bytes of 16-bit stereo, 4 a frame, make
            // 2 frames.
            out->frames = static_cast<uint32_t>(length / frameBytes);
            const size_t count = static_cast<size_t>(out->frames) * out->channels;
            out->samples.resize(count);
            const uint8_t* pcm = data + body;
            for (size_t i = 0; i < count; ++i) {
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                out->samples[i] = bits == 8
                    ? static_cast<int16_t>((pcm[i] - 128) * 256)
                    : static_cast<int16_t>(ReadLe16(pcm + 2 * i));
            }
            // Moved last, since pcm still points into the buffer during the loop. The first data
            // chunk ends the reading.
            out->fileBytes = std::move(bytes);
            return true;
        }
        // Chunks start on even offsets, so an odd length has a pad byte: a body at 20 of length 5
        // puts the next chunk at 26.
        at = static_cast<size_t>(body + length + (length & 1));
    }
    *reason = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

void WriteWavHeader(uint8_t* header, int rate, uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 + dataBytes. For 0xFFFFFFFF the sum
    // wraps to 35, which is why RenderTo overwrites this field for a stream.
    PutLe32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    header[20] = 1;   // PCM
    header[21] = 0;
    header[22] = 1;   // mono
    header[23] = 0;
    PutLe32(header + 24, static_cast<uint32_t>(rate));
    // Bytes a second, at 2 bytes a frame: 44100 Hz gives 88200.
    PutLe32(header + 28, static_cast<uint32_t>(rate) * 2);
    header[32] = 2;   // bytes per frame
    header[33] = 0;
    header[34] = 16;  // bits per sample
    header[35] = 0;
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, dataBytes);
}

}  // namespace zvsim
