// SPDX-License-Identifier: MIT
// Running the real simulator in the background (RunProgram waits for its end), so a
// test can act on its window meanwhile: the test's extra environment entries over the
// inherited ones, standard error kept in a file, killed if it outlives its time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunProgram.h"

extern char** environ;

namespace zvtest {

class SimProcess {
public:
    // env entries ("NAME=value") replace inherited ones of the same name; "NAME=" alone
    // removes NAME.
    bool Start(const std::string& exe, std::vector<std::string> args,
               const std::vector<std::string>& env, const std::string& errFile) {
        errFile_ = errFile;
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& mine : env) replaced |= mine.compare(0, name.size(), name) == 0;
            if (!replaced) entries.push_back(entry);
        }
        for (const std::string& e : env) {
            if (e.back() != '=') entries.push_back(e);
        }
        std::vector<char*> envp;
        for (std::string& e : entries) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = 0;
        return rc == 0;
    }
    // Waits for the exit (killing the run after limitSeconds) and returns its code.
    int Wait(int limitSeconds = 120) {
        if (pid_ <= 0) return -1;
        int status = 0;
        for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited > limitSeconds * 20) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Err() const { return ReadWholeFile(errFile_); }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = 0;
    std::string errFile_;
};

}  // namespace zvtest
