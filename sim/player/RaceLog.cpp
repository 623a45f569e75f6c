// SPDX-License-Identifier: MIT
// The race log's lines, written by nlohmann-json.
#include "sim/player/RaceLog.h"

#include <nlohmann/json.hpp>

namespace zvsim {
namespace {

// Turns race events into single-line JSON objects and appends them to the log file. Format builds
// an event's line, with PutTime adding each time in its three forms, and Write adds the newline.
// The ordered JSON type keeps keys as inserted, so lines begin with the event and its frame.
void PutTime(nlohmann::ordered_json* line, const std::string& name, int32_t raw) {
    (*line)[name] = raw / 65536.0;
    (*line)[name + "_raw"] = raw;
    (*line)[name + "_text"] = FormatRaceTime(raw);
}

const char* Name(RaceEvent::Kind kind) {
    switch (kind) {
        case RaceEvent::Kind::kCountdown: return "countdown";
        case RaceEvent::Kind::kGo: return "go";
        case RaceEvent::Kind::kLap: return "lap";
        case RaceEvent::Kind::kLapGap: return "gap";
        case RaceEvent::Kind::kFinish: return "finish";
        case RaceEvent::Kind::kGhostFinish: return "ghost-finish";
        case RaceEvent::Kind::kRecord: return "record";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace

std::string RaceLog::Format(const RaceEvent& event) {
    nlohmann::ordered_json line;
    line["event"] = Name(event.kind);
    line["frame"] = event.frame;
    // Each kind writes just the fields it fills; the other members of the event hold defaults.
    switch (event.kind) {
        case RaceEvent::Kind::kLap:
            line["lap"] = event.lap;
            PutTime(&line, "time", event.time);
            line["best"] = event.best;
            break;
        case RaceEvent::Kind::kLapGap:
            line["lap"] = event.lap;
            line["gap"] = event.gap / 65536.0;
            line["gap_raw"] = event.gap;
            // Not PutTime, because a gap's text needs its sign and hundredths: raw 98304 gives 1.5
            // and "+1.50".
            line["gap_text"] = FormatGap(event.gap);
            break;
        case RaceEvent::Kind::kFinish:
        case RaceEvent::Kind::kGhostFinish:
            PutTime(&line, "time", event.time);
            PutTime(&line, "crossing", event.crossing);
            break;
        case RaceEvent::Kind::kRecord:
            line["saved"] = event.saved;
            if (!event.saved) line["reason"] = event.reason;
            break;
        case RaceEvent::Kind::kCountdown:
        case RaceEvent::Kind::kGo:
            break;
    }
    return line.dump();
}

void RaceLog::Write(const RaceEvent& event) { file_.Line(Format(event) + "\n"); }

// A restart has no RaceEvent kind, so its line is built here without Format.
void RaceLog::Restart(uint32_t frame, bool retry) {
    nlohmann::ordered_json line;
    line["event"] = "restart";
    line["frame"] = frame;
    line["retry"] = retry;
    file_.Line(line.dump() + "\n");
}

}  // namespace zvsim
