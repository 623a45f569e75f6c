// SPDX-License-Identifier: MIT
#include "tests/faults/SimRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/faults/FaultRig.h"

namespace faults {

SimResult RunSim(const std::string& args, const std::string& environment) {
    static int serial = 0;
    // Process id and serial keep runs of parallel test processes from sharing a file.
    const std::string errFile =
        std::string(ZV_BIN_DIR) + "/tests/faults/sim-" + std::to_string(getpid()) + "-" +
        std::to_string(++serial) + ".err";
    const std::string command = (environment.empty() ? "" : "env " + environment + " ") +
                                std::string(ZV_SIM_EXE) + " --headless --gl null --mute " + args +
                                " >/dev/null 2>" + errFile;
    const int status = std::system(command.c_str());
    SimResult r;
    // A death by signal becomes 128 plus its number, as shells report it: SIGSEGV (11) gives 139,
    // which cannot pass for exit 0 or 1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes err = ReadFileBytes(errFile);
    r.err.assign(err.begin(), err.end());
    std::remove(errFile.c_str());
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("zorvane:", 0) == 0) r.simLines.push_back(line);
    }
    return r;
}

bool LeftSomethingBehind(const SimResult& r) {
    for (const char* what : {"still allocated", "not freed", "alive at exit", "references at exit",
                             "instances at exit", "ERROR: AddressSanitizer", "runtime error"}) {
        if (r.err.find(what) != std::string::npos) return true;
    }
    return false;
}

}  // namespace faults
