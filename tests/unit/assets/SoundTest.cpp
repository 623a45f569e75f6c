// SPDX-License-Identifier: MIT
// Sound clips: creation through the media utility, playing, the one notification
// that ends a clip, and release by the owner.
#include <gtest/gtest.h>

#include "assets/Sound.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

typedef std::vector<std::string> Lines;

// Works only for clips that came from the fake media utility.
zvtest::FakeMedia* AsFake(IMedia* media) {
    return reinterpret_cast<zvtest::FakeMedia*>(media);  // the interface comes first
}

// Only the two files added here can be opened, so any other path makes clip creation fail.
class SoundTest : public ::testing::Test {
protected:
    SoundTest() {
        world.media.AddFile("assets/3.wav");
        world.media.AddFile("assets/win.wav");
    }
    // Must stay declared before scene, whose initialiser reads world.scene.
    SceneWorld world;
    RaceScene& scene = *world.scene;
};

// The utility is needed only while the clip is being made: its count is back at 0 while the clip
// holds its single reference.
TEST_F(SoundTest, CreateClipGivesMediaAndLeavesNoUtility) {
    IMedia* clip = scene.CreateClip("assets/3.wav");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(AsFake(clip)->file, "assets/3.wav");
    EXPECT_EQ(AsFake(clip)->refs, 1);
    EXPECT_EQ(world.media.refs, 0);
    EXPECT_EQ(world.shell.created, (std::vector<AEECLSID>{AEECLSID_MEDIAUTIL}));
    // Takes the slot's address so that it can drop the reference and null the caller's pointer in
    // one call. The fake stays readable through the clips list afterwards.
    ReleaseClip(&clip);
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(world.media.clips[0]->refs, 0);
}

// Covers both points of failure: first the utility exists but cannot open the file, then the
// utility itself cannot be created. Neither leaves a clip or a log line.
TEST_F(SoundTest, CreateClipFailuresGiveNull) {
    EXPECT_EQ(scene.CreateClip("assets/missing.wav"), nullptr);
    EXPECT_EQ(world.media.refs, 0) << "the utility is released on failure too";
    world.shell.FailCreate(AEECLSID_MEDIAUTIL);
    EXPECT_EQ(scene.CreateClip("assets/3.wav"), nullptr);
    EXPECT_TRUE(world.media.clips.empty());
    EXPECT_TRUE(world.helpers.lines.empty());
}

TEST_F(SoundTest, PlayRegistersTheSlotAndEndOfPlaybackEmptiesIt) {
    scene.countdownSounds[0] = scene.CreateClip("assets/3.wav");
    zvtest::FakeMedia* media = AsFake(scene.countdownSounds[0]);
    scene.PlayClip(&scene.countdownSounds[0]);
    EXPECT_EQ(media->plays, 1);
    // The user pointer is the address of the slot, not the clip, which lets the callback empty the
    // owner's slot when playback ends.
    EXPECT_EQ(media->user, &scene.countdownSounds[0]);
    EXPECT_EQ(media->callback, &OnClipNotify);
    EXPECT_EQ(world.helpers.lines, (Lines{"starting playback"}));

    // The callback stops the clip, releases it and nulls the slot, so the owner has nothing left
    // to free.
    ASSERT_TRUE(world.media.Notify(media, MM_CMD_PLAY, MM_STATUS_DONE));
    EXPECT_EQ(scene.countdownSounds[0], nullptr);
    EXPECT_EQ(media->stops, 1);
    EXPECT_EQ(media->refs, 0);
    EXPECT_EQ(world.helpers.lines, (Lines{"starting playback", "stopping playback"}));

    // The slot is empty now: playing or releasing it touches nothing.
    scene.PlayClip(&scene.countdownSounds[0]);
    ReleaseClip(&scene.countdownSounds[0]);
    EXPECT_EQ(media->plays, 1);
    EXPECT_EQ(media->refs, 0);
    EXPECT_EQ(world.helpers.lines.size(), 2u);
}

// Command and status must both match. {4, 1} has the right command only, {3, 2} the right status
// only, and {2, 4} has the two values swapped; each leaves the clip in its slot, unstopped and
// with its reference.
TEST_F(SoundTest, OnlyCommandFourWithStatusTwoEndsAClip) {
    scene.resultSound = scene.CreateClip("assets/win.wav");
    zvtest::FakeMedia* media = AsFake(scene.resultSound);
    scene.PlayClip(&scene.resultSound);
    // Drops the line logged by PlayClip, so the later check for an empty log sees only what the
    // notifications wrote.
    world.helpers.lines.clear();
    const struct {
        int cmd;
        int status;
    } others[] = {{4, 0}, {4, 1}, {4, 3}, {4, -2}, {3, 2}, {5, 2}, {0, 2}, {2, 4}, {0, 0}};
    for (const auto& n : others) {
        ASSERT_TRUE(world.media.Notify(media, n.cmd, n.status));
        EXPECT_EQ(scene.resultSound, &media->iface) << n.cmd << "/" << n.status;
        EXPECT_EQ(media->stops, 0) << n.cmd << "/" << n.status;
        EXPECT_EQ(media->refs, 1) << n.cmd << "/" << n.status;
    }
    EXPECT_TRUE(world.helpers.lines.empty());
    ASSERT_TRUE(world.media.Notify(media, 4, 2));
    EXPECT_EQ(scene.resultSound, nullptr);
    EXPECT_EQ(media->refs, 0);
}

// The clip to end is taken from the notification itself; the slot serves only to be nulled. With
// no slot, the local pointer keeps its old value after the reference is gone, so it must not be
// released again.
TEST_F(SoundTest, NotificationWithoutASlotStillEndsTheClip) {
    IMedia* clip = scene.CreateClip("assets/3.wav");
    AEEMediaCmdNotify notify = {};
    notify.pIMedia = clip;
    notify.nCmd = MM_CMD_PLAY;
    notify.nStatus = MM_STATUS_DONE;
    OnClipNotify(nullptr, &notify);
    EXPECT_EQ(AsFake(clip)->refs, 0);
    EXPECT_EQ(AsFake(clip)->stops, 1);
    EXPECT_EQ(world.helpers.lines, (Lines{"stopping playback"}));
}

// An owner may release a clip that is still playing. This path logs no "stopping playback", which
// comes from the end notification alone.
TEST_F(SoundTest, ReleaseByTheOwnerCancelsTheNotification) {
    scene.countdownSounds[3] = scene.CreateClip("assets/3.wav");
    zvtest::FakeMedia* media = AsFake(scene.countdownSounds[3]);
    scene.PlayClip(&scene.countdownSounds[3]);
    ReleaseClip(&scene.countdownSounds[3]);
    EXPECT_EQ(scene.countdownSounds[3], nullptr);
    EXPECT_EQ(media->refs, 0);
    // The last reference is gone, so the media layer delivers nothing more.
    EXPECT_FALSE(world.media.Notify(media, MM_CMD_PLAY, MM_STATUS_DONE));
    EXPECT_EQ(world.helpers.lines, (Lines{"starting playback"}));
}

// The slot's address is valid here but its content is null, as after a failed CreateClip, so
// callers can play a slot without checking it first.
TEST_F(SoundTest, PlayingAnEmptySlotDoesNothing) {
    IMedia* empty = nullptr;
    scene.PlayClip(&empty);
    EXPECT_TRUE(world.helpers.lines.empty());
}

}  // namespace
}  // namespace assetstest
