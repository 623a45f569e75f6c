// SPDX-License-Identifier: MIT
// Window geometry, kept apart from SDL so it can be tested alone: the whole scale at
// which the device picture fits the usable desktop, and where the picture goes in a
// window or a full screen of any size (the largest whole multiple that fits, centred,
// with black bars; aspect-correct and smaller when not even one fits).
#pragma once

namespace zvsim {

struct PictureRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The window manager's decoration around a window's drawing area, in pixels.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What to allow for when the window manager has not said yet (it only does once the
// window is shown): thin sides and a title bar, as most desktops draw them.
WindowFrame TypicalFrame();

// The largest scale from 1 to requested at which a w x h picture, plus the frame
// (frameW, frameH) the desktop adds around a window, fits in usableW x usableH; with
// requested 0 (none asked for) the largest that fits at all. 1 when none fits (the
// window then starts at the device size).
int FitScale(int w, int h, int requested, int usableW, int usableH, int frameW = 0,
             int frameH = 0);

// Where a window whose drawing area is w x h goes so that it and its frame sit in the
// middle of the usable area (x, y, usableW x usableH on the desktop). Returns the drawing
// area's top left corner; never left of or above the usable area's.
PictureRect PlaceWindow(int w, int h, int x, int y, int usableW, int usableH,
                        const WindowFrame& frame);

// Where a w x h picture is drawn in an areaW x areaH window.
PictureRect PlacePicture(int w, int h, int areaW, int areaH);

}  // namespace zvsim
