// SPDX-License-Identifier: MIT
// The simulator's options, each declared once: its name, the argument it takes, its
// help text, its default and its parse rule. The getopt parser, the --help text and the
// man page's option list are all built from this one table, so adding an option is one
// entry here (and its field in Options).
#pragma once

#include <cstddef>
#include <string>

#include "sim/app/Options.h"

namespace zvsim {

struct OptionEntry {
    const char* name;        // long name without the dashes: "screen"
    char shortName;          // one-letter alias ('h'), or 0
    const char* argument;    // what it takes, as help shows it ("WxH"); null for a flag
    const char* help;        // one sentence, lower case, no final full stop
    // The value applied before parsing, through the same rule; null when the option has
    // no value of its own when left out.
    const char* defaultValue;
    // Where the default is not a value (a folder beside the program): how help says it.
    const char* defaultNote;
    // Stores the option into options. arg is null for a flag. False with *reason set
    // ("expected ..., got '...'"); the parser prefixes "--name: ".
    bool (*apply)(const char* arg, Options* options, std::string* reason);
};

// The table, in the order help lists it: for (const OptionEntry& entry : AllOptions()).
struct OptionList {
    const OptionEntry* first;
    size_t count;
    const OptionEntry* begin() const { return first; }
    const OptionEntry* end() const { return first + count; }
};
OptionList AllOptions();
// The entry for a long name, or null.
const OptionEntry* FindOption(const std::string& name);

// "--screen WxH" (or "--mute"): the option as help, the man page and the README show it.
std::string OptionSynopsis(const OptionEntry& entry);
// The help sentence with its default: "device screen size (default 320x240)".
std::string OptionDescription(const OptionEntry& entry);

// The program's keys, as help and the man page list them after the options.
extern const char kKeysHelp[];

}  // namespace zvsim
