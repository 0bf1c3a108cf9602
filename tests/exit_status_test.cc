// The exit statuses scripts act on are named once, in src/exit_status.h; the
// manual's EXIT STATUS section and the README's table list exactly those, so
// neither can gain, lose or change a status without the other.
#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "exit_status.h"
#include "files.h"

namespace {

const std::string SOURCE_DIR = DISCVAULT_SOURCE_DIR;

// The values of the header's constants, read from its text so that a new
// constant is seen without this test being told of it. A constant the
// pattern can't read fails the test instead of being left out.
std::set<int> header_statuses() {
    std::istringstream header(read_file(SOURCE_DIR + "/src/exit_status.h"));
    const std::regex constant("constexpr int (EXIT_[A-Z_]+) = ([0-9]+);");
    std::set<int> statuses;
    for (std::string line; std::getline(header, line);) {
        if (line.rfind("constexpr int EXIT_", 0) != 0)
            continue;
        std::smatch m;
        if (!std::regex_match(line, m, constant)) {
            ADD_FAILURE() << "can't read: " << line;
            continue;
        }
        EXPECT_TRUE(statuses.insert(std::stoi(m[2].str())).second) << "twice: " << line;
    }
    return statuses;
}

// The statuses ended by a signal: the three the program catches.
std::set<int> signal_statuses() {
    return {exit_status_of_signal(SIGHUP), exit_status_of_signal(SIGINT),
            exit_status_of_signal(SIGTERM)};
}

std::set<int> numbers_in(const std::string &text) {
    std::set<int> numbers;
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        numbers.insert(std::stoi(it->str()));
    return numbers;
}

std::string manual_section(const std::string &page, const std::string &name) {
    const std::size_t start = page.find("\n.SH " + name + "\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ExitStatus, TheManualListsEveryStatusTheHeaderNames) {
    const std::set<int> header = header_statuses();
    ASSERT_FALSE(header.empty());
    const std::string section =
        manual_section(read_file(SOURCE_DIR + "/man/discvault.1"), "EXIT STATUS");
    ASSERT_FALSE(section.empty()) << "no EXIT STATUS section in the manual";

    // Each row: ".TP", then the status alone in bold.
    std::set<int> rows;
    const std::regex row("\n\\.TP\n\\.B ([0-9]+)\n");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), row);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(rows.insert(std::stoi((*it)[1].str())).second) << "row twice: " << it->str();
    EXPECT_EQ(rows, header);

    // The signals' statuses, as the shell shows them.
    const std::regex shown("ends by that signal \\(the shell\\s+shows ([0-9, or\n]+)\\)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(section, m, shown)) << "no line on the signals' statuses";
    EXPECT_EQ(numbers_in(m[1].str()), signal_statuses());
}

TEST(ExitStatus, TheReadmeTableListsEveryStatus) {
    const std::string readme = read_file(SOURCE_DIR + "/README.md");
    const std::size_t start = readme.find("\n## Exit status\n");
    ASSERT_NE(start, std::string::npos) << "no Exit status section in the README";
    const std::size_t end = readme.find("\n## ", start + 1);
    std::istringstream table(readme.substr(start, end - start));

    // Each row: "| <status>[, <status>...] | <meaning> |".
    std::set<int> listed;
    const std::regex row("\\| ([0-9][0-9, ]*) \\|.*");
    for (std::string line; std::getline(table, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        for (const int status : numbers_in(m[1].str()))
            EXPECT_TRUE(listed.insert(status).second) << "status twice: " << line;
    }
    std::set<int> expected = header_statuses();
    expected.merge(signal_statuses());
    EXPECT_EQ(listed, expected);
}

} // namespace
