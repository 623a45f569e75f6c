// SPDX-License-Identifier: MIT
// A tool's command line, declared once: its synopsis, what it does, its options, its
// exit statuses. The parser, --help, --version and the tool's manual page all come from
// this one table, as the game's own come from its option table.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zvcli {

struct Option {
    const char* name;      // long name without the dashes: "map"
    const char* argument;  // what it takes, as help shows it ("OUT.png"); null for a flag
    const char* help;      // one sentence, lower case, no final full stop
};

struct ExitStatus {
    int code;
    const char* meaning;  // "the record is valid", lower case, no final full stop
};

struct Command {
    const char* name;         // "zorvane-record"
    const char* summary;      // the manual's NAME line: "print and draw a race record"
    const char* synopsis;     // after the name: "FILE [--map OUT.png [--track FILE]]"
    const char* description;  // paragraphs separated by blank lines
    const Option* options;    // the tool's own; --help and --version are added to them
    size_t optionCount;
    size_t minOperands;
    size_t maxOperands;
    const ExitStatus* exits;
    size_t exitCount;
    // A further section of help and of the manual (its title, and its text), or nulls.
    const char* moreTitle;
    std::string (*moreText)();
    const char* seeAlso;      // "zorvane(6), zorvane-track(6)"
};

struct Arguments {
    std::map<std::string, std::string> values;  // option name -> value ("" for a flag)
    std::vector<std::string> operands;
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    std::string Value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

enum class Parsed {
    kRun,     // go on with *arguments
    kExited,  // --help or --version was printed: exit 0
    kUsage,   // a bad command line was said on standard error: exit 2
};

// Parses argv against the command (options anywhere, "--name VALUE" or "--name=VALUE",
// "--" ends them). --help and --version print to standard output; a bad command line
// prints one line naming the problem and a pointer to --help on standard error.
Parsed Parse(const Command& command, const char* version, int argc, char** argv,
             Arguments* arguments);

// For a tool that parses its own command line: --help (or -h) or --version anywhere
// before "--" is printed and gives kExited; anything else is kRun, for the tool's parser.
Parsed ParseInfo(const Command& command, const char* version, int argc, char** argv);

// Says a usage problem the tool itself found (one option needing another) the way
// Parse says its own; returns 2, the usage exit status.
int UsageError(const Command& command, const std::string& problem);

std::string HelpText(const Command& command);

// The manual page, section 6, as roff.
void WriteManPage(const Command& command, const char* version, const char* date,
                  std::ostream& out);

// Roff text: hyphens as \-, backslashes as \e, and no line may start with a dot or quote.
std::string Roff(const std::string& text);

}  // namespace zvcli
