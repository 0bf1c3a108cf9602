#include "cli/dry_run.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/standard_descriptors.h"
#include "copy/beside_file.h"
#include "copy/target_name.h"
#include "disc_text.h"

namespace {

// True when the sink would take something away under targetname.
bool would_remove(const char *targetname, rescue_session_t *session) {
    struct stat fileinfo;
    if (lstat(targetname, &fileinfo) != 0 || S_ISDIR(fileinfo.st_mode)) {
        return false;
    }
    return session == nullptr || !rescue_resumable(*session, targetname);
}

// What the rescue has left to read of a target of size_bytes.
int64_t left_to_read(rescue_session_t &session, const char *targetname, int64_t size_bytes) {
    const map_file_t *file = rescue_entry(session, targetname);
    if (file == nullptr || file->size_bytes() != size_bytes ||
        !rescue_resumable(session, targetname)) {
        return size_bytes;
    }
    return size_bytes - map_count(*file, range_state::read).bytes;
}

} // namespace

int DVDPrintPlan(const plan_t &plan, const char *targetdir, const char *title_name,
                 rescue_session_t *session, const left_to_read_t &left) {
    std::set<std::string> written;
    int64_t bytes = 0;
    int result = 0;
    for (const plan_step_t &step : plan.steps) {
        char targetname[PATH_BYTES];
        if (step.action == plan_action_t::say || step.action == plan_action_t::refuse) {
            std::fflush(stdout);
            std::fputs(step.text.c_str(), stderr);
            if (step.action == plan_action_t::refuse) {
                result = 1;
                break;
            }
            continue;
        }
        if (step.action == plan_action_t::remove) {
            if (try_compose_target_path(targetname, targetdir, title_name, step.file) == 0 &&
                (step.only_if_there || !plan_writes(plan, step.file)) &&
                would_remove(targetname, session)) {
                std::printf("remove %s\n", shown_text(STDOUT_FILENO, targetname).c_str());
            }
            continue;
        }
        if (compose_target_path(targetname, targetdir, title_name, step.file) != 0) {
            std::fputs(step.text.c_str(), stderr);
            result = 1;
            break;
        }
        if (!written.insert(targetname).second) {
            continue;
        }
        bytes += step.size_bytes;
        // What a run cut off left beside it goes first (beside_file.h).
        std::string temporary;
        if (beside_leftover(targetname, &temporary) == leftover_t::removable) {
            std::printf("remove %s\n", shown_text(STDOUT_FILENO, temporary.c_str()).c_str());
        }
        std::printf("write %s %lld", shown_text(STDOUT_FILENO, targetname).c_str(),
                    static_cast<long long>(step.size_bytes));
        if (session != nullptr && session->resumed) {
            std::printf(", %lld left to read", static_cast<long long>(left_to_read(
                                                   *session, targetname, step.size_bytes)));
        } else if (session == nullptr && left) {
            const int64_t left_bytes = left(targetname, step.size_bytes);
            if (left_bytes >= 0)
                std::printf(", %lld left to read", static_cast<long long>(left_bytes));
        }
        std::printf("\n");
    }
    if (result == 0) {
        std::printf("%zu file%s, %lld bytes\n", written.size(), written.size() == 1 ? "" : "s",
                    static_cast<long long>(bytes));
    }
    if (flush_standard_output("report") != 0)
        return -1;
    return result;
}
