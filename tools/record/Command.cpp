// SPDX-License-Identifier: MIT
#include "tools/record/Command.h"

namespace zvrecord {

namespace {

// Holds the record tool's command line as constant tables, joined into one command description
// that the tool's main passes to the parser. The option names are also the keys main uses to look
// up values, so renaming one here means changing it there too.
const zvcli::Option kOptions[] = {
    {"map", "OUT.png",
     "also draw the race on the track from above into OUT.png: the racing line coloured by "
     "speed, where each lap ended, the lap and finish times"},
    {"track", "TRACK",
     "the track the record is checked against and drawn on: a track's name (as zorvane "
     "--list-tracks names it), a .bar file holding the track path, or a .path file "
     "(default: the track whose folder the record lies in, tracks/NAME/ of the data "
     "folder; else track1.bar of the installed game's app folder)"},
};

// Code 1 is kept apart from 2 so that a script can tell a file that was read and rejected from one
// that could not be read. Code 3 arises only after the record has passed, because the map is drawn
// last.
const zvcli::ExitStatus kExits[] = {
    {0, "the file is a record the game would race against (and the map, if asked, was drawn)"},
    {1, "the file is not a record the game would take; the reason is printed"},
    {2, "a bad command line, or a record or track that cannot be read"},
    {3, "the map cannot be written; no part of it is left"},
};

}  // namespace

const zvcli::Command& RecordCommand() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and every call gives the same object.
    static const zvcli::Command command{
        "zorvane-record",
        "print and draw a Zorvane race record",
        "FILE [--track TRACK] [--map OUT.png]",
        "zorvane-record reads a lap record, the track1.tim that the game keeps of the best "
        "race in its data folder (~/.local/share/zorvane), and prints its laps, each lap's "
        "time and the finish crossing in the finish screen's m:ss:mmm. A file the game "
        "would not race against (damaged, foreign, or with times and places no race on the "
        "track can give) is named with the reason, by the game's own check against the "
        "track.\n\n"
        "With --map it also draws the race from above on the track.",
        kOptions, sizeof kOptions / sizeof kOptions[0], 1, 1,
        kExits, sizeof kExits / sizeof kExits[0],
        nullptr, nullptr,
        "zorvane(6), zorvane-track(6), zorvane-bar(6)"};
    return command;
}

}  // namespace zvrecord
