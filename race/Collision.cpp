// SPDX-License-Identifier: MIT
// Track progress and wall collision. The car is tested against the infinite planes
// of the six road-mesh triangles of its current segment only: kept 1.0 in front of
// both walls and exactly 1.0 above the road, losing the matching velocity and
// heading components.
#include "race/RaceScene.h"

namespace {

constexpr Fixed kClearance = 65536;   // 1.0 m from walls and road
constexpr Fixed kWallDamping = 62259; // 0.95: a wall contact keeps 95 % of the speed
constexpr int kRoadFirst = 2;         // triangles 2 and 3 of a segment are the road
constexpr int kRoadLast = 3;
// A normalised heading counts as a unit vector when its length lies within 1/256 of 1.0:
// its squared length in 32.32 (1.0 = 2^32) between (255/256)^2 and (257/256)^2.
constexpr int64_t kUnitSquaredLow = int64_t{255 * 255} << 16;
constexpr int64_t kUnitSquaredHigh = int64_t{257 * 257} << 16;
// A projected heading too short for the square root's 8 fractional bits is scaled up to
// at least this largest component (0.5) before it is normalised.
constexpr Fixed kNormalizeFrom = 32768;

// Whether v is of unit length within 1/256, from the exact 64-bit squares.
bool NearUnit(const Vector3& v) {
    const int64_t squared = int64_t{v.x} * v.x + int64_t{v.y} * v.y + int64_t{v.z} * v.z;
    return squared >= kUnitSquaredLow && squared <= kUnitSquaredHigh;
}

// v times the power of two (exact, direction unchanged) that brings its largest
// component to at least kNormalizeFrom; a zero vector stays zero.
Vector3 Enlarged(Vector3 v) {
    if (v == Vector3()) return v;
    auto magnitude = [](Fixed c) { return c < 0 ? -static_cast<int64_t>(c) : static_cast<int64_t>(c); };
    while (magnitude(v.x) < kNormalizeFrom && magnitude(v.y) < kNormalizeFrom &&
           magnitude(v.z) < kNormalizeFrom) {
        v = Vector3(v.x * 2, v.y * 2, v.z * 2);
    }
    return v;
}

}  // namespace

Fixed RaceScene::PlaneDistance(int32_t k, const Vector3& p) const {
    const Vector3& forward = GetPathForward(k);
    return SubFx(p.Dot(forward), GetPathPosition(k).Dot(forward));
}

void RaceScene::AdvanceSegment(uint32_t next) {
    const uint32_t segments = static_cast<uint32_t>(segmentCount - 1);
    if (next >= segments) {
        currentLap = static_cast<uint8_t>(currentLap + 1);
        next -= segments;
        if (currentLap == lapCount) finished = 1;
    }
    currentSegment = static_cast<int32_t>(next);
}

void RaceScene::CollideWithTrack() {
    const int triangles = 2 * profileCount - 2;
    const int32_t first = 3 * triangles * currentSegment;
    Vector3& next = car.nextPosition;

    auto planeOf = [&](int t, Vector3* normal, Vector3* corner) {
        const uint16_t* tri = trackMesh.indices + first + 3 * t;
        const Vector3& v0 = trackMesh.positions[tri[0]];
        Vector3 e1 = trackMesh.positions[tri[1]] - v0;
        Vector3 e2 = trackMesh.positions[tri[2]] - v0;
        e1.Normalize();
        e2.Normalize();
        *normal = e1.Cross(e2);
        normal->Normalize();
        *corner = v0;
    };
    auto removeAlong = [](Vector3& v, const Vector3& n) { v = v - n * v.Dot(n); };
    // The heading keeps what lies along the plane just hit, normalised as it is. Only
    // where that cannot give a unit heading does it take another way: a remainder too
    // short for the square root's precision is scaled up first, and a heading driven
    // exactly straight into a wall, with nothing left, turns along the track in that
    // plane (traction and steering both act along the heading, so a zero heading could
    // never drive off again).
    auto keepHeading = [&](const Vector3& n) {
        Vector3 heading = car.heading;
        removeAlong(heading, n);
        Vector3 unit = heading;
        unit.Normalize();
        if (NearUnit(unit)) {
            car.heading = unit;
            return;
        }
        if (heading == Vector3()) {
            heading = GetPathForward(currentSegment);
            removeAlong(heading, n);
        }
        heading = Enlarged(heading);
        heading.Normalize();
        car.heading = heading;
    };

    for (int t = 0; t < triangles; ++t) {
        if (t == kRoadFirst || t == kRoadLast) continue;
        Vector3 n, v0;
        planeOf(t, &n, &v0);
        const Fixed d = SubFx(next.Dot(n), n.Dot(v0));
        if (d >= kClearance) continue;
        next = next + n * SubFx(kClearance, d);
        wallContact = 1;
        removeAlong(car.velocity, n);
        car.velocity = car.velocity * kWallDamping;
        keepHeading(n);
    }
    for (int t = kRoadFirst; t <= kRoadLast; ++t) {
        Vector3 n, v0;
        planeOf(t, &n, &v0);
        const Fixed d = SubFx(next.Dot(n), n.Dot(v0));
        next = next - n * SubFx(d, kClearance);
        keepHeading(n);
        removeAlong(car.velocity, n);
    }
    car.position = next;
}
