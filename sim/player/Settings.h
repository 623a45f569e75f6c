// SPDX-License-Identifier: MIT
// The player's settings file, $XDG_CONFIG_HOME/zorvane/settings.ini (or
// ~/.config/zorvane/settings.ini), read with inih. It holds the key map for every game
// key and the simulator's own keys, controller buttons, volume, mute, scale,
// full-screen and the race overlay. A bad line is reported as "FILE:LINE: reason" and skipped; the rest
// applies. Names of keys and buttons are checked by a caller-given function, so this
// file needs no SDL (the window side knows the names).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zvsim {

// The actions a key or a controller button can be bound to, in the order --help and the
// README list them.
enum class Action { kUp, kDown, kLeft, kRight, kSelect, kPause, kRestart, kTitle, kMute,
                    kFullscreen, kScreenshot, kQuit, kSend };
constexpr int kActionCount = 13;

struct Settings {
    std::string path;   // the file read, or empty when there was none
    // Per action, the names the file binds to it (replacing the defaults); an action the
    // file does not name keeps its default.
    std::map<Action, std::vector<std::string>> keys;
    std::map<Action, std::vector<std::string>> buttons;
    int volume = -1;          // 0..100; -1: not set
    int mute = -1;            // 0 or 1; -1: not set
    int scale = 0;            // 1..16; 0: not set
    int screenshotScale = 0;  // 1..16; 0: not set
    int fullscreen = -1;      // 0 or 1; -1: not set
    int overlay = -1;         // 0 or 1; -1: not set
    std::string lastTrack;    // [tracks] last: the track the menu chose last; empty: none
    std::string boardUrl;     // [board] url: a zorvane-board; empty: not set
    std::string boardName;    // [board] name: the player's name there
};

// Remembers the menu's choice: sets "last = NAME" in [tracks] of the settings file,
// changing that one line (or adding it, or the section), the rest of the file as it
// was; the file is replaced whole or not at all. False with *error naming the file.
bool SaveLastTrack(const std::string& path, const std::string& name, std::string* error);

// Checks a key name ("keys") or a controller button name ("controller"); returns an
// empty string when it is known, else the reason.
using NameCheck = std::function<std::string(const std::string& section,
                                            const std::string& name)>;

// The settings file's default location; empty when neither XDG_CONFIG_HOME (absolute)
// nor HOME is set.
std::string DefaultSettingsPath();

// Reads path into *settings. A missing file is no error (nothing is set). Every bad line
// adds "PATH:LINE: reason" to *problems and is skipped. False only when the file exists
// but cannot be read at all (the reason is in *problems).
bool LoadSettings(const std::string& path, const NameCheck& check, Settings* settings,
                  std::vector<std::string>* problems);

}  // namespace zvsim
