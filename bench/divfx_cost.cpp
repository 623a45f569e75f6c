// SPDX-License-Identifier: MIT
// zv_divfx_cost N: N calls of DivFx on the quotients a normalisation makes (components
// of about unit length by lengths of 0.5 to 2.0, either sign), for scripts/cross-figures,
// which counts the instructions of N = 0 and of N = 100000 under qemu-user or callgrind:
// the difference over N is the cost of one call, with the loop's few instructions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fxmath/Fixed.h"

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    Fixed a[256], b[256];
    uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        a[i] = static_cast<Fixed>(seed >> 15) - 65536;            // -1.0 to 1.0
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<Fixed>(32768 + (seed >> 17) % 98304);  // 0.5 to 2.0
        if (i & 1) b[i] = -b[i];
    }
    // volatile: every call happens, in order, and its result is used.
    volatile Fixed sink = 0;
    for (long i = 0; i < n; ++i) sink = DivFx(a[i & 255], b[(i * 7) & 255]);
    std::printf("%ld %d\n", n, static_cast<int>(sink));
    return 0;
}
