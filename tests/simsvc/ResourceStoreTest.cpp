// SPDX-License-Identifier: MIT
// .bar index validation, block layout and sizes, and name confinement of the resource store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "common/LittleEndian.h"
#include "common/BarFile.h"
#include "sim/files/ResourceStore.h"
#include "tests/simsvc/TestFiles.h"

namespace {

using simtest::SiblingDir;
using simtest::TempDir;
using simtest::WriteBytes;

// Builds tiny containers in memory, damages copies of them, and checks how the parser and the
// store react. Item lists go through MakeBar into bytes, which either reach ParseIndex directly or
// are written to a scratch folder and read back through ResourceStore. The store tests share a
// fixture whose folder holds one good generic.bar; some add damaged files, links or sibling
// folders of their own. Blocks from Load count as live until Free, so LiveBlocks shows whether one
// was left behind.
struct Item {
    uint32_t id;
    uint32_t type;
    std::vector<uint8_t> payload;
};

// A well-formed container: header, index, payloads in index order.
std::vector<uint8_t> MakeBar(const std::vector<Item>& items) {
    std::vector<uint8_t> out = {'Z', 'B', 'A', 'R'};
    zvsim::AppendLe32(&out, static_cast<uint32_t>(items.size()));
    // Payloads start right behind the index, so the first offset depends on the item count: two
    // items give 8 + 2 * 16 = 40.
    uint32_t offset = zvbar::kHeaderSize + zvbar::kEntrySize * static_cast<uint32_t>(items.size());
    for (const Item& item : items) {
        zvsim::AppendLe32(&out, item.id);
        zvsim::AppendLe32(&out, item.type);
        zvsim::AppendLe32(&out, offset);
        zvsim::AppendLe32(&out, static_cast<uint32_t>(item.payload.size()));
        offset += static_cast<uint32_t>(item.payload.size());
    }
    // A second pass, because the whole index precedes the first payload byte; keeping the same
    // order makes the offsets written above come true.
    for (const Item& item : items) {
        for (uint8_t byte : item.payload) {
            out.push_back(byte);
        }
    }
    return out;
}

// Gives a 48-byte file with payloads at bytes 40 to 44 and 45 to 47. The damage cases and offset
// checks below count on these numbers.
const std::vector<Item> kTwoItems = {{5001, 6, {1, 2, 3, 4, 5}}, {5002, 6, {9, 8, 7}}};

struct IndexCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reasonPart;   // null: valid
};

// Copies of one good file are patched at fixed places: the entry count is at byte 4, entries start
// at byte 8 and take 16 bytes, with the offset at +8 and the size at +12.
std::vector<IndexCase> IndexCases() {
    std::vector<IndexCase> cases;
    const std::vector<uint8_t> good = MakeBar(kTwoItems);
    cases.push_back({"valid", good, nullptr});
    cases.push_back({"empty index", MakeBar({}), nullptr});
    cases.push_back({"truncated header", {'Z', 'B', 'A'}, "truncated header"});
    std::vector<uint8_t> magic = good;
    magic[3] = 'X';
    cases.push_back({"bad magic", magic, "bad magic"});
    // The 48-byte file is also far too short for this many entries, so expecting this reason pins
    // the count limit being checked before the index length.
    std::vector<uint8_t> many = good;
    zvsim::PutLe32(many.data() + 4, zvbar::kMaxEntries + 1);
    cases.push_back({"too many entries", many, "exceeds 4096"});
    // Keeps the header, the first entry and 7 bytes of the second: 31 of the 40 bytes needed.
    std::vector<uint8_t> shortIndex(good.begin(), good.begin() + 8 + 16 + 7);
    cases.push_back({"truncated index", shortIndex, "truncated index"});
    // 47 bytes remain, while entry 1 still claims 45 + 3 = 48.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    cases.push_back({"last payload truncated", cut, "ends past the file"});
    std::vector<uint8_t> past = good;
    zvsim::PutLe32(past.data() + 8 + 16 + 12, 4);   // second entry's size
    cases.push_back({"payload past the end", past, "entry 1 (id 5002): payload"});
    // In 32 bits 0xFFFFFFF0 + 0x20 comes to 0x10, or 16, which an end check against 48 would let
    // through.
    std::vector<uint8_t> wraps = good;
    zvsim::PutLe32(wraps.data() + 8 + 8, 0xFFFFFFF0u);   // offset + size wraps 32 bits back inside
    zvsim::PutLe32(wraps.data() + 8 + 12, 0x20);
    cases.push_back({"offset plus size wraps", wraps, "ends past the file"});
    // Entry 0 then covers bytes 4 to 8, well inside the file, so an end check alone would not
    // notice.
    std::vector<uint8_t> overlap = good;
    zvsim::PutLe32(overlap.data() + 8 + 8, 4);
    cases.push_back({"payload overlaps the index", overlap, "overlaps the index"});
    cases.push_back({"duplicate ids", MakeBar({{5001, 6, {1}}, {5001, 6, {2}}}),
                     "id appears twice"});
    return cases;
}

TEST(BarIndex, AcceptsOnlyWholeConsistentIndexes) {
    for (const IndexCase& c : IndexCases()) {
        SCOPED_TRACE(c.name);
        std::vector<zvbar::Entry> entries;
        std::string reason;
        const bool ok = zvbar::ParseIndex(c.bytes.data(), c.bytes.size(), &entries, &reason);
        if (c.reasonPart == nullptr) {
            EXPECT_TRUE(ok) << reason;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
            // A refusal leaves no partial list, even where entry 0 was sound and entry 1 was at
            // fault.
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST(BarIndex, ListsEntriesInFileOrder) {
    const std::vector<uint8_t> bytes = MakeBar(kTwoItems);
    std::vector<zvbar::Entry> entries;
    std::string reason;
    ASSERT_TRUE(zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 5001u);
    EXPECT_EQ(entries[0].offset, 40u);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_EQ(entries[1].id, 5002u);
    EXPECT_EQ(entries[1].offset, 45u);
    EXPECT_EQ(entries[1].size, 3u);
}

// PNG numbers are big-endian, unlike the container's, hence the shifts from the top byte down: 256
// becomes 00 00 01 00. The result is 33 bytes, a signature and an IHDR chunk with no image data.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        for (int i = 3; i >= 0; --i) {
            png.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    png.insert(png.end(), {depth, colour, 0, 0, 0, 0, 0, 0, 0});   // + CRC, not checked
    return png;
}

// Each count stands before its own array, with 32 bytes a vertex and 2 an index: Model(3, 6) is 2
// + 96 + 2 + 12 = 112 bytes.
std::vector<uint8_t> Model(uint16_t vertices, uint16_t indices) {
    std::vector<uint8_t> model;
    zvsim::AppendLe16(&model, vertices);
    model.resize(model.size() + 32u * vertices, 0x11);
    zvsim::AppendLe16(&model, indices);
    model.resize(model.size() + 2u * indices, 0);
    return model;
}

// Path(64) is 4 + 64 * 36 = 2308 bytes. Path(0) would be the same four zero bytes as Model(0, 0),
// which the table below expects to be called a model.
std::vector<uint8_t> Path(int32_t frames) {
    std::vector<uint8_t> path;
    zvsim::AppendLe32(&path, static_cast<uint32_t>(frames));
    path.resize(path.size() + 36u * static_cast<uint32_t>(frames), 0);
    return path;
}

TEST(BarPayload, TellsWhatEachPayloadIs) {
    struct Case {
        std::vector<uint8_t> payload;
        const char* text;
    };
    // 111 bytes where the counts call for 112, so it is described as plain data.
    std::vector<uint8_t> shortModel = Model(3, 6);
    shortModel.pop_back();
    const Case cases[] = {
        {PngHeader(256, 256, 8, 6), "PNG 256x256 RGBA"},
        {PngHeader(64, 32, 8, 2), "PNG 64x32 RGB"},
        {PngHeader(16, 16, 8, 3), "PNG 16x16 palette"},
        {PngHeader(16, 16, 16, 6), "PNG 16x16 RGBA 16-bit"},
        {Model(3, 6), "model V=3 I=6"},
        {Model(0, 0), "model V=0 I=0"},
        {Path(64), "path N=64"},
        {shortModel, "data"},
        {{1, 2, 3}, "data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zvbar::DescribePayload(c.payload.data(), c.payload.size()), c.text);
    }
}

// GoogleTest makes a new fixture object for each test, so files one test adds to app do not reach
// the next.
class ResourceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(app / "generic.bar", MakeBar({{5001, 6, {1, 2, 3, 4, 5}},
                                                 {5002, 6, {9, 8, 7}},
                                                 {5003, 7, {42}},
                                                 {5004, 6, {}}}));
    }
    TempDir app;
};

// The first four bytes, read as little-endian, hold 4, the distance from the block's start to its
// payload. BlockSize includes them: 4 + 5 = 9.
TEST_F(ResourceStoreTest, BlockIsOffsetFourThenZeroHeaderThenPayload) {
    zvsim::ResourceStore store(app.path());
    uint8_t* block = static_cast<uint8_t*>(store.Load("generic.bar", 5001, 6));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 0);
    const uint8_t payload[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(block + 4, payload, 5), 0);
    EXPECT_EQ(store.BlockSize(block), 9u);
    EXPECT_EQ(store.LiveBlocks(), 1u);
    store.Free(block);
    EXPECT_EQ(store.LiveBlocks(), 0u);
    EXPECT_EQ(store.BlockSize(block), 0u);
}

TEST_F(ResourceStoreTest, SameIdTwiceGivesTwoIndependentBlocks) {
    zvsim::ResourceStore store(app.path());
    uint8_t* first = static_cast<uint8_t*>(store.Load("generic.bar", 5002, 6));
    uint8_t* second = static_cast<uint8_t*>(store.Load("generic.bar", 5002, 6));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first[4] = 0;   // blocks are copies, not views of one buffer
    EXPECT_EQ(second[4], 9);
    EXPECT_EQ(store.LiveBlocks(), 2u);
    store.Free(first);
    store.Free(second);
    EXPECT_EQ(store.LiveBlocks(), 0u);
}

TEST_F(ResourceStoreTest, EmptyPayloadIsAHeaderOnlyBlock) {
    zvsim::ResourceStore store(app.path());
    void* block = store.Load("generic.bar", 5004, 6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(store.BlockSize(block), 4u);
    store.Free(block);
}

// The loads that succeed are controls: they show that a refusal comes from the type or the hidden
// id, not from the whole file.
TEST_F(ResourceStoreTest, MissingIdWrongTypeOrHiddenGiveNull) {
    zvsim::ResourceStore store(app.path());
    EXPECT_EQ(store.Load("generic.bar", 5999, 6), nullptr);
    EXPECT_EQ(store.Load("generic.bar", 5003, 6), nullptr);   // stored as type 7
    void* typed = store.Load("generic.bar", 5003, 7);
    EXPECT_NE(typed, nullptr);
    store.Free(typed);
    store.Hide("generic.bar", 5001);
    EXPECT_EQ(store.Load("generic.bar", 5001, 6), nullptr);
    void* other = store.Load("generic.bar", 5002, 6);
    EXPECT_NE(other, nullptr);
    store.Free(other);
    EXPECT_EQ(store.Load("track1.bar", 5001, 6), nullptr);
    EXPECT_EQ(store.Load(nullptr, 5001, 6), nullptr);
    EXPECT_EQ(store.LiveBlocks(), 0u);
}

TEST_F(ResourceStoreTest, FreeIgnoresNullAndRefusesForeignOrFreedBlocks) {
    zvsim::ResourceStore store(app.path());
    store.Free(nullptr);
    void* block = store.Load("generic.bar", 5001, 6);
    int foreign = 0;
    // Only one stderr capture can be open at a time and reading it closes it, so each refused Free
    // gets its own.
    testing::internal::CaptureStderr();
    store.Free(&foreign);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("not a live resource block"), std::string::npos);
    EXPECT_EQ(store.LiveBlocks(), 1u);
    store.Free(block);
    testing::internal::CaptureStderr();
    store.Free(block);   // a second free would be a double free of the heap
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a live"), std::string::npos);
    EXPECT_EQ(store.LiveBlocks(), 0u);
}

TEST_F(ResourceStoreTest, DamagedFileGivesNullForEveryLoadAndOneMessage) {
    std::vector<uint8_t> bytes = MakeBar(kTwoItems);
    bytes.pop_back();   // the last payload now ends past the file
    WriteBytes(app / "track1.bar", bytes);
    zvsim::ResourceStore store(app.path());
    // One capture spans both loads, so a repeated message would show up in the same string.
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.Load("track1.bar", 5001, 6), nullptr);   // intact entry, damaged file
    EXPECT_EQ(store.Load("track1.bar", 5002, 6), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    // Position 0 means the output begins with this text; the search from 1 then skips that start
    // and would find a second report.
    EXPECT_EQ(message.find("zorvane: track1.bar: entry 1 (id 5002): payload"), 0u) << message;
    EXPECT_EQ(message.find("zorvane:", 1), std::string::npos) << "reported once: " << message;
}

TEST_F(ResourceStoreTest, NamesResolveInsideTheAppFolderOnly) {
    TempDir outside;
    // The outside copies hold id 5001 too, so a name that got out would load a block instead of
    // giving null for a missing id.
    WriteBytes(outside / "generic.bar", MakeBar(kTwoItems));
    WriteBytes(app / "sub/inner.bar", MakeBar(kTwoItems));
    // Asserted, because a link that was never made would also give null and let the refusal pass
    // for the wrong reason.
    ASSERT_EQ(symlink((outside / "generic.bar").c_str(), (app / "escape.bar").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (app / "outdir").c_str()), 0);
    ASSERT_EQ(symlink((app / "generic.bar").c_str(), (app / "alias.bar").c_str()), 0);
    const SiblingDir old(app, "-old");
    WriteBytes(old / "generic.bar", MakeBar(kTwoItems));
    ASSERT_EQ(symlink((old / "generic.bar").c_str(), (app / "sibling.bar").c_str()), 0);
    ASSERT_EQ(symlink(old.path().c_str(), (app / "olddir").c_str()), 0);
    // The strings need names of their own: refused keeps only their c_str pointers, which must
    // stay valid through the loop.
    const std::string absolute = app / "generic.bar";
    const std::string relativeOut = "../" + std::filesystem::path(outside.path()).filename().string() +
                                    "/generic.bar";
    // The absolute name and those with "..", "." or a doubled slash in front of a file inside the
    // folder are refused for their spelling, the link names for where they lead.
    const char* refused[] = {absolute.c_str(), relativeOut.c_str(), "sub/../generic.bar",
                             "./generic.bar", "sub//inner.bar", "", "escape.bar",
                             "outdir/generic.bar", "sibling.bar", "olddir/generic.bar"};
    zvsim::ResourceStore store(app.path());
    testing::internal::CaptureStderr();
    for (const char* name : refused) {
        EXPECT_EQ(store.Load(name, 5001, 6), nullptr) << name;
    }
    testing::internal::GetCapturedStderr();
    // alias.bar is a link as well, but its target lies inside the folder, so links are judged by
    // target and not refused outright.
    for (const char* name : {"generic.bar", "sub/inner.bar", "alias.bar"}) {
        void* block = store.Load(name, 5001, 6);
        EXPECT_NE(block, nullptr) << name;
        store.Free(block);
    }
}

}  // namespace
