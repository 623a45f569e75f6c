// SPDX-License-Identifier: MIT
// Runs of the real simulator for the fault tests: headless, null GL, muted, with the
// simulator's own stderr lines picked out.
#pragma once

#include <string>
#include <vector>

namespace faults {

struct SimResult {
    int exitCode = -1;
    std::vector<std::string> simLines;  // stderr lines of the simulator itself ("zorvane: ...")
    std::string err;
};

// build/zorvane --headless --gl null --mute ARGS, with `environment` ("NAME=VALUE ...")
// put before it on the shell's command line.
SimResult RunSim(const std::string& args, const std::string& environment = "");

// A leak or a held reference the simulator found at exit, or a sanitizer report.
bool LeftSomethingBehind(const SimResult& r);

}  // namespace faults
