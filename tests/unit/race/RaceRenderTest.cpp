// World drawing: the camera along the path's up, the light, the start line and
// road, the sky cube around the eye, the overlay projection and the GL state left.
#include <cstring>

#include "RaceFixture.h"
#include "fxmath/Matrix.h"
#include "host/ModuleHeap.h"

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
    static std::vector<int32_t> Matrix(const zvtest::GlCall* call) {
        std::vector<int32_t> m(16);
        std::memcpy(m.data(), call->data.data(), 64);
        return m;
    }
    size_t IndexOf(const std::string& name, size_t from = 0) const {
        for (size_t i = from; i < gl.calls.size(); ++i)
            if (gl.calls[i].name == name) return i;
        return gl.calls.size();
    }
};

TEST_F(RaceRenderTest, LooksAlongThePathsUpAndLightsTheWorldOnly) {
    scene->currentSegment = 3;
    scene->pathUps[3] = Vector3(0, Fx(0.2588), Fx(0.9659));  // a banked segment
    scene->titleShown = 0;
    scene->raceClock = Fx(5.0);
    scene->Render();
    Fixed view[16];
    xxgluLookAtMatrixFx(view, -262144, 0, 229376, 196608, 0, 65536, 0, Fx(0.2588), Fx(0.9659));
    const zvtest::GlCall* mult = gl.First("glMultMatrixx");
    ASSERT_NE(mult, nullptr);
    EXPECT_EQ(Matrix(mult), std::vector<int32_t>(view, view + 16));

    const size_t camera = IndexOf("glMultMatrixx");
    const size_t light = IndexOf("glLightxv");
    ASSERT_LT(camera, light) << "the light is placed in world coordinates";
    Fixed position[4];
    std::memcpy(position, gl.calls[light].data.data(), sizeof position);
    EXPECT_EQ(std::vector<Fixed>(position, position + 4), (std::vector<Fixed>{65536, -13107, 6554, 0}));
    const size_t lit = IndexOf("glEnable", light);
    EXPECT_EQ(gl.calls[lit].args[0], static_cast<uint32_t>(GL_LIGHTING));
    // The road is drawn lit; the sky, after lighting went off, is not.
    const size_t road = IndexOf("glDrawElements");
    const size_t dark = IndexOf("glDisable", road);
    EXPECT_LT(lit, road);
    size_t sky = IndexOf("glDrawElements", road + 1);
    while (sky < gl.calls.size() && gl.calls[sky].args[2] != GL_UNSIGNED_BYTE)
        sky = IndexOf("glDrawElements", sky + 1);
    EXPECT_LT(dark, sky);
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
    scene->titleShown = 0;
    scene->raceClock = Fx(5.0);
    scene->Render();
    // From the normal array going off to the overlay set up, every call in order.
    size_t from = gl.calls.size();
    for (size_t i = 0; i < gl.calls.size(); ++i)
        if (gl.calls[i].name == "glDisableClientState") from = i;
    ASSERT_LT(from, gl.calls.size());
    std::vector<std::string> seen;
    for (size_t i = from; i < gl.calls.size(); ++i) {
        const zvtest::GlCall& c = gl.calls[i];
        std::string entry = c.name;
        if (c.name == "glEnable" || c.name == "glDisable" || c.name == "glDepthMask" ||
            c.name == "glMatrixMode" || c.name == "glDisableClientState")
            entry += " " + std::to_string(c.args[0]);
        seen.push_back(entry);
        if (c.name == "glOrthox") {
            seen.push_back(gl.calls[i + 1].name + " " + std::to_string(gl.calls[i + 1].args[0]));
            break;
        }
    }
    const std::string face[2] = {"glBindTexture", "glDrawElements"};
    std::vector<std::string> expected = {
        "glDisableClientState " + std::to_string(GL_NORMAL_ARRAY),
        "glDisable " + std::to_string(GL_LIGHTING),
        "glDepthMask 0", "glVertexPointer", "glTexCoordPointer", "glPushMatrix", "glTranslatex",
        "glDisable " + std::to_string(GL_BLEND)};
    for (int slot = 0; slot < 6; ++slot) expected.insert(expected.end(), face, face + 2);
    for (const std::string& tail :
         {std::string("glDepthMask 1"), std::string("glPopMatrix"), std::string("glPopMatrix"),
          "glMatrixMode " + std::to_string(GL_PROJECTION), std::string("glPushMatrix"),
          std::string("glLoadIdentity"), std::string("glOrthox"),
          "glMatrixMode " + std::to_string(GL_MODELVIEW)})
        expected.push_back(tail);
    EXPECT_EQ(seen, expected);
    // The HUD runs in the overlay; then the projection is popped back.
    const std::vector<std::string> names = gl.Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"glMatrixMode", "glPopMatrix", "glMatrixMode"}));
    EXPECT_EQ(gl.calls[gl.calls.size() - 3].args[0], static_cast<uint32_t>(GL_PROJECTION));
    EXPECT_EQ(gl.calls.back().args[0], static_cast<uint32_t>(GL_MODELVIEW));
}

// The ghost never hides the player: in the countdown both stand on the start line, and
// the ghost is drawn last of the world, after the car and the sky, blended by half and
// without writing depth, while the car before it is drawn opaque, writing depth.
TEST_F(RaceRenderTest, TheGhostIsDrawnTranslucentAfterTheCarAndTheSky) {
    GhostCar& ghost = scene->ghost;
    const int32_t k = 3 * scene->segmentCount + 1;
    ghost.recordCount = k;
    ghost.recordTimes = zv::NewArray<Fixed>(k);
    ghost.recordOffsetX = zv::NewArray<Fixed>(k);
    ghost.recordOffsetY = zv::NewArray<Fixed>(k);
    ghost.texture = 60;
    scene->car.bodyTexture = 61;
    scene->titleShown = 0;
    scene->raceClock = Fx(-2.0);

    // The state each draw call drew with, followed from the calls of the frame.
    struct Draw {
        size_t index;
        uint32_t texture;
        bool blend, depthWrites;
        uint32_t src, dst;
        int32_t alpha;
    };
    std::vector<Draw> draws;
    zvtest::GlState now = gl.state;
    scene->Render();
    for (size_t i = 0; i < gl.calls.size(); ++i) {
        const zvtest::GlCall& c = gl.calls[i];
        if (c.name == "glEnable") now.enabled.insert(c.args[0]);
        if (c.name == "glDisable") now.enabled.erase(c.args[0]);
        if (c.name == "glDepthMask") now.depthMask = c.args[0] != 0;
        if (c.name == "glBlendFunc") {
            now.blendSrc = c.args[0];
            now.blendDst = c.args[1];
        }
        if (c.name == "glColor4x") now.color[3] = static_cast<int32_t>(c.args[3]);
        if (c.name == "glBindTexture") now.boundTexture = c.args[1];
        if (c.name == "glOrthox") break;  // the world ends where the overlay begins
        if (c.name == "glDrawElements" || c.name == "glDrawArrays") {
            draws.push_back({i, now.boundTexture, now.IsEnabled(GL_BLEND), now.depthMask,
                             now.blendSrc, now.blendDst, now.color[3]});
        }
    }
    ASSERT_FALSE(draws.empty());
    const Draw& last = draws.back();
    EXPECT_EQ(last.texture, 60u) << "the ghost is the last thing of the world";
    EXPECT_TRUE(last.blend);
    EXPECT_EQ(last.src, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(last.dst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(last.depthWrites);
    EXPECT_EQ(last.alpha, 32768);
    int ghostDraws = 0, carDraws = 0, skyDraws = 0;
    for (const Draw& d : draws) {
        ghostDraws += d.texture == 60;
        if (d.texture == 61) {
            ++carDraws;
            EXPECT_FALSE(d.blend) << "the car's body is opaque";
            EXPECT_TRUE(d.depthWrites) << "and hides what lies behind it";
        }
        skyDraws += d.texture >= 100 && d.texture < 106;
    }
    EXPECT_EQ(ghostDraws, 1);
    EXPECT_GE(carDraws, 1);
    EXPECT_EQ(skyDraws, 6);
    // Nothing it leaves behind: blending off and depth writes on for the HUD's own set-up.
    EXPECT_FALSE(now.IsEnabled(GL_BLEND));
    EXPECT_TRUE(now.depthMask);
}

TEST_F(RaceRenderTest, StartLineLiesAcrossTheRoadJustBeforeTheOriginDrawnSharp) {
    scene->Render();
    const zvtest::GlCall* line = gl.First("glDrawArrays");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->vertices, (std::vector<int32_t>{-65536, 524288, 655, -65536, -524288, 655,
                                                    0, -524288, 655, 0, 524288, 655}));
    EXPECT_EQ(line->normals, (std::vector<int32_t>{0, 0, 65536, 0, 0, 65536, 0, 0, 65536, 0, 0, 65536}));
    EXPECT_EQ(line->texCoords, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 0, 1}));
    const auto params = gl.CallsTo("glTexParameterx");
    ASSERT_GE(params.size(), 4u);
    EXPECT_EQ(params[0]->args, (std::vector<uint32_t>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST}));
    EXPECT_EQ(params[1]->args, (std::vector<uint32_t>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}));
    EXPECT_EQ(params[2]->args, (std::vector<uint32_t>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}));
    EXPECT_EQ(params[3]->args, (std::vector<uint32_t>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}));
    const auto binds = gl.CallsTo("glBindTexture");
    EXPECT_EQ(binds[0]->args[1], 50u);
    EXPECT_EQ(binds[1]->args[1], 51u);
    // The road: every triangle of the mesh with the road texture bound.
    const zvtest::GlCall* road = gl.First("glDrawElements");
    EXPECT_EQ(road->args[1], static_cast<uint32_t>(3 * scene->trackMesh.triangleCount));
    EXPECT_EQ(road->args[2], static_cast<uint32_t>(GL_UNSIGNED_SHORT));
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
    // Each face with its slot's texture, depth writes off around them, the cube
    // moved to the eye.
    std::vector<uint32_t> bound;
    bool depthOff = false;
    uint32_t texture = 0;
    for (const zvtest::GlCall& c : gl.calls) {
        if (c.name == "glDepthMask") depthOff = c.args[0] == GL_FALSE;
        if (c.name == "glBindTexture") texture = c.args[1];
        if (c.name == "glDrawElements" && c.args[2] == GL_UNSIGNED_BYTE) {
            bound.push_back(texture);
            EXPECT_TRUE(depthOff);
        }
    }
    EXPECT_EQ(bound, (std::vector<uint32_t>{100, 101, 102, 103, 104, 105}));
    const zvtest::GlCall* translate = gl.First("glTranslatex");
    ASSERT_NE(translate, nullptr);
    EXPECT_EQ(translate->args, (std::vector<uint32_t>{static_cast<uint32_t>(Fx(10.0)),
                                                      static_cast<uint32_t>(Fx(-3.0)),
                                                      static_cast<uint32_t>(Fx(2.0))}));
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
