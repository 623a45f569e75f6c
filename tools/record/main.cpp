// zorvane-record FILE: what a lap record holds (laps, lap times, finish crossing), or
// plainly why the file is not a record. Exit 0 valid, 1 not a record, 2 unreadable.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/FileBytes.h"
#include "tools/record/RecordReport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-record FILE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!zvsim::ReadInputFile(argv[1], zvsim::InputKind::kRecord, &bytes, &error)) {
        std::fprintf(stderr, "zorvane-record: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    const zvrecord::Report report = zvrecord::ReadRecord(bytes.data(), bytes.size());
    if (!report.valid) {
        std::printf("%s: not a valid record: %s\n", argv[1], report.reason.c_str());
        return 1;
    }
    std::fputs(zvrecord::Describe(argv[1], report).c_str(), stdout);
    return 0;
}
