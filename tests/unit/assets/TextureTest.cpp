// SPDX-License-Identifier: MIT
// PNG decoding to GL textures: formats taken and refused, row order, failures
// that leave nothing behind, and the memory reader's end.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "assets/Texture.h"
#include "common/PngMemory.h"
#include "host/GlEntry.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/RecordingGL.h"
#include "tests/unit/assets/PngWriter.h"
#include "tests/unit/assets/SceneProbe.h"

namespace assetstest {
namespace {

using zvsim::EncodePngMemory;

typedef std::vector<uint32_t> Args;

// A 2x2 RGBA image: top row red, green; bottom row blue, white (alpha 10..40).
std::vector<uint8_t> Rgba2x2() {
    return EncodePngMemory(2, 2, PNG_COLOR_TYPE_RGBA, 8,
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
    return EncodePngMemory(4, 2, PNG_COLOR_TYPE_RGB, 8, samples);
}

GLuint Decode(const std::vector<uint8_t>& png) {
    return DecodePngTexture(png.data(), static_cast<uint32_t>(png.size()));
}

class TextureTest : public ::testing::Test {
protected:
    TextureTest() { zv::InstallGL(&gl.gl); }
    ~TextureTest() override { zv::InstallGL(nullptr); }
    zvtest::FakeHelpers helpers;
    zvtest::RecordingGL gl;
};

TEST_F(TextureTest, RgbaUploadsBottomRowFirst) {
    const GLuint name = Decode(Rgba2x2());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(gl.state.boundTexture, name);
    EXPECT_EQ(gl.liveTextures, (std::set<uint32_t>{name}));
    EXPECT_EQ(helpers.LiveBlocks(), 0);

    // The texture is clamped at its edges and filtered linearly both ways, and its
    // one upload went to it while it was bound.
    const zvtest::GlTextureParams params = gl.TextureParams(name);
    EXPECT_EQ(params.wrapS, static_cast<uint32_t>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(params.wrapT, static_cast<uint32_t>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(params.magFilter, static_cast<uint32_t>(GL_LINEAR));
    EXPECT_EQ(params.minFilter, static_cast<uint32_t>(GL_LINEAR));
    ASSERT_EQ(gl.Count("glTexImage2D"), 1);
    const zvtest::GlCall& upload = *gl.First("glTexImage2D");
    EXPECT_EQ(upload.boundTexture, name);
    ASSERT_EQ(upload.args.size(), 9u);
    EXPECT_EQ(Args(upload.args.begin(), upload.args.begin() + 8),
              (Args{GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    // The buffer's first row is the picture's bottom row; the top-left pixel (red)
    // starts the last row, at texture coordinates (0, 1).
    const std::vector<uint8_t> expected = {0,   0, 255, 30, 255, 255, 255, 40,
                                           255, 0, 0,   10, 0,   255, 0,   20};
    EXPECT_EQ(upload.data, expected);
}

TEST_F(TextureTest, RgbUploadsAsRgb) {
    ASSERT_NE(Decode(Rgb4x2()), 0u);
    const zvtest::GlCall* upload = gl.Last("glTexImage2D");
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(Args(upload->args.begin(), upload->args.begin() + 8),
              (Args{GL_TEXTURE_2D, 0, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    const std::vector<uint8_t>& b = upload->data;
    ASSERT_EQ(b.size(), 24u);
    // Last buffer row = PNG row 0: pixel (0, 0) is (0, 0, 100).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 15), (std::vector<uint8_t>{0, 0, 100}));
    // First buffer row = PNG row 1: pixel (3, 1) is (3, 1, 113).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 9, b.begin() + 12), (std::vector<uint8_t>{3, 1, 113}));
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

TEST_F(TextureTest, InterlacedImageDecodesToTheSamePixels) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 8 * 8 * 4; ++i) samples.push_back(static_cast<uint8_t>(i * 7));
    const std::vector<uint8_t> plain = EncodePngMemory(8, 8, PNG_COLOR_TYPE_RGBA, 8, samples, false);
    const std::vector<uint8_t> adam7 = EncodePngMemory(8, 8, PNG_COLOR_TYPE_RGBA, 8, samples, true);
    ASSERT_NE(plain, adam7);
    ASSERT_NE(Decode(plain), 0u);
    ASSERT_NE(Decode(adam7), 0u);
    const std::vector<const zvtest::GlCall*> uploads = gl.CallsTo("glTexImage2D");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0]->data, uploads[1]->data);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

TEST_F(TextureTest, RefusedImagesGiveZeroWithNoGlCallAndNothingLeft) {
    std::vector<uint8_t> badSignature = Rgba2x2();
    badSignature[3] = 72;  // 137 80 78 72
    const struct {
        const char* what;
        std::vector<uint8_t> png;
    } cases[] = {
        {"signature 137 80 78 72", badSignature},
        {"palette", EncodePngMemory(4, 4, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint8_t>(16, 1), false,
                                    {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}})},
        {"grey", EncodePngMemory(4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(16, 200))},
        {"grey with alpha", EncodePngMemory(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, std::vector<uint8_t>(32, 9))},
        {"16-bit RGB", EncodePngMemory(4, 2, PNG_COLOR_TYPE_RGB, 16, std::vector<uint8_t>(48, 7))},
        {"RGB row of 6 bytes", EncodePngMemory(2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 5))},
        {"not a PNG at all", std::vector<uint8_t>(64, 0)},
        {"three bytes", {137, 80, 78}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.png.empty()) << c.what;
        EXPECT_EQ(Decode(c.png), 0u) << c.what;
        EXPECT_TRUE(gl.calls.empty()) << c.what;
        EXPECT_EQ(helpers.LiveBlocks(), 0) << c.what;
    }
}

// A PNG whose header says width x height, whatever its image data holds.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // The IHDR chunk comes first: length, "IHDR", width, height, ..., CRC of type and data.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST_F(TextureTest, AHeaderLargerThanTheGameLoadsIsRefusedBeforeAnyAllocation) {
    const struct {
        uint32_t width, height;
    } refused[] = {{16384, 16384}, {2048, 2}, {2, 2048}, {1025, 4}, {0, 2}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        gl.Clear();
        helpers.requests.clear();
        EXPECT_EQ(Decode(ClaimingSize(Rgba2x2(), c.width, c.height)), 0u);
        EXPECT_TRUE(helpers.requests.empty()) << "allocated " << helpers.requests.size() << " blocks";
        EXPECT_TRUE(gl.calls.empty());
    }
    // The largest side the game takes still loads.
    std::vector<uint8_t> samples(static_cast<size_t>(kMaxTextureSide) * 2 * 4, 77);
    EXPECT_NE(Decode(EncodePngMemory(kMaxTextureSide, 2, PNG_COLOR_TYPE_RGBA, 8, samples)), 0u);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
}

TEST_F(TextureTest, TruncatedDataGivesZeroAndLeaksNothing) {
    const std::vector<uint8_t> pngs[] = {Rgba2x2(), Rgb4x2()};
    for (const std::vector<uint8_t>& full : pngs) {
        gl.Clear();
        const size_t end = EndOfImageData(full);
        ASSERT_GT(end, 8u);
        for (size_t length = 0; length < end; ++length) {
            // An exact-size copy, so a read past the end would also show under ASan.
            const std::vector<uint8_t> cut(full.begin(), full.begin() + length);
            EXPECT_EQ(Decode(cut), 0u) << length;
            ASSERT_EQ(helpers.LiveBlocks(), 0) << length;
            ASSERT_TRUE(gl.calls.empty()) << length;
        }
        // The trailing end-of-file chunk is not needed.
        EXPECT_NE(DecodePngTexture(full.data(), static_cast<uint32_t>(end)), 0u);
        EXPECT_EQ(helpers.LiveBlocks(), 0);
    }
}

TEST_F(TextureTest, ReaderStopsAtTheGivenSizeNotAtTheBuffer) {
    // The bytes are all there; only the size says they end early.
    const std::vector<uint8_t> full = Rgb4x2();
    const uint32_t cut = static_cast<uint32_t>(EndOfImageData(full)) - 1;
    EXPECT_EQ(DecodePngTexture(full.data(), cut), 0u);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
    EXPECT_TRUE(gl.calls.empty());
}

TEST_F(TextureTest, AllocationFailuresGiveZeroAndLeakNothing) {
    const std::vector<uint8_t> png = Rgba2x2();
    // Image record, pixel buffer and row table, in turn.
    for (uint32_t k = 1; k <= 3; ++k) {
        helpers.FailAllocation(k);
        EXPECT_EQ(Decode(png), 0u) << k;
        EXPECT_EQ(helpers.LiveBlocks(), 0) << k;
        EXPECT_TRUE(gl.calls.empty()) << k;
    }
    helpers.FailAllocation(0);
    EXPECT_NE(Decode(png), 0u);
}

TEST_F(TextureTest, CorruptImageDataGivesZero) {
    std::vector<uint8_t> png = Rgb4x2();
    png[EndOfImageData(png) - 6] ^= 0x5A;  // inside the last IDAT: inflate or CRC error
    EXPECT_EQ(Decode(png), 0u);
    EXPECT_EQ(helpers.LiveBlocks(), 0);
    EXPECT_TRUE(gl.calls.empty());
}

TEST(LoadTexture, PayloadAfterTheOffsetByte) {
    SceneWorld world;
    world.shell.resHeader = 4;
    world.shell.AddResource("generic.bar", 5003, Rgba2x2());
    const GLuint first = world.scene->LoadTexture("generic.bar", 5003);
    const GLuint second = world.scene->LoadTexture("generic.bar", 5003);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(world.shell.gl.state.boundTexture, second);
    ASSERT_EQ(world.shell.resLoads.size(), 2u);
    EXPECT_EQ(world.shell.resLoads[0].type, 6);
    EXPECT_EQ(world.shell.LiveResBlocks(), 0);
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline);
}

TEST(LoadTexture, MissingDamagedOrBadOffsetGivesZero) {
    SceneWorld world;
    const std::vector<uint8_t> png = Rgba2x2();
    world.shell.AddResource("generic.bar", 1, std::vector<uint8_t>(png.begin(), png.begin() + 40));
    std::vector<uint8_t> zeroOffset = png;
    zeroOffset.insert(zeroOffset.begin(), 0);
    world.shell.AddRawBlock("generic.bar", 2, zeroOffset);
    std::vector<uint8_t> negative = {0xFC, 0, 0, 0};  // -4
    negative.insert(negative.end(), png.begin(), png.end());
    world.shell.AddRawBlock("generic.bar", 3, negative);
    world.shell.AddRawBlock("generic.bar", 4, {100, 137, 80, 78});  // offset past the block
    world.shell.AddRawBlock("generic.bar", 5, {});                  // empty block
    for (uint16_t id = 1; id <= 6; ++id) {  // 6 is missing
        EXPECT_EQ(world.scene->LoadTexture("generic.bar", id), 0u) << id;
    }
    EXPECT_EQ(world.shell.resLoads.size(), 6u);
    EXPECT_EQ(world.shell.LiveResBlocks(), 0);  // every block handed out went back
    EXPECT_TRUE(world.shell.gl.calls.empty());
    EXPECT_EQ(world.helpers.LiveBlocks(), world.baseline);
}

}  // namespace
}  // namespace assetstest
