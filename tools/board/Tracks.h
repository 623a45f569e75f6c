// SPDX-License-Identifier: MIT
// The tracks a board accepts: the app folder's shipped tracks (the game's own list of
// them), each known by the SHA-256 of its resource file, so a run is never ranked on
// another track's board. Players' own tracks are not taken: the board host has no copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvboard {

struct Track {
    std::string name;     // "ring": what the game's --track takes
    std::string title;    // "Zorvane Ring"
    std::string sha256;   // lowercase hex of the .bar's bytes
    double lengthM = 0;   // one lap along the path frames
};

// The app folder's shipped tracks that can be raced. False with *error when there is
// none (naming the folder).
bool LoadTracks(const std::string& appDir, std::vector<Track>* tracks, std::string* error);

std::string Sha256Hex(const void* data, size_t size);

}  // namespace zvboard
