// SPDX-License-Identifier: MIT
// The race of a lap record drawn on the track from above (zorvane-record --map): the
// racing line of each lap coloured by speed, where each lap ended, and the times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checks/RecordReport.h"

namespace zvrecord {

// Draws the map of a valid record (report from ReadRecord over record) on the track's path
// payload and writes it as PNG to outFile. False with *error naming the file and reason.
bool WriteRaceMap(const std::string& title, const std::vector<uint8_t>& record, const Report& report,
                  const std::vector<uint8_t>& path, const std::string& outFile, std::string* error);

}  // namespace zvrecord
