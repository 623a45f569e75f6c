// SPDX-License-Identifier: MIT
// The track sampler of the content pipeline: parses a text description of a closed
// loop (straights and arcs, with grades and banking), smooths curvature, bank and
// grade so that nothing changes abruptly, solves the pieces marked "fit" so that the
// loop closes, and samples it into path frames of 16.16 fixed point. Host code: it
// uses doubles freely; only its output format is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zvtrack {

enum class PieceKind { Straight, Left, Right };

struct Piece {
    PieceKind kind = PieceKind::Straight;
    double length = 0;        // metres; straights only (arcs: radius * angle)
    double angleDegrees = 0;  // arcs only, positive
    double radius = 0;        // arcs only, metres
    double bankDegrees = 0;   // arcs only; the road always tilts into the turn
    double gradePercent = 0;  // climb (positive) or descent over the piece
    bool fitLength = false;   // the length is solved so that the loop closes
    bool fitGrade = false;    // the grade is solved so that the loop closes
    int line = 0;             // of the description, for messages
};

// The resource of a player's track file that holds its name as text (UTF-8, at most 40
// bytes); the game never loads it, the shell's track list shows it.
constexpr uint16_t kNameId = 5100;

struct Description {
    std::string name;         // "name Zorvane Ring": what the menu calls the track
    std::string theme;        // "theme afternoon": the look its road and sky are drawn in
    double spacing = 5.0;     // target distance between frames, metres
    double curveEase = 30.0;  // length over which curvature and bank change, metres
    double bankEase = 30.0;   // length over which the bank changes, metres
    double gradeEase = 60.0;  // length over which the grade changes, metres
    std::vector<Piece> pieces;
};

// The range of each number of a description, inclusive; a value outside is refused.
struct Range {
    const char* name;  // "turn radius"
    double low;
    double high;
    const char* unit;  // "m"
};
const std::vector<Range>& Ranges();
// The ranges and the limits on pieces, lap length and frames, one "  ..." line each,
// as the tool's help prints them.
std::string LimitsText();

// False with a message naming the line on a malformed description or a number out of
// its range.
bool ParseDescription(const std::string& text, Description* out, std::string* error);

using RawVector = std::array<int32_t, 3>;  // x, y, z as 16.16

struct SampledPath {
    std::vector<RawVector> positions;
    std::vector<RawVector> ups;
    std::vector<RawVector> forwards;
    double lapLength = 0;         // metres along the centre line
    double frameSpacing = 0;      // metres of path between frames
    double minRadius = 0;         // tightest horizontal curve, metres
    double maxBankDegrees = 0;
    double maxGradePercent = 0;
    double closureBefore = 0;     // metres the unfitted loop missed its start by
    std::vector<double> fitted;   // solved values of the fit pieces, in piece order
    std::vector<double> pieceStarts;  // metres from the start line to each piece's start
};

// The piece of the description at this distance along the lap (metres, wrapped into
// the lap); its index into description.pieces.
size_t PieceAt(const SampledPath& path, double metres);

// Solves the fit pieces, samples and rounds. False with a message when the loop
// cannot close (turns not summing to 360 degrees, the wrong number of fit values,
// no convergence, a fitted length too short) or does not start on a level straight.
bool SampleTrack(const Description& description, SampledPath* out, std::string* error);

// The path payload: int32 N, then N positions, N ups, N forwards, each three int32,
// all little-endian.
std::vector<uint8_t> EncodePath(const SampledPath& path);

}  // namespace zvtrack
