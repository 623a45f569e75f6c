// SPDX-License-Identifier: MIT
// The tracks a player can race: the shipped ones (the app folder's tracks/, in the order
// of tracks/tracks.txt, each NAME.bar with its script NAME.keys and figures NAME.ini)
// and the player's own (.bar files dropped in tracks/ of the data folder), after them
// in name order. Every file is checked as the resource store checks what it serves; a
// damaged one is still listed, with the reason, and cannot be raced. A track is known by
// the SHA-256 of its .bar: a record or a ghost belongs to the file it was driven on.
// Its record lives in tracks/NAME/ of the data folder, where the file manager is rooted
// for a race of it; the game itself still opens "track1.bar" and "track1.tim".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

struct TrackInfo {
    std::string name;       // "ring": its command-line name and record folder
    std::string title;      // "Zorvane Ring"; the name for a player's track
    std::string file;       // path of its .bar
    std::string sha256;     // lower-case hex of the file's bytes; empty when unreadable
    bool shipped = false;
    double lapMetres = 0;   // centre line of one lap, from its path
    int32_t parRaw = 0;     // 16.16 seconds of the autopilot's clean race; 0: none
    std::string keysFile;   // the shipped race of it (its demo), or empty
    std::string problem;    // non-empty: why it cannot be raced ("no path (resource 5008)")
    std::vector<float> outline;  // the centre line from above: x, y in metres, a pair a frame
};

// Shipped tracks, then the player's. Never fails: what cannot be read is a problem of
// its entry (or, for a missing app folder list, no shipped tracks at all).
std::vector<TrackInfo> ListTracks(const std::string& appDir, const std::string& dataDir);

// The entry named so, or null.
const TrackInfo* FindTrack(const std::vector<TrackInfo>& tracks, const std::string& name);

// The data folder's folder of a track's record and ghost: DATA/tracks/NAME.
std::string TrackDataDir(const std::string& dataDir, const std::string& name);

// SHA-256 of a whole file as lower-case hex; false with *error when it cannot be read.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error);
std::string Sha256Hex(const uint8_t* data, size_t size);

// The record of the layout before tracks had folders, DATA/track1.tim, belongs to the
// first shipped track: it moves to DATA/tracks/FIRST/track1.tim when that has none yet
// (a rename inside the data folder, so nothing is lost half way). False with *error
// when it could not be moved (it then stays where it was); *moved tells whether it was.
bool MigrateOldRecord(const std::string& dataDir, const std::string& firstTrack, bool* moved,
                      std::string* error);

// The finish time of a record file (its last crossing), when the file is whole: false
// for a missing, short or damaged one.
bool ReadRecordFinish(const std::string& path, int32_t* raw);

// The record file keeps the moment the car crossed the line; the finish screen shows the
// clock of the frame that saw it, a few milliseconds later. The shell notes that time
// beside the record it saw saved (RECORD.best, "CROSSING FINISH" in raw 16.16), so that
// the title, the menu and the list show the player the time the finish screen showed.
std::string BestNotePath(const std::string& recordPath);
bool WriteBestNote(const std::string& recordPath, int32_t crossing, int32_t finish,
                   std::string* error);

// The time to show for the record at PATH: the finish screen's when the note beside it is
// of this very record (*screen true), else the record's own crossing. False when there is
// no whole record.
bool ReadBestShown(const std::string& recordPath, int32_t* crossing, int32_t* shown, bool* screen);

// When the record file in a track's folder was driven on another path (its count of
// crossings is not three laps of this track's frames): the line that says so, naming
// the track it fits where one does; empty when it fits or there is none.
std::string ForeignRecord(const std::vector<TrackInfo>& tracks, const TrackInfo& track,
                          const std::string& recordPath);

// m:ss:mmm as the game's finish screen shows a 16.16 time.
std::string RaceTimeText(int32_t raw);

}  // namespace zvsim
