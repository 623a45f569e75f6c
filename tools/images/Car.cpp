// SPDX-License-Identifier: MIT
// Car textures in the atlas layout of content/images/car_atlas.txt, which the car models
// (content/models/make_car.py) are mapped to: body and ghost share the blueprint views
// (top, left, right, front, rear, underside), a wheel disc and a window pane; the throttle
// overlay has its own three pictures (tail-light glow, exhaust glow, exhaust flame). The
// body and the ghost are drawn unlit by the game, so their shading is painted in.
// Everything is drawn at twice the size and filtered down.
#include <algorithm>
#include <cmath>

#include "tools/images/Images.h"
#include "tools/images/Noise.h"

namespace zvimg {

namespace {

constexpr int kSs = 2;              // supersampling
constexpr int kSize = 512 * kSs;    // canvas side

// A region of the atlas in canvas pixels; a runs left to right, c bottom to top.
struct Region {
    float x0, y0, x1, y1;
    float X(float a) const { return x0 + a * (x1 - x0); }
    float Y(float c) const { return y1 - c * (y1 - y0); }
    float A(float x) const { return (x - x0) / (x1 - x0); }
    float C(float y) const { return (y1 - y) / (y1 - y0); }
    float W() const { return x1 - x0; }
    float H() const { return y1 - y0; }
};

// Painted at 512 and stored at 256: the game decodes it at start, and the module
// heap's peak is the largest decode.
constexpr int kTextureSize = 256;

// Picture pixels of the 512 x 512 atlas (y down), scaled to the canvas.
Region R(float px0, float py0, float px1, float py1) {
    return Region{px0 * kSs, py0 * kSs, px1 * kSs, py1 * kSs};
}
const Region kTop = R(0, 0, 256, 256);
const Region kLeft = R(0, 256, 256, 384);
const Region kRight = R(256, 256, 512, 384);
const Region kFront = R(256, 128, 384, 256);
const Region kRear = R(384, 128, 512, 256);
const Region kWheel = R(256, 0, 384, 128);
const Region kWindows = R(384, 0, 512, 128);
const Region kUnder = R(0, 384, 256, 512);
const Region kSpare = R(256, 384, 512, 512);

// The body the views are painted for (metres): length 4.2, half width 0.9, view heights
// from the ground (z = -1.0) to 0.25; wheels of radius 0.31 at x = 1.32 and -1.30.
constexpr float kLength = 4.2f;
constexpr float kGround = -1.0f;
constexpr float kViewTop = 0.25f;
float Along(float x) { return (x + 2.1f) / kLength; }
float Height(float z) { return (z - kGround) / (kViewTop - kGround); }
float Across(float y) { return (y + 0.9f) / 1.8f; }

struct Livery {
    Color paint;       // main body colour
    Color stripe;      // racing stripes
    Color glass;       // tinted windows
    Color glassSky;    // reflection at the top of the glass
    Color trim;        // sills, grille, diffuser
    Color lamp;        // headlights
    Color tail;        // tail light lenses (unlit)
    Color tyre;
    Color rim;
    Color line;        // panel lines
    bool ghost;        // glowing outlines and scan lines
};

Livery BodyLivery() {
    return Livery{Hex(0xd01c24), Hex(0xf7f5ef), Hex(0x1b2430), Hex(0x6d8cae), Hex(0x17181c),
                  Hex(0xeaf4ff), Hex(0x7a0d12), Hex(0x1a1a1d), Hex(0xc5ccd6), Hex(0x5a0a0e),
                  false};
}

Livery GhostLivery() {
    return Livery{Hex(0xa9ecf7), Hex(0xf4feff), Hex(0x3d8fc4), Hex(0xb8f2ff), Hex(0x5fa9c8),
                  Hex(0xffffff), Hex(0xd9fbff), Hex(0x6fb4cc), Hex(0xe8fcff), Hex(0x3fd9ff),
                  true};
}

void Rect(Image& img, const Region& r, float a0, float c0, float a1, float c1, float radius,
          const std::function<Color(float, float)>& shade) {
    const float x0 = r.X(a0), x1 = r.X(a1), y0 = r.Y(c1), y1 = r.Y(c0);
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0), hy = 0.5f * (y1 - y0);
    FillShape(img, x0, y0, x1, y1,
              [=](float x, float y) { return SdRoundBox(x, y, cx, cy, hx, hy, radius); }, shade);
}

void Rect(Image& img, const Region& r, float a0, float c0, float a1, float c1, float radius,
          const Color& c) {
    Rect(img, r, a0, c0, a1, c1, radius, [&c](float, float) { return c; });
}

// Glass with a sky reflection that fades downward and a diagonal glint.
std::function<Color(float, float)> GlassShade(const Livery& l, float yTop, float yBottom) {
    return [=](float x, float y) {
        const float f = Clamp01((y - yTop) / std::max(1.0f, yBottom - yTop));
        Color c = Mix(l.glassSky, l.glass, SmoothStep(0.0f, 0.7f, f));
        const float glint = std::fmod(x * 0.6f + y, 140.0f);
        if (glint < 16.0f) {
            c = Mix(c, Rgb(1, 1, 1), l.ghost ? 0.25f : 0.12f);
        }
        c.a = 1.0f;
        return c;
    };
}

// A thin line of the panel colour, or a glowing one on the ghost.
void Line(Image& img, float ax, float ay, float bx, float by, const Livery& l, float width = 2.0f) {
    const float x0 = std::min(ax, bx) - 8, x1 = std::max(ax, bx) + 8;
    const float y0 = std::min(ay, by) - 8, y1 = std::max(ay, by) + 8;
    if (l.ghost) {
        FillShape(img, x0, y0, x1, y1,
                  [=](float x, float y) { return SdSegment(x, y, ax, ay, bx, by) - width * 2.5f; },
                  WithAlpha(l.line, 0.25f), 6.0f);
        FillShape(img, x0, y0, x1, y1,
                  [=](float x, float y) { return SdSegment(x, y, ax, ay, bx, by) - width * 0.5f; },
                  Mix(l.line, Rgb(1, 1, 1), 0.6f));
    } else {
        FillShape(img, x0, y0, x1, y1,
                  [=](float x, float y) { return SdSegment(x, y, ax, ay, bx, by) - width * 0.5f; },
                  WithAlpha(l.line, 0.8f));
    }
}

void Outline(Image& img, const std::vector<Vec2>& p, const Livery& l, float width = 2.0f) {
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        Line(img, a.x, a.y, b.x, b.y, l, width);
    }
}

std::vector<Vec2> RectPoly(const Region& r, float a0, float c0, float a1, float c1) {
    return {{r.X(a0), r.Y(c0)}, {r.X(a1), r.Y(c0)}, {r.X(a1), r.Y(c1)}, {r.X(a0), r.Y(c1)}};
}

void DrawTop(Image& img, const Livery& l, const Noise& n) {
    const Region& r = kTop;
    // Paint, rounded off across (darker toward the flanks) with a long highlight; the
    // twin stripes run over hood, roof and deck.
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float a = r.A(x), b = r.C(y);
        const float across = std::fabs(b - 0.5f) * 2.0f;
        float k = 1.05f - 0.45f * std::pow(across, 2.2f);
        k += 0.16f * std::exp(-std::pow((b - 0.64f) / 0.05f, 2.0f));
        k *= 0.88f + 0.12f * SmoothStep(0.0f, 0.05f, a) * SmoothStep(1.0f, 0.95f, a);
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 1.0f);
        Color c = Scale(l.paint, k);
        if ((b > 0.415f && b < 0.47f) || (b > 0.53f && b < 0.585f)) {
            c = Scale(l.stripe, std::min(1.0f, k));
        }
        c.a = 1.0f;
        return c;
    });
    // Under the windscreen and the rear window the top is hidden; the roof sits between
    // x 0.12 and -0.72, 0.56 to each side.
    const float roofA0 = Along(-0.72f), roofA1 = Along(0.12f);
    const float roofB0 = Across(-0.56f), roofB1 = Across(0.56f);
    Outline(img, RectPoly(r, roofA0, roofB0, roofA1, roofB1), l, 2.0f);
    Rect(img, r, Along(-1.55f), Across(-0.72f), roofA0, Across(0.72f), 6.0f,
         GlassShade(l, r.Y(Across(0.72f)), r.Y(Across(-0.72f))));
    Rect(img, r, roofA1, Across(-0.72f), Along(0.95f), Across(0.72f), 6.0f,
         GlassShade(l, r.Y(Across(0.72f)), r.Y(Across(-0.72f))));
    // Hood seam and vents, deck lid and a small rear lip.
    Line(img, r.X(Along(1.05f)), r.Y(0.1f), r.X(Along(1.05f)), r.Y(0.9f), l);
    for (float b : {0.27f, 0.73f}) {
        // Half dark: from the chase camera's height solid black vents read as holes.
        Rect(img, r, Along(1.35f), b - 0.06f, Along(1.70f), b + 0.06f, 4.0f,
             Mix(l.trim, Scale(l.paint, 0.7f), l.ghost ? 0.5f : 0.45f));
        for (int i = 0; i < 4; ++i) {
            const float xa = Along(1.40f + 0.08f * i);
            Line(img, r.X(xa), r.Y(b - 0.05f), r.X(xa), r.Y(b + 0.05f), l, 1.5f);
        }
    }
    Line(img, r.X(Along(-1.62f)), r.Y(0.1f), r.X(Along(-1.62f)), r.Y(0.9f), l);
    Rect(img, r, 0.005f, 0.1f, Along(-1.98f), 0.9f, 3.0f, Mix(l.trim, l.paint, l.ghost ? 0.6f : 0.2f));
    Outline(img, RectPoly(r, 0.004f, 0.02f, 0.996f, 0.98f), l, 2.5f);
}

// The right side, nose to the right, as someone standing on the car's right sees it.
void DrawSideView(Image& img, const Region& r, const Livery& l, const Noise& n) {
    const float sill = Height(-0.67f), shoulder = Height(-0.35f), top = Height(-0.28f);
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float a = r.A(x), c = r.C(y);
        float k = 0.7f + 0.36f * SmoothStep(sill, shoulder, c);
        k += 0.2f * std::exp(-std::pow((c - shoulder) / 0.03f, 2.0f));
        k *= c > shoulder + 0.03f ? 0.9f : 1.0f;
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 2.0f);
        k *= 0.9f + 0.1f * SmoothStep(0.0f, 0.04f, a) * SmoothStep(1.0f, 0.96f, a);
        Color col = Scale(l.paint, k);
        const float stripe = Height(-0.42f);
        if (c > stripe - 0.018f && c < stripe + 0.018f && a > 0.06f && a < 0.95f) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        if (c < sill) {
            col = Scale(l.trim, 0.9f + 0.6f * c);
        }
        if (c > top + 0.02f) {
            col = Scale(l.paint, 0.8f);  // cabin base, mostly hidden by the glass
        }
        col.a = 1.0f;
        return col;
    });
    // Doors, a side intake ahead of the rear wheel, the handle.
    const float d0 = Along(-0.40f), d1 = Along(0.85f);
    Line(img, r.X(d0), r.Y(sill), r.X(d0), r.Y(top), l, 1.5f);
    Line(img, r.X(d1), r.Y(sill), r.X(d1 - 0.01f), r.Y(top), l, 1.5f);
    Rect(img, r, Along(-0.25f), Height(-0.37f), Along(-0.05f), Height(-0.34f), 2.0f,
         Mix(l.trim, l.paint, 0.3f));
    const std::vector<Vec2> intake = {{r.X(Along(-0.95f)), r.Y(Height(-0.62f))},
                                      {r.X(Along(-0.55f)), r.Y(Height(-0.62f))},
                                      {r.X(Along(-0.55f)), r.Y(Height(-0.45f))},
                                      {r.X(Along(-0.85f)), r.Y(Height(-0.47f))}};
    FillShape(img, r.X(Along(-1.0f)), r.Y(Height(-0.43f)), r.X(Along(-0.5f)), r.Y(Height(-0.64f)),
              [&](float x, float y) { return SdPolygon(x, y, intake); }, l.trim);
    Outline(img, intake, l, 1.5f);
    // Tail-light and headlight wraps at the ends.
    Rect(img, r, 0.0f, Height(-0.53f), 0.035f, Height(-0.42f), 3.0f, l.tail);
    Rect(img, r, 0.955f, Height(-0.56f), 1.0f, Height(-0.47f), 3.0f, l.lamp);
    // Arches round the wheels (the wheels stand just outside the body).
    for (float wx : {-1.30f, 1.32f}) {
        const float cx = r.X(Along(wx)), cy = r.Y(Height(-0.69f));
        const float rx = 0.37f / kLength * r.W(), ry = 0.37f / (kViewTop - kGround) * r.H();
        FillShape(img, cx - rx - 8, cy - ry - 8, cx + rx + 8, cy + ry + 8,
                  [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx + 4, ry + 4); },
                  l.ghost ? Mix(l.line, Rgb(1, 1, 1), 0.5f) : Scale(l.paint, 0.6f));
        FillShape(img, cx - rx, cy - ry, cx + rx, cy + ry,
                  [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx, ry); },
                  l.ghost ? Scale(l.trim, 0.8f) : Hex(0x0b0b0d));
    }
    Outline(img, RectPoly(r, 0.004f, Height(-0.80f), 0.996f, top), l, 2.0f);
}

void DrawSides(Image& img, const Livery& l, const Noise& n, const Fonts& fonts) {
    // Paint the right view, then mirror it into the left one: standing on the car's left
    // the nose is on the picture's left.
    DrawSideView(img, kRight, l, n);
    for (int y = static_cast<int>(kLeft.y0); y < static_cast<int>(kLeft.y1); ++y) {
        for (int x = 0; x < static_cast<int>(kLeft.W()); ++x) {
            img.At(static_cast<int>(kLeft.x0) + x, y) =
                img.At(static_cast<int>(kRight.x1) - 1 - x, y);
        }
    }
    // Lettering on both doors, readable from either side.
    for (const Region* r : {&kLeft, &kRight}) {
        const bool noseLeft = r == &kLeft;
        const float h = (Height(-0.45f) - Height(-0.62f)) * r->H();
        const Mask word = fonts.sans.Render(U32("ZORVANE"), h * 1.05f, 0.9f, 1.0f, 3, false, 0.2f);
        const float a = noseLeft ? 1.0f - Along(0.22f) : Along(0.22f);
        int x, y;
        CentreInk(word, r->X(a), r->Y(Height(-0.54f)), &x, &y);
        DrawMask(img, Dilate(word, 2.0f), x, y, l.ghost ? l.line : Hex(0x111114));
        DrawMask(img, word, x, y, l.stripe);
    }
}

void DrawFront(Image& img, const Livery& l, const Noise& n) {
    const Region& r = kFront;
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float f = r.A(x), c = r.C(y);
        float k = 0.75f + 0.3f * SmoothStep(Height(-0.8f), Height(-0.45f), c) -
                  0.25f * std::pow(std::fabs(f - 0.5f) * 2.0f, 3.0f);
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 3.0f);
        Color col = Scale(l.paint, k);
        if ((f > 0.415f && f < 0.47f) || (f > 0.53f && f < 0.585f)) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        if (c < Height(-0.72f)) col = l.trim;
        col.a = 1.0f;
        return col;
    });
    // Grille: dark with a honeycomb of lighter dots; splitter below.
    Rect(img, r, 0.33f, Height(-0.70f), 0.67f, Height(-0.56f), 6.0f, [&](float x, float y) {
        const bool dot = (static_cast<int>(x / 4) + static_cast<int>(y / 4)) % 2 == 0;
        Color c = dot ? Scale(l.trim, 1.7f) : l.trim;
        c.a = 1.0f;
        return c;
    });
    Outline(img, RectPoly(r, 0.33f, Height(-0.70f), 0.67f, Height(-0.56f)), l, 1.5f);
    // Headlights: wide, slanted lamps with a bright core.
    for (float f0 : {0.10f, 0.66f}) {
        Rect(img, r, f0, Height(-0.56f), f0 + 0.24f, Height(-0.47f), 6.0f, Scale(l.trim, 1.2f));
        Rect(img, r, f0 + 0.015f, Height(-0.55f), f0 + 0.225f, Height(-0.48f), 5.0f,
             [&](float x, float y) {
                 const float cx = r.X(f0 + 0.12f), cy = r.Y(Height(-0.515f));
                 const float d = std::hypot((x - cx) / 16.0f, (y - cy) / 7.0f);
                 Color c = Mix(Rgb(1, 1, 1), l.lamp, Clamp01(d * 0.5f));
                 c.a = 1.0f;
                 return c;
             });
    }
}

void DrawRear(Image& img, const Livery& l, const Noise& n, const Fonts& fonts) {
    const Region& r = kRear;
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float f = r.A(x), c = r.C(y);
        float k = 0.72f + 0.32f * SmoothStep(Height(-0.8f), Height(-0.35f), c) -
                  0.25f * std::pow(std::fabs(f - 0.5f) * 2.0f, 3.0f);
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 4.0f);
        Color col = Scale(l.paint, k);
        if ((f > 0.415f && f < 0.47f) || (f > 0.53f && f < 0.585f)) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        col.a = 1.0f;
        return col;
    });
    // Diffuser with fins.
    Rect(img, r, 0.0f, 0.0f, 1.0f, Height(-0.70f), 0.0f, l.trim);
    for (int i = 1; i < 8; ++i) {
        const float f = i / 8.0f;
        Line(img, r.X(f), r.Y(Height(-0.80f)), r.X(f), r.Y(Height(-0.71f)), l, 1.5f);
    }
    // Tail lights where the throttle overlay glows: dark lenses with segments.
    for (float yc : {0.52f, -0.52f}) {
        const float f0 = (0.9f - (yc + 0.17f)) / 1.8f, f1 = (0.9f - (yc - 0.17f)) / 1.8f;
        Rect(img, r, f0 - 0.01f, Height(-0.54f), f1 + 0.01f, Height(-0.41f), 4.0f,
             Scale(l.trim, 1.1f));
        Rect(img, r, f0, Height(-0.53f), f1, Height(-0.42f), 3.0f, [&](float x, float y) {
            const float c = r.C(y);
            Color col = Mix(l.tail, Scale(l.tail, 1.6f), SmoothStep(Height(-0.53f), Height(-0.42f), c));
            if (static_cast<int>((x - r.x0) / 6.0f) % 3 == 0) col = Scale(col, 0.8f);
            col.a = 1.0f;
            return col;
        });
    }
    // Number plate between the lights.
    const float p0 = 0.40f, p1 = 0.60f, pc0 = Height(-0.52f), pc1 = Height(-0.43f);
    Rect(img, r, p0, pc0, p1, pc1, 3.0f, l.ghost ? l.line : Hex(0x101010));
    Rect(img, r, p0 + 0.01f, pc0 + 0.01f, p1 - 0.01f, pc1 - 0.01f, 2.0f,
         l.ghost ? l.stripe : Hex(0xf3d23a));
    const Mask plate = fonts.sans.Render(U32("ZRV 88"), (pc1 - pc0) * r.H() * 0.75f, 0.75f, 0.0f, 2);
    int px, py;
    CentreInk(plate, r.X(0.5f), r.Y(0.5f * (pc0 + pc1)), &px, &py);
    DrawMask(img, plate, px, py, l.ghost ? l.line : Hex(0x111111));
    // Exhausts (the overlay's glow sits on them).
    for (float yc : {0.30f, -0.30f}) {
        const float cx = r.X((0.9f - yc) / 1.8f), cy = r.Y(Height(-0.62f));
        const float rad = 0.06f / 1.8f * r.W();
        FillShape(img, cx - rad - 4, cy - rad - 4, cx + rad + 4, cy + rad + 4,
                  [=](float x, float y) { return SdCircle(x, y, cx, cy, rad); },
                  l.ghost ? l.line : Hex(0xb8bcc4));
        FillShape(img, cx - rad, cy - rad, cx + rad, cy + rad,
                  [=](float x, float y) { return SdCircle(x, y, cx, cy, rad * 0.68f); },
                  l.ghost ? Scale(l.trim, 0.7f) : Hex(0x050505));
    }
}

void DrawWheel(Image& img, const Livery& l) {
    const Region& r = kWheel;
    const float cx = 0.5f * (r.x0 + r.x1), cy = 0.5f * (r.y0 + r.y1);
    const float rt = 0.5f * r.W();
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) / rt;
        Color c = l.tyre;
        // Sidewall rounded: lighter mid-band; the tread ring (0.88 to 0.97) has grooves.
        c = Scale(c, 0.8f + 0.5f * std::exp(-std::pow((d - 0.76f) / 0.08f, 2.0f)));
        if (d > 0.88f) {
            const float ang = std::atan2(y - cy, x - cx);
            const bool groove = std::fmod(ang + 10.0f, 0.2618f) < 0.07f;
            c = Scale(l.tyre, groove ? 0.55f : 0.9f);
        }
        c.a = 1.0f;
        return c;
    });
    const float rr = 0.62f * rt;
    FillShape(img, cx - rr, cy - rr, cx + rr, cy + rr,
              [=](float x, float y) { return SdCircle(x, y, cx, cy, rr); },
              [&](float, float y) {
                  const float k = 0.85f + 0.25f * (cy - y) / rr;
                  Color c = Scale(l.rim, k);
                  c.a = 1.0f;
                  return c;
              });
    const float kPi = 3.14159265f;
    for (int i = 0; i < 5; ++i) {
        const float ang = (i + 0.5f) * 2.0f * kPi / 5.0f;
        const float wx = cx + std::cos(ang) * rr * 0.58f, wy = cy + std::sin(ang) * rr * 0.58f;
        FillShape(img, wx - rr * 0.3f, wy - rr * 0.3f, wx + rr * 0.3f, wy + rr * 0.3f,
                  [=](float x, float y) { return SdCircle(x, y, wx, wy, rr * 0.22f); },
                  l.ghost ? Scale(l.trim, 0.7f) : Hex(0x1c1d22));
    }
    FillShape(img, cx - rr, cy - rr, cx + rr, cy + rr,
              [=](float x, float y) { return std::fabs(SdCircle(x, y, cx, cy, rr * 0.93f)) - 1.5f; },
              Scale(l.rim, 0.6f));
    FillShape(img, cx - 20, cy - 20, cx + 20, cy + 20,
              [=](float x, float y) { return SdCircle(x, y, cx, cy, rr * 0.16f); },
              l.ghost ? l.line : Hex(0xd01c24));
    if (l.ghost) {
        FillShape(img, r.x0, r.y0, r.x1, r.y1,
                  [=](float x, float y) { return std::fabs(SdCircle(x, y, cx, cy, rr + 3)) - 1.5f; },
                  Mix(l.line, Rgb(1, 1, 1), 0.6f));
    }
}

void DrawSmallRegions(Image& img, const Livery& l) {
    // Window pane: every window maps the whole picture, t = 1 at its top edge.
    const Region& g = kWindows;
    img.Paint(g.x0, g.y0, g.x1, g.y1, GlassShade(l, g.y0, g.y1));
    Outline(img, RectPoly(g, 0.01f, 0.01f, 0.99f, 0.99f), l, 3.0f);
    const Region& d = kUnder;
    img.Paint(d.x0, d.y0, d.x1, d.y1, [&](float, float) {
        Color c = l.ghost ? Scale(l.trim, 0.8f) : Hex(0x0e0e10);
        c.a = 1.0f;
        return c;
    });
    const Region& s = kSpare;
    img.Paint(s.x0, s.y0, s.x1, s.y1, [&](float, float) { return WithAlpha(l.paint, 1.0f); });
}

// The ghost's hologram: faint bright scan lines over everything.
void ScanLines(Image& img) {
    for (int y = 0; y < img.Height(); ++y) {
        if ((y / kSs) % 5 == 0) {
            for (int x = 0; x < img.Width(); ++x) {
                img.Blend(x, y, Rgb(0.9f, 1.0f, 1.0f, 0.18f));
            }
        }
    }
}

Image DrawCar(const Livery& l, const Fonts& fonts) {
    Image img(kSize, kSize, Rgb(0, 0, 0, 1));
    const Noise n(l.ghost ? 77 : 3);
    DrawTop(img, l, n);
    DrawSides(img, l, n, fonts);
    DrawFront(img, l, n);
    DrawRear(img, l, n, fonts);
    DrawWheel(img, l);
    DrawSmallRegions(img, l);
    if (l.ghost) {
        ScanLines(img);
    }
    Image out = Downsample(img, kTextureSize, kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) out.At(x, y).a = 1.0f;
    }
    return out;
}

}  // namespace

Image MakeCarBody(const Fonts& fonts) { return DrawCar(BodyLivery(), fonts); }

Image MakeGhost(const Fonts& fonts) { return DrawCar(GhostLivery(), fonts); }

// The throttle overlay's own layout: tail-light glow (u 0-0.5, v 0.5-1), exhaust glow
// (u 0.5-1, v 0.5-1), exhaust flame (v 0-0.5, the pipe at u = 0, the tip at u = 1). Each
// picture fills its quad; glows fade out before the quad's border.
Image MakeThrottle() {
    Image img(kSize, kSize);
    const Color red = Hex(0xff1a1a);
    const float q = 256.0f * kSs;
    // Tail light: a hot bar with a red halo; the quad is 3 times wider than tall on the car.
    img.Paint(0, 0, q, q, [=](float x, float y) {
        const float u = x / q - 0.5f, v = y / q - 0.5f;
        const float bar = SdRoundBox(u, v, 0.0f, 0.0f, 0.45f, 0.40f, 0.1f);
        const float core = Clamp01(-bar / 0.25f);
        Color c = Mix(red, Hex(0xffd9cc), SmoothStep(0.3f, 1.0f, core));
        const float halo = std::exp(-std::max(0.0f, bar) / 0.02f);
        c.a = bar < 0.0f ? 1.0f : 0.9f * halo * Clamp01((0.49f - std::max(std::fabs(u), std::fabs(v))) / 0.03f);
        return c;
    });
    // Exhaust glow: round, white-hot in the middle.
    img.Paint(q, 0, 2 * q, q, [=](float x, float y) {
        const float d = std::hypot(x - 1.5f * q, y - 0.5f * q) / (0.5f * q);
        Color c = Mix(Hex(0xfff4c8), Hex(0xff7a1a), SmoothStep(0.0f, 0.6f, d));
        c.a = std::pow(Clamp01(1.0f - d), 0.6f);
        return c;
    });
    // Flame: blue at the pipe, then yellow and orange, thinning to the tip.
    img.Paint(0, q, 2 * q, 2 * q, [=](float x, float y) {
        const float u = x / (2 * q), v = (y - q) / q - 0.5f;
        const float width = 0.42f * std::pow(1.0f - u, 0.7f) * (0.85f + 0.15f * std::sin(u * 19.0f));
        const float across = std::fabs(v) / std::max(0.01f, width);
        Color c = Mix(Hex(0x8fd8ff), Hex(0xfff0a0), SmoothStep(0.0f, 0.18f, u));
        c = Mix(c, Hex(0xff6a10), SmoothStep(0.25f, 0.8f, u));
        c = Mix(c, Rgb(1, 1, 1), 0.6f * Clamp01(1.0f - across * 2.0f) * (1.0f - u));
        c.a = std::pow(Clamp01(1.0f - across), 0.6f) * (1.0f - SmoothStep(0.55f, 1.0f, u)) *
              SmoothStep(0.0f, 0.02f, u);
        return c;
    });
    Image out = Downsample(img, kTextureSize, kTextureSize);
    BleedTransparent(out, 8);
    // Far from any glow the colour is the glow's red, so filtering never darkens an edge.
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            Color& p = out.At(x, y);
            if (p.a <= 0.002f && p.r == 0.0f && p.g == 0.0f && p.b == 0.0f) {
                p = WithAlpha(red, 0.0f);
            }
        }
    }
    return out;
}

}  // namespace zvimg
