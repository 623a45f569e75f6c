// Bitmap text against the recording GL: the glyph cell's texture coordinates, the
// per-glyph advance, the matrix left as found, and the empty string.
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"glBindTexture", "glPushMatrix",
                                                    "glVertexPointer", "glTexCoordPointer",
                                                    "glDrawArrays", "glTranslatex",
                                                    "glPopMatrix"}));
    const std::vector<zvtest::GlCall>& calls = gl.calls;
    EXPECT_EQ(calls[0].args, (Args{GL_TEXTURE_2D, 77}));
    EXPECT_EQ(Args(calls[2].args.begin(), calls[2].args.begin() + 3), (Args{3, GL_SHORT, 0}));
    EXPECT_EQ(calls[2].pointers[3], font.quad);
    EXPECT_EQ(Args(calls[3].args.begin(), calls[3].args.begin() + 3), (Args{2, GL_FIXED, 0}));
    EXPECT_EQ(calls[4].args, (Args{GL_TRIANGLE_FAN, 0, 4}));
    // Column 1, row 2: s from 4096 + 410 to 2 * 4096 - 410, t from 32768 - 3 * 4096
    // + 410 to 32768 - 2 * 4096 - 410; the quad's (0, 0) corner gets (left, bottom).
    const std::vector<int32_t> expected = {4506, 20890, 7782, 20890, 7782, 24166, 4506, 24166};
    EXPECT_EQ(calls[4].texCoords, expected);
    EXPECT_EQ(CellCoords(33), expected);
    EXPECT_EQ(calls[4].vertices, (std::vector<int32_t>{0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0}));
    EXPECT_EQ(calls[5].args, (Args{0xF0000, 0, static_cast<uint32_t>(-655)}));
    EXPECT_GE(g_strlenCalls, 1) << "the length comes from the helper table";
    EXPECT_EQ(helpers.LiveBlocks(), 0);
    // Only the bound texture and the array pointers change; the matrix is as found.
    zvtest::GlState expectedState = before;
    expectedState.boundTexture = 77;
    EXPECT_EQ(gl.state, expectedState);
    EXPECT_EQ(gl.stackErrors, 0);
}

TEST_F(BitmapFontTest, EmptyStringBindsPushesAndPops) {
    font.DrawString("");
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"glBindTexture", "glPushMatrix",
                                                    "glVertexPointer", "glPopMatrix"}));
    EXPECT_EQ(gl.state.stackDepth[0], 1);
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
        EXPECT_EQ(gl.Count("glTranslatex"), 1) << int{c.byte};
    }
    // Row 15 lies below the sheet: t from 32768 - 16 * 4096 + 410 = -32358.
    EXPECT_EQ(CellCoords(255)[1], -32358);
}

TEST_F(BitmapFontTest, ThreeGlyphsAdvanceAndBalance) {
    font.DrawString("1:2");
    int depth = 0, maxDepth = 0, draws = 0, translates = 0;
    for (const zvtest::GlCall& c : gl.calls) {
        if (c.name == "glPushMatrix") maxDepth = std::max(maxDepth, ++depth);
        if (c.name == "glPopMatrix") --depth;
        if (c.name == "glDrawArrays") {
            EXPECT_EQ(translates, draws) << "each glyph is drawn before the step to the next";
            ++draws;
        }
        if (c.name == "glTranslatex") {
            EXPECT_EQ(c.args, (Args{0xF0000, 0, static_cast<uint32_t>(-655)}));
            ++translates;
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(translates, 3);
    const std::vector<const zvtest::GlCall*> d = gl.CallsTo("glDrawArrays");
    EXPECT_EQ(d[0]->texCoords, CellCoords('1' - 32));
    EXPECT_EQ(d[1]->texCoords, CellCoords(':' - 32));
    EXPECT_EQ(d[2]->texCoords, CellCoords('2' - 32));
    EXPECT_EQ(gl.calls.back().name, "glPopMatrix");
    EXPECT_EQ(gl.state.stackDepth[0], 1);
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
