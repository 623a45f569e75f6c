// The command line, the help text and the man page's option list, all built from the
// option table (sim/OptionTable.cpp) with getopt_long doing the scanning.
#include "sim/Options.h"

#include <getopt.h>

#include <vector>

#include "sim/OptionTable.h"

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
    for (const OptionSpec& spec : AllOptions()) {
        if (spec.defaultValue) spec.apply(spec.defaultValue, &options, &reason);
    }
    return options;
}

std::string UsageText() {
    std::string text =
        "Usage: zorvane [OPTION]...\n"
        "Runs the Zorvane racing game in a simulated handset.\n"
        "\n";
    for (const OptionSpec& spec : AllOptions()) {
        const std::string head = "  " + OptionSynopsis(spec);
        text += head.size() + 1 > kHelpColumn ? head + "\n" + std::string(kHelpColumn, ' ')
                                              : head + std::string(kHelpColumn - head.size(), ' ');
        text += Wrap(OptionDescription(spec), kHelpColumn) + "\n";
    }
    return text + "\n" + kKeysHelp;
}

void WriteManOptions(std::ostream& out) {
    for (const OptionSpec& spec : AllOptions()) {
        // .BI alternates bold and italic: the name in bold, its argument in italics.
        if (spec.argument) {
            out << ".TP\n.BI \"\\-\\-" << Roff(spec.name) << " \" \"" << Roff(spec.argument)
                << "\"\n";
        } else {
            out << ".TP\n.B \\-\\-" << Roff(spec.name) << "\n";
        }
        out << Roff(OptionDescription(spec)) << ".\n";
    }
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    *options = DefaultOptions();
    std::vector<option> longOptions;
    std::string shortOptions = ":";   // ':' reports a missing value apart from an unknown option
    for (const OptionSpec& spec : AllOptions()) {
        const int id = static_cast<int>(&spec - AllOptions().begin());
        longOptions.push_back({spec.name, spec.argument ? required_argument : no_argument,
                               nullptr, 256 + id});
        if (spec.shortName) shortOptions += spec.shortName;
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;   // the messages below name the option and the reason instead
    optind = 0;   // full re-initialisation, so the parser can run more than once
    for (;;) {
        int index = 0;
        const int id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
        if (id == -1) break;
        const OptionSpec* spec = nullptr;
        if (id >= 256 && id < 256 + static_cast<int>(AllOptions().count)) {
            spec = AllOptions().begin() + (id - 256);
        } else {
            for (const OptionSpec& s : AllOptions()) {
                if (s.shortName && s.shortName == id) spec = &s;
            }
        }
        if (id == ':') {
            *error = std::string(argv[optind - 1]) + ": missing value (see --help)";
            return false;
        }
        if (!spec) {
            *error = "unknown option '" + std::string(argv[optind - 1]) + "' (see --help)";
            return false;
        }
        std::string reason;
        if (!spec->apply(spec->argument ? optarg : nullptr, options, &reason)) {
            *error = "--" + std::string(spec->name) + ": " + reason;
            return false;
        }
        options->given.insert(spec->name);
    }
    if (optind < argc) {
        *error = "unexpected argument '" + std::string(argv[optind]) + "' (see --help)";
        return false;
    }
    if (options->keysFile.size() && options->keysFile == options->recordKeysFile) {
        *error = "--record-keys: would overwrite the --keys script '" + options->keysFile + "'";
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
