// SPDX-License-Identifier: MIT
#include "tools/cli/Command.h"

#include <getopt.h>

#include <cstdio>
#include <sstream>

namespace zvcli {

namespace {

// Turns one Command table into parsed arguments, a help text and a manual page. AllOptions adds
// help and version after the tool's own options, and Parse, HelpText and WriteManPage all work
// from that list; Parse also uses an option's place in it as its id. Help and the manual split the
// description with the same Paragraphs, but help wraps it to fixed columns while the manual
// escapes it with Roff and leaves the filling to the formatter. Parse drives getopt_long, whose
// state is global to the process, so two threads must not parse at once.
const Option kHelp{"help", nullptr, "print this help and exit"};
const Option kVersion{"version", nullptr, "print the version and exit"};

// The copies share the table's strings, so the table must outlive the result.
std::vector<Option> AllOptions(const Command& command) {
    std::vector<Option> all(command.options, command.options + command.optionCount);
    all.push_back(kHelp);
    all.push_back(kVersion);
    return all;
}

std::string Synopsis(const Option& option) {
    std::string text = std::string("--") + option.name;
    if (option.argument) text += std::string(" ") + option.argument;
    return text;
}

// Text wrapped at width columns, each line after the first indented by indent spaces.
std::string Wrap(const std::string& text, size_t width, size_t indent) {
    std::string out, line;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // width counts the text without its indent: 56 with an indent of 22 ends lines by column
        // 78. A word longer than width stays whole on a line of its own. Reading word by word also
        // folds line breaks and runs of spaces into one space.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// Splits at blank lines, stepping over both newlines. The last paragraph ends at the end of the
// text, so start then passes the size and the loop stops. Empty text gives no paragraphs.
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        paragraphs.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return paragraphs;
}

}  // namespace

// One pass, so the backslashes it adds are not escaped again: ".a-b" becomes "\&.a\-b". The
// zero-width \& keeps a leading dot or quote from being read as a request.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '-') out += "\\-";
        else if (c == '\\') out += "\\e";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

int UsageError(const Command& command, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\nTry '%s --help' for more.\n", command.name,
                 problem.c_str(), command.name, command.synopsis, command.name);
    return 2;
}

Parsed Parse(const Command& command, const char* version, int argc, char** argv,
             Arguments* arguments) {
    *arguments = Arguments();
    const std::vector<Option> options = AllOptions(command);
    std::vector<option> longOptions;
    for (size_t i = 0; i < options.size(); ++i) {
        // Ids start at 256, above any character, so they cannot be mistaken for 'h', '?' or ':'.
        // Taking 256 off again gives the index into options.
        longOptions.push_back({options[i].name, options[i].argument ? required_argument : no_argument,
                               nullptr, static_cast<int>(256 + i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;  // the problems are said below, naming the option
    // Zero makes getopt start afresh, so Parse can be called more than once in a process.
    optind = 0;
    for (;;) {
        // The leading colon makes a missing value come back as ':' and not as '?'. GNU getopt_long
        // moves operands behind the options, so argv may be reordered.
        const int id = getopt_long(argc, argv, ":h", longOptions.data(), nullptr);
        if (id == -1) break;
        if (id == 'h') {
            arguments->values["help"] = "";
            continue;
        }
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (id == '?') {
            // optopt holds the letter of an unknown short option, so "-hx" is reported as -x. For
            // an unknown long name it is 0, and the whole argument is shown.
            const std::string what = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : given;
            UsageError(command, "unknown option '" + what + "'");
            return Parsed::kUsage;
        }
        if (id == ':') {
            UsageError(command, "option '" + given + "' needs a value");
            return Parsed::kUsage;
        }
        // getopt_long accepts unambiguous shortenings; storing the table's name puts "--vers"
        // under "version" and lets the duplicate check see both spellings.
        const Option& option = options[static_cast<size_t>(id - 256)];
        if (arguments->Has(option.name)) {
            UsageError(command, std::string("option '--") + option.name + "' given twice");
            return Parsed::kUsage;
        }
        arguments->values[option.name] = optarg != nullptr ? optarg : "";
    }
    // Answered after all options are read, so a bad option still gives a usage error, but before
    // operands are counted, so --help needs none. Help wins when both are given.
    if (arguments->Has("help")) {
        std::fputs(HelpText(command).c_str(), stdout);
        return Parsed::kExited;
    }
    if (arguments->Has("version")) {
        std::printf("%s %s\n", command.name, version);
        return Parsed::kExited;
    }
    for (int i = optind; i < argc; ++i) arguments->operands.push_back(argv[i]);
    if (arguments->operands.size() < command.minOperands) {
        UsageError(command, "missing operand");
        return Parsed::kUsage;
    }
    if (arguments->operands.size() > command.maxOperands) {
        // The index is in range because there are more operands than maxOperands; it names the
        // first surplus one.
        UsageError(command, "unexpected operand '" + arguments->operands[command.maxOperands] + "'");
        return Parsed::kUsage;
    }
    return Parsed::kRun;
}

// Compares whole arguments only, so a shortening such as "--he" is left to the tool. The first
// match wins, and "--help" standing as another option's value counts too.
Parsed ParseInfo(const Command& command, const char* version, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText(command).c_str(), stdout);
            return Parsed::kExited;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", command.name, version);
            return Parsed::kExited;
        }
    }
    return Parsed::kRun;
}

std::string HelpText(const Command& command) {
    std::string text = std::string("usage: ") + command.name + " " + command.synopsis + "\n";
    for (const std::string& paragraph : Paragraphs(command.description)) {
        text += "\n" + Wrap(paragraph, 78, 0) + "\n";
    }
    text += "\nOptions:\n";
    for (const Option& option : AllOptions(command)) {
        std::string left = "  " + Synopsis(option);
        // Help starts at column 22: "  --help" is 8 long and gets 14 spaces. An entry of 22 or
        // more puts its help on the next line at the same column.
        left += left.size() < 22 ? std::string(22 - left.size(), ' ') : "\n" + std::string(22, ' ');
        text += left + Wrap(option.help, 56, 22) + "\n";
    }
    text += "\nExit status:\n";
    for (size_t i = 0; i < command.exitCount; ++i) {
        // The indent of 5 is two spaces, a one-digit code and two spaces.
        text += "  " + std::to_string(command.exits[i].code) + "  " +
                Wrap(command.exits[i].meaning, 72, 5) + "\n";
    }
    // A title needs its function as well: moreText is called whenever moreTitle is set.
    if (command.moreTitle != nullptr) {
        text += std::string("\n") + command.moreTitle + ":\n" + command.moreText();
        if (text.back() != '\n') text += "\n";
    }
    return text;
}

void WriteManPage(const Command& command, const char* version, const char* date,
                  std::ostream& out) {
    std::string upper = command.name;
    // Changes only a to z, whatever the locale.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    out << ".TH " << Roff(upper) << " 6 \"" << date << "\" \"zorvane " << version
        << "\" \"Games\"\n"
        << ".SH NAME\n" << Roff(command.name) << " \\- " << Roff(command.summary) << "\n"
        << ".SH SYNOPSIS\n.B " << Roff(command.name) << "\n" << Roff(command.synopsis) << "\n"
        << ".SH DESCRIPTION\n";
    bool first = true;
    for (const std::string& paragraph : Paragraphs(command.description)) {
        // .SH already starts a paragraph, so .PP goes only between paragraphs.
        if (!first) out << ".PP\n";
        out << Roff(paragraph) << "\n";
        first = false;
    }
    out << ".SH OPTIONS\n";
    for (const Option& option : AllOptions(command)) {
        if (option.argument) {
            // .BI sets its arguments in bold and italic by turns; the quotes keep the space after
            // the name inside the bold part.
            out << ".TP\n.BI \"\\-\\-" << Roff(option.name) << " \" \"" << Roff(option.argument)
                << "\"\n";
        } else {
            out << ".TP\n.B \\-\\-" << Roff(option.name) << "\n";
        }
        // Adds the full stop that the table's texts leave out.
        out << Roff(option.help) << ".\n";
    }
    out << ".SH EXIT STATUS\n";
    for (size_t i = 0; i < command.exitCount; ++i) {
        out << ".TP\n.B " << command.exits[i].code << "\n" << Roff(command.exits[i].meaning)
            << ".\n";
    }
    if (command.moreTitle != nullptr) {
        std::string title = command.moreTitle;
        for (char& c : title) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // .nf keeps the text's own line breaks. .fi is a request only at the start of a line, so
        // the text has to end with a newline.
        out << ".SH " << Roff(title) << "\n.nf\n" << Roff(command.moreText()) << ".fi\n";
    }
    out << ".SH SEE ALSO\n";
    // "zorvane(6), zorvane-track(6)": each name in bold with its section.
    std::istringstream refs(command.seeAlso);
    std::string ref;
    std::vector<std::string> names;
    while (std::getline(refs, ref, ',')) {
        while (!ref.empty() && ref.front() == ' ') ref.erase(0, 1);
        names.push_back(ref);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // Each reference needs its '(', as substr throws when none is found. "zorvane(6)" becomes
        // ".BR zorvane (6)", with a comma after all but the last.
        const size_t paren = names[i].find('(');
        out << ".BR " << Roff(names[i].substr(0, paren)) << " "
            << names[i].substr(paren) << (i + 1 < names.size() ? "," : "") << "\n";
    }
}

}  // namespace zvcli
