// scripts/setup.sh while another package manager holds the lock: it says at
// once that it waits, goes on when the lock is free, and gives up after its
// bound with a line that says what to do. apt-get, dpkg-query and sudo are
// stand-ins on PATH; the stand-in apt-get behaves as apt's own does: asked
// for a lock timeout it waits for the lock itself, its lines kept for the
// end, else it fails at once with apt's lock line.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "files.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

void write_script(const std::string &path, const std::string &text) {
    write_file(path, text);
    chmod(path.c_str(), 0755);
}

// The stand-ins in dir/bin; dir/held stands for the lock another package
// manager holds, dir/calls gets the commands that got through.
void write_stand_ins(const std::string &dir) {
    fs::create_directories(dir + "/bin");
    write_script(dir + "/bin/dpkg-query", "#!/bin/sh\nexit 1\n");
    write_script(dir + "/bin/sudo", "#!/bin/sh\nexec \"$@\"\n");
    write_script(
        dir + "/bin/apt-get",
        "#!/bin/sh\n"
        "dir=" +
            dir +
            "\n"
            "timeout=0\n"
            "for a in \"$@\"; do case $a in DPkg::Lock::Timeout=*) timeout=${a#*=};; esac; done\n"
            "while [ -e $dir/held ] && [ $timeout -gt 0 ]; do\n"
            "  echo 'Waiting for cache lock' >&2; sleep 1; timeout=$((timeout - 1)); done\n"
            "if [ -e $dir/held ]; then\n"
            "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 "
            "(apt-get)' >&2\n"
            "  exit 100\n"
            "fi\n"
            "echo \"$*\" >> $dir/calls\n");
}

run_result_t run_setup(const std::string &dir, const std::string &lock_wait,
                       const std::string &script) {
    discs::spawn_t plan;
    plan.argv = {"/bin/sh", "-c", script};
    plan.env = {"PATH=" + dir + "/bin:" + std::getenv("PATH"), "DISCVAULT_LOCK_WAIT=" + lock_wait,
                "DISCVAULT_SETUP_EXTRA=",
                "SETUP=" + std::string(DISCVAULT_SOURCE_DIR) + "/scripts/setup.sh", "DIR=" + dir};
    plan.time_limit_seconds = 60;
    return run_collected(plan);
}

const std::string WAITING = "Waiting for another package manager to finish (up to ";

TEST(SetupScript, SaysAtOnceThatItWaitsForTheLockThenGoesOn) {
    const std::string dir = make_temp_dir("setup_lock");
    write_stand_ins(dir);
    write_file(dir + "/held", "");
    // The lock goes after 3 s; what setup said by then is kept apart.
    const run_result_t r = run_setup(
        dir, "30",
        "\"$SETUP\" 2>\"$DIR/err\" & pid=$!; sleep 3; cp \"$DIR/err\" \"$DIR/err_at_3s\"; "
        "rm \"$DIR/held\"; wait $pid");
    EXPECT_EQ(r.status, 0) << r.err << read_file(dir + "/err");
    EXPECT_NE(read_file(dir + "/err_at_3s").find(WAITING + "30 s)\n"), std::string::npos)
        << read_file(dir + "/err_at_3s");
    const std::string calls = read_file(dir + "/calls");
    EXPECT_NE(calls.find("update"), std::string::npos) << calls;
    EXPECT_NE(calls.find("install"), std::string::npos) << calls;
}

TEST(SetupScript, GivesUpAfterItsBoundWithALineThatSaysWhatToDo) {
    const std::string dir = make_temp_dir("setup_lock");
    write_stand_ins(dir);
    write_file(dir + "/held", "");
    const run_result_t r = run_setup(dir, "1", "\"$SETUP\"");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(WAITING + "1 s)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("setup: apt-get update failed; if another package manager still runs, "
                         "let it finish and run this again\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir + "/calls"));
}

} // namespace
