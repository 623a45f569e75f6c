// SPDX-License-Identifier: MIT
// The media layer: which files make clips, one end notification per played clip on
// Pump only, cancellation by release and stop, the muted and device paths alike, the
// play log, and the offline render's sample-accurate clip starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <SDL_mixer.h>

#include "common/LittleEndian.h"
#include "sim/sound/Audio.h"
#include "tests/simsvc/TestFiles.h"

namespace {

using simtest::ReadBytes;
using simtest::TempDir;
using simtest::WriteBytes;

// Drives the audio layer through its interface tables with generated WAV files and a clock the
// test moves by hand, so that end times are exact numbers. The fixture writes the clips, Start
// opens the system over that folder, Create asks for a clip, and the test moves now and calls
// Pump, which is when handlers run. The handlers append to g_notices, the shared record the
// assertions read. The render tests also read the written mix back and check its samples. Init
// comes before RenderTo, and RenderTo before the clips that belong in the file.
std::vector<uint8_t> MakeWav(uint32_t rate, uint16_t channels, uint16_t bits,
                             const std::vector<int16_t>& samples) {
    std::vector<uint8_t> pcm;
    for (int16_t s : samples) {
        if (bits == 8) {
            // WAV stores 8-bit samples unsigned with silence at 128, so the high byte is shifted
            // up: a sample of 256 gives (256 >> 8) + 128 = 129.
            pcm.push_back(static_cast<uint8_t>((s >> 8) + 128));
        } else {
            zvsim::AppendLe16(&pcm, static_cast<uint16_t>(s));
        }
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 36 more header bytes and the samples. The
    // whole file is this value plus 8.
    zvsim::AppendLe32(&out, static_cast<uint32_t>(36 + pcm.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    zvsim::AppendLe32(&out, 16);
    zvsim::AppendLe16(&out, 1);
    zvsim::AppendLe16(&out, channels);
    zvsim::AppendLe32(&out, rate);
    zvsim::AppendLe32(&out, rate * channels * bits / 8);
    zvsim::AppendLe16(&out, static_cast<uint16_t>(channels * bits / 8));
    zvsim::AppendLe16(&out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    zvsim::AppendLe32(&out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

// One handler call, copied into plain values so that it can be checked after Pump has returned,
// even when the handler released the clip. media is then good for comparing only, not for calls.
struct Notice {
    void* user;
    IMedia* media;
    int cmd;
    int status;
};

std::vector<Notice> g_notices;

void Record(void* user, AEEMediaCmdNotify* notify) {
    g_notices.push_back({user, notify->pIMedia, notify->nCmd, notify->nStatus});
}

// What the game does with the end of a clip: stop it, release it, empty its slot.
void EndClip(void* user, AEEMediaCmdNotify* notify) {
    // user must be the address of the caller's IMedia pointer. The clip is recorded first and
    // released last, inside its own notification, so Pump must not rely on it once the handler
    // returns.
    Record(user, notify);
    notify->pIMedia->pvt->Stop(notify->pIMedia);
    notify->pIMedia->pvt->Release(notify->pIMedia);
    *static_cast<IMedia**>(user) = nullptr;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_notices.clear();
        // 500 ms at 22050 Hz, 250 ms at 44100 Hz of a constant level (easy to find in a render).
        WriteBytes(app / "assets/3.wav", MakeWav(22050, 1, 16, std::vector<int16_t>(11025, 1000)));
        WriteBytes(app / "assets/go.wav", MakeWav(44100, 1, 16, std::vector<int16_t>(11025, 2000)));
        // 1 ms of stereo 8-bit: 44.1 frames round up to a 2 ms clip.
        WriteBytes(app / "assets/odd.wav", MakeWav(44100, 2, 8, std::vector<int16_t>(90, 256)));
        WriteBytes(app / "assets/text.wav", {'h', 'e', 'l', 'l', 'o', '\n'});
        WriteBytes(app / "assets/float.wav", [] {
            // A header that is valid but for its format tag, which starts at byte 20: after RIFF,
            // the size, WAVE, the fmt name and the chunk size, four bytes each.
            std::vector<uint8_t> wav = MakeWav(44100, 1, 16, {1, 2});
            wav[20] = 3;   // IEEE float: not a format the layer plays
            return wav;
        }());
    }
    void TearDown() override {
        if (util != nullptr) {
            util->pvt->Release(util);
        }
        audio.Release();
    }
    // The clock reads now through this on each call, so a test moves time by assigning to it. A
    // failed assertion here ends Start only, not the test that called it.
    void Start(bool mute) {
        ASSERT_TRUE(audio.Init(app.path(), [this] { return now; }, mute));
        util = audio.CreateMediaUtil();
        ASSERT_NE(util, nullptr);
    }
    IMedia* Create(const char* name) {
        AEEMediaData data = {MMD_FILE_NAME, const_cast<char*>(name), 0};
        // A non-null filler: a failed CreateMedia has to store null itself, or the check below
        // sees result and pointer disagree.
        IMedia* media = reinterpret_cast<IMedia*>(1);
        const int result = util->pvt->CreateMedia(util, &data, &media);
        EXPECT_EQ(result == AEE_SUCCESS, media != nullptr) << name;
        return media;
    }

    TempDir app;
    zvsim::AudioSystem audio;
    IMediaUtil* util = nullptr;
    uint32_t now = 1000;
};

TEST_F(AudioTest, CreateMediaNeedsAPlayableWavInsideTheAppFolder) {
    Start(true);
    TempDir outside;
    WriteBytes(outside / "x.wav", MakeWav(22050, 1, 16, {1, 2, 3}));
    // A playable file, refused for its place alone. The string has to live as long as the array
    // that holds its c_str().
    const std::string absolute = outside / "x.wav";
    const char* refused[] = {"assets/missing.wav", "assets/text.wav", "assets/float.wav",
                             "assets", "../x.wav", absolute.c_str(), "assets/../assets/3.wav", ""};
    testing::internal::CaptureStderr();
    for (const char* name : refused) {
        EXPECT_EQ(Create(name), nullptr) << name;
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("zorvane: media: assets/text.wav: not a WAV file"), std::string::npos)
        << messages;
    // Only media given by file name.
    AEEMediaData wrongKind = {1, const_cast<char*>("assets/3.wav"), 0};
    // Starts null and has to stay null. The name is a playable one, so the first refusal comes
    // from the data's kind, and the second from null data.
    IMedia* media = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_NE(util->pvt->CreateMedia(util, &wrongKind, &media), AEE_SUCCESS);
    EXPECT_NE(util->pvt->CreateMedia(util, nullptr, &media), AEE_SUCCESS);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(media, nullptr);
    EXPECT_EQ(audio.LiveMedia(), 0u);
    for (const char* name : {"assets/3.wav", "assets/odd.wav"}) {
        IMedia* clip = Create(name);
        ASSERT_NE(clip, nullptr) << name;
        clip->pvt->Release(clip);
    }
    EXPECT_EQ(audio.LiveMedia(), 0u);
}

TEST_F(AudioTest, HiddenClipCannotBeCreated) {
    Start(true);
    audio.Hide("assets/3.wav");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Create("assets/3.wav"), nullptr);
    testing::internal::GetCapturedStderr();
    IMedia* go = Create("assets/go.wav");
    ASSERT_NE(go, nullptr);
    go->pvt->Release(go);
}

TEST_F(AudioTest, EndArrivesExactlyOnceOnPumpAtStartPlusLength) {
    Start(true);
    IMedia* clip = Create("assets/3.wav");
    ASSERT_NE(clip, nullptr);
    int slot = 0;
    clip->pvt->RegisterNotify(clip, Record, &slot);
    EXPECT_EQ(clip->pvt->Play(clip), AEE_SUCCESS);
    uint32_t due = 0;
    ASSERT_TRUE(audio.NextDueMs(&due));
    // Started at 1000 with a length of 500 ms. The check at 1499 is one millisecond early, and the
    // one at 1600 shows that a late Pump still delivers.
    EXPECT_EQ(due, 1500u);
    now = 1499;
    audio.Pump();
    EXPECT_TRUE(g_notices.empty());
    now = 1600;   // time passes: still nothing until the loop pumps
    EXPECT_TRUE(g_notices.empty());
    audio.Pump();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].user, &slot);
    EXPECT_EQ(g_notices[0].media, clip);
    EXPECT_EQ(g_notices[0].cmd, MM_CMD_PLAY);
    EXPECT_EQ(g_notices[0].status, MM_STATUS_DONE);
    now = 5000;
    audio.Pump();
    audio.Pump();
    EXPECT_EQ(g_notices.size(), 1u);
    EXPECT_FALSE(audio.NextDueMs(&due));
    clip->pvt->Release(clip);
}

TEST_F(AudioTest, TheGamesHandlerEndsAndReleasesTheClip) {
    Start(true);
    IMedia* slot = Create("assets/go.wav");
    ASSERT_NE(slot, nullptr);
    slot->pvt->RegisterNotify(slot, EndClip, &slot);
    slot->pvt->Play(slot);
    now += 250;
    audio.Pump();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(audio.LiveMedia(), 0u);
}

// The ends fall at 1500, 1250 and 1002, and the calls that cancel come at 1100. By then odd.wav is
// already over but not pumped; it has no handler, so the late Pump has nobody to tell.
TEST_F(AudioTest, ReleaseOrStopCancelsTheEnd) {
    Start(true);
    IMedia* released = Create("assets/3.wav");
    IMedia* stopped = Create("assets/go.wav");
    IMedia* silentWithoutHandler = Create("assets/odd.wav");
    ASSERT_TRUE(released && stopped && silentWithoutHandler);
    released->pvt->RegisterNotify(released, Record, nullptr);
    stopped->pvt->RegisterNotify(stopped, Record, nullptr);
    released->pvt->Play(released);
    stopped->pvt->Play(stopped);
    silentWithoutHandler->pvt->Play(silentWithoutHandler);
    now += 100;
    released->pvt->Release(released);
    EXPECT_EQ(stopped->pvt->Stop(stopped), AEE_SUCCESS);
    now += 1000;
    audio.Pump();
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(audio.LiveMedia(), 2u);
    stopped->pvt->Release(stopped);
    silentWithoutHandler->pvt->Release(silentWithoutHandler);
    EXPECT_EQ(audio.LiveMedia(), 0u);
}

// The clip EndAndReleaseOther frees. It is a global because the handler's one user value already
// carries the slot that EndClip empties.
IMedia* g_other = nullptr;

void EndAndReleaseOther(void* user, AEEMediaCmdNotify* notify) {
    EndClip(user, notify);
    if (g_other != nullptr) {
        g_other->pvt->Release(g_other);
        g_other = nullptr;
    }
}

TEST_F(AudioTest, ClipReleasedByAnotherClipsHandlerInTheSamePumpGetsNothing) {
    Start(true);
    IMedia* first = Create("assets/go.wav");    // 250 ms: due first
    IMedia* second = Create("assets/3.wav");    // 500 ms
    ASSERT_TRUE(first && second);
    first->pvt->RegisterNotify(first, EndAndReleaseOther, &first);
    second->pvt->RegisterNotify(second, Record, &second);
    g_other = second;
    first->pvt->Play(first);
    second->pvt->Play(second);
    // The ends are 1250 and 1500, so first's handler frees second while that end is still waiting
    // in the same Pump. A list of due clips taken beforehand and not checked again would lead Pump
    // into a freed object.
    now += 2000;   // both due in one pump
    audio.Pump();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].user, &first);
    EXPECT_EQ(audio.LiveMedia(), 0u);
}

// The clip created and started first ends last, so sorting by creation or by start would fail
// here.
TEST_F(AudioTest, NotificationsComeInEndOrder) {
    Start(true);
    IMedia* longer = Create("assets/3.wav");
    IMedia* shorter = Create("assets/go.wav");
    ASSERT_TRUE(longer && shorter);
    longer->pvt->RegisterNotify(longer, EndClip, &longer);
    shorter->pvt->RegisterNotify(shorter, EndClip, &shorter);
    longer->pvt->Play(longer);
    now += 100;
    shorter->pvt->Play(shorter);   // ends at 1350, before the longer one's 1500
    now += 1000;
    audio.Pump();
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[0].user, &shorter);
    EXPECT_EQ(g_notices[1].user, &longer);
}

TEST_F(AudioTest, PlayingTwiceWhilePlayingIsRefused_ReplayAfterTheEndWorks) {
    Start(true);
    IMedia* clip = Create("assets/go.wav");
    ASSERT_NE(clip, nullptr);
    clip->pvt->RegisterNotify(clip, Record, nullptr);
    EXPECT_EQ(clip->pvt->Play(clip), AEE_SUCCESS);
    // The refused call must leave the running play as it is: the end stays at 1250, and the two
    // accepted plays give two notices, not three.
    EXPECT_NE(clip->pvt->Play(clip), AEE_SUCCESS);
    now += 250;
    audio.Pump();
    EXPECT_EQ(clip->pvt->Play(clip), AEE_SUCCESS);
    now += 250;
    audio.Pump();
    EXPECT_EQ(g_notices.size(), 2u);
    clip->pvt->Release(clip);
}

TEST_F(AudioTest, PlayLogAndVerboseLines) {
    Start(true);
    audio.SetVerbose(true);
    IMedia* clip = Create("assets/3.wav");
    ASSERT_NE(clip, nullptr);
    // Moved after Create, so the logged time can only be that of Play, not the 1000 of creation.
    now = 4089;
    testing::internal::CaptureStderr();
    clip->pvt->Play(clip);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zorvane: media: play assets/3.wav at 4089 ms\n");
    ASSERT_EQ(audio.PlayLog().size(), 1u);
    EXPECT_EQ(audio.PlayLog()[0].name, "assets/3.wav");
    EXPECT_EQ(audio.PlayLog()[0].uptimeMs, 4089u);
    clip->pvt->Release(clip);
}

// With a real (dummy-driver) device the notifications are the same as muted.
TEST_F(AudioTest, DeviceAndMuteBehaveAlike) {
    // SDL reads this when audio is opened, so it has to be set before Start. It is removed right
    // after, so later tests in the process do not inherit it.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Start(false);
    unsetenv("SDL_AUDIODRIVER");
    if (!audio.DeviceOpen()) {
        GTEST_SKIP() << "SDL's dummy audio driver is not available";
    }
    IMedia* slot = Create("assets/3.wav");
    ASSERT_NE(slot, nullptr);
    slot->pvt->RegisterNotify(slot, EndClip, &slot);
    slot->pvt->Play(slot);
    now += 499;
    audio.Pump();
    EXPECT_TRUE(g_notices.empty());
    now += 1;
    audio.Pump();
    EXPECT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(audio.LiveMedia(), 0u);
    // The virtual clock ran ahead of the device: the ended clip's sound plays out.
    EXPECT_EQ(Mix_Playing(-1), 1);
    IMedia* early = Create("assets/go.wav");
    ASSERT_NE(early, nullptr);
    early->pvt->Play(early);
    // Mix_Playing(-1) counts all busy channels: 3.wav, whose clip object is already gone, and now
    // go.wav.
    EXPECT_EQ(Mix_Playing(-1), 2);
    early->pvt->Release(early);   // released while playing: cut at once
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(audio.LiveMedia(), 0u);
}

TEST_F(AudioTest, MediaOutlivingTheSystemStayHarmless) {
    Start(true);
    IMedia* clip = Create("assets/3.wav");
    ASSERT_NE(clip, nullptr);
    clip->pvt->Play(clip);
    util->pvt->Release(util);
    // Null for TearDown, which then calls Release on audio a second time. That has to be harmless
    // too, as does releasing a clip that was still playing when the system went.
    util = nullptr;
    audio.Release();
    clip->pvt->Release(clip);
}

// What ReadRender found. The zero rate and empty samples are also its answer for a file it does
// not recognise, so a bad file shows in the callers' checks of rate or sample count.
struct RenderedWav {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;
    std::vector<int16_t> samples;
};

// Expects the same 44-byte header layout MakeWav writes and does not search for chunks: the fields
// sit at 22, 24, 34 and 40, the samples from 44. Both sizes are checked against the file's real
// length, which catches a header that was not brought up to date when the render ended.
RenderedWav ReadRender(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    RenderedWav wav;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0) {
        return wav;
    }
    wav.channels = zvsim::ReadLe16(&bytes[22]);
    wav.rate = zvsim::ReadLe32(&bytes[24]);
    wav.bits = zvsim::ReadLe16(&bytes[34]);
    const uint32_t dataBytes = zvsim::ReadLe32(&bytes[40]);
    EXPECT_EQ(dataBytes + 44u, bytes.size());
    EXPECT_EQ(zvsim::ReadLe32(&bytes[4]), bytes.size() - 8);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        wav.samples.push_back(static_cast<int16_t>(zvsim::ReadLe16(&bytes[i])));
    }
    return wav;
}

TEST_F(AudioTest, RenderPlacesEachClipAtItsStartFrame) {
    Start(true);
    const std::string out = app / "heard.wav";
    std::string error;
    ASSERT_TRUE(audio.RenderTo(out, &error)) << error;
    struct Planned {
        const char* name;
        uint32_t atMs;
        uint64_t frames;   // at the render rate
        int16_t level;
    };
    // 3.wav is at 22050 Hz: resampled to twice as many frames, the same level. The
    // second clip overlaps the first, so the mix must add them.
    const Planned plan[] = {{"assets/3.wav", 4089, 22050, 1000},
                            {"assets/go.wav", 4300, 11025, 2000},
                            {"assets/go.wav", 6155, 11025, 2000}};
    std::vector<IMedia*> clips;
    now = 0;
    size_t next = 0;
    while (now < 7000) {
        now += 33;
        // Frames in between mixes: the time a module call plays a clip is the clock's.
        while (next < 3 && plan[next].atMs <= now) {
            // The clock steps back to the exact start for the call: pumps come at 4059 and 4092,
            // and 4089 lies between. It is restored before Pump, so pumped time does not run
            // backwards.
            const uint32_t saved = now;
            now = plan[next].atMs;
            IMedia* clip = Create(plan[next].name);
            ASSERT_NE(clip, nullptr);
            clip->pvt->Play(clip);
            clips.push_back(clip);
            now = saved;
            ++next;
        }
        audio.Pump();
    }
    for (IMedia* clip : clips) {
        clip->pvt->Release(clip);
    }
    ASSERT_TRUE(audio.FinishRender());
    const RenderedWav wav = ReadRender(out);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    // Expected signal built independently: each clip's level over its frames.
    std::vector<int32_t> expected(wav.samples.size(), 0);
    for (const Planned& p : plan) {
        // Division rounds down, and so must the render: 6155 ms is 271435.5 frames, and the clip
        // starts at 271435. The second clip covers frames 189630 to 200654, wholly inside the
        // first, which runs to 202373.
        const uint64_t start = static_cast<uint64_t>(p.atMs) * 44100 / 1000;
        // Guards the writes below: expected has the render's length, so a render that ends early
        // fails here and not by an index past the end.
        ASSERT_LE(start + p.frames, expected.size());
        for (uint64_t f = start; f < start + p.frames; ++f) {
            expected[f] += p.level;
        }
    }
    size_t mismatches = 0;
    for (size_t f = 0; f < expected.size(); ++f) {
        mismatches += wav.samples[f] != expected[f];
    }
    EXPECT_EQ(mismatches, 0u);
    // 4089 ms is frame 180324.9: the clip starts at frame 180324.
    EXPECT_EQ(wav.samples[180323], 0);
    EXPECT_EQ(wav.samples[180324], 1000);
    // 4300 ms is frame 189630: from there both clips sound together.
    EXPECT_EQ(wav.samples[189629], 1000);
    EXPECT_EQ(wav.samples[189630], 3000);
}

TEST_F(AudioTest, RenderIsTheSameBytesEveryRunAndCutsReleasedClips) {
    // Each run has its own system and a clock that starts from zero; the fixture's system is not
    // started in this test. FinishRender is not called, so system.Release has to complete the file
    // before it is read.
    auto run = [this](const std::string& out) {
        zvsim::AudioSystem system;
        uint32_t clock = 0;
        EXPECT_TRUE(system.Init(app.path(), [&clock] { return clock; }, true));
        std::string error;
        EXPECT_TRUE(system.RenderTo(out, &error)) << error;
        IMediaUtil* mu = system.CreateMediaUtil();
        AEEMediaData data = {MMD_FILE_NAME, const_cast<char*>("assets/3.wav"), 0};
        IMedia* clip = nullptr;
        EXPECT_EQ(mu->pvt->CreateMedia(mu, &data, &clip), AEE_SUCCESS);
        clock = 100;
        clip->pvt->Play(clip);
        clock = 200;
        // Brings the mix up to 200 ms while the clip still plays. Released after that, the clip
        // must add nothing to the frames up to the next Pump at 1000.
        system.Pump();
        clip->pvt->Release(clip);   // cut at 200 ms, 400 ms early
        clock = 1000;
        system.Pump();
        mu->pvt->Release(mu);
        system.Release();
        return ReadBytes(out);
    };
    const std::vector<uint8_t> first = run(app / "a.wav");
    const std::vector<uint8_t> second = run(app / "b.wav");
    EXPECT_EQ(first, second);
    const RenderedWav wav = ReadRender(app / "a.wav");
    ASSERT_EQ(wav.samples.size(), 44100u);   // up to the clock at release: 1000 ms
    EXPECT_EQ(wav.samples[4409], 0);
    EXPECT_EQ(wav.samples[4410], 1000);       // 100 ms
    EXPECT_EQ(wav.samples[8819], 1000);
    EXPECT_EQ(wav.samples[8820], 0);          // 200 ms: released
}

}  // namespace
