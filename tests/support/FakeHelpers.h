// SPDX-License-Identifier: MIT
// FakeHelpers: the platform helper table for unit tests, installed with
// zv::SetHelpers for the fixture's lifetime (the previous table comes back after).
//
//   zvtest::FakeHelpers helpers;          // installed now
//   helpers.FailAllocation(3);            // the 3rd allocate returns null (once)
//   helpers.FailAllocation(3, true);      // the 3rd and every later one fail
//   helpers.uptimeMs = 1000;              // what getUptimeMs answers
//   ... run module code ...
//   EXPECT_EQ(helpers.LiveBlocks(), 0);   // or LiveBlocks(9) objects, LiveBlocks(19) arrays
//   EXPECT_EQ(helpers.lines, (std::vector<std::string>{" *** SetTimer failed"}));
//
// Allocate is calloc-based (zero-filled). Freeing an unknown block or a block
// twice is a test failure. Blocks still live when the fixture ends are freed
// then (after the test had its chance to count them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/AEEHelpers.h"

namespace zvtest {

class FakeHelpers {
public:
    FakeHelpers();
    ~FakeHelpers();
    FakeHelpers(const FakeHelpers&) = delete;
    FakeHelpers& operator=(const FakeHelpers&) = delete;

    // The k-th allocate call from now on (1-based, counted over the fixture's life)
    // returns null; with fromKOn every later call fails too. 0 turns failing off.
    void FailAllocation(uint32_t k, bool fromKOn = false);

    // Live blocks with the given heap-mark line (9 objects, 19 arrays; 0 = never
    // marked), or all live blocks for -1.
    int LiveBlocks(int line = -1) const;
    size_t LiveBytes() const;

    const AEEHelperFuncs* Table() const { return &table; }

    AEEHelperFuncs table;              // the installed table; entries may be replaced
    uint32_t uptimeMs = 0;             // answered by getUptimeMs
    uint32_t uptimeReads = 0;          // how many times getUptimeMs was called
    uint32_t allocCalls = 0;           // allocate calls so far, failed ones included
    uint32_t failedAllocs = 0;
    std::vector<uint32_t> requests;    // size of every allocate call, failed ones included
    std::vector<std::string> lines;    // one entry per debug print, formatted

    struct Block {
        size_t size = 0;
        int line = 0;                  // heap-mark line, 0 until marked
        std::string file;              // heap-mark source name
    };
    std::map<void*, Block> blocks;     // live blocks

private:
    static void* Malloc(uint32_t size);
    static void Free(void* block);
    static void* HeapMark(void* block, const char* file, int line);
    static void DbgPrintf(const char* format, ...);
    static uint32_t Uptime();

    uint32_t failAt = 0;
    bool failFromOn = false;
    std::set<void*> freed;             // blocks freed and not handed out again
    const AEEHelperFuncs* previous = nullptr;
    FakeHelpers* outer = nullptr;
};

}  // namespace zvtest
