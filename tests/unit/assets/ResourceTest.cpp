// SPDX-License-Identifier: MIT
// Resource access: where the payload starts, how big it is, and which offsets
// are refused (the block is handed back then too).
#include <gtest/gtest.h>

#include "assets/Resource.h"
#include "tests/support/FakeHelpers.h"
#include "tests/support/FakeShell.h"

namespace {

// The block's first byte gives the distance from the block's start to the payload, and the size
// counts only what lies beyond it. With {4, 0} the payload begins exactly at the block's end: that
// still succeeds, with a valid pointer and size 0. 127 is the largest offset a signed byte can
// hold.
TEST(ResourceAccess, PayloadFollowsTheOffsetByte) {
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    const struct {
        uint8_t h;
        uint32_t payloadBytes;
    } cases[] = {{1, 5}, {4, 5}, {4, 0}, {127, 3}};
    // Each case gets its own id, so no case finds the block of an earlier one.
    uint16_t id = 1;
    for (const auto& c : cases) {
        std::vector<uint8_t> payload;
        for (uint32_t i = 0; i < c.payloadBytes; ++i) payload.push_back(static_cast<uint8_t>(i + 1));
        shell.resHeader = c.h;
        shell.AddResource("generic.bar", id, payload);
        zv::ResourcePayload p;
        void* block = zv::LoadResourceBlock(shell.Shell(), "generic.bar", id, &p);
        ASSERT_NE(block, nullptr) << int{c.h};
        EXPECT_EQ(p.data, static_cast<const uint8_t*>(block) + c.h) << int{c.h};
        EXPECT_EQ(p.size, c.payloadBytes) << int{c.h};
        // An empty payload has no first byte to read; otherwise a 1 there shows that the pointer
        // skipped the header.
        if (c.payloadBytes > 0) {
            EXPECT_EQ(p.data[0], 1) << int{c.h};
        }
        zv::FreeResourceBlock(shell.Shell(), block);
        ++id;
    }
    EXPECT_EQ(shell.LiveResBlocks(), 0);
    for (const zvtest::ResourceLoad& load : shell.resLoads) EXPECT_EQ(load.type, 6);
}

// Every refusal looks the same to the caller: a null block together with null payload data. The
// offset byte is read as signed, so 0xFF and 0x80 are refused as negative rather than taken as 255
// and 128.
TEST(ResourceAccess, BadOffsetsAndMissingBlocksGiveNull) {
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    shell.AddRawBlock("generic.bar", 1, {0, 1, 2, 3});     // offset 0: on its own byte
    shell.AddRawBlock("generic.bar", 2, {0xFF, 1, 2, 3});  // -1
    shell.AddRawBlock("generic.bar", 3, {0x80, 1, 2, 3});  // -128
    shell.AddRawBlock("generic.bar", 4, {5, 1, 2, 3});     // one past a 4-byte block
    shell.AddRawBlock("generic.bar", 5, {});               // no offset byte at all
    for (uint16_t id = 1; id <= 6; ++id) {                 // 6 is missing
        zv::ResourcePayload p;
        EXPECT_EQ(zv::LoadResourceBlock(shell.Shell(), "generic.bar", id, &p), nullptr) << id;
        EXPECT_EQ(p.data, nullptr) << id;
    }
    // The missing id counts as a request too, which makes six.
    EXPECT_EQ(shell.resLoads.size(), 6u);
    EXPECT_EQ(shell.LiveResBlocks(), 0);  // the refused blocks were handed back
    zv::FreeResourceBlock(shell.Shell(), nullptr);  // ignored
}

// Loads are not shared or cached: each call yields a block of its own, and each needs its own
// FreeResourceBlock. The live count going from 2 to 0 shows that both were returned.
TEST(ResourceAccess, TheSameIdTwiceGivesTwoBlocks) {
    zvtest::FakeHelpers helpers;
    zvtest::FakeShell shell;
    shell.AddResource("track1.bar", 5008, {9, 9});
    zv::ResourcePayload a, b;
    void* first = zv::LoadResourceBlock(shell.Shell(), "track1.bar", 5008, &a);
    void* second = zv::LoadResourceBlock(shell.Shell(), "track1.bar", 5008, &b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(shell.LiveResBlocks(), 2);
    zv::FreeResourceBlock(shell.Shell(), first);
    zv::FreeResourceBlock(shell.Shell(), second);
    EXPECT_EQ(shell.LiveResBlocks(), 0);
}

}  // namespace
