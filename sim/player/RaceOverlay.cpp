// SPDX-License-Identifier: MIT
// The race overlay's layout. The module's HUD keeps the bottom row (clock, lap counter,
// speed), the throttle bar on the left edge and the speed bar on the right; the overlay
// keeps to the strip along the top between them while racing, to the right half of the
// finish screen (the result picture is on the left, the finish time below) and to the
// dark left of the title's car.
#include "sim/player/RaceOverlay.h"

#include <algorithm>

#include "sim/player/Overlay.h"

namespace zvsim {
namespace {

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kAhead{90, 235, 100};
constexpr Colour kBehind{255, 85, 70};
constexpr Colour kGold{255, 214, 90};
constexpr Colour kGrey{200, 200, 200};
constexpr Colour kRibbon{11, 15, 34};   // the win picture's panel behind its ribbon

class Painter {
public:
    Painter(uint8_t* rgb, int w, int h)
        : rgb_(rgb), w_(w), h_(h), unit_(std::max(1, std::min(w / 320, h / 240))) {}

    int Unit() const { return unit_; }
    int Width() const { return w_; }
    // Text at (x, y) in 320 x 240 units, font scale `size` (1: 7 units high).
    void Text(int x, int y, const std::string& text, Colour c, int size = 1) const {
        DrawText(rgb_, w_, h_, x * unit_, y * unit_, text, size * unit_, c.r, c.g, c.b);
    }
    void Centred(int y, const std::string& text, Colour c, int size = 1) const {
        const int x = (w_ - TextWidth(text, size * unit_)) / 2;
        DrawText(rgb_, w_, h_, x, y * unit_, text, size * unit_, c.r, c.g, c.b);
    }
    // Right edge at x units.
    void RightAligned(int x, int y, const std::string& text, Colour c, int size = 1) const {
        const int left = x * unit_ - TextWidth(text, size * unit_);
        DrawText(rgb_, w_, h_, left, y * unit_, text, size * unit_, c.r, c.g, c.b);
    }
    // Pixel coordinates, for what follows the module's stretched HUD.
    void Fill(int x0, int y0, int x1, int y1, Colour c) const {
        FillBox(rgb_, w_, h_, x0, y0, x1, y1, c.r, c.g, c.b);
    }
    void TextAt(int x, int y, const std::string& text, Colour c) const {
        DrawText(rgb_, w_, h_, x, y, text, unit_, c.r, c.g, c.b);
    }
    void Dark(int x0, int y0, int x1, int y1) const {
        DarkenBox(rgb_, w_, h_, x0 * unit_, y0 * unit_, x1 * unit_, y1 * unit_);
    }
    // Units across the whole picture (wider screens give more than 320).
    int Across() const { return w_ / unit_; }

private:
    uint8_t* rgb_;
    int w_, h_, unit_;
};

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void DrawRacing(const Painter& p, const RaceFeed& feed, uint32_t frame) {
    if (feed.HasGap()) {
        const int32_t gap = feed.Gap();
        p.Centred(3, FormatGap(gap), gap <= 0 ? kAhead : kBehind, 2);
    }
    const std::vector<int32_t>& laps = feed.Laps();
    for (size_t i = 0; i < laps.size(); ++i) {
        const bool best = static_cast<int>(i) == feed.BestLap() && laps.size() > 1;
        p.Text(14, 14 + 10 * static_cast<int>(i),
               "L" + std::to_string(i + 1) + " " + FormatRaceTime(laps[i]) + (best ? " *" : ""),
               best ? kGold : kWhite);
    }
    if (!laps.empty() && feed.LapEndedFrame() != 0 && frame >= feed.LapEndedFrame() &&
        frame - feed.LapEndedFrame() < kLapShownFrames &&
        static_cast<int>(laps.size()) < feed.Status().lapCount) {
        const bool best = static_cast<int>(laps.size()) - 1 == feed.BestLap() && laps.size() > 1;
        p.Centred(26, "LAP " + std::to_string(laps.size()) + "  " + FormatRaceTime(laps.back()) +
                          (best ? "  BEST" : ""),
                  best ? kGold : kWhite);
    }
}

void DrawResults(const Painter& p, const RaceFeed& feed, const std::string& againKey) {
    const RaceResult& result = feed.Result();
    const std::vector<int32_t>& laps = feed.Laps();
    const int right = p.Across() - 6;
    const int left = right - 150;
    const int rows = 5 + static_cast<int>(laps.size()) + (result.carFinished ? 1 : 0);
    const int top = 62;
    p.Dark(left, top, right, top + 8 + 10 * rows);
    int y = top + 5;
    const int x = left + 6;
    if (result.carFinished) {
        p.Text(x, y, "YOUR TIME", kGrey);
        p.RightAligned(right - 6, y, FormatRaceTime(result.yourTime), kWhite);
    } else {
        // The finish screen's time: the clock of the frame the ghost crossed in.
        p.Text(x, y, "GHOST WINS", kBehind);
        p.RightAligned(right - 6, y, FormatRaceTime(result.ghostTime), kWhite);
    }
    y += 10;
    if (!result.carFinished) {
        p.Text(x, y, "YOUR GAP", kGrey);
        p.RightAligned(right - 6, y, FormatGap(result.margin),
                       result.margin > 0 ? kBehind : result.margin < 0 ? kAhead : kWhite);
        y += 10;
    }
    y += 3;
    for (size_t i = 0; i < laps.size(); ++i) {
        const bool best = static_cast<int>(i) == feed.BestLap();
        p.Text(x, y, "LAP " + std::to_string(i + 1), best ? kGold : kGrey);
        p.RightAligned(right - 6, y, FormatRaceTime(laps[i]) + (best ? " *" : "  "),
                       best ? kGold : kWhite);
        y += 10;
    }
    if (feed.BestLap() >= 0) {
        p.Text(x, y, "BEST LAP", kGrey);
        p.RightAligned(right - 6, y,
                       FormatRaceTime(laps[static_cast<size_t>(feed.BestLap())]) + "  ", kGold);
        y += 10;
    }
    y += 3;
    switch (result.outcome) {
        case RaceOutcome::kGhostBeaten:
            p.Text(x, y, "GHOST BEATEN BY " + FormatGap(result.margin).substr(1), kAhead);
            break;
        case RaceOutcome::kFirstRecord:
            p.Text(x, y, "FIRST RECORD SAVED", kGold);
            break;
        case RaceOutcome::kNotSaved:
            p.Text(x, y, "RECORD NOT SAVED", kBehind);
            break;
        case RaceOutcome::kGhostWon:
            p.Text(x, y, "NO RECORD: GHOST FIRST", kGrey);
            break;
        case RaceOutcome::kNone:
            break;
    }
    y += 13;
    p.Text(x, y, Upper(againKey) + ": RACE AGAIN", kWhite);
}

// The win picture's ribbon says "GHOST BEATEN" whoever raced; with no ghost that is
// untrue, so the ribbon gets the panel's own navy and the truth. The module stretches its
// HUD over the whole screen: the ribbon is at (70, 62)-(150, 75) of 320 x 240 at any size.
void DrawWinRibbon(const Painter& p, int h, const RaceFeed& feed) {
    const RaceStatus& status = feed.Status();
    if (status.winner != RaceWinner::kCar || status.ghostRuns != 0) return;
    const int w = p.Width();
    const int x0 = w * 70 / 320, x1 = w * 150 / 320, y0 = h * 62 / 240, y1 = h * 75 / 240;
    p.Fill(x0, y0, x1, y1, kRibbon);
    const std::string text =
        feed.Result().outcome == RaceOutcome::kFirstRecord ? "FIRST RECORD" : "NO GHOST";
    const int scale = p.Unit();
    p.TextAt((x0 + x1 - TextWidth(text, scale)) / 2, (y0 + y1 - 7 * scale) / 2, text, kWhite);
}

void DrawTitleBest(const Painter& p, const BestOnRecord& best) {
    if (!best.known) return;
    const int rows = 1 + static_cast<int>(best.laps.size());
    const int top = 148;
    p.Dark(4, top, 90, top + 6 + 10 * rows);
    p.Text(8, top + 4, (best.finishScreen ? "BEST " : "LINE ") + FormatRaceTime(best.finish), kGold);
    for (size_t i = 0; i < best.laps.size(); ++i) {
        p.Text(8, top + 14 + 10 * static_cast<int>(i),
               "LAP " + std::to_string(i + 1) + " " + FormatRaceTime(best.laps[i]), kWhite);
    }
}

}  // namespace

void DrawRaceOverlay(uint8_t* rgb, int w, int h, const RaceOverlayView& view) {
    const Painter p(rgb, w, h);
    if (view.feed) {
        switch (view.feed->State()) {
            case RaceState::kTitle:
                DrawTitleBest(p, view.best);
                break;
            case RaceState::kCountdown:
                break;
            case RaceState::kRacing:
                DrawRacing(p, *view.feed, view.frame);
                break;
            case RaceState::kFinished:
                DrawWinRibbon(p, h, *view.feed);
                DrawResults(p, *view.feed, view.againKey);
                break;
        }
    }
    if (view.muted) p.RightAligned(p.Across() - 40, 3, "MUTED", kGrey);
}

}  // namespace zvsim
