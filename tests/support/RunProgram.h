// SPDX-License-Identifier: MIT
// Running a real program from a test as a user would: its standard output and error
// kept in files of a folder and handed back with its exit status. Header only, so the
// tests that link none of the module can use it too.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zvtest {

// The whole of a file as text; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty folder NAME under ROOT (made if missing), for one test's files.
inline std::string FreshDir(const std::string& root, const std::string& name) {
    const std::string dir = root + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

struct ProgramRun {
    int exitCode = -1;    // 128 + the signal when a signal ended it; -1 when it did not start
    std::string out;
    std::string err;
};

// Runs args[0] (a path) with args, output into dir/stdout.txt and dir/stderr.txt. env,
// when given, is the whole environment. running, when given, learns the process id
// while the program runs and 0 once it has ended.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& dir,
                             const std::vector<std::string>* env = nullptr,
                             const std::function<void(pid_t)>& running = nullptr) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env ? *env : std::vector<std::string>();
    std::vector<char*> envp;
    for (std::string& e : envCopy) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string outFile = dir + "/stdout.txt", errFile = dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ProgramRun result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                    env ? envp.data() : environ) == 0) {
        if (running) running(pid);
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (running) running(0);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadWholeFile(outFile);
    result.err = ReadWholeFile(errFile);
    return result;
}

}  // namespace zvtest
