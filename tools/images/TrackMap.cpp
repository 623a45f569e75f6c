// SPDX-License-Identifier: MIT
// Top-view maps of a track (see TrackMap.h).
#include "tools/images/TrackMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zvimg {

namespace {

// Decodes a track's path and draws it from above, with a side panel for text. DecodePath yields
// the frames, and the TrackMap constructor fits them into the area left of the panel and paints
// the background. World positions then reach the picture through ToPixel, with FramePoint first
// turning offsets from the centre line into world points. The drawing methods all paint onto the
// same image, so a later call covers an earlier one: road first, then lines, then markers.
constexpr double kHalfRoad = 8.0;  // metres from the centre line to each wall
// Path values are 16.16 fixed point: a raw 98304 is 1.5.
constexpr double kFixedOne = 65536.0;

// Assembles the bytes as little-endian whatever the host's byte order, and needs no alignment. The
// shifts are done unsigned because the top byte could overflow a signed int.
int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// The order of the arguments matters: swapping them flips the result, which would exchange left
// and right in FramePoint.
Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3d Unit(const Vec3d& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero-length vector skips the division, which would give NaN.
    return n > 0 ? Vec3d{v.x / n, v.y / n, v.z / n} : Vec3d{};
}

}  // namespace

// The payload is a count N, then N positions, N up vectors and N forward vectors, each of three
// 32-bit values. That makes 4 + 36 * N bytes, or 76 for the smallest path of two frames. On
// failure the frames are left untouched and only reason is set.
bool DecodePath(const uint8_t* data, size_t size, std::vector<PathFrame>* frames,
                std::string* reason) {
    if (size < 4) {
        *reason = "a path needs at least 4 bytes, this has " + std::to_string(size);
        return false;
    }
    const int32_t n = ReadI32(data);
    // The n < 2 test comes first so a negative count never reaches the unsigned conversion, and
    // the 64-bit product can't wrap for a large one.
    if (n < 2 || static_cast<uint64_t>(size) != 4 + 36 * static_cast<uint64_t>(n)) {
        *reason = "not a path payload (N = " + std::to_string(n) + ", " + std::to_string(size) +
                  " bytes)";
        return false;
    }
    frames->assign(static_cast<size_t>(n), PathFrame{});
    auto vector = [&](size_t block, size_t i) {
        // Skips the count, the whole blocks before this one and the earlier vectors in it. With N
        // = 10, the up vector of frame 3 starts at 4 + 120 + 36 = 160.
        const uint8_t* p = data + 4 + block * 12 * static_cast<size_t>(n) + 12 * i;
        return Vec3d{ReadI32(p) / kFixedOne, ReadI32(p + 4) / kFixedOne, ReadI32(p + 8) / kFixedOne};
    };
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        (*frames)[i].position = vector(0, i);
        (*frames)[i].up = vector(1, i);
        (*frames)[i].forward = vector(2, i);
    }
    return true;
}

Color RampColor(double t) {
    static const Color kStops[] = {Hex(0x2f5bff), Hex(0x19c6e6), Hex(0x3ee06a), Hex(0xffd23a),
                                   Hex(0xff3a3a)};
    // Clamps t and spreads it over the four gaps between the five stops: 0.6 becomes 2.4, which is
    // 40% of the way from the third stop to the fourth.
    const double c = std::min(1.0, std::max(0.0, t)) * 4.0;
    // Capped at 3 so that t = 1 uses the last gap with fraction 1 instead of reading past the
    // final stop.
    const int i = std::min(3, static_cast<int>(c));
    return Mix(kStops[i], kStops[i + 1], static_cast<float>(c - i));
}

TrackMap::TrackMap(const std::vector<PathFrame>& frames, int width, int height, int panelWidth)
    : frames_(frames), img_(width, height), panelX_(width - panelWidth) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (size_t i = 0; i < frames_.size(); ++i) {
        // Measures 2 m beyond both walls, so the bounds hold the full road and not just its centre
        // line.
        for (double side : {-kHalfRoad - 2.0, kHalfRoad + 2.0}) {
            const Vec3d p = FramePoint(i, side, 0.0);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const double margin = 48.0;
    const double areaW = panelX_ - 2 * margin, areaH = height - 2 * margin;
    // One scale for both axes keeps the track's proportions, and the tighter axis decides. In a
    // 604 by 604 pixel area, a track of 1208 by 302 m gets min(0.5, 2) = 0.5. The floor of 1 m
    // avoids dividing by a zero extent.
    scale_ = std::min(areaW / std::max(1.0, maxX - minX), areaH / std::max(1.0, maxY - minY));
    minX_ = minX;
    maxY_ = maxY;
    // Splits the room left on the looser axis evenly, which centres the track.
    originX_ = margin + 0.5 * (areaW - (maxX - minX) * scale_);
    originY_ = margin + 0.5 * (areaH - (maxY - minY) * scale_);
    img_.PaintAll([&](float x, float y) {
        // Dusk ground with a faint 100 m grid, the title screen's colours.
        const double wx = minX_ + (x - originX_) / scale_, wy = maxY_ - (y - originY_) / scale_;
        // Pixels to the nearest grid line: at 130 m, 1.3 is 0.3 away from 1, so 30 m times the
        // scale.
        const double gx = std::fabs(wx / 100.0 - std::floor(wx / 100.0 + 0.5)) * 100.0 * scale_;
        const double gy = std::fabs(wy / 100.0 - std::floor(wy / 100.0 + 0.5)) * 100.0 * scale_;
        Color c = Mix(Hex(0x1a0f33), Hex(0x0b0818), y / static_cast<float>(height));
        const float grid = std::max(Cover(static_cast<float>(gx) - 0.5f), Cover(static_cast<float>(gy) - 0.5f));
        if (x < panelX_) c = Mix(c, Hex(0x6a2a7a), 0.35f * grid);
        c.a = 1.0f;
        return c;
    });
    img_.Paint(static_cast<float>(panelX_), 0, static_cast<float>(width), static_cast<float>(height),
               [](float, float) { return Rgb(0.02f, 0.01f, 0.06f, 0.55f); });
}

Vec3d TrackMap::FramePoint(size_t i, double right, double upward) const {
    // The index wraps, so one past the last frame is frame 0 again. There must be at least one
    // frame.
    const PathFrame& f = frames_[i % frames_.size()];
    // The frame's right axis is forward x up, as the game's frame matrix builds it.
    const Vec3d r = Unit(Cross(f.forward, f.up));
    return Vec3d{f.position.x + right * r.x + upward * f.up.x,
                 f.position.y + right * r.y + upward * f.up.y,
                 f.position.z + right * r.z + upward * f.up.z};
}

// Drops the height and flips y, since world y grows upward and image rows grow downward: maxY_
// lands on originY_.
Vec2 TrackMap::ToPixel(const Vec3d& p) const {
    return Vec2{static_cast<float>(originX_ + (p.x - minX_) * scale_),
                static_cast<float>(originY_ + (maxY_ - p.y) * scale_)};
}

void TrackMap::DrawRoad(const std::vector<Color>& segmentColors) {
    // Joins neighbouring frames only; no segment runs from the last frame back to the first. Two
    // frames are needed, which DecodePath ensures.
    const size_t segments = frames_.size() - 1;
    const float wall = std::max(1.5f, static_cast<float>(0.6 * scale_));
    // All walls are laid before any road. In a single pass, the wall of one segment would cover
    // the road of the segment before it.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t s = 0; s < segments; ++s) {
            // Pass 0 lays the walls a little wider than the road; pass 1 the road on them.
            const double half = pass == 0 ? kHalfRoad + 0.6 + 1.0 / scale_ : kHalfRoad;
            // Corners go round the quad, left, right, then right, left; any other order would make
            // the outline cross itself.
            const std::vector<Vec2> quad = {ToPixel(FramePoint(s, -half, 0)), ToPixel(FramePoint(s, half, 0)),
                                            ToPixel(FramePoint(s + 1, half, 0)),
                                            ToPixel(FramePoint(s + 1, -half, 0))};
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (const Vec2& v : quad) {
                x0 = std::min(x0, v.x);
                y0 = std::min(y0, v.y);
                x1 = std::max(x1, v.x);
                y1 = std::max(y1, v.y);
            }
            // Segments without a colour of their own fall back to plain grey.
            const Color road = s < segmentColors.size() ? segmentColors[s] : Hex(0x3a3646);
            // Grown by half a pixel so neighbouring quads close their seams.
            FillShape(img_, x0 - 2, y0 - 2, x1 + 2, y1 + 2,
                      [&](float x, float y) { return SdPolygon(x, y, quad) - (pass == 0 ? wall * 0.5f : 0.5f); },
                      pass == 0 ? Hex(0xe8dff5) : road);
        }
    }
    // Start line: a chequer across frame 0, two rows of eight squares.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 8; ++col) {
            // Eight squares of 2 m span the road from -8 to 8. The rows reach from 1 m behind
            // frame 0 to 3 m ahead of it.
            const double a = -kHalfRoad + 2.0 * col, b = a + 2.0;
            const double along = row == 0 ? 0.0 : 2.0;
            const PathFrame& f = frames_[0];
            auto at = [&](double right, double fwd) {
                Vec3d p = FramePoint(0, right, 0);
                // Only x and y need the forward step, because ToPixel ignores z.
                p.x += fwd * f.forward.x;
                p.y += fwd * f.forward.y;
                return ToPixel(p);
            };
            const std::vector<Vec2> sq = {at(a, along - 1), at(b, along - 1), at(b, along + 1), at(a, along + 1)};
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (const Vec2& v : sq) {
                x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
            }
            FillShape(img_, x0 - 1, y0 - 1, x1 + 1, y1 + 1, [&](float x, float y) { return SdPolygon(x, y, sq); },
                      ((row + col) & 1) ? Hex(0x101010) : Hex(0xffffff));
        }
    }
    // The way round: an arrow beside the road a little after the start.
    const size_t at = std::min<size_t>(6, segments - 1);
    // Dividing by the scale turns 18 pixels into metres, so the arrow keeps the same gap at any
    // zoom: at 0.5 pixels per metre it sits 36 m beyond the left wall.
    const double beside = -kHalfRoad - 18.0 / scale_;
    const Vec2 tail = ToPixel(FramePoint(at, beside, 0));
    // On a short path at + 4 can pass the last frame; FramePoint wraps it round.
    const Vec2 head = ToPixel(FramePoint(at + 4, beside, 0));
    const float dx = head.x - tail.x, dy = head.y - tail.y;
    // The minimum of 1 avoids a division by zero when both ends fall on the same pixel.
    const float len = std::max(1.0f, std::hypot(dx, dy));
    const float ux = dx / len, uy = dy / len;
    // The tip lies 10 pixels past the shaft's end, and the base reaches 8 pixels to either side
    // along the perpendicular (-uy, ux).
    const std::vector<Vec2> arrow = {{head.x + ux * 10, head.y + uy * 10},
                                     {head.x - uy * 8, head.y + ux * 8},
                                     {head.x + uy * 8, head.y - ux * 8}};
    FillShape(img_, std::min(tail.x, head.x) - 24, std::min(tail.y, head.y) - 24,
              std::max(tail.x, head.x) + 24, std::max(tail.y, head.y) + 24,
              [&](float x, float y) {
                  // The smaller of two signed distances is the union of the shapes, so shaft and
                  // head are filled as one.
                  return std::min(SdSegment(x, y, tail.x, tail.y, head.x, head.y) - 2.5f,
                                  SdPolygon(x, y, arrow));
              },
              Hex(0xffd23a));
}

void TrackMap::DrawLine(const std::vector<Vec3d>& points, const std::vector<Color>& colors, float width) {
    // Segment i takes colors[i], or white when the list is shorter. Writing i + 1 < size keeps an
    // empty list from wrapping the unsigned size, so fewer than two points draw nothing.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec2 a = ToPixel(points[i]), b = ToPixel(points[i + 1]);
        const Color c = i < colors.size() ? colors[i] : Hex(0xffffff);
        FillShape(img_, std::min(a.x, b.x) - width - 2, std::min(a.y, b.y) - width - 2,
                  std::max(a.x, b.x) + width + 2, std::max(a.y, b.y) + width + 2,
                  [&](float x, float y) { return SdSegment(x, y, a.x, a.y, b.x, b.y) - width * 0.5f; }, c);
    }
}

void TrackMap::DrawMarker(const Vec3d& world, const Font& font, const std::string& label, Color color,
                          float radius) {
    const Vec2 p = ToPixel(world);
    const float r = radius;
    // The dark disc is 2 pixels larger and goes down first, leaving a rim round the coloured one.
    FillShape(img_, p.x - r - 3, p.y - r - 3, p.x + r + 3, p.y + r + 3,
              [&](float x, float y) { return SdCircle(x, y, p.x, p.y, r + 2.0f); }, Hex(0x0b0818));
    FillShape(img_, p.x - r - 3, p.y - r - 3, p.x + r + 3, p.y + r + 3,
              [&](float x, float y) { return SdCircle(x, y, p.x, p.y, r); }, color);
    if (label.empty()) return;
    const Mask m = font.Render(U32(label), 14.0f);
    int x, y;
    // Centres on the ink rather than the advance, so a short label sits in the middle of the disc.
    CentreInk(m, p.x, p.y, &x, &y);
    DrawMask(img_, m, x, y, Hex(0x0b0818));
}

float TrackMap::DrawHeading(const Font& font, const std::string& heading, const std::string& file) {
    const float x = static_cast<float>(panelX_) + 28.0f;
    DrawText(font, heading, 30.0f, x, 60.0f, Hex(0xffffff));
    const size_t slash = file.rfind('/');
    // Shows only what follows the last slash: "maps/a.bin" becomes "a.bin".
    DrawText(font, slash == std::string::npos ? file : file.substr(slash + 1), 16.0f, x, 90.0f,
             Hex(0xb8a8d8));
    // A fixed y below both lines, whatever the length of the texts.
    return 142.0f;
}

// x is the pen origin and y the baseline, not a corner. Subtracting the mask's own origin and
// baseline cancels the padding, so texts of different sizes line up on the same y.
float TrackMap::DrawText(const Font& font, const std::string& text, float size, float x, float y,
                         Color color) {
    const Mask m = font.Render(U32(text), size, 1.0f, 0.0f, 2);
    DrawMask(img_, m, static_cast<int>(std::lround(x)) - m.originX,
             static_cast<int>(std::lround(y)) - m.baseline, color);
    // The right edge of the ink: from x = 100, with originX 1 and inkX1 42, this returns 141.
    return x + static_cast<float>(m.inkX1 - m.originX);
}

void TrackMap::DrawRampBar(const Font& font, float x, float y, float w, float h,
                           const std::string& low, const std::string& high) {
    img_.Paint(x, y, x + w, y + h, [&](float, float py) {
        // Image y grows downward, so the fraction is inverted to put the high end at the top: y
        // gives 1, y + h gives 0.
        return RampColor(1.0 - (py - y) / h);
    });
    // DrawText takes baselines, so the top label is lowered by 12 pixels to sit beside the bar's
    // upper end, while the lower one rests on its bottom edge.
    DrawText(font, high, 15.0f, x + w + 8, y + 12, Hex(0xe8dff5));
    DrawText(font, low, 15.0f, x + w + 8, y + h, Hex(0xe8dff5));
}

}  // namespace zvimg
