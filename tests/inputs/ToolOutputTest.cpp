// SPDX-License-Identifier: MIT
// Every tool's output fails loudly and cleanly: a full disk (/dev/full) or a file size
// limit (ulimit -f) under the output gives the path and the system's reason and exit
// 1; no partial file or temporary is left, an older output stays as it was, a device
// named as the output is still that device, and folders a tool made are gone again.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/inputs/InputRig.h"

namespace {

using inputtest::Bin;
using inputtest::Exists;
using inputtest::Listing;
using inputtest::Quote;
using inputtest::Ran;
using inputtest::Shell;

const std::string kTrack = std::string(ZV_SOURCE_DIR) + "/content/tracks/ring.txt";
const std::string kObj = std::string(ZV_SOURCE_DIR) + "/content/models/ghost.obj";
const std::string kPng = std::string(ZV_BIN_DIR) + "/content/images/ghost.png";

// Writes past a 1 KiB file size limit fail with EFBIG instead of ending the program.
std::string Limited(const std::string& command) {
    return "trap '' XFSZ; ulimit -f 1; " + command;
}


struct Writer {
    const char* name;
    std::string command;  // OUT for the output
};

void PrintTo(const Writer& value, std::ostream* os) { *os << value.name; }

std::vector<Writer> Writers() {
    return {
        {"model", Bin("zorvane-model") + " " + Quote(kObj) + " OUT"},
        {"track", Bin("zorvane-track") + " " + Quote(kTrack) + " OUT"},
        {"pack", Bin("zorvane-pack") + " OUT 5008:" + Quote(kPng)},
        {"sky_preview", Bin("zorvane-images") + " --sky-preview OUT"},
        {"autopilot", Bin("zorvane-autopilot") + " --quiet --out OUT"},
    };
}

std::string WithOut(std::string command, const std::string& out) {
    return command.replace(command.find("OUT"), 3, Quote(out));
}

class ToolOutput : public inputtest::Scratch, public ::testing::WithParamInterface<Writer> {};

TEST_P(ToolOutput, ToAFullDiskFailsWithTheReasonAndLeavesTheDevice) {
    const Ran ran = Shell(WithOut(GetParam().command, "/dev/full"));
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_NE(ran.output.find("/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << ran.output;
    EXPECT_TRUE(inputtest::IsCharDevice("/dev/full"));
    const std::vector<std::string> dev = Listing("/dev");
    EXPECT_TRUE(std::none_of(dev.begin(), dev.end(),
                             [](const std::string& n) { return n.find(".full.") == 0; }));
}

TEST_P(ToolOutput, OverAFileSizeLimitLeavesTheOlderOutputAndNoTemporary) {
    const std::string out = Path("out.file");
    inputtest::WriteText(out, "older");
    const Ran ran = Shell(Limited(WithOut(GetParam().command, out)));
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_NE(ran.output.find(out + ": cannot write: File too large"), std::string::npos)
        << ran.output;
    EXPECT_EQ(inputtest::ReadText(out), "older");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"out.file"});
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOutput, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

// The folder tools: a folder they made for a run that fails is taken away again, with
// whatever the run had put into it.
class FolderTool : public inputtest::Scratch {};

TEST_F(FolderTool, RemovesTheFoldersItMadeWhenAWriteFails) {
    for (const char* tool : {"zorvane-sounds", "zorvane-images"}) {
        const std::string made = Path(std::string(tool) + "-made");
        const Ran ran = Shell(Limited(Bin(tool) + " " + Quote(made + "/inner")));
        EXPECT_EQ(ran.status, 1) << tool << ": " << ran.output;
        EXPECT_NE(ran.output.find("cannot write: File too large"), std::string::npos)
            << tool << ": " << ran.output;
        EXPECT_FALSE(Exists(made)) << tool;
    }
    // A folder that was there before stays, holding nothing of the failed run.
    const std::string kept = Path("kept");
    ASSERT_EQ(Shell("mkdir " + Quote(kept)).status, 0);
    const Ran ran = Shell(Limited(Bin("zorvane-sounds") + " " + Quote(kept)));
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Listing(kept).empty()) << ran.output;
}

}  // namespace
