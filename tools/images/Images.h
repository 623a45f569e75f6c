// SPDX-License-Identifier: MIT
// The pictures of the game, each drawn by code. Every generator returns the finished
// picture at its texture size (row 0 at the top, as the PNG stores it); main writes and
// checks them. Texture coordinate t = 0 is the picture's BOTTOM row, because the game
// uploads rows bottom first.
#pragma once

#include <string>

#include "tools/images/Canvas.h"
#include "tools/images/Text.h"
#include "tools/images/Theme.h"

namespace zvimg {

struct Fonts {
    Font sans;  // DejaVu Sans Bold: headings and numerals
    Font mono;  // DejaVu Sans Mono Bold: the HUD glyph sheet
};

// generic.bar
Image MakeSpeedBar();
Image MakeGlyphSheet(const Fonts& fonts);
Image MakeStartLine();
Image MakeCountdown(const Fonts& fonts);
Image MakeCarBody(const Fonts& fonts);
Image MakeGhost(const Fonts& fonts);
Image MakeThrottle();
Image MakeResult(const Fonts& fonts);
Image MakeTitle(const Fonts& fonts);

// The desktop icon at size x size pixels (RGBA, transparent round the corners).
Image MakeIcon(const Fonts& fonts, int size);

// A track's own pictures (the road and the six sky faces of its .bar), in its theme.
enum class SkyFace { kPosY, kPosX, kNegY, kNegX, kNegZ, kPosZ };
Image MakeSkyFace(SkyFace face, int size, const SkyTheme& theme);
// Equirectangular view (azimuth across, elevation down) resampled from the six faces as
// the game maps them, for checking seams and the horizon's run round the cube.
Image MakeSkyPreview(const Image faces[6], int width, int height);
Image MakeRoad(const RoadTheme& theme);

}  // namespace zvimg
