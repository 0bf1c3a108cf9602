// discvault: backs up the DVD-Video contents of a disc into
// <target>/<title name>/VIDEO_TS, or prints a report on the disc.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/css_notice.h"
#include "cli/disc_overlap.h"
#include "cli/options.h"
#include "cli/standard_descriptors.h"
#include "cli/target_tree.h"
#include "cli/title_lock.h"
#include "cli/title_name.h"
#include "cli/usage.h"
#include "cli/version.h"
#include "checks/checksum_observer.h"
#include "copy/engine.h"
#include "rescue/reader.h"
#include "rescue/session.h"
#include "rescue/sink.h"
#include "checks/verify.h"
#include "disc/disc_open.h"
#include "interrupt.h"
#include "inventory/json_report.h"
#include "inventory/report.h"
#include "modes/main_feature.h"
#include "modes/mirror.h"
#include "modes/titles.h"
#include "path.h"
#include "settings.h"

namespace {

// Runs the one backup mode. Returns the exit status: 0, or -1 after the mode's line.
int run_mode(dvd_reader_t *dvd, const options_t &o, const char *title_name) {
    if (o.do_mirror) {
        if (DVDMirror(dvd, o.targetdir, title_name) == 0)
            return 0;
        std::fprintf(stderr, "Mirror of DVD faild\n");
    } else if (o.do_title_set) {
        if (DVDMirrorTitleSet(dvd, o.targetdir, title_name, o.title_set) == 0)
            return 0;
        std::fprintf(stderr, "Mirror of title set %d faild\n", o.title_set);
    } else if (o.do_feature) {
        if (DVDMirrorMainFeature(dvd, o.targetdir, title_name) == 0)
            return 0;
        std::fprintf(stderr, "Mirror of main feature film of DVD faild\n");
    } else if (o.do_titles) {
        if (DVDMirrorTitles(dvd, o.targetdir, title_name, o.titles) == 0)
            return 0;
        std::fprintf(stderr, "Mirror of title  %d faild\n", o.titles);
    } else if (o.do_chapter) {
        if (DVDMirrorChapters(dvd, o.targetdir, title_name, o.start_chapter, o.end_chapter,
                              o.titles) == 0)
            return 0;
        std::fprintf(stderr, "Mirror of chapters %d to %d in title %d faild\n", o.start_chapter,
                     o.end_chapter, o.titles);
    }
    return -1;
}

// Exit status of a verify run whose files differ, are missing or could not be compared.
constexpr int VERIFY_DIFFERS = 4;

// --verify: the mode reads the disc as for a backup and compares instead of
// writing. Returns 0, VERIFY_DIFFERS, or -1 after the mode's line.
int run_verify(dvd_reader_t *dvd, const options_t &o, const char *title_name) {
    compare_sink_t compare;
    verify_reader_t reader(compare);
    copy_setup_t &setup = copy_setup();
    const copy_setup_t saved = setup;
    setup.sink = &compare;
    setup.reader = &reader;
    const int status = run_mode(dvd, o, title_name);
    setup = saved;
    if (status != 0)
        return status;
    return compare.finish() == 0 ? 0 : VERIFY_DIFFERS;
}

// --checksums: the mode's backup, hashed as it is written, then the manifest.
int run_with_checksums(dvd_reader_t *dvd, const options_t &o, const char *title_name) {
    checksum_observer_t checksums;
    if (checksums.start() != 0)
        return -1;
    copy_setup_t &setup = copy_setup();
    const copy_setup_t saved = setup;
    removal_telling_sink_t sink(*saved.sink, checksums);
    setup.sink = &sink;
    setup.observers.push_back(&checksums);
    const int status = run_mode(dvd, o, title_name);
    setup = saved;
    if (status != 0)
        return status;
    return checksums.finish(o.targetdir, title_name) == 0 ? 0 : -1;
}

// The whole run. Returns the exit status; the reader is closed on every
// return after it was opened.
int run(int argc, char **argv) {
    // A file size limit makes a write fail with EFBIG, reported as any
    // failed write, instead of killing the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    if (open_closed_standard_descriptors() != 0)
        return -1;
    options_t options;
    if (read_options(argc, argv, &options) != 0)
        usage();
    if (options.show_help)
        return print_help() == 0 ? 0 : -1;
    if (options.show_version)
        return print_version() == 0 ? 0 : -1;
    verbose = options.verbose;
    aspect = options.aspect;

    const dvd_reader_ptr dvd = open_disc_reader(options.dvd);
    if (!dvd)
        return -1;
    if (options.do_info) {
        const int printed = options.json ? DVDDisplayInfoJson(dvd.get(), options.dvd)
                                         : DVDDisplayInfo(dvd.get(), options.dvd);
        if (printed != 0)
            return -1;
        // A report that never reached its reader (a full disk, a closed pipe) is no report.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "Error writing the report to standard output\n");
            return -1;
        }
        return 0;
    }

    char title_name[TITLE_NAME_BYTES] = {};
    switch (settle_title_name(options.provided_title_name, options.dvd, title_name)) {
    case title_name_result_t::settled:
        break;
    case title_name_result_t::unreadable:
        return 1;
    case title_name_result_t::refused:
        return 2;
    }
    // A comparison creates nothing and writes nothing, so it needs no lock.
    if (options.verify)
        return run_verify(dvd.get(), options, title_name);
    // A map that is refused leaves the target as it was.
    rescue_session_t session;
    if (options.rescue) {
        char run_text[RUN_TEXT_BYTES];
        rescue_run_text(options, run_text);
        if (rescue_begin(session, dvd.get(), options.targetdir, title_name, title_name, run_text) !=
            0)
            return -1;
    }
    if (make_target_tree(options.targetdir, title_name) != 0)
        return -1;
    // Locked first, so no other run changes the tree between the check and the copy.
    if (lock_title_directory(options.targetdir, title_name) != 0 ||
        refuse_backup_into_disc(options.dvd, options.targetdir, title_name) != 0)
        return -1;
    char video_ts[PATH_BYTES];
    if (compose_path(video_ts, "%s/%s/VIDEO_TS", options.targetdir, title_name) != 0)
        return -1;
    if (interrupt_install(video_ts) != 0) {
        std::fprintf(stderr, "Can't catch the interrupt signals\n");
        return -1;
    }
    // --rescue: the rescue's reader and sink, and the session (begun before
    // the target tree was made) ends the run. From a drive, the reader reads
    // the blocks of a failed area again past the page cache.
    direct_rescue_t direct = options.rescue ? DVDOpenDirectRescue(options.dvd) : direct_rescue_t{};
    rescue_reader_t rescue_reader(session, dvd.get(), &direct);
    rescue_sink_t rescue_sink(session);
    if (options.rescue) {
        copy_setup().reader = &rescue_reader;
        copy_setup().sink = &rescue_sink;
    }
    scramble_observer_t scrambled;
    copy_setup().observers.push_back(&scrambled);
    read_watch_t reads(copy_setup().reader);
    copy_setup().reader = &reads;
    int status = options.checksums ? run_with_checksums(dvd.get(), options, title_name)
                                   : run_mode(dvd.get(), options, title_name);
    if (options.rescue)
        status = rescue_end(session, status);
    const int reported = DVDReportScrambled(scrambled, status);
    if (status != 0 && reads.failed())
        DVDExplainRefusedRead(options.dvd, scrambled);
    return reported;
}

} // namespace

int main(int argc, char **argv) { std::exit(run(argc, argv)); }
