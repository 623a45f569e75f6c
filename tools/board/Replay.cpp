// SPDX-License-Identifier: MIT
// The replay child: everything it needs (arguments, environment, folders) is made
// before fork, so that between fork and exec the child only makes system calls.
#include "tools/board/Replay.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/FileBytes.h"
#include "checks/RecordReport.h"

namespace zvboard {
namespace {

// Runs a key script through the game in a limited child process and turns what the child leaves
// behind into a finish time. Probe must go first: it lays out an app folder for each track, loads
// the track data that records are checked against, and finds which user, namespaces and race log
// later runs can use. Run then makes a private folder, forks, lets ChildMain confine itself and
// start the game, waits in WaitBounded, and judges the exit status before it looks at the record.
// A track that Probe did not load is refused.
constexpr int32_t kClockAtTitle = -458752;   // -7.0: the countdown's start
// In 16.16 fixed point 0.033 s is 2162.688, and the fraction is dropped.
constexpr int32_t kFrameStep = 2162;         // 33 ms as the frame timer converts it
constexpr const char* kSandboxUser = "nobody";

// Exit codes the child uses before exec; the game itself never exits with them.
constexpr int kChildSetupFailed = 125;
constexpr int kChildExecFailed = 126;

}  // namespace

// Deletes depth first, since rmdir takes only an empty folder. Errors are ignored, so a path that
// does not exist does no harm and a file that cannot be removed leaves its folders behind.
void RemoveTree(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat st;
            // lstat does not follow links, so a symbolic link to a folder is unlinked itself and
            // what it points to is not entered.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(child);
            else unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

namespace {

// Removes the folder on every way out of the scope that owns it; an empty path means none was
// made.
struct TempFolder {
    std::string path;
    ~TempFolder() {
        if (!path.empty()) RemoveTree(path);
    }
};

// Creates the file and writes all of text, going on after a short write. O_EXCL makes an existing
// file an error. O_CLOEXEC matters because another worker may fork while this descriptor is open.
bool WriteWhole(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    return close(fd) == 0;
}

// The last line of what the game said, with the job's own folder taken out, so the
// client reads the game's reason and nothing about the board's disk.
std::string LastLine(const std::string& logFile, const std::string& jobDir) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!zvsim::ReadInputFile(logFile, zvsim::InputKind::kKeyScript, &bytes, &error)) return "";
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t cut = text.rfind('\n');
    std::string line = cut == std::string::npos ? text : text.substr(cut + 1);
    // The folder is taken out before the line is cut to 300 bytes, so a cut cannot leave half of
    // the path standing. With the job folder /w/job-ab, "/w/job-ab/run.keys: bad key" becomes
    // "./run.keys: bad key".
    for (size_t at = line.find(jobDir); at != std::string::npos; at = line.find(jobDir)) {
        line.replace(at, jobDir.size(), ".");
    }
    if (line.size() > 300) line.resize(300);
    // Control bytes become spaces. The unsigned cast keeps bytes from 0x80 up, as in UTF-8 text,
    // from counting as negative and being replaced.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return line;
}

struct ChildPlan {
    std::vector<std::string> args, env;
    std::string jobDir, logFile;
    bool newNet = false, newUser = false, drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
    ReplayLimits limits;
    pid_t parent = 0;
};

// Between fork and exec: system calls only (the board has other threads).
[[noreturn]] void ChildMain(const ChildPlan& plan, char* const* argv, char* const* envp) {
    // The child leads a new session and process group, so kill(-pid) in WaitBounded reaches
    // whatever the game starts in that group.
    setsid();
    // The namespaces come before the change of user, since a new network namespace without a user
    // namespace needs root's rights.
    if (plan.newNet) {
        const int flags = CLONE_NEWNET | (plan.newUser ? CLONE_NEWUSER : 0);
        if (unshare(flags) != 0) _exit(kChildSetupFailed);
    }
    auto limit = [](int resource, rlim_t value) {
        const struct rlimit r = {value, value};
        if (setrlimit(resource, &r) != 0) _exit(kChildSetupFailed);
    };
    // The hard CPU limit one second past the soft one: SIGXCPU first, then SIGKILL.
    const struct rlimit cpu = {plan.limits.cpuSeconds, plan.limits.cpuSeconds + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(kChildSetupFailed);
    limit(RLIMIT_AS, plan.limits.memoryBytes);
    limit(RLIMIT_FSIZE, plan.limits.fileBytes);
    limit(RLIMIT_CORE, 0);
    // This lowers the limit for new descriptors only; those inherited from the board stay open
    // until the closing step further down.
    limit(RLIMIT_NOFILE, 64);
    // A fork bomb stops here (the count is of every process of the replays' user, all
    // replays together, so it cannot be 0); what does start dies with the group.
    if (plan.drop) limit(RLIMIT_NPROC, 512);
    // The order is fixed: setuid comes last because after it the process may no longer change its
    // groups.
    if (plan.drop) {
        if (setgroups(0, nullptr) != 0 || setgid(plan.gid) != 0 || setuid(plan.uid) != 0) {
            _exit(kChildSetupFailed);
        }
    }
    // After the change of user, which clears it: the replay dies with the board.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the board died between fork and prctl, the death signal would never come. A changed
    // parent id shows that case, and the child gives up.
    if (getppid() != plan.parent) _exit(kChildSetupFailed);
    // From here on, exec of a set-user-ID program gives no extra rights to the game or to what it
    // starts.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (chdir(plan.jobDir.c_str()) != 0) _exit(kChildSetupFailed);
    const int in = open("/dev/null", O_RDONLY);
    // Opened after the change of user, so the log belongs to the replay's user; Run has given that
    // user the job folder by then.
    const int log = open(plan.logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || log < 0) _exit(kChildSetupFailed);
    dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    // Nothing of the board's (its database, its sockets) stays open in the child.
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
    {
        // Closes one by one when the kernel refuses close_range or the headers do not know it.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
    }
    // execve returns only when it failed, so the next line is reached only then and its code tells
    // Run that the game never started.
    execve(argv[0], argv, envp);
    _exit(kChildExecFailed);
}

// Builds the null-ended array that execve wants. The pointers lead into the given strings, which
// must outlive the result and stay unchanged.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Waits for the child up to deadline; kills its whole group past it. Returns the wait
// status and sets *timedOut.
int WaitBounded(pid_t pid, uint32_t wallMs, bool* timedOut) {
    *timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
    // A pidfd becomes readable when the process ends, so poll below wakes at once. On a kernel
    // without the call this is negative, and the loop looks every 5 ms at most.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            *timedOut = true;
            kill(-pid, SIGKILL);
            // The child may not have reached setsid yet, and then no group bears its number; this
            // kill ends the child itself. The blocking waitpid after it collects the child so no
            // zombie stays.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        // The conversion drops the fraction, so one is added: with 0.4 ms left this waits 1 ms,
        // where 0 would make the loop spin until the deadline.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, left);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
        }
    }
    if (pidfd >= 0) close(pidfd);
    // Anything the game left running in its group goes with it.
    kill(-pid, SIGKILL);
    return status;
}

}  // namespace

// The crossing falls between two frames, and the clock shows the first frame at or after it, so
// the division rounds up. For a crossing at 0, since is 458752, which is 212.2 steps; 213 steps
// make 460506, and the result is 1754. A crossing exactly on a frame stays as it is. The sums are
// 64-bit because since can pass the 32-bit range.
int32_t FinishClockFromCrossing(int32_t crossingRaw) {
    const int64_t since = int64_t{crossingRaw} - kClockAtTitle;
    const int64_t frames = (since + kFrameStep - 1) / kFrameStep;
    return static_cast<int32_t>(kClockAtTitle + frames * kFrameStep);
}

Replayer::Replayer(std::string game, std::string appDir, std::string workDir, ReplayLimits limits)
    : game_(std::move(game)), appDir_(std::move(appDir)), workDir_(std::move(workDir)),
      limits_(limits) {}

// What Run needs to check a record against its track, loaded once by Probe and then only read.
struct Replayer::TrackCheck {
    std::vector<uint8_t> path;
    zvrecord::TrackFrames frames;
};

bool Replayer::Probe(const std::vector<std::string>& trackNames, std::string* note,
                     std::string* error) {
    if (access(game_.c_str(), X_OK) != 0) {
        *error = game_ + ": cannot run the game: " + std::strerror(errno);
        return false;
    }
    // Each track's app folder: the shared content, and the track as track1.bar. Copies,
    // readable by the replays' user, writable only by the board.
    namespace fs = std::filesystem;
    const fs::path apps = fs::path(workDir_) / "apps";
    std::error_code failed;
    // Folders left from an earlier start must go, because copy_file reports an error when its
    // target exists. For the same reason a track name listed twice makes Probe fail.
    RemoveTree(apps.string());
    for (const std::string& name : trackNames) {
        const fs::path dir = apps / name;
        fs::create_directories(dir, failed);
        // Each step runs only if those before it succeeded: a later success would clear the error
        // code and hide the failure.
        if (!failed) fs::copy_file(fs::path(appDir_) / "generic.bar", dir / "generic.bar", failed);
        if (!failed) {
            fs::copy(fs::path(appDir_) / "assets", dir / "assets", fs::copy_options::recursive, failed);
        }
        if (!failed) {
            fs::copy_file(fs::path(appDir_) / "tracks" / (name + ".bar"), dir / "track1.bar", failed);
        }
        if (failed) {
            *error = dir.string() + ": cannot lay out the track's app folder: " + failed.message();
            return false;
        }
        // The process's umask may have taken these bits away, and the replays' user needs them to
        // enter the folders.
        for (const fs::path& p : {apps, dir, dir / "assets"}) chmod(p.c_str(), 0755);
        auto check = std::make_shared<TrackCheck>();
        if (!zvrecord::LoadTrackFrames((dir / "track1.bar").string(), &check->path, &check->frames,
                                       error)) {
            return false;
        }
        checks_[name] = check;
    }
    if (geteuid() == 0) {
        // The user is looked up here, before any replay, because getpwnam must not be called
        // between fork and exec in a program with threads.
        const passwd* user = getpwnam(kSandboxUser);
        if (!user) {
            *error = std::string("running as root, and there is no user ") + kSandboxUser +
                     " to run replays as";
            return false;
        }
        dropToUser_ = true;
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
    }
    // Whether the game writes a race log (its finish screen's time, exact), by its help.
    {
        const std::string helpFile = workDir_ + "/game-help.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(helpFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0) _exit(1);
            dup2(out, 1);
            char* const argv[] = {const_cast<char*>(game_.c_str()), const_cast<char*>("--help"), nullptr};
            char* const envp[] = {nullptr};
            execve(argv[0], argv, envp);
            _exit(1);
        }
        bool timedOut = false;
        // This child makes no session of its own, so past 10 seconds it is WaitBounded's kill of
        // the single pid that ends it. A game that gives no help is no error: raceLog_ then stays
        // as it was.
        if (pid > 0) WaitBounded(pid, 10000, &timedOut);
        std::vector<uint8_t> help;
        std::string ignored;
        if (zvsim::ReadInputFile(helpFile, zvsim::InputKind::kKeyScript, &help, &ignored)) {
            raceLog_ = std::string(help.begin(), help.end()).find("--race-log") != std::string::npos;
        }
        unlink(helpFile.c_str());
    }
    // Which namespaces this kernel grants, tried in a throwaway child.
    for (const bool withUser : {false, true}) {
        // Root needs no user namespace, so it tries only the plain network one. Any other user
        // tries that first and then both together. The trial runs in a child because unshare would
        // change the board itself.
        if (withUser && geteuid() == 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            const int flags = CLONE_NEWNET | (withUser ? CLONE_NEWUSER : 0);
            _exit(unshare(flags) == 0 ? 0 : 1);
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0) {
            netNamespace_ = true;
            userNamespace_ = withUser;
            break;
        }
    }
    // A refused namespace does not fail Probe; the note tells the operator which protection is in
    // force.
    std::string how = netNamespace_ ? "replays run without network (a network namespace of their own)"
                                    : "replays run WITHOUT a network namespace (the kernel refuses "
                                      "one here); the game opens no connection in a headless replay";
    if (dropToUser_) how += ", as user " + std::string(kSandboxUser);
    how += ", each in a private folder, CPU " + std::to_string(limits_.cpuSeconds) + " s, memory " +
           std::to_string(limits_.memoryBytes >> 20) + " MiB, wall " +
           std::to_string(limits_.wallMs) + " ms, at most " + std::to_string(limits_.maxFrames) +
           " frames";
    *note = how;
    return true;
}

ReplayResult Replayer::Run(const std::string& script, uint32_t lastFrame,
                           const std::string& trackName) const {
    ReplayResult result;
    TempFolder job;
    std::string pattern = workDir_ + "/job-XXXXXX";
    // mkdtemp writes the unique name into pattern and makes the folder with mode 0700. That mode
    // is why it must be handed to the replays' user below.
    if (!mkdtemp(pattern.data())) {
        result.reason = "the board cannot make a replay folder";
        return result;
    }
    job.path = pattern;
    const std::string dataDir = job.path + "/data";
    const std::string keysFile = job.path + "/run.keys";
    if (mkdir(dataDir.c_str(), 0700) != 0 || !WriteWhole(keysFile, script)) {
        result.reason = "the board cannot write a replay folder";
        return result;
    }
    if (dropToUser_ && (chown(job.path.c_str(), uid_, gid_) != 0 ||
                        chown(dataDir.c_str(), uid_, gid_) != 0)) {
        result.reason = "the board cannot hand the replay folder to its user";
        return result;
    }

    ChildPlan plan;
    const auto check = checks_.find(trackName);
    if (check == checks_.end()) {
        result.reason = "the board has no track " + trackName;
        return result;
    }
    // The run stops at the script's last frame or at the configured bound, whichever is lower: a
    // script of 50000 frames under a bound of 36000 runs 36000.
    plan.args = {game_, "--headless", "--gl", "null", "--mute", "--app-dir",
                 workDir_ + "/apps/" + trackName, "--data-dir", dataDir, "--keys", keysFile, "--frames",
                 std::to_string(std::min(lastFrame, limits_.maxFrames))};
    const std::string raceLog = job.path + "/race.log";
    if (raceLog_) {
        plan.args.push_back("--race-log");
        plan.args.push_back(raceLog);
    }
    // No settings, fonts or caches of the board's user: the job folder is home.
    plan.env = {"HOME=" + job.path, "XDG_CONFIG_HOME=" + job.path + "/config",
                "XDG_DATA_HOME=" + job.path + "/share", "XDG_CACHE_HOME=" + job.path + "/cache",
                "TMPDIR=" + job.path, "LC_ALL=C", "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"};
    plan.jobDir = job.path;
    plan.logFile = job.path + "/game.log";
    plan.newNet = netNamespace_;
    plan.newUser = userNamespace_;
    plan.drop = dropToUser_;
    plan.uid = uid_;
    plan.gid = gid_;
    plan.limits = limits_;
    plan.parent = getpid();
    // Made before the fork because they allocate memory, and plan must not change from here on,
    // since both arrays point into its strings.
    std::vector<char*> argv = Pointers(plan.args);
    std::vector<char*> envp = Pointers(plan.env);

    const pid_t pid = fork();
    if (pid < 0) {
        result.reason = "the board cannot start a replay";
        return result;
    }
    // ChildMain leaves only by exec or _exit, so the child never runs job's destructor, which
    // would delete the folder under the replay.
    if (pid == 0) ChildMain(plan, argv.data(), envp.data());
    bool timedOut = false;
    const int status = WaitBounded(pid, limits_.wallMs, &timedOut);

    if (timedOut) {
        result.reason = "the replay ran past its bound of " + std::to_string(limits_.wallMs) + " ms";
        return result;
    }
    // A wall-clock kill has returned above, so a SIGKILL here is read as the hard CPU limit, which
    // follows SIGXCPU one second later.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        result.reason = sig == SIGXCPU || sig == SIGKILL
                            ? "the replay ran past its CPU bound of " +
                                  std::to_string(limits_.cpuSeconds) + " s"
                            : std::string("the replay was stopped by signal ") + strsignal(sig);
        return result;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kChildSetupFailed || code == kChildExecFailed) {
        result.reason = "the board could not start its sandboxed replay";
        return result;
    }
    if (code != 0) {
        const std::string line = LastLine(plan.logFile, job.path);
        result.reason = "the replay failed (exit " + std::to_string(code) + ")" +
                        (line.empty() ? "" : ": " + line);
        return result;
    }
    std::vector<uint8_t> record;
    std::string error;
    const std::string recordFile = dataDir + "/track1.tim";
    struct stat st;
    // The game ended normally, so a missing record means that no race was finished within the
    // frames given.
    if (lstat(recordFile.c_str(), &st) != 0) {
        result.reason = "the race did not finish by frame " +
                        std::to_string(std::min(lastFrame, limits_.maxFrames));
        return result;
    }
    if (!zvsim::ReadInputFile(recordFile, zvsim::InputKind::kRecord, &record, &error)) {
        result.reason = "the replay's record cannot be read: " + error;
        return result;
    }
    // Checked against the track the replay raced on, as the game checks a record.
    const zvrecord::Report report = zvrecord::ReadRecord(record.data(), record.size(), check->second->frames.View());
    if (!report.valid) {
        result.reason = "the replay's record is not one a race gives: " + report.reason;
        return result;
    }
    // The crossing gives the time first; a fitting line of the race log may replace it below.
    result.finishRaw = FinishClockFromCrossing(report.finish);
    if (raceLog_) {
        // The finish screen's time of the race whose crossing the record holds (a script
        // may race more than once; the record is the best race's). Without such a line the
        // crossing gives it, as for a game without the log.
        std::vector<uint8_t> log;
        if (zvsim::ReadInputFile(raceLog, zvsim::InputKind::kKeyScript, &log, &error)) {
            const std::string text(log.begin(), log.end());
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                // With exceptions turned off, a line that is not JSON gives a discarded value,
                // which is no object and is skipped below.
                const nlohmann::json line =
                    nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
                // Moved on before the checks, because continue would otherwise read the same line
                // again for ever.
                at = end + 1;
                if (!line.is_object() || !line.contains("event") || line["event"] != "finish") continue;
                const auto crossing = line.find("crossing_raw");
                const auto time = line.find("time_raw");
                // The crossing must equal the record's, and the time must lie between it and one
                // second later (65536 in 16.16). A line outside that range leaves the computed
                // time in place; if several lines fit, the last one counts.
                if (crossing != line.end() && time != line.end() && crossing->is_number_integer() &&
                    time->is_number_integer() && crossing->get<int64_t>() == report.finish &&
                    time->get<int64_t>() >= report.finish &&
                    time->get<int64_t>() <= int64_t{report.finish} + 65536) {
                    result.finishRaw = static_cast<int32_t>(time->get<int64_t>());
                }
            }
        }
    }
    // Set only here, so each earlier return hands back a reason in place of a record.
    result.ok = true;
    result.record = std::move(record);
    return result;
}

}  // namespace zvboard
