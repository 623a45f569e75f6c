// SPDX-License-Identifier: MIT
// Confinement of names the module hands the simulator: every name resolves to a path
// inside its folder (the app folder for resources and sounds, the data folder for files).
#pragma once

#include <string>

namespace zvsim {

enum class NameRule {
    kRelativePath,   // "assets/3.wav": sub-folders allowed, no absolute path, no ".."
    kPlainName,      // "track1.tim": no "/" at all
};

// Checks the spelling of name alone. On failure returns false with a reason.
bool CheckName(const char* name, NameRule rule, std::string* reason);

// The path of name inside folder, when the spelling passes and, if the path exists, its
// real location (symlinks followed) is still inside the folder's real location. A path
// that does not exist passes (a file about to be created), *exists tells which.
bool ResolveInside(const std::string& folder, const char* name, NameRule rule,
                   std::string* path, bool* exists, std::string* reason);

}  // namespace zvsim
