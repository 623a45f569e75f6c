// SPDX-License-Identifier: MIT
// The sampled path of the shipped track: closed bit for bit, frame 0 where the race
// expects it, unit and perpendicular frames at road-friendly spacing, and curves,
// banks and grades a car can drive. Also the sampler's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/LittleEndian.h"
#include "tests/support/RaceFigures.h"
#include "tests/trackpath/ShippedTrack.h"
#include "tools/track/TrackSampler.h"

namespace {

using zvtrack::RawVector;

double Real(int32_t raw) { return raw / 65536.0; }
double Dot(const RawVector& a, const RawVector& b) {
    return Real(a[0]) * Real(b[0]) + Real(a[1]) * Real(b[1]) + Real(a[2]) * Real(b[2]);
}
double Distance(const RawVector& a, const RawVector& b) {
    const double dx = Real(a[0] - b[0]), dy = Real(a[1] - b[1]), dz = Real(a[2] - b[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
double AngleDegrees(const RawVector& a, const RawVector& b) {
    const double c = Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b));
    return std::acos(std::min(1.0, std::max(-1.0, c))) * 180.0 / 3.14159265358979323846;
}

class ShippedTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        path_ = new zvtrack::SampledPath;
        ASSERT_TRUE(zvtest::SampleShippedTrack(path_, &error)) << error;
    }
    static void TearDownTestSuite() { delete path_; }
    static zvtrack::SampledPath* path_;
};
zvtrack::SampledPath* ShippedTrack::path_ = nullptr;

TEST_F(ShippedTrack, StartsAtTheOriginFacingEastWithUpUp) {
    EXPECT_EQ(path_->positions[0], (RawVector{0, 0, 0}));
    EXPECT_EQ(path_->forwards[0], (RawVector{65536, 0, 0}));
    EXPECT_EQ(path_->ups[0], (RawVector{0, 0, 65536}));
}

TEST_F(ShippedTrack, LastFrameIsTheFirstBitForBit) {
    EXPECT_EQ(path_->positions.back(), path_->positions.front());
    EXPECT_EQ(path_->ups.back(), path_->ups.front());
    EXPECT_EQ(path_->forwards.back(), path_->forwards.front());
}

TEST_F(ShippedTrack, FramesAreUnitAndPerpendicular) {
    for (size_t i = 0; i < path_->positions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Dot(path_->ups[i], path_->ups[i]), 1.0, 1e-4);
        EXPECT_NEAR(Dot(path_->forwards[i], path_->forwards[i]), 1.0, 1e-4);
        EXPECT_NEAR(Dot(path_->ups[i], path_->forwards[i]), 0.0, 1e-4);
    }
}

// One 33 ms frame at top speed (about 1.6 m) never crosses two planes, and the
// mesh keeps to 16-bit vertex numbers.
TEST_F(ShippedTrack, LapLengthAndFrameSpacingSuitTheRace) {
    const size_t n = path_->positions.size();
    EXPECT_NEAR(path_->lapLength, zvtest::kLapLength, 1.0)
        << "the lap length of tests/support/RaceFigures.h, which scripts/rerecord writes";
    EXPECT_LE(n * 4, 65536u);
    double along = 0;
    for (size_t i = 1; i < n; ++i) {
        SCOPED_TRACE(i);
        const double step = Distance(path_->positions[i], path_->positions[i - 1]);
        EXPECT_GE(step, 4.0);
        EXPECT_LE(step, 6.0);
        // The next frame lies ahead of this frame's crossing plane.
        const RawVector& p = path_->positions[i - 1];
        const RawVector& q = path_->positions[i];
        const RawVector d = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        EXPECT_GT(Dot(d, path_->forwards[i - 1]), 3.5);
        along += step;
    }
    EXPECT_NEAR(along, path_->lapLength, 0.01 * path_->lapLength);
}

// Radius at least 40 m (the car turns 60 degrees a second: 46 m at top speed, so the
// tightest corners want a touch of brake), real banking and real hills, and nothing
// that changes abruptly from one frame to the next.
TEST_F(ShippedTrack, CurvesBanksAndGradesAreDrivable) {
    EXPECT_GE(path_->minRadius, 40.0);
    EXPECT_LE(path_->minRadius, 60.0);  // there is a slow corner
    EXPECT_GE(path_->maxBankDegrees, 8.0);
    EXPECT_LE(path_->maxBankDegrees, 15.0);
    EXPECT_GE(path_->maxGradePercent, 4.0);
    EXPECT_LE(path_->maxGradePercent, 10.0);
    for (size_t i = 1; i < path_->positions.size(); ++i) {
        SCOPED_TRACE(i);
        const double step = Distance(path_->positions[i], path_->positions[i - 1]);
        EXPECT_LE(AngleDegrees(path_->forwards[i], path_->forwards[i - 1]),
                  step / 40.0 * 180.0 / 3.14159265358979323846 + 0.05);
        EXPECT_LE(AngleDegrees(path_->ups[i], path_->ups[i - 1]), 8.0);
    }
}

// The collision holds the car on the two road triangles of a segment one after the
// other; where the bank changes they tilt against each other and the car loses speed
// on every frame there. The shipped track keeps that tilt small.
TEST_F(ShippedTrack, RoadTrianglesOfASegmentNearlyAgree) {
    auto edge = [](const RawVector& p, const RawVector& u, const RawVector& f, double x) {
        // p + x * right, right = -(u x f)
        const double ux = Real(u[0]), uy = Real(u[1]), uz = Real(u[2]);
        const double fx = Real(f[0]), fy = Real(f[1]), fz = Real(f[2]);
        const double s[3] = {uy * fz - uz * fy, uz * fx - ux * fz, ux * fy - uy * fx};
        return std::array<double, 3>{Real(p[0]) - x * s[0], Real(p[1]) - x * s[1],
                                     Real(p[2]) - x * s[2]};
    };
    auto normal = [](const std::array<double, 3>& a, const std::array<double, 3>& b,
                     const std::array<double, 3>& c) {
        const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double g[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        std::array<double, 3> n = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2],
                                   e[0] * g[1] - e[1] * g[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& v : n) v /= len;
        return n;
    };
    double worst = 0;
    for (size_t l = 0; l + 1 < path_->positions.size(); ++l) {
        const auto a = edge(path_->positions[l], path_->ups[l], path_->forwards[l], -8);
        const auto b = edge(path_->positions[l], path_->ups[l], path_->forwards[l], 8);
        const auto e = edge(path_->positions[l + 1], path_->ups[l + 1], path_->forwards[l + 1], -8);
        const auto f = edge(path_->positions[l + 1], path_->ups[l + 1], path_->forwards[l + 1], 8);
        const auto n1 = normal(a, b, e), n2 = normal(e, b, f);
        const double c = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        const double angle = std::acos(std::min(1.0, c)) * 180.0 / 3.14159265358979323846;
        worst = std::max(worst, angle);
        EXPECT_GT(n1[2], 0.95) << l;  // the road faces up
    }
    EXPECT_LE(worst, 2.0);  // degrees; a 10 degree bank over 120 m gives about 1.4
}

// In every curve the up vector leans toward the inside of the turn.
TEST_F(ShippedTrack, UpVectorsTiltIntoTheTurns) {
    int banked = 0;
    for (size_t i = 0; i + 1 < path_->positions.size(); ++i) {
        const RawVector& f = path_->forwards[i];
        const RawVector& g = path_->forwards[i + 1];
        const double turn = Real(f[0]) * Real(g[1]) - Real(f[1]) * Real(g[0]);  // + is left
        const RawVector& u = path_->ups[i];
        const double lean = -Real(f[1]) * Real(u[0]) + Real(f[0]) * Real(u[1]);  // + is left
        if (std::fabs(turn) > 0.05 && std::fabs(lean) > 0.02) {
            SCOPED_TRACE(i);
            EXPECT_GT(turn * lean, 0.0);
            ++banked;
        }
    }
    EXPECT_GT(banked, 50);
}

TEST_F(ShippedTrack, EncodesAsCountThenPositionsUpsForwards) {
    const std::vector<uint8_t> bytes = zvtrack::EncodePath(*path_);
    const size_t n = path_->positions.size();
    ASSERT_EQ(bytes.size(), 4 + 36 * n);
    auto read = [&bytes](size_t offset) { return zvsim::ReadLeI32(&bytes[offset]); };
    EXPECT_EQ(read(0), static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            ASSERT_EQ(read(4 + 12 * i + 4 * c), path_->positions[i][c]);
            ASSERT_EQ(read(4 + 12 * n + 12 * i + 4 * c), path_->ups[i][c]);
            ASSERT_EQ(read(4 + 24 * n + 12 * i + 4 * c), path_->forwards[i][c]);
        }
    }
}

// A rounded square whose fitted straights must come out equal by symmetry.
TEST(TrackSampler, FitClosesASymmetricLoop) {
    const char* text =
        "spacing 5\nease curve 20\nease grade 40\n"
        "straight 90 fit length\nleft 90 radius 50\nstraight 100 fit length grade 4\n"
        "left 90 radius 50\nstraight 100\nleft 90 radius 50\nstraight 100 fit grade\n"
        "left 90 radius 50\nstraight 10\n";
    zvtrack::Description d;
    zvtrack::SampledPath path;
    std::string error;
    ASSERT_TRUE(zvtrack::ParseDescription(text, &d, &error)) << error;
    ASSERT_TRUE(zvtrack::SampleTrack(d, &path, &error)) << error;
    ASSERT_EQ(path.fitted.size(), 3u);
    // To the integration's accuracy, far below a 16.16 step.
    EXPECT_NEAR(path.fitted[0], 90.0, 1e-3);   // 100 - 10 of the closing straight
    EXPECT_NEAR(path.fitted[1], 100.0, 1e-3);
    EXPECT_NEAR(path.fitted[2], -4.0, 1e-4);   // climbs back down what it rose
    EXPECT_NEAR(path.minRadius, 50.0, 1e-6);
    // Before the last frame was overwritten the loop already met itself.
    const size_t n = path.positions.size();
    EXPECT_LT(Distance(path.positions[n - 2], path.positions[0]), 6.0);
}

struct BadDescription {
    const char* text;
    const char* message;  // part of the expected error
};

class TrackSamplerRefuses : public ::testing::TestWithParam<BadDescription> {};

TEST_P(TrackSamplerRefuses, WithAMessage) {
    zvtrack::Description d;
    zvtrack::SampledPath path;
    std::string error;
    const bool ok = zvtrack::ParseDescription(GetParam().text, &d, &error) &&
                    zvtrack::SampleTrack(d, &path, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackSamplerRefuses,
    ::testing::Values(
        BadDescription{"straight 10\nzigzag 4\n", "line 2: unknown piece 'zigzag'"},
        BadDescription{"left 90 radius wide\n", "line 1: 'radius' needs a number"},
        BadDescription{"left 90\n", "a turn is 'left ANGLE radius R'"},
        BadDescription{"straight 10 bank 4\n", "line 1: unexpected 'bank'"},
        BadDescription{"left 90 radius 50 fit length\n", "unexpected 'fit'"},
        BadDescription{"# nothing\n", "no pieces"},
        BadDescription{"ease wobble 30\n", "line 1: ease takes 'curve', 'bank' or 'grade'"},
        BadDescription{"straight 50 fit length\nleft 180 radius 50\nstraight 50 fit length\n"
                       "left 170 radius 50 fit grade\n",
                       "add up to"},
        BadDescription{"straight 50 fit length\nleft 180 radius 50\nstraight 50\n"
                       "left 180 radius 50\n",
                       "exactly three fit values"},
        // Both fitted straights run east-west: nothing can close the north-south gap.
        BadDescription{"straight 50 fit length\nleft 180 radius 50\nstraight 50 fit length\n"
                       "left 90 radius 60\nleft 90 radius 40 fit grade\nstraight 30\n",
                       "cannot close"},
        // A loop that must start inside a turn.
        BadDescription{"left 90 radius 50\nstraight 100 fit length\nleft 90 radius 50\n"
                       "straight 100 fit length\nleft 90 radius 50\nstraight 100 fit grade\n"
                       "left 90 radius 50\nstraight 100\n",
                       "level straight"}));

}  // namespace
