// SPDX-License-Identifier: MIT
// zorvane-record's command line: its options, help and manual page.
#pragma once

#include "tools/cli/Command.h"

namespace zvrecord {

const zvcli::Command& RecordCommand();

}  // namespace zvrecord
