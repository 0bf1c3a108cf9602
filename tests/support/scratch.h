// Scratch directories under the build tree, removed when the test that made
// them ends. A failed test keeps its directories for a look and says where.
#pragma once

#include <string>

// How long a scratch directory lives.
enum class scratch_life_t {
    test,    // until the running test ends (the whole process when no test runs)
    process, // until the test program ends: for what a process makes once and shares
};

// A new empty directory under the build tree's scratch area, named after
// tag. Throws std::runtime_error when it cannot be made.
// Example: const std::string out = make_temp_dir("mirror") + "/out";
std::string make_temp_dir(const std::string &tag = "t", scratch_life_t life = scratch_life_t::test);
