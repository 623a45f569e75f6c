// SPDX-License-Identifier: MIT
// The offline mix: every clip played, at the render rate in integers, laid on the
// simulator's clock sample by sample, so every machine mixes the same bytes.
#include <algorithm>

#include "sim/sound/AudioInternal.h"

namespace zvsim {
namespace {

// The clip as mono at the render rate, by linear interpolation in integers.
std::vector<int16_t> ToRenderRate(const WavClip& clip, int rate) {
    std::vector<int32_t> mono(clip.frames);
    for (uint32_t i = 0; i < clip.frames; ++i) {
        int32_t sum = 0;
        for (int c = 0; c < clip.channels; ++c) {
            sum += clip.samples[static_cast<size_t>(i) * clip.channels + c];
        }
        // The channel average fits 16 bits again. Division drops the fraction toward zero, so a
        // pair summing to -3 becomes -1.
        mono[i] = sum / clip.channels;
    }
    // An empty clip must leave here: below, clip.frames - 1 would wrap to the largest unsigned
    // value and index past mono.
    if (clip.frames == 0) {
        return {};
    }
    // Rounds up so the clip's last part frame is kept: 3 frames at 2000 Hz, rendered at 3000, are
    // 4.5 frames and become 5.
    const uint64_t outFrames =
        (static_cast<uint64_t>(clip.frames) * rate + clip.rate - 1) / clip.rate;
    std::vector<int16_t> out(outFrames);
    for (uint64_t j = 0; j < outFrames; ++j) {
        // Position counts in source frames times the render rate, so no rounding error builds up
        // along the clip. From 2000 Hz to 3000, j = 1 gives 2000: index 0, fraction 2000 of 3000.
        const uint64_t position = j * static_cast<uint64_t>(clip.rate);
        const uint64_t index = position / rate;
        const int64_t fraction = static_cast<int64_t>(position % rate);
        const int32_t a = mono[std::min<uint64_t>(index, clip.frames - 1)];
        // Past the last source frame both neighbours are that frame, so the tail holds its value.
        const int32_t b = mono[std::min<uint64_t>(index + 1, clip.frames - 1)];
        out[j] = static_cast<int16_t>(a + (static_cast<int64_t>(b - a) * fraction) / rate);
    }
    return out;
}

}  // namespace

// The converted samples stay on the media, so playing it again skips the conversion. Without an
// open render there is nothing to mix and no voice is kept.
void AudioSystem::Impl::AddVoice(AudioMedia* m) {
    if (render == nullptr) return;
    if (!m->renderPcm) {
        m->renderPcm = std::make_shared<const std::vector<int16_t>>(
            ToRenderRate(*m->clip, kRenderRate));
    }
    const uint64_t start = MsToFrame(Now());
    voices.push_back({m->renderPcm, start, start + m->renderPcm->size(), m->id});
}

// Shortens this media's sounding voices to end now. A voice that has yet to start ends at its own
// start, which keeps endFrame from falling below startFrame.
void AudioSystem::Impl::Cut(AudioMedia* m) {
    const uint64_t now = MsToFrame(Now());
    for (RenderVoice& voice : voices) {
        if (voice.id == m->id && voice.endFrame > now) {
            voice.endFrame = std::max(now, voice.startFrame);
        }
    }
}

void AudioSystem::Impl::Mix(uint64_t targetFrame) {
    if (render == nullptr) {
        return;
    }
    constexpr uint64_t kChunk = 4096;
    int32_t mix[kChunk];
    uint8_t bytes[kChunk * 2];
    while (framesWritten < targetFrame) {
        const uint64_t count = std::min(kChunk, targetFrame - framesWritten);
        std::fill(mix, mix + count, 0);
        for (const RenderVoice& voice : voices) {
            const uint64_t from = std::max(voice.startFrame, framesWritten);
            // The voice's overlap with this chunk; when the two do not meet, from is not below to
            // and the loop adds nothing.
            const uint64_t to = std::min(voice.endFrame, framesWritten + count);
            for (uint64_t f = from; f < to; ++f) {
                mix[f - framesWritten] += (*voice.pcm)[f - voice.startFrame];
            }
        }
        // The synth adds to the clips' sums before the gain, so volume and mute act on both.
        if (raceSound) renderSynth.Render(mix, count, kRenderRate, 1);
        // The player's loudness: the volume in per cent, nothing while muted.
        const int32_t gain = muted ? 0 : volume;
        for (uint64_t i = 0; i < count; ++i) {
            // Clamped only after the gain: a sum of 40000 at volume 50 comes out as 20000, at 100
            // as 32767.
            const int32_t v = std::clamp(mix[i] * gain / 100, -32768, 32767);
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
        render->Write(bytes, 2 * count);
        framesWritten += count;
        // Pruned after framesWritten has moved on, so a voice goes only when its last frame is
        // written.
        voices.erase(std::remove_if(voices.begin(), voices.end(),
                                    [this](const RenderVoice& v) { return v.endFrame <= framesWritten; }),
                     voices.end());
    }
}

}  // namespace zvsim
