// Resource access: where the payload starts, how big it is, and which offsets
// are refused (the block is handed back then too).
#include <gtest/gtest.h>

#include "assets/Resource.h"
#include "tests/unit/assets/AssetFakes.h"

namespace assetstest {
namespace {

TEST(ResourceAccess, PayloadFollowsTheOffsetByte) {
    Heap heap;
    Shell shell;
    const struct {
        int8_t h;
        uint32_t payloadBytes;
    } cases[] = {{1, 5}, {4, 5}, {4, 0}, {127, 3}};
    uint16_t id = 1;
    for (const auto& c : cases) {
        std::vector<uint8_t> payload;
        for (uint32_t i = 0; i < c.payloadBytes; ++i) payload.push_back(static_cast<uint8_t>(i + 1));
        shell.AddResource("generic.bar", id, c.h, payload);
        zv::ResourcePayload p;
        void* block = zv::LoadResourceBlock(shell.Get(), "generic.bar", id, &p);
        ASSERT_NE(block, nullptr) << int{c.h};
        EXPECT_EQ(p.data, static_cast<const uint8_t*>(block) + c.h) << int{c.h};
        EXPECT_EQ(p.size, c.payloadBytes) << int{c.h};
        if (c.payloadBytes > 0) {
            EXPECT_EQ(p.data[0], 1) << int{c.h};
        }
        zv::FreeResourceBlock(shell.Get(), block);
        ++id;
    }
    EXPECT_EQ(shell.Frees(), 4);
    EXPECT_EQ(shell.LiveBlocks(), 0u);
}

TEST(ResourceAccess, BadOffsetsAndMissingBlocksGiveNull) {
    Heap heap;
    Shell shell;
    shell.AddBlock("generic.bar", 1, {0, 1, 2, 3});      // offset 0: on its own byte
    shell.AddBlock("generic.bar", 2, {0xFF, 1, 2, 3});   // -1
    shell.AddBlock("generic.bar", 3, {0x80, 1, 2, 3});   // -128
    shell.AddBlock("generic.bar", 4, {5, 1, 2, 3});      // one past a 4-byte block
    shell.AddBlock("generic.bar", 5, {});                // no offset byte at all
    for (uint16_t id = 1; id <= 6; ++id) {
        zv::ResourcePayload p;
        EXPECT_EQ(zv::LoadResourceBlock(shell.Get(), "generic.bar", id, &p), nullptr) << id;
        EXPECT_EQ(p.data, nullptr) << id;
    }
    EXPECT_EQ(shell.Loads(), 6);
    EXPECT_EQ(shell.Frees(), 5);  // id 6 is missing: nothing to hand back
    EXPECT_EQ(shell.LiveBlocks(), 0u);
    zv::FreeResourceBlock(shell.Get(), nullptr);  // ignored
    EXPECT_EQ(shell.Frees(), 5);
}

TEST(ResourceAccess, TheSameIdTwiceGivesTwoBlocks) {
    Heap heap;
    Shell shell;
    shell.AddResource("track1.bar", 5008, 4, {9, 9});
    zv::ResourcePayload a, b;
    void* first = zv::LoadResourceBlock(shell.Get(), "track1.bar", 5008, &a);
    void* second = zv::LoadResourceBlock(shell.Get(), "track1.bar", 5008, &b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    zv::FreeResourceBlock(shell.Get(), first);
    zv::FreeResourceBlock(shell.Get(), second);
    EXPECT_EQ(shell.Frees(), 2);
    EXPECT_EQ(shell.LiveBlocks(), 0u);
}

}  // namespace
}  // namespace assetstest
