// SPDX-License-Identifier: MIT
// The command line, the help text and the man page's option list, all built from the
// option table (sim/app/OptionTable.cpp) with getopt_long doing the scanning.
#include "sim/app/Options.h"

#include <getopt.h>

#include <ostream>
#include <vector>

#include "sim/app/OptionTable.h"

namespace zvsim {
namespace {

constexpr size_t kHelpColumn = 25;   // where the help sentences start
constexpr size_t kHelpWidth = 79;

// text's words, wrapped at kHelpWidth, continuation lines indented to kHelpColumn.
std::string Wrap(const std::string& text, size_t column) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (column > kHelpColumn && column + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
        } else if (column > kHelpColumn) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        at = end + 1;
    }
    return out;
}

// Roff text with its hyphens and backslashes as roff wants them.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '-') out += "\\-";
        else if (c == '\\') out += "\\e";
        else out += c;
    }
    return out;
}

}  // namespace

Options DefaultOptions() {
    Options options;
    std::string reason;
    for (const OptionEntry& entry : AllOptions()) {
        if (entry.defaultValue) entry.apply(entry.defaultValue, &options, &reason);
    }
    return options;
}

std::string UsageText() {
    std::string text =
        "Usage: zorvane [OPTION]...\n"
        "Runs the Zorvane racing game in a simulated handset.\n"
        "\n";
    for (const OptionEntry& entry : AllOptions()) {
        const std::string head = "  " + OptionSynopsis(entry);
        text += head.size() + 1 > kHelpColumn ? head + "\n" + std::string(kHelpColumn, ' ')
                                              : head + std::string(kHelpColumn - head.size(), ' ');
        text += Wrap(OptionDescription(entry), kHelpColumn) + "\n";
    }
    return text + "\n" + kKeysHelp;
}

void WriteManOptions(std::ostream& out) {
    for (const OptionEntry& entry : AllOptions()) {
        // .BI alternates bold and italic: the name in bold, its argument in italics.
        if (entry.argument) {
            out << ".TP\n.BI \"\\-\\-" << Roff(entry.name) << " \" \"" << Roff(entry.argument)
                << "\"\n";
        } else {
            out << ".TP\n.B \\-\\-" << Roff(entry.name) << "\n";
        }
        out << Roff(OptionDescription(entry)) << ".\n";
    }
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    *options = DefaultOptions();
    std::vector<option> longOptions;
    std::string shortOptions = ":";   // ':' reports a missing value apart from an unknown option
    for (const OptionEntry& entry : AllOptions()) {
        const int id = static_cast<int>(&entry - AllOptions().begin());
        longOptions.push_back({entry.name, entry.argument ? required_argument : no_argument,
                               nullptr, 256 + id});
        if (entry.shortName) shortOptions += entry.shortName;
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;   // the messages below name the option and the reason instead
    optind = 0;   // full re-initialisation, so the parser can run more than once
    for (;;) {
        int index = 0;
        const int id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
        if (id == -1) break;
        const OptionEntry* entry = nullptr;
        if (id >= 256 && id < 256 + static_cast<int>(AllOptions().count)) {
            entry = AllOptions().begin() + (id - 256);
        } else {
            for (const OptionEntry& s : AllOptions()) {
                if (s.shortName && s.shortName == id) entry = &s;
            }
        }
        if (id == ':') {
            *error = std::string(argv[optind - 1]) + ": missing value (see --help)";
            return false;
        }
        if (!entry) {
            *error = "unknown option '" + std::string(argv[optind - 1]) + "' (see --help)";
            return false;
        }
        std::string reason;
        if (!entry->apply(entry->argument ? optarg : nullptr, options, &reason)) {
            *error = "--" + std::string(entry->name) + ": " + reason;
            return false;
        }
        options->given.insert(entry->name);
    }
    if (optind < argc) {
        *error = "unexpected argument '" + std::string(argv[optind]) + "' (see --help)";
        return false;
    }
    if (options->keysFile.size() && options->keysFile == options->recordKeysFile) {
        *error = "--record-keys: would overwrite the --keys script '" + options->keysFile + "'";
        return false;
    }
    if (options->json && !options->listTracks) {
        *error = "--json: only with --list-tracks";
        return false;
    }
    if (options->demo && !options->keysFile.empty()) {
        *error = "--demo plays its own key script; leave out --keys";
        return false;
    }
    if (!options->videoFile.empty() && !options->headless && !options->demo) {
        *error = "--video: only for headless runs (add --headless)";
        return false;
    }
    return true;
}

}  // namespace zvsim
