// SPDX-License-Identifier: MIT
// World drawing: the camera along the path's up, the light, the start line and
// road, the sky cube around the eye, the overlay projection and the GL state left.
#include <algorithm>
#include <array>
#include <cstring>

#include "RaceFixture.h"
#include "fxmath/Matrix.h"

namespace racetest {
namespace {

class RaceRenderTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        PrepareRace(CirclePathPayload(8, 60.0));
        for (int i = 0; i < 6; ++i) scene->skyTextures[i] = 100 + i;
        scene->startLineTexture = 50;
        scene->roadTexture = 51;
        // What BaseInit and Init leave.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHT1);
        glMatrixMode(GL_MODELVIEW);
        gl.Clear();
    }
    // The road's draw (16-bit indices) and the sky's six (8-bit indices).
    const zvtest::GlCall* RoadDraw() const {
        for (const zvtest::GlCall* c : gl.Draws())
            if (c->name == "glDrawElements" && c->args[2] == GL_UNSIGNED_SHORT) return c;
        return nullptr;
    }
    std::vector<const zvtest::GlCall*> SkyDraws() const {
        std::vector<const zvtest::GlCall*> faces;
        for (const zvtest::GlCall* c : gl.Draws())
            if (c->name == "glDrawElements" && c->args[2] == GL_UNSIGNED_BYTE) faces.push_back(c);
        return faces;
    }
    static zvtest::GlMatrix FromFixed(const Fixed* m) {
        zvtest::GlMatrix out{};
        for (int i = 0; i < 16; ++i) out[i] = m[i] / 65536.0;
        return out;
    }
};

TEST_F(RaceRenderTest, LooksAlongThePathsUpAndLightsTheWorldOnly) {
    scene->currentSegment = 3;
    scene->pathUps[3] = Vector3(0, Fx(0.2588), Fx(0.9659));  // a banked segment
    scene->titleShown = 0;
    scene->raceClock = Fx(5.0);
    const zvtest::GlState before = gl.state;
    scene->Render();
    Fixed view[16];
    xxgluLookAtMatrixFx(view, -262144, 0, 229376, 196608, 0, 65536, 0, Fx(0.2588), Fx(0.9659));
    const zvtest::GlMatrix camera = zvtest::Multiply(before.modelview, FromFixed(view));

    // The road is drawn lit through the camera.
    const zvtest::GlCall* road = RoadDraw();
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->drawState.modelview, camera);
    EXPECT_TRUE(road->drawState.IsEnabled(GL_LIGHTING));
    EXPECT_TRUE(road->drawState.IsEnabled(GL_LIGHT1));
    // The light's direction (1.0, -0.2, 0.1) is a world direction: in eye coordinates
    // it is the camera's rotation of it.
    ASSERT_EQ(road->drawState.lightPositions.count(GL_LIGHT1), 1u);
    const std::array<double, 4> light = road->drawState.lightPositions.at(GL_LIGHT1);
    const double world[4] = {65536 / 65536.0, -13107 / 65536.0, 6554 / 65536.0, 0};
    for (int row = 0; row < 4; ++row) {
        double expected = 0;
        for (int k = 0; k < 4; ++k) expected += camera[4 * k + row] * world[k];
        EXPECT_NEAR(light[row], expected, 1e-9) << row;
    }
    // The sky is not lit.
    const std::vector<const zvtest::GlCall*> sky = SkyDraws();
    ASSERT_EQ(sky.size(), 6u);
    for (const zvtest::GlCall* face : sky) EXPECT_FALSE(face->drawState.IsEnabled(GL_LIGHTING));
}

TEST_F(RaceRenderTest, LeavesTheStateItFoundButTexturing) {
    const zvtest::GlState before = gl.state;
    scene->Render();
    zvtest::GlState expected = before;
    expected.enabled.insert(GL_TEXTURE_2D);
    expected.boundTexture = gl.state.boundTexture;
    EXPECT_EQ(gl.state.enabled, expected.enabled);
    EXPECT_EQ(gl.state.clientArrays, expected.clientArrays) << "the normal array is off again";
    EXPECT_TRUE(gl.state.depthMask);
    EXPECT_EQ(gl.state.matrixMode, static_cast<uint32_t>(GL_MODELVIEW));
    EXPECT_EQ(gl.state.stackDepth[0], 1);
    EXPECT_EQ(gl.state.stackDepth[1], 1);
    EXPECT_EQ(gl.stackErrors, 0);
    // The overlay: 300 x 200 units around the middle of the screen.
    EXPECT_EQ(gl.Last("glOrthox")->args,
              (std::vector<uint32_t>{static_cast<uint32_t>(-9830400), 9830400,
                                     static_cast<uint32_t>(-6553600), 6553600,
                                     static_cast<uint32_t>(-65536), 65536}));
}

TEST_F(RaceRenderTest, AfterTheWorldTheSkyThenTheOverlayProjectionAroundTheHud) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumx(-65536, 65536, -49152, 49152, 131072, 58982400);  // what Init leaves
    glMatrixMode(GL_MODELVIEW);
    scene->titleShown = 0;
    scene->raceClock = Fx(5.0);
    const zvtest::GlState before = gl.state;
    scene->Render();
    const std::vector<const zvtest::GlCall*> draws = gl.Draws();
    const std::vector<const zvtest::GlCall*> sky = SkyDraws();
    ASSERT_EQ(sky.size(), 6u);
    // The sky: in the world's projection, unlit, without normals, blending or depth
    // writes, after everything of the world.
    for (const zvtest::GlCall* face : sky) {
        const zvtest::GlState& s = face->drawState;
        EXPECT_EQ(s.projection, before.projection);
        EXPECT_FALSE(s.IsEnabled(GL_LIGHTING));
        EXPECT_FALSE(s.IsEnabled(GL_BLEND));
        EXPECT_FALSE(s.depthMask);
        EXPECT_EQ(s.clientArrays.count(GL_NORMAL_ARRAY), 0u);
    }
    const size_t firstSky =
        static_cast<size_t>(std::find(draws.begin(), draws.end(), sky[0]) - draws.begin());
    for (size_t k = 0; k < firstSky; ++k) {
        EXPECT_EQ(draws[k]->drawState.projection, before.projection) << "world draw " << k;
        EXPECT_EQ(draws[k]->drawState.clientArrays.count(GL_NORMAL_ARRAY), 1u) << k;
    }
    // The HUD, after the sky: the 300 x 200 overlay around the middle of the screen,
    // pushed on the projection stack, with depth writes back on.
    zvtest::GlMatrix overlay = zvtest::IdentityMatrix();
    overlay[0] = 2.0 / 300.0;
    overlay[5] = 2.0 / 200.0;
    overlay[10] = -1.0;
    size_t hud = 0;
    for (size_t k = firstSky + 6; k < draws.size(); ++k, ++hud) {
        const zvtest::GlState& s = draws[k]->drawState;
        EXPECT_EQ(s.stackDepth[1], 2) << "HUD draw " << hud;
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.projection[i], overlay[i], 1e-12) << hud;
        EXPECT_TRUE(s.depthMask) << "HUD draw " << hud;
    }
    EXPECT_GT(hud, 0u) << "no HUD drawn";
    // Afterwards the world's projection is back and model-view is current.
    EXPECT_EQ(gl.state.projection, before.projection);
    EXPECT_EQ(gl.state.modelview, before.modelview);
    EXPECT_EQ(gl.state.matrixMode, static_cast<uint32_t>(GL_MODELVIEW));
    EXPECT_EQ(gl.stackErrors, 0);
}

// The ghost never hides the player: in the countdown both stand on the start line, and
// the ghost is drawn last of the world, after the car and the sky, blended by half and
// without writing depth, while the car before it is drawn opaque, writing depth.
TEST_F(RaceRenderTest, TheGhostIsDrawnTranslucentAfterTheCarAndTheSky) {
    GiveGhostRecord();
    scene->ghost.texture = 60;
    scene->car.bodyTexture = 61;
    scene->titleShown = 0;
    scene->raceClock = Fx(-2.0);

    scene->Render();
    // The world's draws: everything before the overlay projection.
    size_t overlay = 0;
    while (overlay < gl.calls.size() && gl.calls[overlay].name != "glOrthox") ++overlay;
    std::vector<const zvtest::GlCall*> world;
    for (const zvtest::GlCall* d : gl.Draws()) {
        if (static_cast<size_t>(d - gl.calls.data()) < overlay) world.push_back(d);
    }
    ASSERT_FALSE(world.empty());
    const zvtest::GlState& last = world.back()->drawState;
    EXPECT_EQ(last.boundTexture, 60u) << "the ghost is the last thing of the world";
    EXPECT_TRUE(last.IsEnabled(GL_BLEND));
    EXPECT_EQ(last.blendSrc, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(last.blendDst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(last.depthMask);
    EXPECT_EQ(last.color[3], 32768);
    int ghostDraws = 0, carDraws = 0, skyDraws = 0;
    for (const zvtest::GlCall* d : world) {
        const zvtest::GlState& at = d->drawState;
        ghostDraws += at.boundTexture == 60;
        if (at.boundTexture == 61) {
            ++carDraws;
            EXPECT_FALSE(at.IsEnabled(GL_BLEND)) << "the car's body is opaque";
            EXPECT_TRUE(at.depthMask) << "and hides what lies behind it";
        }
        skyDraws += at.boundTexture >= 100 && at.boundTexture < 106;
    }
    EXPECT_EQ(ghostDraws, 1);
    EXPECT_GE(carDraws, 1);
    EXPECT_EQ(skyDraws, 6);
}

TEST_F(RaceRenderTest, StartLineLiesAcrossTheRoadJustBeforeTheOriginDrawnSharp) {
    scene->Render();
    const zvtest::GlCall* line = gl.First("glDrawArrays");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->vertices, (std::vector<int32_t>{-65536, 524288, 655, -65536, -524288, 655,
                                                    0, -524288, 655, 0, 524288, 655}));
    EXPECT_EQ(line->normals, (std::vector<int32_t>{0, 0, 65536, 0, 0, 65536, 0, 0, 65536, 0, 0, 65536}));
    EXPECT_EQ(line->texCoords, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0, 1}));
    // The line is drawn with sharp stripes and its texture is linear again afterwards;
    // the road repeats its texture along and across.
    EXPECT_EQ(line->drawState.boundTexture, 50u);
    EXPECT_EQ(line->drawState.texture.minFilter, static_cast<uint32_t>(GL_NEAREST));
    EXPECT_EQ(gl.TextureParams(50).minFilter, static_cast<uint32_t>(GL_LINEAR));
    // The road: every triangle of the mesh with the road texture bound.
    const zvtest::GlCall* road = RoadDraw();
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->args[1], static_cast<uint32_t>(3 * scene->trackMesh.triangleCount));
    EXPECT_EQ(road->drawState.boundTexture, 51u);
    EXPECT_EQ(road->drawState.texture.wrapS, static_cast<uint32_t>(GL_REPEAT));
    EXPECT_EQ(road->drawState.texture.wrapT, static_cast<uint32_t>(GL_REPEAT));
}

TEST_F(RaceRenderTest, SkyCubeIsCentredOnTheEyeFacesInSlotOrderWithoutDepthWrites) {
    scene->cameraPosition = Vector3(Fx(10.0), Fx(-3.0), Fx(2.0));
    scene->Render();
    std::vector<const zvtest::GlCall*> faces;
    for (const zvtest::GlCall* c : gl.CallsTo("glDrawElements"))
        if (c->args[2] == GL_UNSIGNED_BYTE) faces.push_back(c);
    ASSERT_EQ(faces.size(), 6u);
    const int32_t s = 19660800;
    const std::vector<int32_t> corners[6] = {
        {-s, s, -s, s, s, -s, s, s, s, -s, s, s},      // +y
        {s, -s, -s, -s, -s, -s, -s, -s, s, s, -s, s},  // -y
        {s, s, -s, s, -s, -s, s, -s, s, s, s, s},      // +x
        {-s, -s, -s, -s, s, -s, -s, s, s, -s, -s, s},  // -x
        {-s, s, s, s, s, s, s, -s, s, -s, -s, s},      // +z
        {s, -s, -s, s, s, -s, -s, s, -s, -s, -s, -s},  // -z
    };
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(faces[slot]->args[0], static_cast<uint32_t>(GL_TRIANGLE_FAN));
        EXPECT_EQ(faces[slot]->args[1], 4u);
        EXPECT_EQ(faces[slot]->vertices, corners[slot]) << "slot " << slot;
        EXPECT_EQ(faces[slot]->texCoords, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0, 1}));
    }
    // Each face with its slot's texture, without depth writes, the cube moved to the eye.
    const zvtest::GlCall* road = RoadDraw();
    ASSERT_NE(road, nullptr);
    const zvtest::GlMatrix atEye =
        zvtest::Multiply(road->drawState.modelview, zvtest::IdentityMatrix());
    for (int slot = 0; slot < 6; ++slot) {
        const zvtest::GlState& state = faces[slot]->drawState;
        EXPECT_EQ(state.boundTexture, static_cast<uint32_t>(100 + slot)) << "slot " << slot;
        EXPECT_FALSE(state.depthMask) << "slot " << slot;
        // The cube's centre is the eye: (10, -3, 2) through the camera.
        const std::array<double, 3> centre = zvtest::TransformPoint(state.modelview, 0, 0, 0);
        const std::array<double, 3> eye = zvtest::TransformPoint(atEye, 10.0, -3.0, 2.0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], eye[i], 1e-9) << "slot " << slot;
    }
}

TEST_F(RaceRenderTest, EveryFaceIsCounterClockwiseSeenFromInside) {
    // Seen from the centre, a face wound counter-clockwise has its normal (by the
    // right-hand rule) pointing back toward the centre.
    scene->Render();
    for (const zvtest::GlCall* c : gl.CallsTo("glDrawElements")) {
        if (c->args[2] != GL_UNSIGNED_BYTE) continue;
        const auto& v = c->vertices;
        const double ax = v[3] - v[0], ay = v[4] - v[1], az = v[5] - v[2];
        const double bx = v[6] - v[0], by = v[7] - v[1], bz = v[8] - v[2];
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const double toCentre = -(nx * v[0] + ny * v[1] + nz * v[2]);
        EXPECT_GT(toCentre, 0.0);
    }
}

}  // namespace
}  // namespace racetest
