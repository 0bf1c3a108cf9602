#include "cli/image_run.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/earlier_backup.h"
#include "backup/title_directory.h"
#include "checks/verify.h"
#include "cli/css_notice.h"
#include "cli/dry_run.h"
#include "cli/own_names.h"
#include "cli/run_seams.h"
#include "cli/standard_descriptors.h"
#include "cli/target_tree.h"
#include "cli/title_name.h"
#include "copy/beside_file.h"
#include "copy/runner.h"
#include "disc/disc_id.h"
#include "disc/ifo_open.h"
#include "disc/nav_walk.h"
#include "disc/volume_label.h"
#include "disc_text.h"
#include "exit_status.h"
#include "file_report.h"
#include "image/image_copy.h"
#include "image/image_map.h"
#include "interrupt.h"
#include "inventory/inventory_texts.h"
#include "inventory/navigation.h"
#include "inventory/titles.h"
#include "inventory/video_volume.h"
#include "modes/image.h"
#include "path.h"
#include "progress.h"
#include "rescue/walk_reads.h"

namespace {

// The plan's step of the image, reading from medium.
const plan_t &with_source(plan_t &plan, medium_source_t &medium) {
    for (plan_step_t &step : plan.steps)
        if (step.action == plan_action_t::write)
            step.medium = &medium;
    return plan;
}

// The image would be written over the medium it is read from.
int refuse_image_over_disc(const char *device, const char *image_path) {
    struct stat disc;
    struct stat image;
    if (::stat(device, &disc) != 0 || ::stat(image_path, &image) != 0 ||
        disc.st_dev != image.st_dev || disc.st_ino != image.st_ino)
        return 0;
    say_file("The backup would overwrite the disc's own %s\n", image_path);
    return 1;
}

// The exit status for what the image's rescue returned (-1: failed).
int image_status(int status) { return status < 0 ? EXIT_FAILED : status; }

// --verify: the image compared with the medium, read as a backup would
// read it, through the runner with verify's reader and sink.
int verify_image(disc_t *dvd, const run_description_t &run, const char *title_name,
                 const image_job_t &job, scramble_observer_t &scrambled) {
    medium_source_t medium;
    if (medium.open(dvd, job.device, false) != 0)
        return EXIT_FAILED;
    plan_t plan = DVDPlanImage(medium, false);
    compare_sink_t compare(run.verbose >= 1);
    verify_reader_t reader(compare);
    const copy_seams_t seams{&reader, &compare, {&scrambled}};
    if (DVDRunPlan(dvd, seams, with_source(plan, medium), run.targetdir, title_name) != 0)
        return EXIT_FAILED;
    return compare.finish() == 0 ? EXIT_DONE : EXIT_DIFFERS;
}

// The image without --rescue: the plan carried out by the runner through
// the seams of the run description, then the map an earlier rescue left
// (which claims nothing since the image was begun) taken away and, with
// --checksums, the image's line in SHA256SUMS. Returns the exit status.
int copy_image(disc_t *dvd, const run_description_t &run, const char *title_name, image_job_t &job,
               title_directory_t &directory, run_seams_t &built) {
    medium_source_t medium;
    if (medium.open(dvd, job.device, false) != 0)
        return EXIT_FAILED;
    job.decrypted = medium.through_library();
    plan_t plan = DVDPlanImage(medium, false);
    // What a run cut off left beside the image goes before the first block.
    if (remove_leftover_temporaries(plan, run.targetdir, title_name, false) != 0 ||
        DVDForgetImageMap(job) != 0)
        return EXIT_FAILED;
    if (run.checksums && built.checksums.start() != 0)
        return EXIT_FAILED;
    // The line stays through the flushes after the copy (saying so).
    const progress_run_t progress(job.progress, plan_bytes(plan));
    if (DVDRunPlan(dvd, built.seams, with_source(plan, medium), run.targetdir, title_name) != 0) {
        if (built.failure.failed && built.failure.io == file_io_t::read)
            say_rescue_hint();
        return EXIT_FAILED;
    }
    if (DVDRemoveImageMap(job) != 0)
        return EXIT_FAILED;
    if (run.checksums && built.checksums.finish(directory) != 0)
        return EXIT_FAILED;
    return EXIT_DONE;
}

// The image with --rescue: the map begun, the plan in the rescue's order of
// areas carried out by the runner with the image's rescue reader and sink,
// the map ended; with --checksums the image's line (of the image as it lies,
// zeros where blocks stay unreadable). Returns the exit status.
// What the seams of an image's rescue borrow: it lives as long as they do.
struct image_rescue_run_t {
    medium_source_t medium;
    image_rescue_t rescue;
    image_rescue_sink_t sink{rescue};
    std::optional<image_rescue_reader_t> reader;
};

int rescue_image(disc_t *dvd, const run_description_t &run, const char *title_name,
                 run_record_t &record, title_directory_t &directory, image_job_t &job,
                 rescue_session_t &session, image_rescue_run_t &own_run,
                 std::optional<run_seams_t> &built) {
    medium_source_t &medium = own_run.medium;
    image_rescue_t &rescue = own_run.rescue;
    if (medium.open(dvd, job.device, true) != 0)
        return EXIT_FAILED;
    job.decrypted = medium.through_library();
    plan_t plan = DVDPlanImage(medium, true);
    // What a run cut off left beside the image goes before the first block.
    if (remove_leftover_temporaries(plan, run.targetdir, title_name, false) != 0 ||
        DVDBeginImageRescue(dvd, job, plan_bytes(plan), rescue) != 0)
        return EXIT_FAILED;
    own_run.reader.emplace(rescue, own_run.sink, medium.files(), job);
    const own_rescue_seams_t own{&*own_run.reader, &own_run.sink};
    built.emplace(dvd, run, title_name, record, directory, session, job.progress, &own);
    own_run.sink.note_written(built->written);
    if (run.checksums && built->checksums.start() != 0)
        return EXIT_FAILED;
    // The line stays through the flush at the end (saying so).
    const progress_run_t progress(job.progress, plan_bytes(plan));
    int status =
        DVDRunPlan(dvd, built->seams, with_source(plan, medium), run.targetdir, title_name) == 0
            ? 0
            : -1;
    status = DVDEndImageRescue(rescue, job, status);
    job.copied_bytes = built->copied.bytes();
    if (run.checksums && (status == 0 || status == EXIT_UNREADABLE) &&
        built->checksums.finish(directory) != 0)
        status = -1;
    return image_status(status);
}

// --dry-run: the one write of the image, as the file modes print their plans,
// once the map is checked, the title directory foreseen and the image's
// leftover temporary found removable (listed). Returns 0, or 1 after the
// lines of the failure.
int print_image_plan(disc_t *dvd, const image_job_t &job, const char *targetdir,
                     const char *title_name) {
    medium_source_t medium;
    if (medium.open(dvd, job.device, job.rescue, false) != 0)
        return 1;
    const plan_t plan = DVDPlanImage(medium, job.rescue);
    int64_t left = -1;
    if (DVDImageLeftBytes(dvd, job, plan_bytes(plan), &left) != 0 ||
        foresee_title_directory(targetdir, title_name, true) != 0 ||
        remove_leftover_temporaries(plan, targetdir, title_name, true) != 0)
        return 1;
    return DVDPrintPlan(plan, targetdir, title_name, nullptr,
                        [left](const char *, int64_t) { return left; }) == 0
               ? 0
               : 1;
}

// A rescue's walk of the disc's navigation (walk_reads.h), before the
// image's first block is copied: every IFO parsed first as the rescue parses
// it (the image's copy parses them all anyway), so the walk takes them from
// there; the map's tried and failed blocks are not read, and those it holds
// as read come from the image.
void walk_before_rescue(disc_t *dvd, const image_job_t &job) {
    if (const ifo_ptr vmg{DVDOpenIfo(dvd, 0)}; vmg && vmg->vmgi_mat != nullptr)
        for (int title_set = 1; title_set <= vmg->vmgi_mat->vmg_nr_of_title_sets; ++title_set)
            (void)ifo_ptr(DVDOpenIfo(dvd, title_set));
    image_map_t map;
    if (load_image_map(job.map_path, &map) == 0) {
        // Its blocks read are the image's only where the image is there at its size.
        struct stat st;
        if (::lstat(job.image_path, &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != map.image.size_bytes())
            map_mark_all(map.image, range_state::read, range_state::untried);
        rescue_walk_skip(map.image, 0, job.image_path, &dvd->walk_reads);
    }
    rescue_walk_skips_done(&dvd->walk_reads);
    (void)DVDWalkNavigation(dvd);
}

// What the record says of the disc and the run before it starts.
void describe_image_run(run_record_t &record, disc_t *dvd, const run_description_t &o,
                        const char *disc_id, image_job_t &job) {
    record.disc_path = absolute_path(o.dvd);
    char label[TITLE_NAME_BYTES] = {};
    int label_bytes = 0;
    record.has_label = DVDPeekVolumeLabel(o.dvd, label, &label_bytes) == 0;
    if (record.has_label)
        record.label.assign(label, static_cast<std::size_t>(label_bytes));
    record.disc_id = disc_id;
    record.mode = "--image";
    if (o.rescue && !dvd->nav_walk.walked)
        walk_before_rescue(dvd, job);
    record.feature_title = DVDGetNavigation(dvd).feature_title;
    record.rescue = o.rescue;
    record.unreadable_blocks = &job.unreadable_blocks;
    record.unplayed_unreadable_blocks = &job.unplayed_unreadable_blocks;
}

// A medium that holds no DVD-Video volume gets the lines of -I on it, before
// a block of it is copied. Returns true after them.
bool refuse_no_video(disc_t *dvd, const char *device) {
    if (DVDMediumHoldsVideo(dvd, device))
        return false;
    // Where the look-ups missed a video manager that the library still reads, it is a disc.
    if (const titles_info_ptr titles_info(DVDGetInfo(dvd)); titles_info)
        return false;
    std::fputs(MAIN_FEATURE_GUESS_FAILED_TEXT, stderr);
    return true;
}

} // namespace

bool refuse_image_of_tree(const char *device) {
    struct stat st;
    if (::stat(device, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::fprintf(stderr, "A directory tree is not a disc; use -M to back up its files\n");
    return true;
}

int run_image(disc_t *dvd, const run_description_t &o, const char *title_name,
              run_record_t &record) {
    if (refuse_no_video(dvd, o.dvd))
        return EXIT_FAILED;
    char title_dir[PATH_BYTES];
    char image_path[PATH_BYTES];
    char map_path[PATH_BYTES];
    if (compose_path(title_dir, "%s/%s", o.targetdir, title_name) ||
        compose_path(image_path, "%s/%s.iso", title_dir, title_name) ||
        compose_path(map_path, "%s.map", image_path))
        return EXIT_FAILED;
    image_job_t job{o.dvd, image_path, map_path, title_name};
    job.rescue = o.rescue;
    job.quick = o.quick;
    job.retries = o.retries;
    job.scrape_unplayed = o.scrape_unplayed != 0;
    job.checksums = o.checksums;
    // The run's progress line.
    progress_line_t line;
    job.progress = &line;
    scramble_observer_t scrambled;
    if (o.verify)
        return verify_image(dvd, o, title_name, job, scrambled);
    // Before anything is written: one disc per title directory, and the program's own names.
    title_directory_t directory;
    title_directory_name(directory, o.targetdir, title_name);
    const char *disc_id = disc_identity(dvd);
    if (title_directory_check_disc(directory, dvd, disc_id) != 0 ||
        refuse_unsafe_own_names(o, title_name) != 0)
        return EXIT_FAILED;
    if (o.dry_run)
        return print_image_plan(dvd, job, o.targetdir, title_name) == 0 ? EXIT_DONE : EXIT_FAILED;
    // What an earlier complete image of this disc holds stands where the disc fails now.
    if (job.rescue) {
        const auto whole = earlier_whole_files(directory.path, disc_id, "--image");
        const auto image = whole.find(std::string(title_name) + ".iso");
        if (image != whole.end())
            job.earlier_whole_bytes = image->second;
    }
    // A map that is refused leaves the target as it was.
    if (job.rescue && DVDCheckImageMap(dvd, job) != 0)
        return EXIT_FAILED;
    if (make_title_directory(o.targetdir, title_name, true) != 0)
        return EXIT_FAILED;
    // Locked first, so no other run changes the directory between the check and the copy.
    if (title_directory_lock(directory) != 0 || refuse_image_over_disc(o.dvd, image_path) != 0)
        return EXIT_FAILED;
    if (interrupt_install(image_path) != 0)
        return EXIT_FAILED;
    describe_image_run(record, dvd, o, disc_id, job);
    if (title_directory_open_record(directory, record) != 0)
        return EXIT_FAILED;
    record.files.push_back(
        {std::string(title_name) + ".iso", image_path, 0, record_result_t::incomplete});
    record.current = 0;
    title_directory_refresh(&directory);
    job.directory = &directory;
    int status = EXIT_FAILED;
    rescue_session_t session; // the file modes' rescue; the image keeps its own map
    image_rescue_run_t own_run;
    std::optional<run_seams_t> built;
    if (!job.rescue) {
        built.emplace(dvd, o, title_name, record, directory, session, job.progress);
        status = copy_image(dvd, o, title_name, job, directory, *built);
        job.read_failed = status != EXIT_DONE && built->reads.failed();
        job.copied_bytes = built->copied.bytes();
    } else {
        status = rescue_image(dvd, o, title_name, record, directory, job, session, own_run, built);
    }
    scramble_observer_t &counted = built ? built->scrambled : scrambled;
    job.directory = nullptr;
    record.image_decrypted = job.decrypted ? 1 : 0;
    record.current = -1;
    struct stat st;
    record.files[0].bytes = ::stat(image_path, &st) == 0 ? st.st_size : 0;
    // Unreadable blocks left as zeros: incomplete, as a rescued file of the file modes.
    record.files[0].result = status == EXIT_DONE         ? record_result_t::written
                             : status == EXIT_UNREADABLE ? record_result_t::incomplete
                                                         : record_result_t::failed;
    record.summary = job.summary;
    // Nothing in the record's line is claimed before it is on the disk.
    if (title_directory_durable_point(directory) != 0 && (status == 0 || status == 3))
        status = EXIT_FAILED;
    int reported = DVDReportScrambled(dvd, counted, status);
    if (job.read_failed)
        DVDExplainRefusedRead(dvd, counted);
    // A signal a rescue noted after its last look ends the run as it would have.
    interrupt_poll();
    directory.copied_bytes = job.copied_bytes;
    if (title_directory_close_record(directory, reported) != 0 && reported == 0)
        reported = EXIT_FAILED;
    if (reported == EXIT_DONE || reported == EXIT_STILL_SCRAMBLED)
        title_directory_say_summary(directory, o.verbose);
    return reported;
}
