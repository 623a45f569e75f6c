// SPDX-License-Identifier: MIT
// zorvane-pack: what it refuses (images the texture loader cannot take, malformed
// models and paths, duplicate or bad ids) and the container it writes, read back here
// byte by byte and through the simulator's own index reader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <png.h>

#include <string>
#include <vector>

#include "ContentTestUtil.h"
#include "common/LittleEndian.h"
#include "common/BarFile.h"
#include "checks/PayloadCheck.h"

namespace {

using zvtest::FileExists;
using zvtest::FreshDir;
using zvtest::MakePng;
using zvtest::ReadFile;
using zvtest::RunTool;
using zvtest::WriteFile;

// One row of the refusal table. Width, height, colour type, depth and interlacing go straight to
// MakePng, and `name` serves both as the image's file name and as the test's suffix, so names must
// be unique and hold only letters, digits or underscores.
struct BadPng {
    const char* name;
    uint32_t width;
    uint32_t height;
    int colourType;
    int depth;
    bool interlaced;
    const char* reason;   // part of the message the packer must print
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadPng. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadPng& value, std::ostream* out) { *out << value.name; }

class PackerRefusesPng : public testing::TestWithParam<BadPng> {};

// The acceptable image comes first on the command line, so the run shows that one bad input
// refuses the whole container, even after a good one.
TEST_P(PackerRefusesPng, NamesTheFileAndTheReasonAndWritesNothing) {
    const BadPng& bad = GetParam();
    const std::string dir = FreshDir();
    const std::string good = dir + "/good.png";
    const std::string image = dir + "/" + bad.name + ".png";
    WriteFile(good, MakePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    WriteFile(image, MakePng(bad.width, bad.height, bad.colourType, bad.depth, bad.interlaced));
    const std::string out = dir + "/out.bar";
    const zvtest::ToolRun run = RunTool(ZV_PACK_TOOL, {out, "5001:" + good, "5002:" + image});
    EXPECT_NE(run.status, 0);
    // The message must carry the path of the bad image. A refusal that blamed good.png would fail
    // here even with the right reason.
    EXPECT_NE(run.output.find("zorvane-pack: " + image + ": "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad.reason), std::string::npos) << run.output;
    EXPECT_FALSE(FileExists(out));
    // Neither the container nor the same name with .tmp added may be left behind by a refused run.
    EXPECT_FALSE(FileExists(out + ".tmp"));
}

// Each row breaks one rule while keeping clear of the others. A 6-pixel RGBA row is 24 bytes, a
// multiple of 4, so only its width can be refused; 2048 is a power of two, so only the size limit
// applies. RGB at 2 and 1 pixels gives 2 * 3 = 6 and 1 * 3 = 3 bytes, which are not multiples of
// 4.
INSTANTIATE_TEST_SUITE_P(
    Images, PackerRefusesPng,
    testing::Values(
        BadPng{"rgba16", 4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, "16 bits per sample"},
        BadPng{"rgb16", 4, 4, PNG_COLOR_TYPE_RGB, 16, false, "16 bits per sample"},
        BadPng{"palette", 4, 4, PNG_COLOR_TYPE_PALETTE, 8, false, "palette"},
        BadPng{"grey", 4, 4, PNG_COLOR_TYPE_GRAY, 8, false, "greyscale"},
        BadPng{"greyalpha", 4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, "greyscale with alpha"},
        BadPng{"wide6", 6, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, "not a power of two"},
        BadPng{"tall3", 4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, "not a power of two"},
        BadPng{"rgb2", 2, 2, PNG_COLOR_TYPE_RGB, 8, false, "rows of 6 bytes"},
        BadPng{"rgb1", 1, 1, PNG_COLOR_TYPE_RGB, 8, false, "rows of 3 bytes"},
        BadPng{"interlaced", 8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, "interlaced"},
        BadPng{"wide2048", 2048, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false,
               "size 2048x4 is larger than the game loads (1024 on a side)"}),
    [](const testing::TestParamInfo<BadPng>& info) { return std::string(info.param.name); });

TEST(PackerPng, AcceptsEightBitRgbAndRgbaWithRowsOfFourBytes) {
    // Row lengths are 1 * 4 = 4, 4 * 3 = 12, 256 * 4 = 1024 and 64 * 3 = 192 bytes, all multiples
    // of 4. The 1x1 case is the smallest image and counts as a power of two; the unequal sides
    // show that images need not be square.
    const struct {
        uint32_t width, height;
        int colourType;
    } cases[] = {{1, 1, PNG_COLOR_TYPE_RGB_ALPHA},
                 {4, 2, PNG_COLOR_TYPE_RGB},
                 {256, 256, PNG_COLOR_TYPE_RGB_ALPHA},
                 {64, 8, PNG_COLOR_TYPE_RGB}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> png = MakePng(c.width, c.height, c.colourType, 8);
        std::string reason;
        EXPECT_TRUE(zvpack::CheckPng(png.data(), png.size(), &reason))
            << c.width << "x" << c.height << ": " << reason;
    }
}

TEST(PackerPng, RefusesDamagedAndTruncatedData) {
    const std::vector<uint8_t> png = MakePng(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    std::string reason;
    // Cut inside the image data, inside the header, right after the signature.
    for (size_t keep : {png.size() - 20, static_cast<size_t>(30), static_cast<size_t>(8)}) {
        // Only the size is shortened; the buffer behind it stays whole. A checker that read past
        // `keep` would find valid bytes there and wrongly accept. A PNG signature and header chunk
        // take 8 + 25 = 33 bytes, so 30 stops inside the header's CRC. The closing chunk takes 12
        // bytes, so dropping 20 also removes the last 8 bytes of the chunk before it.
        EXPECT_FALSE(zvpack::CheckPng(png.data(), keep, &reason)) << keep;
        EXPECT_NE(reason.find("damaged PNG data"), std::string::npos) << reason;
    }
    std::vector<uint8_t> flipped = png;
    // A CRC-32 catches every error confined to a single byte, so this change cannot slip through
    // by chance.
    flipped[png.size() / 2] ^= 0x55;   // breaks the data chunk's CRC
    EXPECT_FALSE(zvpack::CheckPng(flipped.data(), flipped.size(), &reason));
    std::vector<uint8_t> notPng = png;
    // Byte 1 is the 'P' of the signature. The reason is compared whole below, to keep a file of
    // another kind distinct from a damaged PNG.
    notPng[1] = 'X';
    EXPECT_FALSE(zvpack::CheckPng(notPng.data(), notPng.size(), &reason));
    EXPECT_EQ(reason, "not a PNG file (bad signature)");
}

TEST(PackerModel, ChecksCountsAgainstTheBytesAndIndicesAgainstV) {
    using zvtest::ModelPayload;
    // A model is a 2-byte vertex count, 32 bytes per vertex, a 2-byte index count and 2 bytes per
    // index. Three vertices and three indices make 2 + 96 + 2 + 6 = 106 bytes, and the third
    // argument of ModelPayload adds one more for 107. With V = 3 the valid indices are 0 to 2, so
    // "index 2 is 3" means position 2 holds the value 3. The cut-short row claims 2 vertices,
    // which need 64 bytes after the count, but has only 2.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
        const char* reason;
    } cases[] = {
        {"one triangle", ModelPayload(3, {0, 1, 2}), true, ""},
        {"two triangles", ModelPayload(4, {0, 1, 2, 2, 3, 0}), true, ""},
        {"no vertices", ModelPayload(0, {}), false, "no vertices"},
        {"trailing byte", ModelPayload(3, {0, 1, 2}, 1), false, "needs 106 bytes, file has 107"},
        {"index past V", ModelPayload(3, {0, 1, 3}), false, "index 2 is 3"},
        {"I not a multiple of 3", ModelPayload(3, {0, 1, 2, 0}), false, "not a positive multiple"},
        {"no indices", ModelPayload(3, {}), false, "not a positive multiple"},
        {"one byte", std::vector<uint8_t>(1, 3), false, "too short"},
        {"records cut short", std::vector<uint8_t>{2, 0, 0, 0}, false,
         "vertex count 2 exceeds its payload (4 bytes)"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(zvpack::CheckModel(c.bytes.data(), c.bytes.size(), &reason), c.valid) << c.what;
        // The reason is compared only for refused models; the empty string in the valid rows is
        // just a filler.
        if (!c.valid) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        }
    }
}

TEST(PackerPath, NeedsTwoToSixteenThousandFramesOfThirtySixBytes) {
    using zvtest::PathPayload;
    // The frame count and the number of bytes after it are given separately so that they can
    // disagree: 10 frames need 360 bytes, and 359 and 361 miss on either side. INT32_MIN with no
    // frame bytes guards the multiplication, since -2^31 * 36 is 0 modulo 2^32 and would match an
    // empty payload if the count's range were not checked.
    const struct {
        int32_t frames;
        int64_t frameBytes;
        bool valid;
    } cases[] = {{2, 72, true},        {16384, 16384 * 36, true}, {1, 36, false},
                 {0, 0, false},        {-1, 0, false},            {16385, 16385 * 36, false},
                 {10, 359, false},     {10, 361, false},          {INT32_MIN, 0, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = PathPayload(c.frames, c.frameBytes);
        std::string reason;
        EXPECT_EQ(zvpack::CheckPath(bytes.data(), bytes.size(), &reason), c.valid)
            << c.frames << " frames, " << c.frameBytes << " bytes: " << reason;
    }
    std::string reason;
    // One byte short of the 4-byte frame count, so the length has to be checked before the count
    // is read.
    const uint8_t three[3] = {2, 0, 0};
    EXPECT_FALSE(zvpack::CheckPath(three, sizeof(three), &reason));
}

// The loader's own rule: neighbouring frames closer than 164.0 m, the lap's closing
// segment from frame N-2 to frame 0 among them; the reason names the two frames.
TEST(PackerPath, RefusesFramesTooFarApartNamingTheFrame) {
    // Builds a path payload from positions in metres: the count, then all positions, then (0, 0,
    // 1) for every frame, then (1, 0, 0) for every frame. The three groups follow one another and
    // are not interleaved. Nine 4-byte numbers per frame give the 36 bytes CheckPath expects.
    auto path = [](const std::vector<std::array<double, 3>>& positions) {
        std::vector<uint8_t> bytes;
        auto put = [&](double v) {
            // Metres become 16.16 fixed point, rounded to nearest. The step through int32_t keeps
            // the two's complement bits of negative values; -32000 m becomes -2097152000, which
            // still fits.
            zvsim::AppendLe32(&bytes, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
        };
        const size_t n = positions.size();
        zvsim::AppendLe32(&bytes, static_cast<uint32_t>(n));
        for (const auto& p : positions) for (double v : p) put(v);
        for (size_t i = 0; i < n; ++i) { put(0); put(0); put(1); }
        for (size_t i = 0; i < n; ++i) { put(1); put(0); put(0); }
        return bytes;
    };
    // The limit is strict and the distance is taken over all three axes. Going from (5, 0) to
    // (125, 120) moves 120 m on each axis, yet the distance is 169.7 m. On the diagonal, 36² +
    // 160² = 26896 = 164², exactly at the limit, so it is refused. In the last row the final frame
    // lies about 165 m from frame 0 and the path is still valid, because the closing segment
    // starts at frame N-2. Whole metres in raw units square to multiples of 2^32, so squaring in
    // 32 bits would see zero distance.
    const struct {
        const char* what;
        std::vector<std::array<double, 3>> positions;
        const char* reason;   // empty: valid
    } cases[] = {
        {"5 m apart", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, ""},
        {"163.9 m apart", {{0, 0, 0}, {163.9, 0, 0}, {327.8, 0, 0}, {163.9, 0, 0}, {0, 0, 0}}, ""},
        {"164 m apart", {{0, 0, 0}, {5, 0, 0}, {169, 0, 0}},
         "path frame 2 lies 164.0 m from frame 1; frames must be closer than 164.0 m"},
        {"181 m up", {{0, 0, 0}, {0, 0, 181}, {0, 0, 182}}, "path frame 1 lies 181.0 m from frame 0"},
        {"far across", {{0, 0, 0}, {5, 0, 0}, {125, 120, 0}}, "path frame 2 lies 169.7 m from frame 1"},
        {"wrapping far", {{0, 0, 0}, {5, 0, 0}, {-32000, 0, 0}}, "path frame 2 lies 32005.0 m from frame 1"},
        {"a straight road that never closes", {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}},
         "path frame 2 lies 200.0 m from frame 0, where the lap closes; frames must be closer "
         "than 164.0 m"},
        {"closing 164.0 m on the diagonal", {{0, 0, 0}, {18, 80, 0}, {36, 160, 0}, {36, 161, 0}},
         "path frame 2 lies 164.0 m from frame 0, where the lap closes"},
        {"closing just short of 164.0 m", {{0, 0, 0}, {18, 80, 0}, {36, 159.9999, 0}, {36, 161, 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = path(c.positions);
        std::string reason;
        const bool valid = zvpack::CheckPath(bytes.data(), bytes.size(), &reason);
        EXPECT_EQ(valid, c.reason[0] == '\0') << reason;
        if (!valid) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
}

TEST(Packer, WritesTheIndexAndPayloadsInOrder) {
    const std::string dir = FreshDir();
    const std::vector<std::vector<uint8_t>> payloads = {
        MakePng(8, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8), zvtest::ModelPayload(3, {0, 1, 2}),
        zvtest::PathPayload(3, 108), MakePng(4, 4, PNG_COLOR_TYPE_RGB, 8)};
    const std::vector<std::string> names = {"a.png", "b.zmdl", "c.path", "d.png"};
    // The ids are deliberately unsorted, so the index has to keep the order of the arguments. The
    // last one is the lowest id the packer takes.
    const uint32_t ids[] = {5012, 5005, 5008, 1};
    std::vector<std::string> args = {dir + "/out.bar"};
    for (size_t i = 0; i < payloads.size(); ++i) {
        WriteFile(dir + "/" + names[i], payloads[i]);
        args.push_back(std::to_string(ids[i]) + ":" + dir + "/" + names[i]);
    }
    const zvtest::ToolRun run = RunTool(ZV_PACK_TOOL, args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("4 entries"), std::string::npos) << run.output;

    const std::vector<uint8_t> bar = ReadFile(dir + "/out.bar");
    // The 8-byte header and four 16-byte entries take 72 bytes. This must hold before the index is
    // read below, so it stops the test on failure.
    ASSERT_GE(bar.size(), 8u + 16 * 4);
    EXPECT_EQ(std::string(bar.begin(), bar.begin() + 4), "ZBAR");
    EXPECT_EQ(zvsim::ReadLe32(&bar[4]), 4u);
    // The earliest place the next payload may start, not its exact offset, since padding may come
    // between. The 106-byte model ends 2 bytes off a 4-byte boundary, so the path after it needs
    // such padding. It is 64 bits wide so that offset plus size cannot wrap.
    uint64_t expectedOffset = 8 + 16 * 4;
    for (size_t i = 0; i < payloads.size(); ++i) {
        const uint8_t* entry = &bar[8 + 16 * i];
        EXPECT_EQ(zvsim::ReadLe32(entry), ids[i]);
        EXPECT_EQ(zvsim::ReadLe32(entry + 4), 6u);
        const uint32_t offset = zvsim::ReadLe32(entry + 8);
        const uint32_t size = zvsim::ReadLe32(entry + 12);
        EXPECT_EQ(offset % 4, 0u);
        // Together with the update at the end of the loop, this keeps payloads in argument order
        // and stops them overlapping the index or each other.
        EXPECT_GE(offset, expectedOffset);
        EXPECT_EQ(size, payloads[i].size());
        // Has to stop the test on failure, because the comparison after it would read past the end
        // of `bar`.
        ASSERT_LE(static_cast<uint64_t>(offset) + size, bar.size());
        EXPECT_TRUE(std::equal(payloads[i].begin(), payloads[i].end(), bar.begin() + offset))
            << names[i];
        expectedOffset = static_cast<uint64_t>(offset) + size;
    }
    // Up to 3 bytes of padding are allowed after the last payload; anything longer would be data
    // that no entry accounts for.
    EXPECT_LE(bar.size(), expectedOffset + 3);

    std::vector<zvbar::Entry> entries;
    std::string reason;
    ASSERT_TRUE(zvbar::ParseIndex(bar.data(), bar.size(), &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(zvbar::DescribePayload(bar.data() + entries[0].offset, entries[0].size),
              "PNG 8x4 RGBA");
    EXPECT_EQ(zvbar::DescribePayload(bar.data() + entries[1].offset, entries[1].size),
              "model V=3 I=3");
    EXPECT_EQ(zvbar::DescribePayload(bar.data() + entries[2].offset, entries[2].size),
              "path N=3");
}

// Having nothing to pack is a success, not a usage error: the result is the bare 8-byte header
// with a count of 0.
TEST(Packer, WithNoInputsWritesAnEmptyContainer) {
    const std::string dir = FreshDir();
    const zvtest::ToolRun run = RunTool(ZV_PACK_TOOL, {dir + "/empty.bar"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> bar = ReadFile(dir + "/empty.bar");
    ASSERT_EQ(bar.size(), 8u);
    EXPECT_EQ(zvsim::ReadLe32(&bar[4]), 0u);
}

TEST(Packer, RefusesDuplicateIdsNamingBothFiles) {
    const std::string dir = FreshDir();
    WriteFile(dir + "/a.png", MakePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    WriteFile(dir + "/b.png", MakePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    const std::string out = dir + "/out.bar";
    const zvtest::ToolRun run =
        RunTool(ZV_PACK_TOOL, {out, "5001:" + dir + "/a.png", "5001:" + dir + "/b.png"});
    EXPECT_NE(run.status, 0);
    // The complaint is about the later file and names the earlier one as holder of the id, so the
    // order of the arguments decides which path comes first.
    EXPECT_NE(run.output.find("zorvane-pack: " + dir + "/b.png: resource id 5001 already given to " +
                              dir + "/a.png"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(FileExists(out));
}

TEST(Packer, RefusesBadArgumentsAndLeavesAnOldContainerAlone) {
    const std::string dir = FreshDir();
    const std::string image = dir + "/a.png";
    WriteFile(image, MakePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8));
    WriteFile(dir + "/notes.txt", {'h', 'i'});
    const std::string out = dir + "/out.bar";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // Each argument follows a valid one, so only it can cause the refusal. The ids 0 and 65536 lie
    // one step outside each end of the range, while "12a" and "-5" are refused as malformed
    // numbers, not as out of range. An empty file name gets the same message as a missing id.
    const struct {
        std::string argument;
        const char* reason;
    } cases[] = {
        {image, "expected ID:FILE"},
        {"0:" + image, "outside 1 to 65535"},
        {"65536:" + image, "outside 1 to 65535"},
        {"12a:" + image, "bad resource id"},
        {"-5:" + image, "bad resource id"},
        {"5001:", "expected ID:FILE"},
        {"5001:" + dir + "/missing.png", "cannot open"},
        {"5001:" + dir + "/notes.txt", "unknown kind of payload"},
    };
    for (const auto& c : cases) {
        // Written afresh for every case, so a run that damaged the file cannot make the later
        // cases fail too.
        WriteFile(out, old);
        const zvtest::ToolRun run = RunTool(ZV_PACK_TOOL, {out, "5002:" + image, c.argument});
        EXPECT_NE(run.status, 0) << c.argument;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.argument << ": "
                                                                 << run.output;
        // Comparing the contents also catches a container that was truncated or replaced before
        // the refusal, which a check for existence would miss.
        EXPECT_EQ(ReadFile(out), old) << c.argument;
    }
}

}  // namespace
