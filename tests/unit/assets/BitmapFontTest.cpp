// SPDX-License-Identifier: MIT
// Bitmap text against the recording GL: the glyph cell's texture coordinates, the
// per-glyph advance, the matrix left as found, and the empty string.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "assets/BitmapFont.h"
#include "host/GlEntry.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/RecordingGL.h"

namespace {

typedef std::vector<uint32_t> Args;

// s and t of one glyph cell as the sheet layout gives them, per quad vertex.
std::vector<int32_t> CellCoords(int cell) {
    const int32_t col = cell % 16, row = cell / 16;
    const int32_t left = col * 4096 + 410, right = (col + 1) * 4096 - 410;
    const int32_t bottom = 32768 - (row + 1) * 4096 + 410, top = 32768 - row * 4096 - 410;
    return {left, bottom, right, bottom, right, top, left, top};
}

int g_strlenCalls = 0;
size_t (*g_strlen)(const char*) = nullptr;
size_t CountingStrLen(const char* s) {
    ++g_strlenCalls;
    return g_strlen(s);
}

class BitmapFontTest : public ::testing::Test {
protected:
    BitmapFontTest() {
        zv::InstallGL(&gl.gl);
        g_strlen = helpers.table.strlen;
        g_strlenCalls = 0;
        helpers.table.strlen = &CountingStrLen;
        // The arrays the scene base enables once, so draws record what they read.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.Clear();
        font.texture = 77;
        EXPECT_TRUE(font.InitFont());
    }
    ~BitmapFontTest() override { zv::InstallGL(nullptr); }
    zvtest::FakeHelpers helpers;
    zvtest::RecordingGL gl;
    BitmapFont font = {};
};

TEST_F(BitmapFontTest, InitFontFillsTheQuad) {
    const int16_t expected[12] = {0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(font.quad[i], expected[i]) << i;
    EXPECT_EQ(font.texture, 77u);
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(BitmapFontTest, LetterADrawsCell33) {
    const zvtest::GlState before = gl.state;
    font.DrawString("A");
    // One quad, a fan of the font's own corners, with the glyph sheet bound and the
    // model-view matrix as found (the first glyph sits at the string's origin).
    const std::vector<const zvtest::GlCall*> draws = gl.Draws();
    ASSERT_EQ(draws.size(), 1u);
    const zvtest::GlCall& quad = *draws[0];
    EXPECT_EQ(quad.name, "glDrawArrays");
    EXPECT_EQ(quad.args, (Args{GL_TRIANGLE_FAN, 0, 4}));
    EXPECT_EQ(quad.drawState.boundTexture, 77u);
    EXPECT_EQ(quad.drawState.modelview, before.modelview);
    EXPECT_EQ(quad.drawState.stackDepth[0], 2) << "drawn inside a pushed matrix";
    EXPECT_EQ(gl.vertexArray.pointer, font.quad);
    // Column 1, row 2: s from 4096 + 410 to 2 * 4096 - 410, t from 32768 - 3 * 4096
    // + 410 to 32768 - 2 * 4096 - 410; the quad's (0, 0) corner gets (left, bottom).
    const std::vector<int32_t> expected = {4506, 20890, 7782, 20890, 7782, 24166, 4506, 24166};
    EXPECT_EQ(quad.texCoords, expected);
    EXPECT_EQ(CellCoords(33), expected);
    EXPECT_EQ(quad.vertices, (std::vector<int32_t>{0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0}));
    EXPECT_GE(g_strlenCalls, 1) << "the length comes from the helper table";
    EXPECT_EQ(helpers.LiveBlocks(), 0);
    // Only the bound texture and the array pointers change; the matrix is as found.
    zvtest::GlState expectedState = before;
    expectedState.boundTexture = 77;
    EXPECT_EQ(gl.state, expectedState);
    EXPECT_EQ(gl.stackErrors, 0);
}

TEST_F(BitmapFontTest, EmptyStringDrawsNothingAndLeavesTheMatrix) {
    const zvtest::GlState before = gl.state;
    font.DrawString("");
    EXPECT_TRUE(gl.Draws().empty());
    EXPECT_EQ(gl.state.stackDepth[0], 1);
    EXPECT_EQ(gl.state.modelview, before.modelview);
    EXPECT_EQ(gl.stackErrors, 0);
}

TEST_F(BitmapFontTest, EveryByteSelectsItsCell) {
    const struct {
        uint8_t byte;
        int cell;
    } cases[] = {
        {' ', 0}, {'0', 16}, {'~', 94}, {159, 127}, {160, 128}, {255, 223}, {31, 255}, {1, 225},
    };
    for (const auto& c : cases) {
        gl.Clear();
        const char text[2] = {static_cast<char>(c.byte), 0};
        font.DrawString(text);
        const std::vector<const zvtest::GlCall*> draws = gl.CallsTo("glDrawArrays");
        ASSERT_EQ(draws.size(), 1u) << int{c.byte};
        EXPECT_EQ(draws[0]->texCoords, CellCoords(c.cell)) << int{c.byte};
    }
    // Row 15 lies below the sheet: t from 32768 - 16 * 4096 + 410 = -32358.
    EXPECT_EQ(CellCoords(255)[1], -32358);
}

// Glyph k is drawn 15 units to the right of glyph k - 1 and raw 655 (0.01) nearer the
// viewer, so later glyphs win the depth test; the matrix is as found afterwards.
TEST_F(BitmapFontTest, ThreeGlyphsAdvanceAndBalance) {
    const zvtest::GlState before = gl.state;
    font.DrawString("1:2");
    const std::vector<const zvtest::GlCall*> d = gl.Draws();
    ASSERT_EQ(d.size(), 3u);
    const int cells[3] = {'1' - 32, ':' - 32, '2' - 32};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d[k]->texCoords, CellCoords(cells[k]));
        const std::array<double, 3> origin =
            zvtest::TransformPoint(d[k]->drawState.modelview, 0, 0, 0);
        EXPECT_DOUBLE_EQ(origin[0], 15.0 * k);
        EXPECT_DOUBLE_EQ(origin[1], 0.0);
        EXPECT_DOUBLE_EQ(origin[2], -655.0 / 65536.0 * k);
        EXPECT_EQ(d[k]->drawState.stackDepth[0], 2);
    }
    EXPECT_EQ(gl.state.modelview, before.modelview);
    EXPECT_EQ(gl.state.stackDepth[0], 1);
    EXPECT_EQ(gl.stackErrors, 0);
}

TEST_F(BitmapFontTest, ReleaseFontDeletesTheSheetOnce) {
    const GLuint name = 77;
    font.ReleaseFont();
    const std::vector<const zvtest::GlCall*> deletes = gl.CallsTo("glDeleteTextures");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0]->args[0], 1u);
    ASSERT_EQ(deletes[0]->data.size(), sizeof(GLuint));
    GLuint deleted = 0;
    std::memcpy(&deleted, deletes[0]->data.data(), sizeof deleted);
    EXPECT_EQ(deleted, name);
    EXPECT_EQ(font.texture, 0u);
    font.ReleaseFont();  // safe twice: nothing more is deleted
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
}

}  // namespace
