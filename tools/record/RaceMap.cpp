// SPDX-License-Identifier: MIT
// Racing line, speeds and lap ends of a record on the track map (see RaceMap.h).
#include "common/LittleEndian.h"
#include "tools/record/RaceMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/images/TrackMap.h"

namespace zvrecord {

namespace {

using zvsim::ReadLeI32;

// One recorded crossing: where (world) and when (seconds).
struct Crossing {
    zvimg::Vec3d at;
    double time = 0;
    int lap = 0;
};

const zvimg::Color kLapColors[kLaps] = {zvimg::Hex(0xffffff), zvimg::Hex(0xffd23a), zvimg::Hex(0xff7ac8)};

}  // namespace

bool WriteRaceMap(const std::string& title, const std::vector<uint8_t>& record, const Report& report,
                  const std::vector<uint8_t>& path, const std::string& outFile, std::string* error) {
    std::vector<zvimg::PathFrame> frames;
    std::string reason;
    if (!zvimg::DecodePath(path.data(), path.size(), &frames, &reason)) {
        *error = "track path: " + reason;
        return false;
    }
    const int32_t n = report.segments;
    if (static_cast<int32_t>(frames.size()) != n) {
        *error = "the record is of a track of " + std::to_string(n) + " frames, the track has " +
                 std::to_string(frames.size());
        return false;
    }
    zvimg::Font font;
    if (!font.Load(zvimg::kSansBoldFont)) {
        *error = font.Error();
        return false;
    }
    const int32_t k = report.count;
    const uint8_t* times = record.data() + 4;
    const uint8_t* xs = times + 4 * k;
    const uint8_t* ys = xs + 4 * k;

    zvimg::TrackMap map(frames, zvimg::kMapWidth, zvimg::kMapHeight, zvimg::kMapPanelWidth);
    map.DrawRoad();

    // The crossings in race order: the start (centre of the line, time 0), then every
    // recorded element; each lap's closing element is never recorded and is skipped.
    std::vector<Crossing> line;
    line.push_back(Crossing{map.FramePoint(0, 0, 0), 0.0, 0});
    for (int32_t e = 1; e <= kLaps * n; ++e) {
        if (e % n == n - 1) continue;
        const double x = ReadLeI32(xs + 4 * e) / 65536.0, y = ReadLeI32(ys + 4 * e) / 65536.0;
        line.push_back(Crossing{map.FramePoint(static_cast<size_t>(e % n), x, y),
                                ReadLeI32(times + 4 * e) / 65536.0, std::min(kLaps - 1, (e - 1) / n)});
    }
    // Speed over each piece of line, km/h; a piece without time keeps the one before.
    std::vector<double> speeds;
    double speed = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const zvimg::Vec3d& a = line[i].at;
        const zvimg::Vec3d& b = line[i + 1].at;
        const double dt = line[i + 1].time - line[i].time;
        const double d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                   (b.z - a.z) * (b.z - a.z));
        if (dt > 1e-6) speed = d / dt * 3.6;
        speeds.push_back(speed);
    }
    // The scale runs from the slowest twentieth of the race (the start's few metres
    // would otherwise flatten every corner into one colour) to the top speed.
    std::vector<double> sorted = speeds;
    std::sort(sorted.begin(), sorted.end());
    const double slow = sorted[sorted.size() / 20];
    const double fast = sorted.back();
    std::vector<zvimg::Vec3d> points;
    std::vector<zvimg::Color> colors;
    for (size_t i = 0; i < line.size(); ++i) {
        points.push_back(line[i].at);
        if (i < speeds.size()) {
            colors.push_back(zvimg::RampColor((speeds[i] - slow) / std::max(1.0, fast - slow)));
        }
    }
    map.DrawLine(points, colors, 3.0f);

    // Lap ends: all on the start line, so each marker stands out past the right-hand
    // wall with a leader to the point where the car crossed.
    const double metresPerPixel = 1.0 / map.Scale();
    for (int lap = 0; lap < kLaps; ++lap) {
        const int32_t e = (lap + 1) * n;
        const double x = ReadLeI32(xs + 4 * e) / 65536.0;
        const zvimg::Vec3d crossed = map.FramePoint(0, x, 0);
        const zvimg::Vec3d marker = map.FramePoint(0, 8.0 + (22.0 + 28.0 * lap) * metresPerPixel, 0);
        map.DrawLine({crossed, marker}, {kLapColors[lap]}, 1.5f);
        map.DrawMarker(marker, font, std::to_string(lap + 1), kLapColors[lap]);
    }

    // The panel: the file, the times, the speed scale.
    const float px = static_cast<float>(map.PanelX()) + 28.0f;
    float y = map.DrawHeading(font, "RACE MAP", title);
    for (int lap = 0; lap < kLaps; ++lap) {
        map.DrawText(font, "lap " + std::to_string(lap + 1), 22.0f, px, y, kLapColors[lap]);
        map.DrawText(font, FormatTime(report.lapTimes[static_cast<size_t>(lap)]), 22.0f, px + 110.0f, y,
                     zvimg::Hex(0xffffff));
        y += 36.0f;
    }
    y += 8.0f;
    map.DrawText(font, "finish", 26.0f, px, y, zvimg::Hex(0xffffff));
    map.DrawText(font, FormatTime(report.finish), 26.0f, px + 110.0f, y, zvimg::Hex(0xffffff));
    y += 60.0f;
    map.DrawText(font, "speed, km/h", 16.0f, px, y, zvimg::Hex(0xb8a8d8));
    y += 14.0f;
    char low[32], high[32];
    std::snprintf(low, sizeof low, "%.0f", slow);
    std::snprintf(high, sizeof high, "%.0f", fast);
    map.DrawRampBar(font, px, y, 22.0f, 200.0f, std::string(low) + " and below", high);

    return zvimg::WritePicture(outFile, map.Picture(), zvimg::Channels::kRgb, error);
}

}  // namespace zvrecord
