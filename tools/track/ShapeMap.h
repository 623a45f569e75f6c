// SPDX-License-Identifier: MIT
// The shape of a sampled track from above (zorvane-track --map): the road coloured by
// height, the start and the way round, distance marks, and the figures the sampler
// prints, so a change to a description can be seen before it is driven.
#pragma once

#include <string>

#include "tools/track/TrackSampler.h"

namespace zvtrack {

// False with *error ("OUT.png: reason") when the picture cannot be made or written.
bool WriteShapeMap(const std::string& title, const SampledPath& path, const std::string& outFile,
                   std::string* error);

}  // namespace zvtrack
