// SPDX-License-Identifier: MIT
// DrawCar's GL sequence on a recording IGL: the model matrix whose columns are
// heading, side, up and position, the body drawn unlit, the throttle overlay blended
// with opacity = throttle without depth writes or culling, and the GL state of the
// world drawing handed back exactly as it came.
#include <gtest/gtest.h>

#include <cstring>

#include "host/GlEntry.h"
#include "host/ModuleHeap.h"
#include "race/RaceScene.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/RecordingGL.h"

namespace {

constexpr Fixed kOne = 65536;

class CarDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::InstallGL(&gl_.gl);
        scene_ = zv::NewObject<RaceScene>();
        ASSERT_NE(scene_, nullptr);
        scene_->sineTable.Fill();
        ASSERT_TRUE(scene_->car.InitCar(scene_));
        Mesh* meshes[2] = {&car().bodyMesh, &car().throttleMesh};
        for (Mesh* mesh : meshes) {
            mesh->positions = zv::NewArray<Vector3>(3);
            mesh->normals = zv::NewArray<Vector3>(3);
            mesh->texCoords = zv::NewArray<Fixed>(6);
            mesh->indices = zv::NewArray<uint16_t>(3);
            for (uint16_t i = 0; i < 3; ++i) mesh->indices[i] = i;
            mesh->triangleCount = 1;
        }
        car().bodyTexture = 11;
        car().throttleTexture = 12;
        // The world drawing's state around DrawCar.
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_MODELVIEW);
        gl_.Clear();
    }
    void TearDown() override {
        scene_->car.FreeCar();
        zv::DeleteObject(scene_);
        zv::InstallGL(nullptr);
        EXPECT_EQ(helpers_.LiveBlocks(), 0);
    }
    Car& car() { return scene_->car; }
    // The car's own calls, without those of the two mesh draws.
    std::vector<std::string> OwnCalls() const {
        std::vector<std::string> names;
        for (const zvtest::GlCall& call : gl_.calls) {
            if (call.name == "glDrawElements") names.push_back("draw");
            const char* own[] = {"glPushMatrix", "glPopMatrix", "glMultMatrixx", "glEnable",
                                 "glDisable",    "glDepthMask", "glColor4x"};
            for (const char* name : own)
                if (call.name == name) names.push_back(call.name);
        }
        return names;
    }
    std::vector<Fixed> Matrix() const {
        const zvtest::GlCall* call = gl_.First("glMultMatrixx");
        std::vector<Fixed> m(16);
        if (call && call->data.size() == 64) std::memcpy(m.data(), call->data.data(), 64);
        return m;
    }

    zvtest::FakeHelpers helpers_;
    zvtest::RecordingGL gl_;
    RaceScene* scene_ = nullptr;
};

TEST_F(CarDrawTest, CallsInOrderAroundTheTwoMeshes) {
    car().throttle = 32768;
    car().DrawCar();
    const std::vector<std::string> expected = {
        "glPushMatrix", "glMultMatrixx", "glDisable", "draw",
        "glDisable", "glDisable", "glDepthMask", "glEnable", "glColor4x", "draw",
        "glColor4x", "glDisable", "glEnable", "glEnable", "glDepthMask", "glPopMatrix"};
    EXPECT_EQ(OwnCalls(), expected);
    const auto disables = gl_.CallsTo("glDisable");
    ASSERT_EQ(disables.size(), 4u);
    EXPECT_EQ(disables[0]->args[0], static_cast<uint32_t>(GL_LIGHTING));
    EXPECT_EQ(disables[1]->args[0], static_cast<uint32_t>(GL_CULL_FACE));
    EXPECT_EQ(disables[2]->args[0], static_cast<uint32_t>(GL_LIGHTING));
    EXPECT_EQ(disables[3]->args[0], static_cast<uint32_t>(GL_BLEND));
    const auto enables = gl_.CallsTo("glEnable");
    ASSERT_EQ(enables.size(), 3u);
    EXPECT_EQ(enables[0]->args[0], static_cast<uint32_t>(GL_BLEND));
    EXPECT_EQ(enables[1]->args[0], static_cast<uint32_t>(GL_CULL_FACE));
    EXPECT_EQ(enables[2]->args[0], static_cast<uint32_t>(GL_LIGHTING));
    const auto masks = gl_.CallsTo("glDepthMask");
    EXPECT_EQ(masks[0]->args[0], static_cast<uint32_t>(GL_FALSE));
    EXPECT_EQ(masks[1]->args[0], static_cast<uint32_t>(GL_TRUE));
    const auto binds = gl_.CallsTo("glBindTexture");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0]->args[1], 11u);  // body first, then the throttle overlay
    EXPECT_EQ(binds[1]->args[1], 12u);
}

// The overlay's alpha is the throttle: invisible at 0, opaque at 1.0; white after.
TEST_F(CarDrawTest, OverlayOpacityIsTheThrottle) {
    for (Fixed throttle : {0, 16384, kOne}) {
        SCOPED_TRACE(throttle);
        gl_.Clear();
        car().throttle = throttle;
        car().DrawCar();
        const auto colours = gl_.CallsTo("glColor4x");
        ASSERT_EQ(colours.size(), 2u);
        EXPECT_EQ(colours[0]->args,
                  (std::vector<uint32_t>{65536, 65536, 65536, static_cast<uint32_t>(throttle)}));
        EXPECT_EQ(colours[1]->args, (std::vector<uint32_t>{65536, 65536, 65536, 65536}));
    }
}

TEST_F(CarDrawTest, LeavesTheGlStateAsItFoundIt) {
    zvtest::GlState before = gl_.state;
    car().roll = -16;
    car().throttle = 40000;
    car().DrawCar();
    before.boundTexture = 12;  // the overlay's texture stays bound, as after any mesh draw
    EXPECT_EQ(gl_.state, before);
    EXPECT_TRUE(gl_.state.IsEnabled(GL_LIGHTING));
    EXPECT_TRUE(gl_.state.IsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(gl_.state.IsEnabled(GL_BLEND));
    EXPECT_EQ(gl_.stackErrors, 0);
}

// Columns heading, side = Normalize(up x heading), up = -down, position.
TEST_F(CarDrawTest, ModelMatrixColumnsAreHeadingSideUpPosition) {
    car().position = Vector3(5 * kOne, 6 * kOne, 7 * kOne);
    car().DrawCar();
    const std::vector<Fixed> expected = {kOne, 0, 0, 0,  0, kOne, 0, 0,  0, 0, kOne, 0,
                                         5 * kOne, 6 * kOne, 7 * kOne, kOne};
    EXPECT_EQ(Matrix(), expected);
}

// A positive roll lifts the car's left (+y) side: its top leans toward -y.
TEST_F(CarDrawTest, PositiveRollLiftsTheLeftSide) {
    car().roll = 24;
    car().steered = 1;
    car().DrawCar();
    const std::vector<Fixed> m = Matrix();
    EXPECT_GT(m[6], 0);   // side.z: the left side rises
    EXPECT_LT(m[9], 0);   // up.y: the top leans right
    EXPECT_NEAR(m[6], 26656, 400);  // sin 24 degrees, to the table's step
    EXPECT_NEAR(m[10], 59870, 400); // cos 24 degrees
    EXPECT_EQ(car().roll, 24);      // steered this frame: no decay
}

}  // namespace
