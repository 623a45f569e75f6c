// SPDX-License-Identifier: MIT
// zorvane-bar's command line: its options, help and manual page.
#pragma once

#include "tools/cli/Command.h"

namespace zvbar {

const zvcli::Command& BarCommand();

}  // namespace zvbar
