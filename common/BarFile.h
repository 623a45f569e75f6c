// SPDX-License-Identifier: MIT
// Reading and validating a .bar container (layout in common/BarFormat.h) held in memory.
// Shared by the simulator's resource store and the zorvane-bar tool, so both accept and
// refuse exactly the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/BarFormat.h"

namespace zvbar {

// Checks the whole index: the magic, a count of at most kMaxEntries, an index that fits
// the file, every payload after the index and inside the file, no id twice. Fills entries
// in file order and returns true; on failure returns false with a short reason
// ("bad magic", "entry 3 (id 5005): payload 900+200 ends past the file (1000 bytes)").
bool ParseIndex(const uint8_t* data, size_t size, std::vector<Entry>* entries,
                std::string* reason);

// What a payload looks like: "PNG 256x256 RGBA", "model V=120 I=360", "path N=64",
// or "data" when it is none of these.
std::string DescribePayload(const uint8_t* payload, size_t size);

}  // namespace zvbar
