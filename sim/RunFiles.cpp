// Folders, key recordings and frame logs of a simulator run.
#include "sim/RunFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace zvsim {

namespace {

// Opens path for writing; false with "PATH: cannot create: ...".
FILE* Create(const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) *error = path + ": cannot create: " + std::strerror(errno);
    return file;
}

// A null stream counts as success, so a run that opened no file, or closes twice, gets no error.
// fclose writes out what is still buffered, so a full disk may show up only here. The pointer is
// cleared even on failure, because the stream is gone after fclose either way.
bool CloseFile(FILE** file, const std::string& path, std::string* error) {
    if (!*file) return true;
    const bool ok = std::fclose(*file) == 0;
    *file = nullptr;
    if (!ok) *error = path + ": cannot write: " + std::strerror(errno);
    return ok;
}

}  // namespace

namespace {

// Identifies a file whatever path leads to it. Inode numbers are unique only within one device, so
// both fields are needed.
struct FileId {
    dev_t device;
    ino_t inode;
};

bool IdOf(const std::string& path, FileId* id) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    *id = {info.st_dev, info.st_ino};
    return true;
}

bool Same(const FileId& a, const FileId& b) { return a.device == b.device && a.inode == b.inode; }

// The file under folder (at any depth, links followed to their files) that is the file
// id names, or empty.
std::string FindIn(const std::string& folder, const FileId& id) {
    std::error_code error;
    // The error_code overloads report a failure instead of throwing, so a missing folder skips the
    // loop and gives the empty result.
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        FileId other;
        if (IdOf(it->path().string(), &other) && Same(id, other)) return it->path().string();
    }
    return std::string();
}

}  // namespace

// The clash check must come before Create, since opening with "w" empties the file at once. A path
// that does not exist yet cannot be one of the inputs, so the check is skipped for it. Comparing
// file identities also catches hard links, symbolic links and differently spelled paths.
bool KeyRecorder::Open(const std::string& path, const std::vector<std::string>& inputFiles,
                       const std::vector<std::string>& inputFolders, std::string* error) {
    path_ = path;
    failure_.clear();
    FileId output;
    if (IdOf(path, &output)) {
        std::string clash;
        for (const std::string& input : inputFiles) {
            FileId id;
            if (clash.empty() && IdOf(input, &id) && Same(id, output)) clash = input;
        }
        for (const std::string& folder : inputFolders) {
            if (clash.empty()) clash = FindIn(folder, output);
        }
        if (!clash.empty()) {
            *error = path + ": is " + clash + ", which this run reads; a recording there "
                     "would overwrite it";
            return false;
        }
    }
    file_ = Create(path, error);
    if (!file_) return false;
    Line("# zorvane key recording: FRAME press|release KEY\n");
    return true;
}

// Only the first failure is kept, with its errno text; it has no way to return it, so Close
// reports it.
void KeyRecorder::Line(const std::string& text) {
    if (!file_) return;
    // Flushed line by line: a killed run leaves whole lines only.
    if ((std::fputs(text.c_str(), file_) == EOF || std::fflush(file_) != 0) && failure_.empty()) {
        failure_ = path_ + ": cannot write: " + std::strerror(errno);
    }
}

void KeyRecorder::Write(const KeyEvent& event) {
    Line(FormatKeyEvent(event) + "\n");
}

// Ends the script at the last frame played: 120 writes "120 end", while 0 writes no marker. The
// marker must go out before CloseFile clears the stream.
bool KeyRecorder::Close(uint32_t lastFrame, std::string* error) {
    if (file_ && lastFrame > 0) Line(std::to_string(lastFrame) + " end\n");
    const bool closed = CloseFile(&file_, path_, error);
    // An earlier write failure replaces the message from closing, as it came first.
    if (!failure_.empty()) {
        *error = failure_;
        failure_.clear();
        return false;
    }
    return closed;
}

long long FrameLog::Now() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

bool FrameLog::Open(const std::string& path, std::string* error) {
    path_ = path;
    file_ = Create(path, error);
    if (!file_) return false;
    std::fprintf(file_,
                 "# zorvane frame log: steady clock in microseconds\n"
                 "# 'created T': the applet is created (scene loaded); 'FRAME START END': "
                 "one timer expiry\n");
    return true;
}

void FrameLog::Created() {
    if (file_) std::fprintf(file_, "created %lld\n", Now());
}

// startUs_ must already hold this frame's start. Frame 7 started at 1000 and ending at 4000 gives
// "7 1000 4000".
void FrameLog::FrameEnd(uint32_t frame) {
    if (file_) std::fprintf(file_, "%u %lld %lld\n", frame, startUs_, Now());
}

bool FrameLog::Close(std::string* error) { return CloseFile(&file_, path_, error); }

}  // namespace zvsim
