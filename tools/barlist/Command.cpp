// SPDX-License-Identifier: MIT
#include "tools/barlist/Command.h"

namespace zvbar {

namespace {

const zvcli::ExitStatus kExits[] = {
    {0, "the file is a whole .bar file; its entries are listed"},
    {1, "the file is damaged: its index does not hold together, for the reason printed"},
    {2, "a bad command line, or a file that cannot be read (missing, not a regular file, "
        "larger than 64 MiB)"},
};

}  // namespace

const zvcli::Command& BarCommand() {
    // Built once, on the first call, and handed out by reference, so callers may keep the
    // reference until the program ends.
    static const zvcli::Command command{
        "zorvane-bar",
        "list what a Zorvane resource file holds",
        "FILE.bar",
        "zorvane-bar checks the index of a .bar resource file (the game's generic.bar and "
        "track1.bar, in /usr/share/zorvane for the installed game) as the game does when "
        "it loads one, then prints one line per entry: its id, type, size and what the "
        "payload is (a picture's size and format, a model's vertex and index counts, a "
        "track path's frame count).",
        nullptr, 0, 1, 1,
        kExits, sizeof kExits / sizeof kExits[0],
        nullptr, nullptr,
        "zorvane(6), zorvane-record(6), zorvane-track(6)"};
    return command;
}

}  // namespace zvbar
