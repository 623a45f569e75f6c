// SPDX-License-Identifier: MIT
// Whole races on a small circular track, driven through the keys by a simple
// driver: three laps, the finish, the record saved; the next race replays it as
// the ghost, which beats a slower driver.
#include <algorithm>
#include <cstring>

#include "RaceFixture.h"

namespace racetest {
namespace {

constexpr Fixed kFrame = 2162;  // 33 ms
constexpr uint16_t kUp = 0xE031, kDown = 0xE032, kLeft = 0xE033, kRight = 0xE034;
constexpr uint16_t kSelect = 0xE035;

class WholeRaceTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        AddAllResources(CirclePathPayload(12, 80.0));
    }
    // One frame of driving toward the path point two frames ahead, holding the
    // speed near `cruise` metres per second; then Update and Render as Frame does.
    void DriveFrame(Fixed cruise) {
        RaceScene& s = *scene;
        const Vector3 target = s.GetPathPosition(s.currentSegment + 2);
        const Vector3 to = target - s.car.position;
        const Fixed side = to.Cross(s.car.heading).z;  // > 0: the target lies to the right
        s.ClearKey(kLeft);
        s.ClearKey(kRight);
        if (side > Fx(0.5)) s.SetKey(kRight);
        if (side < Fx(-0.5)) s.SetKey(kLeft);
        s.ClearKey(kUp);
        s.ClearKey(kDown);
        if (s.car.speed < cruise) s.SetKey(kUp);
        else s.SetKey(kDown);
        s.Update(kFrame);
        s.Render();
    }
    // From the title to the finish; the number of racing frames it took.
    int RunRace(Fixed cruise) {
        scene->SetKey(kSelect);
        scene->Update(kFrame);
        scene->ClearKey(kSelect);
        int frames = 0;
        for (; frames < 20000 && !scene->finished; ++frames) DriveFrame(cruise);
        for (int i = 0; i < 30; ++i) DriveFrame(cruise);  // the finish screen
        return frames;
    }
    void NextRun() {
        scene->Release();
        zv::DeleteObject(scene);
        ASSERT_EQ(helpers.LiveBlocks(), 0);
        scene = zv::NewObject<RaceScene>();
        scene->shell = shell.Shell();
        scene->deviceInfo.cxScreen = 320;
        scene->deviceInfo.cyScreen = 240;
        scene->keys.ClearAll();
    }
};

TEST_F(WholeRaceTest, ThreeLapsFinishSaveTheRecordAndTheGhostBeatsASlowerRun) {
    ASSERT_TRUE(InitScene());
    const int32_t n = scene->segmentCount;
    RunRace(Fx(15.0));
    ASSERT_EQ(scene->finished, 1);
    EXPECT_EQ(scene->currentLap, 3);
    EXPECT_EQ(scene->winnerPosition, &scene->car.position);
    EXPECT_EQ(scene->soundStage, kSoundStageAfterResult);
    EXPECT_NE(scene->resultTexture, 0u);

    // Every sound in order: 3, 2, 1, go, then the win.
    std::vector<std::string> plays;
    for (const std::string& line : media.log)
        if (line.rfind("play ", 0) == 0) plays.push_back(line);
    EXPECT_EQ(plays, (std::vector<std::string>{"play assets/3.wav", "play assets/2.wav",
                                               "play assets/1.wav", "play assets/go.wav",
                                               "play assets/win.wav"}));

    // The record: every recorded crossing later than the one before it.
    ASSERT_EQ(files.files.count("track1.tim"), 1u);
    const std::vector<uint8_t> record = files.files["track1.tim"];
    const int32_t k = 3 * n + 1;
    ASSERT_EQ(record.size(), 4u + 12u * k);
    std::vector<Fixed> times(k);
    std::memcpy(times.data(), record.data() + 4, 4 * k);
    Fixed last = 0;
    for (int32_t i = 1; i < k; ++i) {
        if (i % n == n - 1) {
            EXPECT_EQ(times[i], 0) << "closing frame " << i << " is never recorded";
            continue;
        }
        EXPECT_GT(times[i], last) << "element " << i;
        last = times[i];
    }
    EXPECT_EQ(times[3 * n], last);
    EXPECT_LE(times[3 * n], scene->finishTime);
    EXPECT_GT(times[3 * n], SubFx(scene->finishTime, kFrame));
    const Fixed best = times[3 * n];

    // The next run replays it; a slower driver loses to the ghost.
    NextRun();
    media.log.clear();
    ASSERT_TRUE(InitScene());
    ASSERT_TRUE(scene->ghost.HasRecord());
    RunRace(Fx(11.0));
    ASSERT_EQ(scene->finished, 1);
    EXPECT_EQ(scene->winnerPosition, &scene->ghost.position);
    EXPECT_GE(scene->finishTime, best);
    EXPECT_LT(scene->finishTime, AddFx(best, kFrame * 2));
    EXPECT_LT(scene->currentLap, 3);
    EXPECT_NE(std::find(media.log.begin(), media.log.end(), "play assets/lose.wav"), media.log.end());
    EXPECT_EQ(files.files["track1.tim"], record) << "a lost race is not saved";
}

}  // namespace
}  // namespace racetest
