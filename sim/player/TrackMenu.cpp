// SPDX-License-Identifier: MIT
// The track menu's choice and its picture.
#include "sim/player/TrackMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "platform/AEETypes.h"
#include "sim/files/Tracks.h"
#include "sim/player/Overlay.h"

namespace zvsim {

namespace {

// Builds the list of tracks, keeps which one is shown, and paints the menu into a caller's buffer
// of three bytes per pixel. MenuTracks copies each track's details and looks up its best time; Set
// takes that list, OnKey moves the choice and Draw paints it. Set must have been given at least
// one track before ShownTrack is used, as it indexes the list unchecked; OnKey and Draw test for
// an empty list first. Shapes are painted through Put, which clips.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}


// Drops points outside the picture, so callers may draw over the edges. The offset is row by row:
// in a picture 240 wide, x 5 and y 2 give (2 * 240 + 5) * 3 = 1455.
void Put(uint8_t* rgb, int w, int h, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Fills a disc around the nearest pixel; radius 1 gives a plus sign of five pixels.
void Dot(uint8_t* rgb, int w, int h, float x, float y, int radius, uint8_t r, uint8_t g, uint8_t b) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy <= radius * radius) Put(rgb, w, h, cx + dx, cy + dy, r, g, b);
        }
    }
}

// The centre line from above, fitted into the box with its shape kept (north up).
void DrawOutline(uint8_t* rgb, int w, int h, const std::vector<float>& outline, int x0, int y0,
                 int bw, int bh) {
    // Two points, four floats, are the least that make a line.
    if (outline.size() < 4) return;
    float minX = outline[0], maxX = outline[0], minY = outline[1], maxY = outline[1];
    for (size_t i = 0; i + 1 < outline.size(); i += 2) {
        minX = std::min(minX, outline[i]);
        maxX = std::max(maxX, outline[i]);
        minY = std::min(minY, outline[i + 1]);
        maxY = std::max(maxY, outline[i + 1]);
    }
    // The smaller ratio keeps the shape, and the 8 leaves 4 pixels free on each side. A track 800
    // by 400 metres in a box of 208 by 108 gets 0.25 pixels a metre. The floor of 1.0 avoids
    // dividing by zero when all points share an x or a y.
    const float scale = std::min((bw - 8) / std::max(maxX - minX, 1.0f), (bh - 8) / std::max(maxY - minY, 1.0f));
    const float ox = x0 + bw / 2.0f - scale * (minX + maxX) / 2;
    // The sign is opposite to ox because picture rows count downward while the track's y grows
    // upward.
    const float oy = y0 + bh / 2.0f + scale * (minY + maxY) / 2;
    auto at = [&](size_t i, float* px, float* py) {
        *px = ox + scale * outline[i];
        *py = oy - scale * outline[i + 1];
    };
    // The wide dark line is finished before the thin light one starts; in a single pass, the dark
    // edge of a later segment would cover light pixels already drawn.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i + 3 < outline.size(); i += 2) {
            float ax, ay, bx, by;
            at(i, &ax, &ay);
            at(i + 2, &bx, &by);
            // About one dot per pixel of length, so the line has no gaps. At least one step is
            // needed, as t divides by steps and two equal points have length 0.
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay))));
            for (int k = 0; k <= steps; ++k) {
                const float t = static_cast<float>(k) / steps;
                if (pass == 0) Dot(rgb, w, h, ax + t * (bx - ax), ay + t * (by - ay), 3, 40, 44, 70);
                else Dot(rgb, w, h, ax + t * (bx - ax), ay + t * (by - ay), 1, 235, 235, 245);
            }
        }
    }
    float sx, sy;
    at(0, &sx, &sy);
    Dot(rgb, w, h, sx, sy, 3, 255, 200, 60);  // the start line
}

}  // namespace

std::vector<MenuTrack> MenuTracks(const std::vector<TrackInfo>& tracks, const std::string& dataDir) {
    std::vector<MenuTrack> shown;
    for (const TrackInfo& t : tracks) {
        MenuTrack m;
        m.name = t.name;
        m.title = t.title;
        m.lapMetres = t.lapMetres;
        m.parRaw = t.parRaw;
        m.shipped = t.shipped;
        m.problem = t.problem;
        m.outline = t.outline;
        int32_t crossing = 0;
        bool screen = false;
        ReadBestShown(TrackDataDir(dataDir, t.name) + "/track1.tim", &crossing, &m.bestRaw, &screen);
        shown.push_back(m);
    }
    return shown;
}

void TrackMenu::Set(std::vector<MenuTrack> tracks, const std::string& shownFirst) {
    tracks_ = std::move(tracks);
    shown_ = 0;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        // With no match the first track stays shown; if a name occurs twice, the later one wins.
        if (tracks_[i].name == shownFirst) shown_ = i;
    }
}

bool TrackMenu::OnKey(uint16_t code, bool press) {
    if (!press || tracks_.empty()) return false;
    // The size is added before taking 1 so that the unsigned index cannot wrap below zero: from 0
    // with 5 tracks, (0 + 5 - 1) % 5 is 4.
    if (code == AVK_LEFT) shown_ = (shown_ + tracks_.size() - 1) % tracks_.size();
    if (code == AVK_RIGHT) shown_ = (shown_ + 1) % tracks_.size();
    return code == AVK_SELECT && ShownTrack().problem.empty();
}

void TrackMenu::Draw(uint8_t* rgb, int w, int h) const {
    // A dark violet ground, lighter toward the top.
    for (int y = 0; y < h; ++y) {
        const float t = static_cast<float>(y) / std::max(h - 1, 1);
        const uint8_t r = static_cast<uint8_t>(34 - 20 * t), g = static_cast<uint8_t>(26 - 16 * t),
                      b = static_cast<uint8_t>(62 - 34 * t);
        for (int x = 0; x < w; ++x) Put(rgb, w, h, x, y, r, g, b);
    }
    if (tracks_.empty()) return;
    // A height of 240 to 479 gives 1 and 480 gives 2; the layout below is measured in this unit.
    const int s = std::max(1, h / 240);  // font pixels: one per 240 lines of picture
    const MenuTrack& track = ShownTrack();
    auto centred = [&](int y, const std::string& text, int scale, uint8_t r, uint8_t g, uint8_t b) {
        while (scale > 1 && TextWidth(text, scale) > w - 8) --scale;
        DrawText(rgb, w, h, (w - TextWidth(text, scale)) / 2, y, text, scale, r, g, b);
    };
    centred(6 * s, "CHOOSE A TRACK", 2 * s, 255, 214, 90);
    char count[32];
    std::snprintf(count, sizeof count, "%zu / %zu", shown_ + 1, tracks_.size());
    centred(24 * s, count, s, 170, 160, 210);

    // Keeps 36 units above the map for the headings and 78 below for the text: a picture of 240 by
    // 320 leaves a box of 192 by 206.
    const int boxTop = 36 * s, boxH = h - 36 * s - 78 * s, boxW = w - 48 * s;
    if (track.problem.empty()) {
        DrawOutline(rgb, w, h, track.outline, 24 * s, boxTop, boxW, boxH);
    } else {
        centred(boxTop + boxH / 2 - 10 * s, "DAMAGED", 2 * s, 255, 110, 90);
        std::string reason = Upper(track.problem);
        // Characters to a line at 6 font pixels each, so 38 for a width of 240 at scale 1.
        // Whatever is left after three lines is not shown.
        const size_t fits = static_cast<size_t>(std::max(1, (w - 8) / (6 * s)));
        for (int line = 0; line < 3 && !reason.empty(); ++line) {
            centred(boxTop + boxH / 2 + 8 * s + line * 10 * s, reason.substr(0, fits), s, 230, 200, 200);
            reason = reason.size() > fits ? reason.substr(fits) : std::string();
        }
    }
    // The arrows either side: left and right go on through the tracks.
    const int mid = boxTop + boxH / 2, half = 7 * s;
    for (int dy = -half; dy <= half; ++dy) {
        // Rows narrow away from the middle, so each triangle has its tip at mid, pointing to the
        // nearer edge.
        const int reach = half - std::abs(dy);
        for (int dx = 0; dx <= reach; ++dx) {
            Put(rgb, w, h, 8 * s + half - dx, mid + dy, 200, 190, 240);
            Put(rgb, w, h, w - 1 - 8 * s - half + dx, mid + dy, 200, 190, 240);
        }
    }

    int y = h - 74 * s;
    centred(y, Upper(track.title), 2 * s, 255, 255, 255);
    y += 20 * s;
    char line[96];
    if (track.problem.empty()) {
        std::snprintf(line, sizeof line, "LAP %.0f M%s", track.lapMetres, track.shipped ? "" : "  YOURS");
        centred(y, line, s, 200, 200, 220);
        y += 12 * s;
        std::snprintf(line, sizeof line, "BEST %s   PAR %s",
                      track.bestRaw > 0 ? RaceTimeText(track.bestRaw).c_str() : "-",
                      track.parRaw > 0 ? RaceTimeText(track.parRaw).c_str() : "-");
        centred(y, line, s, 255, 214, 90);
    } else {
        // Stands in for the step between the two lines of figures, so the keys line sits at the
        // same height for damaged tracks.
        y += 12 * s;
    }
    y += 16 * s;
    centred(y, keysLine_, s, 150, 140, 190);
}

}  // namespace zvsim
