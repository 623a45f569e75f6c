// PNG decoding to GL textures: formats taken and refused, row order, failures
// that leave nothing behind, and the memory reader's end.
#include <gtest/gtest.h>
#include <png.h>

#include "assets/Texture.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

// A 2x2 RGBA image: top row red, green; bottom row blue, white (alpha 10..40).
std::vector<uint8_t> Rgba2x2() {
    return WritePng(2, 2, PNG_COLOR_TYPE_RGBA, 8,
                    {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40});
}

// A 4x2 RGB image (rows of 12 bytes): each pixel (x, y, 100 + x + 10 y).
std::vector<uint8_t> Rgb4x2() {
    std::vector<uint8_t> samples;
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 4; ++x) {
            samples.insert(samples.end(), {x, y, static_cast<uint8_t>(100 + x + 10 * y)});
        }
    }
    return WritePng(4, 2, PNG_COLOR_TYPE_RGB, 8, samples);
}

// Offset just past the last IDAT chunk (length, type, data, CRC): the decoder
// never reads beyond it, as it does not read the end of the file.
size_t EndOfImageData(const std::vector<uint8_t>& png) {
    size_t at = 8, end = 0;
    while (at + 8 <= png.size()) {
        const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                                (uint32_t{png[at + 2]} << 8) | png[at + 3];
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + length;
        if (type == "IDAT") end = at;
    }
    return end;
}

class TextureTest : public ::testing::Test {
protected:
    Heap heap;
    RecordingGL gl;
};

TEST_F(TextureTest, RgbaUploadsBottomRowFirst) {
    const std::vector<uint8_t> png = Rgba2x2();
    const GLuint name = DecodePngTexture(png.data(), static_cast<uint32_t>(png.size()));
    ASSERT_NE(name, 0u);
    EXPECT_EQ(gl.Bound(), name);
    EXPECT_EQ(heap.Live(), 0u);

    const std::vector<GlCall>& calls = gl.Calls();
    const std::vector<std::string> order = {"glGenTextures",   "glBindTexture",
                                            "glTexParameterx", "glTexParameterx",
                                            "glTexParameterx", "glTexParameterx",
                                            "glTexImage2D"};
    ASSERT_EQ(calls.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(calls[i].name, order[i]) << i;
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{GL_TEXTURE_2D, name}));
    EXPECT_EQ(calls[2].args,
              (std::vector<int64_t>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}));
    EXPECT_EQ(calls[3].args,
              (std::vector<int64_t>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}));
    EXPECT_EQ(calls[4].args, (std::vector<int64_t>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}));
    EXPECT_EQ(calls[5].args, (std::vector<int64_t>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}));
    EXPECT_EQ(calls[6].args, (std::vector<int64_t>{GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA,
                                                   GL_UNSIGNED_BYTE}));
    // The buffer's first row is the picture's bottom row; the top-left pixel (red)
    // is in the last row, at texture coordinates (0, 1).
    const std::vector<uint8_t> expected = {0,   0, 255, 30, 255, 255, 255, 40,
                                           255, 0, 0,   10, 0,   255, 0,   20};
    EXPECT_EQ(calls[6].bytes, expected);
}

TEST_F(TextureTest, RgbUploadsAsRgb) {
    const std::vector<uint8_t> png = Rgb4x2();
    const GLuint name = DecodePngTexture(png.data(), static_cast<uint32_t>(png.size()));
    ASSERT_NE(name, 0u);
    const std::vector<GlCall> uploads = gl.Named("glTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args,
              (std::vector<int64_t>{GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    const std::vector<uint8_t>& b = uploads[0].bytes;
    ASSERT_EQ(b.size(), 24u);
    // Last buffer row = PNG row 0: pixel (0, 0) is (0, 0, 100).
    EXPECT_EQ(b[12], 0);
    EXPECT_EQ(b[13], 0);
    EXPECT_EQ(b[14], 100);
    // First buffer row = PNG row 1: pixel (3, 1) is (3, 1, 113).
    EXPECT_EQ(b[9], 3);
    EXPECT_EQ(b[10], 1);
    EXPECT_EQ(b[11], 113);
    EXPECT_EQ(heap.Live(), 0u);
}

TEST_F(TextureTest, InterlacedImageDecodesToTheSamePixels) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 8 * 8 * 4; ++i) samples.push_back(static_cast<uint8_t>(i * 7));
    const std::vector<uint8_t> plain = WritePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, samples, false);
    const std::vector<uint8_t> adam7 = WritePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, samples, true);
    ASSERT_NE(plain, adam7);
    ASSERT_NE(DecodePngTexture(plain.data(), static_cast<uint32_t>(plain.size())), 0u);
    ASSERT_NE(DecodePngTexture(adam7.data(), static_cast<uint32_t>(adam7.size())), 0u);
    const std::vector<GlCall> uploads = gl.Named("glTexImage2D");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].bytes, uploads[1].bytes);
    EXPECT_EQ(heap.Live(), 0u);
}

TEST_F(TextureTest, RefusedImagesGiveZeroWithNoGlCallAndNothingLeft) {
    std::vector<uint8_t> badSignature = Rgba2x2();
    badSignature[3] = 72;  // 137 80 78 72
    const struct {
        const char* what;
        std::vector<uint8_t> png;
    } cases[] = {
        {"signature 137 80 78 72", badSignature},
        {"palette", WritePng(4, 4, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint8_t>(16, 1))},
        {"grey", WritePng(4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(16, 200))},
        {"grey with alpha", WritePng(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, std::vector<uint8_t>(32, 9))},
        {"16-bit RGB", WritePng(4, 2, PNG_COLOR_TYPE_RGB, 16, std::vector<uint8_t>(48, 7))},
        {"RGB row of 6 bytes", WritePng(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 5))},
        {"not a PNG at all", std::vector<uint8_t>(64, 0)},
        {"three bytes", {137, 80, 78}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.png.empty()) << c.what;
        EXPECT_EQ(DecodePngTexture(c.png.data(), static_cast<uint32_t>(c.png.size())), 0u)
            << c.what;
        EXPECT_TRUE(gl.Calls().empty()) << c.what;
        EXPECT_EQ(heap.Live(), 0u) << c.what;
    }
}

TEST_F(TextureTest, TruncatedDataGivesZeroAndLeaksNothing) {
    const std::vector<uint8_t> pngs[] = {Rgba2x2(), Rgb4x2()};
    for (const std::vector<uint8_t>& full : pngs) {
        gl.Clear();
        const size_t end = EndOfImageData(full);
        ASSERT_GT(end, 8u);
        for (size_t length = 0; length < end; ++length) {
            // An exact-size copy, so a read past the end would also show under ASan.
            std::vector<uint8_t> cut(full.begin(), full.begin() + length);
            EXPECT_EQ(DecodePngTexture(cut.data(), static_cast<uint32_t>(length)), 0u) << length;
            ASSERT_EQ(heap.Live(), 0u) << length;
            ASSERT_TRUE(gl.Calls().empty()) << length;
        }
        // The trailing end-of-file chunk is not needed.
        EXPECT_NE(DecodePngTexture(full.data(), static_cast<uint32_t>(end)), 0u);
        EXPECT_EQ(heap.Live(), 0u);
    }
}

TEST_F(TextureTest, ReaderStopsAtTheGivenSizeNotAtTheBuffer) {
    // The bytes are all there; only the size says they end early.
    const std::vector<uint8_t> full = Rgb4x2();
    const uint32_t cut = static_cast<uint32_t>(EndOfImageData(full)) - 1;
    EXPECT_EQ(DecodePngTexture(full.data(), cut), 0u);
    EXPECT_EQ(heap.Live(), 0u);
    EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(TextureTest, AllocationFailuresGiveZeroAndLeakNothing) {
    const std::vector<uint8_t> png = Rgba2x2();
    // Image record, pixel buffer and row table, in turn.
    for (int k = 1; k <= 3; ++k) {
        heap.FailAllocation(k);
        EXPECT_EQ(DecodePngTexture(png.data(), static_cast<uint32_t>(png.size())), 0u) << k;
        EXPECT_EQ(heap.Live(), 0u) << k;
        EXPECT_TRUE(gl.Calls().empty()) << k;
        heap.FailAllocation(0);
    }
    EXPECT_NE(DecodePngTexture(png.data(), static_cast<uint32_t>(png.size())), 0u);
}

TEST_F(TextureTest, CorruptImageDataGivesZero) {
    std::vector<uint8_t> png = Rgb4x2();
    const size_t end = EndOfImageData(png);
    png[end - 6] ^= 0x5A;  // inside the last IDAT's data: CRC or inflate error
    EXPECT_EQ(DecodePngTexture(png.data(), static_cast<uint32_t>(png.size())), 0u);
    EXPECT_EQ(heap.Live(), 0u);
    EXPECT_TRUE(gl.Calls().empty());
}

class LoadTextureTest : public ::testing::Test {
protected:
    SceneWorld world;
};

TEST_F(LoadTextureTest, PayloadAfterTheOffsetByte) {
    world.shell.AddResource("generic.bar", 5003, 4, Rgba2x2());
    const GLuint first = world.scene->LoadTexture("generic.bar", 5003);
    const GLuint second = world.scene->LoadTexture("generic.bar", 5003);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(world.gl.Bound(), second);
    EXPECT_EQ(world.shell.Loads(), 2);
    EXPECT_EQ(world.shell.Frees(), 2);
    EXPECT_EQ(world.shell.LiveBlocks(), 0u);
    EXPECT_EQ(world.heap.Live(), world.baseline);
}

TEST_F(LoadTextureTest, MissingDamagedOrBadOffsetGivesZero) {
    const std::vector<uint8_t> png = Rgba2x2();
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + 40);
    world.shell.AddResource("generic.bar", 1, 4, truncated);
    world.shell.AddResource("generic.bar", 2, 0, png);       // offset 0
    world.shell.AddResource("generic.bar", 3, -4, png);      // negative offset
    std::vector<uint8_t> beyond = {100, 1, 2, 3};            // offset past the block
    world.shell.AddBlock("generic.bar", 4, beyond);
    world.shell.AddBlock("generic.bar", 5, {});               // empty block
    const uint16_t ids[] = {1, 2, 3, 4, 5, 6 /* missing */};
    for (uint16_t id : ids) {
        EXPECT_EQ(world.scene->LoadTexture("generic.bar", id), 0u) << id;
    }
    EXPECT_EQ(world.shell.Loads(), 6);
    EXPECT_EQ(world.shell.Frees(), 5);  // every block handed out went back
    EXPECT_EQ(world.shell.LiveBlocks(), 0u);
    EXPECT_TRUE(world.gl.Calls().empty());
    EXPECT_EQ(world.heap.Live(), world.baseline);
}

}  // namespace
}  // namespace assetstest
