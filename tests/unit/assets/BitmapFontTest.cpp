// Bitmap text against the recording GL: the glyph cell's texture coordinates, the
// per-glyph advance, the matrix left as found, and the empty string.
#include <gtest/gtest.h>

#include "assets/BitmapFont.h"
#include "tests/unit/assets/AssetFakes.h"

namespace assetstest {
namespace {

// s and t of one glyph cell as the sheet layout gives them.
std::vector<int32_t> CellCoords(int cell) {
    const int32_t col = cell % 16, row = cell / 16;
    const int32_t left = col * 4096 + 410, right = (col + 1) * 4096 - 410;
    const int32_t bottom = 32768 - (row + 1) * 4096 + 410, top = 32768 - row * 4096 - 410;
    return {left, bottom, right, bottom, right, top, left, top};
}

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font.texture = 77;
        ASSERT_TRUE(font.InitFont());
    }
    Heap heap;
    RecordingGL gl;
    BitmapFont font = {};
};

TEST_F(BitmapFontTest, InitFontFillsTheQuad) {
    const int16_t expected[12] = {0, 0, 0, 15, 0, 0, 15, 15, 0, 0, 15, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(font.quad[i], expected[i]) << i;
    EXPECT_EQ(font.texture, 77u);
}

TEST_F(BitmapFontTest, LetterADrawsCell33) {
    font.DrawString("A");
    const std::vector<GlCall>& calls = gl.Calls();
    const std::vector<std::string> order = {"glBindTexture",     "glPushMatrix", "glVertexPointer",
                                            "glTexCoordPointer", "glDrawArrays", "glTranslatex",
                                            "glPopMatrix"};
    ASSERT_EQ(calls.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(calls[i].name, order[i]) << i;
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{GL_TEXTURE_2D, 77}));
    EXPECT_EQ(calls[2].args, (std::vector<int64_t>{3, GL_SHORT, 0}));
    EXPECT_EQ(calls[2].pointer, font.quad);
    EXPECT_EQ(calls[3].args, (std::vector<int64_t>{2, GL_FIXED, 0}));
    EXPECT_EQ(calls[4].args, (std::vector<int64_t>{GL_TRIANGLE_FAN, 0, 4}));
    // Column 1, row 2: s 4096 + 410 .. 2 * 4096 - 410, t 32768 - 3 * 4096 + 410 ..
    // 32768 - 2 * 4096 - 410, (left, bottom) on the quad's (0, 0) corner.
    const std::vector<int32_t> expected = {4506, 20890, 7782, 20890, 7782, 24166, 4506, 24166};
    EXPECT_EQ(calls[4].data, expected);
    EXPECT_EQ(CellCoords(33), expected);
    EXPECT_EQ(calls[5].args, (std::vector<int64_t>{0xF0000, 0, -655}));
    EXPECT_GE(heap.StrLenCalls(), 1) << "length comes from the helper table";
    EXPECT_EQ(heap.Live(), 0u);
}

TEST_F(BitmapFontTest, EmptyStringBindsPushesAndPops) {
    font.DrawString("");
    const std::vector<GlCall>& calls = gl.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "glBindTexture");
    EXPECT_EQ(calls[1].name, "glPushMatrix");
    EXPECT_EQ(calls[2].name, "glVertexPointer");
    EXPECT_EQ(calls[3].name, "glPopMatrix");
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
        const std::vector<GlCall> draws = gl.Named("glDrawArrays");
        ASSERT_EQ(draws.size(), 1u) << int{c.byte};
        EXPECT_EQ(draws[0].data, CellCoords(c.cell)) << int{c.byte};
    }
    // Row 15 lies below the sheet: t from 32768 - 16 * 4096 + 410 = -32358.
    EXPECT_EQ(CellCoords(255)[1], -32358);
}

TEST_F(BitmapFontTest, ThreeGlyphsAdvanceAndBalance) {
    font.DrawString("1:2");
    const std::vector<GlCall>& calls = gl.Calls();
    int depth = 0, maxDepth = 0, draws = 0, translates = 0;
    for (const GlCall& c : calls) {
        if (c.name == "glPushMatrix") maxDepth = std::max(maxDepth, ++depth);
        if (c.name == "glPopMatrix") --depth;
        if (c.name == "glDrawArrays") {
            EXPECT_EQ(translates, draws) << "each glyph is drawn before the step to the next";
            ++draws;
        }
        if (c.name == "glTranslatex") {
            EXPECT_EQ(c.args, (std::vector<int64_t>{0xF0000, 0, -655}));
            ++translates;
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(translates, 3);
    const std::vector<GlCall> d = gl.Named("glDrawArrays");
    EXPECT_EQ(d[0].data, CellCoords('1' - 32));
    EXPECT_EQ(d[1].data, CellCoords(':' - 32));
    EXPECT_EQ(d[2].data, CellCoords('2' - 32));
    EXPECT_EQ(calls.back().name, "glPopMatrix");
}

TEST_F(BitmapFontTest, ReleaseFontDeletesTheSheetOnce) {
    font.ReleaseFont();
    const std::vector<GlCall> deletes = gl.Named("glDeleteTextures");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].args, (std::vector<int64_t>{1, 77}));
    EXPECT_EQ(font.texture, 0u);
    font.ReleaseFont();
    EXPECT_EQ(gl.Named("glDeleteTextures").size(), 1u);
}

}  // namespace
}  // namespace assetstest
