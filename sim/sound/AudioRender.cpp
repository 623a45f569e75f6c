// SPDX-License-Identifier: MIT
// --audio-out: the offline mix as a 16-bit mono WAV file, written as the clock moves
// into a temporary and completed (header and the tails of the last clips) and renamed
// into place when the system is released.
#include <algorithm>
#include <memory>

#include "common/LittleEndian.h"
#include "sim/sound/AudioInternal.h"

namespace zvsim {

bool AudioSystem::RenderTo(const std::string& path, std::string* error) {
    if (impl_->render != nullptr) {
        *error = path + ": the render file is already open";
        return false;
    }
    auto file = std::make_unique<OutputFile>();
    if (!file->Open(path, error)) {
        return false;
    }
    impl_->render = std::move(file);
    impl_->renderFailure.clear();
    // A file gets its header again at the end, with the length; a stream (a FIFO, a
    // device) cannot go back and gets the header of a WAV of unknown length now, as
    // streaming writers give it.
    impl_->renderStream = IsSpecialOutput(path);
    uint8_t header[kWavHeaderSize] = {};
    if (impl_->renderStream) {
        WriteWavHeader(header, kRenderRate, 0xFFFFFFFFu);
        PutLe32(header + 4, 0xFFFFFFFFu);
    }
    impl_->render->Write(header, sizeof(header));
    // Frames count from uptime 0, so a frame's number tells when it was heard.
    impl_->framesWritten = 0;
    return true;
}

void AudioSystem::Advance(uint32_t nowMs) {
    impl_->Mix(MsToFrame(nowMs));
}

const std::string& AudioSystem::RenderFailure() const {
    return impl_->renderFailure;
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
    if (!s.renderStream && s.render->Seek(0)) s.render->Write(header, sizeof(header));
    // Committed only whole: a failed write leaves no partial WAV behind.
    const bool ok = s.render->Commit(&s.renderFailure);
    s.render.reset();
    s.voices.clear();
    return ok;
}

}  // namespace zvsim
