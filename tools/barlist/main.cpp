// SPDX-License-Identifier: MIT
// zorvane-bar FILE.bar: one line per entry (id, type, size, what the payload is), after
// the same index checks the simulator makes. Exit 0 valid, 1 damaged, 2 unreadable.
#include <cstdio>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/BarFile.h"
#include "tools/barlist/Command.h"

// Reads one .bar file whole into memory, has its index checked, and prints a heading and one line
// per entry. Nothing is listed until the entire index has parsed, so a damaged file yields its
// reason and no partial table.
int main(int argc, char** argv) {
    zvcli::Arguments arguments;
    switch (zvcli::Parse(zvbar::BarCommand(), ZV_VERSION, argc, argv, &arguments)) {
        case zvcli::Parsed::kRun: break;
        case zvcli::Parsed::kExited: return 0;
        case zvcli::Parsed::kUsage: return 2;
    }
    const char* file = arguments.operands[0].c_str();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!zvsim::ReadInputFile(file, zvsim::InputKind::kBar, &bytes, &error)) {
        std::fprintf(stderr, "zorvane-bar: %s: %s\n", file, error.c_str());
        return 2;
    }
    std::vector<zvbar::Entry> entries;
    std::string reason;
    if (!zvbar::ParseIndex(bytes.data(), bytes.size(), &entries, &reason)) {
        // The verdict on a damaged file is this tool's result, so it goes to stdout; a file that
        // can't be read is reported on stderr.
        std::printf("%s: not a valid .bar file: %s\n", file, reason.c_str());
        return 1;
    }
    std::printf("%s: %zu entries, %zu bytes\n", file, entries.size(), bytes.size());
    std::printf("%6s %5s %9s  %s\n", "id", "type", "size", "payload");
    for (const zvbar::Entry& entry : entries) {
        // The offset and size come from the index that ParseIndex accepted.
        std::printf("%6u %5u %9u  %s\n", entry.id, entry.type, entry.size,
                    zvbar::DescribePayload(bytes.data() + entry.offset, entry.size).c_str());
    }
    return 0;
}
