// SPDX-License-Identifier: MIT
// zorvane-track's command line: its options, help and manual page.
#pragma once

#include "tools/cli/Command.h"

namespace zvtrack {

const zvcli::Command& TrackCommand();

}  // namespace zvtrack
