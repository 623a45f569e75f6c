// SPDX-License-Identifier: MIT
// The GL digest in front of the null backend, called through the IGL and IEGL tables as
// the module calls them: what a call reads counts by value, where it lives never does,
// and each frame's line says so.
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AEEGL.h"
#include "sim/handset/Device.h"
#include "sim/handset/GlDigest.h"
#include "sim/handset/Graphics.h"

namespace zvsim {
namespace {

#define GL(name) reinterpret_cast<decltype(&::name)>(gl_->pvt[TableIndex(GlEntry::name)])
#define EGL(name) reinterpret_cast<decltype(&::name)>(egl_->pvt[TableIndex(EglEntry::name)])

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GlDigest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_.Init(16, 16);
        std::string error;
        ASSERT_TRUE(InitGraphics(GlBackend::kNull, &screen_, &error)) << error;
        file_ = ::testing::TempDir() + "zv_digest_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(StartGlDigest(file_, &error)) << error;
        gl_ = NewGL();
        egl_ = NewEGL();
    }
    void TearDown() override {
        reinterpret_cast<AEEReleaseFn>(gl_->pvt[1])(gl_);
        reinterpret_cast<AEEReleaseFn>(egl_->pvt[1])(egl_);
        std::string error;
        EXPECT_TRUE(StopGlDigest(&error)) << error;
        ReleaseGraphics();
        std::remove(file_.c_str());
    }
    // The frame's hash so far; the next frame starts empty.
    uint32_t Frame() {
        const uint32_t crc = PeekDigestFrame().crc;
        EndDigestFrame("t");
        return crc;
    }

    DeviceScreen screen_;
    std::string file_;
    IGL* gl_ = nullptr;
    IEGL* egl_ = nullptr;
};

// Positions and colours of three vertices (fixed point), then room past the end.
struct Mesh {
    GLfixed vertices[4 * 3] = {0, 0, 0, 65536, 0, 0, 0, 65536, 0, 9, 9, 9};
    GLubyte colors[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 7, 7, 7, 7};
};

TEST_F(GlDigest, DrawsCountTheElementsTheyReadAndNotWhereTheyLie) {
    auto draw = [this](const Mesh& mesh, bool colors) {
        GL(glEnableClientState)(GL_VERTEX_ARRAY);
        GL(glVertexPointer)(3, GL_FIXED, 0, mesh.vertices);
        GL(glColorPointer)(4, GL_UNSIGNED_BYTE, 0, mesh.colors);
        if (colors) GL(glEnableClientState)(GL_COLOR_ARRAY);
        else GL(glDisableClientState)(GL_COLOR_ARRAY);
        GL(glDrawArrays)(GL_TRIANGLES, 0, 3);
        return Frame();
    };
    Mesh a;
    std::vector<Mesh> elsewhere(3);   // the same data at other addresses
    const uint32_t lit = draw(a, true);
    EXPECT_EQ(draw(elsewhere[2], true), lit);

    Mesh moved;
    moved.vertices[4] = 1;          // vertex 1's y, which the draw reads
    EXPECT_NE(draw(moved, true), lit);
    Mesh recoloured;
    recoloured.colors[9] = 1;       // vertex 2's green
    EXPECT_NE(draw(recoloured, true), lit);

    Mesh beyond;
    beyond.vertices[10] = 1;        // vertex 3, not drawn
    beyond.colors[13] = 1;
    EXPECT_EQ(draw(beyond, true), lit);

    // A disabled array is not read: its contents do not count.
    const uint32_t plain = draw(a, false);
    EXPECT_NE(plain, lit);
    EXPECT_EQ(draw(recoloured, false), plain);
}

TEST_F(GlDigest, IndexedDrawsCountTheIndicesAndTheVerticesTheyName) {
    Mesh mesh;
    GL(glEnableClientState)(GL_VERTEX_ARRAY);
    GL(glVertexPointer)(3, GL_FIXED, 0, mesh.vertices);
    Frame();
    auto draw = [this](const GLushort* indices) {
        GL(glDrawElements)(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        return Frame();
    };
    const GLushort order[3] = {0, 1, 2};
    const GLushort other[3] = {0, 2, 1};
    const uint32_t base = draw(order);
    EXPECT_NE(draw(other), base);
    mesh.vertices[6] = 5;           // vertex 2, named by both index lists
    EXPECT_NE(draw(order), base);
    mesh.vertices[6] = 0;
    mesh.vertices[9] = 5;           // vertex 3, named by neither
    EXPECT_EQ(draw(order), base);
}

TEST_F(GlDigest, TextureUploadsCountTheirPixelsButNotTheRowPadding) {
    // Two rows of one RGB pixel: 3 bytes, padded to 4 by the default unpack alignment.
    auto upload = [this](const std::vector<GLubyte>& pixels) {
        GL(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 0, GL_RGB, GL_UNSIGNED_BYTE,
                         pixels.data());
        return Frame();
    };
    const uint32_t base = upload({10, 20, 30, 0, 40, 50, 60, 0});
    EXPECT_EQ(upload({10, 20, 30, 99, 40, 50, 60, 99}), base);
    EXPECT_NE(upload({10, 20, 30, 0, 40, 51, 60, 0}), base);
    // With rows packed tight the fourth byte is the second row's first.
    GL(glPixelStorei)(GL_UNPACK_ALIGNMENT, 1);
    Frame();
    const uint32_t tight = upload({10, 20, 30, 0, 40, 50, 60, 0});
    EXPECT_NE(upload({10, 20, 30, 99, 40, 50, 60, 0}), tight);
}

TEST_F(GlDigest, MatricesAndLightVectorsCountByValue) {
    std::vector<GLfixed> m(32, 0);
    std::vector<GLfixed> copy(16, 0);
    m[0] = copy[0] = 65536;
    GL(glLoadMatrixx)(m.data());
    const uint32_t loaded = Frame();
    GL(glLoadMatrixx)(copy.data());
    EXPECT_EQ(Frame(), loaded);
    m[16] = 3;                      // past the matrix
    GL(glLoadMatrixx)(m.data());
    EXPECT_EQ(Frame(), loaded);
    m[15] = 3;
    GL(glLoadMatrixx)(m.data());
    EXPECT_NE(Frame(), loaded);

    GLfixed light[5] = {1, 2, 3, 0, 77};
    GL(glLightxv)(GL_LIGHT0, GL_POSITION, light);
    const uint32_t position = Frame();
    light[4] = 78;                  // a position has four values
    GL(glLightxv)(GL_LIGHT0, GL_POSITION, light);
    EXPECT_EQ(Frame(), position);
    light[3] = 65536;
    GL(glLightxv)(GL_LIGHT0, GL_POSITION, light);
    EXPECT_NE(Frame(), position);
}

TEST_F(GlDigest, EglHandlesCountAsPresentButAttributeListsByValue) {
    const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_NONE, 12345};
    const EGLint others[] = {EGL_RED_SIZE, 5, EGL_NONE};
    int a = 0, b = 0;
    EGL(eglCreateContext)(&a, &a, EGL_NO_CONTEXT, attributes);
    const uint32_t created = Frame();
    EGL(eglCreateContext)(&b, &b, EGL_NO_CONTEXT, attributes);
    EXPECT_EQ(Frame(), created);
    EGL(eglCreateContext)(&b, nullptr, EGL_NO_CONTEXT, attributes);
    EXPECT_NE(Frame(), created);
    EGL(eglCreateContext)(&a, &a, EGL_NO_CONTEXT, others);
    EXPECT_NE(Frame(), created);
}

TEST_F(GlDigest, EachFrameIsOneLineAndStoppingLeavesTheBackendAlone) {
    const GLboolean on = GL_TRUE, off = GL_FALSE;
    GL(glClear)(GL_COLOR_BUFFER_BIT);
    EndDigestFrame("start");
    EndDigestFrame("1");
    GL(glColorMask)(on, off, on, off);
    GL(glClear)(GL_COLOR_BUFFER_BIT);
    EndDigestFrame("2");
    GL(glColorMask)(on, off, on, off);
    GL(glClear)(GL_COLOR_BUFFER_BIT);
    EndDigestFrame("3");
    std::string error;
    ASSERT_TRUE(StopGlDigest(&error)) << error;
    GL(glClear)(GL_COLOR_BUFFER_BIT);   // not counted: the backend's own entry again
    EndDigestFrame("4");
    EXPECT_EQ(PeekDigestFrame().calls, 0u);

    std::istringstream lines(Slurp(file_));
    std::string line, header;
    std::getline(lines, header);
    EXPECT_EQ(header[0], '#');
    std::vector<std::string> labels, calls, crcs;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string label, count, crc;
        fields >> label >> count >> crc;
        labels.push_back(label);
        calls.push_back(count);
        crcs.push_back(crc);
        EXPECT_EQ(crc.size(), 8u) << line;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"start", "1", "2", "3"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "0", "2", "2"}));
    EXPECT_EQ(crcs[2], crcs[3]);
    EXPECT_NE(crcs[0], crcs[2]);
    ASSERT_TRUE(StartGlDigest(file_, &error)) << error;   // TearDown stops it again
}

TEST(GlDigestFile, AFileThatCannotBeMadeIsNamed) {
    std::string error;
    EXPECT_FALSE(StartGlDigest("/no/such/folder/x.digest", &error));
    EXPECT_NE(error.find("/no/such/folder/x.digest"), std::string::npos) << error;
}

}  // namespace
}  // namespace zvsim
