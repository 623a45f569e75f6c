// SPDX-License-Identifier: MIT
// The simulator's run: load the module, create the applet, drive it from one loop on
// one thread (timers, input, media notifications), stop and release it, report.
#pragma once

#include <string>

#include "sim/app/Options.h"

namespace zvsim {

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the applet could not be created, or the run failed
constexpr int kExitUsage = 2;    // bad command line or key script
constexpr int kExitNotSaved = 3; // the run went on, but a file (the record) could not be saved

// Runs the simulator; programDir is the folder of the executable (for the defaults).
int RunSimulator(const Options& options, const std::string& programDir);

}  // namespace zvsim
