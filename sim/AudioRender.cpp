// --audio-out: the offline mix as a 16-bit mono WAV file, written as the clock moves
// and completed (header and the tails of the last clips) when the system is released.
#include <algorithm>

#include "sim/AudioInternal.h"

namespace zvsim {

bool AudioSystem::RenderTo(const std::string& path) {
    if (impl_->render != nullptr) {
        return false;
    }
    impl_->render = std::fopen(path.c_str(), "wb");
    if (impl_->render == nullptr) {
        std::fprintf(stderr, "zorvane: audio: %s: cannot create the render file\n", path.c_str());
        return false;
    }
    impl_->renderPath = path;
    const uint8_t placeholder[kWavHeaderSize] = {};
    std::fwrite(placeholder, 1, sizeof(placeholder), impl_->render);
    // Frames count from uptime 0, so a frame's number tells when it was heard.
    impl_->framesWritten = 0;
    return true;
}

void AudioSystem::Advance(uint32_t nowMs) {
    impl_->Mix(MsToFrame(nowMs));
}

bool AudioSystem::FinishRender() {
    Impl& s = *impl_;
    if (s.render == nullptr) {
        return false;
    }
    uint64_t end = std::max(s.framesWritten, s.initialised ? MsToFrame(s.Now()) : 0);
    for (const RenderVoice& voice : s.voices) {
        end = std::max(end, voice.endFrame);
    }
    s.Mix(end);
    const uint32_t dataBytes = static_cast<uint32_t>(s.framesWritten * 2);
    uint8_t header[kWavHeaderSize];
    WriteWavHeader(header, kRenderRate, dataBytes);
    const bool ok = std::fseek(s.render, 0, SEEK_SET) == 0 &&
                    std::fwrite(header, 1, sizeof(header), s.render) == sizeof(header);
    const bool closed = std::fclose(s.render) == 0;
    s.render = nullptr;
    s.voices.clear();
    if (!ok || !closed) {
        std::fprintf(stderr, "zorvane: audio: %s: cannot write the render file\n",
                     s.renderPath.c_str());
        return false;
    }
    return true;
}

}  // namespace zvsim
