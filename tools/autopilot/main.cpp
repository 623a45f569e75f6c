// SPDX-License-Identifier: MIT
// zorvane-autopilot: drives the real game (the module linked in, on the simulator's
// services and virtual clock) for three laps and writes the run as a key script, the
// demo that `zorvane --demo` replays. It prints the finish the screen shows, the lap
// times and the frames, and counts the frames the car touched a wall.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AEETypes.h"
#include "race/RaceScene.h"
#include "common/FileOutput.h"
#include "sim/handset/KeyScript.h"
#include "sim/files/GameFiles.h"
#include "tools/autopilot/Harness.h"
#include "tools/autopilot/Pilot.h"

namespace {

// A race that has not finished by then is a pilot that lost its way.
constexpr uint32_t kFrameLimit = 30000;

// How long the title stays up before select, as a player would look at it.
constexpr double kTitleSeconds = 1.5;

// The help text, its defaults taken from where they are set.
std::string Usage() {
    const zvpilot::PilotParams d;
    char text[1600];
    std::snprintf(text, sizeof text,
        "usage: zorvane-autopilot [options]\n"
        "  --out FILE         write the key script here (default: demo.keys)\n"
        "  --app-dir DIR      the game's app folder (default: app/ beside this program)\n"
        "  --data-dir DIR     data folder of the run (default: a fresh one, removed after)\n"
        "  --title S          show the title S seconds before select (default %g)\n"
        "  --line-width M     racing line at most M from the centre line (default %g)\n"
        "  --line-gain K      how steeply the car heads back to the line (default %g)\n"
        "  --settle-time S    seconds to take out a heading error (default %g)\n"
        "  --turn-margin F    share of the steering rate the speed plan uses (default %g)\n"
        "  --brake-decel A    braking the speed plan counts on, m/s^2 (default %g)\n"
        "  --clean            fail, writing nothing, when the car touches a wall\n"
        "  --trace FROM:TO    print what the pilot sees in these frames\n"
        "  --quiet            print only the summary line\n",
        kTitleSeconds, d.lineHalfWidth, d.lineGain, d.settleTime, d.turnMargin, d.brakeDecel);
    return text;
}

// The HUD's finish text m:ss:mmm, computed as the game computes it.
std::string HudTime(int32_t raw) {
    const int64_t t = raw;
    const int64_t minutes = (t * 65536 / 3932160) >> 16;      // DivFx(t, 60.0)
    const int64_t seconds = (t >> 16) % 60;
    const int64_t millis = ((t * 65536000) >> 32) % 1000;     // MulFx(t, 1000.0)
    char text[32];
    std::snprintf(text, sizeof text, "%c:%lld%lld:%lld%lld%lld", static_cast<char>('0' + minutes),
                  static_cast<long long>(seconds / 10), static_cast<long long>(seconds % 10),
                  static_cast<long long>(millis / 100), static_cast<long long>(millis % 100 / 10),
                  static_cast<long long>(millis % 10));
    return text;
}

std::string Seconds(int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", raw / 65536.0);
    return text;
}

bool ParseDouble(const char* text, double* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

void Emit(const zvpilot::Keys& was, const zvpilot::Keys& now, uint32_t frame,
          std::vector<zvsim::KeyEvent>* out) {
    const struct {
        bool before, after;
        uint16_t code;
    } keys[] = {{was.select, now.select, AVK_SELECT}, {was.up, now.up, AVK_UP},
                {was.down, now.down, AVK_DOWN},       {was.left, now.left, AVK_LEFT},
                {was.right, now.right, AVK_RIGHT}};
    for (const auto& key : keys) {  // releases first: a key never goes down twice
        if (key.before && !key.after) out->push_back({frame, false, key.code});
    }
    for (const auto& key : keys) {
        if (!key.before && key.after) out->push_back({frame, true, key.code});
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string outFile = "demo.keys";
    std::string appDir = zvsim::LocateGameFiles(zvsim::ProgramDir(argv[0])).appDir;
    std::string dataDir;
    bool quiet = false;
    bool clean = false;
    uint32_t traceFrom = 1, traceTo = 0;
    double titleSeconds = kTitleSeconds;
    zvpilot::PilotParams params;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double* number = nullptr;
        if (arg == "--line-width") number = &params.lineHalfWidth;
        if (arg == "--line-gain") number = &params.lineGain;
        if (arg == "--settle-time") number = &params.settleTime;
        if (arg == "--turn-margin") number = &params.turnMargin;
        if (arg == "--brake-decel") number = &params.brakeDecel;
        if (arg == "--title") number = &titleSeconds;
        if (number && hasValue) {
            if (!ParseDouble(argv[++i], number)) {
                std::fprintf(stderr, "zorvane-autopilot: %s: not a number: %s\n", arg.c_str(),
                             argv[i]);
                return 2;
            }
        } else if (arg == "--out" && hasValue) {
            outFile = argv[++i];
        } else if (arg == "--app-dir" && hasValue) {
            appDir = argv[++i];
        } else if (arg == "--data-dir" && hasValue) {
            dataDir = argv[++i];
        } else if (arg == "--trace" && hasValue) {
            if (std::sscanf(argv[++i], "%u:%u", &traceFrom, &traceTo) != 2) {
                std::fprintf(stderr, "zorvane-autopilot: --trace FROM:TO\n");
                return 2;
            }
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--clean") {
            clean = true;
        } else if (arg == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zorvane-autopilot: unknown or incomplete option %s\n%s",
                         arg.c_str(), Usage().c_str());
            return 2;
        }
    }
    // Without a record there is no ghost: the run is the player's alone.
    bool freshData = false;
    if (dataDir.empty()) {
        char pattern[] = "/tmp/zorvane-autopilot-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("zorvane-autopilot: cannot make a data folder");
            return 1;
        }
        dataDir = pattern;
        freshData = true;
    }

    const uint32_t titleFrames = static_cast<uint32_t>(titleSeconds * 1000.0 / zvsim::kFrameMs) + 1;
    zvpilot::Harness harness;
    std::string error;
    if (!harness.Init(appDir, dataDir, &error)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    RaceScene& scene = *harness.Scene();
    zvpilot::Pilot pilot(params);
    pilot.Prepare(scene);

    std::vector<zvsim::KeyEvent> script;
    zvpilot::Keys held;
    uint32_t finishFrame = 0, firstRacingFrame = 0, wallFrames = 0, brakeFrames = 0;
    uint32_t endFrame = 0;
    bool touching = false;
    uint32_t touches = 0;
    std::vector<uint32_t> lapFrames;
    while (harness.Frames() < kFrameLimit) {
        const uint32_t frame = harness.Frames() + 1;
        // The title stays up a moment before select, as a player would see it.
        zvpilot::Keys wanted = finishFrame ? zvpilot::Keys{} : pilot.Decide(scene);
        if (frame < titleFrames) wanted = zvpilot::Keys{};
        std::vector<zvsim::KeyEvent> events;
        Emit(held, wanted, frame, &events);
        held = wanted;
        if (!harness.RunFrame(events)) {
            std::fprintf(stderr, "zorvane-autopilot: the applet stopped its timer at frame %u\n",
                         harness.Frames());
            break;
        }
        script.insert(script.end(), events.begin(), events.end());
        if (frame >= traceFrom && frame <= traceTo) {
            std::printf("%5u %c%c%c%c %s\n", frame, wanted.up ? 'U' : '.', wanted.down ? 'D' : '.',
                        wanted.left ? 'L' : '.', wanted.right ? 'R' : '.',
                        pilot.Describe(scene).c_str());
        }
        if (!firstRacingFrame && !scene.titleShown && scene.raceClock > 0) firstRacingFrame = frame;
        if (firstRacingFrame && !finishFrame) {
            if (wanted.down) ++brakeFrames;
            const bool touch = zvpilot::Pilot::TouchesWall(scene);
            if (touch) ++wallFrames;
            if (touch && !touching) {
                ++touches;
                if (!quiet) {
                    std::printf("wall at frame %u, lap %u, segment %d, %.1f m/s\n", frame,
                                scene.currentLap + 1, scene.currentSegment,
                                scene.car.speed / 65536.0);
                }
            }
            touching = touch;
            if (lapFrames.size() < scene.currentLap) lapFrames.push_back(frame);
        }
        if (scene.finished && !finishFrame) {
            finishFrame = frame;
            endFrame = frame + zvsim::kDemoTailFrames;
        }
        if (endFrame && frame >= endFrame) break;
    }
    if (!finishFrame) {
        std::fprintf(stderr, "zorvane-autopilot: no finish after %u frames (segment %d, lap %u)\n",
                     harness.Frames(), scene.currentSegment, scene.currentLap + 1);
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    if (clean && touches > 0) {
        std::fprintf(stderr, "zorvane-autopilot: the car touched a wall %u times (%u frames); "
                     "no script written\n", touches, wallFrames);
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    const bool carWon = scene.winnerPosition == &scene.car.position;
    const int32_t n = scene.segmentCount;
    const int32_t finishTime = scene.finishTime;
    std::vector<int32_t> laps;
    for (int lap = 1; lap <= scene.lapCount; ++lap) {
        laps.push_back(scene.splitTimes[lap * n] - (lap > 1 ? scene.splitTimes[(lap - 1) * n] : 0));
    }
    const int32_t recordFinish = scene.splitTimes[scene.lapCount * n];
    harness.Release();
    if (freshData) std::filesystem::remove_all(dataDir);

    zvsim::OutputFile output;
    if (!output.Open(outFile, &error)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        return 1;
    }
    FILE* out = output.Stream();
    std::fprintf(out, "# Zorvane demo: three laps driven by zorvane-autopilot.\n");
    std::fprintf(out, "# laps");
    for (int32_t lap : laps) std::fprintf(out, " %s", Seconds(lap).c_str());
    std::fprintf(out, "\n# finish %s at frame %u (raw %d); record finish raw %d\n",
                 HudTime(finishTime).c_str(), finishFrame, finishTime, recordFinish);
    std::fprintf(out, "# FRAME press|release KEY; the run ends 5 s after the finish.\n");
    for (const zvsim::KeyEvent& event : script) {
        std::fprintf(out, "%s\n", zvsim::FormatKeyEvent(event).c_str());
    }
    std::fprintf(out, "%u end\n", endFrame);
    if (std::ferror(out)) output.Fail(std::string("cannot write: ") + std::strerror(errno));
    if (!output.Commit(&error)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        return 1;
    }

    if (!quiet) {
        std::printf("first racing frame %u, finish frame %u, end frame %u\n", firstRacingFrame,
                    finishFrame, endFrame);
        for (size_t lap = 0; lap < laps.size(); ++lap) {
            std::printf("lap %zu  %s (crossed in frame %u)\n", lap + 1, Seconds(laps[lap]).c_str(),
                        lap < lapFrames.size() ? lapFrames[lap] : 0);
        }
        std::printf("record finish %s (raw %d)\n", Seconds(recordFinish).c_str(), recordFinish);
        std::printf("wall contacts %u (%u frames), braking frames %u, %zu key events\n", touches,
                    wallFrames, brakeFrames, script.size());
    }
    std::printf("finish %s raw %d frame %u winner %s -> %s\n", HudTime(finishTime).c_str(),
                finishTime, finishFrame, carWon ? "car" : "ghost", outFile.c_str());
    return 0;
}
