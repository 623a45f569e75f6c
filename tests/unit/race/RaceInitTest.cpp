// SPDX-License-Identifier: MIT
// Race scene set-up and tear-down: the state Init leaves, the GL state it sets, each
// failure path freeing everything exactly once, and Release run twice.
#include <cstring>

#include "RaceFixture.h"
#include "fxmath/Matrix.h"

namespace racetest {
namespace {

// Runs the scene's Init and Release against the fakes and checks what they leave behind: fields,
// GL state, load order and live objects. The fixture registers a full set of resources around an
// 8-segment circle, and single tests then take one thing away, such as a sound, a model, a manager
// or an allocation. ExpectNothingLeft compares the counters of heap, media, files, textures and
// resources after a release. Tests that need several runs call NewScene between them, since the
// fakes live on for the whole test while the scene is replaced.
class RaceInitTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // Eight segments make nine frames because the closing frame is stored too, which is where
        // the 9 in the expectations below comes from.
        AddAllResources(CirclePathPayload(8, 60.0));
    }
    // What must hold once a scene has been released (and possibly released again):
    // only the scene's own block left, no clip, texture or resource block alive.
    void ExpectNothingLeft(const std::string& where) {
        // The one block is the scene object itself, so this check belongs between Release and
        // DeleteObject.
        EXPECT_EQ(helpers.LiveBlocks(), 1) << where;
        EXPECT_EQ(media.LiveClips(), 0) << where;
        EXPECT_EQ(media.refs, 0) << where;
        EXPECT_EQ(files.refs, 0) << where;
        EXPECT_EQ(files.openFiles, 0) << where;
        EXPECT_TRUE(gl.liveTextures.empty()) << where << ": " << gl.liveTextures.size() << " textures";
        EXPECT_EQ(shell.LiveResBlocks(), 0) << where;
    }
    // Replaces the scene but keeps the fakes, so resources, recorded GL calls and old clips carry
    // over from the round before. The screen is put back to 320 x 240; a test that wants another
    // size sets it afterwards.
    void NewScene() {
        scene->Release();
        zv::DeleteObject(scene);
        // With the scene's own block gone as well, anything still alive was leaked by the previous
        // round.
        EXPECT_EQ(helpers.LiveBlocks(), 0);
        scene = zv::NewObject<RaceScene>();
        ASSERT_NE(scene, nullptr);
        scene->shell = shell.Shell();
        scene->deviceInfo.cxScreen = 320;
        scene->deviceInfo.cyScreen = 240;
    }
};

TEST_F(RaceInitTest, LeavesTheTitleStateWithEverythingLoaded) {
    ASSERT_TRUE(InitScene());
    RaceScene& s = *scene;
    EXPECT_EQ(s.soundStage, kSoundStageNone);
    // This has to be an ASSERT: the loop below indexes four clips. Clips are stored in order of
    // creation, so comparing by index also checks the order in which the sounds are loaded.
    ASSERT_EQ(media.clips.size(), 4u);
    const char* files4[4] = {"assets/3.wav", "assets/2.wav", "assets/1.wav", "assets/go.wav"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(media.clips[i]->name, files4[i]);
        EXPECT_EQ(s.countdownSounds[i], &media.clips[i]->media);
    }
    EXPECT_EQ(s.resultSound, nullptr);
    EXPECT_EQ(std::vector<int16_t>(s.hudQuad, s.hudQuad + 12),
              (std::vector<int16_t>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(s.cameraPosition, Vector3(-262144, 0, 229376));
    EXPECT_EQ(s.cameraTarget, Vector3(196608, 0, 65536));
    EXPECT_EQ(s.titleShown, 1);
    EXPECT_EQ(s.lapCount, 3);
    EXPECT_EQ(s.currentLap, 0);
    EXPECT_EQ(s.currentSegment, 0);
    EXPECT_EQ(s.finished, 0);
    EXPECT_EQ(s.raceClock, -458752);
    EXPECT_EQ(s.profileCount, 4);
    EXPECT_EQ(s.profilePoints[0], Vector3(-524288, 65536, 0));
    EXPECT_EQ(s.profilePoints[2], Vector3(524288, 0, 0));
    EXPECT_EQ(s.segmentCount, 9);
    // Six triangles for each of the 9 stored frames, 54 in all.
    EXPECT_EQ(s.trackMesh.triangleCount, 6 * 9);
    EXPECT_NE(s.splitTimes, nullptr);
    EXPECT_EQ(s.resultTexture, 0u);
    for (GLuint name : {s.titleTexture, s.countdownTexture, s.startLineTexture, s.speedBarTexture,
                        s.font.texture, s.car.throttleTexture, s.car.bodyTexture, s.ghost.texture,
                        s.roadTexture})
        EXPECT_NE(name, 0u);
    EXPECT_FALSE(s.ghost.HasRecord()) << "no record file on a first run";
    EXPECT_EQ(s.car.bodyMesh.triangleCount, 1);
    EXPECT_EQ(s.ghost.mesh.triangleCount, 1);

    // Textures in their order: title, countdown, start line, speed bar, font,
    // throttle, body, ghost, then the track's.
    std::vector<uint16_t> ids;
    // Loads from track1.bar are filtered out, leaving the order within generic.bar: three models
    // first, then eight images. Id 5011 is registered but absent from the expected list, so
    // loading it during Init would fail the test.
    for (const zvtest::ResourceLoad& load : shell.resLoads)
        if (load.file == "generic.bar") ids.push_back(load.id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{5005, 5010, 5007, 5012, 5004, 5003, 5001, 5002, 5009,
                                          5006, 5008}));
    // The recording GL hands out names from 1 upwards, so a name shows its place in the load
    // order: the title image 5012 is first and the ghost image 5008 eighth.
    EXPECT_EQ(s.titleTexture, 1u);
    EXPECT_EQ(s.ghost.texture, 8u);
}

TEST_F(RaceInitTest, SetsProjectionLightAndBlendFunctionLeavingLightingAndBlendingOff) {
    // Aspect is width over height in 16.16: 320 / 240 gives 87381 and 240 / 320 gives 49152. The
    // last ratio has no exact 16.16 value, so DivFx supplies it with its own rounding.
    struct Case { uint16_t width, height; Fixed aspect; } cases[] = {
        {320, 240, 87381}, {240, 320, 49152}, {176, 208, DivFx(176, 208)},
    };
    for (const Case& c : cases) {
        // NewScene resets the screen size, so the case's size is set after it and before Init
        // reads it.
        NewScene();
        scene->deviceInfo.cxScreen = c.width;
        scene->deviceInfo.cyScreen = c.height;
        // Forgets the calls of earlier rounds. Without this the light count after the loop would
        // cover three Inits instead of the last one.
        gl.Clear();
        ASSERT_TRUE(InitScene());
        Fixed expected[16];
        // The fixed arguments are 60.0, 2.0 and 900.0 in 16.16. The loaded matrix is then compared
        // byte for byte, with no tolerance.
        PerspectiveMatrixFx(expected, 3932160, c.aspect, 131072, 58982400);
        const zvtest::GlCall* load = gl.Last("glLoadMatrixx");
        ASSERT_NE(load, nullptr);
        ASSERT_EQ(load->data.size(), sizeof expected);
        EXPECT_EQ(std::memcmp(load->data.data(), expected, sizeof expected), 0) << c.width << "x" << c.height;
        // What Init leaves: that matrix as the projection, an identity model-view.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(gl.state.projection[i], expected[i] / 65536.0) << c.width << "x" << c.height;
        EXPECT_EQ(gl.state.modelview, zvtest::IdentityMatrix());
    }
    const auto lights = gl.CallsTo("glLightxv");
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0]->args[0], static_cast<uint32_t>(GL_LIGHT1));
    EXPECT_EQ(lights[0]->args[1], static_cast<uint32_t>(GL_AMBIENT));
    EXPECT_EQ(lights[1]->args[1], static_cast<uint32_t>(GL_DIFFUSE));
    Fixed diffuse[4];
    ASSERT_EQ(lights[1]->data.size(), sizeof diffuse);
    std::memcpy(diffuse, lights[1]->data.data(), sizeof diffuse);
    // 45875 is 0.7 in 16.16, rounded down from 45875.2.
    EXPECT_EQ(std::vector<Fixed>(diffuse, diffuse + 4), (std::vector<Fixed>{65536, 45875, 0, 65536}));
    // Light 1 and the blend function are prepared while the two master switches stay off, so
    // drawing code has to enable lighting or blending where it wants them.
    EXPECT_TRUE(gl.state.IsEnabled(GL_LIGHT1));
    EXPECT_FALSE(gl.state.IsEnabled(GL_LIGHTING));
    EXPECT_FALSE(gl.state.IsEnabled(GL_BLEND));
    EXPECT_EQ(gl.state.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(gl.state.blendDst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(gl.state.matrixMode, static_cast<uint32_t>(GL_MODELVIEW));
}

TEST_F(RaceInitTest, AMissingSoundLeavesItsSlotEmptyAndTheRaceGoesOn) {
    // MediaCreate returns 1 and a null clip for a name in this set. The file is the fourth to be
    // loaded, so slot 3 stays empty while slot 2 is filled.
    media.missing.insert("assets/go.wav");
    ASSERT_TRUE(InitScene());
    EXPECT_NE(scene->countdownSounds[2], nullptr);
    EXPECT_EQ(scene->countdownSounds[3], nullptr);
}

TEST_F(RaceInitTest, NoMediaUtilityAtAllIsNoFailureEither) {
    // Unlike the file manager, whose absence makes Init fail, a null media utility just leaves the
    // four slots empty.
    shell.mediaUtil = nullptr;
    ASSERT_TRUE(InitScene());
    for (IMedia* slot : scene->countdownSounds) EXPECT_EQ(slot, nullptr);
}

TEST_F(RaceInitTest, AMissingModelOrPathFailsAndFreesEverythingOnce) {
    struct Case { const char* file; uint16_t id; } cases[] = {
        {"generic.bar", 5005}, {"generic.bar", 5010}, {"generic.bar", 5007}, {"track1.bar", 5008},
    };
    for (const Case& c : cases) {
        NewScene();
        // Puts back what the previous case removed. Otherwise a later case could fail because of
        // the earlier resource and prove nothing about its own.
        AddAllResources(CirclePathPayload(8, 60.0));
        shell.RemoveResource(c.file, c.id);
        EXPECT_FALSE(InitScene()) << c.file << " " << c.id;
        ExpectNothingLeft(std::string(c.file) + " " + std::to_string(c.id));
        // A failed Init has already cleaned up, so this call must find cleared pointers; a stale
        // one would be freed twice or push a reference count below zero.
        scene->Release();  // as the applet's clean-up runs it once more
        ExpectNothingLeft(std::string("second release, ") + std::to_string(c.id));
    }
}

TEST_F(RaceInitTest, AMissingImageIsNoFailure) {
    shell.RemoveResource("generic.bar", 5012);
    shell.RemoveResource("track1.bar", 5006);
    ASSERT_TRUE(InitScene());
    // Texture name 0 stands for a missing image. Sky slot 5 is still loaded, which shows that the
    // gap at slot 4 does not stop the loads after it.
    EXPECT_EQ(scene->titleTexture, 0u);
    EXPECT_EQ(scene->skyTextures[4], 0u);
    EXPECT_NE(scene->skyTextures[5], 0u);
}

TEST_F(RaceInitTest, NoFileManagerFailsTheInitAndFreesEverything) {
    shell.fileMgr = nullptr;
    EXPECT_FALSE(InitScene());
    ExpectNothingLeft("no file manager");
}

TEST_F(RaceInitTest, FailingEachAllocationInTurnFreesEverythingExactlyOnce) {
    // Count the allocations of a successful Init first.
    const uint32_t before = helpers.allocCalls;
    ASSERT_TRUE(InitScene());
    const uint32_t total = helpers.allocCalls - before;
    // Guards against a loop that would pass because it had almost nothing to try.
    ASSERT_GT(total, 10u);

    int failures = 0;
    for (uint32_t k = 1; k <= total; ++k) {
        NewScene();
        // Armed after NewScene, so that k counts Init's allocations and not the scene's own block.
        // FailAllocation(0) switches the failure off again before the release and the next round.
        helpers.FailAllocation(k);
        const bool ready = InitScene();
        helpers.FailAllocation(0);
        // Adds 1 when Init refused. Some rounds succeed despite the lost allocation, so the number
        // is checked against a lower bound and not against total.
        failures += !ready;
        const std::string where = "allocation " + std::to_string(k) + (ready ? " (init ok)" : "");
        scene->Release();  // BaseRelease after a failed Init; a plain release otherwise
        ExpectNothingLeft(where);
        scene->Release();
        ExpectNothingLeft(where + ", second release");
    }
    // The profile, the gear table, three meshes, path, mesh and split arrays and the
    // record are each tested; image decoding failures only cost their texture.
    EXPECT_GE(failures, 8);
}

TEST_F(RaceInitTest, ReleaseTwiceAfterASuccessfulInitIsHarmless) {
    ASSERT_TRUE(InitScene());
    scene->Release();
    ExpectNothingLeft("first release");
    // Marks where the second release begins in the call log; the loop below looks at calls from
    // this index on, since earlier ones carry real names.
    const int deletes = gl.Count("glDeleteTextures");
    scene->Release();
    ExpectNothingLeft("second release");
    // The second run deletes names 0 only, which GL ignores.
    const auto calls = gl.CallsTo("glDeleteTextures");
    for (size_t i = static_cast<size_t>(deletes); i < calls.size(); ++i)
        for (uint8_t byte : calls[i]->data) EXPECT_EQ(byte, 0);
    // The scene is deleted here to check that the heap ends up empty. Clearing the pointer keeps
    // TearDown from releasing and deleting it again.
    zv::DeleteObject(scene);
    scene = nullptr;
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

TEST_F(RaceInitTest, ReleaseOfAConstructedSceneFreesNothing) {
    scene->Release();
    EXPECT_EQ(helpers.LiveBlocks(), 1);
    const auto calls = gl.CallsTo("glDeleteTextures");
    ASSERT_GE(calls.size(), 10u);  // the sky in one call, then the names one by one
    // The six sky textures go in one call, and as Init has not run, all names passed are still 0.
    EXPECT_EQ(calls[0]->args[0], 6u);
    for (const zvtest::GlCall* call : calls)
        for (uint8_t byte : call->data) EXPECT_EQ(byte, 0);
}

TEST_F(RaceInitTest, ReleaseDeletesTheSkyThenEachNameInItsOrderAndTheFontLast) {
    RaceScene& s = *scene;
    // Init is not run: invented names stand in the fields, 20 to 25 for the sky and 1 to 10 for
    // the rest in the expected order, so a swapped or missing delete shows up directly in the
    // list.
    for (int i = 0; i < 6; ++i) s.skyTextures[i] = 20 + i;
    s.roadTexture = 1;
    s.countdownTexture = 2;
    s.speedBarTexture = 3;
    s.startLineTexture = 4;
    s.resultTexture = 5;
    s.car.bodyTexture = 6;
    s.car.throttleTexture = 7;
    s.ghost.texture = 8;
    s.titleTexture = 9;
    s.font.texture = 10;
    s.Release();
    std::vector<std::vector<uint32_t>> deleted;
    for (const zvtest::GlCall* call : gl.CallsTo("glDeleteTextures")) {
        // A name takes four bytes, so the data length gives the number of names, which must equal
        // the count argument.
        std::vector<uint32_t> names(call->data.size() / 4);
        std::memcpy(names.data(), call->data.data(), call->data.size());
        EXPECT_EQ(call->args[0], names.size());
        deleted.push_back(names);
    }
    EXPECT_EQ(deleted, (std::vector<std::vector<uint32_t>>{
                           {20, 21, 22, 23, 24, 25}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}}));
}

TEST_F(RaceInitTest, AStoredRecordBecomesTheGhost) {
    // Three laps of 9 segments plus one closing element make 28. The file holds the count and
    // three arrays of 28 values, 4 + 12 * 28 = 340 bytes.
    const int32_t k = 3 * 9 + 1;
    std::vector<uint8_t> record(4 + 12 * k, 0);
    std::memcpy(record.data(), &k, 4);
    for (int32_t i = 0; i < k; ++i) {
        // The first array gets rising times 0, 2, 4 up to 54; the other two keep the zeros from
        // the vector's construction.
        const Fixed t = Fx(2.0 * i);
        std::memcpy(record.data() + 4 + 4 * i, &t, 4);
    }
    // Must be in place before Init, which looks for the record while it sets up the ghost.
    files.files["track1.tim"] = record;
    ASSERT_TRUE(InitScene());
    EXPECT_TRUE(scene->ghost.HasRecord());
    EXPECT_EQ(scene->ghost.recordCount, k);
}

}  // namespace
}  // namespace racetest
