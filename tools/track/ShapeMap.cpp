// SPDX-License-Identifier: MIT
// Track shape map (see ShapeMap.h).
#include "tools/track/ShapeMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/images/TrackMap.h"

namespace zvtrack {

namespace {

// Turns a sampled path into a labelled picture seen from above. The fixed-point frames become
// doubles, each stretch between two frames gets a shade from its height, and one TrackMap then
// collects the road, the distance marks and a panel of figures. The panel is laid out downwards
// through a running y that starts where the heading ends, so its rows must be drawn in order. Too
// few frames or a font that does not load end the work with *error set before any drawing starts.
constexpr double kMarkEvery = 250.0;  // metres between distance marks

// Raw values are 16.16 fixed point, so 65536 is 1.0 and 98304 becomes 1.5. The same scaling serves
// the up and forward vectors, which are directions and not lengths.
zvimg::Vec3d Metres(const RawVector& v) {
    return zvimg::Vec3d{v[0] / 65536.0, v[1] / 65536.0, v[2] / 65536.0};
}

// The format must take exactly one double; snprintf cuts the result at 63 characters.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool WriteShapeMap(const std::string& title, const SampledPath& path, const std::string& outFile,
                   std::string* error) {
    std::vector<zvimg::PathFrame> frames;
    for (size_t i = 0; i < path.positions.size(); ++i) {
        frames.push_back(zvimg::PathFrame{Metres(path.positions[i]), Metres(path.ups[i]),
                                          Metres(path.forwards[i])});
    }
    // Shades belong to the stretches between frames, so a single frame would give none.
    if (frames.size() < 2) {
        *error = outFile + ": a track of fewer than 2 frames has no shape";
        return false;
    }
    zvimg::Font font;
    if (!font.Load(zvimg::kSansBoldFont)) {
        *error = font.Error();
        return false;
    }
    // Both start beyond any real height, so the first frame replaces them.
    double low = 1e300, high = -1e300;
    for (const zvimg::PathFrame& f : frames) {
        low = std::min(low, f.position.z);
        high = std::max(high, f.position.z);
    }
    // At least half a metre, which avoids a division by zero on a flat track and keeps tiny height
    // differences from filling the whole ramp.
    const double range = std::max(0.5, high - low);
    std::vector<zvimg::Color> shades;
    // One shade fewer than there are frames. A stretch from 10 m to 12 m on a track between 10 m
    // and 20 m sits at (11 - 10) / 10 = 0.1 of the ramp.
    for (size_t s = 0; s + 1 < frames.size(); ++s) {
        const double z = 0.5 * (frames[s].position.z + frames[s + 1].position.z);
        // The ramp's colours darkened to read as road.
        shades.push_back(zvimg::Mix(zvimg::Hex(0x2c2a36), zvimg::RampColor((z - low) / range), 0.55f));
    }
    zvimg::TrackMap map(frames, zvimg::kMapWidth, zvimg::kMapHeight, zvimg::kMapPanelWidth);
    map.DrawRoad(shades);

    // Distance marks beside the left wall.
    const double metresPerPixel = 1.0 / map.Scale();
    double next = kMarkEvery;
    // Frame 0 and the closing frame are left out, as both are the start.
    for (size_t s = 1; s + 1 < frames.size(); ++s) {
        const double along = path.frameSpacing * static_cast<double>(s);
        // A mark goes to the first frame at or past its distance: with frames 4 m apart, 250 m
        // lands on frame 63, at 252 m. The small allowance stops rounding from pushing it one
        // frame further.
        if (along + 1e-6 < next) continue;
        // The 12 pixels are turned into metres by the map's scale, so the gap to the road looks
        // alike on short and long tracks.
        map.DrawMarker(map.FramePoint(s, -8.0 - 12.0 * metresPerPixel, 0), font, "", zvimg::Hex(0xe8dff5),
                       4.0f);
        const zvimg::Vec2 at = map.ToPixel(map.FramePoint(s, -8.0 - 34.0 * metresPerPixel, 0));
        map.DrawText(font, Format("%.0f", next), 13.0f, at.x - 12.0f, at.y + 5.0f, zvimg::Hex(0xe8dff5));
        // One mark per frame at most, which is enough while frames lie closer together than the
        // marks.
        next += kMarkEvery;
    }

    const float px = static_cast<float>(map.PanelX()) + 28.0f;
    float y = map.DrawHeading(font, "TRACK", title);
    const std::pair<std::string, std::string> rows[] = {
        {"lap", Format("%.1f m", path.lapLength)},
        {"frames", Format("%.0f", static_cast<double>(path.positions.size())) +
                       Format(" every %.2f m", path.frameSpacing)},
        {"tightest", Format("%.1f m radius", path.minRadius)},
        {"bank", Format("%.1f deg at most", path.maxBankDegrees)},
        {"grade", Format("%.1f %% at most", path.maxGradePercent)},
        {"rise", Format("%.1f m, low to high", high - low)},
    };
    for (const auto& row : rows) {
        map.DrawText(font, row.first, 18.0f, px, y, zvimg::Hex(0xb8a8d8));
        map.DrawText(font, row.second, 18.0f, px + 100.0f, y, zvimg::Hex(0xffffff));
        y += 30.0f;
    }
    y += 30.0f;
    map.DrawText(font, "height", 16.0f, px, y, zvimg::Hex(0xb8a8d8));
    y += 14.0f;
    map.DrawRampBar(font, px, y, 22.0f, 200.0f, Format("%.1f m", low), Format("%.1f m", high));
    y += 240.0f;
    map.DrawText(font, Format("marks every %.0f m", kMarkEvery), 14.0f, px, y, zvimg::Hex(0xb8a8d8));

    return zvimg::WritePicture(outFile, map.Picture(), zvimg::Channels::kRgb, error);
}

}  // namespace zvtrack
