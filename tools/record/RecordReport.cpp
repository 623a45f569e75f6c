// Record checks, in the order a reader meets the bytes. Sizes are 64-bit so a huge K
// cannot wrap to a small expected size.
#include "tools/record/RecordReport.h"

#include <cstdio>

namespace zvrecord {

namespace {

int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

Report Invalid(std::string reason) {
    Report report;
    report.reason = std::move(reason);
    return report;
}

}  // namespace

Report ReadRecord(const uint8_t* data, size_t size) {
    if (size < 4) {
        return Invalid("shorter than 4 bytes (" + std::to_string(size) +
                       "): no element count");
    }
    const int32_t count = ReadI32(data);
    if (count < 0) {
        return Invalid("negative element count K = " + std::to_string(count));
    }
    if ((count - 1) % kLaps != 0 || count < 1) {
        return Invalid("element count K = " + std::to_string(count) +
                       " is not 3*N + 1 (3 laps over N track frames)");
    }
    const int32_t segments = (count - 1) / kLaps;
    if (segments < 2) {
        return Invalid("element count K = " + std::to_string(count) + " gives N = " +
                       std::to_string(segments) + " track frames; a track has at least 2");
    }
    const uint64_t expected = 4 + 12 * static_cast<uint64_t>(count);
    if (size < expected) {
        return Invalid("shorter than 4 + 12*K = " + std::to_string(expected) + " bytes (" +
                       std::to_string(size) + ")");
    }
    if (size > expected) {
        return Invalid("longer than 4 + 12*K = " + std::to_string(expected) + " bytes (" +
                       std::to_string(size) + ")");
    }
    const uint8_t* times = data + 4;
    auto time = [times](int32_t k) { return k == 0 ? 0 : ReadI32(times + 4 * k); };
    // Element 0 (the start) and each lap's closing element are never recorded.
    int32_t previous = 0;
    for (int32_t k = 1; k <= kLaps * segments; ++k) {
        if (k % segments == segments - 1) {
            continue;
        }
        if (time(k) < previous) {
            return Invalid("times go backwards at element " + std::to_string(k) + " (" +
                           FormatTime(time(k)) + " after " + FormatTime(previous) + ")");
        }
        previous = time(k);
    }
    Report report;
    report.finish = time(kLaps * segments);
    if (report.finish <= 0) {
        return Invalid("finish time " + FormatTime(report.finish) + " is not after the start");
    }
    report.valid = true;
    report.count = count;
    report.segments = segments;
    for (int32_t lap = 0; lap < kLaps; ++lap) {
        report.lapTimes.push_back(time((lap + 1) * segments) - time(lap * segments));
    }
    return report;
}

std::string FormatTime(int64_t raw) {
    const bool negative = raw < 0;
    const int64_t magnitude = negative ? -raw : raw;
    const int64_t ms = (magnitude * 1000 + 32768) >> 16;
    char text[48];
    std::snprintf(text, sizeof(text), "%s%lld:%02lld.%03lld", negative ? "-" : "",
                  static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string Describe(const std::string& fileName, const Report& report) {
    std::string text = fileName + ": " + std::to_string(report.count) + " elements, " +
                       std::to_string(kLaps) + " laps over " + std::to_string(report.segments) +
                       " track frames\n";
    for (size_t lap = 0; lap < report.lapTimes.size(); ++lap) {
        text += "lap " + std::to_string(lap + 1) + "  " + FormatTime(report.lapTimes[lap]) + "\n";
    }
    text += "finish " + FormatTime(report.finish) + "\n";
    return text;
}

}  // namespace zvrecord
