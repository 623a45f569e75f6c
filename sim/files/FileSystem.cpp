// SPDX-License-Identifier: MIT
// File manager over the data folder. Readers get the real file; writers get a private
// temporary copy ".zvtmp-PID-SEQ-NAME" that replaces the real file on the last release.
#include "sim/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "common/FileBytes.h"
#include "sim/files/SafePath.h"

namespace zvsim {

namespace {

constexpr char kTempPrefix[] = ".zvtmp-";

FileFaults g_faults;
int g_writeCalls = 0;
int64_t g_bytesWritten = 0;
// Temporaries of files still open in this process: a second file manager must not
// take them for leftovers of a crash.
std::set<std::string> g_openTemps;
unsigned g_tempSequence = 0;
std::function<void(const SaveFailure&)> g_onSaveFailure;
std::string g_ghostName;
std::vector<uint8_t> g_ghostBytes;
bool g_ghostServing = false;

// Writers of one data folder, in every process, take turns: a writer holds the folder's
// lock (flock on the folder itself, so no file is added) from its open to the end of its
// replace, so a game that reads the file after opening it for writing sees the latest
// whole version and nothing replaces it until it is done. Within this process the lock
// is counted, since a second flock of the same folder here would wait for itself.
struct FolderLock {
    int fd = -1;
    int holders = 0;
};
std::map<std::string, FolderLock> g_folderLocks;

// How long a writer waits for another game's save into the same folder.
constexpr int kLockWaitMs = 5000;
constexpr int kLockPollMs = 20;

// False with *reason when the lock cannot be had: the system's reason, or another
// process held it for kLockWaitMs (said once on stderr when the wait begins).
bool LockFolder(const std::string& dir, std::string* reason) {
    FolderLock& lock = g_folderLocks[dir];
    if (lock.holders == 0) {
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int rc = fd < 0 ? -1 : 0;
        int waitedMs = 0;
        while (fd >= 0 && (rc = flock(fd, LOCK_EX | LOCK_NB)) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || waitedMs >= kLockWaitMs) break;
            if (waitedMs == 0) {
                std::fprintf(stderr, "zorvane: %s: another game is saving into this folder; "
                             "waiting up to %d s for it\n", dir.c_str(), kLockWaitMs / 1000);
            }
            usleep(kLockPollMs * 1000);
            waitedMs += kLockPollMs;
        }
        // A file system without advisory locks (the browser's) has one writer anyway.
        if (rc != 0 && fd >= 0 && (errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOLCK)) {
            rc = 0;
        }
        if (rc != 0) {
            const int error = errno;
            *reason = error == EWOULDBLOCK
                          ? "another game held the data folder's lock for " +
                                std::to_string(kLockWaitMs / 1000) + " s"
                          : std::string(std::strerror(error));
            if (fd >= 0) {
                close(fd);
            }
            g_folderLocks.erase(dir);
            return false;
        }
        lock.fd = fd;
    }
    ++lock.holders;
    return true;
}

void UnlockFolder(const std::string& dir) {
    auto it = g_folderLocks.find(dir);
    if (it == g_folderLocks.end() || it->second.holders == 0) {
        return;
    }
    if (--it->second.holders == 0) {
        close(it->second.fd);  // closing the last descriptor drops the flock
        g_folderLocks.erase(it);
    }
}

// One line on stderr, and the simulator's handler, for every file that could not be
// saved: its path and the system's reason. The old file stays as it was.
// The last failure said, so that the game's second try of the same save (it opens again
// for rewriting when making the file failed) is not said twice; a save that opens clears it.
std::string g_lastSaveFailure;

void SaveFailed(const std::string& path, const std::string& name, const std::string& reason) {
    struct stat info;
    const bool old = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const std::string line = "zorvane: " + path + ": not saved: " + reason +
                             (old ? "; the old file is kept" : "") + "\n";
    if (line != g_lastSaveFailure) std::fputs(line.c_str(), stderr);
    g_lastSaveFailure = line;
    if (g_onSaveFailure) {
        g_onSaveFailure(SaveFailure{name, path, reason});
    }
}

void SaveFailed(const std::string& path, const std::string& name, int error) {
    SaveFailed(path, name, std::string(std::strerror(error)));
}

bool IsTempName(const char* name) {
    return std::strncmp(name, kTempPrefix, sizeof(kTempPrefix) - 1) == 0;
}

struct FileMgr {
    IFileMgr iface;
    uint32_t refs;
    std::string dir;    // real path of the data folder
};

struct File {
    IFile iface;
    uint32_t refs;
    int fd;
    bool writable;
    bool failed;        // a write or truncate failed: the real file must stay as it was
    int error;          // errno of the first failure
    std::string name;
    std::string path;
    std::string tempPath;
    std::string dir;
};

FileMgr* AsMgr(IFileMgr* self) { return reinterpret_cast<FileMgr*>(self); }
File* AsFile(IFile* self) { return reinterpret_cast<File*>(self); }

void Step(CommitStep step) {
    if (g_faults.onCommitStep) {
        g_faults.onCommitStep(step);
    }
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

bool SyncFolder(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Replaces the real file with the temporary, or drops the temporary; closes fd and
// gives the folder's lock back.
void Commit(File* file) {
    int error = file->failed ? (file->error != 0 ? file->error : EIO) : 0;
    if (error == 0 && fsync(file->fd) != 0) {
        error = errno;
    }
    if (error == 0) {
        Step(CommitStep::kFlushed);
    }
    const bool closed = close(file->fd) == 0;
    if (error == 0 && !closed) {
        error = errno;
    }
    file->fd = -1;
    if (error == 0) {
        Step(CommitStep::kClosed);
        if (rename(file->tempPath.c_str(), file->path.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        unlink(file->tempPath.c_str());
        SaveFailed(file->path, file->name, error);
    } else {
        Step(CommitStep::kRenamed);
        // The rename is durable only once the folder is synced; a failure here cannot
        // be undone, the new file is in place either way.
        if (!SyncFolder(file->dir)) {
            std::fprintf(stderr, "zorvane: data: %s: cannot sync the folder\n",
                         file->name.c_str());
        }
        Step(CommitStep::kDirSynced);
    }
    g_openTemps.erase(file->tempPath);
    UnlockFolder(file->dir);
}

uint32_t FileAddRef(IFile* self) {
    return ++AsFile(self)->refs;
}

uint32_t FileRelease(IFile* self) {
    File* file = AsFile(self);
    if (--file->refs > 0) {
        return file->refs;
    }
    if (file->writable) {
        Commit(file);
    } else {
        close(file->fd);
    }
    delete file;
    return 0;
}

int32_t FileRead(IFile* self, void* buffer, uint32_t count) {
    File* file = AsFile(self);
    if (count > INT32_MAX) {
        count = INT32_MAX;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const ssize_t got = read(file->fd, out + total, count - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return total > 0 ? static_cast<int32_t>(total) : -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(total);
}

void Fail(File* file, int error) {
    if (!file->failed) {
        file->error = error;
    }
    file->failed = true;
}

uint32_t FileWrite(IFile* self, const void* buffer, uint32_t count) {
    File* file = AsFile(self);
    if (!file->writable) {
        return 0;
    }
    ++g_writeCalls;
    if (g_faults.failWriteCall != 0 && g_writeCalls == g_faults.failWriteCall) {
        Fail(file, EIO);
        return 0;
    }
    uint32_t allowed = count;
    if (g_faults.byteLimit >= 0) {
        const int64_t room = g_faults.byteLimit - g_bytesWritten;
        allowed = room <= 0 ? 0 : (room < count ? static_cast<uint32_t>(room) : count);
    }
    if (!WriteAll(file->fd, static_cast<const uint8_t*>(buffer), allowed)) {
        Fail(file, errno != 0 ? errno : ENOSPC);
        return 0;
    }
    g_bytesWritten += allowed;
    if (allowed < count) {
        Fail(file, ENOSPC);  // the byte limit is a full disk
    }
    return allowed;
}

int FileTruncate(IFile* self, uint32_t size) {
    File* file = AsFile(self);
    if (!file->writable) {
        return EFAILED;
    }
    if (ftruncate(file->fd, static_cast<off_t>(size)) != 0) {
        Fail(file, errno);
        return EFAILED;
    }
    return AEE_SUCCESS;
}

const IFileVtbl kFileVtbl = {FileAddRef, FileRelease, FileRead, FileWrite, FileTruncate};

// Copies the old contents into the temporary so a read-write open sees them.
bool CopyInto(const std::string& from, int to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    uint8_t chunk[65536];
    bool ok = true;
    while (true) {
        const ssize_t got = read(source, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(to, chunk, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    close(source);
    return ok && lseek(to, 0, SEEK_SET) == 0;
}

// The served ghost as a file of its own in memory, read from its start.
int GhostFile() {
#ifdef __EMSCRIPTEN__
    // The page's libc has no memfd; its files live in memory anyway.
    FILE* file = tmpfile();
    const int fd = file != nullptr ? dup(fileno(file)) : -1;
    if (file != nullptr) fclose(file);
#else
    const int fd = memfd_create("zorvane-ghost", MFD_CLOEXEC);
#endif
    if (fd < 0) return -1;
    if (!WriteAll(fd, g_ghostBytes.data(), g_ghostBytes.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsRegular(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint32_t MgrAddRef(IFileMgr* self) {
    return ++AsMgr(self)->refs;
}

uint32_t MgrRelease(IFileMgr* self) {
    FileMgr* mgr = AsMgr(self);
    if (--mgr->refs > 0) {
        return mgr->refs;
    }
    delete mgr;
    return 0;
}

// The file's path in the folder; a name that cannot be used there is said, and for a
// writer it is a file that cannot be saved.
bool Resolve(FileMgr* mgr, const char* name, std::string* path, bool* exists, bool writer) {
    std::string reason;
    if (name != nullptr && IsTempName(name)) {
        reason = "reserved name";
    } else if (ResolveInside(mgr->dir, name, NameRule::kPlainName, path, exists, &reason)) {
        return true;
    }
    if (writer) {
        SaveFailed(mgr->dir + "/" + (name ? name : "(null)"), name ? name : "(null)", reason);
    } else {
        std::fprintf(stderr, "zorvane: data: %s: %s\n", name ? name : "(null)", reason.c_str());
    }
    return false;
}

IFile* MgrOpenFile(IFileMgr* self, const char* name, int mode) {
    FileMgr* mgr = AsMgr(self);
    if (mode != _OFM_READ && mode != _OFM_READWRITE && mode != _OFM_CREATE) {
        return nullptr;
    }
    std::string path;
    bool exists = false;
    if (!Resolve(mgr, name, &path, &exists, mode != _OFM_READ)) {
        return nullptr;
    }
    if (mode == _OFM_READ) {
        const bool ghost = g_ghostServing && !g_ghostBytes.empty() && g_ghostName == name;
        if (!ghost && (!exists || !IsRegular(path))) {
            return nullptr;
        }
        const int fd = ghost ? GhostFile() : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        File* file = new (std::nothrow) File{{&kFileVtbl}, 1, fd, false, false, 0,
                                             name, path, std::string(), mgr->dir};
        if (file == nullptr) {
            close(fd);
            return nullptr;
        }
        return &file->iface;
    }

    // A writer: whether the file exists, and what it holds, is decided under the lock.
    std::string lockFailure;
    if (!LockFolder(mgr->dir, &lockFailure)) {
        SaveFailed(path, name, lockFailure);
        return nullptr;
    }
    auto fail = [&](int error, int fd, const std::string& temp) -> IFile* {
        if (fd >= 0) {
            close(fd);
        }
        if (!temp.empty()) {
            unlink(temp.c_str());
        }
        UnlockFolder(mgr->dir);
        SaveFailed(path, name, error);
        return nullptr;
    };
    struct stat info;
    exists = stat(path.c_str(), &info) == 0;
    if (exists && !IsRegular(path)) {
        // Not a file (a folder, a device, a FIFO): nothing is written over it.
        UnlockFolder(mgr->dir);
        SaveFailed(path, name, S_ISDIR(info.st_mode)
                                   ? std::string(std::strerror(EISDIR))
                                   : std::string(FileTypeName(info.st_mode)) + " is in its place");
        return nullptr;
    }
    if (!exists && mode != _OFM_CREATE) {
        UnlockFolder(mgr->dir);
        return nullptr;
    }
    const std::string temp = mgr->dir + "/" + kTempPrefix + std::to_string(getpid()) + "-" +
                             std::to_string(++g_tempSequence) + "-" + name;
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(errno, -1, "");
    }
    errno = 0;
    if (exists && !CopyInto(path, fd)) {
        return fail(errno != 0 ? errno : EIO, fd, temp);
    }
    File* file = new (std::nothrow) File{{&kFileVtbl}, 1, fd, true, false, 0,
                                         name, path, temp, mgr->dir};
    if (file == nullptr) {
        return fail(ENOMEM, fd, temp);
    }
    g_openTemps.insert(temp);
    g_lastSaveFailure.clear();
    return &file->iface;
}

int MgrTest(IFileMgr* self, const char* name) {
    std::string path;
    bool exists = false;
    if (!Resolve(AsMgr(self), name, &path, &exists, false)) {
        return EFAILED;
    }
    return exists && IsRegular(path) ? AEE_SUCCESS : EFAILED;
}

uint32_t Clamp32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

uint32_t MgrGetFreeSpace(IFileMgr* self, uint32_t* total) {
    struct statvfs info;
    if (statvfs(AsMgr(self)->dir.c_str(), &info) != 0) {
        std::memset(&info, 0, sizeof(info));
    }
    if (total != nullptr) {
        *total = Clamp32(static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
    }
    if (g_faults.reportNoFreeSpace) {
        return 0;
    }
    return Clamp32(static_cast<uint64_t>(info.f_bavail) * info.f_frsize);
}

const IFileMgrVtbl kMgrVtbl = {MgrAddRef, MgrRelease, MgrOpenFile, MgrTest, MgrGetFreeSpace};

bool MakeFolders(const std::string& dir) {
    std::string prefix;
    size_t at = 0;
    while (at != std::string::npos) {
        at = dir.find('/', at + 1);
        prefix = dir.substr(0, at);
        if (prefix.empty()) {
            continue;
        }
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info;
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void RemoveStaleTemps(const std::string& dir) {
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        if (!IsTempName(entry->d_name)) {
            continue;
        }
        const std::string path = dir + "/" + entry->d_name;
        // ".zvtmp-PID-...": another simulator that is still running owns it.
        const long pid = std::strtol(entry->d_name + sizeof(kTempPrefix) - 1, nullptr, 10);
        const bool otherLive = pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) == 0;
        if (g_openTemps.count(path) == 0 && !otherLive) {
            unlink(path.c_str());
        }
    }
    closedir(folder);
}

}  // namespace

IFileMgr* CreateFileMgr(const std::string& dataDir) {
    if (dataDir.empty() || !MakeFolders(dataDir)) {
        std::fprintf(stderr, "zorvane: data folder %s: cannot create it: %s\n", dataDir.c_str(),
                     std::strerror(errno));
        return nullptr;
    }
    char real[PATH_MAX];
    if (realpath(dataDir.c_str(), real) == nullptr) {
        return nullptr;
    }
    RemoveStaleTemps(real);
    FileMgr* mgr = new (std::nothrow) FileMgr{{&kMgrVtbl}, 1, real};
    return mgr ? &mgr->iface : nullptr;
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/zorvane";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/zorvane";
    }
    return "zorvane-data";
}

void SetFileFaults(const FileFaults& faults) {
    g_faults = faults;
    g_writeCalls = 0;
    g_bytesWritten = 0;
}

void ClearFileFaults() {
    SetFileFaults(FileFaults());
}

void SetServedGhost(const std::string& name, std::vector<uint8_t> bytes) {
    g_ghostName = name;
    g_ghostBytes = std::move(bytes);
}

void ServeGhost(bool on) { g_ghostServing = on; }

void SetSaveFailureHandler(std::function<void(const SaveFailure&)> handler) {
    g_onSaveFailure = std::move(handler);
}

}  // namespace zvsim
