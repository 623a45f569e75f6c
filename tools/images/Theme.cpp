// SPDX-License-Identifier: MIT
// The themes of the shipped tracks. The first, "afternoon", is the struct's defaults.
#include "tools/images/Theme.h"

namespace zvimg {

namespace {

// Builds the fixed table of track looks and finds one by name. Each builder starts from a default
// Theme and overwrites only the fields that differ, so a field it doesn't mention keeps the value
// in the struct, and changing a default also changes the themes that rely on it. Themes() gathers
// the results once, and FindTheme() hands out pointers into that shared list.
Theme Afternoon() {
    Theme t;
    t.name = "afternoon";
    t.what = "warm late afternoon, wooded hills, snow on the far peaks";
    return t;
}

Theme Dusk() {
    Theme t;
    t.name = "dusk";
    t.what = "the sun on the horizon, a violet sky, low hills in silhouette";
    // A reference, so the assignments below land in t itself; a copy would be lost on return.
    SkyTheme& s = t.sky;
    s.sunElevationDeg = 1.5f;
    s.zenith = 0x2a2758, s.high = 0x6a4f8a, s.horizonCool = 0xd88a7a, s.horizonWarm = 0xffa24a;
    s.glow = 1.4f, s.glowColour = 0xffb070, s.discColour = 0xfff0c0;
    s.discFromDeg = 2.0f, s.discToDeg = 2.5f;
    s.cloudFrom = 0.0f, s.cloudTo = 0.35f;
    s.cloudShadowCool = 0x5a4a78, s.cloudShadowWarm = 0x8a5a70;
    s.cloudLightCool = 0xffb0a0, s.cloudLightWarm = 0xffc070;
    s.farLowDeg = 1.0f, s.farHighDeg = 6.0f;
    s.rockCool = 0x4a4270, s.rockWarm = 0x7a5a78;
    // The far range tops out at 6 degrees here, far below the 40 where snow starts, so the peaks
    // stay bare.
    s.snowFromDeg = 40.0f, s.snowFullDeg = 45.0f;
    s.hazeCool = 0x9a7a9a, s.hazeWarm = 0xffa870;
    s.nearLowDeg = 0.5f, s.nearHighDeg = 2.5f;
    s.woodDark = 0x2a2a3a, s.woodLight = 0x3a3448, s.woodSun = 0x7a4a3a;
    s.groundA = 0x3a4a3a, s.groundB = 0x5a5a40, s.groundDark = 0x2a3a30;
    s.groundFog = 700.0f;
    // Added to the noise seeds. Each theme has its own value, afternoon keeping 0, so their
    // landscapes differ.
    s.seed = 100;
    RoadTheme& r = t.road;
    r.asphaltA = 0x8c8a94, r.asphaltB = 0x9a96a0;
    r.blockA = 0x7a3cc8, r.blockB = 0xf2ece6;
    return t;
}

Theme Night() {
    Theme t;
    t.name = "night";
    t.what = "a clear night, stars and a moon, the road edges lit";
    SkyTheme& s = t.sky;
    // The sun fields place this theme's moon, and the disc colours below make it pale.
    s.sunAzimuthDeg = 40.0f, s.sunElevationDeg = 25.0f;
    s.zenith = 0x02040d, s.high = 0x081533, s.horizonCool = 0x1b2a4a, s.horizonWarm = 0x3a3350;
    s.glow = 0.25f, s.glowColour = 0x8090b0, s.discColour = 0xe8eef8;
    s.discFromDeg = 1.0f, s.discToDeg = 1.3f;
    s.cloudFrom = 0.3f, s.cloudTo = 0.6f;
    s.cloudShadowCool = 0x0c1424, s.cloudShadowWarm = 0x141a2c;
    s.cloudLightCool = 0x3a4660, s.cloudLightWarm = 0x4a5470;
    s.farLowDeg = 1.0f, s.farHighDeg = 5.0f;
    s.rockCool = 0x0c1224, s.rockWarm = 0x141a2e;
    s.snowFromDeg = 40.0f, s.snowFullDeg = 45.0f;
    s.hazeCool = 0x1a2440, s.hazeWarm = 0x2a2a44;
    s.nearLowDeg = 0.6f, s.nearHighDeg = 2.2f;
    s.woodDark = 0x05080a, s.woodLight = 0x0a0f12, s.woodSun = 0x101418;
    s.groundA = 0x0a100c, s.groundB = 0x141a12, s.groundDark = 0x060a08;
    s.groundFog = 500.0f;
    s.stars = 0.45f;
    s.seed = 200;
    RoadTheme& r = t.road;
    r.asphaltA = 0x4a4c52, r.asphaltB = 0x55575c;
    // In MakeRoad, the middle of a racing line with neutral coarse noise is scaled by 1 - 0.10 *
    // 0.8 = 0.92.
    r.rubber = 0.10f;
    r.paint = 0xe8e4d0;
    r.blockA = 0x2c5fd8, r.blockB = 0xe6e6e6, r.cap = 0x9a9a9a;
    // Any non-zero colour switches on the lamp strip on the walls and the light pooled at the
    // road's edges.
    r.edgeLight = 0xffd27a;
    return t;
}

Theme Snow() {
    Theme t;
    t.name = "snow";
    t.what = "a snowy pass: high white peaks, pines, snow against the walls";
    SkyTheme& s = t.sky;
    s.sunElevationDeg = 14.0f;
    s.zenith = 0x3a6aa8, s.high = 0x8ab0d8, s.horizonCool = 0xdfe8f0, s.horizonWarm = 0xf0e8e0;
    s.glow = 0.8f;
    s.cloudFrom = 0.0f, s.cloudTo = 0.3f;
    s.cloudShadowCool = 0xa8b0c0, s.cloudShadowWarm = 0xb8b8c8;
    s.cloudLightCool = 0xffffff, s.cloudLightWarm = 0xfff8f0;
    s.farLowDeg = 3.0f, s.farHighDeg = 16.0f;
    s.rockCool = 0x5a6a88, s.rockWarm = 0x7a82a0;
    // The far range starts at 3 degrees, inside this band, so even its passes reach snow height
    // and anything above 4 is fully covered.
    s.snowFromDeg = 2.0f, s.snowFullDeg = 4.0f;
    s.hazeCool = 0xd8e0ea, s.hazeWarm = 0xf0e8e0;
    s.nearLowDeg = 1.5f, s.nearHighDeg = 6.0f;
    s.woodDark = 0x2a3a34, s.woodLight = 0x405048, s.woodSun = 0xb0b8c0;
    s.groundA = 0xe8eef4, s.groundB = 0xf8fafc, s.groundDark = 0xc8d4e0;
    s.groundFog = 1200.0f;
    s.seed = 300;
    RoadTheme& r = t.road;
    r.asphaltA = 0x7e8088, r.asphaltB = 0x8c8e94;
    r.paint = 0xf0d040;
    r.blockA = 0x2a6a4a, r.blockB = 0xf0f0f0, r.cap = 0xe8eef4;
    // MakeRoad tests the colour, not the width, so both are needed for a visible drift. With
    // neutral noise it reaches 1.1 * 0.775, about 0.85 m.
    r.drift = 0xf2f6fa, r.driftWidth = 1.1f;
    return t;
}

Theme Desert() {
    Theme t;
    t.name = "desert";
    t.what = "a high desert sun, red mesas, dunes and sand on the road";
    SkyTheme& s = t.sky;
    s.sunElevationDeg = 35.0f;
    s.zenith = 0x2c6ab8, s.high = 0x7aaad8, s.horizonCool = 0xe8dcc8, s.horizonWarm = 0xf8e0b8;
    s.glow = 0.9f;
    // The cloud colours aren't set here and stay at the defaults, as do the glow and disc colours.
    s.cloudFrom = 0.35f, s.cloudTo = 0.6f;
    s.farLowDeg = 1.0f, s.farHighDeg = 5.0f;
    s.rockCool = 0xb0704a, s.rockWarm = 0xc88a5a;
    s.snowFromDeg = 40.0f, s.snowFullDeg = 45.0f;
    s.hazeCool = 0xe8d8c0, s.hazeWarm = 0xf4dcb8;
    s.nearLowDeg = 0.4f, s.nearHighDeg = 1.8f;
    // The wood fields carry sand tones here, so the near range reads as dunes rather than trees.
    s.woodDark = 0xd0a060, s.woodLight = 0xe0b878, s.woodSun = 0xf0c890;
    s.groundA = 0xd8b078, s.groundB = 0xe8c890, s.groundDark = 0xc09860;
    s.groundFog = 1500.0f;
    s.seed = 400;
    RoadTheme& r = t.road;
    r.asphaltA = 0x9a9088, r.asphaltB = 0xa89c90;
    r.paint = 0xf8f4e8;
    r.blockA = 0xe07a20, r.blockB = 0xf4ece0, r.cap = 0xd8c8b0;
    r.drift = 0xe0c08a, r.driftWidth = 0.9f;
    return t;
}

}  // namespace

const std::vector<Theme>& Themes() {
    // Built on the first call and constant from then on, so references and pointers into it stay
    // valid until the program ends. Afternoon must stay first, as the header promises the first
    // track's theme there.
    static const std::vector<Theme> themes = {Afternoon(), Dusk(), Night(), Snow(), Desert()};
    return themes;
}

// Exact, case-sensitive match. The caller doesn't own the result and has to check it for null.
const Theme* FindTheme(const std::string& name) {
    for (const Theme& t : Themes()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

}  // namespace zvimg
