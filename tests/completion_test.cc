// The bash completion that cmake --install puts beside the program: it
// loads in a plain bash and offers what each position takes.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "run.h"
#include "subprocess.h"

namespace {

namespace fs = std::filesystem;

// Runs script in bash -c with PATH starting at bin; returns its standard output.
std::string bash(const std::string &script, const std::string &bin, int *status) {
    // The script's two output streams go to files in a directory made for this call, and are read
    // back once bash has exited.
    const std::string dir = make_temp_dir("completion");
    discs::spawn_t plan;
    plan.argv = {"bash", "--norc", "--noprofile", "-c", script};
    plan.env = {"PATH=" + bin + ":/usr/bin:/bin"};
    plan.out_path = dir + "/out";
    plan.err_path = dir + "/err";
    *status = discs::spawn_wait(plan);
    // Standard error is appended after standard output, so a complaint from bash breaks a caller's
    // exact comparison even when the status is 0.
    return discs::slurp(plan.out_path) + discs::slurp(plan.err_path);
}

TEST(Completion, InstalledFileCompletesOptionsFilesAndDirectories) {
    const std::string prefix = make_temp_dir("install");
    discs::spawn_t install;
    install.argv = {DISCVAULT_CMAKE, "--install", DISCVAULT_BUILD_DIR, "--prefix", prefix};
    install.out_path = prefix + "/install.log";
    // Fatal, because every later step sources the completion file this install puts under prefix.
    ASSERT_EQ(discs::spawn_wait(install), 0) << discs::slurp(install.out_path);
    const std::string file = prefix + "/share/bash-completion/completions/discvault";
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string bin = prefix + "/bin";

    int status = 0;
    // complete -p prints the registration that sourcing made, so this shows the file ties
    // _discvault to the command by itself.
    EXPECT_EQ(bash("source '" + file + "'; complete -p discvault", bin, &status),
              "complete -F _discvault discvault\n");
    EXPECT_EQ(status, 0);

    // A directory d with a subdirectory and a file; each case completes its last word.
    const std::string d = make_temp_dir("words");
    fs::create_directory(d + "/sub");
    std::FILE *f = std::fopen((d + "/disc.iso").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // words is pasted unquoted into a bash array, so spaces split it; a trailing space stands for
    // a new, still empty word.
    const struct {
        const char *name;
        std::string words;
        std::string expected; // COMPREPLY, one word a line, in byte order
    } cases[] = {
        {"long_options", "discvault --",
         "--checksums\n--dry-run\n--eject\n--help\n--image\n--json\n--quick\n--rescue\n"
         "--retries\n--scrape-unplayed\n--verify\n--version\n"},
        {"long_prefix", "discvault --v", "--verify\n--version\n"},
        {"short_and_long", "discvault -",
         "--checksums\n--dry-run\n--eject\n--help\n--image\n--json\n--quick\n--rescue\n"
         "--retries\n--scrape-unplayed\n--verify\n--version\n-F\n-I\n-M\n-T\n-a\n-e\n-h\n-"
         "i\n-n\n-"
         "o\n-s\n-"
         "t\n-v\n"},
        {"disc_after_i", "discvault -i " + d + "/", d + "/disc.iso\n" + d + "/sub\n"},
        {"directory_after_o", "discvault -M -o " + d + "/", d + "/sub\n"},
        {"played_after_t", "discvault -t ", "played\n"},
        {"played_after_t_prefix", "discvault -t pl", "played\n"},
        {"nothing_after_s", "discvault -t 1 -s ", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // "discvault -t " becomes (discvault -t ''), three words with COMP_CWORD 2, so the empty
        // word is completed; without the '' the index would be 1 and -t itself would be completed.
        // For an empty COMPREPLY printf still prints one blank line, which sed drops to match an
        // expected "".
        const std::string script =
            "source '" + file + "'; COMP_WORDS=(" + c.words + (c.words.back() == ' ' ? "''" : "") +
            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _discvault; "
            "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | sed '/^$/d'";
        const std::string out = bash(script, bin, &status);
        // This is the status of sed, last in the pipeline; an error message from _discvault shows
        // up in out instead.
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
