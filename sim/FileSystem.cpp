// File manager over the data folder. Readers get the real file; writers get a private
// temporary copy ".zvtmp-PID-SEQ-NAME" that replaces the real file on the last release.
#include "sim/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "sim/SafePath.h"

namespace zvsim {

namespace {

// Hands out reference-counted managers and files through C-style function tables, with the data
// held behind each interface pointer. CreateFileMgr prepares the folder and clears leftovers,
// MgrOpenFile resolves a name and opens either the real file or a temporary, and the last
// FileRelease runs Commit for a writer. A failed write or truncate only marks the file, and Commit
// later reads that mark to choose between rename and unlink. Fault settings, their counters and
// the set of open temporaries are process-wide, shared by all managers.
constexpr char kTempPrefix[] = ".zvtmp-";

// Injected faults; the two counters below are measured against its limits and restart in
// SetFileFaults.
FileFaults g_faults;
int g_writeCalls = 0;
int64_t g_bytesWritten = 0;
// Temporaries of files still open in this process: a second file manager must not
// take them for leftovers of a crash.
std::set<std::string> g_openTemps;
// Incremented before use, so two writers of the same name in one process get different
// temporaries.
unsigned g_tempSequence = 0;

// Compares the prefix without its terminating zero, so anything that merely starts with it counts
// as a temporary.
bool IsTempName(const char* name) {
    return std::strncmp(name, kTempPrefix, sizeof(kTempPrefix) - 1) == 0;
}

// iface must stay the first member: AsMgr casts the interface pointer straight back to this
// struct.
struct FileMgr {
    IFileMgr iface;
    uint32_t refs;
    std::string dir;    // real path of the data folder
};

// iface must stay first for the cast in AsFile, and MgrOpenFile fills the members by position, so
// their order matters too.
struct File {
    IFile iface;
    uint32_t refs;
    int fd;
    bool writable;
    bool failed;        // a write or truncate failed: the real file must stay as it was
    std::string name;
    std::string path;
    std::string tempPath;
    // A copy of the manager's folder, so a file can still commit after its manager has been
    // released.
    std::string dir;
};

FileMgr* AsMgr(IFileMgr* self) { return reinterpret_cast<FileMgr*>(self); }
File* AsFile(IFile* self) { return reinterpret_cast<File*>(self); }

void Step(CommitStep step) {
    if (g_faults.onCommitStep) {
        g_faults.onCommitStep(step);
    }
}

// Loops because write may take fewer bytes than asked; an interrupted call is retried. False can
// leave part of the data written, so callers must treat the target as spoiled.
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

// Replaces the real file with the temporary, or drops the temporary; closes fd.
void Commit(File* file) {
    // The first failure is kept and skips the later steps, but the descriptor is closed in every
    // case. The data is synced before the rename, so that after a crash the real name does not
    // point to contents that never reached the disk.
    const char* failure = nullptr;
    if (file->failed) {
        failure = "a write failed";
    } else if (fsync(file->fd) != 0) {
        failure = "cannot sync";
    }
    if (failure == nullptr) {
        Step(CommitStep::kFlushed);
    }
    const bool closed = close(file->fd) == 0;
    file->fd = -1;
    if (failure == nullptr && !closed) {
        failure = "cannot close";
    }
    if (failure == nullptr) {
        Step(CommitStep::kClosed);
        if (rename(file->tempPath.c_str(), file->path.c_str()) != 0) {
            failure = "cannot rename";
        }
    }
    if (failure != nullptr) {
        // The real file was not touched up to here, so dropping the temporary is all the undo
        // needed.
        unlink(file->tempPath.c_str());
        std::fprintf(stderr, "zorvane: data: %s: %s; the file is left as it was\n",
                     file->name.c_str(), failure);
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
    // Forgotten only after the rename or unlink; earlier, a new manager's RemoveStaleTemps could
    // delete the temporary before it was renamed.
    g_openTemps.erase(file->tempPath);
}

uint32_t FileAddRef(IFile* self) {
    return ++AsFile(self)->refs;
}

// The last release of a writer commits even if nothing was written. A commit failure shows up on
// stderr, not in the return value.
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
    // The count comes back as int32_t with -1 for an error, so a larger request would not fit.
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
            // Bytes already read are returned rather than lost; -1 is given only when the error
            // comes before the first byte.
            return total > 0 ? static_cast<int32_t>(total) : -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(total);
}

uint32_t FileWrite(IFile* self, const void* buffer, uint32_t count) {
    File* file = AsFile(self);
    if (!file->writable) {
        return 0;
    }
    // Counts calls on writable files across the whole process, so failWriteCall = 3 fails the
    // third one since SetFileFaults, whichever file it is on.
    ++g_writeCalls;
    if (g_faults.failWriteCall != 0 && g_writeCalls == g_faults.failWriteCall) {
        file->failed = true;
        return 0;
    }
    uint32_t allowed = count;
    if (g_faults.byteLimit >= 0) {
        // With byteLimit 100 and 80 bytes already written, room is 20: a write of 50 stores 20,
        // returns 20 and marks the file failed, so Commit drops it. A negative limit means no
        // limit.
        const int64_t room = g_faults.byteLimit - g_bytesWritten;
        allowed = room <= 0 ? 0 : (room < count ? static_cast<uint32_t>(room) : count);
    }
    if (!WriteAll(file->fd, static_cast<const uint8_t*>(buffer), allowed)) {
        file->failed = true;
        return 0;
    }
    g_bytesWritten += allowed;
    if (allowed < count) {
        file->failed = true;
    }
    return allowed;
}

int FileTruncate(IFile* self, uint32_t size) {
    File* file = AsFile(self);
    if (!file->writable) {
        return EFAILED;
    }
    // Changes the length only; the position for the next read or write stays where it was.
    if (ftruncate(file->fd, static_cast<off_t>(size)) != 0) {
        file->failed = true;
        return EFAILED;
    }
    return AEE_SUCCESS;
}

// Filled by position, so the order must match the members of IFileVtbl.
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
            // Zero is the end of the file, a negative count a read error.
            ok = got == 0;
            break;
        }
        if (!WriteAll(to, chunk, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    close(source);
    // Copying left the position at the end; rewinding makes the caller's first read or write start
    // at byte 0.
    return ok && lseek(to, 0, SEEK_SET) == 0;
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

// Turns a caller's name into a path in the data folder. Temporary names are refused first, so
// callers cannot open another writer's unfinished copy. True does not mean the file is there:
// *exists tells that.
bool Resolve(FileMgr* mgr, const char* name, std::string* path, bool* exists) {
    std::string reason;
    if (name != nullptr && IsTempName(name)) {
        reason = "reserved name";
    } else if (ResolveInside(mgr->dir, name, NameRule::kPlainName, path, exists, &reason)) {
        return true;
    }
    std::fprintf(stderr, "zorvane: data: %s: %s\n", name ? name : "(null)", reason.c_str());
    return false;
}

IFile* MgrOpenFile(IFileMgr* self, const char* name, int mode) {
    FileMgr* mgr = AsMgr(self);
    if (mode != _OFM_READ && mode != _OFM_READWRITE && mode != _OFM_CREATE) {
        return nullptr;
    }
    std::string path;
    bool exists = false;
    if (!Resolve(mgr, name, &path, &exists)) {
        return nullptr;
    }
    if (exists && !IsRegular(path)) {
        return nullptr;
    }
    if (!exists && mode != _OFM_CREATE) {
        return nullptr;
    }
    File* file = new (std::nothrow) File{{&kFileVtbl}, 1, -1, mode != _OFM_READ, false,
                                         name, path, std::string(), mgr->dir};
    if (file == nullptr) {
        return nullptr;
    }
    if (!file->writable) {
        // The descriptor keeps pointing to the file opened here, so a reader goes on seeing the
        // old contents when a writer's commit renames a new file over the name.
        file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file->fd < 0) {
            delete file;
            return nullptr;
        }
        return &file->iface;
    }
    // Placed in the data folder itself, because rename cannot cross file systems.
    file->tempPath = mgr->dir + "/" + kTempPrefix + std::to_string(getpid()) + "-" +
                     std::to_string(++g_tempSequence) + "-" + name;
    // O_EXCL makes the open fail rather than reuse a file already under that name.
    file->fd = open(file->tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file->fd < 0) {
        std::fprintf(stderr, "zorvane: data: %s: cannot create a temporary copy: %s\n", name,
                     std::strerror(errno));
        delete file;
        return nullptr;
    }
    // Create mode keeps an existing file's contents as well; a caller who wants it empty must
    // truncate.
    if (exists && !CopyInto(path, file->fd)) {
        std::fprintf(stderr, "zorvane: data: %s: cannot copy the old contents\n", name);
        close(file->fd);
        unlink(file->tempPath.c_str());
        delete file;
        return nullptr;
    }
    g_openTemps.insert(file->tempPath);
    return &file->iface;
}

int MgrTest(IFileMgr* self, const char* name) {
    std::string path;
    bool exists = false;
    if (!Resolve(AsMgr(self), name, &path, &exists)) {
        return EFAILED;
    }
    return exists && IsRegular(path) ? AEE_SUCCESS : EFAILED;
}

// Sizes beyond 32 bits saturate instead of wrapping: 5 GiB gives 4294967295, where a plain cast
// would give 1 GiB.
uint32_t Clamp32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

uint32_t MgrGetFreeSpace(IFileMgr* self, uint32_t* total) {
    struct statvfs info;
    if (statvfs(AsMgr(self)->dir.c_str(), &info) != 0) {
        // When the query fails, both total and free space come out as 0.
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

// Creates each missing parent in turn: "a/b/c" tries "a", "a/b", then "a/b/c". The search starts
// at index 1, so a leading slash yields no empty prefix. EEXIST is also given for a plain file,
// hence the final check that the result is a folder.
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
        // Signal 0 delivers nothing and only tests whether the process exists. Our own pid is left
        // out because g_openTemps answers for this process, which also lets leftovers of an
        // earlier process with the same pid be removed.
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
    // Resolved after the folders exist, since realpath needs them. Every manager of this folder
    // then builds identical temporary paths, which the lookup in g_openTemps compares as strings.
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
    // A relative value is ignored and the choice falls through to HOME, then to a folder under the
    // current directory.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/zorvane";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/zorvane";
    }
    return "zorvane-data";
}

// Restarts both counters, so limits count from this call and not from process start.
void SetFileFaults(const FileFaults& faults) {
    g_faults = faults;
    g_writeCalls = 0;
    g_bytesWritten = 0;
}

void ClearFileFaults() {
    SetFileFaults(FileFaults());
}

}  // namespace zvsim
