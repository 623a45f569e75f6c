// SPDX-License-Identifier: MIT
// Canvas operations, distance functions and the checked PNG writer of the image generator.
#include "tools/images/Canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "common/PngMemory.h"

namespace zvimg {

// Draws antialiased shapes into a floating-point RGBA image and stores it as an 8-bit PNG. A
// distance function, negative inside its shape, goes through Cover to become coverage; FillShape
// puts that into the colour's alpha, and Paint hands each pixel to Blend. Colours are kept
// unmultiplied by alpha throughout, so Blend and Downsample weight by alpha and divide it out
// again. Downsample and BleedTransparent work on a drawn image before it is written. WritePng
// checks the size, lets WritePicture quantise and encode, then reads the file back with
// CheckTexturePng; libpng's errors are long jumps, turned into false returns here.
Color Rgb(float r, float g, float b, float a) { return Color{r, g, b, a}; }

// Reads 0xRRGGBB and ignores higher bits: 0xFF8000 gives 1, about 0.502 and 0.
Color Hex(uint32_t rgb, float a) {
    return Color{static_cast<float>((rgb >> 16) & 255) / 255.0f,
                 static_cast<float>((rgb >> 8) & 255) / 255.0f,
                 static_cast<float>(rgb & 255) / 255.0f, a};
}

// t is not clamped, so values outside 0 to 1 go beyond the two colours. Channels are mixed without
// regard to alpha: a transparent end still lends its colour.
Color Mix(const Color& x, const Color& y, float t) {
    return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                 x.a + (y.a - x.a) * t};
}

// Leaves alpha alone. Channels may pass 1 here; Quantise clamps them when the picture is written.
Color Scale(const Color& c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }

Color WithAlpha(const Color& c, float a) { return Color{c.r, c.g, c.b, a}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The edges must differ, since their difference is the divisor. With e0 above e1 the ramp falls
// instead of rising. A t of 0.25 gives 0.0625 * 2.5 = 0.15625, and the slope is zero at both ends.
float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// The cast comes before the multiplication, so the pixel count is worked out in size_t and not in
// int.
Image::Image(int width, int height, const Color& fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// Source-over blending. Pixels outside the image are ignored, so callers need not clip.
void Image::Blend(int x, int y, const Color& c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    const float sa = Clamp01(c.a * coverage);
    if (sa <= 0.0f) {
        return;
    }
    Color& d = At(x, y);
    // The old pixel keeps what the new one leaves uncovered. White at alpha 0.5 over opaque black:
    // sa 0.5, da 0.5, oa 1, result 0.5 grey. Over an empty pixel da is 0, and dividing by oa gives
    // back the new colour undarkened.
    const float da = d.a * (1.0f - sa);
    const float oa = sa + da;
    if (oa <= 0.0f) {
        return;
    }
    d.r = (c.r * sa + d.r * da) / oa;
    d.g = (c.g * sa + d.g * da) / oa;
    d.b = (c.b * sa + d.b * da) / oa;
    d.a = oa;
}

void Image::Paint(float x0, float y0, float x1, float y1,
                  const std::function<Color(float, float)>& shade) {
    // Floor and ceil take in every pixel the box touches: an x1 of 2.3 gives an end of 3, so pixel
    // 2 is painted. A box wholly outside the image leaves the loops empty.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(width_, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(height_, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            // Shapes are sampled at pixel centres, so pixel 0 is asked for at 0.5. Soft edges must
            // come from the alpha that shade returns, as Paint works out no coverage.
            const Color c = shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            Blend(x, y, c);
        }
    }
}

void Image::PaintAll(const std::function<Color(float, float)>& shade) {
    Paint(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_), shade);
}

// An area average: each target pixel covers a rectangle of the source, and each source pixel
// counts by the part of it inside. Sizes need not divide evenly, but width and height must not be
// zero.
Image Downsample(const Image& src, int width, int height) {
    Image out(width, height);
    const double fx = static_cast<double>(src.Width()) / width;
    const double fy = static_cast<double>(src.Height()) / height;
    for (int y = 0; y < height; ++y) {
        const double sy0 = y * fy;
        const double sy1 = (y + 1) * fy;
        for (int x = 0; x < width; ++x) {
            const double sx0 = x * fx;
            const double sx1 = (x + 1) * fx;
            double r = 0, g = 0, b = 0, a = 0, wsum = 0;
            for (int sy = static_cast<int>(sy0); sy < static_cast<int>(std::ceil(sy1)); ++sy) {
                const double wy = std::min<double>(sy + 1, sy1) - std::max<double>(sy, sy0);
                // Rounding in the scale can put sy1 a hair past the last row, and ceil would then
                // ask for a row that does not exist.
                if (sy >= src.Height() || wy <= 0) {
                    continue;
                }
                for (int sx = static_cast<int>(sx0); sx < static_cast<int>(std::ceil(sx1));
                     ++sx) {
                    // From 3 pixels to 2, fx is 1.5: target 0 spans 0 to 1.5 and takes source 0
                    // with weight 1 and source 1 with 0.5.
                    const double wx =
                        std::min<double>(sx + 1, sx1) - std::max<double>(sx, sx0);
                    if (sx >= src.Width() || wx <= 0) {
                        continue;
                    }
                    const Color& c = src.At(sx, sy);
                    const double w = wx * wy;
                    // Colour counts by its alpha as well, or the hidden colour of clear pixels
                    // would tint the edges.
                    r += c.r * c.a * w;
                    g += c.g * c.a * w;
                    b += c.b * c.a * w;
                    a += c.a * w;
                    wsum += w;
                }
            }
            Color& o = out.At(x, y);
            // Colour is divided by the summed alpha but alpha by the covered area: an opaque red
            // and a clear pixel of equal weight give full red at alpha 0.5. When the alpha sum is
            // next to nothing the division is skipped and the pixel stays as the new image had it.
            if (a > 1e-9) {
                o = Color{static_cast<float>(r / a), static_cast<float>(g / a),
                          static_cast<float>(b / a), static_cast<float>(a / wsum)};
            }
        }
    }
    return out;
}

// Gives transparent pixels the colour of their visible neighbours, one ring of pixels per pass,
// with alpha unchanged. Texture filtering that reads across an edge then picks up a matching
// colour.
void BleedTransparent(Image& img, int passes) {
    const int w = img.Width();
    const int h = img.Height();
    std::vector<uint8_t> known(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The limit lies close to half of 1/255, about where WritePicture's rounding begins to
            // store alpha 1 instead of 0.
            known[static_cast<size_t>(y) * w + x] = img.At(x, y).a > 0.002f ? 1 : 0;
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        // Pixels filled in this pass are marked in next only. Marked in known, they would feed
        // pixels later in the same scan, and colour would run right and down faster than left and
        // up.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (known[static_cast<size_t>(y) * w + x]) {
                    continue;
                }
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        // The centre pixel needs no test of its own: it is not known, so it is
                        // skipped here.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                            !known[static_cast<size_t>(ny) * w + nx]) {
                            continue;
                        }
                        const Color& c = img.At(nx, ny);
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++n;
                    }
                }
                if (n > 0) {
                    Color& c = img.At(x, y);
                    // Writing in place is sound because this pass reads only known pixels and
                    // writes only unknown ones.
                    c = Color{r / n, g / n, b / n, c.a};
                    next[static_cast<size_t>(y) * w + x] = 1;
                }
            }
        }
        known.swap(next);
    }
}

// Turns a distance into coverage across a band softness wide, centred on the edge. With softness
// 1, a distance of -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0. softness must not be zero.
float Cover(float d, float softness) { return Clamp01(0.5f - d / softness); }

float SdCircle(float px, float py, float cx, float cy, float r) {
    return std::hypot(px - cx, py - cy) - r;
}

// hx and hy are half sizes that include the rounding. With half sizes of 10, r 2 and a point 10
// right of the centre, qx is 2 and qy is -8, so the result is 2 + 0 - 2 = 0: on the edge. The
// hypot serves points beyond the inner box, the min term those within it.
float SdRoundBox(float px, float py, float cx, float cy, float hx, float hy, float r) {
    const float qx = std::fabs(px - cx) - hx + r;
    const float qy = std::fabs(py - cy) - hy + r;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float SdSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    const float len2 = bax * bax + bay * bay;
    // h is the nearest point's place along the segment, held to its ends. A segment of no length
    // would divide by zero, so it is treated as the point a.
    const float h = len2 > 0.0f ? Clamp01((pax * bax + pay * bay) / len2) : 0.0f;
    return std::hypot(pax - bax * h, pay - bay * h);
}

// Keeps the smallest squared distance to the edges and takes one root at the end, while s changes
// sign at each edge crossed. The list needs at least one point, as v[0] is read at once. j starts
// at the last point, which closes the outline without repeating the first.
float SdPolygon(float px, float py, const std::vector<Vec2>& v) {
    const size_t n = v.size();
    float d = (px - v[0].x) * (px - v[0].x) + (py - v[0].y) * (py - v[0].y);
    float s = 1.0f;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        const float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
        const float wx = px - v[i].x, wy = py - v[i].y;
        const float h = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        const float bx = wx - ex * h, by = wy - ey * h;
        d = std::min(d, bx * bx + by * by);
        // One end of the edge is included and the other is not, so a corner level with the point
        // is not counted for both edges that meet there. Testing all true or all false handles
        // upward and downward edges alike, so either winding works.
        const bool c1 = py >= v[i].y;
        const bool c2 = py < v[j].y;
        const bool c3 = ex * wy > ey * wx;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
            s = -s;
        }
    }
    return s * std::sqrt(d);
}

// The box must enclose the shape, as nothing is drawn far beyond it. The margin of 2 pixels leaves
// room for the soft edge, which reaches softness / 2 outwards, so a softness of up to 4 fits.
void FillShape(Image& img, float x0, float y0, float x1, float y1,
               const std::function<float(float, float)>& sdf,
               const std::function<Color(float, float)>& shade, float softness) {
    img.Paint(x0 - 2.0f, y0 - 2.0f, x1 + 2.0f, y1 + 2.0f, [&](float x, float y) {
        const float cov = Cover(sdf(x, y), softness);
        // Pixels outside the shape skip shade, so it runs only where there is something to colour.
        if (cov <= 0.0f) {
            return Color{};
        }
        Color c = shade(x, y);
        c.a *= cov;
        return c;
    });
}

void FillShape(Image& img, float x0, float y0, float x1, float y1,
               const std::function<float(float, float)>& sdf, const Color& c, float softness) {
    // Capturing c by reference is enough, since the painting is finished before this call returns.
    FillShape(img, x0, y0, x1, y1, sdf, [&c](float, float) { return c; }, softness);
}

// An estimate that is exact on the outline and close to it. With radii 10 and 5 and a point 12
// right of the centre, len is 1.2 and g is 0.1, so the result is 0.2 / 0.1 = 2. Both radii must be
// non-zero.
float SdEllipse(float px, float py, float cx, float cy, float rx, float ry) {
    const float nx = (px - cx) / rx, ny = (py - cy) / ry;
    const float len = std::hypot(nx, ny);
    // Scale the normalised distance back by the gradient's length.
    const float gx = nx / rx, gy = ny / ry;
    const float g = std::hypot(gx, gy) * (len > 1e-6f ? 1.0f / len : 1.0f);
    // At the centre the gradient vanishes; the shorter radius is the true depth there.
    return g > 1e-9f ? (len - 1.0f) / g : -std::min(rx, ry);
}

namespace {

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64. Zero would pass that
// test, so it is ruled out first.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Adds an ordered 4 x 4 dither before rounding, which breaks up bands in smooth gradients. The
// offset runs from -0.469 to 0.469 of a level, under half a step, so an exact level stays as it
// is, while one midway between 100 and 101 becomes each of them in 8 of 16 pixels.
uint8_t Quantise(float v, int x, int y) {
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const float dither = (static_cast<float>(kBayer[y & 3][x & 3]) - 7.5f) / 16.0f;
    const float q = std::floor(Clamp01(v) * 255.0f + 0.5f + dither);
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, q)));
}

}  // namespace

namespace {

struct PngInfo {
    uint32_t width = 0, height = 0;
    int depth = 0, channels = 0, colourType = 0;
    size_t rowBytes = 0;
};

// libpng's own messages stay out of the tool's one line; the caller names the reason.
void QuietPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Returning lets libpng carry on after a warning. The error handler above must jump instead,
// because libpng does not expect it to return.
void QuietPngWarning(png_structp, png_const_charp) {}

using zvsim::PngMemory;
using zvsim::ReadPngMemory;

// The steps that can long-jump out of libpng hold no C++ objects in their frames.
bool ReadPngHeader(png_structp png, png_infop info, PngMemory* in) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, in, ReadPngMemory);
    png_read_info(png, info);
    return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
    // Set again because the jump target from ReadPngHeader ended with that function's frame.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads on to the end of the file's chunks, so a file cut off after its pixels is refused too.
    png_read_end(png, nullptr);
    return true;
}

// The whole image of a PNG file as libpng gives it without transformations.
bool DecodePngFile(const std::string& path, std::vector<uint8_t>* pixels, PngInfo* header,
                   std::string* reason) {
    std::vector<uint8_t> bytes;
    if (!zvsim::ReadInputFile(path, zvsim::InputKind::kPng, &bytes, reason)) return false;
    // The length is tested first, as png_sig_cmp reads eight bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        *reason = "not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError,
                                             QuietPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        *reason = "libpng could not start";
        return false;
    }
    PngMemory in = {bytes.data(), bytes.size(), 0};
    bool ok = ReadPngHeader(png, info, &in);
    if (ok) {
        header->width = png_get_image_width(png, info);
        header->height = png_get_image_height(png, info);
        header->depth = png_get_bit_depth(png, info);
        header->channels = png_get_channels(png, info);
        header->colourType = png_get_color_type(png, info);
        header->rowBytes = png_get_rowbytes(png, info);
    }
    // A header may claim any size; the pixels of a picture for a handset stay far below.
    constexpr uint64_t kMaxPixelBytes = 256ull * 1024 * 1024;
    // The product is taken in 64 bits and tested before the pixels are allocated. 8192 x 8192 in
    // 8-bit RGBA is exactly the limit and passes; 10000 x 10000 needs 400000000 bytes and does
    // not.
    if (ok && static_cast<uint64_t>(header->rowBytes) * header->height > kMaxPixelBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        *reason = "a " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                  " image is too large";
        return false;
    }
    if (ok) {
        pixels->assign(header->rowBytes * header->height, 0);
        std::vector<png_bytep> table(header->height);
        // The table points into pixels, which must not be resized until the rows are read.
        // Stepping by rowBytes holds for every depth and channel count.
        for (uint32_t y = 0; y < header->height; ++y) table[y] = &(*pixels)[y * header->rowBytes];
        ok = ReadPngRows(png, table.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // Covers a failure in the header as well as in the rows.
    if (!ok) *reason = "not a readable PNG";
    return ok;
}

// The file stays the caller's to close. The rows are prepared by the caller, so no C++ object
// lives in this frame when libpng jumps.
bool EncodePng(FILE* file, png_bytepp rows, uint32_t w, uint32_t h, int channels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError,
                                              QuietPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // png and info are not changed after this point, so they still hold their values when a jump
    // lands here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The highest level costs time only when writing; the pixels are the same at every level.
    png_set_compression_level(png, 9);
    // Every row filtered with Sub: the game decodes its textures at start-up, and rows
    // without Paeth decode faster than libpng's adaptive choice gives them (a fifth
    // less time at 256 x 256, half at 512 x 512) for a few per cent more bytes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePicture(const std::string& path, const Image& img, Channels channels,
                  std::string* error) {
    // The enum's value is used as the number of bytes per pixel.
    const int n = static_cast<int>(channels);
    const uint32_t w = static_cast<uint32_t>(img.Width());
    const uint32_t h = static_cast<uint32_t>(img.Height());
    // All pixels are quantised before the output is opened, so that work is done before the path
    // is touched.
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * n);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Color& c = img.At(static_cast<int>(x), static_cast<int>(y));
            // Rows are packed without padding: at width 4 with 3 channels, pixel (2, 1) starts at
            // (4 + 2) * 3 = 18.
            uint8_t* p = &rows[(static_cast<size_t>(y) * w + x) * n];
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            p[0] = Quantise(c.r, ix, iy);
            p[1] = Quantise(c.g, ix, iy);
            p[2] = Quantise(c.b, ix, iy);
            if (n == 4) {
                // Alpha is quantised without dither so empty areas stay exactly 0.
                p[3] = static_cast<uint8_t>(std::floor(Clamp01(c.a) * 255.0f + 0.5f));
            }
        }
    }
    std::vector<png_bytep> table(h);
    for (uint32_t y = 0; y < h; ++y) {
        table[y] = &rows[static_cast<size_t>(y) * w * n];
    }
    zvsim::OutputFile out;
    if (!out.Open(path, error)) return false;
    if (!EncodePng(out.Stream(), table.data(), w, h, n)) {
        // A failed write is libpng's error too; the stream knows the system's reason.
        const int code = errno;
        out.Fail(std::ferror(out.Stream()) ? std::string("cannot write: ") + std::strerror(code)
                                           : std::string("libpng write error"));
    }
    // Both outcomes leave through Commit, after Fail has recorded the reason for a bad one.
    return out.Commit(error);
}

bool WritePng(const std::string& path, const Image& img, Channels channels) {
    const int n = static_cast<int>(channels);
    const uint32_t w = static_cast<uint32_t>(img.Width());
    const uint32_t h = static_cast<uint32_t>(img.Height());
    // Tested before writing, so a wrong size leaves a file already at the path alone. RGB needs a
    // width of at least 4: 2 * 3 = 6 bytes fails, 4 * 3 = 12 passes. RGBA rows always fit.
    if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h) || (w * n) % 4 != 0) {
        std::fprintf(stderr, "zorvane-images: %s: %ux%u with %d channels breaks the texture rules\n",
                     path.c_str(), w, h, n);
        return false;
    }
    std::string error;
    if (!WritePicture(path, img, channels, &error)) {
        std::fprintf(stderr, "zorvane-images: %s\n", error.c_str());
        return false;
    }
    // Read back and checked where it can be: a device or FIFO written in place cannot.
    std::string reason;
    // The order matters: a special output must be ruled out before anything tries to read it. When
    // the check fails the file has already been written; only the return value and the message
    // tell of it.
    if (!zvsim::IsSpecialOutput(path) && !CheckTexturePng(path, &reason)) {
        std::fprintf(stderr, "zorvane-images: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// *img is replaced only after the file has been decoded and its format accepted, so a failure
// leaves the caller's picture as it was.
bool ReadPng(const std::string& path, Image* img, std::string* reason) {
    std::vector<uint8_t> pixels;
    PngInfo header;
    if (!DecodePngFile(path, &pixels, &header, reason)) {
        return false;
    }
    // Nothing is converted: palette and grey pictures have 1 or 2 channels and are refused, as is
    // 16-bit colour.
    if (header.depth != 8 || (header.channels != 3 && header.channels != 4)) {
        *reason = "not an 8-bit RGB or RGBA PNG";
        return false;
    }
    *img = Image(static_cast<int>(header.width), static_cast<int>(header.height));
    for (uint32_t y = 0; y < header.height; ++y) {
        for (uint32_t x = 0; x < header.width; ++x) {
            const uint8_t* p = &pixels[y * header.rowBytes + x * header.channels];
            // RGB pixels become fully opaque. Dividing by 255 undoes Quantise, whose dither is too
            // small to move an exact level, so a picture read and written unchanged keeps its
            // colours.
            img->At(static_cast<int>(x), static_cast<int>(y)) =
                Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f,
                      header.channels == 4 ? p[3] / 255.0f : 1.0f};
        }
    }
    return true;
}

// Reports the first rule broken, in the order depth, colour type, size, row length. *reason is
// left alone when the file passes.
bool CheckTexturePng(const std::string& path, std::string* reason) {
    std::vector<uint8_t> pixels;
    PngInfo header;
    if (!DecodePngFile(path, &pixels, &header, reason)) {
        return false;
    }
    const uint32_t w = header.width, h = header.height;
    const int channels = header.channels, type = header.colourType;
    char text[160];
    if (header.depth != 8) {
        std::snprintf(text, sizeof text, "bit depth %d, not 8", header.depth);
    } else if (!((type == PNG_COLOR_TYPE_RGB && channels == 3) ||
                 (type == PNG_COLOR_TYPE_RGBA && channels == 4))) {
        std::snprintf(text, sizeof text, "colour type %d with %d channels, not RGB or RGBA", type,
                      channels);
    } else if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)) {
        std::snprintf(text, sizeof text, "%ux%u is not a power of two on both sides", w, h);
    } else if ((static_cast<size_t>(w) * channels) % 4 != 0) {
        std::snprintf(text, sizeof text, "rows of %zu bytes are not a multiple of 4",
                      static_cast<size_t>(w) * channels);
    } else {
        return true;
    }
    *reason = text;
    return false;
}

}  // namespace zvimg
