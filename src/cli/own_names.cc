#include "cli/own_names.h"

#include <sys/stat.h>

#include "backup/own_file.h"
#include "backup/title_identity.h"
#include "checks/manifest.h"
#include "path.h"

namespace {

// Checks <title_dir>/<name><suffix>; a path too long is said where the tree is made.
int refuse_name(const char *title_dir, const char *name, const char *suffix,
                own_links_t links = own_links_t::refuse) {
    char path[PATH_BYTES];
    if (try_compose_path(path, "%s/%s%s", title_dir, name, suffix) != 0)
        return 0;
    return refuse_unsafe_own_name(path, links);
}

bool exists(const char *title_dir, const char *name) {
    char path[PATH_BYTES];
    struct stat st;
    return try_compose_path(path, "%s/%s", title_dir, name) == 0 && ::lstat(path, &st) == 0;
}

} // namespace

int refuse_unsafe_own_names(const run_description_t &run, const char *title_name) {
    char title_dir[PATH_BYTES];
    if (try_compose_path(title_dir, "%s/%s", run.targetdir, title_name) != 0)
        return 0;
    if (run.mode == run_mode_t::image) {
        if (refuse_name(title_dir, title_name, ".iso", own_links_t::follow) != 0)
            return 1;
        if (run.checksums && (refuse_name(title_dir, MANIFEST_NAME, "") != 0 ||
                              refuse_name(title_dir, MANIFEST_NAME, ".new") != 0))
            return 1;
        return run.rescue && (refuse_name(title_dir, title_name, ".iso.map") != 0 ||
                              refuse_name(title_dir, title_name, ".iso.map.new") != 0)
                   ? 1
                   : 0;
    }
    // Every file mode drops the lines of the files it writes from a manifest there.
    if (refuse_name(title_dir, MANIFEST_NAME, "") != 0)
        return 1;
    if ((run.checksums || exists(title_dir, MANIFEST_NAME)) &&
        refuse_name(title_dir, MANIFEST_NAME, ".new") != 0)
        return 1;
    return run.rescue && refuse_name(title_dir, MAP_NAME, ".new") != 0 ? 1 : 0;
}
