// SPDX-License-Identifier: MIT
// The .bar reader: ParseIndex over any file, then every payload it accepts is
// described (the zorvane-bar tool's view of it). Accepted entries lie inside the file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "common/BarFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exactly as long as the file
    std::vector<zvbar::Entry> entries;
    std::string reason;
    if (!zvbar::ParseIndex(copy.data(), copy.size(), &entries, &reason)) return 0;
    for (const zvbar::Entry& e : entries) {
        if (uint64_t{e.offset} + e.size > size) {
            std::fprintf(stderr, "fuzz_bar: entry %u accepted past the file\n", e.id);
            std::abort();
        }
        std::vector<uint8_t> payload(copy.begin() + e.offset, copy.begin() + e.offset + e.size);
        volatile size_t n = zvbar::DescribePayload(payload.data(), payload.size()).size();
        (void)n;
    }
    return 0;
}
