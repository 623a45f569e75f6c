// SPDX-License-Identifier: MIT
// zv_manual OUT.6 VERSION DATE: writes the manual page zorvane(6). Its options and keys
// come from the simulator's option table, the same one --help prints, so the two cannot
// drift apart; the rest is the page's own text.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/app/OptionTable.h"
#include "common/FileOutput.h"

namespace {

// Roff text: hyphens as \-, backslashes as \e, and no line may start with a dot or quote.
std::string Roff(const std::string& text) {
    std::string out;
    // Starts true because each call in main follows a piece that ends in a newline, so the first
    // character of the text opens a line of the page.
    bool lineStart = true;
    for (char c : text) {
        // Roff reads a line that opens with a dot or an apostrophe as a request and would not
        // print it. The zero-width \& in front makes it text: ".bar" at a line start becomes
        // "\&.bar". The character itself is still appended below.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // A bare hyphen may be set as a typographic one, which breaks copying and searching for
        // options; "--data-dir" becomes "\-\-data\-dir".
        if (c == '-') out += "\\-";
        else if (c == '\\') out += "\\e";
        else out += c;
        // Only a newline arms the check again, so the dot inside "~/.local" passes unchanged.
        lineStart = c == '\n';
    }
    return out;
}

}  // namespace

// Builds the whole page in memory, then writes it in one call. Returns 0 when the page is written,
// 1 when the write fails and 2 for a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: zv_manual OUT.6 VERSION DATE\n";
        return 2;
    }
    std::ostringstream page;
    // The title line takes the date before the version, the reverse of the command line. Both go
    // in unescaped between double quotes, so neither may contain one. Pieces that carry roff
    // markup are streamed as they are, with their hyphens escaped by hand; prose goes through
    // Roff, which would turn the backslash of any markup into a printed one.
    page << ".TH ZORVANE 6 \"" << argv[3] << "\" \"zorvane " << argv[2] << "\" \"Games\"\n"
         << ".SH NAME\n"
         << "zorvane \\- time-trial racing against the ghost of your best race\n"
         << ".SH SYNOPSIS\n"
         << ".B zorvane\n"
         << "[\\fIOPTION\\fR]...\n"
         << ".SH DESCRIPTION\n"
         << Roff("Zorvane is a small 3D racing game: one car, three laps of a banked, hilly "
                 "track, the race clock, and a ghost car that replays the best race stored "
                 "so far. A strictly faster finish becomes the next race's ghost.\n")
         << ".PP\n"
         << Roff("The game is a handset applet module; zorvane is the handset simulator that "
                 "loads it and plays it in a window, or headless on a virtual clock, where "
                 "the same key script always gives the same race.\n")
         << ".SH OPTIONS\n";
    // Writes straight into the page, so it has to run between the OPTIONS heading above and the
    // KEYS heading below.
    zvsim::WriteManOptions(page);
    // The keys text must end in a newline: none is added here, and .SH FILES is a request only at
    // the start of a line.
    page << ".SH KEYS\n" << Roff(zvsim::kKeysHelp)
         << ".SH FILES\n"
         << ".TP\n.I $XDG_DATA_HOME/zorvane/track1.tim\n"
         << Roff("The best race, the ghost of the next one (in ~/.local/share/zorvane/ when "
                 "XDG_DATA_HOME is not set, or in the folder of --data-dir). Screenshots go "
                 "to the screenshots/ folder beside it, and the demo keeps its own record in "
                 "demo/.\n")
         << ".TP\n.I $XDG_CONFIG_HOME/zorvane/settings.ini\n"
         << Roff("The player's keys, controller buttons, volume, mute, scale and full screen "
                 "(in ~/.config/zorvane/ when XDG_CONFIG_HOME is not set); see KEYS. The "
                 "command line wins over it.\n")
         << ".TP\n.I /usr/share/zorvane/\n"
         << Roff("The app folder: generic.bar, track1.bar, demo.keys, the sounds in assets/ "
                 "and the shipped tracks in tracks/. The program finds it from its own place, as ../share/zorvane/ "
                 "beside the folder it is in (/usr/games/zorvane for the installed game), so "
                 "an installed tree can move.\n")
         << ".TP\n.I /usr/lib/zorvane/libzorvane.so\n"
         << Roff("The game module, found the same way, as ../lib/zorvane/libzorvane.so.\n")
         << ".SH EXIT STATUS\n"
         << ".TP\n.B 0\n" << Roff("A normal run.\n")
         << ".TP\n.B 1\n"
         << Roff("The game cannot start or the run fails; the reason is on standard error, "
                 "naming the file where there is one.\n")
         << ".TP\n.B 2\n"
         << Roff("A bad command line or input: an unknown option; a key script, record, track "
                 "or picture that cannot be read or is damaged (naming the file, and the line "
                 "where there is one); a FIFO, device or folder where a file belongs; an output "
                 "named onto a file the run reads or keeps, or onto another output.\n")
         << ".TP\n.B 3\n"
         << Roff("The run went on but the game could not save a file (the record: a full "
                 "disk, a read-only folder, a folder in the record's place); the old file is "
                 "kept, and standard error and the window's title say which and why.\n")
         << ".SH EXAMPLES\n"
         << ".TP\n.B zorvane \\-\\-demo\n" << Roff("Plays the bundled demo race.\n")
         << ".TP\n.B zorvane \\-\\-headless \\-\\-keys race.keys \\-\\-screenshot last:end.png\n"
         << Roff("Replays a key script without a display and keeps a picture of the end.\n")
         << ".SH SEE ALSO\n"
         << ".BR zorvane\\-record (6),\n.BR zorvane\\-track (6),\n.BR zorvane\\-bar (6),\n"
         << ".BR zorvane\\-board (6)\n";
    std::string text = page.str(), error;
    // The writer takes bytes, hence the copy of the text into a vector.
    if (!zvsim::WriteFileAtomically(argv[1], std::vector<uint8_t>(text.begin(), text.end()), &error)) {
        std::cerr << "zv_manual: " << error << "\n";
        return 1;
    }
    return 0;
}
