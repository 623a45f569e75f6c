// SPDX-License-Identifier: MIT
// Missing data: each resource the game loads left out in turn, each WAV left out.
// Without a model or the track path start-up fails cleanly; without a texture the
// game runs with that slot 0 (drawn untextured); without a sound it runs silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/AEETypes.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

// Start-up, out of the title, through the countdown and a second of racing.
void PlayAWhile(Rig& rig) {
    rig.RunFrames(2);
    rig.Key(AVK_SELECT, true);
    rig.RunFrames(2);
    rig.Key(AVK_SELECT, false);
    rig.Key(AVK_UP, true);
    rig.RunFrames(8 * 30);
    rig.Key(AVK_UP, false);
}

TEST(MissingData, EveryResourceLeftOutInTurn) {
    ZV_REQUIRE_SCENE();
    for (const GameResource& res : GameResources()) {
        const std::string context = std::string(res.file) + " " + std::to_string(res.id) + " (" +
                                    res.what + ") missing";
        Rig rig;
        rig.shell.RemoveResource(res.file, res.id);
        const bool created = rig.Start();
        EXPECT_EQ(created, !res.required) << context;
        if (created) {
            int zero = 0;
            for (const auto& slot : rig.TextureSlots()) zero += slot.second == 0;
            // The result image is only asked for at the finish.
            EXPECT_EQ(zero, res.id == 5011 && std::string(res.file) == "generic.bar" ? 0 : 1)
                << context;
            PlayAWhile(rig);
            rig.ForceFinish();
            rig.RunFrames(20);
        }
        rig.Stop();
        rig.ExpectClean(context);
    }
}

TEST(MissingData, EveryResourceFileMissing) {
    ZV_REQUIRE_SCENE();
    for (const char* file : {"generic.bar", "track1.bar"}) {
        AppContent content = BuiltContent();
        content.bars.erase(file);
        Rig rig(content);
        EXPECT_FALSE(rig.Start()) << file << " missing";
        rig.Stop();
        rig.ExpectClean(std::string(file) + " missing");
    }
}

TEST(MissingData, EveryWavLeftOutInTurnPlaysSilently) {
    ZV_REQUIRE_SCENE();
    const std::vector<std::string> slots = {"assets/3.wav", "assets/2.wav", "assets/1.wav",
                                            "assets/go.wav"};
    for (const std::string& wav : BuiltContent().wavs) {
        AppContent content = BuiltContent();
        content.wavs.erase(std::find(content.wavs.begin(), content.wavs.end(), wav));
        Rig rig(content);
        ASSERT_TRUE(rig.Start()) << wav << " missing";
        const auto slot = std::find(slots.begin(), slots.end(), wav);
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(rig.Scene()->countdownSounds[i] == nullptr, slots.begin() + i == slot)
                << wav << " missing: countdown slot " << i;
        }
        PlayAWhile(rig);
        rig.ForceFinish();
        rig.RunFrames(20);
        for (const auto& clip : rig.media.clips) EXPECT_NE(clip->file, wav);
        rig.Stop();
        rig.ExpectClean(wav + " missing");
    }
}

TEST(MissingData, NoMediaUtilityAtAllPlaysSilently) {
    ZV_REQUIRE_SCENE();
    Rig rig;
    rig.shell.mediaUtil = nullptr;
    ASSERT_TRUE(rig.Start());
    PlayAWhile(rig);
    rig.ForceFinish();
    rig.RunFrames(20);
    EXPECT_TRUE(rig.media.clips.empty());
    rig.Stop();
    rig.ExpectClean("no media utility");
}

}  // namespace
}  // namespace faults
