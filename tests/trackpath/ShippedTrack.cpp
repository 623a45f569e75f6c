// SPDX-License-Identifier: MIT
#include "tests/trackpath/ShippedTrack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zvtest {

bool SampleShippedTrack(zvtrack::SampledPath* path, std::string* error) {
    std::ifstream in(ZV_SOURCE_DIR "/content/tracks/ring.txt");
    std::stringstream text;
    text << in.rdbuf();
    zvtrack::Description description;
    // Sampling runs only after a successful parse, so on failure the error text comes from the
    // step that stopped.
    return zvtrack::ParseDescription(text.str(), &description, error) &&
           zvtrack::SampleTrack(description, path, error);
}

std::vector<uint8_t> ShippedPathPayload() {
    zvtrack::SampledPath path;
    std::string error;
    // EXPECT, since gtest's ASSERT macros cannot return from a non-void function; after a failure
    // the encoding below still runs.
    EXPECT_TRUE(SampleShippedTrack(&path, &error)) << error;
    return zvtrack::EncodePath(path);
}

}  // namespace zvtest
