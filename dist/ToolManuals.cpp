// SPDX-License-Identifier: MIT
// zv_tool_manuals OUTDIR VERSION DATE: writes the tools' manual pages, OUTDIR/NAME.6 for
// zorvane-record, zorvane-track and zorvane-bar, each from the tool's own command table,
// the one its --help prints.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/FileOutput.h"
#include "tools/barlist/Command.h"
#include "tools/record/Command.h"
#include "tools/track/Command.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: zv_tool_manuals OUTDIR VERSION DATE\n";
        return 2;
    }
    for (const zvcli::Command* command :
         {&zvrecord::RecordCommand(), &zvtrack::TrackCommand(), &zvbar::BarCommand()}) {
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
