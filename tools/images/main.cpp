// SPDX-License-Identifier: MIT
// zorvane-images OUTDIR: draws every picture of the game and writes them as PNG textures
// (8 bits per sample, RGB or RGBA, power-of-two sides, rows a multiple of 4 bytes), each
// read back and checked; the road and sky in the first track's theme.
// zorvane-images --track THEME OUTDIR draws a track's own pictures (road.png and the six
// sky faces) in another theme. zorvane-images --sky-preview FILE.png [THEME] writes an
// equirectangular view of the sky resampled from its six faces, for checking seams;
// --icons DIR the desktop icons at every size the install lays out.
// Exit 0 when everything was written, 3 when a picture could not be written (and a folder
// this run made is taken away again with what it wrote into it), 2 for a bad command line
// or an input picture it cannot read, 1 when its fonts are missing.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/FileOutput.h"
#include "common/OutputGuard.h"
#include "tools/cli/Command.h"
#include "tools/images/Images.h"
#include "tools/images/TrackMap.h"

namespace {

const char* const kSansPath = zvimg::kSansBoldFont;
const char* const kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr int kSkySize = 256;  // a face spans ~90 degrees, about 300 pixels of screen
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

struct Output {
    const char* name;
    zvimg::Channels channels;
    std::function<zvimg::Image()> make;
};

zvimg::SkyFace kFaces[6] = {zvimg::SkyFace::kPosY, zvimg::SkyFace::kPosX, zvimg::SkyFace::kNegY,
                            zvimg::SkyFace::kNegX, zvimg::SkyFace::kNegZ, zvimg::SkyFace::kPosZ};

// The seven pictures a track's .bar carries, in one theme.
std::vector<Output> TrackOutputs(const zvimg::Theme& theme) {
    using zvimg::Channels;
    const char* const names[6] = {"sky_py.png", "sky_px.png", "sky_ny.png",
                                  "sky_nx.png", "sky_nz.png", "sky_pz.png"};
    std::vector<Output> outputs;
    for (int i = 0; i < 6; ++i) {
        const zvimg::SkyFace face = kFaces[i];
        outputs.push_back({names[i], Channels::kRgb,
                           [face, &theme] { return zvimg::MakeSkyFace(face, kSkySize, theme.sky); }});
    }
    outputs.push_back({"road.png", Channels::kRgb, [&theme] { return zvimg::MakeRoad(theme.road); }});
    return outputs;
}

std::string ThemeNames() {
    std::string names;
    for (const zvimg::Theme& t : zvimg::Themes()) names += (names.empty() ? "" : ", ") + t.name;
    return names;
}

// Writes the outputs into dir; on a failure removes what this run wrote (and a folder it
// made). Exit status as main's.
int WriteAll(const std::string& dir, const std::vector<Output>& outputs) {
    zvsim::MadeFolders folders;
    std::string error;
    if (!folders.Make(dir, &error)) {
        std::fprintf(stderr, "zorvane-images: %s\n", error.c_str());
        return 3;
    }
    std::vector<std::string> written;
    for (const Output& o : outputs) {
        const zvimg::Image img = o.make();
        const std::string path = dir + "/" + o.name;
        if (!zvimg::WritePng(path, img, o.channels)) {
            // A folder made by this run holds nothing but this run's pictures.
            if (folders.MadeAny()) {
                for (const std::string& done : written) std::remove(done.c_str());
                std::remove(path.c_str());
            }
            folders.RemoveMade();
            return 3;
        }
        written.push_back(path);
        std::printf("zorvane-images: %s %dx%d %s\n", o.name, img.Width(), img.Height(),
                    o.channels == zvimg::Channels::kRgba ? "RGBA" : "RGB");
    }
    return 0;
}

}  // namespace

namespace {

const zvcli::Option kImageOptions[] = {
    {"sky-preview", "FILE.png [THEME]",
     "write an equirectangular view of the sky resampled from its six faces, for checking "
     "seams"},
    {"over", "IN.png OUT.png", "write IN.png over a checkerboard, twice the size"},
    {"icons", "DIR", "draw the desktop icons, DIR/SIZE.png at every size the install lays out"},
};

const zvcli::ExitStatus kImageExits[] = {
    {0, "everything was written"},
    {1, "its fonts are missing"},
    {2, "a bad command line, an input picture it cannot read, or an output that is its input"},
    {3, "a picture could not be written; a folder this run made is taken away again"},
};

const zvcli::Command kCommand{
    "zorvane-images", "draw the game's pictures",
    "OUTDIR [THEME] | --sky-preview FILE.png [THEME] | --over IN.png OUT.png | --icons DIR",
    "Draws every picture of the game into OUTDIR and writes them as PNG textures (8 bits "
    "per sample, RGB or RGBA, power-of-two sides, rows a multiple of 4 bytes), each read "
    "back and checked.",
    kImageOptions, sizeof kImageOptions / sizeof kImageOptions[0], 0, 0,
    kImageExits, sizeof kImageExits / sizeof kImageExits[0], nullptr, nullptr, "zorvane(6)"};

}  // namespace

int main(int argc, char** argv) {
    if (zvcli::ParseInfo(kCommand, ZV_VERSION, argc, argv) == zvcli::Parsed::kExited) return 0;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--sky-preview") == 0) {
        const zvimg::Theme* theme = zvimg::FindTheme(argc == 4 ? argv[3] : "afternoon");
        if (theme == nullptr) {
            std::fprintf(stderr, "zorvane-images: no theme %s (themes: %s)\n", argv[3],
                         ThemeNames().c_str());
            return 2;
        }
        zvimg::Image faces[6];
        for (int i = 0; i < 6; ++i) faces[i] = zvimg::MakeSkyFace(kFaces[i], kSkySize, theme->sky);
        const zvimg::Image preview = zvimg::MakeSkyPreview(faces, 2048, 1024);
        if (!zvimg::WritePng(argv[2], preview, zvimg::Channels::kRgb)) return 3;
        std::printf("zorvane-images: wrote %s\n", argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--over") == 0) {
        // Preview of a picture with alpha over a checkerboard, twice the size.
        const std::string refusal = zvsim::RefuseOverwrites({argv[2]}, {argv[3]});
        if (!refusal.empty()) {
            std::fprintf(stderr, "zorvane-images: %s\n", refusal.c_str());
            return 2;
        }
        zvimg::Image in;
        std::string reason;
        if (!zvimg::ReadPng(argv[2], &in, &reason)) {
            std::fprintf(stderr, "zorvane-images: %s: %s\n", argv[2], reason.c_str());
            return 2;
        }
        zvimg::Image out(in.Width() * 2, in.Height() * 2);
        for (int y = 0; y < out.Height(); ++y) {
            for (int x = 0; x < out.Width(); ++x) {
                const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
                out.At(x, y) = dark ? zvimg::Rgb(0.25f, 0.3f, 0.35f) : zvimg::Rgb(0.55f, 0.62f, 0.7f);
                out.Blend(x, y, in.At(x / 2, y / 2));
            }
        }
        return zvimg::WritePng(argv[3], out, zvimg::Channels::kRgb) ? 0 : 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        // The desktop icons, DIR/SIZE.png for each size the icon theme lists.
        zvimg::Fonts fonts;
        if (!fonts.sans.Load(kSansPath)) {
            std::fprintf(stderr, "zorvane-images: %s\n", fonts.sans.Error().c_str());
            return 1;
        }
        zvsim::MadeFolders folders;
        std::string error;
        if (!folders.Make(argv[2], &error)) {
            std::fprintf(stderr, "zorvane-images: %s\n", error.c_str());
            return 3;
        }
        for (int size : kIconSizes) {
            const std::string path = std::string(argv[2]) + "/" + std::to_string(size) + ".png";
            if (!zvimg::WritePicture(path, zvimg::MakeIcon(fonts, size), zvimg::Channels::kRgba,
                                     &error)) {
                std::fprintf(stderr, "zorvane-images: %s\n", error.c_str());
                return 3;
            }
        }
        std::printf("zorvane-images: wrote %zu icons into %s\n", sizeof kIconSizes / sizeof kIconSizes[0],
                    argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--track") == 0) {
        const zvimg::Theme* theme = zvimg::FindTheme(argv[2]);
        if (theme == nullptr) {
            std::fprintf(stderr, "zorvane-images: no theme %s (themes: %s)\n", argv[2],
                         ThemeNames().c_str());
            return 2;
        }
        return WriteAll(argv[3], TrackOutputs(*theme));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-images OUTDIR | --track THEME OUTDIR | "
                             "--sky-preview FILE.png [THEME] | --over IN.png OUT.png | --icons DIR\n"
                             "themes: %s\n", ThemeNames().c_str());
        return 2;
    }
    zvimg::Fonts fonts;
    if (!fonts.sans.Load(kSansPath) || !fonts.mono.Load(kMonoPath)) {
        std::fprintf(stderr, "zorvane-images: %s%s\n", fonts.sans.Error().c_str(),
                     fonts.mono.Error().c_str());
        return 1;
    }
    using zvimg::Channels;
    std::vector<Output> outputs = {
        {"speedbar.png", Channels::kRgb, [] { return zvimg::MakeSpeedBar(); }},
        {"glyphs.png", Channels::kRgba, [&] { return zvimg::MakeGlyphSheet(fonts); }},
        {"startline.png", Channels::kRgb, [] { return zvimg::MakeStartLine(); }},
        {"countdown.png", Channels::kRgba, [&] { return zvimg::MakeCountdown(fonts); }},
        {"car_body.png", Channels::kRgb, [&] { return zvimg::MakeCarBody(fonts); }},
        {"ghost.png", Channels::kRgb, [&] { return zvimg::MakeGhost(fonts); }},
        {"throttle.png", Channels::kRgba, [] { return zvimg::MakeThrottle(); }},
        {"result.png", Channels::kRgba, [&] { return zvimg::MakeResult(fonts); }},
        {"title.png", Channels::kRgb, [&] { return zvimg::MakeTitle(fonts); }},
    };
    const std::vector<Output> track = TrackOutputs(zvimg::Themes().front());
    outputs.insert(outputs.end(), track.begin(), track.end());
    return WriteAll(argv[1], outputs);
}
