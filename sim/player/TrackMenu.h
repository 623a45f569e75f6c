// SPDX-License-Identifier: MIT
// The track menu the shell shows before the applet starts: one track at a time, its
// name, lap length, map from above, the player's best and the par; left and right go
// through the tracks (round), select races the one shown. Drawn on RGB pixels (top
// row first) in the overlay's font, so it needs no window and is tested headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zvsim {

struct MenuTrack {
    std::string name;            // "coast"
    std::string title;           // "Sunset Coast"
    double lapMetres = 0;
    int32_t parRaw = 0;          // 0: none
    int32_t bestRaw = 0;         // 0: no record yet
    bool shipped = true;
    std::string problem;         // non-empty: listed as damaged, cannot be chosen
    std::vector<float> outline;  // x, y pairs in metres
};

struct TrackInfo;

// The menu's entries for TRACKS, each with the best of its record under DATADIR.
std::vector<MenuTrack> MenuTracks(const std::vector<TrackInfo>& tracks, const std::string& dataDir);

class TrackMenu {
public:
    // The tracks in menu order; the one named first is shown (else the first).
    void Set(std::vector<MenuTrack> tracks, const std::string& shownFirst);

    // A handset key from the window: true when select chose the track shown (a damaged
    // one is never chosen).
    bool OnKey(uint16_t code, bool press);

    const std::vector<MenuTrack>& Tracks() const { return tracks_; }
    size_t Shown() const { return shown_; }
    const MenuTrack& ShownTrack() const { return tracks_[shown_]; }

    // The line of keys at the foot, in capitals (a shell without a quit key says so).
    void SetKeysLine(std::string line) { keysLine_ = std::move(line); }

    // The menu as it stands, over the whole picture.
    void Draw(uint8_t* rgb, int w, int h) const;

private:
    std::vector<MenuTrack> tracks_;
    size_t shown_ = 0;
    std::string keysLine_ = "LEFT RIGHT: TRACK   SELECT: RACE   ESC: QUIT";
};

}  // namespace zvsim
