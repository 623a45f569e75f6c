// SPDX-License-Identifier: MIT
// Parsing, closing and sampling the track description. The raw curvature, bank and
// pitch of the pieces are step functions of the path distance; each is averaged over
// a sliding window (a periodic box filter), which turns every step into a linear ramp
// centred on the piece boundary and keeps the integral: the turns still add up to
// exactly 360 degrees and the heading comes back to where it started.
#include "tools/track/TrackSampler.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace zvtrack {

// The sampler's work grows with the lap length (a 5 km lap takes about 0.7 s), and
// the loader takes at most 16384 frames (four road vertices a frame, 16-bit indices).
constexpr double kMaxLapLength = 5000.0;    // metres
constexpr size_t kMaxPieces = 1000;
// The closing frame, a repeat of the first, counts too. Four vertices for each of 16384 frames
// make 65536, just what a 16-bit index can reach.
constexpr int kMaxFrames = 16384;
constexpr size_t kMaxNameLength = 40;  // the menu's line

// The names are the keys RangeOf looks up, so a renamed row needs its callers changed as well.
// Parsing, the check of fitted values and the printed limits all read this one table.
const std::vector<Range>& Ranges() {
    static const std::vector<Range> ranges = {
        {"spacing", 1.0, 50.0, "m"},
        {"ease length", 0.1, 500.0, "m"},
        {"straight length", 1.0, 5000.0, "m"},
        {"turn angle", 0.001, 360.0, "degrees"},
        {"turn radius", 10.0, 5000.0, "m"},
        {"bank", -45.0, 45.0, "degrees"},
        {"grade", -30.0, 30.0, "%"},
    };
    return ranges;
}

// Built from the table and the constants themselves, so the manual page follows a changed limit
// without an edit.
std::string LimitsText() {
    std::ostringstream text;
    for (const Range& r : Ranges()) {
        text << "  " << r.name << " " << r.low << " to " << r.high << " " << r.unit << "\n";
    }
    text << "  at most " << kMaxPieces << " pieces, a lap of at most " << kMaxLapLength
         << " m and at most " << kMaxFrames << " frames\n";
    return text.str();
}

namespace {

// A name that is not in the table yields the first row, spacing, with no message, so callers must
// spell the key exactly.
const Range& RangeOf(const char* name) {
    for (const Range& r : Ranges()) {
        if (std::string(r.name) == name) return r;
    }
    return Ranges().front();
}

constexpr double kPi = 3.14159265358979323846;
// An upper bound: Integrate shortens the step so that a whole number fits between two frames.
// SampleTrack also scans for its peak figures at this distance.
constexpr double kStep = 0.05;          // integration step, metres
// Stricter than the 1 m a straight may have in the description. It is tested after the fit has
// settled, so passing through shorter lengths on the way is allowed.
constexpr double kMinFitLength = 20.0;  // a fitted straight shorter than this is an error
// Also tested after the fit; while it runs, the wider 30 % range applies.
constexpr double kMaxFitGrade = 15.0;   // percent
// The aim of the iteration. SampleTrack still accepts 1e-6 m, because rounding on a long lap can
// keep the miss above this value.
constexpr double kClosureTolerance = 1e-9;  // metres left after the fit

double Radians(double degrees) { return degrees * kPi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / kPi; }

// The whole word must be used up, so '12m' fails. strtod also reads 'inf' and 'nan', and turns
// 1e999 into infinity; isfinite refuses these. *value is overwritten even when the answer is
// false.
bool ParseNumber(const std::string& word, double* value) {
    char* end = nullptr;
    *value = std::strtod(word.c_str(), &end);
    return !word.empty() && end && *end == '\0' && std::isfinite(*value);
}

// "line 3: straight length 1e+200 m is outside 1 to 5000 m", or empty when inside.
std::string OutsideRange(const Range& range, double value, const std::string& where) {
    // Both ends belong to the range. Testing for inside, not outside, makes a NaN fall through to
    // the message.
    if (value >= range.low && value <= range.high) return std::string();
    std::ostringstream text;
    text << where << range.name << " " << value << " " << range.unit << " is outside "
         << range.low << " to " << range.high << " " << range.unit;
    return text.str();
}

// A step function over one lap, given by its value on each piece.
struct StepProfile {
    // One entry more than values. Pieces of 100 m and 50 m give 0, 100, 150.
    std::vector<double> starts;  // piece start distances, then the lap length
    std::vector<double> values;  // one per piece
    // As long as starts; its last entry is the integral over a whole lap. With values 0 and 0.02
    // on those two pieces it holds 0, 0, 1.
    std::vector<double> cumulative;  // integral from 0 to starts[i]

    // Running sums made once here let Integral answer with one search instead of adding up pieces.
    // Both lists must have the same length.
    void Build(const std::vector<double>& lengths, const std::vector<double>& pieceValues) {
        starts.assign(1, 0.0);
        cumulative.assign(1, 0.0);
        values = pieceValues;
        for (size_t i = 0; i < lengths.size(); ++i) {
            starts.push_back(starts.back() + lengths[i]);
            cumulative.push_back(cumulative.back() + lengths[i] * pieceValues[i]);
        }
    }
    double Lap() const { return starts.back(); }
    // Integral from 0 to s, for any s (the profile repeats every lap).
    double Integral(double s) const {
        const double lap = Lap();
        // floor, not truncation, so that distances before the start wrap too: with a 150 m lap, s
        // = -10 gives laps = -1 and t = 140. The window around s = 0 depends on this.
        const double laps = std::floor(s / lap);
        double t = s - laps * lap;
        // The search leaves out the last entry, the lap length, so a t rounded up to the lap still
        // finds the last piece. A t exactly on a boundary belongs to the piece that starts there.
        const size_t i = static_cast<size_t>(
            std::upper_bound(starts.begin(), starts.end() - 1, t) - starts.begin() - 1);
        return laps * cumulative.back() + cumulative[i] + (t - starts[i]) * values[i];
    }
    // The mean over the window of the given width centred on s.
    double Smoothed(double s, double width) const {
        // Two integral lookups give the exact mean whatever the width, which must be above 0. For
        // a step from 0 to 0.02 at 100 m and a width of 20, the value at 100 m is (0.2 - 0) / 20 =
        // 0.01, half the step.
        return (Integral(s + width / 2) - Integral(s - width / 2)) / width;
    }
};

// The three profiles share the same piece boundaries but are smoothed over their own widths, so
// bank can start to build before the curve does.
struct Layout {
    StepProfile curvature;  // 1/m, positive to the left
    StepProfile bank;       // radians, positive tilts the up vector to the left
    StepProfile pitch;      // radians, positive climbs
    double curveEase = 0;
    double bankEase = 0;
    double gradeEase = 0;

    double Curvature(double s) const { return curvature.Smoothed(s, curveEase); }
    double Bank(double s) const { return bank.Smoothed(s, bankEase); }
    double Pitch(double s) const { return pitch.Smoothed(s, gradeEase); }
    double Lap() const { return curvature.Lap(); }
};

// Turns the description's degrees and percentages into radians and 1/m. The four lists must grow
// together, one entry per piece, because Build pairs them by index.
Layout MakeLayout(const Description& d, const std::vector<Piece>& pieces) {
    std::vector<double> lengths, kappa, bank, pitch;
    for (const Piece& p : pieces) {
        // Curvature and bank take the same sign, so a positive bank in the description leans into
        // the turn on either side.
        const double sign = p.kind == PieceKind::Right ? -1.0 : 1.0;
        if (p.kind == PieceKind::Straight) {
            lengths.push_back(p.length);
            kappa.push_back(0.0);
            bank.push_back(0.0);
        } else {
            // Arc length. A 90 degree turn of radius 50 m is 78.54 m long, and 78.54 times the
            // curvature 1/50 gives back 1.5708 radians, the full 90 degrees.
            lengths.push_back(p.radius * Radians(p.angleDegrees));
            kappa.push_back(sign / p.radius);
            bank.push_back(sign * Radians(p.bankDegrees));
        }
        // Grade is rise over horizontal distance, so 10 % becomes atan(0.1), about 5.71 degrees.
        // Piece lengths are measured along the slope.
        pitch.push_back(std::atan(p.gradePercent / 100.0));
    }
    Layout layout;
    layout.curvature.Build(lengths, kappa);
    layout.bank.Build(lengths, bank);
    layout.pitch.Build(lengths, pitch);
    layout.curveEase = d.curveEase;
    layout.bankEase = d.bankEase;
    layout.gradeEase = d.gradeEase;
    return layout;
}

// Serves both as a point on the centre line and, from Derivative, as the rate of change per metre.
// Heading is in radians, with 0 along x, and z points up.
struct State {
    double heading = 0;
    double x = 0, y = 0, z = 0;
};

// The direction has length 1 for any pitch and heading, so s remains the true distance along the
// path, climbs included.
State Derivative(const Layout& layout, double s, const State& st) {
    const double pitch = layout.Pitch(s);
    State d;
    d.heading = layout.Curvature(s);
    d.x = std::cos(pitch) * std::cos(st.heading);
    d.y = std::cos(pitch) * std::sin(st.heading);
    d.z = std::sin(pitch);
    return d;
}

// A straight-line move by h along the given rates; Step uses it to reach its trial points.
State Advance(const State& st, const State& d, double h) {
    State r;
    r.heading = st.heading + h * d.heading;
    r.x = st.x + h * d.x;
    r.y = st.y + h * d.y;
    r.z = st.z + h * d.z;
    return r;
}

// One classical Runge-Kutta step of the heading and the centre line.
State Step(const Layout& layout, double s, const State& st, double h) {
    const State k1 = Derivative(layout, s, st);
    const State k2 = Derivative(layout, s + h / 2, Advance(st, k1, h / 2));
    const State k3 = Derivative(layout, s + h / 2, Advance(st, k2, h / 2));
    const State k4 = Derivative(layout, s + h, Advance(st, k3, h));
    State r;
    r.heading = st.heading + h / 6 * (k1.heading + 2 * k2.heading + 2 * k3.heading + k4.heading);
    r.x = st.x + h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x);
    r.y = st.y + h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y);
    r.z = st.z + h / 6 * (k1.z + 2 * k2.z + 2 * k3.z + k4.z);
    return r;
}

// The states at every frame distance i * lap / intervals, frame 0 at the origin.
std::vector<State> Integrate(const Layout& layout, int intervals) {
    const double spacing = layout.Lap() / intervals;
    // Rounded up, so the step never exceeds kStep and the last one ends on the frame: 4.03 m needs
    // 81 steps of about 0.04975 m.
    const int substeps = static_cast<int>(std::ceil(spacing / kStep));
    const double h = spacing / substeps;
    std::vector<State> states(1);
    State st;
    for (int i = 0; i < intervals; ++i) {
        // The distance is worked out from the indices and not summed, so rounding does not pile up
        // over the lap.
        for (int k = 0; k < substeps; ++k) st = Step(layout, i * spacing + k * h, st, h);
        states.push_back(st);
    }
    return states;
}

// A whole number of intervals has to fill the lap, so the real spacing differs a little from the
// one asked for: 1001 m at 4 m gives 250 intervals of 4.004 m. The minimum of 1 keeps the later
// divisions from meeting zero.
int Intervals(const Description& d, double lap) {
    return std::max(1, static_cast<int>(std::lround(lap / d.spacing)));
}

// Fit values are taken in piece order, length before grade within a piece. SampleTrack gathers
// them in this order, and LapProblem and the final checks walk them the same way, so a change here
// must be made in all of them.
std::vector<Piece> WithFit(const std::vector<Piece>& pieces, const std::vector<double>& fit) {
    std::vector<Piece> out = pieces;
    size_t k = 0;
    for (Piece& p : out) {
        if (p.fitLength) p.length = fit[k++];
        if (p.fitGrade) p.gradePercent = fit[k++];
    }
    return out;
}

// Where the loop ends relative to its start, for the given fit values.
std::array<double, 3> Miss(const Description& d, const std::vector<double>& fit) {
    const Layout layout = MakeLayout(d, WithFit(d.pieces, fit));
    // Uses the same integration as the final frames, so the fit closes the path that is really
    // written. The heading is left out because the turns alone decide it.
    const State end = Integrate(layout, Intervals(d, layout.Lap())).back();
    return {end.x, end.y, end.z};
}

double Norm(const std::array<double, 3>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Solves a 3x3 system by Cramer's rule; false when it is singular.
bool Solve3(const double a[3][3], const std::array<double, 3>& b, double x[3]) {
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    // Two fitted straights along the same line move the end in the same direction, which makes two
    // columns proportional and the determinant zero.
    if (std::fabs(d) < 1e-12) return false;
    // Unknown c is the determinant with column c replaced by b, divided by the plain one.
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == c ? b[i] : a[i][j];
        x[c] = det(m) / d;
    }
    return true;
}

// Rounds to 16.16 fixed point, 1.5 giving 98304. An int32_t reaches about 32768 m, far beyond what
// the lap limit lets a position be from the origin.
int32_t ToRaw(double value) { return static_cast<int32_t>(std::lround(value * 65536.0)); }

RawVector ToRaw(double x, double y, double z) { return {ToRaw(x), ToRaw(y), ToRaw(z)}; }

std::string At(const Piece& p) { return "line " + std::to_string(p.line) + ": "; }

// The same sum that MakeLayout's profiles arrive at, found without building them, so that a lap
// can be refused first.
double LapLength(const std::vector<Piece>& pieces) {
    double lap = 0;
    for (const Piece& p : pieces) {
        lap += p.kind == PieceKind::Straight ? p.length : p.radius * Radians(p.angleDegrees);
    }
    return lap;
}

// Empty when the pieces with these fit values make a lap the sampler may integrate: fit
// values inside the ranges of their kind, a lap no longer than the limit and no more
// frames than the loader takes. Checked before every integration, so no value the
// fit wanders to can make the work endless.
std::string LapProblem(const Description& d, const std::vector<double>& fit) {
    const std::vector<Piece> pieces = WithFit(d.pieces, fit);
    size_t k = 0;
    for (const Piece& p : pieces) {
        const std::string where = At(p) + "the fitted ";
        std::string problem;
        // k moves on only at a fitted value. If a length is refused, its piece's grade stays
        // unread, which does not matter because the function returns at once.
        if (p.fitLength) problem = OutsideRange(RangeOf("straight length"), fit[k++], where);
        if (problem.empty() && p.fitGrade) {
            problem = OutsideRange(RangeOf("grade"), fit[k++], where);
        }
        if (!problem.empty()) return problem + ": the loop cannot close with it";
    }
    const double lap = LapLength(pieces);
    // Written as a negated test so that a NaN lap is refused as well.
    if (!(lap <= kMaxLapLength)) {
        std::ostringstream text;
        text << "a lap of " << lap << " m is longer than the " << kMaxLapLength << " m limit";
        return text.str();
    }
    // One more than the intervals, for the closing frame: 5000 m at 1 m spacing makes 5001 frames.
    const int frames = Intervals(d, lap) + 1;
    if (frames > kMaxFrames) {
        return "a lap of " + std::to_string(frames) + " frames is more than the " +
               std::to_string(kMaxFrames) + " the game can load (raise the spacing)";
    }
    return std::string();
}

}  // namespace

// Reads line by line into a local description and stops at the first problem; *out is set only
// when the whole text is good. Accepted lines may clear *error through the range checks, so its
// content counts only when the result is false.
bool ParseDescription(const std::string& text, Description* out, std::string* error) {
    Description d;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        // Cut before the words are split, so a '#' ends a name as well.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // Blank and comment lines were already counted, which keeps the reported line numbers
        // those of the text.
        if (w.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // i must be at least 1, since the message names the word before the missing number.
        auto number_at = [&](size_t i, double* v) {
            if (i < w.size() && ParseNumber(w[i], v)) return true;
            *error = where + "'" + w[i - 1] + "' needs a number";
            return false;
        };

        if (w[0] == "name") {
            // The rest of the line, as written (inner blanks kept).
            const size_t start = line.find("name") + 4;
            // The keyword is the first word, so find meets it before any 'name' inside the track's
            // own name.
            std::string text = line.substr(start);
            // When nothing but blanks follow, the search gives npos and the whole text is erased;
            // the test below then reports the empty name.
            text.erase(0, text.find_first_not_of(" \t"));
            text.erase(text.find_last_not_of(" \t\r") + 1);
            if (text.empty() || text.size() > kMaxNameLength || !d.name.empty()) {
                *error = where + "name takes the track's name, once, at most " +
                         std::to_string(kMaxNameLength) + " characters";
                return false;
            }
            // unsigned char keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as
            // negative and so as control characters.
            for (unsigned char c : text) {
                if (c < 0x20 || c == 0x7f) {
                    *error = where + "the name holds a control character";
                    return false;
                }
            }
            d.name = text;
            continue;
        }
        if (w[0] == "theme") {
            if (w.size() != 2 || !d.theme.empty()) {
                *error = where + "theme takes one word, once";
                return false;
            }
            d.theme = w[1];
            continue;
        }
        if (w[0] == "spacing") {
            if (!number_at(1, &d.spacing)) return false;
            if (w.size() != 2) {
                *error = where + "spacing takes one number";
                return false;
            }
            *error = OutsideRange(RangeOf("spacing"), d.spacing, where);
            if (!error->empty()) return false;
            continue;
        }
        if (w[0] == "ease") {
            double v = 0;
            // The order of the tests matters: number_at runs once the line is known to have three
            // words. A message it leaves is replaced by the one below.
            if (w.size() != 3 || (w[1] != "curve" && w[1] != "bank" && w[1] != "grade") ||
                !number_at(2, &v) || v <= 0) {
                *error = where + "ease takes 'curve', 'bank' or 'grade' and a length above 0";
                return false;
            }
            *error = OutsideRange(RangeOf("ease length"), v, where);
            if (!error->empty()) return false;
            (w[1] == "curve" ? d.curveEase : w[1] == "bank" ? d.bankEase : d.gradeEase) = v;
            continue;
        }

        Piece p;
        // Kept so that SampleTrack can name the line when a fitted value fails long after parsing.
        p.line = number;
        size_t i = 1;
        if (w[0] == "straight") {
            p.kind = PieceKind::Straight;
            if (!number_at(1, &p.length)) return false;
            i = 2;
        } else if (w[0] == "left" || w[0] == "right") {
            p.kind = w[0] == "left" ? PieceKind::Left : PieceKind::Right;
            if (!number_at(1, &p.angleDegrees)) return false;
            // Tested before words 2 and 3 are used, so a short line gets this message.
            if (w.size() < 4 || w[2] != "radius") {
                *error = where + "a turn is '" + w[0] + " ANGLE radius R'";
                return false;
            }
            if (!number_at(3, &p.radius)) return false;
            if (p.angleDegrees <= 0 || p.radius <= 0) {
                *error = where + "turn angle and radius must be above 0";
                return false;
            }
            i = 4;
        } else {
            *error = where + "unknown piece '" + w[0] + "'";
            return false;
        }
        // The extras come in any order, two words at a time. In 'left 90 radius 50 bank 8 grade
        // 2', i goes from 4 to 6 to 8 and stops; a repeated grade or bank overrides the earlier
        // one.
        while (i < w.size()) {
            if (w[i] == "grade") {
                if (!number_at(i + 1, &p.gradePercent)) return false;
                i += 2;
            } else if (w[i] == "bank" && p.kind != PieceKind::Straight) {
                if (!number_at(i + 1, &p.bankDegrees)) return false;
                i += 2;
            } else if (w[i] == "fit" && i + 1 < w.size() &&
                       ((w[i + 1] == "length" && p.kind == PieceKind::Straight) ||
                        w[i + 1] == "grade")) {
                (w[i + 1] == "length" ? p.fitLength : p.fitGrade) = true;
                i += 2;
            } else {
                *error = where + "unexpected '" + w[i] + "'";
                return false;
            }
        }
        if (p.kind == PieceKind::Straight && p.length <= 0) {
            *error = where + "a straight needs a length above 0";
            return false;
        }
        // Runs after the extras, when the piece has its final values. Each further check waits for
        // an empty *error, so the first problem is the one reported.
        if (p.kind == PieceKind::Straight) {
            *error = OutsideRange(RangeOf("straight length"), p.length, where);
        } else {
            *error = OutsideRange(RangeOf("turn angle"), p.angleDegrees, where);
            if (error->empty()) *error = OutsideRange(RangeOf("turn radius"), p.radius, where);
            if (error->empty()) *error = OutsideRange(RangeOf("bank"), p.bankDegrees, where);
        }
        if (error->empty()) *error = OutsideRange(RangeOf("grade"), p.gradePercent, where);
        if (!error->empty()) return false;
        // Compared before adding, so piece 1000 is accepted and piece 1001 refused.
        if (d.pieces.size() == kMaxPieces) {
            *error = where + "more than " + std::to_string(kMaxPieces) + " pieces";
            return false;
        }
        d.pieces.push_back(p);
    }
    if (d.pieces.empty()) {
        *error = "no pieces";
        return false;
    }
    *out = d;
    return true;
}

// Closes the loop first and samples it afterwards: checks on the turns and fit count, Newton's
// iteration over three values, limits on the result, then frames and summary figures. Everything
// is collected in a local path, so *out stays untouched on failure.
bool SampleTrack(const Description& d, SampledPath* out, std::string* error) {
    double turn = 0;
    std::vector<double> fit;
    for (const Piece& p : d.pieces) {
        if (p.kind == PieceKind::Left) turn += p.angleDegrees;
        if (p.kind == PieceKind::Right) turn -= p.angleDegrees;
        if (p.fitLength) fit.push_back(p.length);
        if (p.fitGrade) fit.push_back(p.gradePercent);
    }
    // The inner fabs accepts a clockwise lap, whose sum is -360. No angle can be fitted, so a
    // wrong sum could not be repaired later.
    if (std::fabs(std::fabs(turn) - 360.0) > 1e-9) {
        *error = "the turns add up to " + std::to_string(turn) + " degrees, not 360";
        return false;
    }
    // Three unknowns for the three equations that bring x, y and z back to zero. The written
    // lengths and grade are the starting guess.
    if (fit.size() != 3) {
        *error = "closing the loop needs exactly three fit values (two lengths of "
                 "non-parallel straights and one grade), not " + std::to_string(fit.size());
        return false;
    }

    *error = LapProblem(d, fit);
    if (!error->empty()) return false;
    SampledPath path;
    std::array<double, 3> miss = Miss(d, fit);
    // The miss with the values as written, before the fit changes them.
    path.closureBefore = Norm(miss);
    // Newton's method with a finite-difference Jacobian.
    // A loop that can close does so in three to five steps.
    for (int iteration = 0; iteration < 12 && Norm(miss) > kClosureTolerance; ++iteration) {
        double jacobian[3][3];
        for (int c = 0; c < 3; ++c) {
            // Moves one value by 0.0001, in metres or per cent, and leaves the other two alone,
            // which gives one column of the Jacobian.
            std::vector<double> probe = fit;
            const double delta = 1e-4;
            probe[c] += delta;
            *error = LapProblem(d, probe);
            if (!error->empty()) return false;
            const std::array<double, 3> moved = Miss(d, probe);
            // Change of the end point per unit of the value. A straight pointing along x that
            // grows by 0.0001 m moves the end by as much in x, so its entry there is about 1.
            for (int r = 0; r < 3; ++r) jacobian[r][c] = (moved[r] - miss[r]) / delta;
        }
        double step[3];
        // The step solves jacobian * step = miss, which is why it is subtracted below: an end 2 m
        // too far along a straight shortens it by 2 m.
        if (!Solve3(jacobian, miss, step)) {
            *error = "the fit values cannot close the loop (the fitted straights are parallel?)";
            return false;
        }
        for (int c = 0; c < 3; ++c) fit[c] -= step[c];
        *error = LapProblem(d, fit);
        // The full step is taken without clipping, so one that leaves the ranges ends the fit with
        // an error.
        if (!error->empty()) return false;
        const double before = Norm(miss);
        miss = Miss(d, fit);
        // On a long lap the rounding of the integration stays above the tolerance:
        // once a close loop stops getting closer, more steps only repeat the work.
        if (Norm(miss) <= 1e-6 && Norm(miss) > before / 2) break;
    }
    // The iteration may also stop at its limit of 12 rounds, so the result is judged again here. A
    // miss of 1e-6 m is well below one raw unit, about 1.5e-5 m.
    if (Norm(miss) > 1e-6) {
        *error = "the loop does not close: " + std::to_string(Norm(miss)) + " m left";
        return false;
    }
    const std::vector<Piece> pieces = WithFit(d.pieces, fit);
    size_t k = 0;
    for (const Piece& p : pieces) {
        // The && lets k advance at fitted values alone, which keeps it in step with WithFit.
        if (p.fitLength && (fit[k++] < kMinFitLength)) {
            *error = At(p) + "the fitted straight is only " + std::to_string(p.length) + " m";
            return false;
        }
        if (p.fitGrade && std::fabs(fit[k++]) > kMaxFitGrade) {
            *error = At(p) + "the fitted grade is " + std::to_string(p.gradePercent) + " %";
            return false;
        }
    }
    path.fitted = fit;

    const Layout layout = MakeLayout(d, pieces);
    const double lap = layout.Lap();
    // The smoothing window at 0 reaches half an ease to both sides of the start, so a 30 m curve
    // ease needs 15 m of straight before and after it. Bank and grade need their own half width in
    // the same way.
    if (std::fabs(layout.Pitch(0)) > 1e-12 || std::fabs(layout.Bank(0)) > 1e-12 ||
        std::fabs(layout.Curvature(0)) > 1e-12) {
        *error = "the loop must start and end on a level straight longer than the eases";
        return false;
    }
    const int intervals = Intervals(d, lap);
    const std::vector<State> states = Integrate(layout, intervals);
    // What remains of the miss; the loop below takes it out bit by bit, so no single frame has to
    // jump.
    const State& end = states.back();
    const double spacing = lap / intervals;

    // Includes the closing frame, so the lists hold intervals + 1 entries.
    for (int i = 0; i <= intervals; ++i) {
        const double s = i * spacing;
        const State& st = states[i];
        // The last frame gets the rounding-level miss back, spread along the lap.
        const double share = s / lap;
        const double pitch = layout.Pitch(s);
        const double bank = layout.Bank(s);
        const double ch = std::cos(st.heading), sh = std::sin(st.heading);
        const double cp = std::cos(pitch), sp = std::sin(pitch);
        // Forward, level and left are unit vectors at right angles to one another. Turning from
        // level towards left by the bank therefore keeps up at length 1 and square to forward:
        // heading 0, no pitch and 10 degrees of bank give (0, 0.174, 0.985).
        const double f[3] = {cp * ch, cp * sh, sp};
        const double level[3] = {-sp * ch, -sp * sh, cp};  // up without bank
        const double left[3] = {-sh, ch, 0};
        const double cb = std::cos(bank), sb = std::sin(bank);
        path.positions.push_back(
            ToRaw(st.x - share * end.x, st.y - share * end.y, st.z - share * end.z));
        path.ups.push_back(ToRaw(cb * level[0] + sb * left[0], cb * level[1] + sb * left[1],
                                 cb * level[2] + sb * left[2]));
        path.forwards.push_back(ToRaw(f[0], f[1], f[2]));
    }
    // The last frame is the first one, bit for bit, so the road meets itself.
    path.positions.back() = path.positions.front();
    path.ups.back() = path.ups.front();
    path.forwards.back() = path.forwards.front();

    path.lapLength = lap;
    path.frameSpacing = spacing;
    double start = 0;
    for (const Piece& p : pieces) {
        // Start distances only, without the lap length at the end, unlike StepProfile's starts.
        path.pieceStarts.push_back(start);
        start += p.kind == PieceKind::Straight ? p.length : p.radius * Radians(p.angleDegrees);
    }
    double maxCurvature = 0;
    // Reads the smoothed profiles, so the peaks are those driven, not those written. A 20 m turn
    // of radius 50 m between straights, under a 40 m curve ease, peaks at 0.02 * 20 / 40 = 0.01, a
    // radius of 100 m.
    for (double s = 0; s < lap; s += kStep) {
        maxCurvature = std::max(maxCurvature, std::fabs(layout.Curvature(s)));
        path.maxBankDegrees = std::max(path.maxBankDegrees, Degrees(std::fabs(layout.Bank(s))));
        // tan undoes the atan of MakeLayout and gives per cent again.
        path.maxGradePercent =
            std::max(path.maxGradePercent, 100.0 * std::fabs(std::tan(layout.Pitch(s))));
    }
    path.minRadius = maxCurvature > 0 ? 1.0 / maxCurvature : INFINITY;
    *out = path;
    return true;
}

// Wraps the distance into one lap and finds the piece that holds it. A boundary belongs to the
// piece that starts there.
size_t PieceAt(const SampledPath& path, double metres) {
    // An empty path answers 0, as does a lap length that is zero, negative or NaN, which could not
    // be divided by.
    if (path.pieceStarts.empty() || !(path.lapLength > 0)) return 0;
    // With a 400 m lap, 810 becomes 10 and -10 becomes 390.
    metres -= std::floor(metres / path.lapLength) * path.lapLength;
    const auto after = std::upper_bound(path.pieceStarts.begin(), path.pieceStarts.end(), metres);
    return after == path.pieceStarts.begin() ? 0 : static_cast<size_t>(after - path.pieceStarts.begin() - 1);
}

// Writes the frame count, then all positions, all ups and all forwards, not frame by frame. At 36
// bytes a frame, 251 frames take 4 + 9036 = 9040 bytes.
std::vector<uint8_t> EncodePath(const SampledPath& path) {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](int32_t v) {
        // Shifting an unsigned copy gives the two's complement bytes, lowest first, on any host:
        // -2 becomes FE FF FF FF.
        const uint32_t u = static_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
    };
    put(static_cast<int32_t>(path.positions.size()));
    for (const auto* list : {&path.positions, &path.ups, &path.forwards})
        for (const RawVector& v : *list)
            for (int32_t c : v) put(c);
    return bytes;
}

}  // namespace zvtrack
