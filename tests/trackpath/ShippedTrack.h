// SPDX-License-Identifier: MIT
// The shipped track description, sampled as the build samples it, for the tests that
// check the path itself and the module's loader and car on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/track/TrackSampler.h"

namespace zvtest {

// Reads content/tracks/ring.txt and samples it; false with *error when it cannot.
bool SampleShippedTrack(zvtrack::SampledPath* path, std::string* error);

// The path payload of track1.bar id 5008; a test failure when the sampling fails.
std::vector<uint8_t> ShippedPathPayload();

}  // namespace zvtest
