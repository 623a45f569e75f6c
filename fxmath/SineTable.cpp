// SPDX-License-Identifier: MIT
// The quarter-wave sine table and what reads it. The table is copied from literal
// raw values, so filling it needs no floating point and gives the same bits on
// every build; entry 127 is 1.0 rather than sin(127*pi/256) so that CosFx(0) is
// exactly 1.0.
#include "fxmath/SineTable.h"

namespace {

constexpr Fixed kTwoPi = 411775;           // 6.28319: period used to wrap angles
constexpr Fixed kFourthQuadrant = 308811;  // 20 raw below 3*pi/2
constexpr Fixed kPi = 205887;              // 3.14159
constexpr Fixed kThirdQuadrant = 205867;   // 20 raw below pi
constexpr Fixed kHalfPi = 102944;          // 1.57080: one quadrant
constexpr Fixed kSecondQuadrant = 102924;  // 20 raw below pi/2
constexpr Fixed kEntriesPerQuadrant = 8388608;  // 128.0
constexpr Fixed kDegreesToRadians = 1144;       // 0.0174560546875, nearest to pi/180

// round(sin(k*pi/256) * 65536) for k = 0..126, then 1.0.
constexpr Fixed kQuarterWave[128] = {
    0,     804,   1608,  2412,  3216,  4019,  4821,  5623,
    6424,  7224,  8022,  8820,  9616,  10411, 11204, 11996,
    12785, 13573, 14359, 15143, 15924, 16703, 17479, 18253,
    19024, 19792, 20557, 21320, 22078, 22834, 23586, 24335,
    25080, 25821, 26558, 27291, 28020, 28745, 29466, 30182,
    30893, 31600, 32303, 33000, 33692, 34380, 35062, 35738,
    36410, 37076, 37736, 38391, 39040, 39683, 40320, 40951,
    41576, 42194, 42806, 43412, 44011, 44604, 45190, 45769,
    46341, 46906, 47464, 48015, 48559, 49095, 49624, 50146,
    50660, 51166, 51665, 52156, 52639, 53114, 53581, 54040,
    54491, 54934, 55368, 55794, 56212, 56621, 57022, 57414,
    57798, 58172, 58538, 58896, 59244, 59583, 59914, 60235,
    60547, 60851, 61145, 61429, 61705, 61971, 62228, 62476,
    62714, 62943, 63162, 63372, 63572, 63763, 63944, 64115,
    64277, 64429, 64571, 64704, 64827, 64940, 65043, 65137,
    65220, 65294, 65358, 65413, 65457, 65492, 65516, 65536,
};

}  // namespace

void SineTable::Fill() {
    for (int k = 0; k < 128; ++k) entry[k] = kQuarterWave[k];
}

Fixed SineTable::SinFx(Fixed angle) const {
    while (angle < 0) angle = AddFx(angle, kTwoPi);
    while (angle > kTwoPi) angle = SubFx(angle, kTwoPi);

    Fixed d;
    bool negative;
    if (angle > kFourthQuadrant) {
        d = SubFx(kTwoPi, angle);
        negative = true;
    } else if (angle > kThirdQuadrant) {
        d = SubFx(angle, kPi);  // just below pi this is negative and reads entry 0
        negative = true;
    } else if (angle > kSecondQuadrant) {
        d = SubFx(kPi, angle);
        negative = false;
    } else {
        d = angle;
        negative = false;
    }

    int32_t index = MulFx(DivFx(d, kHalfPi), kEntriesPerQuadrant) >> 16;
    if (index < 0) index = 0;
    if (index > 127) index = 127;
    return negative ? NegFx(entry[index]) : entry[index];
}

Fixed SineTable::CosFx(Fixed angle) const { return SinFx(SubFx(kHalfPi, angle)); }

Matrix3& SineTable::AxisRotation(Matrix3& out, Fixed angleDegrees, Fixed x, Fixed y,
                                 Fixed z) const {
    const Fixed r = MulFx(angleDegrees, kDegreesToRadians);
    const Fixed s = SinFx(r);
    const Fixed k = CosFx(r);
    const Fixed t = SubFx(kFixedOne, k);

    const Fixed txx = MulFx(t, MulFx(x, x));
    const Fixed tyy = MulFx(t, MulFx(y, y));
    const Fixed tzz = MulFx(t, MulFx(z, z));
    const Fixed txy = MulFx(t, MulFx(x, y));
    const Fixed txz = MulFx(t, MulFx(x, z));
    const Fixed tyz = MulFx(t, MulFx(y, z));
    const Fixed xs = MulFx(x, s);
    const Fixed ys = MulFx(y, s);
    const Fixed zs = MulFx(z, s);

    out.Set(AddFx(k, txx), SubFx(txy, zs), AddFx(txz, ys),
            AddFx(txy, zs), AddFx(k, tyy), SubFx(tyz, xs),
            SubFx(txz, ys), AddFx(tyz, xs), AddFx(k, tzz));
    return out;
}
