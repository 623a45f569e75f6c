// SPDX-License-Identifier: MIT
// The track description reader: any text is parsed; a description that parses and
// whose lap is short is also sampled (a long lap takes a good part of a second, which
// would starve the fuzzer; the bounds that keep it finite are tested on the tool). A
// sampled path has 2 to 16384 frames, ends on its first frame and is a payload the
// packer takes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "checks/PayloadCheck.h"
#include "tools/track/TrackSampler.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSampledLap = 400.0;  // metres
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zvtrack::Description description;
    std::string error;
    if (!zvtrack::ParseDescription(text, &description, &error)) return 0;
    double lap = 0;
    for (const zvtrack::Piece& p : description.pieces) {
        lap += p.kind == zvtrack::PieceKind::Straight ? p.length
                                                      : p.radius * p.angleDegrees * kPi / 180.0;
    }
    if (lap > kMaxSampledLap) return 0;
    zvtrack::SampledPath path;
    if (!zvtrack::SampleTrack(description, &path, &error)) return 0;
    const size_t n = path.positions.size();
    if (n < 2 || n > 16384 || path.ups.size() != n || path.forwards.size() != n) {
        std::fprintf(stderr, "fuzz_tracktext: %zu frames sampled\n", n);
        std::abort();
    }
    if (path.positions.back() != path.positions.front() || path.ups.back() != path.ups.front() ||
        path.forwards.back() != path.forwards.front()) {
        std::fprintf(stderr, "fuzz_tracktext: the last frame is not the first\n");
        std::abort();
    }
    const std::vector<uint8_t> payload = zvtrack::EncodePath(path);
    if (!zvpack::CheckPath(payload.data(), payload.size(), &error)) {
        std::fprintf(stderr, "fuzz_tracktext: the packer refuses a sampled path: %s\n",
                     error.c_str());
        std::abort();
    }
    return 0;
}
