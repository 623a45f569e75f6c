// SPDX-License-Identifier: MIT
// Checks the pictures zorvane-images wrote (the images_run test writes them first): the
// texture rules every PNG of the game must keep, and the layout each picture's user relies
// on, read back with libpng independently of the generator's own code.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Png {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, channels = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> pixels;  // rows top first, as stored

    const uint8_t* At(uint32_t x, uint32_t y) const {
        return &pixels[y * rowBytes + x * static_cast<size_t>(channels)];
    }
    int Alpha(uint32_t x, uint32_t y) const { return channels == 4 ? At(x, y)[3] : 255; }
};

Png Load(const std::string& name) {
    Png p;
    const std::string path = std::string(ZV_IMAGES_OUT) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        p.error = path + " missing";
        return p;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        p.error = path + " unreadable";
        return p;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.bitDepth = png_get_bit_depth(png, info);
    p.colourType = png_get_color_type(png, info);
    p.channels = png_get_channels(png, info);
    p.rowBytes = png_get_rowbytes(png, info);
    p.pixels.resize(p.rowBytes * p.height);
    std::vector<png_bytep> rows(p.height);
    for (uint32_t y = 0; y < p.height; ++y) rows[y] = &p.pixels[y * p.rowBytes];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    p.ok = true;
    return p;
}

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

struct Expected {
    const char* name;
    int channels;  // 0: RGB or RGBA
    uint32_t width, height;  // 0: any power of two
};

// Readable test names and failure messages.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.name; }

const Expected kAll[] = {
    {"speedbar.png", 0, 0, 0},   {"glyphs.png", 4, 256, 256},  {"startline.png", 0, 0, 0},
    {"countdown.png", 4, 0, 0},  {"car_body.png", 0, 0, 0},    {"ghost.png", 0, 0, 0},
    {"throttle.png", 4, 0, 0},   {"result.png", 4, 0, 0},      {"title.png", 0, 0, 0},
    {"sky_py.png", 0, 0, 0},     {"sky_px.png", 0, 0, 0},      {"sky_ny.png", 0, 0, 0},
    {"sky_nx.png", 0, 0, 0},     {"sky_nz.png", 0, 0, 0},      {"sky_pz.png", 0, 0, 0},
    {"road.png", 0, 0, 0},
};

class EveryImage : public testing::TestWithParam<Expected> {};

TEST_P(EveryImage, KeepsTheTextureRules) {
    const Expected& e = GetParam();
    const Png p = Load(e.name);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.bitDepth, 8);
    EXPECT_TRUE((p.colourType == PNG_COLOR_TYPE_RGB && p.channels == 3) ||
                (p.colourType == PNG_COLOR_TYPE_RGBA && p.channels == 4))
        << "colour type " << p.colourType;
    if (e.channels != 0) {
        EXPECT_EQ(p.channels, e.channels);
    }
    EXPECT_TRUE(PowerOfTwo(p.width)) << p.width;
    EXPECT_TRUE(PowerOfTwo(p.height)) << p.height;
    EXPECT_EQ((static_cast<size_t>(p.width) * p.channels) % 4, 0u);
    if (e.width != 0) {
        EXPECT_EQ(p.width, e.width);
    }
    if (e.height != 0) {
        EXPECT_EQ(p.height, e.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryImage, testing::ValuesIn(kAll),
                         [](const testing::TestParamInfo<Expected>& i) {
                             std::string n = i.param.name;
                             return n.substr(0, n.find('.'));
                         });

// Glyph cells: 16 x 16 texels, rows 0..7 in the picture's lower half, sampled with an
// inset of 1.6 texels, so the two outer texel rings of every cell must stay empty.
TEST(GlyphSheet, LowerHalfHoldsEveryPrintableCharacterInsideItsInnerArea) {
    const Png p = Load("glyphs.png");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.channels, 4);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(p.Alpha(x, y), 0) << x << "," << y;
    for (int c = 32; c < 160; ++c) {
        const int a = c - 32, col = a % 16, row = a / 16;
        const uint32_t x0 = col * 16, y0 = 128 + row * 16;
        int ink = 0, brightest = 0, inkTop = 16, inkBottom = -1;
        for (uint32_t dy = 0; dy < 16; ++dy) {
            for (uint32_t dx = 0; dx < 16; ++dx) {
                const int alpha = p.Alpha(x0 + dx, y0 + dy);
                const bool border = dx < 2 || dx > 13 || dy < 2 || dy > 13;
                if (border) {
                    EXPECT_EQ(alpha, 0) << "char " << c << " at " << dx << "," << dy;
                }
                if (alpha > 128) {
                    ++ink;
                    inkTop = std::min<int>(inkTop, dy);
                    inkBottom = std::max<int>(inkBottom, dy);
                }
                const uint8_t* px = p.At(x0 + dx, y0 + dy);
                if (alpha > 128) {
                    brightest = std::max<int>(brightest, std::min({px[0], px[1], px[2]}));
                }
            }
        }
        if (c == 32 || c > 126) {
            EXPECT_EQ(ink, 0) << "char " << c << " should be empty";
        } else {
            EXPECT_GT(ink, 3) << "char " << c << " has no ink";
            // Thin strokes mix with the dark rim; the body of every glyph is white.
            EXPECT_GT(brightest, 170) << "char " << c << " is not white";
        }
        if (c >= '0' && c <= '9') {
            // Digits, the HUD's main text, fill most of the 12.8 sampled texels.
            EXPECT_GE(inkBottom - inkTop + 1, 9) << "digit " << static_cast<char>(c);
        }
    }
}

// Four images in the quadrants, none touching its quadrant's border (linear filtering
// would bleed one into the next).
TEST(Countdown, FourSeparateImagesInTheQuadrants) {
    const Png p = Load("countdown.png");
    ASSERT_TRUE(p.ok) << p.error;
    const uint32_t hw = p.width / 2, hh = p.height / 2;
    for (int q = 0; q < 4; ++q) {
        const uint32_t x0 = (q % 2) * hw, y0 = (q / 2) * hh;
        size_t opaque = 0;
        for (uint32_t y = 0; y < hh; ++y) {
            for (uint32_t x = 0; x < hw; ++x) {
                const int a = p.Alpha(x0 + x, y0 + y);
                if (x < 2 || y < 2 || x >= hw - 2 || y >= hh - 2) {
                    EXPECT_EQ(a, 0) << "quadrant " << q << " at " << x << "," << y;
                }
                if (a > 230) ++opaque;
            }
        }
        EXPECT_GT(opaque, hw * hh / 10) << "quadrant " << q;
        EXPECT_LT(opaque, hw * hh * 8 / 10) << "quadrant " << q << " should be mostly see-through";
    }
}

TEST(Result, WinAboveLoseBelowWithAClearMiddleLine) {
    const Png p = Load("result.png");
    ASSERT_TRUE(p.ok) << p.error;
    const uint32_t mid = p.height / 2;
    for (uint32_t x = 0; x < p.width; ++x) {
        EXPECT_EQ(p.Alpha(x, mid - 1), 0);
        EXPECT_EQ(p.Alpha(x, mid), 0);
    }
    for (int half = 0; half < 2; ++half) {
        size_t opaque = 0;
        for (uint32_t y = half * mid; y < (half + 1) * mid; ++y)
            for (uint32_t x = 0; x < p.width; ++x) opaque += p.Alpha(x, y) > 200;
        EXPECT_GT(opaque, p.width * mid / 2) << "half " << half;
    }
}

// Sky faces: corners (signs of x, y, z) in the order of the texture coordinates
// (0,0), (1,0), (1,1), (0,1); t = 0 is the picture's bottom row.
struct Face {
    const char* name;
    int c[4][3];
};
const Face kFaces[6] = {
    {"sky_py.png", {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},
    {"sky_ny.png", {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}},
    {"sky_pz.png", {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},
    {"sky_nz.png", {{1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}}},
    {"sky_px.png", {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},
    {"sky_nx.png", {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}}},
};

void FacePoint(const Face& f, double s, double t, double p[3]) {
    for (int k = 0; k < 3; ++k)
        p[k] = f.c[0][k] + s * (f.c[1][k] - f.c[0][k]) + t * (f.c[3][k] - f.c[0][k]);
}

// (s, t) of point p on face f, or false when p is not on that face's plane.
bool FaceCoords(const Face& f, const double p[3], double* s, double* t) {
    double e1[3], e3[3], r[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = f.c[1][k] - f.c[0][k];
        e3[k] = f.c[3][k] - f.c[0][k];
        r[k] = p[k] - f.c[0][k];
    }
    double n[3] = {e1[1] * e3[2] - e1[2] * e3[1], e1[2] * e3[0] - e1[0] * e3[2],
                   e1[0] * e3[1] - e1[1] * e3[0]};
    if (std::fabs(r[0] * n[0] + r[1] * n[1] + r[2] * n[2]) > 1e-9) return false;
    *s = (r[0] * e1[0] + r[1] * e1[1] + r[2] * e1[2]) / 4.0;
    *t = (r[0] * e3[0] + r[1] * e3[1] + r[2] * e3[2]) / 4.0;
    return *s > -1e-9 && *s < 1 + 1e-9 && *t > -1e-9 && *t < 1 + 1e-9;
}

uint32_t Texel(double coord, uint32_t size) {
    const double v = std::floor(coord * size);
    return static_cast<uint32_t>(std::max(0.0, std::min<double>(size - 1, v)));
}

TEST(Sky, FacesMeetWithoutSeams) {
    Png faces[6];
    for (int i = 0; i < 6; ++i) {
        faces[i] = Load(kFaces[i].name);
        ASSERT_TRUE(faces[i].ok) << faces[i].error;
        ASSERT_EQ(faces[i].width, faces[i].height) << kFaces[i].name;
    }
    int compared = 0, worst = 0;
    for (int a = 0; a < 6; ++a) {
        const Png& pa = faces[a];
        const uint32_t n = pa.width;
        for (int edge = 0; edge < 4; ++edge) {
            for (uint32_t k = 0; k < n; ++k) {
                // Texel centres along the edge, the perpendicular coordinate on the edge.
                const double along = (k + 0.5) / n;
                const double s = edge == 0 ? 0.0 : edge == 1 ? 1.0 : along;
                const double t = edge == 2 ? 0.0 : edge == 3 ? 1.0 : along;
                double p[3];
                FacePoint(kFaces[a], s, t, p);
                for (int b = 0; b < 6; ++b) {
                    double sb, tb;
                    if (b == a || !FaceCoords(kFaces[b], p, &sb, &tb)) continue;
                    const Png& pb = faces[b];
                    const uint8_t* ca = pa.At(Texel(s, n), n - 1 - Texel(t, n));
                    const uint8_t* cb =
                        pb.At(Texel(sb, pb.width), pb.height - 1 - Texel(tb, pb.height));
                    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(ca[ch] - cb[ch]));
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 6 * 4 * 100);
    EXPECT_LE(worst, 3) << "largest colour step across a cube edge";
}

int Luma(const uint8_t* c) { return (c[0] * 3 + c[1] * 6 + c[2]) / 10; }

TEST(Sky, SkyAboveGroundBelowOnEverySideFace) {
    for (const char* name : {"sky_py.png", "sky_ny.png", "sky_px.png", "sky_nx.png"}) {
        const Png p = Load(name);
        ASSERT_TRUE(p.ok) << p.error;
        // The picture's top row is t = 1, the top of the face (z = +300).
        const uint8_t* top = p.At(p.width / 2, 0);
        const uint8_t* bottom = p.At(p.width / 2, p.height - 1);
        EXPECT_GT(top[2], top[0]) << name << ": the top should be blue sky";
        EXPECT_GT(bottom[1], bottom[2]) << name << ": the bottom should be ground";
    }
    const Png up = Load("sky_pz.png"), down = Load("sky_nz.png");
    ASSERT_TRUE(up.ok && down.ok);
    const uint8_t* u = up.At(up.width / 2, up.height / 2);
    const uint8_t* d = down.At(down.width / 2, down.height / 2);
    EXPECT_GT(u[2], u[0]);
    EXPECT_GT(d[1], d[2]);
}

double RowDifference(const Png& p, uint32_t y0, uint32_t y1) {
    double sum = 0;
    for (uint32_t x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) sum += std::abs(p.At(x, y0)[c] - p.At(x, y1)[c]);
    return sum / (p.width * 3.0);
}

TEST(Road, TilesAlongTheTrackAndCarriesItsMarkings) {
    const Png p = Load("road.png");
    ASSERT_TRUE(p.ok) << p.error;
    double typical = 0;
    for (uint32_t y = 0; y + 1 < p.height; ++y) typical = std::max(typical, RowDifference(p, y, y + 1));
    // The last row continues into the first when the texture repeats.
    EXPECT_LE(RowDifference(p, p.height - 1, 0), typical + 0.5);
    // The dashed centre line: paint and bare asphalt both appear along the middle.
    int bright = 0, dark = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        const int l = Luma(p.At(p.width / 2, y));
        bright += l > 200;
        dark += l < 180;
    }
    EXPECT_GT(bright, static_cast<int>(p.height / 4));
    EXPECT_GT(dark, static_cast<int>(p.height / 4));
    // Walls (s below 1/18 and above 17/18) differ from the road next to them.
    const uint32_t wall = p.width / 36, road = p.width * 3 / 18;
    double wallRed = 0, roadRed = 0;
    for (uint32_t y = 0; y < p.height; ++y) {
        wallRed += p.At(wall, y)[0] - p.At(wall, y)[2];
        roadRed += p.At(road, y)[0] - p.At(road, y)[2];
    }
    EXPECT_GT(wallRed / p.height, roadRed / p.height + 20);
}

// 16 m across (s) by 1 m along (t): squares of 0.5 m are 32 across and 2 along.
TEST(StartLine, CheckerOfSquaresAcrossTheRoad) {
    const Png p = Load("startline.png");
    ASSERT_TRUE(p.ok) << p.error;
    auto changes = [&](bool acrossS) {
        int n = 0;
        const uint32_t count = acrossS ? p.width : p.height;
        bool last = false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* c = acrossS ? p.At(i, p.height / 4) : p.At(p.width / 64, i);
            const bool white = Luma(c) > 128;
            if (i > 0 && white != last) ++n;
            last = white;
        }
        return n;
    };
    EXPECT_EQ(changes(true), 31);
    EXPECT_EQ(changes(false), 1);
}

TEST(SpeedBar, GreenAtTheBottomRedAtTheTop) {
    const Png p = Load("speedbar.png");
    ASSERT_TRUE(p.ok) << p.error;
    // t = 0, the bar's bottom, is the picture's last row.
    const uint8_t* slow = p.At(p.width / 2, p.height - 3);
    const uint8_t* fast = p.At(p.width / 2, 2);
    EXPECT_GT(slow[1], slow[0]);
    EXPECT_GT(fast[0], fast[1] + 60);
}

}  // namespace

namespace {

// The throttle overlay's layout (tail glow upper left, exhaust glow upper right, flame
// across the lower half with its pipe at the left): lit in the middle of each picture,
// clear at the corners so nothing shows outside the glow.
TEST(Throttle, GlowsLitInTheMiddleAndClearAtTheCorners) {
    const Png p = Load("throttle.png");
    ASSERT_TRUE(p.ok) << p.error;
    const uint32_t w = p.width, h = p.height;
    struct Spot {
        uint32_t x, y;
        bool lit;
    };
    const Spot spots[] = {
        {w / 4, h / 4, true},       {w * 3 / 4, h / 4, true},   {w / 16, h * 3 / 4, true},
        {1, 1, false},              {w / 2 + 1, 1, false},      {w - 2, h / 2 - 2, false},
        {w - 2, h * 3 / 4, false},  {w / 16, h - 2, false},
    };
    for (const Spot& s : spots) {
        if (s.lit) {
            EXPECT_GT(p.Alpha(s.x, s.y), 200) << s.x << "," << s.y;
        } else {
            EXPECT_LT(p.Alpha(s.x, s.y), 8) << s.x << "," << s.y;
        }
    }
}

}  // namespace
