// SPDX-License-Identifier: MIT
// Clips over Web Audio (see WebAudio.h). The browser side keeps one decoded buffer per
// file, in Module.zvSounds, filled before the game starts; a clip's length comes from
// there, so its end is known on the host's clock whether or not anything is heard.
#include "web/host/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sim/files/SafePath.h"

// Length in milliseconds of a decoded file, or -1 when the browser could not decode it.
EM_JS(int, zv_sound_length_ms, (const char* name), {
    var s = Module.zvSounds && Module.zvSounds[UTF8ToString(name)];
    return s ? s.ms : -1;
});

EM_JS(void, zv_sound_play, (int id, const char* name), {
    var s = Module.zvSounds && Module.zvSounds[UTF8ToString(name)];
    var ctx = Module.zvAudioContext;
    if (!s || !ctx || ctx.state !== 'running') return;
    var node = ctx.createBufferSource();
    node.buffer = s.buffer;
    node.connect(Module.zvGain || ctx.destination);
    node.start();
    Module.zvPlaying = Module.zvPlaying || {};
    Module.zvPlaying[id] = node;
    node.onended = function() { if (Module.zvPlaying[id] === node) delete Module.zvPlaying[id]; };
});

EM_JS(void, zv_sound_stop, (int id), {
    var node = Module.zvPlaying && Module.zvPlaying[id];
    if (!node) return;
    delete Module.zvPlaying[id];
    try { node.stop(); } catch (e) {}
});

// The race's own loops (engine, tyres, wall), started while the race asks for any of them
// and sound is on, each through a gain of its own into the one gain all sound passes; the
// gains and the engine's rate glide toward what each frame asks, as the desktop's mixer
// glides them. Module.zvRaceSound() tells the page's tests what plays.
EM_JS(void, zv_race_sound, (double engineRate, double engine, double tyres, double scrape), {
    var ctx = Module.zvAudioContext;
    var loops = Module.zvRaceLoops = Module.zvRaceLoops || {};
    var wanted = {engine: [engine, engineRate], tyres: [tyres, 1], scrape: [scrape, 1]};
    var on = ctx && !Module.zvMuted && (engine > 0 || tyres > 0 || scrape > 0);
    if (!on) {
        Module.zvStopRaceLoops();
        return;
    }
    Object.keys(wanted).forEach(function(name) {
        var want = wanted[name], loop = loops[name];
        if (!loop) {
            var sound = Module.zvSounds && Module.zvSounds['assets/' + name + '.wav'];
            if (!sound) return;
            loop = {node: ctx.createBufferSource(), gain: ctx.createGain()};
            loop.node.buffer = sound.buffer;
            loop.node.loop = true;
            loop.node.playbackRate.value = want[1];
            loop.gain.gain.value = 0;
            loop.node.connect(loop.gain);
            loop.gain.connect(Module.zvGain || ctx.destination);
            loop.node.start();
            loops[name] = loop;
        }
        // Some 6 ms for a gain and 23 ms for the note, the desktop mixer's glides.
        loop.gain.gain.setTargetAtTime(want[0], ctx.currentTime, 0.006);
        loop.node.playbackRate.setTargetAtTime(want[1], ctx.currentTime, 0.023);
        loop.asked = {gain: want[0], rate: want[1]};
    });
});

EM_JS(void, zv_sound_open, (), {
    Module.zvStopRaceLoops = function() {
        var loops = Module.zvRaceLoops || {};
        Object.keys(loops).forEach(function(name) {
            try { loops[name].node.stop(); } catch (e) {}
            loops[name].node.disconnect();
            loops[name].gain.disconnect();
        });
        Module.zvRaceLoops = {};
    };
    // Read only: the loops playing, what each frame asked of them, and the gain all sound
    // passes (0 while muted).
    Module.zvRaceSound = function() {
        var loops = Module.zvRaceLoops || {}, out = {};
        Object.keys(loops).forEach(function(name) {
            out[name] = {gain: loops[name].asked.gain, rate: loops[name].asked.rate};
        });
        return {context: Module.zvAudioContext ? Module.zvAudioContext.state : 'none',
                volume: Module.zvGain ? Module.zvGain.gain.value : null, loops: out};
    };
});

EM_JS(void, zv_sound_unlock, (), {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    if (!Module.zvAudioContext) {
        try { Module.zvAudioContext = new AC(); } catch (e) { return; }
        Module.zvGain = Module.zvAudioContext.createGain();
        Module.zvGain.gain.value = Module.zvMuted ? 0 : Module.zvVolume;
        Module.zvGain.connect(Module.zvAudioContext.destination);
    }
    if (Module.zvAudioContext.state !== 'running' && !Module.zvAudioPaused) Module.zvAudioContext.resume();
});

// Sound off or on, at the page's volume (0 to 1); muted, the race's loops stop.
EM_JS(void, zv_sound_mute, (int muted, double volume), {
    Module.zvMuted = !!muted;
    Module.zvVolume = volume;
    if (Module.zvGain) Module.zvGain.gain.value = muted ? 0 : volume;
    if (muted && Module.zvStopRaceLoops) Module.zvStopRaceLoops();
});

EM_JS(void, zv_sound_pause, (int paused), {
    Module.zvAudioPaused = !!paused;
    var ctx = Module.zvAudioContext;
    if (!ctx) return;
    if (paused && ctx.state === 'running') ctx.suspend();
    if (!paused && ctx.state === 'suspended') ctx.resume();
});

namespace zvweb {

struct WebAudio::Clip {
    IMedia iface;
    WebAudio* owner;
    uint32_t id;
    uint32_t refs;
    std::string name;
    uint32_t lengthMs;
    bool playing;
    uint64_t endMs;
    PFNMEDIANOTIFY callback;
    void* user;
};

namespace {

WebAudio::Clip* AsClip(IMedia* self) { return reinterpret_cast<WebAudio::Clip*>(self); }

uint32_t ClipAddRef(IMedia* self) { return ++AsClip(self)->refs; }
uint32_t ClipRelease(IMedia* self) {
    WebAudio::Clip* c = AsClip(self);
    if (--c->refs != 0) return c->refs;
    c->owner->Forget(c);
    return 0;
}
int ClipRegisterNotify(IMedia* self, PFNMEDIANOTIFY cb, void* user) {
    AsClip(self)->callback = cb;
    AsClip(self)->user = user;
    return AEE_SUCCESS;
}
int ClipPlay(IMedia* self) { return AsClip(self)->owner->Play(AsClip(self)); }
int ClipStop(IMedia* self) { return AsClip(self)->owner->Stop(AsClip(self)); }

const IMediaVtbl kClipVtbl = {ClipAddRef, ClipRelease, ClipRegisterNotify, ClipPlay, ClipStop};

struct Util {
    IMediaUtil iface;
    WebAudio* owner;
    uint32_t refs;
};

uint32_t UtilAddRef(IMediaUtil* self) { return ++reinterpret_cast<Util*>(self)->refs; }
uint32_t UtilRelease(IMediaUtil* self) {
    Util* u = reinterpret_cast<Util*>(self);
    if (--u->refs != 0) return u->refs;
    delete u;
    return 0;
}
int UtilCreateMedia(IMediaUtil* self, AEEMediaData* data, IMedia** out) {
    if (!out) return EFAILED;
    *out = nullptr;
    if (!data || data->clsData != MMD_FILE_NAME || !data->pData) return EFAILED;
    return reinterpret_cast<Util*>(self)->owner->Create(static_cast<const char*>(data->pData), out);
}

const IMediaUtilVtbl kUtilVtbl = {UtilAddRef, UtilRelease, UtilCreateMedia};

}  // namespace

void WebAudio::Open(std::function<uint64_t()> uptimeMs) {
    clock_ = std::move(uptimeMs);
    zv_sound_open();
    zv_sound_mute(muted_ ? 1 : 0, volume_ / 100.0);
}

// Every clip stops; the module has released its media by now. The race's loops stop
// with the applet.
void WebAudio::Release() {
    for (const auto& item : media_) zv_sound_stop(static_cast<int>(item.first));
    SetRaceSound(zvsim::RaceSoundTargets{});
}

IMediaUtil* WebAudio::CreateMediaUtil() {
    Util* u = new (std::nothrow) Util{{&kUtilVtbl}, this, 1};
    return u ? &u->iface : nullptr;
}

int WebAudio::Create(const char* name, IMedia** out) {
    std::string reason;
    if (!zvsim::CheckName(name, zvsim::NameRule::kRelativePath, &reason)) {
        emscripten_log(EM_LOG_CONSOLE, "zorvane: media: %s: %s", name, reason.c_str());
        return EFAILED;
    }
    const int length = zv_sound_length_ms(name);
    if (length < 0) {
        emscripten_log(EM_LOG_CONSOLE, "zorvane: media: %s: not a sound of the app folder", name);
        return EFAILED;
    }
    Clip* c = new (std::nothrow) Clip{{&kClipVtbl}, this, nextId_++, 1, name,
                                      static_cast<uint32_t>(length), false, 0, nullptr, nullptr};
    if (!c) return ENOMEMORY;
    media_[c->id] = c;
    *out = &c->iface;
    return AEE_SUCCESS;
}

int WebAudio::Play(Clip* c) {
    if (c->playing) return EFAILED;
    c->playing = true;
    c->endMs = clock_() + c->lengthMs;
    if (!muted_) zv_sound_play(static_cast<int>(c->id), c->name.c_str());
    return AEE_SUCCESS;
}

int WebAudio::Stop(Clip* c) {
    if (c->playing) {
        c->playing = false;
        zv_sound_stop(static_cast<int>(c->id));
    }
    return AEE_SUCCESS;
}

void WebAudio::Forget(Clip* c) {
    zv_sound_stop(static_cast<int>(c->id));
    media_.erase(c->id);
    delete c;
}

void WebAudio::Pump() {
    const uint64_t now = clock_();
    // Collect first: a callback may release any clip, including ones due in this pump.
    std::vector<std::pair<uint64_t, uint32_t>> due;
    for (const auto& item : media_) {
        if (item.second->playing && item.second->endMs <= now) {
            due.push_back({item.second->endMs, item.first});
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& item : due) {
        auto found = media_.find(item.second);
        if (found == media_.end() || !found->second->playing) continue;
        Clip* c = found->second;
        c->playing = false;
        if (!c->callback) continue;
        AEEMediaCmdNotify notify{&c->iface, MM_CMD_PLAY, 0, MM_STATUS_DONE, nullptr, 0};
        c->callback(c->user, &notify);
    }
}

bool WebAudio::NextDueMs(uint64_t* dueMs) const {
    bool any = false;
    for (const auto& item : media_) {
        if (!item.second->playing) continue;
        if (!any || item.second->endMs < *dueMs) *dueMs = item.second->endMs;
        any = true;
    }
    return any;
}

void WebAudio::SetMuted(bool muted) {
    muted_ = muted;
    zv_sound_mute(muted ? 1 : 0, volume_ / 100.0);
}

void WebAudio::SetVolume(int percent) {
    volume_ = std::clamp(percent, 0, 100);
    zv_sound_mute(muted_ ? 1 : 0, volume_ / 100.0);
}

void WebAudio::SetRaceSound(const zvsim::RaceSoundTargets& targets) {
    const double one = zvsim::kRaceSoundOne;
    zv_race_sound(targets.engineRate / 65536.0, targets.engineGain / one, targets.tyresGain / one,
                  targets.scrapeGain / one);
}

void WebAudio::SetPaused(bool paused) { zv_sound_pause(paused ? 1 : 0); }

void WebAudio::Unlock() { zv_sound_unlock(); }

}  // namespace zvweb
