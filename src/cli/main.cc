// discvault: backs up the DVD-Video contents of a disc into
// <target>/<title name>/VIDEO_TS, or prints a report on the disc.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "backup/earlier_backup.h"
#include "backup/run_record.h"
#include "backup/title_directory.h"
#include "checks/byte_count.h"
#include "checks/checksum_observer.h"
#include "checks/read_watch.h"
#include "checks/stale_manifest.h"
#include "checks/verify.h"
#include "cli/css_notice.h"
#include "cli/disc_overlap.h"
#include "cli/dry_run.h"
#include "cli/image_run.h"
#include "cli/options.h"
#include "cli/own_names.h"
#include "cli/played_title.h"
#include "cli/run_description.h"
#include "cli/run_seams.h"
#include "cli/standard_descriptors.h"
#include "cli/target_tree.h"
#include "cli/title_name.h"
#include "cli/usage.h"
#include "cli/version.h"
#include "copy/beside_file.h"
#include "copy/engine.h"
#include "copy/record_sink.h"
#include "copy/runner.h"
#include "disc/disc_eject.h"
#include "disc/disc_id.h"
#include "disc/disc_open.h"
#include "disc/ifo_open.h"
#include "disc/nav_walk.h"
#include "disc/volume_label.h"
#include "exit_status.h"
#include "file_report.h"
#include "interrupt.h"
#include "inventory/json_report.h"
#include "inventory/navigation.h"
#include "inventory/report.h"
#include "modes/main_feature.h"
#include "modes/mirror.h"
#include "modes/titles.h"
#include "path.h"
#include "progress.h"
#include "rescue/map_record.h"
#include "rescue/reader.h"
#include "rescue/session.h"
#include "rescue/sink.h"
#include "rescue/walk_reads.h"

namespace {

// The plan of the run's mode, made from the disc's inventories.
plan_t plan_mode(disc_t *dvd, const run_description_t &run) {
    switch (run.mode) {
    case run_mode_t::mirror:
        return DVDPlanMirror(dvd);
    case run_mode_t::title_set:
        return DVDPlanTitleSet(dvd, run.title_set);
    case run_mode_t::feature:
        return DVDPlanMainFeature(dvd);
    case run_mode_t::titles:
        return DVDPlanTitles(dvd, run.titles);
    case run_mode_t::chapters:
        return DVDPlanChapters(dvd, run.start_chapter, run.end_chapter, run.titles);
    case run_mode_t::info:
    case run_mode_t::image: // run_image
        break;
    }
    return {};
}

// The mode's last line when its run failed. Chapters without -t name the
// title they were to come from.
void say_mode_failed(disc_t *dvd, const run_description_t &run) {
    switch (run.mode) {
    case run_mode_t::mirror:
        std::fprintf(stderr, "Mirror of DVD faild\n");
        break;
    case run_mode_t::title_set:
        std::fprintf(stderr, "Mirror of title set %d faild\n", run.title_set);
        break;
    case run_mode_t::feature:
        std::fprintf(stderr, "Mirror of main feature film of DVD faild\n");
        break;
    case run_mode_t::titles:
        std::fprintf(stderr, "Mirror of title  %d faild\n", run.titles);
        break;
    case run_mode_t::chapters:
        std::fprintf(stderr, "Mirror of chapters %d to %d in title %d faild\n", run.start_chapter,
                     run.end_chapter, DVDChapterTitle(dvd, run.titles));
        break;
    case run_mode_t::info:
    case run_mode_t::image: // run_image
        break;
    }
}

// Carries the one backup mode's plan out through seams, then, with rescue
// (the rescue's reader the seams lead to), what it held back of each run's
// phases. Returns the exit status: EXIT_DONE, or EXIT_FAILED after the
// mode's line, and then, where the seams noted a failed read or write, its
// file, byte and system text (and, for a read without --rescue, that a
// rescue reads past unreadable blocks).
int run_mode(disc_t *dvd, const copy_seams_t &seams, const run_description_t &run,
             const plan_t &plan, const char *title_name, rescue_reader_t *rescue = nullptr) {
    if (DVDRunPlan(dvd, seams, plan, run.targetdir, title_name) == 0 &&
        (rescue == nullptr || rescue->read_held_back(seams) == 0))
        return EXIT_DONE;
    say_mode_failed(dvd, run);
    if (seams.failure != nullptr && seams.failure->failed) {
        say_file_failure(*seams.failure);
        if (seams.failure->io == file_io_t::read && !run.rescue)
            say_rescue_hint();
    }
    return EXIT_FAILED;
}

// --verify: the mode reads the disc as for a backup and compares instead of
// writing; it creates nothing, so it needs no lock. Returns EXIT_DONE,
// EXIT_DIFFERS (a file differs, is missing or could not be compared), or
// EXIT_FAILED after the mode's line.
int run_verify(disc_t *dvd, const run_description_t &run, const char *title_name) {
    compare_sink_t compare(run.verbose >= 1);
    verify_reader_t reader(compare);
    progress_line_t line;
    progress_observer_t progress(&line);
    const copy_seams_t seams{&reader, &compare, {&progress}, nullptr, &line};
    const int status = run_mode(dvd, seams, run, plan_mode(dvd, run), title_name);
    if (status != 0)
        return status;
    return compare.finish() == 0 ? EXIT_DONE : EXIT_DIFFERS;
}

// What a backup checks before anything is written, and its dry run too: one
// disc per title directory (directory named),
// the program's own names there, then, with --rescue, the map found and checked into session (a map
// that is refused leaves the target as it was). Returns 0, or 1 after the lines.
int check_before_writing(disc_t *dvd, const run_description_t &run, const char *title_name,
                         title_directory_t &directory, rescue_session_t &session) {
    title_directory_name(directory, run.targetdir, title_name);
    const char *disc_id = disc_identity(dvd);
    if (title_directory_check_disc(directory, dvd, disc_id) != 0 ||
        refuse_unsafe_own_names(run, title_name) != 0)
        return 1;
    if (!run.rescue)
        return 0;
    char run_text[RUN_TEXT_BYTES];
    rescue_run_text(run, run_text);
    session.policy.quick = run.quick;
    session.policy.retries = run.retries;
    session.policy.scrape_unplayed = run.scrape_unplayed;
    if (rescue_begin(session, dvd, run.targetdir, title_name, title_name, run_text) != 0)
        return 1;
    // What an earlier complete backup of this disc holds stands where the disc fails now.
    constexpr char IN_VIDEO_TS[] = "VIDEO_TS/";
    for (const auto &[name, bytes] : earlier_whole_files(directory.path, disc_id, run_text))
        if (name.rfind(IN_VIDEO_TS, 0) == 0)
            session.earlier_whole[name.substr(sizeof IN_VIDEO_TS - 1)] = bytes;
    return 0;
}

// --dry-run: the checks a backup makes before it writes (the map, the target
// tree foreseen, the disc's own files), then its plan printed. Creates, locks and writes nothing
// and reads no VOB block. Returns the exit status the backup would give for a refusal, else
// EXIT_DONE.
int run_dry(disc_t *dvd, const run_description_t &run, const char *title_name) {
    title_directory_t directory;
    rescue_session_t session;
    const int checked = check_before_writing(dvd, run, title_name, directory, session);
    // A dry run is never interrupted with a map to save.
    interrupt_set_save(nullptr, nullptr);
    if (checked != 0)
        return EXIT_FAILED;
    if (foresee_target_tree(run.targetdir, title_name) != 0 ||
        refuse_backup_into_disc(run.dvd, run.targetdir, title_name) != 0)
        return EXIT_FAILED;
    const plan_t plan = plan_mode(dvd, run);
    if (remove_leftover_temporaries(plan, run.targetdir, title_name, true) != 0) {
        say_mode_failed(dvd, run);
        return EXIT_FAILED;
    }
    if (run.played_title)
        std::printf("title %d: the feature the disc's navigation plays\n", run.titles);
    switch (DVDPrintPlan(plan, run.targetdir, title_name, run.rescue ? &session : nullptr)) {
    case 0:
        return EXIT_DONE;
    case 1:
        say_mode_failed(dvd, run);
        return EXIT_FAILED;
    default:
        return EXIT_FAILED;
    }
}

// The target names of the files the record has as written whole.
std::vector<std::string> whole_files(const run_record_t &record) {
    std::vector<std::string> whole;
    for (const record_file_t &file : record.files)
        if (file.result == record_result_t::written)
            whole.push_back(file.targetname);
    return whole;
}

// What the record says of the disc and the run before it starts.
void describe_recorded_run(run_record_t &record, disc_t *dvd, const run_description_t &run,
                           const char *disc_id) {
    record.disc_path = absolute_path(run.dvd);
    char label[TITLE_NAME_BYTES] = {};
    int label_bytes = 0;
    record.has_label = DVDPeekVolumeLabel(run.dvd, label, &label_bytes) == 0;
    if (record.has_label)
        record.label.assign(label, static_cast<std::size_t>(label_bytes));
    record.disc_id = disc_id;
    char run_text[RUN_TEXT_BYTES];
    rescue_run_text(run, run_text);
    record.mode = run_text;
    // A rescue walks once its IFOs are parsed (rescue_walk_navigation), or
    // has walked for -t played.
    record.feature_title =
        run.rescue && !dvd->nav_walk.walked ? 0 : DVDGetNavigation(dvd).feature_title;
    record.rescue = run.rescue;
}

// The title set the run names: -T's, or that of -t's title (by the video
// manager); 0 for none.
int named_title_set(disc_t *dvd, const run_description_t &run) {
    if (run.mode == run_mode_t::title_set)
        return run.title_set;
    if ((run.mode != run_mode_t::titles && run.mode != run_mode_t::chapters) || run.titles < 1)
        return 0;
    const ifo_ptr vmg(DVDOpenIfo(dvd, 0));
    if (!vmg || vmg->tt_srpt == nullptr || vmg->tt_srpt->title == nullptr ||
        run.titles > vmg->tt_srpt->nr_of_srpts)
        return 0;
    return vmg->tt_srpt->title[run.titles - 1].title_set_nr;
}

// A rescue's walk of the disc's navigation, on the medium (walk_reads.h),
// after the plan and the IFOs the run parses anyway, which the walk then
// takes as the rescue parsed them, and before the first VOB block is copied.
// The map's tried and failed blocks are not read again, nor those it holds
// as read, which come from the backup's files (where the targets are whole
// files of the disc); a block whose try failed in the walk is not tried
// again. A directory tree is not walked (but for -t played, which walked
// before): its reads would come before the rescue's, and what any program
// chain plays stands for what the disc plays. Returns the feature the walk
// gave, or 0.
int rescue_walk_navigation(disc_t *dvd, const run_description_t &run, rescue_session_t &session,
                           const char *video_ts) {
    session.named_title_set = named_title_set(dvd, run);
    if (!dvd->nav_walk.walked && DVDWalksOnMedium(dvd)) {
        // The IFOs the run parses anyway, parsed first: the walk takes them from there.
        if (const ifo_ptr vmg{DVDOpenIfo(dvd, 0)};
            vmg && vmg->vmgi_mat != nullptr && run.mode == run_mode_t::mirror) {
            for (int title_set = 1; title_set <= vmg->vmgi_mat->vmg_nr_of_title_sets; ++title_set)
                (void)ifo_ptr(DVDOpenIfo(dvd, title_set));
        } else if (session.named_title_set > 0) {
            (void)ifo_ptr(DVDOpenIfo(dvd, session.named_title_set));
        }
        if (run.mode == run_mode_t::mirror || run.mode == run_mode_t::title_set ||
            run.mode == run_mode_t::feature)
            rescue_walk_skip_files(session.map, dvd, video_ts, &dvd->walk_reads);
        rescue_walk_skips_done(&dvd->walk_reads);
        (void)DVDWalkNavigation(dvd);
    }
    if (!dvd->nav_walk.walked)
        return 0;
    return DVDGetNavigation(dvd).feature_title;
}

// A backup: the title directory checked to hold this disc, the target tree
// made and locked, then the mode through the seams that the run description
// chose, all of them built here, and the run's record appended. Returns the
// exit status.
int run_backup(disc_t *dvd, const run_description_t &run, const char *title_name,
               run_record_t &record) {
    title_directory_t directory;
    // The run's progress line: the runner's, the session's and the flushes'.
    progress_line_t line;
    rescue_session_t session;
    session.progress = &line;
    if (check_before_writing(dvd, run, title_name, directory, session) != 0)
        return EXIT_FAILED;
    if (make_target_tree(run.targetdir, title_name) != 0)
        return EXIT_FAILED;
    // Locked first, so no other run changes the tree between the check and the copy.
    if (title_directory_lock(directory) != 0 ||
        refuse_backup_into_disc(run.dvd, run.targetdir, title_name) != 0)
        return EXIT_FAILED;
    char video_ts[PATH_BYTES];
    if (compose_path(video_ts, "%s/%s/VIDEO_TS", run.targetdir, title_name) != 0)
        return EXIT_FAILED;
    // Room for the map before the copy can fill the disk, as for the record.
    if (run.rescue)
        rescue_hold_map_room(session, directory);
    if (interrupt_install(video_ts) != 0)
        return EXIT_FAILED;
    describe_recorded_run(record, dvd, run, disc_identity(dvd));
    record.unreadable_blocks = &session.unread_blocks;
    record.unplayed_unreadable_blocks = &session.tally.unplayed_unreadable_blocks;
    if (title_directory_open_record(directory, record) != 0)
        return EXIT_FAILED;
    // The seams the run description chose; the rescue's session, begun before
    // the target tree was made, ends the run.
    run_seams_t built(dvd, run, title_name, record, directory, session, &line);
    const copy_seams_t &seams = built.seams;
    checksum_observer_t &checksums = built.checksums;
    file_failure_t &failure = built.failure;
    rescue_reader_t *rescue = run.rescue ? &built.rescue_reader : nullptr;
    // The line stays through the flushes after the copy (saying so) until the record.
    const plan_t plan = plan_mode(dvd, run);
    if (run.rescue) {
        record.feature_title = rescue_walk_navigation(dvd, run, session, video_ts);
        title_directory_refresh(&directory);
    }
    std::optional<progress_run_t> progress;
    progress.emplace(&line, plan_bytes(plan));
    int status = 0;
    // What a run cut off left beside the files goes before the first block.
    if (remove_leftover_temporaries(plan, run.targetdir, title_name, false) != 0) {
        say_mode_failed(dvd, run);
        status = EXIT_FAILED;
    } else if (run.checksums) {
        // A signal leaves the manifest with the line of each file written whole.
        built.stale_manifest.hold_for_signal(directory);
        checksums.tell_settled(&built.stale_manifest);
        const bool started = checksums.start() == 0;
        status = started ? run_mode(dvd, seams, run, plan, title_name, rescue) : EXIT_FAILED;
        if (status == 0 && checksums.finish(directory) != 0)
            status = EXIT_FAILED;
        // A run that failed keeps the line of every file it wrote whole.
        else if (status != 0 && started)
            (void)checksums.keep_whole(directory, whole_files(record));
    } else {
        status = run_mode(dvd, seams, run, plan, title_name, rescue);
    }
    if (run.rescue) {
        status = rescue_end(session, status);
        rescue_mark_incomplete(session, record);
        record.summary = session.summary;
    }
    // Nothing in the record's line is claimed before it is on the disk.
    if (title_directory_durable_point(directory) != 0 && (status == 0 || status == 3))
        status = EXIT_FAILED;
    int reported = DVDReportScrambled(dvd, built.scrambled, status);
    if (status != 0 && built.reads.failed())
        DVDExplainRefusedRead(dvd, built.scrambled);
    if (status != 0 && status != EXIT_UNREADABLE && failure.failed) {
        // The record's paths are absolute: a target file's is made so (a read
        // names the disc's file as the disc is named).
        file_failure_t in_record = failure;
        if (in_record.io != file_io_t::read)
            in_record.path = absolute_path(in_record.path);
        record.reason = file_failure_line(in_record);
    }
    progress.reset();
    // A signal a rescue noted after its last look (in a flush at the end)
    // ends the run as it would have ended it before.
    interrupt_poll();
    directory.copied_bytes = built.copied.bytes();
    if (title_directory_close_record(directory, reported) != 0 && reported == 0)
        reported = EXIT_FAILED;
    if (reported == EXIT_DONE || reported == EXIT_STILL_SCRAMBLED)
        title_directory_say_summary(directory, run.verbose);
    return reported;
}

// The whole run. Returns the exit status; the reader is closed on every
// return after it was opened.
int run(int argc, char **argv) {
    // The command as given, before getopt reorders it.
    run_record_t record = record_begin(argc, argv);
    // A file size limit makes a write fail with EFBIG, reported as any
    // failed write, instead of killing the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    if (open_closed_standard_descriptors() != 0)
        return EXIT_FAILED;
    options_t options;
    if (read_options(argc, argv, &options) != 0)
        usage();
    if (options.show_help)
        return print_help() == 0 ? EXIT_DONE : EXIT_FAILED;
    if (options.show_version)
        return print_version() == 0 ? EXIT_DONE : EXIT_FAILED;
    run_description_t described = describe_run(options);

    if (described.mode == run_mode_t::image && refuse_image_of_tree(described.dvd))
        return EXIT_FAILED;
    disc_ptr dvd = open_disc(described.dvd, {described.verbose, described.aspect});
    if (!dvd)
        return EXIT_FAILED;
    // A rescue's walk reads the medium one try a block (walk_reads_t).
    dvd->walk_reads.on_medium = described.rescue;
    if (settle_played_title(dvd.get(), &described) != 0)
        usage();
    const run_description_t run = described;
    // A rescue parses each IFO from the blocks that read, the BUP's for the rest.
    dvd->mend_ifos = run.rescue;
    if (run.mode == run_mode_t::info) {
        const int printed =
            run.json ? DVDDisplayInfoJson(dvd.get(), run.dvd) : DVDDisplayInfo(dvd.get(), run.dvd);
        if (printed != 0)
            return EXIT_FAILED;
        return flush_standard_output("report") == 0 ? EXIT_DONE : EXIT_FAILED;
    }

    char title_name[TITLE_NAME_BYTES] = {};
    switch (settle_title_name(run.provided_title_name, run.dvd, title_name)) {
    case title_name_result_t::settled:
        break;
    case title_name_result_t::unreadable:
        return EXIT_USAGE;
    case title_name_result_t::refused:
        return EXIT_GENERIC_LABEL;
    }
    if (run.dry_run && run.mode != run_mode_t::image)
        return run_dry(dvd.get(), run, title_name);
    if (run.verify && run.mode != run_mode_t::image)
        return run_verify(dvd.get(), run, title_name);
    const int status = run.mode == run_mode_t::image
                           ? run_image(dvd.get(), run, title_name, record)
                           : run_backup(dvd.get(), run, title_name, record);
    // --eject: the disc goes out once nothing of the program reads it.
    dvd.reset();
    if (run.eject &&
        (status == EXIT_DONE || status == EXIT_UNREADABLE || status == EXIT_STILL_SCRAMBLED))
        DVDEjectDisc(run.dvd);
    return status;
}

} // namespace

int main(int argc, char **argv) { std::exit(run(argc, argv)); }
