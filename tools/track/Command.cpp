// SPDX-License-Identifier: MIT
#include "tools/track/Command.h"

#include "tools/track/TrackSampler.h"

namespace zvtrack {

namespace {

// Holds the text and tables that define the zorvane-track command line and joins them into one
// zvcli::Command. The option and exit tables lie in static storage, so the pointers the command
// keeps to them stay good for the whole run. TrackCommand builds the object on its first call and
// returns the same one by reference afterwards. Nothing is parsed or sampled here, and the limits
// shown to the user come from the sampler's own table.
const zvcli::Option kOptions[] = {
    {"map", "OUT.png",
     "also draw the track's shape from above into OUT.png: the road coloured by height, a "
     "mark every 250 m and the sampler's figures"},
    {"bar", "OUT.bar",
     "write a whole track file the game races: the path with a road and a sky (from --look, "
     "else the first shipped track's); dropped in tracks/ of the data folder it is in the "
     "menu and zorvane --track NAME races it"},
    {"look", "TRACK",
     "with --bar: take the road and the sky from TRACK, a shipped track's name (coast, "
     "harbour, ...) or a .bar file"},
    {"images", "DIR",
     "with --bar: take the road and the sky from DIR/road.png and DIR/sky_py.png, sky_px, "
     "sky_ny, sky_nx, sky_nz, sky_pz.png (as zorvane-images --track draws them), each "
     "checked as the packer checks it"},
};

// Status 2 stands for input the user has to change and 3 for an output that failed, so a script
// can tell the two apart.
const zvcli::ExitStatus kExits[] = {
    {0, "the path (or the map, or the track file) was written"},
    {2, "a bad command line, a description that cannot be read or that it refuses (the line "
        "and the reason are printed), or an output that is an input or another output"},
    {3, "an output could not be written; nothing is left half written"},
};

}  // namespace

// The row counts come from sizeof, so a new option or exit status needs no second edit. LimitsText
// is handed over as a function, not as finished text.
const zvcli::Command& TrackCommand() {
    static const zvcli::Command command{
        "zorvane-track",
        "sample and draw a Zorvane track description",
        "IN.txt [OUT.path] [--map OUT.png] [--bar OUT.bar [--look TRACK | --images DIR]]",
        "zorvane-track reads a track description, a list of pieces (straight L; left A "
        "radius R; right A radius R; each with an optional grade in per cent and, for "
        "turns, a bank in degrees) joined by ease lengths over which curvature, bank and "
        "grade blend. It solves the values marked fit so that the loop closes exactly, "
        "samples a path frame every few metres and writes them as the path payload the "
        "game's track file holds, then prints the lap length, the frame count, the "
        "smallest radius, the largest bank and the steepest grade.\n\n"
        "With --map it draws the track's shape, so that a change can be seen before it is "
        "driven; with --bar it writes a track file ready to race. At least one of "
        "OUT.path, --map and --bar is needed.",
        kOptions, sizeof kOptions / sizeof kOptions[0], 1, 2,
        kExits, sizeof kExits / sizeof kExits[0],
        "Limits", LimitsText,
        "zorvane(6), zorvane-record(6), zorvane-bar(6)"};
    return command;
}

}  // namespace zvtrack
