// SPDX-License-Identifier: MIT
#include "tools/board/Tracks.h"

#include "sim/files/Tracks.h"

namespace zvboard {

std::string Sha256Hex(const void* data, size_t size) {
    return zvsim::Sha256Hex(static_cast<const uint8_t*>(data), size);
}

// Lists the shipped tracks that have no reported problem and do have a hash. Runs are stored under
// that hash, not the name, so files with equal content count as one track and the first one listed
// gives its name and title. Returns false when none is left.
bool LoadTracks(const std::string& appDir, std::vector<Track>* tracks, std::string* error) {
    tracks->clear();
    // No data folder: only what ships with the game.
    for (const zvsim::TrackInfo& info : zvsim::ListTracks(appDir, "/nonexistent")) {
        if (!info.shipped || !info.problem.empty() || info.sha256.empty()) continue;
        bool again = false;
        for (const Track& t : *tracks) again = again || t.sha256 == info.sha256;
        if (again) continue;
        tracks->push_back(Track{info.name, info.title, info.sha256, info.lapMetres});
    }
    if (tracks->empty()) {
        *error = appDir + "/tracks: no track the board could take (tracks.txt and NAME.bar)";
        return false;
    }
    return true;
}

}  // namespace zvboard
