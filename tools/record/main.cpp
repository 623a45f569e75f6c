// zorvane-record FILE: what a lap record holds (laps, lap times, finish time), or
// plainly why the file is not a record. Exit 0 valid, 1 not a record, 2 unreadable.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/record/RecordReport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-record FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror((std::string("zorvane-record: ") + argv[1]).c_str());
        return 2;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "zorvane-record: %s: read error\n", argv[1]);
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
