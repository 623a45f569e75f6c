// SPDX-License-Identifier: MIT
// Every tool answers --help and --version on standard output with status 0 and writes
// nothing; a bad command line is one line on standard error naming the problem, status
// 2, nothing on standard output and nothing written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What one run left behind; status stays -1 when the shell did not exit normally.
struct Ran {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool with args (shell words) in an empty folder of its own.
class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests running at the same time in separate
        // processes out of each other's folders.
        dir_ = std::string(ZV_TEST_TMP) + "/" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        // The tool runs in cwd, one level below the captured output, so the captures do not count
        // as files the tool wrote.
        fs::create_directories(dir_ + "/cwd");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The folder and the tool are quoted but args is not, so the shell splits it: "a.tim --map
    // m.png" reaches the tool as three words. A name with a space would need its own quotes inside
    // args.
    Ran Run(const std::string& tool, const std::string& args) {
        const std::string command = "cd '" + dir_ + "/cwd' && '" + ZV_BIN_DIR + "/" + tool +
                                    "' " + args + " >'" + dir_ + "/out' 2>'" + dir_ + "/err'";
        Ran ran;
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be unpacked. A
        // tool the shell cannot find shows up as the shell's own 127, not as -1.
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The redirections truncate both files at every run, so a test may call Run in a loop and
        // still see one run's output at a time.
        ran.out = Slurp(dir_ + "/out");
        ran.err = Slurp(dir_ + "/err");
        return ran;
    }
    // Looks at cwd alone, and over the whole test so far: a file left by an earlier run fails the
    // later checks too.
    bool WroteNothing() const { return fs::is_empty(dir_ + "/cwd"); }

    std::string dir_;
};

// The board tool is listed only when it is built, as the same condition does for its bad command
// lines below.
const char* const kTools[] = {"zorvane-record", "zorvane-track", "zorvane-bar", "zorvane-pack",
                              "zorvane-model", "zorvane-sounds", "zorvane-images",
#ifdef ZV_HAVE_BOARD
                              "zorvane-board",
#endif
};

TEST_F(Tools, HelpAndVersionGoToStandardOutput) {
    for (const char* tool : kTools) {
        for (const char* help : {"--help", "-h"}) {
            const Ran ran = Run(tool, help);
            EXPECT_EQ(ran.status, 0) << tool << " " << help << ": " << ran.err;
            // rfind with position 0 can match only at the start, so this asks whether the output
            // begins with the usage line.
            EXPECT_EQ(ran.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << tool << ": " << ran.out;
            EXPECT_NE(ran.out.find("Exit status:"), std::string::npos) << tool;
            EXPECT_EQ(ran.err, "") << tool;
        }
        const Ran version = Run(tool, "--version");
        EXPECT_EQ(version.status, 0) << tool;
        // The whole output is compared, so an extra line or a missing newline fails.
        EXPECT_EQ(version.out, std::string(tool) + " " + ZV_VERSION + "\n") << tool;
        EXPECT_EQ(version.err, "") << tool;
        // Before, a tool took --help for a file to write.
        EXPECT_TRUE(WroteNothing()) << tool << " wrote into its folder";
    }
}

// One refused command line; said is matched as a part of the error output, so it may leave out the
// text around it.
struct BadLine {
    const char* tool;
    const char* args;
    const char* said;  // what the line on standard error says
};

TEST_F(Tools, BadCommandLinesAreUsageErrors) {
    const BadLine kBad[] = {
        {"zorvane-record", "", "missing operand"},
        {"zorvane-record", "a.tim b.tim", "unexpected operand 'b.tim'"},
        {"zorvane-record", "a.tim --bogus", "unknown option '--bogus'"},
        {"zorvane-record", "a.tim -x", "unknown option '-x'"},
        {"zorvane-record", "a.tim --map", "option '--map' needs a value"},
        {"zorvane-record", "a.tim --map m.png --map n.png", "option '--map' given twice"},
        {"zorvane-track", "in.txt", "nothing to write"},
        {"zorvane-track", "in.txt a.path b.path", "unexpected operand 'b.path'"},
        {"zorvane-bar", "", "missing operand"},
        {"zorvane-bar", "--map x.png a.bar", "unknown option '--map'"},
        {"zorvane-pack", "", "missing operand"},
        {"zorvane-pack", "--out x.bar", "unknown option '--out'"},
        {"zorvane-model", "in.obj", "missing operand"},
        {"zorvane-sounds", "a b", "unexpected operand 'b'"},
#ifdef ZV_HAVE_BOARD
        {"zorvane-board", "--connections 0", "--connections: expected a whole number from 1"},
        {"zorvane-board", "--client-timeout 3601", "--client-timeout: expected a whole number from 1 to 3600"},
        {"zorvane-board", "--listen 127.0.0.1", "--listen 127.0.0.1: not ADDRESS:PORT"},
        {"zorvane-board", "extra", "unexpected operand 'extra'"},
#endif
    };
    for (const BadLine& bad : kBad) {
        const Ran ran = Run(bad.tool, bad.args);
        const std::string what = std::string(bad.tool) + " " + bad.args;
        EXPECT_EQ(ran.status, 2) << what << ": " << ran.err;
        // The tool's name, the problem and the hint are looked for separately, which leaves the
        // wording between them free. The name has to come first.
        EXPECT_EQ(ran.err.rfind(std::string(bad.tool) + ": ", 0), 0u) << what << ": " << ran.err;
        EXPECT_NE(ran.err.find(bad.said), std::string::npos) << what << ": " << ran.err;
        EXPECT_NE(ran.err.find("Try '" + std::string(bad.tool) + " --help'"), std::string::npos) << what;
        EXPECT_EQ(ran.out, "") << what;
        EXPECT_TRUE(WroteNothing()) << what;
    }
}

TEST_F(Tools, OptionsTakeTheirValueEitherWayAndOperandsAfterADoubleDash) {
    // --map=FILE as --map FILE: both reach the file check (a missing record is status 2,
    // named), so neither was taken for an operand.
    for (const char* args : {"missing.tim --map=m.png", "missing.tim --map m.png", "-- missing.tim"}) {
        const Ran ran = Run("zorvane-record", args);
        EXPECT_EQ(ran.status, 2) << args;
        EXPECT_NE(ran.err.find("missing.tim"), std::string::npos) << args << ": " << ran.err;
        // The missing file must be reported as such: usage text here would mean the option or the
        // "--" had been misread.
        EXPECT_EQ(ran.err.find("usage:"), std::string::npos) << args << ": " << ran.err;
    }
    // After "--" a name that starts with a dash is a file.
    const Ran dash = Run("zorvane-bar", "-- --help");
    // Were --help still taken as an option here, the status would be 0, as in the help test above.
    EXPECT_EQ(dash.status, 2);
    EXPECT_NE(dash.err.find("zorvane-bar: --help: "), std::string::npos) << dash.err;
}

}  // namespace
