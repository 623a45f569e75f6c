// The exported fixed-point helpers on plain arrays of three Fixed: full 64-bit
// products, one shift at the end.
#include "fxmath/Fixed.h"

namespace {

Fixed Low32(int64_t value) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

extern "C" Fixed xxgluSqrtFx(Fixed x) {
    // Digit by digit, two bits a step, on the raw value; then rounded to nearest.
    int32_t root = 0;
    int32_t rem = x;
    for (int32_t bit = 0x40000000; bit != 0; bit >>= 2) {
        if (root + bit <= rem) {
            rem -= root + bit;
            root = (root >> 1) | bit;
        } else {
            root >>= 1;
        }
    }
    if (root < rem) ++root;
    return root << 8;
}

extern "C" void xxgluCrossFx(Fixed out[3], const Fixed a[3], const Fixed b[3]) {
    out[0] = Low32((int64_t{a[1]} * b[2] - int64_t{a[2]} * b[1]) >> 16);
    out[1] = Low32((int64_t{a[2]} * b[0] - int64_t{a[0]} * b[2]) >> 16);
    out[2] = Low32((int64_t{a[0]} * b[1] - int64_t{a[1]} * b[0]) >> 16);
}

extern "C" Fixed xxgluUnitFx(const Fixed in[3], Fixed out[3]) {
    const Fixed x = in[0], y = in[1], z = in[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    const Fixed sq = Low32((int64_t{x} * x + int64_t{y} * y + int64_t{z} * z) >> 16);
    const Fixed len = xxgluSqrtFx(sq);
    if (len == 0) return 0;
    const Fixed inv = Low32((int64_t{1} << 32) / len);
    out[0] = Low32((int64_t{x} * inv) >> 16);
    out[1] = Low32((int64_t{y} * inv) >> 16);
    out[2] = Low32((int64_t{z} * inv) >> 16);
    return len;
}
