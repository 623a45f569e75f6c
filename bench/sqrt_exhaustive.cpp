// SPDX-License-Identifier: MIT
// zv_sqrt_exhaustive: checks xxgluSqrtFx against the plain digit-by-digit loop
// (one branch a step, every sum in 64 bits so an overflow would show) on every
// 32-bit input: all non-negative values, where the result matters, and all
// negative ones, which must give 0. Prints the count checked and the first
// mismatch, if any; exits 1 on a mismatch. Takes about a minute on 8 threads.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "fxmath/Fixed.h"

namespace {

struct Outcome {
    uint64_t checked = 0;
    uint64_t mismatches = 0;
    int64_t firstBad = -1;
    bool overflow = false;
};

// The reference loop: a branch per step, root + bit formed in 64 bits.
Fixed PlainSqrt(Fixed x, bool* overflow) {
    int64_t root = 0;
    int64_t rem = x;
    for (int64_t bit = 0x40000000; bit != 0; bit >>= 2) {
        const int64_t trial = root + bit;
        if (trial > INT32_MAX) *overflow = true;
        if (trial <= rem) {
            rem -= trial;
            root = (root >> 1) | bit;
        } else {
            root >>= 1;
        }
    }
    if (root < rem) ++root;
    return static_cast<Fixed>(root << 8);
}

void CheckRange(int64_t first, int64_t last, Outcome* out) {
    for (int64_t n = first; n <= last; ++n) {
        const Fixed x = static_cast<Fixed>(n);
        const Fixed expected = PlainSqrt(x, &out->overflow);
        if (xxgluSqrtFx(x) != expected || (n < 0 && expected != 0)) {
            if (out->mismatches == 0) out->firstBad = n;
            ++out->mismatches;
        }
        ++out->checked;
    }
}

}  // namespace

int main() {
    const unsigned threads = 8;
    const int64_t lo = INT32_MIN, hi = INT32_MAX;
    const int64_t span = (hi - lo + 1) / threads;
    std::vector<Outcome> outcomes(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        const int64_t first = lo + span * t;
        const int64_t last = t + 1 == threads ? hi : first + span - 1;
        workers.emplace_back(CheckRange, first, last, &outcomes[t]);
    }
    for (std::thread& w : workers) w.join();

    Outcome total;
    for (const Outcome& o : outcomes) {
        total.checked += o.checked;
        if (o.mismatches != 0 && total.mismatches == 0) total.firstBad = o.firstBad;
        total.mismatches += o.mismatches;
        total.overflow = total.overflow || o.overflow;
    }
    std::printf("zv_sqrt_exhaustive: %" PRIu64 " inputs checked (%" PRIu64
                " non-negative), %" PRIu64 " mismatches\n",
                total.checked, uint64_t{hi} + 1, total.mismatches);
    if (total.mismatches != 0) {
        std::printf("zv_sqrt_exhaustive: first mismatch at raw %" PRId64 "\n", total.firstBad);
    }
    std::printf("zv_sqrt_exhaustive: root + bit %s 2^31 - 1\n",
                total.overflow ? "EXCEEDED" : "never exceeded");
    return total.mismatches == 0 && !total.overflow ? 0 : 1;
}
