// SPDX-License-Identifier: MIT
// zv_tool_manuals OUTDIR VERSION DATE NAME...: writes the manual page OUTDIR/NAME.6 of
// each tool named (zorvane-record, zorvane-track, zorvane-bar, zorvane-board), each from
// the tool's own command table, the one its --help prints.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/FileOutput.h"
#include "tools/barlist/Command.h"
#include "tools/board/Command.h"
#include "tools/record/Command.h"
#include "tools/track/Command.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: zv_tool_manuals OUTDIR VERSION DATE NAME...\n";
        return 2;
    }
    const zvcli::Command* const commands[] = {&zvrecord::RecordCommand(), &zvtrack::TrackCommand(),
                                              &zvbar::BarCommand(), &zvboard::BoardCommand()};
    for (int i = 4; i < argc; ++i) {
        const zvcli::Command* command = nullptr;
        for (const zvcli::Command* c : commands) {
            if (std::string(c->name) == argv[i]) command = c;
        }
        if (!command) {
            std::cerr << "zv_tool_manuals: no command table for " << argv[i] << "\n";
            return 2;
        }
        std::ostringstream page;
        zvcli::WriteManPage(*command, argv[2], argv[3], page);
        const std::string text = page.str(), path = std::string(argv[1]) + "/" + command->name + ".6";
        std::string error;
        if (!zvsim::WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), &error)) {
            std::cerr << "zv_tool_manuals: " << error << "\n";
            return 1;
        }
    }
    return 0;
}
