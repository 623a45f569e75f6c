// SPDX-License-Identifier: MIT
// The tracks a board accepts: the app folder's own, each known by the SHA-256 of its
// resource file, so a run is never ranked on another track's board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvboard {

struct Track {
    std::string name;     // "track1"
    std::string sha256;   // lowercase hex of the .bar's bytes
    double lengthM = 0;   // one lap along the path frames
    std::string file;
};

// The app folder's tracks. False with *error naming the file and the reason.
bool LoadTracks(const std::string& appDir, std::vector<Track>* tracks, std::string* error);

std::string Sha256Hex(const void* data, size_t size);

}  // namespace zvboard
