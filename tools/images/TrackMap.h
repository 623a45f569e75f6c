// SPDX-License-Identifier: MIT
// Maps of a track seen from above, for the tools that show a track or a race
// (zorvane-track --map, zorvane-record --map). World x to the right, world y up the
// picture, metres scaled to fit; the road is drawn from the path frames with the
// game's own cross-section (16 m between the walls). Host code: doubles throughout.
#pragma once

#include <string>
#include <vector>

#include "tools/images/Canvas.h"
#include "tools/images/Text.h"

namespace zvimg {

// The maps' picture: the track on the left, a panel of text on the right.
constexpr int kMapWidth = 1280;
constexpr int kMapHeight = 880;
constexpr int kMapPanelWidth = 340;

// DejaVu Sans Bold (fonts-dejavu-core), for the maps' and the art's text.
constexpr const char* kSansBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Vec3d {
    double x = 0, y = 0, z = 0;
};

struct PathFrame {
    Vec3d position;  // metres
    Vec3d up;
    Vec3d forward;
};

// Path frames from the path payload (int32 N, N positions, N ups, N forwards, 16.16,
// little-endian). False with *reason when the bytes are not such a payload.
bool DecodePath(const uint8_t* data, size_t size, std::vector<PathFrame>* frames,
                std::string* reason);

// Colour of a value on the maps' ramp: 0 blue, 0.5 green, 1 red.
Color RampColor(double t);

class TrackMap {
public:
    // A picture of width x height; the track fills the left part, the right-hand
    // panelWidth pixels are left for text. frames are the loop's frames, the last one
    // on the first.
    TrackMap(const std::vector<PathFrame>& frames, int width, int height, int panelWidth);

    Image& Picture() { return img_; }
    int PanelX() const { return panelX_; }
    double Scale() const { return scale_; }  // pixels per metre

    // The point at x metres right of and y metres above frame i's centre line.
    Vec3d FramePoint(size_t i, double right, double upward) const;
    Vec2 ToPixel(const Vec3d& world) const;

    // Road, walls, start line (chequered, across frame 0) and an arrow for the way round.
    // shade gives each segment's road colour; empty: asphalt.
    void DrawRoad(const std::vector<Color>& segmentColors = {});
    // A line through the points, each piece in its own colour.
    void DrawLine(const std::vector<Vec3d>& points, const std::vector<Color>& colors, float width);
    // A round marker (radius in pixels) with a label in it.
    void DrawMarker(const Vec3d& world, const Font& font, const std::string& label, Color color,
                    float radius = 11.0f);
    // The panel's heading and, below it, the name of the file shown (its last part);
    // returns the baseline below them where the panel's text goes on.
    float DrawHeading(const Font& font, const std::string& heading, const std::string& file);
    // Left-aligned text with its baseline at y; returns the x after it.
    float DrawText(const Font& font, const std::string& text, float size, float x, float y,
                   Color color);
    // A vertical colour bar of the ramp with labels at its ends, top-left at (x, y).
    void DrawRampBar(const Font& font, float x, float y, float w, float h,
                     const std::string& low, const std::string& high);

private:
    std::vector<PathFrame> frames_;
    Image img_;
    int panelX_ = 0;
    double scale_ = 1.0;  // pixels per metre
    double originX_ = 0, originY_ = 0;
    double minX_ = 0, maxY_ = 0;
};

}  // namespace zvimg
