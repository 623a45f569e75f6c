// SPDX-License-Identifier: MIT
// The simulator (build/zorvane, headless, null GL, the game's module and app folder)
// as a user drives it with hostile files: key scripts and app files that are FIFOs,
// devices, folders or far too large are refused (exit 2, one line); a recording never
// overwrites what the run reads, and a hang-up leaves a whole script that replays;
// damaged content is named; a missing sound is said once; and every output that cannot
// be written fails the run with the path and the reason, leaving nothing half-written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/LittleEndian.h"
#include "tests/inputs/InputRig.h"

namespace {

using inputtest::Bin;
using inputtest::Exists;
using inputtest::Listing;
using inputtest::Quote;
using inputtest::Ran;
using inputtest::Shell;

const std::string kApp = ZV_APP_DIR;

class SimInput : public inputtest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(Shell("cp -r " + Quote(kApp) + " " + Quote(Path("app"))).status, 0);
    }
    // zorvane headless on the null GL, muted, on the copied app folder and a fresh
    // data folder, then args.
    std::string Sim(const std::string& args) const {
        return Bin("zorvane") + " --headless --gl null --mute --app-dir " + Quote(Path("app")) +
               " --data-dir " + Quote(Path("data")) + " " + args;
    }
    // The "zorvane:" lines of the output.
    static std::vector<std::string> SimLines(const Ran& ran) {
        std::vector<std::string> lines;
        for (const std::string& line : ran.Lines()) {
            if (line.rfind("zorvane:", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
};

// --keys on what is not a key script file at all, and the app folder's files the same.
struct BadFile {
    const char* name;
    const char* make;  // shell command making FILE
    const char* why;
};

void PrintTo(const BadFile& value, std::ostream* os) { *os << value.name; }

const BadFile kBadFiles[] = {
    {"fifo", "mkfifo FILE", "a FIFO, not a regular file"},
    {"device", "ln -s /dev/zero FILE", "a character device, not a regular file"},
    {"folder", "mkdir FILE", "a folder, not a regular file"},
    {"huge", "truncate -s 1073741824 FILE", "1073741824 bytes, over the limit of"},
};

class SimBadFile : public SimInput, public ::testing::WithParamInterface<BadFile> {
protected:
    void Make(const std::string& file) {
        std::string make = GetParam().make;
        make.replace(make.find("FILE"), 4, Quote(file));
        ASSERT_EQ(Shell("rm -f " + Quote(file) + " && " + make).status, 0);
    }
    void ExpectRefused(const Ran& ran, const std::string& file, const char* kind) {
        EXPECT_EQ(ran.status, 2) << ran.output;
        const std::vector<std::string> lines = SimLines(ran);
        ASSERT_EQ(lines.size(), 1u) << ran.output;
        EXPECT_NE(lines[0].find(file + ": " + kind + ": " + GetParam().why), std::string::npos)
            << lines[0];
    }
    // A link in the app folder to a device is refused before it is opened: it leads
    // outside the folder.
    bool ThroughALink() const { return std::string(GetParam().name) == "device"; }
};

TEST_P(SimBadFile, AsTheKeyScriptIsRefusedUnread) {
    const std::string keys = Path("in.keys");
    Make(keys);
    ExpectRefused(Shell(Sim("--frames 5 --keys " + Quote(keys))), keys, "key script");
}

TEST_P(SimBadFile, AsTheDemoScriptIsRefusedUnread) {
    const std::string keys = Path("app/demo.keys");
    Make(keys);
    ExpectRefused(Shell(Sim("--demo")), keys, "key script");
}

TEST_P(SimBadFile, AsAResourceFileIsRefusedUnread) {
    const std::string bar = Path("app/track1.bar");
    Make(bar);
    const Ran ran = Shell(Sim("--frames 5"));
    if (!ThroughALink()) {
        ExpectRefused(ran, bar, "resource file");
        return;
    }
    EXPECT_EQ(ran.status, 2) << ran.output;
    ASSERT_EQ(SimLines(ran).size(), 1u) << ran.output;
    EXPECT_NE(SimLines(ran)[0].find("track1.bar: leads outside its folder"), std::string::npos)
        << ran.output;
}

TEST_P(SimBadFile, AsASoundIsSaidOnceAndTheGameGoesOnWithoutIt) {
    Make(Path("app/assets/go.wav"));
    // 300 frames: the countdown, go included, has played.
    const Ran ran = Shell(Sim("--frames 300 --keys " + Quote(std::string(ZV_SOURCE_DIR) +
                                                             "/content/demo.keys")));
    EXPECT_EQ(ran.status, 0) << ran.output;
    const std::vector<std::string> lines = SimLines(ran);
    ASSERT_EQ(lines.size(), 1u) << ran.output;
    const std::string why = ThroughALink() ? std::string("leads outside its folder")
                                           : std::string("WAV file: ") + GetParam().why;
    EXPECT_NE(lines[0].find("assets/go.wav: " + why), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the game goes on without it"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, SimBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SimInput, AMissingSoundIsSaidOnce) {
    ASSERT_EQ(std::remove(Path("app/assets/3.wav").c_str()), 0);
    const Ran ran = Shell(Sim("--frames 300 --keys " +
                              Quote(std::string(ZV_SOURCE_DIR) + "/content/demo.keys")));
    EXPECT_EQ(ran.status, 0) << ran.output;
    const std::vector<std::string> lines = SimLines(ran);
    ASSERT_EQ(lines.size(), 1u) << ran.output;
    EXPECT_NE(lines[0].find("zorvane: media: assets/3.wav: no such file"), std::string::npos)
        << lines[0];
}

// Every output over a file the run reads or keeps, by any name of it: the played script,
// the app folder's files, the record (there or not yet there) and the settings file.
struct Clash {
    const char* name;
    const char* prepare;  // shell command in the test folder
    const char* args;     // KEYS: the played script; APP: the app folder; OUT: its recording
    const char* out;      // the recording's path, relative to the test folder
    const char* read;     // the file it is, relative to the test folder
};

void PrintTo(const Clash& value, std::ostream* os) { *os << value.name; }

const Clash kClashes[] = {
    {"same_path", "", "--keys a.keys --record-keys a.keys", "a.keys", "a.keys"},
    {"dot_path", "", "--keys a.keys --record-keys ./sub/../a.keys", "sub/../a.keys", "a.keys"},
    {"symlink", "ln -s a.keys link.keys", "--keys a.keys --record-keys link.keys", "link.keys",
     "a.keys"},
    {"hard_link", "ln a.keys hard.keys", "--keys hard.keys --record-keys a.keys", "a.keys",
     "a.keys"},
    {"shipped_demo", "", "--demo --record-keys app/demo.keys", "app/demo.keys", "app/demo.keys"},
    {"demo_through_a_link", "ln -s app/demo.keys demo-link.keys",
     "--keys a.keys --record-keys demo-link.keys", "demo-link.keys", "app/demo.keys"},
    {"resource_file", "", "--keys a.keys --record-keys app/generic.bar", "app/generic.bar",
     "app/generic.bar"},
    {"sound", "", "--record-keys app/assets/win.wav", "app/assets/win.wav", "app/assets/win.wav"},
    {"screenshot_onto_the_record", "mkdir -p data && printf 'best race' > data/track1.tim",
     "--keys a.keys --screenshot 5:data/track1.tim", "data/track1.tim", "data/track1.tim"},
    {"digest_onto_a_record_not_there_yet", "", "--keys a.keys --gl-digest data/track1.tim",
     "data/track1.tim", "data/track1.tim"},
    {"recording_onto_a_record_not_there_yet", "", "--keys a.keys --record-keys data/./track1.tim",
     "data/track1.tim", "data/track1.tim"},
    {"frame_log_onto_the_resource_file", "", "--keys a.keys --frame-log app/generic.bar",
     "app/generic.bar", "app/generic.bar"},
    {"audio_onto_the_record", "mkdir -p data && printf 'best race' > data/track1.tim",
     "--keys a.keys --audio-out sub/../data/track1.tim", "data/track1.tim", "data/track1.tim"},
    {"video_onto_the_key_script", "", "--keys a.keys --video a.keys", "a.keys", "a.keys"},
    {"recording_onto_the_settings", "mkdir -p cfg/zorvane && printf '[sound]\\nvolume = 50\\n' > cfg/zorvane/settings.ini",
     "--keys a.keys --record-keys cfg/zorvane/settings.ini", "cfg/zorvane/settings.ini",
     "cfg/zorvane/settings.ini"},
    {"screenshot_onto_the_track", "", "--keys a.keys --screenshot last:app/track1.bar",
     "app/track1.bar", "app/track1.bar"},
};

class SimRecordClash : public SimInput, public ::testing::WithParamInterface<Clash> {};

TEST_P(SimRecordClash, IsRefusedAndTheFileStaysAsItWas) {
    const Clash& c = GetParam();
    inputtest::WriteText(Path("a.keys"), "# a script\n3 press up\n9 release up\n20 end\n");
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("sub"))).status, 0);
    if (*c.prepare) {
        ASSERT_EQ(Shell("cd " + Quote(dir_) + " && " + c.prepare).status, 0);
    }
    const bool there = Exists(Path(c.read));
    const std::string before = inputtest::ReadText(Path(c.read));
    const Ran ran = Shell("cd " + Quote(dir_) + " && XDG_CONFIG_HOME=\"$PWD/cfg\" " +
                          Sim(std::string("--frames 30 ") + c.args));
    EXPECT_EQ(ran.status, 2) << ran.output;
    const std::vector<std::string> lines = SimLines(ran);
    ASSERT_EQ(lines.size(), 1u) << ran.output;
    EXPECT_NE(lines[0].find(c.read), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("overwrite"), std::string::npos) << lines[0];
    EXPECT_EQ(Exists(Path(c.read)), there);
    EXPECT_EQ(inputtest::ReadText(Path(c.read)), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SimRecordClash, ::testing::ValuesIn(kClashes),
                         [](const ::testing::TestParamInfo<Clash>& info) {
                             return std::string(info.param.name);
                         });

// The whole sweep: every output of the game named onto every file a run reads or keeps
// (the record there or not yet, the settings, the key script, the module, the ghost, the
// chosen track, a file of the app folder, another track's record in the data folder) is
// refused before the run (exit 2, one line naming the file) and the file stays as it was.
TEST_F(SimInput, EveryOutputOntoEveryInputIsRefused) {
    ASSERT_EQ(Shell("cd " + Quote(dir_) + " && mkdir -p cfg/zorvane demo && cp " + Quote(ZV_GAME_MODULE) +
                    " mod.so && " + Sim("--demo --data-dir demo") + " >/dev/null && cp demo/track1.tim friend.tim")
                  .status,
              0);
    const struct {
        const char* name;
        const char* file;  // relative to the test folder
        const char* args;  // what makes the run read it
        bool there;
    } inputs[] = {
        {"record", "data/track1.tim", "", true},
        {"record_not_yet_there", "data/track1.tim", "", false},
        {"settings", "cfg/zorvane/settings.ini", "", true},
        {"key_script", "a.keys", "--keys a.keys", true},
        {"module", "mod.so", "--module mod.so", true},
        {"ghost", "friend.tim", "--ghost friend.tim", true},
        {"chosen_track", "data/tracks/mine.bar", "--track mine", true},
        {"app_folder_file", "app/generic.bar", "", true},
        {"data_folder_file", "data/tracks/coast/track1.tim", "", true},
    };
    const char* const outputs[] = {
        "--record-keys OUT", "--frame-log OUT", "--gl-digest OUT", "--audio-out OUT",
        "--video OUT", "--race-log OUT", "--screenshot 5:OUT", "--screenshot last:OUT",
    };
    int runs = 0;
    for (const auto& in : inputs) {
        ASSERT_EQ(Shell("cd " + Quote(dir_) + " && rm -rf data && mkdir -p data/tracks/coast && "
                        "cp app/tracks/coast.bar data/tracks/mine.bar && "
                        "cp friend.tim data/tracks/coast/track1.tim && printf 'best race' > data/track1.tim && "
                        "printf '[sound]\\nvolume = 50\\n' > cfg/zorvane/settings.ini && "
                        "printf '3 press up\\n9 release up\\n20 end\\n' > a.keys" +
                        (in.there ? std::string() : " && rm " + std::string(in.file)))
                      .status,
                  0);
        const std::string before = inputtest::ReadText(Path(in.file));
        for (const char* output : outputs) {
            std::string option = output;
            option.replace(option.find("OUT"), 3, in.file);
            const std::string what = std::string(in.name) + " <- " + option;
            const Ran ran = Shell("cd " + Quote(dir_) + " && XDG_CONFIG_HOME=\"$PWD/cfg\" " +
                                  Sim(std::string("--frames 30 ") + in.args + " " + option));
            ++runs;
            EXPECT_EQ(ran.status, 2) << what << ": " << ran.output;
            const std::vector<std::string> lines = SimLines(ran);
            ASSERT_EQ(lines.size(), 1u) << what << ": " << ran.output;
            EXPECT_NE(lines[0].find(in.file), std::string::npos) << what << ": " << lines[0];
            EXPECT_NE(lines[0].find("overwrite"), std::string::npos) << what << ": " << lines[0];
            EXPECT_EQ(Exists(Path(in.file)), in.there) << what;
            EXPECT_EQ(inputtest::ReadText(Path(in.file)), before) << what;
        }
    }
    EXPECT_EQ(runs, 72);
}

// Two outputs of one run named onto one file would leave only the one written last:
// every pair of them is refused before the run (exit 2, one line naming the file), and
// nothing is written. A device takes any number of them.
TEST_F(SimInput, TwoOutputsOnOneFileAreRefused) {
    const char* const outputs[] = {
        "--record-keys OUT", "--frame-log OUT", "--gl-digest OUT", "--audio-out OUT",
        "--video OUT", "--race-log OUT", "--screenshot 5:OUT", "--screenshot last:OUT",
    };
    auto with = [](std::string option, const std::string& file) {
        return option.replace(option.find("OUT"), 3, file);
    };
    int pairs = 0;
    for (size_t a = 0; a < std::size(outputs); ++a) {
        for (size_t b = a + 1; b < std::size(outputs); ++b) {
            const std::string what = std::string(outputs[a]) + " + " + outputs[b];
            const Ran ran = Shell("cd " + Quote(dir_) + " && " +
                                  Sim("--frames 30 " + with(outputs[a], "out.bin") + " " + with(outputs[b], "./out.bin")));
            ++pairs;
            EXPECT_EQ(ran.status, 2) << what << ": " << ran.output;
            const std::vector<std::string> lines = SimLines(ran);
            ASSERT_EQ(lines.size(), 1u) << what << ": " << ran.output;
            EXPECT_NE(lines[0].find("out.bin: is another output"), std::string::npos) << what << ": " << lines[0];
            EXPECT_FALSE(Exists(Path("out.bin"))) << what;
        }
    }
    EXPECT_EQ(pairs, 28);
    const Ran devices = Shell(Sim("--frames 30 --gl-digest /dev/null --frame-log /dev/null --race-log /dev/null"));
    EXPECT_EQ(devices.status, 0) << devices.output;
}

// Every output of the game as a FIFO: with nothing reading it the run is refused at once
// (exit 2, one line; a bound of 20 s stands for "at once"), with a reader the reader gets
// the output and the run ends normally.
class SimFifoOutput : public SimInput, public ::testing::WithParamInterface<const char*> {};

TEST_P(SimFifoOutput, IsWrittenOnlyWhenSomethingReadsIt) {
    const std::string fifo = Path("out.fifo");
    ASSERT_EQ(Shell("mkfifo " + Quote(fifo)).status, 0);
    std::string option = GetParam();
    option.replace(option.find("OUT"), 3, Quote(fifo));
    const std::string run = "timeout 20 " + Sim("--frames 40 " + option);
    const Ran alone = Shell(run);
    EXPECT_EQ(alone.status, 2) << alone.output;
    const std::vector<std::string> lines = SimLines(alone);
    ASSERT_EQ(lines.size(), 1u) << alone.output;
    EXPECT_NE(lines[0].find(fifo + ": a FIFO that nothing reads"), std::string::npos) << lines[0];

    const std::string got = Path("got");
    const Ran read = Shell("(timeout 20 cat " + Quote(fifo) + " > " + Quote(got) + " &) ; sleep 0.2; " +
                           run + " && sleep 0.3");
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_FALSE(inputtest::ReadText(got).empty());
}

INSTANTIATE_TEST_SUITE_P(Outputs, SimFifoOutput,
                         ::testing::Values("--screenshot 20:OUT", "--gl-digest OUT", "--frame-log OUT",
                                           "--audio-out OUT", "--record-keys OUT"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = std::string(info.param).substr(2);
                             name = name.substr(0, name.find(' '));
                             for (char& c : name) if (c == '-') c = '_';
                             return name;
                         });

// A video goes only to a file of its own: ffmpeg picks its format by the name and
// finishes it by seeking back, and the whole of it is renamed into place. Anything else
// named as the video is refused before the race and before ffmpeg starts (exit 2, one
// line of ours; the run would be 20 minutes long), and nothing is left beside it.
TEST_F(SimInput, VideoGoesOnlyToAFile) {
    const struct {
        const char* name;
        std::string path;
        const char* make;  // shell command making the path, in the test folder
        const char* kind;
    } cases[] = {
        {"full disk", "/dev/full", "", "a character device"},
        {"null device", "/dev/null", "", "a character device"},
        {"FIFO nothing reads", Path("v.mkv"), "mkfifo v.mkv", "a FIFO"},
        {"FIFO with a reader", Path("r.mkv"), "mkfifo r.mkv && : > got && (timeout 5 cat r.mkv > got 2>/dev/null &)", "a FIFO"},
        {"socket", Path("s.mp4"),
         "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"s.mp4\")'", "a socket"},
        {"folder", Path("d.mp4"), "mkdir d.mp4", "a folder"},
    };
    for (const auto& c : cases) {
        if (*c.make) {
            ASSERT_EQ(Shell("cd " + Quote(dir_) + " && " + c.make).status, 0) << c.name;
        }
        const std::vector<std::string> before = Listing(dir_);
        const Ran ran = Shell("timeout 20 " + Sim("--frames 36000 --video " + Quote(c.path)));
        EXPECT_EQ(ran.status, 2) << c.name << ": " << ran.output;
        const std::vector<std::string> lines = SimLines(ran);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << ran.output;
        EXPECT_EQ(lines[0], "zorvane: " + c.path + ": " + c.kind +
                                ", not a regular file; a video is written only to a file")
            << c.name;
        EXPECT_EQ(ran.output.find("ffmpeg"), std::string::npos) << c.name << ": " << ran.output;
        EXPECT_EQ(Listing(dir_), before) << c.name;
    }
    EXPECT_TRUE(inputtest::IsCharDevice("/dev/full"));
    EXPECT_TRUE(inputtest::IsCharDevice("/dev/null"));
}

// Starts that cannot go on say why in the player's words, once, with the exit status of
// the table: an app folder that is a file or holds nothing of the game (2), memory that
// runs out (1).
TEST_F(SimInput, AFailedStartSaysWhy) {
    inputtest::WriteText(Path("file"), "not a folder");
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("empty"))).status, 0);
    const struct {
        const char* what;
        std::string args;
        int status;
        std::string line;
    } cases[] = {
        {"a file as the app folder", "--app-dir " + Quote(Path("file")), 2,
         "zorvane: " + Path("file") + ": a file, not a folder (--app-dir)"},
        {"an empty folder", "--app-dir " + Quote(Path("empty")), 2,
         "zorvane: " + Path("empty") + ": not the game's app folder: it has no generic.bar"},
        {"out of memory", "--fail-alloc 5", 1, ": the game could not start: out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = Shell("timeout 60 " + Bin("zorvane") + " --headless --gl null --mute --frames 5 --data-dir " +
                              Quote(Path("data")) + " " + c.args);
        EXPECT_EQ(ran.status, c.status) << ran.output;
        EXPECT_NE(ran.output.find(c.line), std::string::npos) << ran.output;
        EXPECT_EQ(ran.output.find("CreateInstance gave"), std::string::npos) << ran.output;
    }
}

// The finish screen's picture, damaged, is said as the run starts, not after a race.
TEST_F(SimInput, ADamagedResultPictureIsSaidAtTheStart) {
    std::string bar = inputtest::ReadText(Path("app/generic.bar"));
    ASSERT_GT(bar.size(), 8u);
    const uint32_t count = zvsim::ReadLe32(bar.data() + 4);
    bool found = false;
    for (uint32_t e = 0; e < count && 8 + 16 * (e + 1) <= bar.size(); ++e) {
        const char* entry = bar.data() + 8 + 16 * e;
        if (zvsim::ReadLe32(entry) != 5011) continue;
        const uint32_t offset = zvsim::ReadLe32(entry + 8), size = zvsim::ReadLe32(entry + 12);
        ASSERT_GT(size, 80u);
        for (uint32_t i = 40; i < 72; ++i) bar[offset + i] = static_cast<char>(0xA5);
        found = true;
    }
    ASSERT_TRUE(found) << "no resource 5011 in generic.bar";
    inputtest::WriteText(Path("app/generic.bar"), bar);
    const Ran ran = Shell("timeout 60 " + Sim("--frames 5"));
    EXPECT_NE(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find("5011"), std::string::npos) << ran.output;
}

// A headless replay of a script without its end line stops by itself: 5 s after the
// finish when the race finishes, ten minutes of racing after its last key when it never
// does (the car left standing), never running on for ever.
TEST_F(SimInput, AScriptWithoutItsEndLineStops) {
    std::string demo = inputtest::ReadText(std::string(ZV_SOURCE_DIR) + "/content/demo.keys");
    unsigned finish = 0;
    char time[16] = {};
    const size_t header = demo.find("# finish ");
    ASSERT_NE(header, std::string::npos) << "content/demo.keys has no finish (scripts/rerecord writes it)";
    ASSERT_EQ(std::sscanf(demo.c_str() + header, "# finish %15s at frame %u", time, &finish), 2);
    const size_t endLine = demo.rfind(" end\n");
    ASSERT_NE(endLine, std::string::npos) << "content/demo.keys has no end line";
    demo = demo.substr(0, demo.rfind('\n', endLine) + 1);  // without its end line
    inputtest::WriteText(Path("open.keys"), demo);
    const Ran finished = Shell("timeout 120 " + Sim("--verbose --keys " + Quote(Path("open.keys"))));
    EXPECT_EQ(finished.status, 0) << finished.output;
    unsigned frames = 0;
    for (const std::string& line : finished.Lines()) std::sscanf(line.c_str(), "zorvane: %u frames,", &frames);
    // The demo's finish is seen in its header's frame or the next; the tail is 152 frames.
    EXPECT_GE(frames, finish + 152u) << "the finish of content/demo.keys, frame " << finish << ": "
                                     << finished.output;
    EXPECT_LE(frames, finish + 2u + 152u) << "the finish of content/demo.keys, frame " << finish << ": "
                                          << finished.output;

    // Without the record the first run saved, so that no ghost ends the race either.
    ASSERT_EQ(Shell("rm -rf " + Quote(Path("data"))).status, 0);
    inputtest::WriteText(Path("stand.keys"), "46 press select\n47 release select\n");
    const Ran standing = Shell("timeout 120 " + Sim("--verbose --keys " + Quote(Path("stand.keys"))));
    EXPECT_EQ(standing.status, 0) << standing.output;
    frames = 0;
    for (const std::string& line : standing.Lines()) std::sscanf(line.c_str(), "zorvane: %u frames,", &frames);
    EXPECT_EQ(frames, 47u + 600000u / 33u) << standing.output;
}

// A recording of a run ended by SIGHUP, SIGTERM or SIGINT (a closed terminal, a kill,
// Ctrl-C) ends with its end line, every line whole, and replays to the same end.
class SimRecordSignal : public SimInput, public ::testing::WithParamInterface<const char*> {};

TEST_P(SimRecordSignal, EndsTheScriptWithItsEndLineAndItReplays) {
    const std::string rec = Path("rec.keys");
    // The shipped demo's keys on a run far longer than the race, so the signal falls
    // while the run goes on; the recording is written as it goes.
    const std::string demo = std::string(ZV_SOURCE_DIR) + "/content/demo.keys";
    const std::string run = Sim("--realtime --frames 100000 --keys " + Quote(demo) +
                                " --record-keys " + Quote(rec));
    const Ran ran = Shell(run + " & pid=$!; n=0; while [ $n -lt 400 ]; do "
                          "p=$(grep -c press " + Quote(rec) + " 2>/dev/null); "
                          "[ \"${p:-0}\" -ge 2 ] && break; sleep 0.05; n=$((n+1)); done; "
                          "kill -" + std::string(GetParam()) + " $pid; wait $pid; echo status=$?");
    EXPECT_NE(ran.output.find("status=0"), std::string::npos) << ran.output;
    const std::string text = inputtest::ReadText(rec);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last line is cut";
    const std::vector<std::string> lines = Ran{0, text}.Lines();
    ASSERT_GE(lines.size(), 3u) << text;
    unsigned endFrame = 0;
    char word[8] = {};
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "%u %7s", &endFrame, word), 2) << lines.back();
    EXPECT_STREQ(word, "end");
    // The recording replays and stops where the recorded run stopped.
    const Ran replay = Shell(Sim("--keys " + Quote(rec) + " --data-dir " + Quote(Path("data2"))));
    EXPECT_EQ(replay.status, 0) << replay.output;
}

INSTANTIATE_TEST_SUITE_P(Signals, SimRecordSignal, ::testing::Values("HUP", "TERM", "INT"));

// Damaged content: the run names the resource, its kind and what is wrong.
struct Damage {
    const char* name;
    const char* file;
    uint32_t id;
    size_t at;              // byte of the payload to change
    std::vector<uint8_t> bytes;
    const char* line;       // what the simulator says
};

void PrintTo(const Damage& value, std::ostream* os) { *os << value.name; }

// Overwrites bytes of the payload of id inside a .bar file.
bool Patch(const std::string& path, uint32_t id, size_t at, const std::vector<uint8_t>& bytes) {
    std::string b = inputtest::ReadText(path);
    const uint32_t count = zvsim::ReadLe32(&b[4]);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 8 + 16 * static_cast<size_t>(i);
        if (zvsim::ReadLe32(&b[entry]) != id) continue;
        const size_t offset = zvsim::ReadLe32(&b[entry + 8]) + (at == SIZE_MAX ? zvsim::ReadLe32(&b[entry + 12]) / 2 : at);
        for (size_t k = 0; k < bytes.size(); ++k) b[offset + k] = static_cast<char>(bytes[k]);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
        return true;
    }
    return false;
}

const Damage kDamages[] = {
    {"model_vertex_count", "generic.bar", 5005, 0, {0xFF, 0xFF},
     "zorvane: generic.bar resource 5005 (model): vertex count 65535 exceeds its payload"},
    {"path_frame_count", "track1.bar", 5008, 0, {0x00, 0x00, 0x01, 0x00},
     "zorvane: track1.bar resource 5008 (path): path frame count 65536 outside 2 to 16384"},
    {"image_signature", "generic.bar", 5006, 1, {'X'},
     "zorvane: generic.bar resource 5006 (image): not a PNG file (bad signature)"},
    {"image_data", "track1.bar", 5007, SIZE_MAX, {0x55, 0xAA, 0x55, 0xAA},
     "zorvane: track1.bar resource 5007 (image): damaged PNG data"},
};

class SimDamage : public SimInput, public ::testing::WithParamInterface<Damage> {};

TEST_P(SimDamage, IsNamedWithItsResourceKindAndReasonAndFailsTheRun) {
    const Damage& d = GetParam();
    ASSERT_TRUE(Patch(Path("app/") + d.file, d.id, d.at, d.bytes));
    const Ran ran = Shell(Sim("--frames 10"));
    EXPECT_EQ(ran.status, 1) << ran.output;
    const std::vector<std::string> lines = SimLines(ran);
    ASSERT_EQ(lines.size(), 1u) << ran.output;
    EXPECT_EQ(lines[0].find(d.line), 0u) << lines[0];
    EXPECT_EQ(ran.output.find("CreateInstance gave"), std::string::npos) << ran.output;
}

INSTANTIATE_TEST_SUITE_P(Content, SimDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

// Outputs that cannot be written: a full disk, a file size limit.
struct Output {
    const char* name;
    const char* option;  // OUT for the path
};

void PrintTo(const Output& value, std::ostream* os) { *os << value.name; }

const Output kOutputs[] = {
    {"audio_out", "--audio-out OUT"},
    {"screenshot", "--screenshot 5:OUT"},
    {"last_screenshot", "--screenshot last:OUT"},
    {"record_keys", "--record-keys OUT --keys KEYS"},
    {"video", "--video OUT"},
    {"frame_log", "--frame-log OUT"},
    {"gl_digest", "--gl-digest OUT"},
};

class SimOutput : public SimInput, public ::testing::WithParamInterface<Output> {
protected:
    std::string Args(const std::string& out) const {
        std::string option = GetParam().option;
        option.replace(option.find("OUT"), 3, Quote(out));
        const size_t keys = option.find("KEYS");
        if (keys != std::string::npos) {
            option.replace(keys, 4, Quote(std::string(ZV_SOURCE_DIR) + "/content/demo.keys"));
        }
        return "--frames 60 " + option;
    }
    void SkipWithoutFfmpeg() {
        if (std::string(GetParam().name) == "video" && Shell("command -v ffmpeg").status != 0) {
            GTEST_SKIP() << "no ffmpeg";
        }
    }
};

// A video is refused on the device before the run (VideoGoesOnlyToAFile); every other
// output is written to it and fails with the device's reason.
TEST_P(SimOutput, ToAFullDiskFailsTheRunAndLeavesTheDevice) {
    const bool video = std::string(GetParam().name) == "video";
    const Ran ran = Shell(Sim(Args("/dev/full")));
    EXPECT_EQ(ran.status, video ? 2 : 1) << ran.output;
    bool named = false;
    for (const std::string& line : SimLines(ran)) named |= line.find("/dev/full") != std::string::npos;
    EXPECT_TRUE(named) << ran.output;
    EXPECT_NE(ran.output.find(video ? "/dev/full: a character device, not a regular file"
                                    : "/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << ran.output;
    EXPECT_TRUE(inputtest::IsCharDevice("/dev/full"));
    // Nothing of the run's own is left in the device's folder.
    const std::vector<std::string> dev = Listing("/dev");
    EXPECT_TRUE(std::none_of(dev.begin(), dev.end(),
                             [](const std::string& n) { return n.find("full.") != std::string::npos; }));
}

TEST_P(SimOutput, OverAFileSizeLimitLeavesNoFileAndNoTemporary) {
    SkipWithoutFfmpeg();
    if (std::string(GetParam().name) == "record_keys") {
        GTEST_SKIP() << "a recording keeps its whole lines (ARecordingThatCannotGoOn...)";
    }
    const std::string out = Path("out/result") + (std::string(GetParam().name) == "video" ? ".mp4" : ".bin");
    ASSERT_EQ(Shell("mkdir -p " + Quote(Path("out"))).status, 0);
    // Not one byte fits a regular file (pipes, the output here, are not limited).
    const Ran ran = Shell("trap '' XFSZ; ulimit -f 0; " + Sim(Args(out)));
    EXPECT_EQ(ran.status, 1) << ran.output;
    bool named = false;
    for (const std::string& line : SimLines(ran)) named |= line.find(out) != std::string::npos;
    EXPECT_TRUE(named) << ran.output;
    EXPECT_TRUE(Listing(Path("out")).empty()) << ran.output;
}

INSTANTIATE_TEST_SUITE_P(Outputs, SimOutput, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<Output>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A run that cannot start takes away the data folders it made for itself; a folder
// that was there stays.
TEST_F(SimInput, AFailedStartRemovesTheDataFoldersItMade) {
    const std::string made = Path("new");
    const Ran ran = Shell(Bin("zorvane") + " --headless --gl null --mute --app-dir " +
                          Quote(Path("app")) + " --data-dir " + Quote(made + "/deep/data") +
                          " --module " + Quote(Path("no-such-module.so")) + " --frames 5");
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_FALSE(Exists(made)) << ran.output;
    ASSERT_EQ(Shell("mkdir -p " + Quote(made)).status, 0);
    EXPECT_EQ(Shell(Bin("zorvane") + " --headless --gl null --mute --data-dir " + Quote(made) +
                    " --module " + Quote(Path("no-such-module.so")) + " --frames 5").status, 1);
    EXPECT_TRUE(Exists(made));
}

}  // namespace

namespace {

// A recording that runs into a full disk keeps the whole lines written before, cut
// where the failing line began, and the run fails with the reason.
TEST_F(SimInput, ARecordingThatCannotGoOnKeepsItsWholeLines) {
    const std::string rec = Path("rec.keys");
    const std::string demo = std::string(ZV_SOURCE_DIR) + "/content/demo.keys";
    const Ran ran = Shell("trap '' XFSZ; ulimit -f 1; " +
                          Sim("--keys " + Quote(demo) + " --record-keys " + Quote(rec)));
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_NE(ran.output.find(rec + ": cannot write: File too large"), std::string::npos)
        << ran.output;
    const std::string text = inputtest::ReadText(rec);
    ASSERT_GT(text.size(), 100u);
    EXPECT_LE(text.size(), 1024u);
    EXPECT_EQ(text.back(), '\n') << "a line is cut";
    const Ran replay = Shell(Sim("--frames 400 --keys " + Quote(rec) + " --data-dir " +
                                 Quote(Path("data2"))));
    EXPECT_EQ(replay.status, 0) << replay.output;
}

}  // namespace
