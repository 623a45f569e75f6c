// SPDX-License-Identifier: MIT
// The data folder's file manager: modes, confinement, free space, and the atomic
// replace of a written file (old or new, never a mix, whatever fails or crashes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sim/files/FileSystem.h"
#include "tests/simsvc/TestFiles.h"

namespace {

using simtest::FilesStartingWith;
using simtest::ReadBytes;
using simtest::SiblingDir;
using simtest::TempDir;
using simtest::WriteBytes;

// Checks a file manager that writes to a temporary and puts it in place of the real file at the
// last Release. The tests make their calls through the interface tables, then look at the folder
// directly for contents, leftover temporaries and locks, so the code under test does not vouch for
// itself. Write failures come from a process-wide fault setting, made here before the file is
// opened; child processes stand in for crashes and for other programs. kOld and kNew are the two
// allowed results of a save.
const std::vector<uint8_t> kOld = {'o', 'l', 'd', ' ', 'r', 'e', 'c', 'o', 'r', 'd'};
// Shorter than kOld (5 bytes against 10) and without a byte in common, so a leftover tail or a
// half-written mix shows in a comparison.
const std::vector<uint8_t> kNew = {'N', 'E', 'W', '!', '!'};

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        zvsim::ClearFileFaults();
        mgr = zvsim::CreateFileMgr(data.path());
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override {
        if (mgr != nullptr) {
            mgr->pvt->Release(mgr);
        }
        zvsim::ClearFileFaults();
    }
    IFile* Open(const char* name, int mode) { return mgr->pvt->OpenFile(mgr, name, mode); }
    std::vector<uint8_t> Contents(const char* name) { return ReadBytes(data / name); }
    std::vector<std::string> Temps() { return FilesStartingWith(data.path(), ".zvtmp-"); }

    // Rewrites name the way the game saves its record: open, write in pieces, cut, release.
    void Save(const char* name, const std::vector<uint8_t>& bytes) {
        const int mode = mgr->pvt->Test(mgr, name) == AEE_SUCCESS ? _OFM_READWRITE : _OFM_CREATE;
        IFile* file = Open(name, mode);
        ASSERT_NE(file, nullptr);
        const size_t half = bytes.size() / 2;
        file->pvt->Write(file, bytes.data(), static_cast<uint32_t>(half));
        file->pvt->Write(file, bytes.data() + half, static_cast<uint32_t>(bytes.size() - half));
        // A file opened read-write begins with its old contents; without the cut, the last five
        // bytes of a 10-byte record would follow the new five. The real file is not replaced until
        // Release.
        file->pvt->Truncate(file, static_cast<uint32_t>(bytes.size()));
        file->pvt->Release(file);
    }

    TempDir data;
    IFileMgr* mgr = nullptr;
};

TEST_F(FileSystemTest, CreatesTheDataFolderWhenMissing) {
    const std::string nested = data / "a/b/zorvane";
    IFileMgr* other = zvsim::CreateFileMgr(nested);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    other->pvt->Release(other);
}

TEST_F(FileSystemTest, ReadModeNeedsAnExistingFileAndReadsSequentially) {
    EXPECT_EQ(Open("track1.tim", _OFM_READ), nullptr);
    EXPECT_NE(mgr->pvt->Test(mgr, "track1.tim"), AEE_SUCCESS);
    WriteBytes(data / "track1.tim", kOld);
    EXPECT_EQ(mgr->pvt->Test(mgr, "track1.tim"), AEE_SUCCESS);
    IFile* file = Open("track1.tim", _OFM_READ);
    ASSERT_NE(file, nullptr);
    uint8_t buffer[16] = {};
    EXPECT_EQ(file->pvt->Read(file, buffer, 3), 3);
    EXPECT_EQ(file->pvt->Read(file, buffer + 3, 16), 7);   // the rest, then the end
    EXPECT_EQ(file->pvt->Read(file, buffer, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), kOld);
    EXPECT_EQ(file->pvt->Write(file, "x", 1), 0u);            // read-only
    EXPECT_NE(file->pvt->Truncate(file, 0), AEE_SUCCESS);
    EXPECT_EQ(file->pvt->AddRef(file), 2u);
    EXPECT_EQ(file->pvt->Release(file), 1u);
    EXPECT_EQ(file->pvt->Release(file), 0u);
    EXPECT_EQ(Contents("track1.tim"), kOld);
}

// For the odd modes the file exists, so the mode is all there is to refuse. The last check turns
// that round: a valid mode on a missing file, since read-write does not create one.
TEST_F(FileSystemTest, OnlyTheThreeModesOpen) {
    WriteBytes(data / "track1.tim", kOld);
    for (int mode : {0, 3, 5, 8, -1}) {
        EXPECT_EQ(Open("track1.tim", mode), nullptr) << mode;
    }
    EXPECT_EQ(Open("missing.tim", _OFM_READWRITE), nullptr);
}

TEST_F(FileSystemTest, CreatedFileAppearsWhole_OnLastRelease) {
    IFile* file = Open("track1.tim", _OFM_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->pvt->Write(file, kNew.data(), 5), 5u);
    EXPECT_FALSE(std::filesystem::exists(data / "track1.tim"));
    EXPECT_EQ(Temps().size(), 1u);
    // The extra reference makes the next Release an inner one, so the data must still be in its
    // temporary after it.
    file->pvt->AddRef(file);
    file->pvt->Release(file);
    EXPECT_FALSE(std::filesystem::exists(data / "track1.tim"));   // not the last release
    file->pvt->Release(file);
    EXPECT_EQ(Contents("track1.tim"), kNew);
    EXPECT_TRUE(Temps().empty());
}

TEST_F(FileSystemTest, ReadWriteStartsFromTheOldContents) {
    WriteBytes(data / "track1.tim", kOld);
    IFile* file = Open("track1.tim", _OFM_READWRITE);
    ASSERT_NE(file, nullptr);
    uint8_t head[3];
    EXPECT_EQ(file->pvt->Read(file, head, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>(head, head + 3), std::vector<uint8_t>(kOld.begin(), kOld.begin() + 3));
    // Reading and writing share one position. The write replaces two bytes and cuts nothing: "old
    // record" becomes "oldXYecord".
    EXPECT_EQ(file->pvt->Write(file, "XY", 2), 2u);   // continues at byte 3
    file->pvt->Release(file);
    std::vector<uint8_t> expected = kOld;
    expected[3] = 'X';
    expected[4] = 'Y';
    EXPECT_EQ(Contents("track1.tim"), expected);
}

TEST_F(FileSystemTest, RewriteOfALongerFileKeepsNoOldTail) {
    WriteBytes(data / "track1.tim", kOld);
    Save("track1.tim", kNew);
    EXPECT_EQ(Contents("track1.tim"), kNew);
    // Create on an existing file rewrites it the same way.
    IFile* file = Open("track1.tim", _OFM_CREATE);
    ASSERT_NE(file, nullptr);
    file->pvt->Write(file, "n", 1);
    file->pvt->Release(file);
    // One byte was written and nothing cut, so the other four bytes of kNew stay. Create on an
    // existing file thus starts from its contents and does not empty it first.
    std::vector<uint8_t> expected = kNew;
    expected[0] = 'n';
    EXPECT_EQ(Contents("track1.tim"), expected);
}

TEST_F(FileSystemTest, NamesStayInsideTheDataFolder) {
    TempDir outside;
    WriteBytes(outside / "secret", kOld);
    ASSERT_EQ(symlink((outside / "secret").c_str(), (data / "link.tim").c_str()), 0);
    // Points to a name in the folder that does not exist. Creating through the link would make
    // that target, which the last check of this test rules out.
    ASSERT_EQ(symlink((data / "nowhere").c_str(), (data / "dangling.tim").c_str()), 0);
    // Its path begins with the data folder's own path, so a check by plain text prefix would take
    // it for inside.
    const SiblingDir old(data, "-old");
    WriteBytes(old / "track1.tim", kOld);
    ASSERT_EQ(symlink((old / "track1.tim").c_str(), (data / "sibling.tim").c_str()), 0);
    std::filesystem::create_directory(data / "sub");
    WriteBytes(data / ".zvtmp-1-1-x", kOld);   // reserved for temporaries
    const std::string absolute = outside / "secret";
    const char* names[] = {absolute.c_str(), "../secret", "..", ".", "", "sub/x.tim",
                           "link.tim", "dangling.tim", "sibling.tim", "sub", ".zvtmp-1-1-x"};
    testing::internal::CaptureStderr();
    for (const char* name : names) {
        for (int mode : {_OFM_READ, _OFM_READWRITE, _OFM_CREATE}) {
            EXPECT_EQ(Open(name, mode), nullptr) << name << " mode " << mode;
        }
        EXPECT_NE(mgr->pvt->Test(mgr, name), AEE_SUCCESS) << name;
    }
    EXPECT_EQ(Open(nullptr, _OFM_READ), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(outside / "secret"), kOld);
    EXPECT_EQ(ReadBytes(old / "track1.tim"), kOld);
    EXPECT_FALSE(std::filesystem::exists(data / "nowhere"));
}

TEST_F(FileSystemTest, FreeSpaceComesFromTheFileSystem) {
    struct statvfs info;
    ASSERT_EQ(statvfs(data.path().c_str(), &info), 0);
    // The blocks open to ordinary users, in bytes. The manager's result is 32 bits wide, so 5 GiB
    // free is expected as 4294967295.
    const uint64_t avail = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    uint32_t total = 0;
    const uint32_t free = mgr->pvt->GetFreeSpace(mgr, &total);
    const uint64_t expectedFree = avail > UINT32_MAX ? UINT32_MAX : avail;
    // Other programs may write meanwhile: allow 64 MiB of drift.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expectedFree), 67108864.0);
    EXPECT_GE(total, free);
    EXPECT_GT(mgr->pvt->GetFreeSpace(mgr, nullptr), 0u);
    zvsim::FileFaults faults;
    // Makes the manager report zero though the disk has room, so a full disk can be played without
    // filling one. It takes effect at the next call, on a manager that is already open.
    faults.reportNoFreeSpace = true;
    zvsim::SetFileFaults(faults);
    EXPECT_EQ(mgr->pvt->GetFreeSpace(mgr, nullptr), 0u);
}

// Each way a write can fail leaves the old file exactly as it was and no temporary.
TEST_F(FileSystemTest, FailedWriteKeepsTheOldFile) {
    // failWriteCall counts from 1, with 0 for none; byteLimit is how many bytes the disk still
    // takes, with -1 for no limit. The two results belong to writes of 3 and 2 bytes: with a limit
    // of 4 the first takes 3 and the second 1.
    struct Case {
        const char* name;
        int failWriteCall;
        int64_t byteLimit;
        uint32_t firstResult;
        uint32_t secondResult;
        const char* reason;
    };
    const Case cases[] = {
        {"first write fails", 1, -1, 0, 2, "Input/output error"},
        {"second write fails", 2, -1, 3, 0, "Input/output error"},
        {"disk full after 4 bytes", 0, 4, 3, 1, "No space left on device"},
        {"disk full from the start", 0, 0, 0, 0, "No space left on device"},
    };
    std::vector<zvsim::SaveFailure> heard;
    // The handler refers to the local heard and is not tied to the manager, so it has to be taken
    // out before the test returns.
    zvsim::SetSaveFailureHandler([&](const zvsim::SaveFailure& f) { heard.push_back(f); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(data / "track1.tim", kOld);
        zvsim::FileFaults faults;
        faults.failWriteCall = c.failWriteCall;
        faults.byteLimit = c.byteLimit;
        zvsim::SetFileFaults(faults);
        IFile* file = Open("track1.tim", _OFM_READWRITE);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->pvt->Write(file, kNew.data(), 3), c.firstResult);
        // A write that succeeds after a failed one does not redeem the file: in the first case it
        // returns 2, and Release still has to discard everything.
        EXPECT_EQ(file->pvt->Write(file, kNew.data() + 3, 2), c.secondResult);
        testing::internal::CaptureStderr();
        file->pvt->Release(file);
        const std::string message = testing::internal::GetCapturedStderr();
        // One line: the file, and the system's reason.
        EXPECT_EQ(message, "zorvane: " + (data / "track1.tim") + ": not saved: " + c.reason +
                               "; the old file is kept\n");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].name, "track1.tim");
        EXPECT_EQ(heard[0].reason, c.reason);
        heard.clear();
        EXPECT_EQ(Contents("track1.tim"), kOld);
        EXPECT_TRUE(Temps().empty());
        zvsim::ClearFileFaults();
    }
    zvsim::SetSaveFailureHandler(nullptr);
}

// Three moments of failure: at opening, at the replace, and at opening again with the folder gone.
// Each has to reach both stderr and the handler, since the caller sees no more than a null file,
// or nothing at all when the replace fails inside Release.
TEST_F(FileSystemTest, AFileThatCannotBeSavedIsSaidAndTheOldOneKept) {
    std::vector<zvsim::SaveFailure> heard;
    zvsim::SetSaveFailureHandler([&](const zvsim::SaveFailure& f) { heard.push_back(f); });
    // The record's name taken by a folder: nothing opens for writing over it.
    std::filesystem::create_directory(data / "track1.tim");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open("track1.tim", _OFM_CREATE), nullptr);
    EXPECT_EQ(Open("track1.tim", _OFM_READWRITE), nullptr);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(data / "track1.tim" + ": not saved: Is a directory"), std::string::npos) << message;
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].reason, "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(data / "track1.tim"));
    std::filesystem::remove(data / "track1.tim");
    heard.clear();

    // The replace itself fails: the name became a folder with something in it while the
    // file was being written.
    WriteBytes(data / "other.tim", kOld);
    IFile* file = Open("other.tim", _OFM_READWRITE);
    ASSERT_NE(file, nullptr);
    file->pvt->Write(file, kNew.data(), 5);
    // The name can change under an open writer because the new data sits in a temporary. A rename
    // cannot put a file over a folder, so Release has to give up and remove its temporary.
    std::filesystem::remove(data / "other.tim");
    std::filesystem::create_directories(data / "other.tim/inside");
    testing::internal::CaptureStderr();
    file->pvt->Release(file);
    message = testing::internal::GetCapturedStderr();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].path, data / "other.tim");
    EXPECT_NE(message.find("other.tim: not saved: " + heard[0].reason), std::string::npos) << message;
    EXPECT_TRUE(Temps().empty());
    std::filesystem::remove_all(data / "other.tim");
    heard.clear();

    // The folder is gone when the game saves.
    std::filesystem::remove_all(data.path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open("track1.tim", _OFM_CREATE), nullptr);
    message = testing::internal::GetCapturedStderr();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].reason.find("No such file or directory"), std::string::npos) << message;
    EXPECT_NE(message.find("track1.tim: not saved: "), std::string::npos) << message;
    std::filesystem::create_directories(data.path());
    zvsim::SetSaveFailureHandler(nullptr);
}

TEST_F(FileSystemTest, AWriterHoldsTheFoldersLockUntilItsReplaceIsDone) {
    // What another process sees: the folder's advisory lock is taken while a file is
    // open for writing, and free once it is replaced.
    auto lockedByOthers = [&] {
        bool locked = false;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // A flock lock belongs to the open file description, so the child opens the folder
            // anew to compete like a stranger. A descriptor inherited from the parent would share
            // the parent's lock.
            const int fd = open(data.path().c_str(), O_RDONLY | O_DIRECTORY);
            // LOCK_NB makes it answer at once: 0 when the lock was free, 1 when it was held. A
            // lock won here goes when the child exits, and _exit keeps the child out of the test
            // runner's own shutdown.
            _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        locked = WIFEXITED(status) && WEXITSTATUS(status) == 1;
        return locked;
    };
    EXPECT_FALSE(lockedByOthers());
    IFile* reader = Open("missing.tim", _OFM_READ);
    EXPECT_EQ(reader, nullptr);
    IFile* file = Open("track1.tim", _OFM_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(lockedByOthers());
    // A second writer of this process does not wait for the first.
    IFile* second = Open("other.tim", _OFM_CREATE);
    ASSERT_NE(second, nullptr);
    file->pvt->Write(file, kNew.data(), 5);
    file->pvt->Release(file);
    // One writer is still open, so the first Release must not drop the lock for both; it goes with
    // the last writer.
    EXPECT_TRUE(lockedByOthers());
    second->pvt->Release(second);
    EXPECT_FALSE(lockedByOthers());
    EXPECT_EQ(Contents("track1.tim"), kNew);
    // Readers take no lock.
    reader = Open("track1.tim", _OFM_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(lockedByOthers());
    reader->pvt->Release(reader);
}

TEST_F(FileSystemTest, FailedCreateLeavesNoFile) {
    zvsim::FileFaults faults;
    faults.failWriteCall = 1;
    zvsim::SetFileFaults(faults);
    IFile* file = Open("track1.tim", _OFM_CREATE);
    ASSERT_NE(file, nullptr);
    file->pvt->Write(file, kNew.data(), 5);
    testing::internal::CaptureStderr();
    file->pvt->Release(file);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(data / "track1.tim"));
    EXPECT_TRUE(Temps().empty());
}

TEST_F(FileSystemTest, NewFileManagerRemovesStaleTemporariesOnly) {
    WriteBytes(data / "track1.tim", kOld);
    // A temporary of a process that is gone: fork a child and let it end.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Waited for, since an ended child keeps its process number until then and could still look
    // alive.
    waitpid(child, nullptr, 0);
    // The name carries the writer's process number, which tells a leftover from a file still being
    // written. The garbage name below has no number and has to go as well.
    const std::string stale = ".zvtmp-" + std::to_string(child) + "-1-track1.tim";
    WriteBytes(data / stale, kNew);
    WriteBytes(data / ".zvtmp-garbage", kNew);
    // A file of ours being written must survive another file manager's clean-up.
    IFile* open = Open("other.tim", _OFM_CREATE);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(Temps().size(), 3u);
    IFileMgr* second = zvsim::CreateFileMgr(data.path());
    ASSERT_NE(second, nullptr);
    // From three to one: the one left belongs to this living process, and its writer can still
    // finish.
    EXPECT_EQ(Temps().size(), 1u);
    open->pvt->Write(open, kNew.data(), 5);
    open->pvt->Release(open);
    EXPECT_EQ(Contents("other.tim"), kNew);
    EXPECT_EQ(Contents("track1.tim"), kOld);
    EXPECT_TRUE(Temps().empty());
    second->pvt->Release(second);
}

// A crash anywhere while saving leaves the old file or the new one, never a mix: a child
// process saves and dies at one point; the parent looks at what is on disk.
TEST_F(FileSystemTest, CrashAtAnyStepLeavesOldOrNew) {
    // One of the two fields picks the place of death; the other has its unused value. Up to the
    // rename the old file must be there, from the rename on the new one.
    struct Case {
        const char* name;
        int dieAfterWrites;          // die right after this many writes (0: not in writing)
        int dieAtStep;               // die after this commit step (-1: not in the commit)
        bool expectNew;
    };
    const Case cases[] = {
        {"after the first write", 1, -1, false},
        {"after the last write", 2, -1, false},
        {"after flush and sync", 0, static_cast<int>(zvsim::CommitStep::kFlushed), false},
        {"after close", 0, static_cast<int>(zvsim::CommitStep::kClosed), false},
        {"after rename", 0, static_cast<int>(zvsim::CommitStep::kRenamed), true},
        {"after folder sync", 0, static_cast<int>(zvsim::CommitStep::kDirSynced), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(data / "track1.tim", kOld);
        // The child gets its own copy of the fault setting and of the manager, so the parent's
        // stay untouched. It leaves by _exit wherever it ends: returning would carry on with the
        // test run in a second process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zvsim::FileFaults faults;
            const int step = c.dieAtStep;
            faults.onCommitStep = [step](zvsim::CommitStep at) {
                if (static_cast<int>(at) == step) {
                    _exit(0);
                }
            };
            zvsim::SetFileFaults(faults);
            IFile* file = Open("track1.tim", _OFM_READWRITE);
            if (file == nullptr) {
                // 3 and 4 mark a child that did not die at its chosen point. The parent accepts 0
                // alone, or a run without a crash would pass for a good one.
                _exit(3);
            }
            file->pvt->Write(file, kNew.data(), 2);
            if (c.dieAfterWrites == 1) {
                _exit(0);
            }
            file->pvt->Write(file, kNew.data() + 2, 3);
            file->pvt->Truncate(file, 5);
            if (c.dieAfterWrites == 2) {
                _exit(0);
            }
            file->pvt->Release(file);
            _exit(4);   // the commit ran through without reaching its step
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        // Checked before and after the next manager starts: the disk has to be right as the crash
        // left it, and the clean-up may take the temporary but not touch the record.
        EXPECT_EQ(Contents("track1.tim"), c.expectNew ? kNew : kOld);
        IFileMgr* next = zvsim::CreateFileMgr(data.path());   // the next start cleans up
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(Temps().empty());
        EXPECT_EQ(Contents("track1.tim"), c.expectNew ? kNew : kOld);
        next->pvt->Release(next);
    }
}

TEST_F(FileSystemTest, FileOutlivesItsManager) {
    IFile* file = Open("track1.tim", _OFM_CREATE);
    ASSERT_NE(file, nullptr);
    // The write and the Release both come after the manager is gone, so the file has to hold what
    // the replace needs by itself. mgr is set to null for TearDown.
    mgr->pvt->Release(mgr);
    mgr = nullptr;
    file->pvt->Write(file, kNew.data(), 5);
    file->pvt->Release(file);
    EXPECT_EQ(Contents("track1.tim"), kNew);
}

TEST(DataDir, DefaultFollowsXdgThenHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv gave.
    const std::string xdg = savedXdg ? savedXdg : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(zvsim::DefaultDataDir(), "/x/data/zorvane");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        EXPECT_EQ(zvsim::DefaultDataDir(), std::string(home) + "/.local/share/zorvane");
    }
    // A variable that was not set at the start stays unset, which is not the same as being empty.
    if (savedXdg != nullptr) {
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    }
}

}  // namespace
