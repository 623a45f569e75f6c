// SPDX-License-Identifier: MIT
// The option table against what people read: the README's options table lists exactly
// the simulator's options with their arguments, and the man page's list has one
// paragraph per option.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "sim/app/OptionTable.h"

namespace zvsim {
namespace {

// Every "`--name ARG`" in the README's table of options (the rows after "| option |").
std::set<std::string> ReadmeOptions() {
    // If the README can't be opened, getline fails at once and the set comes back empty, which the
    // caller's ASSERT_FALSE turns into a failure.
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::set<std::string> found;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| option |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first line that is blank or doesn't start with a bar ends the table, so options
        // named in later prose don't count. The |---| row passes through and adds nothing.
        if (line.empty() || line[0] != '|') break;
        // The search for " | " needs spaces round the bar, so the bar in `--gl mesa\|null` doesn't
        // cut the cell short.
        const std::string cell = line.substr(1, line.find(" | ", 1));
        for (size_t at = cell.find("`--"); at != std::string::npos; at = cell.find("`--", at)) {
            const size_t end = cell.find('`', at + 1);
            std::string option = cell.substr(at + 1, end - at - 1);
            // Markdown escapes the bar of "mesa|null" inside a table.
            for (size_t bar = option.find("\\|"); bar != std::string::npos;
                 bar = option.find("\\|")) {
                // Just the backslash goes: mesa\|null becomes mesa|null, and the next search can't
                // match the same bar again.
                option.erase(bar, 1);
            }
            found.insert(option);
            // Going on past the closing backtick lets one cell hold several options.
            at = end + 1;
        }
    }
    return found;
}

TEST(OptionTable, ReadmeListsEveryOptionWithItsArgument) {
    std::set<std::string> table;
    for (const OptionEntry& entry : AllOptions()) table.insert(OptionSynopsis(entry));
    const std::set<std::string> readme = ReadmeOptions();
    ASSERT_FALSE(readme.empty()) << "no '| option |' table in README.md";
    // Checked both ways, so an undocumented option and a stale README row each fail under their
    // own name.
    for (const std::string& option : table) {
        EXPECT_EQ(readme.count(option), 1u) << option << " is missing from README.md";
    }
    for (const std::string& option : readme) {
        EXPECT_EQ(table.count(option), 1u) << option << " in README.md is no option";
    }
}

TEST(OptionTable, EachOptionIsDeclaredOnceAndItsDefaultParses) {
    std::set<std::string> names;
    for (const OptionEntry& entry : AllOptions()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
        // Compares addresses: the lookup has to return the table's own entry, not a copy or an
        // earlier one of the same name.
        EXPECT_EQ(FindOption(entry.name), &entry);
        EXPECT_NE(entry.help, nullptr);
        if (entry.defaultValue) {
            // Fresh for each entry, so no default leans on one applied before it.
            Options options;
            std::string reason;
            EXPECT_TRUE(entry.apply(entry.defaultValue, &options, &reason))
                << entry.name << ": " << reason;
        }
    }
    EXPECT_EQ(FindOption("no-such-option"), nullptr);
    const Options defaults = DefaultOptions();
    EXPECT_EQ(defaults.width, 320);
    EXPECT_EQ(defaults.height, 240);
    EXPECT_EQ(defaults.scale, 3);
    EXPECT_EQ(defaults.gl, GlBackend::kMesa);
}

TEST(OptionTable, ManPageHasOneParagraphPerOption) {
    std::ostringstream out;
    WriteManOptions(out);
    const std::string roff = out.str();
    size_t paragraphs = 0;
    for (size_t at = roff.find(".TP\n"); at != std::string::npos; at = roff.find(".TP\n", at + 1)) {
        ++paragraphs;
    }
    EXPECT_EQ(paragraphs, AllOptions().count);
    // .BI joins its arguments without a space, hence the one inside the first quotes. An option
    // without an argument gets plain .B, as --mute does below.
    EXPECT_NE(roff.find(".TP\n.BI \"\\-\\-screen \" \"WxH\"\ndevice screen size (default 320x240).\n"),
              std::string::npos) << roff;
    EXPECT_NE(roff.find(".TP\n.B \\-\\-mute\nno sound.\n"), std::string::npos) << roff;
    // Hyphens within a name are escaped too, not just the leading pair.
    EXPECT_NE(roff.find(".BI \"\\-\\-record\\-keys \" \"FILE\"\n"), std::string::npos) << roff;
}

}  // namespace
}  // namespace zvsim
