// SPDX-License-Identifier: MIT
// Racing line, line following and braking of the autopilot; see Pilot.h.
#include "tools/autopilot/Pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/RaceScene.h"

namespace zvpilot {

namespace {

constexpr double kOne = 65536.0;
// One 33 ms frame of the game: dt raw 2162. The steering asks for MulFx(60.0, dt)
// degrees (raw 129720, 1.98) but the sine table steps every 1/128 of a quadrant without
// interpolation, so the turn a frame really makes is the table's: sine raw 1608, cosine
// raw 65492, about 1.41 degrees.
constexpr double kFrameSeconds = 2162.0 / kOne;
const double kSteerStep = std::atan2(1608.0, 65492.0);  // radians per frame
const double kSteerRate = kSteerStep / kFrameSeconds;  // radians per second

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Unit(Vec a) {
    const double length = Length(a);
    return length > 0 ? a * (1.0 / length) : a;
}
Vec OfFixed(const Vector3& v) { return {v.x / kOne, v.y / kOne, v.z / kOne}; }
// a with its component along the unit n removed.
Vec Flat(Vec a, Vec n) { return a - n * Dot(a, n); }
// Signed angle from a to b about the unit axis (positive: counter-clockwise, a left turn).
double AngleAbout(Vec a, Vec b, Vec axis) {
    return std::atan2(Dot(Cross(a, b), axis), Dot(a, b));
}

}  // namespace

void Pilot::Prepare(const RaceScene& scene) {
    int count = scene.segmentCount;
    // The last path frame lies on the first; the loop has one point fewer.
    if (count > 1) {
        const Vec first = OfFixed(scene.pathPositions[0]);
        const Vec last = OfFixed(scene.pathPositions[count - 1]);
        if (Length(last - first) < 0.5) --count;
    }
    std::vector<Vec> centre(count), side(count), up(count);
    for (int i = 0; i < count; ++i) {
        centre[i] = OfFixed(scene.pathPositions[i]);
        up[i] = Unit(OfFixed(scene.pathUps[i]));
        side[i] = Unit(Cross(up[i], OfFixed(scene.pathForwards[i])));  // to the left
    }
    // Least bending line. A line o (metres to the left of the centre line, which bends
    // by k0) bends by about k0 + k0^2 o + o'' (o'' over the centre line's length): the
    // offsets that make the sum of its squares smallest, inside the allowed width, found
    // one coordinate at a time (the sum is quadratic in each offset).
    auto wrapIndex = [count](int i) { return (i % count + count) % count; };
    std::vector<double> k0(count), h(count);
    for (int i = 0; i < count; ++i) {
        const Vec in = Flat(centre[i] - centre[wrapIndex(i - 1)], up[i]);
        const Vec out = Flat(centre[wrapIndex(i + 1)] - centre[i], up[i]);
        h[i] = 0.5 * (Length(in) + Length(out));
        k0[i] = AngleAbout(in, out, up[i]) / h[i];
    }
    std::vector<double> offset(count, 0.0);
    auto bendOf = [&](int j) {
        const int a = wrapIndex(j - 1), b = wrapIndex(j + 1);
        return k0[j] + k0[j] * k0[j] * offset[j] +
               (offset[a] - 2.0 * offset[j] + offset[b]) / (h[j] * h[j]);
    };
    for (int pass = 0; pass < 20000; ++pass) {
        for (int i = 0; i < count; ++i) {
            double slope = 0, weight = 0;
            for (int d = -1; d <= 1; ++d) {
                const int j = wrapIndex(i + d);
                const double a = d == 0 ? k0[j] * k0[j] - 2.0 / (h[j] * h[j]) : 1.0 / (h[j] * h[j]);
                slope += a * bendOf(j);
                weight += a * a;
            }
            offset[i] = std::clamp(offset[i] - slope / weight, -params_.lineHalfWidth,
                                   params_.lineHalfWidth);
        }
    }
    auto at = [&](int i) {
        const int k = wrapIndex(i);
        return centre[k] + side[k] * offset[k];
    };
    offset_ = offset;
    line_.resize(count);
    ups_.resize(count);
    dist_.resize(count);
    limit_.resize(count);
    curve_.resize(count);
    for (int i = 0; i < count; ++i) {
        const Vec p = at(i);
        line_[i] = {p.x, p.y, p.z};
        ups_[i] = {up[i].x, up[i].y, up[i].z};
        dist_[i] = Length(at(i + 1) - p);
    }
    std::vector<double> bend(count);
    for (int i = 0; i < count; ++i) {
        const Vec in = Flat(at(i) - at(i - 1), up[i]);
        const Vec out = Flat(at(i + 1) - at(i), up[i]);
        const double turn = std::fabs(AngleAbout(in, out, up[i]));
        bend[i] = turn / (0.5 * (Length(in) + Length(out)));
        curve_[i] = AngleAbout(in, out, up[i]) / (0.5 * (Length(in) + Length(out)));
    }
    for (int i = 0; i < count; ++i) {
        // The steering must also correct the line's small errors: use the worst
        // curvature of the neighbourhood.
        double curvature = 0;
        for (int k = -2; k <= 2; ++k) curvature = std::max(curvature, bend[(i + k + count) % count]);
        limit_[i] = curvature > 1e-9 ? params_.turnMargin * kSteerRate / curvature : 1e9;
    }
    nearest_ = 0;
    turnDebt_ = 0;
}

Keys Pilot::Decide(const RaceScene& scene) {
    Keys keys;
    if (scene.titleShown) {
        keys.select = true;
        return keys;
    }
    keys.up = true;
    if (scene.finished || scene.raceClock <= 0 || line_.empty()) return keys;

    const int count = static_cast<int>(line_.size());
    auto wrap = [count](int i) { return (i % count + count) % count; };
    auto point = [this](int i) { return Vec{line_[i].x, line_[i].y, line_[i].z}; };
    const Vec position = OfFixed(scene.car.position);
    const double speed = scene.car.speed / kOne;

    int best = nearest_;
    double bestDistance = 1e18;
    for (int k = -4; k <= 16; ++k) {
        const int i = wrap(nearest_ + k);
        const double d = Length(point(i) - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    nearest_ = best;

    // Where the car is against the line: the foot of the perpendicular on the piece
    // from the nearest point to the next (or from the one before).
    const Vec up = Unit(OfFixed(scene.GetPathUp(scene.currentSegment)));
    int from = nearest_;
    {
        const Vec ahead = point(wrap(nearest_ + 1)) - point(nearest_);
        if (Dot(position - point(nearest_), ahead) < 0) from = wrap(nearest_ - 1);
    }
    const int to = wrap(from + 1);
    const Vec piece = point(to) - point(from);
    const double along =
        std::clamp(Dot(position - point(from), piece) / std::max(Dot(piece, piece), 1e-9), 0.0, 1.0);
    const Vec foot = point(from) + piece * along;
    const Vec tangent = Unit(Flat(piece, up));
    const Vec left = Cross(up, tangent);
    const double offLine = Dot(position - foot, left);  // positive: left of the line
    const Vec heading = Unit(Flat(OfFixed(scene.car.heading), up));
    const double headingError = AngleAbout(heading, tangent, up);
    // The line's own turn rate at this speed, then a correction that brings the car back
    // onto the line: toward it at an angle that shrinks as the car closes in.
    const double curvature = curve_[from] + (curve_[to] - curve_[from]) * along;
    const double settle = headingError - std::atan(params_.lineGain * offLine / std::max(speed, 3.0));
    double rate = speed * curvature + settle / params_.settleTime;
    double turn = rate * kFrameSeconds;
    if (speed < 2.0) turn = settle;
    turnDebt_ += turn;
    if (turnDebt_ > 0.5 * kSteerStep) {
        keys.left = true;
        turnDebt_ -= kSteerStep;
    } else if (turnDebt_ < -0.5 * kSteerStep) {
        keys.right = true;
        turnDebt_ += kSteerStep;
    }
    turnDebt_ = std::clamp(turnDebt_, -1.5 * kSteerStep, 1.5 * kSteerStep);

    // Brake when some point ahead cannot be reached slowly enough without it.
    double ahead = -bestDistance;
    for (int k = nearest_; ahead < params_.horizon; k = wrap(k + 1)) {
        const double allowed = limit_[k];
        if (speed * speed > allowed * allowed + 2.0 * params_.brakeDecel * std::max(ahead, 0.0)) {
            keys.up = false;
            keys.down = true;
            break;
        }
        ahead += dist_[k];
    }
    return keys;
}

bool Pilot::TouchesWall(const RaceScene& scene) {
    if (!scene.trackMesh.indices || !scene.trackMesh.positions) return false;
    const int triangles = 2 * scene.profileCount - 2;
    const Vec position = OfFixed(scene.car.position);
    for (int t = 0; t < triangles; ++t) {
        if (t == triangles / 2 - 1 || t == triangles / 2) continue;  // the road surface
        const uint16_t* corner = scene.trackMesh.indices + 3 * triangles * scene.currentSegment + 3 * t;
        const Vec v0 = OfFixed(scene.trackMesh.positions[corner[0]]);
        const Vec v1 = OfFixed(scene.trackMesh.positions[corner[1]]);
        const Vec v2 = OfFixed(scene.trackMesh.positions[corner[2]]);
        const Vec normal = Unit(Cross(Unit(v1 - v0), Unit(v2 - v0)));
        if (Dot(position, normal) - Dot(normal, v0) < 1.0 + 1e-3) return true;
    }
    return false;
}

}  // namespace zvpilot

namespace zvpilot {

std::string Pilot::Describe(const RaceScene& scene) const {
    const int s = scene.currentSegment;
    const Vec up = Unit(OfFixed(scene.GetPathUp(s)));
    const Vec side = Unit(Cross(up, OfFixed(scene.GetPathForward(s))));
    const double fromCentre = Dot(OfFixed(scene.car.position) - OfFixed(scene.GetPathPosition(s)), side);
    char text[160];
    std::snprintf(text, sizeof text, "seg %3d  centre %+6.2f  line %+6.2f  speed %5.2f  thr %.2f  nearest %d",
                  s, fromCentre, s < static_cast<int>(offset_.size()) ? offset_[s] : 0.0,
                  scene.car.speed / kOne, scene.car.throttle / kOne, nearest_);
    return text;
}

}  // namespace zvpilot
