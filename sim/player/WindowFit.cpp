// SPDX-License-Identifier: MIT
// Window geometry in whole numbers.
#include "sim/player/WindowFit.h"

#include <algorithm>
#include <cstdint>

namespace zvsim {

// Works out in whole pixels how far a picture can be enlarged on the desktop, where its window
// goes, and where the picture sits inside a window, keeping no state between calls.
WindowFrame TypicalFrame() {
    WindowFrame frame;
    frame.left = frame.right = frame.bottom = 4;
    frame.top = 32;
    return frame;
}

int FitScale(int w, int h, int requested, int usableW, int usableH, int frameW, int frameH) {
    if (w <= 0 || h <= 0) return 1;
    // The larger quotient is only a starting point for the search below: 240 x 320 in 1000 x 700
    // without a frame starts at 4 and steps down to 2.
    if (requested <= 0) requested = std::max(usableW / w, usableH / h);
    for (int scale = requested; scale > 1; --scale) {
        if (w * scale + frameW <= usableW && h * scale + frameH <= usableH) return scale;
    }
    return 1;
}

PictureRect PlaceWindow(int w, int h, int x, int y, int usableW, int usableH,
                        const WindowFrame& frame) {
    PictureRect rect;
    rect.w = w;
    rect.h = h;
    const int outerW = w + frame.left + frame.right;
    const int outerH = h + frame.top + frame.bottom;
    // A window too big for the area gets margin 0, so its frame starts at x and the excess runs
    // off the right.
    rect.x = x + std::max(0, (usableW - outerW) / 2) + frame.left;
    rect.y = y + std::max(0, (usableH - outerH) / 2) + frame.top;
    return rect;
}

PictureRect PlacePicture(int w, int h, int areaW, int areaH) {
    PictureRect rect;
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return rect;
    const int whole = std::min(areaW / w, areaH / h);
    if (whole >= 1) {
        rect.w = w * whole;
        rect.h = h * whole;
    } else if (static_cast<int64_t>(areaW) * h <= static_cast<int64_t>(areaH) * w) {
        // Narrower than the picture's aspect: full width, bars above and below.
        rect.w = areaW;
        // 240 x 320 in 100 x 200 gives 100 x 133; the minimum of 1 keeps a very flat picture from
        // vanishing.
        rect.h = std::max(1, static_cast<int>(static_cast<int64_t>(areaW) * h / w));
    } else {
        rect.h = areaH;
        rect.w = std::max(1, static_cast<int>(static_cast<int64_t>(areaH) * w / h));
    }
    rect.x = (areaW - rect.w) / 2;
    rect.y = (areaH - rect.h) / 2;
    return rect;
}

}  // namespace zvsim
