// SPDX-License-Identifier: MIT
// zorvane-autopilot: drives the real game (the module linked in, on the simulator's
// services and virtual clock) for three laps and writes the run as a key script, the
// demo that `zorvane --demo` replays. It prints the finish the screen shows, the lap
// times and the frames, and counts the frames the car touched a wall. With --track it
// drives another track's .bar; the content build proves every shipped track so
// (--clean), its race the track's script and its time the par (--info), and a track it
// cannot drive cleanly is named by the piece of its description (--description).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AEETypes.h"
#include "race/RaceScene.h"
#include "common/FileBytes.h"
#include "common/FileOutput.h"
#include "common/OutputGuard.h"
#include "sim/handset/KeyScript.h"
#include "sim/files/GameFiles.h"
#include "tools/track/TrackSampler.h"
#include "tools/autopilot/Harness.h"
#include "tools/autopilot/Pilot.h"

namespace {

// A race that has not finished by then is a pilot that lost its way.
constexpr uint32_t kFrameLimit = 30000;

// How long the title stays up before select, as a player would look at it.
constexpr double kTitleSeconds = 1.5;

// The help text, its defaults taken from where they are set.
std::string Usage() {
    // Default-constructed parameters supply the numbers, so a changed default in PilotParams shows
    // up here without an edit.
    const zvpilot::PilotParams d;
    char text[2000];
    // The %g conversions take their values strictly in the order of the option lines; a new option
    // with a default needs its argument at the matching place in the list below. snprintf cuts
    // text that outgrows the buffer.
    std::snprintf(text, sizeof text,
        "usage: zorvane-autopilot [options]\n"
        "  --out FILE         write the key script here (default: demo.keys)\n"
        "  --app-dir DIR      the game's app folder (default: app/ beside this program)\n"
        "  --data-dir DIR     data folder of the run (default: a fresh one, removed after)\n"
        "  --track FILE.bar   drive this track (default: the app folder's track1.bar)\n"
        "  --description TXT  the track's description: a fault is named by its piece\n"
        "  --info FILE        write the track's name, lap and par (the race's finish)\n"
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
    // Widened first: t * 65536000 below needs far more than 32 bits.
    const int64_t t = raw;
    // raw is 16.16 fixed point and every step truncates. Raw 6000000 (about 91.5527 s): 6000000 *
    // 65536 / 3932160 = 100000, shifted down 1 minute; 6000000 >> 16 = 91, modulo 60 gives 31
    // seconds; the millisecond product shifts down to 91552, modulo 1000 gives 552. The text is
    // 1:31:552.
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

// Takes the same 16.16 raw time as HudTime but rounds where that truncates, so the last digit may
// differ: raw 6000000 gives 91.553 s here and 552 milliseconds there.
std::string Seconds(int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", raw / 65536.0);
    return text;
}

// Accepts the text only when all of it is one number: "1.5" passes, "1.5x" and the empty string
// fail. *out is overwritten even on failure, so a caller must not go on with it after false.
bool ParseDouble(const char* text, double* out) {
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would make a good
    // number fail.
    errno = 0;
    *out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

// Turns the change between two key states into events stamped with the given frame; a key that
// stays as it was yields nothing. Going from throttle to brake gives a release of AVK_UP, then a
// press of AVK_DOWN, both in the same frame.
void Emit(const zvpilot::Keys& was, const zvpilot::Keys& now, uint32_t frame,
          std::vector<zvsim::KeyEvent>* out) {
    // The order of this table is the order of the events within each of the two passes, and so
    // their order in the script.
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

// A track description, sampled, for naming the piece a fault lies in.
struct TrackSource {
    std::string file;
    // The text as read, split at line feeds: line number n of the description is lines[n - 1].
    std::vector<std::string> lines;
    zvtrack::Description description;
    zvtrack::SampledPath path;

    bool Load(const std::string& name, std::string* error) {
        file = name;
        std::vector<uint8_t> bytes;
        if (!zvsim::ReadInputFile(name, zvsim::InputKind::kTrackDescription, &bytes, error)) {
            *error = name + ": " + *error;
            return false;
        }
        const std::string text(bytes.begin(), bytes.end());
        // With no further line feed, find gives npos and min turns it into the text's size, so the
        // last line is taken whole and at steps past the size to end the loop. "a\nb\n" gives "a",
        // "b" and an empty last line.
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // Sampling runs only on a description that parsed. Either failure leaves its reason in
        // *error, which then gets the file name in front.
        if (!zvtrack::ParseDescription(text, &description, error) ||
            !zvtrack::SampleTrack(description, &path, error)) {
            *error = name + ": " + *error;
            return false;
        }
        return true;
    }

    // "coast.txt line 14 (left 70 radius 80 bank 15), 612 m from the start line"
    std::string Where(int32_t segment) const {
        // Path frames are evenly spaced along the track, so the segment index times the spacing is
        // the distance from the start: segment 306 at a spacing of 2 m would be 612 m. Needs a
        // Load that succeeded, since the piece is looked up in the sampled path.
        const double metres = segment * path.frameSpacing;
        const zvtrack::Piece& piece = description.pieces[zvtrack::PieceAt(path, metres)];
        // Piece lines count from 1; a number outside the text read gives an empty quotation
        // instead of an index out of range.
        std::string text = piece.line > 0 && piece.line <= static_cast<int>(lines.size())
                               ? lines[piece.line - 1] : std::string();
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase
        // clears the whole text. The carriage return in the set takes care of files with CRLF line
        // ends.
        text.erase(text.find_last_not_of(" \t\r") + 1);
        text.erase(0, text.find_first_not_of(" \t"));
        char where[64];
        // Starts with the parenthesis that closes the one opened in the return below.
        std::snprintf(where, sizeof where, "), %.0f m from the start line", metres);
        return file + " line " + std::to_string(piece.line) + " (" + text + where;
    }
};

}  // namespace

// Runs in stages: options, output check, description, race, results, files. Exit codes tell them
// apart: 2 for a bad command line or a refused output, 1 for a run that could not start, finish or
// stay clean, 3 for an output that could not be written.
int main(int argc, char** argv) {
    std::string outFile = "demo.keys";
    std::string appDir = zvsim::LocateGameFiles(zvsim::ProgramDir(argv[0])).appDir;
    std::string dataDir;
    std::string trackFile, descriptionFile, infoFile;
    bool quiet = false;
    bool clean = false;
    // From 1 to 0 is an empty range, so no frame is traced unless --trace sets both ends.
    uint32_t traceFrom = 1, traceTo = 0;
    double titleSeconds = kTitleSeconds;
    zvpilot::PilotParams params;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // The numeric options share one parse: each only points number at its variable. Without a
        // value after it such an option matches none of the branches and ends in the last one as
        // incomplete.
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
        } else if (arg == "--track" && hasValue) {
            trackFile = argv[++i];
        } else if (arg == "--description" && hasValue) {
            descriptionFile = argv[++i];
        } else if (arg == "--info" && hasValue) {
            infoFile = argv[++i];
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
    {
        // No output over anything the run reads or keeps.
        zvsim::InputFiles inputs;
        inputs.Add(descriptionFile, "the track description");
        inputs.Add(trackFile, "the track");
        // Only a folder the user named can hold a record; the fresh one does not exist yet at this
        // point.
        if (!dataDir.empty()) inputs.Add(dataDir + "/track1.tim", "the record");
        // Of the app folder the game reads its resource files and sounds; the content
        // build writes each track's script into it with this program.
        inputs.Add(appDir + "/generic.bar", "the resource file");
        inputs.Add(appDir + "/track1.bar", "the track");
        inputs.AddFolder(appDir + "/assets", "the sounds folder");
        inputs.AddFolder(dataDir, "the data folder");
        // Checked before the race is driven, so a bad output path costs no run. An empty infoFile
        // means that no info was asked for.
        for (const std::string& output : {outFile, infoFile}) {
            const std::string refusal = output.empty() ? std::string() : inputs.Refusal(output);
            if (!refusal.empty()) {
                std::fprintf(stderr, "zorvane-autopilot: %s\n", refusal.c_str());
                return 2;
            }
        }
    }
    // Without --description this stays empty; the empty name is what later selects the general
    // header and leaves name and lap out of the info file.
    TrackSource source;
    std::string sourceError;
    if (!descriptionFile.empty() && !source.Load(descriptionFile, &sourceError)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", sourceError.c_str());
        return 1;
    }
    // Without a record there is no ghost: the run is the player's alone.
    bool freshData = false;
    if (dataDir.empty()) {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/zorvane-autopilot-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("zorvane-autopilot: cannot make a data folder");
            return 1;
        }
        dataDir = pattern;
        // From here each way out removes the folder, but only when it was made here; a folder
        // given with --data-dir is kept.
        freshData = true;
    }

    // Frames below this number get no keys. With 33 ms frames the default 1.5 s gives 1500 / 33 =
    // 45, plus 1 is 46: frames 1 to 45 stay empty and select can go down in frame 46.
    const uint32_t titleFrames = static_cast<uint32_t>(titleSeconds * 1000.0 / zvsim::kFrameMs) + 1;
    zvpilot::Harness harness;
    std::string error;
    if (!harness.Init(appDir, dataDir, &error, trackFile)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        // Released before the folder goes, so the applet is stopped while its data folder still
        // exists.
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    // Belongs to the applet: everything needed from it must be read before harness.Release().
    RaceScene& scene = *harness.Scene();
    zvpilot::Pilot pilot(params);
    pilot.Prepare(scene);

    std::vector<zvsim::KeyEvent> script;
    // What the game currently believes is pressed; it starts with every key up and must follow
    // each Emit, or later events would not match.
    zvpilot::Keys held;
    uint32_t finishFrame = 0, firstRacingFrame = 0, wallFrames = 0, brakeFrames = 0;
    uint32_t endFrame = 0;
    bool touching = false;
    uint32_t touches = 0;
    int32_t firstTouchSegment = -1;
    uint32_t firstTouchLap = 0;
    double firstTouchSpeed = 0;
    std::vector<uint32_t> lapFrames;
    while (harness.Frames() < kFrameLimit) {
        // The number of the frame about to run. Decide sees the state left by the frame before it,
        // and the events carry this number.
        const uint32_t frame = harness.Frames() + 1;
        // The title stays up a moment before select, as a player would see it.
        zvpilot::Keys wanted = finishFrame ? zvpilot::Keys{} : pilot.Decide(scene);
        // Overrules the select that Decide asks for as long as the title is shown.
        if (frame < titleFrames) wanted = zvpilot::Keys{};
        std::vector<zvsim::KeyEvent> events;
        Emit(held, wanted, frame, &events);
        held = wanted;
        if (!harness.RunFrame(events)) {
            std::fprintf(stderr, "zorvane-autopilot: the applet stopped its timer at frame %u\n",
                         harness.Frames());
            break;
        }
        // Added only after the frame ran, so events of a frame that never happened do not enter
        // the script.
        script.insert(script.end(), events.begin(), events.end());
        if (frame >= traceFrom && frame <= traceTo) {
            std::printf("%5u %c%c%c%c %s\n", frame, wanted.up ? 'U' : '.', wanted.down ? 'D' : '.',
                        wanted.left ? 'L' : '.', wanted.right ? 'R' : '.',
                        pilot.Describe(scene).c_str());
        }
        if (!firstRacingFrame && !scene.titleShown && scene.raceClock > 0) firstRacingFrame = frame;
        // Counts from the first frame with a running race clock up to and including the finish
        // frame, since finishFrame is set further down.
        if (firstRacingFrame && !finishFrame) {
            if (wanted.down) ++brakeFrames;
            const bool touch = zvpilot::Pilot::TouchesWall(scene);
            if (touch) ++wallFrames;
            // Counts contacts, not frames: three touching frames, a clear one and two more
            // touching make 2 touches and 5 wallFrames.
            if (touch && !touching) {
                ++touches;
                if (firstTouchSegment < 0) {
                    firstTouchSegment = scene.currentSegment;
                    firstTouchLap = scene.currentLap + 1u;
                    firstTouchSpeed = scene.car.speed / 65536.0;
                }
                if (!quiet) {
                    std::printf("wall at frame %u, lap %u, segment %d, %.1f m/s\n", frame,
                                scene.currentLap + 1, scene.currentSegment,
                                scene.car.speed / 65536.0);
                }
            }
            touching = touch;
            // currentLap counts from 0, so its rise to 1 marks the end of the first lap. The list
            // then has one entry and waits for 2.
            if (lapFrames.size() < scene.currentLap) lapFrames.push_back(frame);
        }
        if (scene.finished && !finishFrame) {
            finishFrame = frame;
            // The race goes on for the tail with all keys released, so the script covers the time
            // after the finish as well.
            endFrame = frame + zvsim::kDemoTailFrames;
        }
        if (endFrame && frame >= endFrame) break;
    }
    // Reached by running into the frame limit or by a timer that stopped before the finish.
    if (!finishFrame) {
        std::fprintf(stderr, "zorvane-autopilot: no finish after %u frames (segment %d, lap %u)%s\n",
                     harness.Frames(), scene.currentSegment, scene.currentLap + 1,
                     descriptionFile.empty() ? ""
                         : ("; the car was at " + source.Where(scene.currentSegment)).c_str());
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    // Decided before any output is opened, so a failed clean run leaves existing files alone.
    // Without --clean the contacts are only reported.
    if (clean && touches > 0) {
        std::fprintf(stderr, "zorvane-autopilot: the car touched a wall %u times (%u frames); "
                     "no script written\n", touches, wallFrames);
        if (!descriptionFile.empty()) {
            std::fprintf(stderr, "zorvane-autopilot: the first in lap %u at %.1f m/s: %s; "
                         "the autopilot cannot drive this piece cleanly\n", firstTouchLap,
                         firstTouchSpeed, source.Where(firstTouchSegment).c_str());
        }
        harness.Release();
        if (freshData) std::filesystem::remove_all(dataDir);
        return 1;
    }
    // Compares addresses, not coordinates: the scene points at the position of whichever racer
    // won.
    const bool carWon = scene.winnerPosition == &scene.car.position;
    const int32_t n = scene.segmentCount;
    const int32_t finishTime = scene.finishTime;
    std::vector<int32_t> laps;
    for (int lap = 1; lap <= scene.lapCount; ++lap) {
        // Split times run on from the start, one per segment passed, so a lap is the difference
        // between two entries n apart. With n = 200 and splits of 30 s at 200 and 58 s at 400, the
        // laps are 30 s and 28 s.
        laps.push_back(scene.splitTimes[lap * n] - (lap > 1 ? scene.splitTimes[(lap - 1) * n] : 0));
    }
    const int32_t recordFinish = scene.splitTimes[scene.lapCount * n];
    // The scene reference is dead after this; the code below uses only the copies taken above.
    harness.Release();
    if (freshData) std::filesystem::remove_all(dataDir);

    zvsim::OutputFile output;
    if (!output.Open(outFile, &error)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        return 3;
    }
    FILE* out = output.Stream();
    if (source.description.name.empty()) {
        std::fprintf(out, "# Zorvane demo: three laps driven by zorvane-autopilot.\n");
    } else {
        std::fprintf(out, "# %s: three laps driven by zorvane-autopilot.\n",
                     source.description.name.c_str());
    }
    std::fprintf(out, "# laps");
    for (int32_t lap : laps) std::fprintf(out, " %s", Seconds(lap).c_str());
    std::fprintf(out, "\n# finish %s at frame %u (raw %d); record finish raw %d\n",
                 HudTime(finishTime).c_str(), finishFrame, finishTime, recordFinish);
    std::fprintf(out, "# FRAME press|release KEY; the run ends 5 s after the finish.\n");
    // Already in frame order, with releases before presses inside a frame, because the loop
    // appended them that way.
    for (const zvsim::KeyEvent& event : script) {
        std::fprintf(out, "%s\n", zvsim::FormatKeyEvent(event).c_str());
    }
    std::fprintf(out, "%u end\n", endFrame);
    // The stream's error flag stays set once a write fails, so one test here stands for the
    // separate fprintf calls above.
    if (std::ferror(out)) output.Fail(std::string("cannot write: ") + std::strerror(errno));
    if (!output.Commit(&error)) {
        std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
        return 3;
    }

    // Written only once the script is committed, so an info file is not renewed for a script that
    // failed.
    if (!infoFile.empty()) {
        // The track's figures for the shell's menu: an INI file of one section.
        zvsim::OutputFile info;
        if (!info.Open(infoFile, &error)) {
            std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
            return 3;
        }
        FILE* f = info.Stream();
        std::fprintf(f, "# Written by zorvane-autopilot from its clean race of the track.\n[track]\n");
        if (!source.description.name.empty()) {
            std::fprintf(f, "name = %s\n", source.description.name.c_str());
            std::fprintf(f, "lap = %.1f\n", source.path.lapLength);
        }
        // par is the raw 16.16 finish time and par_text the same time as the screen shows it: raw
        // 6000000 gives 1:31:552.
        std::fprintf(f, "par = %d\npar_text = %s\nframes = %u\n", finishTime,
                     HudTime(finishTime).c_str(), finishFrame);
        if (std::ferror(f)) info.Fail(std::string("cannot write: ") + std::strerror(errno));
        if (!info.Commit(&error)) {
            std::fprintf(stderr, "zorvane-autopilot: %s\n", error.c_str());
            return 3;
        }
    }
    if (!quiet) {
        std::printf("first racing frame %u, finish frame %u, end frame %u\n", firstRacingFrame,
                    finishFrame, endFrame);
        for (size_t lap = 0; lap < laps.size(); ++lap) {
            // A lap whose crossing the loop did not record prints frame 0.
            std::printf("lap %zu  %s (crossed in frame %u)\n", lap + 1, Seconds(laps[lap]).c_str(),
                        lap < lapFrames.size() ? lapFrames[lap] : 0);
        }
        std::printf("record finish %s (raw %d)\n", Seconds(recordFinish).c_str(), recordFinish);
        std::printf("wall contacts %u (%u frames), braking frames %u, %zu key events\n", touches,
                    wallFrames, brakeFrames, script.size());
    }
    // Printed with --quiet too.
    std::printf("finish %s raw %d frame %u winner %s -> %s\n", HudTime(finishTime).c_str(),
                finishTime, finishFrame, carWon ? "car" : "ghost", outFile.c_str());
    return 0;
}
