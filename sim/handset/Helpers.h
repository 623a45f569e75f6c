// SPDX-License-Identifier: MIT
// The helper table handed to the module: C library string and memory routines, a
// zero-filled allocator that keeps statistics and can be told to fail one call, the
// debug print (standard error, one line per call) and the uptime of the simulator's
// clock. The table has no user data, so its state is process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AEEHelpers.h"

namespace zvsim {

struct HeapStats {
    uint64_t allocations = 0;    // allocate calls, including the failed one
    uint64_t failures = 0;       // allocate calls answered with null
    size_t liveBlocks = 0;
    size_t liveBytes = 0;
    size_t peakBlocks = 0;
    size_t peakBytes = 0;
};

// Resets the statistics and sets the fault: the failAt-th allocate (from 1) returns
// null; 0 never fails. uptime is read by the table's uptime entry.
void InitHelpers(uint32_t failAt, std::function<uint32_t()> uptime);
const AEEHelperFuncs* HelperTable();
HeapStats GetHeapStats();

// The module's debug print: with echo (--verbose) each call is a line on standard
// error as it happens; without, the lines are kept (the last kKeptDebugLines) so that a
// failure can show them beside its own reason. InitHelpers clears them.
constexpr size_t kKeptDebugLines = 64;
void SetDebugEcho(bool echo);
// The kept lines, oldest first, and whether older ones were dropped.
std::vector<std::string> KeptDebugLines(bool* dropped = nullptr);

// "memory:19 64 bytes" for the first few live blocks, for the leak report.
std::string DescribeLiveBlocks(size_t maxBlocks);

}  // namespace zvsim
