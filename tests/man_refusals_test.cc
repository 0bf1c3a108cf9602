// The manual's table of refused command lines says what the program prints:
// each line it quotes is the first line of a command that provokes it, and
// every reason the option reader can give has its line in the table.
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "run.h"
#include "suite_discs.h"

namespace {

// The text groff shows for a quoted line of the manual. An escape this does
// not know stays, and fails the comparison where it is.
std::string unescape_roff(const std::string &text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // compare looks at no more than two characters from i, so a lone backslash at the end of
        // the text is read without overrun and copied as it is. With the ++i here and the loop's
        // own step, "\-M" comes out as "-M".
        if (text.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
        } else if (text.compare(i, 2, "\\&") == 0) {
            // "\&" prints nothing in roff, so both of its characters are dropped and none is
            // added.
            ++i;
        } else if (text.compare(i, 4, "\\(aq") == 0) {
            plain += '\'';
            // The escape is four characters long: three are skipped here and the fourth by the
            // loop's own step.
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The quoted lines of the table under REFUSED COMMAND LINES, in its order.
std::vector<std::string> refusal_table(const std::string &page) {
    std::vector<std::string> lines;
    const std::size_t section = page.find("\n.SH REFUSED COMMAND LINES\n");
    // A missing section or table gives an empty list, which the test below turns into a failure of
    // its own.
    if (section == std::string::npos)
        return lines;
    const std::size_t start = page.find("\n.TS\n", section);
    // If no table start was found, start is npos and this search gives npos as well, so the one
    // check below covers both marks.
    const std::size_t end = page.find("\n.TE\n", start);
    if (start == std::string::npos || end == std::string::npos)
        return lines;
    const std::string table = page.substr(start, end - start);
    // Each row opens with its line alone in bold: "T{", "\fB...\fP", "T}\tT{".
    const std::regex row("\nT\\{\n\\\\fB(.*)\\\\fP\nT\\}\t");
    // The dot doesn't match a newline, so a capture stays within one line of the page. The second
    // column's "T{" follows a tab, not a newline, so the text there isn't taken for a refusal.
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
         it != std::sregex_iterator(); ++it)
        lines.push_back(unescape_roff((*it)[1].str()));
    return lines;
}

// A pattern for the line a printf format of the option reader gives.
std::regex line_of_format(const std::string &format) {
    std::string pattern;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A conversion is read as the single character after the percent sign, with no flags or
        // width. A percent sign that ends the format falls through and is matched as itself.
        if (c == '%' && i + 1 < format.size()) {
            const char conversion = format[++i];
            // The format "-s %d is after -e %d", for example, becomes "-s -?[0-9]+ is after -e
            // -?[0-9]+", which matches "-s 5 is after -e 2". A conversion other than d or c, such
            // as a string, must stand for at least one character.
            pattern += conversion == 'd' ? "-?[0-9]+" : conversion == 'c' ? "." : ".+";
        } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            // Characters with a meaning in a regex are escaped, so that a full stop in a message
            // matches only a full stop.
            pattern += std::string("\\") + c;
        } else {
            pattern += c;
        }
    }
    return std::regex("discvault: " + pattern);
}

// Three sources are held against each other: the manual's table, the commands below and the refuse
// calls in options.cc. A new refusal therefore needs a row in the manual and a command here that
// provokes it, worded exactly as the program prints it.
TEST(Manual, EveryRefusalItQuotesIsWhatTheProgramPrints) {
    const std::string page = read_file(std::string(DISCVAULT_SOURCE_DIR) + "/man/discvault.1");
    const std::vector<std::string> table = refusal_table(page);
    // Stops at once: with no table, the checks below would report each command as missing from the
    // manual and hide the single cause.
    ASSERT_FALSE(table.empty()) << "no table under REFUSED COMMAND LINES";

    const std::string &image = discs::sample_disc().image;
    const std::string out = make_temp_dir("manual") + "/out";
    // One command for each line the table gives as its example.
    const std::map<std::string, std::vector<std::string>> commands = {
        {"discvault: -i needs a value; '-M' looks like an option", {"-i", "-M", "-o", out}},
        {"discvault: unexpected argument 'extra_arg'", {"-M", "-i", image, "-o", out, "extra_arg"}},
        {"discvault: -M needs -i <disc>", {"-M", "-o", out}},
        {"discvault: -i <disc> is needed", {"-o", out}},
        {"discvault: --json needs -I", {"-i", image, "-o", out, "-M", "--json"}},
        {"discvault: -M needs -o <directory>", {"-i", image, "-M"}},
        {"discvault: -o <directory> is needed", {"-i", image}},
        {"discvault: -n takes the name of one directory, not '../x'",
         {"-i", image, "-o", out, "-M", "-n", "../x"}},
        {"discvault: -t takes a whole number, not 'abc'", {"-i", image, "-o", out, "-t", "abc"}},
        {"discvault: -T takes a title set from 0 to 99, not 100",
         {"-i", image, "-o", out, "-T", "100"}},
        {"discvault: -a takes 0 or 3", {"-i", image, "-o", out, "-F", "-a", "1"}},
        {"discvault: -s 5 is after -e 2", {"-i", image, "-o", out, "-s", "5", "-e", "2"}},
        {"discvault: give one mode: -M, -T, -F, -t, -s/-e, --image or -I",
         {"-i", image, "-o", out}},
        {"discvault: -M and -T are two modes; give one", {"-i", image, "-o", out, "-T", "1", "-M"}},
        {"discvault: --checksums needs a backup mode", {"-i", image, "-I", "--checksums"}},
        {"discvault: --verify needs a backup mode", {"-i", image, "-I", "--verify"}},
        {"discvault: --verify and --checksums can't be used together",
         {"-i", image, "-o", out, "-M", "--verify", "--checksums"}},
        {"discvault: --rescue needs a backup mode", {"-i", image, "-I", "--rescue"}},
        {"discvault: --verify and --rescue can't be used together",
         {"-i", image, "-o", out, "-M", "--verify", "--rescue"}},
        {"discvault: --quick needs --rescue", {"-i", image, "-o", out, "-M", "--quick"}},
        {"discvault: --retries needs --rescue", {"-i", image, "-o", out, "-M", "--retries=1"}},
        {"discvault: --scrape-unplayed needs --rescue",
         {"-i", image, "-o", out, "-M", "--scrape-unplayed"}},
        {"discvault: --retries takes a number from 0 to 99, not 'x'",
         {"-i", image, "-o", out, "-M", "--rescue", "--retries=x"}},
        {"discvault: --dry-run needs a backup mode", {"-i", image, "-I", "--dry-run"}},
        {"discvault: --verify and --dry-run can't be used together",
         {"-i", image, "-o", out, "-M", "--verify", "--dry-run"}},
        {"discvault: --eject needs a backup mode", {"-i", image, "-I", "--eject"}},
        {"discvault: --verify and --eject can't be used together",
         {"-i", image, "-o", out, "-M", "--verify", "--eject"}},
        {"discvault: --dry-run and --eject can't be used together",
         {"-i", image, "-o", out, "-M", "--dry-run", "--eject"}},
    };
    std::set<std::string> quoted;
    for (const std::string &line : table) {
        SCOPED_TRACE(line);
        // insert gives false for a line already in the set, so a row repeated in the manual fails
        // even though its command still works.
        EXPECT_TRUE(quoted.insert(line).second) << "quoted twice";
        const auto command = commands.find(line);
        if (command == commands.end()) {
            ADD_FAILURE() << "the manual quotes a line that no command here provokes";
            // There is no command to run for this line, so the loop goes on to the next one; the
            // failure is already recorded.
            continue;
        }
        const run_result_t r = run_discvault(command->second);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // With no newline in the output, find gives npos and the whole of it is compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), line);
        const std::string usage = "\n\nUsage: discvault [options]\n";
        // line.size() is the offset just after the quoted line, so the first newline of usage ends
        // that line and the second leaves a blank one before the usage text.
        EXPECT_EQ(r.err.substr(line.size(), usage.size()), usage) << r.err;
    }
    // The other direction: a row deleted from the manual leaves its command here without a quoted
    // line.
    for (const auto &[line, args] : commands)
        EXPECT_TRUE(quoted.count(line) == 1) << "the manual's table lacks: " << line;

    // Every reason the option reader gives matches a line of the table.
    const std::string reader = read_file(std::string(DISCVAULT_SOURCE_DIR) + "/src/cli/options.cc");
    // Captures the string literal that directly follows the opening parenthesis, stepping over
    // escaped quotes inside it. The capture ends at that literal's closing quote, so a format
    // split into adjacent literals would give only its first piece.
    const std::regex call("refuse\\(\"((?:[^\"\\\\]|\\\\.)*)\"");
    int formats = 0;
    for (auto it = std::sregex_iterator(reader.begin(), reader.end(), call);
         it != std::sregex_iterator(); ++it) {
        ++formats;
        const std::string format = (*it)[1].str();
        const std::regex pattern = line_of_format(format);
        bool found = false;
        // One matching line is enough. A format such as "%s needs --rescue" would be met by the
        // rows for --quick, --retries and --scrape-unplayed alike.
        for (const std::string &line : table)
            found = found || std::regex_match(line, pattern);
        EXPECT_TRUE(found) << "no line of the manual's table for refuse(\"" << format << "\")";
    }
    // If the pattern above stopped matching the way the source writes its calls, the loop would
    // run no checks and pass; this count makes that a failure.
    EXPECT_GT(formats, 20) << "the option reader's refusals were not found";
}

} // namespace
