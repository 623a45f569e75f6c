// SPDX-License-Identifier: MIT
// zv_divide_exhaustive: checks the reciprocal that the 32-bit cores' DivFx estimates with
// on every divisor with its top bit set (every divisor is one of those, shifted): never
// above 2^32 / d, so a quotient's estimate is never above the quotient, and at most 4
// units below it, so the correction is short. With that, the narrow DivFx is exact for
// every dividend (tests/unit/fxmath/NarrowDivideTest.cpp checks the arithmetic around
// it). Prints the count checked and the first divisor out of bounds; exits 1 on one.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "fxmath/Fixed.h"

namespace {

typedef unsigned __int128 Wide;

struct Outcome {
    uint64_t checked = 0;
    uint64_t bad = 0;
    uint64_t firstBad = 0;
    uint32_t worstBelow = 0;
};

void CheckRange(uint64_t first, uint64_t last, Outcome* out) {
    const Wide limit = Wide{1} << 64;
    for (uint64_t d = first; d <= last; ++d) {
        const uint32_t v = fxdivide::Reciprocal(static_cast<uint32_t>(d));
        const Wide low = ((Wide{1} << 32) + v) * d;
        // How far below floor(2^64 / d) - 2^32 it is.
        uint32_t below = 0;
        while (below <= 5 && low + (below + 1) * Wide{d} <= limit) ++below;
        if (low > limit || below > 4) {
            if (out->bad == 0) out->firstBad = d;
            ++out->bad;
        }
        if (below > out->worstBelow) out->worstBelow = below;
        ++out->checked;
    }
}

}  // namespace

int main() {
    unsigned threads = std::thread::hardware_concurrency();
    if (threads == 0 || threads > 8) threads = 8;
    const uint64_t lo = 0x80000000u, hi = 0xFFFFFFFFu;
    const uint64_t span = (hi - lo + 1) / threads;
    std::vector<Outcome> outcomes(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t first = lo + span * t;
        const uint64_t last = t + 1 == threads ? hi : first + span - 1;
        workers.emplace_back(CheckRange, first, last, &outcomes[t]);
    }
    for (std::thread& w : workers) w.join();
    Outcome total;
    for (const Outcome& o : outcomes) {
        total.checked += o.checked;
        if (o.bad != 0 && total.bad == 0) total.firstBad = o.firstBad;
        total.bad += o.bad;
        if (o.worstBelow > total.worstBelow) total.worstBelow = o.worstBelow;
    }
    std::printf("zv_divide_exhaustive: %" PRIu64 " divisors checked, %" PRIu64
                " out of bounds, the reciprocal at most %u below floor(2^64 / d) - 2^32\n",
                total.checked, total.bad, total.worstBelow);
    if (total.bad != 0) {
        std::printf("zv_divide_exhaustive: first divisor out of bounds: 0x%" PRIx64 "\n", total.firstBad);
    }
    return total.bad == 0 ? 0 : 1;
}
