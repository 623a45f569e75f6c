// SPDX-License-Identifier: MIT
// The PNG texture path: DecodePngTexture over any bytes, with a GL that reads every
// pixel it is handed. A texture or 0, never a read past the input or the pixels,
// and nothing left on the module heap.
#include <cstdio>
#include <cstdlib>

#include "assets/Texture.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvfuzz::InstallHelpers();
    zvfuzz::InstallPixelGL(true);
    const long before = zvfuzz::LiveBlocks();
    // An exact copy, so the sanitizers see a read past the end of the input.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    for (size_t i = 0; i < size; ++i) copy[i] = data[i];
    DecodePngTexture(copy, static_cast<uint32_t>(size));
    std::free(copy);
    if (zvfuzz::LiveBlocks() != before) {
        std::fprintf(stderr, "fuzz_png: module heap blocks left by a decode\n");
        std::abort();
    }
    zvfuzz::InstallPixelGL(false);
    return 0;
}
