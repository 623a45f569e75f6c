// Car textures: the body, the ghost and the throttle glow share one atlas layout, written
// out for the model in content/images/car_atlas.txt (regions TOP, SIDE, FRONT, REAR,
// WHEEL, TREAD, GLASS, DARK). The body and the ghost are drawn unlit by the game, so their
// shading is painted in. Everything is drawn at twice the size and filtered down.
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

// Picture pixels of the 512 x 512 atlas (y down), scaled to the canvas.
Region R(float px0, float py0, float px1, float py1) {
    return Region{px0 * kSs, py0 * kSs, px1 * kSs, py1 * kSs};
}
const Region kTop = R(0, 0, 512, 224);
const Region kSide = R(0, 224, 512, 384);
const Region kFront = R(0, 384, 160, 512);
const Region kRear = R(160, 384, 320, 512);
const Region kWheel = R(320, 384, 448, 512);
const Region kTread = R(448, 384, 480, 512);
const Region kGlass = R(480, 384, 512, 448);
const Region kDark = R(480, 448, 512, 512);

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
    // Paint, rounded off across (darker toward the flanks) with a long highlight.
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float a = r.A(x), b = r.C(y);
        const float across = std::fabs(b - 0.5f) * 2.0f;
        float k = 1.05f - 0.42f * std::pow(across, 2.2f);
        k += 0.18f * std::exp(-std::pow((b - 0.66f) / 0.06f, 2.0f));
        k *= 0.9f + 0.1f * SmoothStep(0.0f, 0.06f, a) * SmoothStep(1.0f, 0.94f, a);
        k *= 1.0f + 0.02f * n.At(x * 0.02f, y * 0.02f, 1.0f);
        Color c = Scale(l.paint, k);
        const bool stripe = (b > 0.40f && b < 0.46f) || (b > 0.54f && b < 0.60f);
        if (stripe) {
            c = Scale(l.stripe, std::min(1.0f, k));
        }
        c.a = 1.0f;
        return c;
    });
    // Stripe edges antialiased by redrawing them as shapes would be overkill at 2x; the
    // filter down softens them.
    // Rear window and windshield.
    Rect(img, r, 0.22f, 0.14f, 0.36f, 0.86f, 18.0f, GlassShade(l, r.Y(0.86f), r.Y(0.14f)));
    Rect(img, r, 0.55f, 0.14f, 0.70f, 0.86f, 18.0f, GlassShade(l, r.Y(0.86f), r.Y(0.14f)));
    // Roof edge, hood and deck seams, hood vents, rear wing.
    Outline(img, RectPoly(r, 0.22f, 0.14f, 0.36f, 0.86f), l);
    Outline(img, RectPoly(r, 0.55f, 0.14f, 0.70f, 0.86f), l);
    Line(img, r.X(0.73f), r.Y(0.08f), r.X(0.73f), r.Y(0.92f), l);
    Line(img, r.X(0.19f), r.Y(0.08f), r.X(0.19f), r.Y(0.92f), l);
    for (float b : {0.26f, 0.74f}) {
        Rect(img, r, 0.80f, b - 0.06f, 0.90f, b + 0.06f, 6.0f, Mix(l.trim, l.paint, 0.2f));
        for (int i = 0; i < 4; ++i) {
            const float a = 0.815f + 0.022f * i;
            Line(img, r.X(a), r.Y(b - 0.05f), r.X(a), r.Y(b + 0.05f), l, 1.5f);
        }
    }
    Rect(img, r, 0.015f, 0.04f, 0.07f, 0.96f, 6.0f, Mix(l.trim, l.paint, l.ghost ? 0.6f : 0.15f));
    Line(img, r.X(0.07f), r.Y(0.04f), r.X(0.07f), r.Y(0.96f), l);
    // Body edge.
    Outline(img, RectPoly(r, 0.004f, 0.01f, 0.996f, 0.99f), l, 3.0f);
}

void DrawSide(Image& img, const Livery& l, const Noise& n, const Fonts& fonts) {
    const Region& r = kSide;
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float a = r.A(x), c = r.C(y);
        // Shoulder highlight just under the beltline, darker toward the sill.
        float k = 0.72f + 0.36f * SmoothStep(0.1f, 0.55f, c);
        k += 0.22f * std::exp(-std::pow((c - 0.56f) / 0.035f, 2.0f));
        k *= c > 0.6f ? 0.92f : 1.0f;
        k *= 1.0f + 0.02f * n.At(x * 0.02f, y * 0.02f, 2.0f);
        k *= 0.9f + 0.1f * SmoothStep(0.0f, 0.05f, a) * SmoothStep(1.0f, 0.95f, a);
        Color col = Scale(l.paint, k);
        if (c > 0.47f && c < 0.51f && a > 0.08f && a < 0.93f) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        if (c < 0.12f) {
            col = Scale(l.trim, 0.9f + 0.5f * c);
        }
        col.a = 1.0f;
        return col;
    });
    // Side windows with the B-pillar.
    const std::vector<Vec2> glass = {{r.X(0.30f), r.Y(0.64f)}, {r.X(0.68f), r.Y(0.64f)},
                                     {r.X(0.62f), r.Y(0.93f)}, {r.X(0.38f), r.Y(0.93f)}};
    FillShape(img, r.X(0.29f), r.Y(0.94f), r.X(0.69f), r.Y(0.63f),
              [&](float x, float y) { return SdPolygon(x, y, glass); },
              GlassShade(l, r.Y(0.93f), r.Y(0.64f)));
    Rect(img, r, 0.488f, 0.63f, 0.508f, 0.95f, 0.0f, Scale(l.trim, l.ghost ? 1.0f : 1.0f));
    Outline(img, glass, l);
    // Door, side intake, handle, mirror.
    Line(img, r.X(0.30f), r.Y(0.62f), r.X(0.30f), r.Y(0.14f), l);
    Line(img, r.X(0.66f), r.Y(0.62f), r.X(0.645f), r.Y(0.14f), l);
    Rect(img, r, 0.57f, 0.53f, 0.61f, 0.555f, 3.0f, Mix(l.trim, l.paint, 0.3f));
    const std::vector<Vec2> intake = {{r.X(0.245f), r.Y(0.22f)}, {r.X(0.285f), r.Y(0.22f)},
                                      {r.X(0.285f), r.Y(0.44f)}, {r.X(0.225f), r.Y(0.40f)}};
    FillShape(img, r.X(0.2f), r.Y(0.45f), r.X(0.3f), r.Y(0.2f),
              [&](float x, float y) { return SdPolygon(x, y, intake); }, l.trim);
    Outline(img, intake, l);
    // Tail-light and headlight wraps at the ends.
    Rect(img, r, 0.0f, 0.40f, 0.04f, 0.56f, 4.0f, l.tail);
    Rect(img, r, 0.96f, 0.40f, 1.0f, 0.55f, 4.0f, l.lamp);
    // Wheel arches: dark inside, a lip of paint round them.
    for (float a : {0.19f, 0.81f}) {
        const float cx = r.X(a), cy = r.Y(0.13f);
        const float rx = 0.095f * r.W(), ry = 0.38f * r.H();
        FillShape(img, cx - rx - 8, cy - ry - 8, cx + rx + 8, cy + ry + 8,
                  [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx + 6, ry + 6); },
                  Scale(l.paint, 0.75f));
        FillShape(img, cx - rx, cy - ry, cx + rx, cy + ry,
                  [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx, ry); },
                  l.ghost ? Scale(l.trim, 0.8f) : Hex(0x0b0b0d));
        if (l.ghost) {
            FillShape(img, cx - rx - 8, cy - ry - 8, cx + rx + 8, cy + ry + 8,
                      [=](float x, float y) {
                          return std::fabs(SdEllipse(x, y, cx, cy, rx + 3, ry + 3)) - 1.5f;
                      },
                      Mix(l.line, Rgb(1, 1, 1), 0.6f));
        }
    }
    // Number roundel, round on the car: 0.21 m across the door.
    const float cx = r.X(0.47f), cy = r.Y(0.33f);
    const float ry = 0.2f * r.H(), rx = ry * (r.H() / 1.05f) / (r.W() / 4.2f);
    FillShape(img, cx - rx - 6, cy - ry - 6, cx + rx + 6, cy + ry + 6,
              [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx + 5, ry + 5); },
              l.ghost ? l.line : Hex(0x111111));
    FillShape(img, cx - rx, cy - ry, cx + rx, cy + ry,
              [=](float x, float y) { return SdEllipse(x, y, cx, cy, rx, ry); }, l.stripe);
    // "88" reads the same from both sides, mirrored or not.
    const Mask num = fonts.sans.Render(U32("88"), ry * 1.45f, rx / ry, -2.0f, 4);
    int tx, ty;
    CentreInk(num, cx, cy, &tx, &ty);
    DrawMask(img, num, tx, ty, l.ghost ? l.line : Hex(0x14161c));
    Outline(img, RectPoly(r, 0.004f, 0.01f, 0.996f, 0.99f), l, 3.0f);
}

void DrawFront(Image& img, const Livery& l, const Noise& n) {
    const Region& r = kFront;
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float f = r.A(x), c = r.C(y);
        float k = 0.78f + 0.3f * SmoothStep(0.05f, 0.6f, c) - 0.25f * std::pow(std::fabs(f - 0.5f) * 2.0f, 3.0f);
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 3.0f);
        Color col = Scale(l.paint, k);
        if ((f > 0.40f && f < 0.46f) || (f > 0.54f && f < 0.60f)) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        if (c < 0.1f) col = l.trim;
        col.a = 1.0f;
        return col;
    });
    Rect(img, r, 0.16f, 0.64f, 0.84f, 0.95f, 10.0f, GlassShade(l, r.Y(0.95f), r.Y(0.64f)));
    Outline(img, RectPoly(r, 0.16f, 0.64f, 0.84f, 0.95f), l);
    // Grille: dark with a honeycomb of lighter dots.
    Rect(img, r, 0.32f, 0.14f, 0.68f, 0.36f, 8.0f, [&](float x, float y) {
        const bool dot = (static_cast<int>(x / 5) + static_cast<int>(y / 5)) % 2 == 0;
        Color c = dot ? Scale(l.trim, 1.6f) : l.trim;
        c.a = 1.0f;
        return c;
    });
    Outline(img, RectPoly(r, 0.32f, 0.14f, 0.68f, 0.36f), l);
    for (float f0 : {0.07f, 0.70f}) {
        Rect(img, r, f0, 0.40f, f0 + 0.23f, 0.55f, 8.0f, Scale(l.trim, 1.2f));
        Rect(img, r, f0 + 0.02f, 0.42f, f0 + 0.21f, 0.53f, 6.0f, [&](float x, float y) {
            const float cx = r.X(f0 + 0.115f), cy = r.Y(0.475f);
            const float d = std::hypot((x - cx) / 20.0f, (y - cy) / 10.0f);
            Color c = Mix(Rgb(1, 1, 1), l.lamp, Clamp01(d * 0.5f));
            c.a = 1.0f;
            return c;
        });
    }
    Outline(img, RectPoly(r, 0.01f, 0.01f, 0.99f, 0.99f), l, 3.0f);
}

void DrawRear(Image& img, const Livery& l, const Noise& n, const Fonts& fonts) {
    const Region& r = kRear;
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float f = r.A(x), c = r.C(y);
        float k = 0.74f + 0.32f * SmoothStep(0.05f, 0.6f, c) - 0.25f * std::pow(std::fabs(f - 0.5f) * 2.0f, 3.0f);
        k *= 1.0f + 0.02f * n.At(x * 0.03f, y * 0.03f, 4.0f);
        Color col = Scale(l.paint, k);
        if ((f > 0.40f && f < 0.46f) || (f > 0.54f && f < 0.60f)) {
            col = Scale(l.stripe, std::min(1.0f, k));
        }
        col.a = 1.0f;
        return col;
    });
    Rect(img, r, 0.18f, 0.64f, 0.82f, 0.92f, 10.0f, GlassShade(l, r.Y(0.92f), r.Y(0.64f)));
    Outline(img, RectPoly(r, 0.18f, 0.64f, 0.82f, 0.92f), l);
    // Diffuser with fins.
    Rect(img, r, 0.0f, 0.0f, 1.0f, 0.12f, 0.0f, l.trim);
    for (int i = 1; i < 8; ++i) {
        const float f = i / 8.0f;
        Line(img, r.X(f), r.Y(0.0f), r.X(f), r.Y(0.11f), l, 2.0f);
    }
    // Tail lights: dark lenses with segments (the throttle glow lights them up).
    for (float f0 : {0.05f, 0.70f}) {
        Rect(img, r, f0, 0.40f, f0 + 0.25f, 0.56f, 7.0f, Scale(l.trim, 1.1f));
        Rect(img, r, f0 + 0.015f, 0.415f, f0 + 0.235f, 0.545f, 5.0f, [&](float x, float y) {
            const float c = r.C(y);
            Color col = Mix(l.tail, Scale(l.tail, 1.5f), SmoothStep(0.42f, 0.54f, c));
            if (static_cast<int>((x - r.x0) / 9.0f) % 3 == 0) col = Scale(col, 0.8f);
            col.a = 1.0f;
            return col;
        });
    }
    // Number plate.
    Rect(img, r, 0.36f, 0.25f, 0.64f, 0.37f, 4.0f, l.ghost ? l.line : Hex(0x101010));
    Rect(img, r, 0.37f, 0.26f, 0.63f, 0.36f, 3.0f, l.ghost ? l.stripe : Hex(0xf3d23a));
    const float plateH = 0.10f * r.H();
    const Mask plate = fonts.sans.Render(U32("ZRV 88"), plateH * 0.95f, 0.8f, 0.0f, 2);
    int px, py;
    CentreInk(plate, r.X(0.5f), r.Y(0.31f), &px, &py);
    DrawMask(img, plate, px, py, l.ghost ? l.line : Hex(0x111111));
    // Exhausts.
    for (float f : {0.40f, 0.60f}) {
        const float cx = r.X(f), cy = r.Y(0.14f);
        const float rad = 0.045f * r.W();
        FillShape(img, cx - rad - 4, cy - rad - 4, cx + rad + 4, cy + rad + 4,
                  [=](float x, float y) { return SdCircle(x, y, cx, cy, rad); },
                  l.ghost ? l.line : Hex(0xb8bcc4));
        FillShape(img, cx - rad, cy - rad, cx + rad, cy + rad,
                  [=](float x, float y) { return SdCircle(x, y, cx, cy, rad * 0.68f); },
                  l.ghost ? Scale(l.trim, 0.7f) : Hex(0x050505));
    }
    Outline(img, RectPoly(r, 0.01f, 0.01f, 0.99f, 0.99f), l, 3.0f);
}

void DrawWheel(Image& img, const Livery& l) {
    const Region& r = kWheel;
    const float cx = 0.5f * (r.x0 + r.x1), cy = 0.5f * (r.y0 + r.y1);
    const float rt = 0.5f * r.W();
    img.Paint(r.x0, r.y0, r.x1, r.y1, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) / rt;
        Color c = l.tyre;
        // Sidewall rounded: lighter mid-band.
        c = Scale(c, 0.8f + 0.5f * std::exp(-std::pow((d - 0.82f) / 0.09f, 2.0f)));
        if (d > 0.97f) c = Scale(c, 0.7f);
        c.a = 1.0f;
        return c;
    });
    const float rr = 0.62f * rt;
    // Rim: disc with five spokes cut by dark windows between them.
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
              [=](float x, float y) { return std::fabs(SdCircle(x, y, cx, cy, rr * 0.93f)) - 2.0f; },
              Scale(l.rim, 0.6f));
    FillShape(img, cx - 20, cy - 20, cx + 20, cy + 20,
              [=](float x, float y) { return SdCircle(x, y, cx, cy, rr * 0.16f); },
              l.ghost ? l.line : Hex(0xd01c24));
    if (l.ghost) {
        FillShape(img, r.x0, r.y0, r.x1, r.y1,
                  [=](float x, float y) { return std::fabs(SdCircle(x, y, cx, cy, rt - 4)) - 2.0f; },
                  Mix(l.line, Rgb(1, 1, 1), 0.6f));
    }
}

void DrawSmallRegions(Image& img, const Livery& l) {
    const Region& t = kTread;
    img.Paint(t.x0, t.y0, t.x1, t.y1, [&](float x, float y) {
        const float u = t.A(x), v = t.C(y);
        // Eight chevrons round the circumference.
        const float rep = v * 8.0f - std::floor(v * 8.0f);
        const float chev = std::fabs(rep - 0.5f * std::fabs(u - 0.5f) * 2.0f * 0.3f - 0.3f);
        Color c = l.tyre;
        if (chev < 0.08f && u > 0.08f && u < 0.92f) c = Scale(c, 0.45f);
        c = Scale(c, 0.85f + 0.3f * (1.0f - std::fabs(u - 0.5f) * 2.0f));
        c.a = 1.0f;
        return c;
    });
    const Region& g = kGlass;
    img.Paint(g.x0, g.y0, g.x1, g.y1, GlassShade(l, g.y0, g.y1));
    const Region& d = kDark;
    img.Paint(d.x0, d.y0, d.x1, d.y1, [&](float, float) {
        Color c = l.ghost ? Scale(l.trim, 0.8f) : Hex(0x0e0e10);
        c.a = 1.0f;
        return c;
    });
}

// The ghost's hologram: faint bright scan lines over everything.
void ScanLines(Image& img) {
    for (int y = 0; y < img.Height(); ++y) {
        if ((y / kSs) % 6 == 0) {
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
    DrawSide(img, l, n, fonts);
    DrawFront(img, l, n);
    DrawRear(img, l, n, fonts);
    DrawWheel(img, l);
    DrawSmallRegions(img, l);
    if (l.ghost) {
        ScanLines(img);
    }
    Image out = Downsample(img, 512, 512);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) out.At(x, y).a = 1.0f;
    }
    return out;
}

// A glowing blob: hot core colour fading through the glow colour to nothing.
void Glow(Image& img, float x0, float y0, float x1, float y1, float radius, float halo,
          const Color& core, const Color& glow) {
    const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
    const float hx = 0.5f * (x1 - x0), hy = 0.5f * (y1 - y0);
    img.Paint(x0 - halo, y0 - halo, x1 + halo, y1 + halo, [=](float x, float y) {
        const float d = SdRoundBox(x, y, cx, cy, hx, hy, radius);
        if (d <= 0.0f) {
            const float inner = Clamp01(-d / std::min(hx, hy));
            Color c = Mix(glow, core, SmoothStep(0.0f, 0.8f, inner));
            c.a = 1.0f;
            return c;
        }
        const float fall = std::exp(-d / (halo * 0.35f));
        Color c = glow;
        c.a = 0.85f * fall * Clamp01(1.0f - d / halo);
        return c;
    });
}

}  // namespace

Image MakeCarBody(const Fonts& fonts) { return DrawCar(BodyLivery(), fonts); }

Image MakeGhost(const Fonts& fonts) { return DrawCar(GhostLivery(), fonts); }

Image MakeThrottle() {
    Image img(kSize, kSize);
    const Color red = Hex(0xff1a1a), hot = Hex(0xffd6c8);
    const Region& r = kRear;
    for (float f0 : {0.05f, 0.70f}) {
        Glow(img, r.X(f0 + 0.015f), r.Y(0.545f), r.X(f0 + 0.235f), r.Y(0.415f), 5.0f, 22.0f, hot,
             red);
    }
    for (float f : {0.40f, 0.60f}) {
        const float cx = r.X(f), cy = r.Y(0.14f), rad = 0.045f * r.W();
        Glow(img, cx - rad * 0.7f, cy - rad * 0.7f, cx + rad * 0.7f, cy + rad * 0.7f, rad * 0.7f,
             18.0f, Hex(0xfff2c0), Hex(0xff7a1a));
    }
    const Region& s = kSide;
    Glow(img, s.X(0.0f), s.Y(0.56f), s.X(0.04f), s.Y(0.40f), 4.0f, 14.0f, hot, red);
    const Region& t = kTop;
    Glow(img, t.X(0.0f), t.Y(0.96f), t.X(0.02f), t.Y(0.04f), 3.0f, 8.0f, hot, red);
    Image out = Downsample(img, 512, 512);
    BleedTransparent(out, 16);
    // Far from any glow the colour is the glow's red, so filtering never darkens an edge.
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            Color& p = out.At(x, y);
            if (p.a <= 0.002f && p.r == 0.0f && p.g == 0.0f && p.b == 0.0f) {
                p = WithAlpha(red, 0.0f);
            }
        }
    }
    return out;
}

}  // namespace zvimg
