// SPDX-License-Identifier: MIT
// The look of a track: the colours and shapes its sky and road are drawn with. The
// "afternoon" theme is the first track's and draws exactly the pictures it always had;
// each other theme changes only numbers, so every sky keeps the seamless cube mapping
// and every road the layout the game's texture coordinates expect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/images/Canvas.h"

namespace zvimg {

struct SkyTheme {
    float sunAzimuthDeg = -11.0f;  // toward +x is 0, counter-clockwise seen from above
    float sunElevationDeg = 8.5f;
    uint32_t zenith = 0x1f4f9c, high = 0x4a82c8;
    uint32_t horizonCool = 0xb9cbe0, horizonWarm = 0xffc48a;
    float glow = 1.0f;             // the sun's halo, times today's
    uint32_t glowColour = 0xffe2a8;
    uint32_t discColour = 0xfffbef;
    float discFromDeg = 1.7f, discToDeg = 2.1f;  // the disc's soft edge, from its centre
    float cloudFrom = 0.05f, cloudTo = 0.42f;  // noise values where cover starts and is full
    uint32_t cloudShadowCool = 0x8d8fae, cloudShadowWarm = 0xa6a0b4;
    uint32_t cloudLightCool = 0xfff4e6, cloudLightWarm = 0xffd9a6;
    float farLowDeg = 1.5f, farHighDeg = 12.0f;  // the far range's passes and peaks
    uint32_t rockCool = 0x6d7fa6, rockWarm = 0x8e8fb0;
    uint32_t snowCool = 0xdfe6f2, snowWarm = 0xfff0dc;
    float snowFromDeg = 6.5f, snowFullDeg = 8.5f;  // ranges this high carry snow
    uint32_t hazeCool = 0xc4cfdc, hazeWarm = 0xf5c99a;
    float nearLowDeg = 0.8f, nearHighDeg = 3.5f;
    uint32_t woodDark = 0x3b5a34, woodLight = 0x58703c, woodSun = 0x7a6a3c;
    uint32_t groundA = 0x4a7630, groundB = 0x9aa24a, groundDark = 0x35592a;
    float groundFog = 900.0f;      // metres to fade the ground into the haze
    float stars = 0.0f;            // 0 none; the share of the sky's cells with a star
    uint32_t seed = 0;             // added to every noise seed: another landscape
};

struct RoadTheme {
    uint32_t asphaltA = 0x8a8c91, asphaltB = 0x9a9ba0;
    float rubber = 0.13f;          // how much darker the racing lines are
    uint32_t paint = 0xf4f4ee;
    bool centreDashes = true;
    uint32_t blockA = 0xd8262b, blockB = 0xf2f0ea;  // the walls' alternating blocks
    uint32_t cap = 0xc9c6bd;
    uint32_t edgeLight = 0;        // non-zero: a lit strip along each wall's foot
    uint32_t drift = 0;            // non-zero: snow or sand blown against the walls
    float driftWidth = 0.0f;       // metres of road it covers at its deepest
};

struct Theme {
    std::string name;
    std::string what;  // one line: "warm late afternoon, wooded hills"
    SkyTheme sky;
    RoadTheme road;
};

// Every theme, the first track's first; null for a name that is none of them.
const std::vector<Theme>& Themes();
const Theme* FindTheme(const std::string& name);

}  // namespace zvimg
