// SPDX-License-Identifier: MIT
// The simulator's media layer: IMediaUtil / IMedia over SDL2_mixer. A clip is a WAV named
// relative to the app folder ("assets/3.wav"). Its end is a function of the simulator's
// clock (start uptime + clip length), delivered once as (MM_CMD_PLAY, MM_STATUS_DONE) by
// Pump() on the loop thread, never from the audio thread; releasing or stopping a clip
// cancels it. Muted, or without an audio device, clips play silently and end the same way.
// Optionally every clip is also mixed offline, sample-accurately on the same clock, into a
// WAV file (RenderTo), so headless runs can check what was heard and when.
// Wiring: Init before the module loads (--mute, --verbose -> SetVerbose, --audio-out ->
// RenderTo); the shell's create-instance of AEECLSID_MEDIAUTIL -> CreateMediaUtil; the
// loop calls Pump after each timer or event dispatch; Release after the module is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AEEMedia.h"
#include "sim/sound/RaceSound.h"

namespace zvsim {

struct PlayLogEntry {
    std::string name;      // as the module gave it, e.g. "assets/3.wav"
    uint32_t uptimeMs;     // simulator uptime when Play was called
};

class AudioSystem {
public:
    using Clock = std::function<uint32_t()>;   // the simulator's uptime in milliseconds

    // Sample rate of the offline render (16-bit mono).
    static constexpr int kRenderRate = 44100;

    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the audio device unless mute; without a device clips play silently. Always
    // succeeds once the app folder is given; returns false only for a second Init.
    bool Init(const std::string& appDir, Clock clock, bool mute);
    // Finishes the render file, halts sound, closes the device. Safe to run twice.
    void Release();

    // A media utility with one reference (the shell's create-instance for
    // AEECLSID_MEDIAUTIL), or null before Init.
    IMediaUtil* CreateMediaUtil();

    // Delivers the end notifications now due, in end-time order, and advances the
    // offline render to the clock. Call on the loop thread, outside any module call.
    void Pump();
    // Uptime at which the next notification falls due, or false when none is pending.
    bool NextDueMs(uint32_t* dueMs) const;

    // Offline render: mix every clip played from now on into a 16-bit mono WAV at
    // kRenderRate. Frame f holds uptime f * 1000 / kRenderRate ms. False with *error
    // ("out.wav: cannot create: ...") when the file cannot be created. The file is
    // there, complete, after Release (or FinishRender), and not at all when a write
    // failed.
    bool RenderTo(const std::string& path, std::string* error);
    // Mixes up to uptime nowMs (Pump does this with the clock's time).
    void Advance(uint32_t nowMs);
    // Mixes to the end of the last clip, writes the header and puts the file in place.
    // False when any write, the close or the rename failed; RenderFailure says why.
    bool FinishRender();
    // "out.wav: cannot write: No space left on device", or empty.
    const std::string& RenderFailure() const;

    // Every Play so far, in order; with verbose each is also printed as it happens:
    // "zorvane: media: play assets/3.wav at 4089 ms".
    const std::vector<PlayLogEntry>& PlayLog() const;
    void SetVerbose(bool verbose);

    // Whether the module asked for a clip of this name, whether or not it could be made
    // (the game asks for its result sound when a race is finished).
    bool WasRequested(const std::string& name) const;

    // Fault injection: create-media of this name fails from now on.
    void Hide(const std::string& name);

    // Whether a real device is playing the clips (false when muted or none opened).
    bool DeviceOpen() const;
    // The device's loudness, 0 to 100 per cent; muted keeps the volume for unmuting.
    // Neither changes when clips end or what the offline mix holds.
    void SetVolume(int percent);
    void SetMuted(bool muted);
    // The race's own sound (engine, tyres, wall) from the app folder's loops, on the device
    // and in the offline mix. False with *error when a loop cannot be read (silent then).
    bool StartRaceSound(std::string* error);
    // What it sounds like from now on (after a frame, from the race status).
    void SetRaceSound(const RaceSoundTargets& targets);
    // Holds the device's sound while the game is paused, and lets it go on.
    void PauseDevice(bool paused);
    // Media objects alive (tests and the exit check).
    size_t LiveMedia() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;   // shared with the media objects, which may outlive us
};

}  // namespace zvsim
