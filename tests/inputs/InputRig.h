// SPDX-License-Identifier: MIT
// What the input and output tests share: a fresh folder per test, the built programs,
// and running a command line through the shell with a time limit, so a program that
// waits for ever fails the test instead of stalling it.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace inputtest {

inline std::string Bin(const std::string& program) { return std::string(ZV_BIN_DIR) + "/" + program; }

inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Ran {
    int status = -1;       // exit status; 124 when the time limit ended it
    std::string output;    // standard output and standard error together
    // The non-empty lines of the output.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }
};

// Runs a shell command line (stderr joined to stdout), ended after 240 s at the latest (a hang fails the test; a loaded machine running a sanitizer build is slow, not hung).
inline Ran Shell(const std::string& commandLine) {
    Ran ran;
    const std::string command = "timeout -k 5 240 sh -c " + Quote(commandLine) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return ran;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) ran.output.append(chunk, got);
    const int raw = pclose(pipe);
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return ran;
}

inline bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

inline bool IsCharDevice(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Names in a folder, "." and ".." left out.
inline std::vector<std::string> Listing(const std::string& folder) {
    const Ran ls = Shell("ls -A " + Quote(folder));
    return ls.Lines();
}

// A fresh folder named after the running test.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dir_ = std::string(ZV_TEST_TMP) + "/" + name;
        std::system(("rm -rf " + Quote(dir_) + " && mkdir -p " + Quote(dir_)).c_str());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

}  // namespace inputtest
