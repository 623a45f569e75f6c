// SPDX-License-Identifier: MIT
// IFileMgr and IFile over the simulator's data folder. Names are plain file names inside
// that folder (no absolute paths, no "..", no "/"). A file opened for writing is written to
// a temporary copy that starts as the old contents; its last release flushes, syncs and
// renames the copy over the real file, so the file is always the old or the new version,
// never a mix, and stays the old one when any write failed. From its open to that
// rename a writer holds the folder's advisory lock, so writers in several processes
// take turns. Loop thread only.
// Wiring: the shell's create-instance of AEECLSID_FILEMGR -> CreateFileMgr(dataDir), a new
// manager with one reference per call; dataDir from --data-dir or DefaultDataDir().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AEEFile.h"

namespace zvsim {

// A file manager over dataDir with one reference, or null when the folder cannot be
// created or opened. Creating one removes temporary copies left by an earlier crash.
IFileMgr* CreateFileMgr(const std::string& dataDir);

// $XDG_DATA_HOME/zorvane, else $HOME/.local/share/zorvane, else "./zorvane-data".
std::string DefaultDataDir();

// The steps of replacing a file on its last release, in order.
enum class CommitStep {
    kFlushed,     // temporary written and synced
    kClosed,      // temporary closed
    kRenamed,     // temporary renamed over the real file
    kDirSynced,   // folder synced: done
};

// Fault layer for tests (and the simulator's fault flags). Process-wide; counts restart
// whenever SetFileFaults is called.
struct FileFaults {
    int failWriteCall = 0;        // the n-th Write call (1-based) from now fails; 0 never
    int64_t byteLimit = -1;       // writes stop after this many bytes in total (disk full)
    bool reportNoFreeSpace = false;   // GetFreeSpace reports 0
    // Called after each commit step; a test may _exit() there to model a crash.
    std::function<void(CommitStep)> onCommitStep;
};
void SetFileFaults(const FileFaults& faults);
void ClearFileFaults();

// A file that could not be saved (it could not be opened for writing, a write failed,
// or its replace did): the old file is kept. Besides the one stderr line
// "zorvane: PATH: not saved: REASON; the old file is kept", the handler hears of it.
struct SaveFailure {
    std::string name;     // as the game named it
    std::string path;     // in the data folder
    std::string reason;   // the system's text for the error
};
// Process-wide, on the loop thread; an empty handler stops the calls.
void SetSaveFailureHandler(std::function<void(const SaveFailure&)> handler);

// Another record raced as the ghost (--ghost): while serving is on, a read of name is
// handed these bytes instead of the data folder's file. The shell turns it on only while
// the applet is being created, when the game reads the record it replays, so the save
// at the finish compares with, and replaces, the player's own file. Empty bytes: none.
void SetServedGhost(const std::string& name, std::vector<uint8_t> bytes);
void ServeGhost(bool on);

}  // namespace zvsim
