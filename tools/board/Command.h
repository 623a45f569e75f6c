// SPDX-License-Identifier: MIT
// zorvane-board's command line, declared once: --help, --version and its manual page
// come from this table.
#pragma once

#include "tools/cli/Command.h"

namespace zvboard {

const zvcli::Command& BoardCommand();

}  // namespace zvboard
