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
// A projected heading is scaled up to at least this largest component before it is
// normalised (0.5): the square root keeps 8 fractional bits, so a short vector would
// come out well off unit length.
constexpr Fixed kNormalizeFrom = 32768;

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
    // The heading keeps what lies along the plane just hit, whichever way it points,
    // however little of it is left. Only a heading driven exactly straight into a wall
    // loses all of itself; traction and steering both act along the heading, so the car
    // could never drive off again: it turns along the track instead, in that plane.
    auto keepHeading = [&](const Vector3& n) {
        Vector3 heading = car.heading;
        removeAlong(heading, n);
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
