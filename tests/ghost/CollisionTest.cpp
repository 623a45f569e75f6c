// SPDX-License-Identifier: MIT
// Wall and road collision on a straight, level stretch along +x (road at z = 0,
// walls 8.0 to either side: the left wall at world y = +8, the right at y = -8),
// and the segment counter. Each triangle's plane comes from normalised fixed-point
// edges, so the two triangles of one wall or of the road agree only to a few raw
// units: positions are compared to within 1/64 m.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ghost/RaceFixture.h"

namespace zvtest {
namespace {

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        race.StraightPath(10, Fx(10));
        race.BuildMesh();
        race.scene->currentSegment = 2;
        car.heading = Vector3(kOne, 0, 0);
    }
    static void ExpectNear(const Vector3& actual, const Vector3& expected) {
        constexpr Fixed kSlack = 1024;  // 1/64 m
        EXPECT_NEAR(actual.x, expected.x, kSlack);
        EXPECT_NEAR(actual.y, expected.y, kSlack);
        EXPECT_NEAR(actual.z, expected.z, kSlack);
    }
    Vector3 Collide(Vector3 proposed) {
        car.nextPosition = proposed;
        race.scene->CollideWithTrack();
        EXPECT_EQ(car.position, car.nextPosition);
        return car.position;
    }

    RaceFixture race;
    Car& car = race.scene->car;
};

TEST_F(CollisionTest, WallsKeepTheCarOneMetreAway) {
    const Fixed x = Fx(25);
    const struct {
        const char* what;
        Fixed y;
        Fixed expectedY;
    } cases[] = {
        {"1.5 from the left wall: untouched", Fx(8) - 98304, Fx(8) - 98304},
        {"exactly 1.0 away: untouched", Fx(7), Fx(7)},
        {"0.25 from the left wall: moved 0.75", Fx(8) - 16384, Fx(7)},
        {"far beyond the left wall: back in one step", Fx(30), Fx(7)},
        {"0.25 from the right wall", Fx(-8) + 16384, Fx(-7)},
        {"centre line: untouched", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNear(Collide(Vector3(x, c.y, kOne)), Vector3(x, c.expectedY, kOne));
    }
}

TEST_F(CollisionTest, AWallTakesTheNormalPartOfTheVelocityAndFivePercent) {
    car.velocity = Vector3(Fx(3), Fx(2), 0);
    Collide(Vector3(Fx(25), Fx(8) - 16384, kOne));
    // The wall's first triangle takes the normal part and 5 %; its second, whose
    // plane differs by a few raw units, may see the point a hair inside and damp again.
    EXPECT_NEAR(car.velocity.y, 0, 64);
    EXPECT_LE(car.velocity.x, MulFx(Fx(3), 62259));
    EXPECT_GE(car.velocity.x, MulFx(MulFx(Fx(3), 62259), 62259));
    car.velocity = Vector3(Fx(3), Fx(2), 0);
    Collide(Vector3(Fx(25), Fx(5), kOne));  // no contact: no damping either
    EXPECT_EQ(car.velocity, Vector3(Fx(3), Fx(2), 0));
}

TEST_F(CollisionTest, TheRoadHoldsTheCarExactlyOneMetreUp) {
    car.velocity = Vector3(Fx(3), 0, Fx(-2));
    ExpectNear(Collide(Vector3(Fx(25), 0, Fx(3))), Vector3(Fx(25), 0, kOne));
    ExpectNear(car.velocity, Vector3(Fx(3), 0, 0));  // the normal part goes, undamped
    ExpectNear(Collide(Vector3(Fx(25), 0, 32768)), Vector3(Fx(25), 0, kOne));
    ExpectNear(Collide(Vector3(Fx(25), 0, 117965)), Vector3(Fx(25), 0, kOne));  // 1.8 up
}

TEST_F(CollisionTest, AHeadingStraightIntoAWallTurnsAlongTheTrack) {
    // Projected on the wall, nothing of the heading would be left, and a car with no
    // heading can neither accelerate nor steer: it would stand there for good.
    for (Fixed into : {kOne, kOne - 3}) {
        SCOPED_TRACE(into);
        car.heading = Vector3(kOne - into, into, 0);
        car.velocity = Vector3(0, Fx(5), 0);
        Collide(Vector3(Fx(25), Fx(8) - 16384, kOne));
        EXPECT_EQ(car.heading, Vector3(kOne, 0, 0));
    }
    car.throttle = kOne;
    car.StepPhysics(2162);
    EXPECT_GT(car.velocity.x, 0);
}

TEST_F(CollisionTest, AGlancingHeadingKeepsItsDirectionAlongTheWall) {
    car.heading = Vector3(-46341, 46341, 0);  // back and into the left wall
    Collide(Vector3(Fx(25), Fx(8) - 16384, kOne));
    ExpectNear(car.heading, Vector3(-kOne, 0, 0));
}

// A car driven into the left wall at a small angle from its normal, facing forward or
// backward along the track: the heading along the wall keeps its way round, unit long,
// at every angle however small; only an angle of exactly 0 turns it along the track.
TEST_F(CollisionTest, AHeadingIntoAWallKeepsItsWayAlongTheWallAtEveryAngle) {
    const double kPi = 3.14159265358979323846;
    for (double degrees : {0.05, 0.3, 1.0, 2.0, 3.0, 3.5, 3.6, 3.7, 4.0, 10.0, 45.0, 80.0}) {
        for (int way : {1, -1}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, facing " << (way > 0 ? "forward" : "backward"));
            const double a = degrees * kPi / 180.0;
            car.heading = Vector3(static_cast<Fixed>(way * std::lround(std::sin(a) * kOne)),
                                  static_cast<Fixed>(std::lround(std::cos(a) * kOne)), 0);
            car.velocity = Vector3(0, Fx(5), 0);
            Collide(Vector3(Fx(25), Fx(8) - 16384, kOne));
            EXPECT_NEAR(car.heading.x, way * kOne, 256);
            EXPECT_NEAR(car.heading.y, 0, 256);
            EXPECT_NEAR(car.heading.z, 0, 256);
        }
    }
    car.heading = Vector3(0, kOne, 0);  // exactly into it
    Collide(Vector3(Fx(25), Fx(8) - 16384, kOne));
    EXPECT_EQ(car.heading, Vector3(kOne, 0, 0));
    car.heading = Vector3(0, -kOne, 0);  // exactly into the right wall
    Collide(Vector3(Fx(25), Fx(-8) + 16384, kOne));
    EXPECT_EQ(car.heading, Vector3(kOne, 0, 0));
}

// The wall hit as the collision's own steps give it, worked through on the road mesh:
// each wall plane the point is closer than 1.0 to pushes it out, takes the velocity's
// normal part and 5 %, and projects and normalises the heading; then both road planes.
struct Contact {
    Vector3 position, velocity, heading;
    bool unit = true;  // every normalised heading came out unit long within 1/256
};
Contact PlainWallHit(const RaceScene& scene, Contact c) {
    auto plane = [&](int t, Vector3* n, Vector3* v0) {
        const uint16_t* tri = scene.trackMesh.indices + 18 * scene.currentSegment + 3 * t;
        *v0 = scene.trackMesh.positions[tri[0]];
        Vector3 e1 = scene.trackMesh.positions[tri[1]] - *v0;
        Vector3 e2 = scene.trackMesh.positions[tri[2]] - *v0;
        e1.Normalize();
        e2.Normalize();
        *n = e1.Cross(e2);
        n->Normalize();
    };
    for (int t : {0, 1, 4, 5, 2, 3}) {
        Vector3 n, v0;
        plane(t, &n, &v0);
        const Fixed d = SubFx(c.position.Dot(n), n.Dot(v0));
        const bool road = t == 2 || t == 3;
        if (!road && d >= kOne) continue;
        c.position = road ? c.position - n * SubFx(d, kOne) : c.position + n * SubFx(kOne, d);
        c.velocity = c.velocity - n * c.velocity.Dot(n);
        if (!road) c.velocity = c.velocity * 62259;
        c.heading = c.heading - n * c.heading.Dot(n);
        c.heading.Normalize();
        const double length = std::sqrt(std::pow(c.heading.x / 65536.0, 2) +
                                        std::pow(c.heading.y / 65536.0, 2) +
                                        std::pow(c.heading.z / 65536.0, 2));
        c.unit = c.unit && std::fabs(length - 1.0) <= 1.0 / 256;
    }
    return c;
}

// On a road banked 10 degrees (so the wall normals lean), a car hitting the left wall at
// any angle from 5 to 85 degrees, facing forward or back and pitched a little, ends
// exactly where the plain steps put it: the heading normalised as it is, with no
// rescaling of its own, wherever that heading comes out unit long within 1/256.
TEST_F(CollisionTest, AWallHitIsThePlainProjectionWhereverItNormalisesToUnitLength) {
    const double kPi = 3.14159265358979323846;
    const double bank = 10.0 * kPi / 180.0;
    RaceFixture banked;
    banked.StraightPath(10, Fx(10));
    for (int k = 0; k < 10; ++k) {
        banked.scene->pathUps[k] = Vector3(0, static_cast<Fixed>(std::lround(std::sin(bank) * kOne)),
                                           static_cast<Fixed>(std::lround(std::cos(bank) * kOne)));
    }
    banked.BuildMesh();
    RaceScene& scene = *banked.scene;
    scene.currentSegment = 2;
    int compared = 0;
    for (int degrees = 5; degrees <= 85; degrees += 5) {
        for (int way : {1, -1}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, facing " << (way > 0 ? "forward" : "backward"));
            const double a = degrees * kPi / 180.0;
            Contact start;
            start.heading = Vector3(static_cast<Fixed>(way * std::lround(std::sin(a) * 0.99 * kOne)),
                                    static_cast<Fixed>(std::lround(std::cos(a) * 0.99 * kOne)),
                                    static_cast<Fixed>(std::lround(0.141 * kOne)));
            start.velocity = Vector3(Fx(2) * way, Fx(5), 0);
            start.position = Vector3(Fx(25), Fx(8) - 16384, kOne + 30000);
            const Contact plain = PlainWallHit(scene, start);
            if (!plain.unit) continue;
            ++compared;
            Car& hit = scene.car;
            hit.heading = start.heading;
            hit.velocity = start.velocity;
            hit.nextPosition = start.position;
            scene.CollideWithTrack();
            EXPECT_EQ(hit.position, plain.position);
            EXPECT_EQ(hit.velocity, plain.velocity);
            EXPECT_EQ(hit.heading, plain.heading);
        }
    }
    EXPECT_GE(compared, 30);  // nearly every angle is one the plain steps serve
}

TEST_F(CollisionTest, SegmentsWrapAtTheEndOfALapAndTheThirdLapFinishes) {
    RaceScene& scene = *race.scene;
    scene.currentSegment = 7;
    scene.AdvanceSegment(8);
    EXPECT_EQ(scene.currentSegment, 8);
    EXPECT_EQ(scene.currentLap, 0);
    scene.AdvanceSegment(9);
    EXPECT_EQ(scene.currentSegment, 0);
    EXPECT_EQ(scene.currentLap, 1);
    EXPECT_EQ(scene.finished, 0);
    scene.currentLap = 2;
    scene.AdvanceSegment(9);
    EXPECT_EQ(scene.currentLap, 3);
    EXPECT_EQ(scene.finished, 1);
}

TEST_F(CollisionTest, PlaneDistanceIsPositivePastAFramesPlane) {
    EXPECT_EQ(race.scene->PlaneDistance(3, Vector3(Fx(32), Fx(5), Fx(2))), Fx(2));
    EXPECT_EQ(race.scene->PlaneDistance(3, Vector3(Fx(29), 0, 0)), Fx(-1));
    EXPECT_EQ(race.scene->PlaneDistance(12, Vector3(Fx(29), 0, 0)), Fx(-1));  // wraps to 3
}

}  // namespace
}  // namespace zvtest
