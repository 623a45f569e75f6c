// SPDX-License-Identifier: MIT
// A private X server for window tests: Xvfb on a free display number (it picks one and
// tells us through -displayfd), with the screen size the test asks for, stopped when the
// object goes. No window manager runs on it, as on a bare X session.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace zvtest {

class XServer {
public:
    // False when Xvfb cannot be started here, or when ZV_TEST_NO_DISPLAY is set (a
    // package build runs the tests that need no display).
    bool Start(const std::string& screen = "1280x1024x24") {
        if (std::getenv("ZV_TEST_NO_DISPLAY") != nullptr) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                              "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = 0;
            return false;
        }
        char number[16] = {};
        ssize_t n = 0, got = 0;
        while (got < 15 && (n = read(fds[0], number + got, 1)) == 1 && number[got] != '\n') ++got;
        close(fds[0]);
        if (got == 0) return false;
        display_ = ":" + std::string(number, static_cast<size_t>(got));
        return true;
    }
    const std::string& Display() const { return display_; }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace zvtest
