// --dry-run: a backup's plan printed on standard output, nothing done.
#pragma once

#include <cstdint>
#include <functional>

#include "copy/plan.h"
#include "rescue/session.h"

// Prints plan's steps in order, one line each, as the run would take them:
//   write <target>/<title name>/VIDEO_TS/<name> <bytes>   (once per file)
//   remove <target>/<title name>/VIDEO_TS/<name>          (a name that is there)
//   remove <target>/<title name>/VIDEO_TS/<name>.new      (left by a run cut off,
//                                                          before the file's write)
// then "<N> files, <bytes> bytes". With session (--rescue) and its map found
// in place, each write line adds ", <bytes> left to read": what the map has
// untried or unreadable of the file, or all of it when the run would start
// the file anew; without session, left (when given) says the same, or -1 for
// no such part of the line. A say step's text goes to standard error; a refusal's text
// too, and ends the listing. Removals are checked as the sink would make
// them: a name that isn't there, a directory, or a file the rescue resumes
// is no removal. Paths are shown escaped on a terminal.
// Returns 0 when the plan ran to its end, 1 after a refusal's text (or a
// target path too long, after compose_path's line and the step's text), -1
// after "Error writing the report to standard output".
// Example: if (DVDPrintPlan(plan, "/backup", "MOVIE", nullptr) == 1) say_mode_failed(run);
using left_to_read_t = std::function<int64_t(const char *targetname, int64_t size_bytes)>;
int DVDPrintPlan(const plan_t &plan, const char *targetdir, const char *title_name,
                 rescue_session_t *session, const left_to_read_t &left = {});
