// Sound clips: creation through the media utility, playing, the one notification
// that ends a clip, and release by the owner.
#include <gtest/gtest.h>

#include "assets/Sound.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

Media* AsFake(IMedia* media) {
    return reinterpret_cast<Media*>(media);  // IMedia is Media's first member
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.shell.AddSoundFile("assets/3.wav");
        world.shell.AddSoundFile("assets/win.wav");
    }
    SceneWorld world;
    RaceScene& scene = *world.scene;
};

TEST_F(SoundTest, CreateClipGivesMediaAndLeavesNoUtility) {
    IMedia* clip = scene.CreateClip("assets/3.wav");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(AsFake(clip)->file, "assets/3.wav");
    EXPECT_EQ(AsFake(clip)->refs, 1);
    EXPECT_EQ(world.shell.LiveMediaUtils(), 0);
    ReleaseClip(&clip);
    EXPECT_EQ(clip, nullptr);
}

TEST_F(SoundTest, CreateClipFailuresGiveNull) {
    EXPECT_EQ(scene.CreateClip("assets/missing.wav"), nullptr);
    EXPECT_EQ(world.shell.LiveMediaUtils(), 0);
    world.shell.SetMediaUtilAvailable(false);
    EXPECT_EQ(scene.CreateClip("assets/3.wav"), nullptr);
    EXPECT_TRUE(world.shell.Clips().empty());
}

TEST_F(SoundTest, PlayRegistersTheSlotAndEndOfPlaybackEmptiesIt) {
    scene.countdownSounds[0] = scene.CreateClip("assets/3.wav");
    Media* media = AsFake(scene.countdownSounds[0]);
    scene.PlayClip(&scene.countdownSounds[0]);
    EXPECT_EQ(media->plays, 1);
    EXPECT_EQ(media->user, &scene.countdownSounds[0]);
    EXPECT_EQ(media->callback, &OnClipNotify);
    EXPECT_EQ(world.heap.Lines(), (std::vector<std::string>{"starting playback"}));

    ASSERT_TRUE(world.shell.Notify(media, MM_CMD_PLAY, MM_STATUS_DONE));
    EXPECT_EQ(scene.countdownSounds[0], nullptr);
    EXPECT_EQ(media->stops, 1);
    EXPECT_EQ(media->refs, 0);
    EXPECT_EQ(world.heap.Lines(),
              (std::vector<std::string>{"starting playback", "stopping playback"}));

    // The slot is empty now: playing or releasing it touches nothing.
    scene.PlayClip(&scene.countdownSounds[0]);
    ReleaseClip(&scene.countdownSounds[0]);
    EXPECT_EQ(media->plays, 1);
    EXPECT_EQ(media->refs, 0);
    EXPECT_EQ(world.heap.Lines().size(), 2u);
}

TEST_F(SoundTest, OnlyCommandFourWithStatusTwoEndsAClip) {
    scene.resultSound = scene.CreateClip("assets/win.wav");
    Media* media = AsFake(scene.resultSound);
    scene.PlayClip(&scene.resultSound);
    world.heap.ClearLines();
    const struct {
        int cmd;
        int status;
    } others[] = {{4, 0}, {4, 1}, {4, 3}, {4, -2}, {3, 2}, {5, 2}, {0, 2}, {2, 4}, {0, 0}};
    for (const auto& n : others) {
        ASSERT_TRUE(world.shell.Notify(media, n.cmd, n.status));
        EXPECT_EQ(scene.resultSound, &media->base) << n.cmd << "/" << n.status;
        EXPECT_EQ(media->stops, 0) << n.cmd << "/" << n.status;
        EXPECT_EQ(media->refs, 1) << n.cmd << "/" << n.status;
    }
    EXPECT_TRUE(world.heap.Lines().empty());
    ASSERT_TRUE(world.shell.Notify(media, 4, 2));
    EXPECT_EQ(scene.resultSound, nullptr);
}

TEST_F(SoundTest, NotificationWithoutASlotStillEndsTheClip) {
    IMedia* clip = scene.CreateClip("assets/3.wav");
    AEEMediaCmdNotify notify = {};
    notify.pIMedia = clip;
    notify.nCmd = MM_CMD_PLAY;
    notify.nStatus = MM_STATUS_DONE;
    OnClipNotify(nullptr, &notify);
    EXPECT_EQ(AsFake(clip)->refs, 0);
    EXPECT_EQ(AsFake(clip)->stops, 1);
    EXPECT_EQ(world.heap.Lines(), (std::vector<std::string>{"stopping playback"}));
}

TEST_F(SoundTest, ReleaseByTheOwnerCancelsTheNotification) {
    scene.countdownSounds[3] = scene.CreateClip("assets/3.wav");
    Media* media = AsFake(scene.countdownSounds[3]);
    scene.PlayClip(&scene.countdownSounds[3]);
    ReleaseClip(&scene.countdownSounds[3]);
    EXPECT_EQ(scene.countdownSounds[3], nullptr);
    EXPECT_EQ(media->refs, 0);
    // The last reference is gone, so the media layer delivers nothing more.
    EXPECT_FALSE(world.shell.Notify(media, MM_CMD_PLAY, MM_STATUS_DONE));
    EXPECT_EQ(world.heap.Lines(), (std::vector<std::string>{"starting playback"}));
}

TEST_F(SoundTest, PlayingAnEmptySlotDoesNothing) {
    IMedia* empty = nullptr;
    scene.PlayClip(&empty);
    EXPECT_TRUE(world.heap.Lines().empty());
}

}  // namespace
}  // namespace assetstest
