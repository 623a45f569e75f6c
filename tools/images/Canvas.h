// SPDX-License-Identifier: MIT
// Drawing surface of the image generator: a floating-point RGBA picture with straight
// (not premultiplied) alpha, row 0 at the TOP as PNG stores it, x to the right. Shapes are
// painted through signed distance functions in pixel units, so every edge is antialiased
// the same way; pictures are drawn supersampled and box-filtered down to their texture size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zvimg {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

Color Rgb(float r, float g, float b, float a = 1.0f);
// 0xRRGGBB as written in colour tables.
Color Hex(uint32_t rgb, float a = 1.0f);
Color Mix(const Color& x, const Color& y, float t);
Color Scale(const Color& c, float k);  // RGB times k, alpha kept
Color WithAlpha(const Color& c, float a);

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

class Image {
public:
    Image() = default;
    Image(int width, int height, const Color& fill = Color{});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Color& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Color& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Source-over compositing of c, whose alpha is further scaled by coverage.
    void Blend(int x, int y, const Color& c, float coverage = 1.0f);

    // Calls shade(x + 0.5, y + 0.5) for every pixel centre inside the box (clipped) and
    // blends the colour it returns (its alpha already holding the coverage).
    void Paint(float x0, float y0, float x1, float y1,
               const std::function<Color(float, float)>& shade);
    // Same over the whole picture.
    void PaintAll(const std::function<Color(float, float)>& shade);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

// Box filter to a smaller size (each side an integer divisor is not required); alpha is
// premultiplied while averaging so transparent pixels never darken an edge.
Image Downsample(const Image& src, int width, int height);

// Gives fully transparent pixels the colour of their nearest visible neighbours, so linear
// filtering at a shape's edge blends toward the shape's own colour and not toward black.
void BleedTransparent(Image& img, int passes = 8);

// Coverage of a pixel whose centre lies at signed distance d (pixels; negative inside).
float Cover(float d, float softness = 1.0f);

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

float SdCircle(float px, float py, float cx, float cy, float r);
// Box centred at (cx, cy) with half sizes hx, hy and corner radius r.
float SdRoundBox(float px, float py, float cx, float cy, float hx, float hy, float r);
float SdSegment(float px, float py, float ax, float ay, float bx, float by);
float SdPolygon(float px, float py, const std::vector<Vec2>& poly);

// Paints the shape sdf(x, y) < 0 (pixel units) inside the box, coloured by shade.
void FillShape(Image& img, float x0, float y0, float x1, float y1,
               const std::function<float(float, float)>& sdf,
               const std::function<Color(float, float)>& shade, float softness = 1.0f);
void FillShape(Image& img, float x0, float y0, float x1, float y1,
               const std::function<float(float, float)>& sdf, const Color& c,
               float softness = 1.0f);

// Ellipse (approximate distance, exact on the axes).
float SdEllipse(float px, float py, float cx, float cy, float rx, float ry);

enum class Channels { kRgb = 3, kRgba = 4 };

// Writes an 8-bit PNG and reads it back to check the texture rules: 8 bits per sample,
// RGB or RGBA, both sides powers of two, rows a multiple of 4 bytes. Ordered dither of
// half a step hides banding in gradients. Returns false with a message on stderr.
bool WritePng(const std::string& path, const Image& img, Channels channels);

// Writes an 8-bit PNG of any size (pictures that are not textures: icons, maps), whole or
// not at all: a failure leaves what was there before and sets *error ("out.png: ...").
bool WritePicture(const std::string& path, const Image& img, Channels channels,
                  std::string* error);

// Reads an 8-bit RGB or RGBA PNG (for previews); false with *reason when it is anything
// else or cannot be read.
bool ReadPng(const std::string& path, Image* img, std::string* reason);

// Reads back a PNG written by WritePng and checks the texture rules; reason filled on failure.
bool CheckTexturePng(const std::string& path, std::string* reason);

}  // namespace zvimg
