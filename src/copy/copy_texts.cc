/*
 * Chooses the wording of each message by the kind of target it concerns. kind_of reduces a file to
 * one of four kinds, and the functions after it switch on that. The image counts as a title there,
 * but its read and write failures are handled before the switch, from the failure noted in the
 * target. Lines that carry a path go through say_file, the other printed ones straight to stderr,
 * while invalid_size_text returns its line for the caller to use.
 */
#include "copy/copy_texts.h"

#include <cstdio>
#include <cstring>

#include "file_report.h"

// IFO and BUP are settled by file.kind alone; a VOB also needs its number, where 0 means the menu
// VOB and any other a title VOB.
copy_kind_t kind_of(const video_ts_file_t &file) {
    switch (file.kind) {
    case video_ts_kind_t::ifo:
        return copy_kind_t::ifo;
    case video_ts_kind_t::bup:
        return copy_kind_t::bup;
    case video_ts_kind_t::vob:
    case video_ts_kind_t::image: // as a title VOB: blocks, from the medium
        break;
    }
    // Tested before the VOB number, so that an image is a title whatever its vob field holds.
    if (file.kind == video_ts_kind_t::image)
        return copy_kind_t::title;
    return file.vob == 0 ? copy_kind_t::menu : copy_kind_t::title;
}

// Returns the text instead of printing it, so that a planner can store it as a refusal, as
// DVDPlanCells does.
std::string invalid_size_text(const video_ts_file_t &file) {
    // Filled only by the switch, so a new copy_kind_t needs a case here before text is returned.
    // The longest line, with two full-width ints, stays below 100 characters.
    char text[128];
    const int title_set = file.title_set;
    switch (kind_of(file)) {
    case copy_kind_t::ifo:
        std::snprintf(text, sizeof text, "The IFO of title set %d doesn't have a valid DVD size\n",
                      title_set);
        break;
    case copy_kind_t::bup:
        std::snprintf(text, sizeof text, "The BUP of title set %d doesn't have a valid DVD size\n",
                      title_set);
        break;
    case copy_kind_t::menu:
        std::snprintf(text, sizeof text,
                      "The Menu VOB of title set %d doesn't have a valid DVD size\n", title_set);
        break;
    case copy_kind_t::title:
        std::snprintf(text, sizeof text,
                      "The Title VOB number %d of title set %d doesn't have a valid DVD size\n",
                      file.vob, title_set);
        break;
    }
    return text;
}

// Only reports: it neither tests the target nor decides whether it is overwritten.
void say_target_exists(const copy_target_t &target) {
    const char *name = target.targetname;
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        say_file("The IFO file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::bup:
        say_file("The BUP file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::menu:
        say_file("The Menu file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::title:
        say_file("The Title file %s exists will try to over write it.\n", name);
        break;
    }
}

void say_target_not_valid(const copy_target_t &target) {
    const char *name = target.targetname;
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        say_file("The IFO %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::bup:
        say_file("The BUP %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::menu:
        say_file("The Menu %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::title:
        say_file("The Title %s file is not valid, it may be a directory\n", name);
        break;
    }
}

// The title set number appears in the IFO and BUP lines only; the VOB lines are fixed texts.
void say_source_open_failed(const copy_target_t &target) {
    const int title_set = target.job.file.title_set;
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        std::fprintf(stderr, "Faild opending IFO for tile set %d\n", title_set);
        break;
    case copy_kind_t::bup:
        std::fprintf(stderr, "Faild opending BUP for title set %d\n", title_set);
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "Faild opending MENU VOB\n");
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "Faild opending TITLE VOB\n");
        break;
    }
}

// The engine completes the failure's path before it calls this, since a reader leaves it empty.
void say_read_failed(const copy_target_t &target) {
    if (target.job.file.kind == video_ts_kind_t::image) {
        const file_failure_t *failure = target.failure;
        // Without a noted failure there is no path or block to name, so nothing is printed. The
        // byte offset becomes a block of the medium: 3072000 / 2048 gives block 1500.
        if (failure != nullptr && failure->failed)
            say_file("Error reading %s at block %lld\n", failure->path.c_str(),
                     static_cast<long long>(failure->offset_bytes / DVD_VIDEO_LB_LEN));
        return;
    }
    const int title_set = target.job.file.title_set;
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        std::fprintf(stderr, "Error reading IFO for title set %d\n", title_set);
        break;
    case copy_kind_t::bup:
        std::fprintf(stderr, "Error reading BUP for title set %d\n", title_set);
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "Error reading MENU VOB\n");
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "Error reading TITLE VOB\n");
        break;
    }
}

// Also called when closing the sink fails after all the data was written, so it doesn't always
// follow a failed write call.
void say_write_failed(const copy_target_t &target) {
    if (target.job.file.kind == video_ts_kind_t::image) {
        const file_failure_t *failure = target.failure;
        // A noted read failure is passed over, as its error would be given as the reason for a
        // failed write. The text comes from the noted error because errno may have changed since.
        if (failure != nullptr && failure->failed && failure->io != file_io_t::read)
            say_file("Error writing %s\n%s\n", target.targetname, std::strerror(failure->error));
        return;
    }
    switch (kind_of(target.job.file)) {
    // IFO and BUP share one line, since the path in it already tells them apart.
    case copy_kind_t::ifo:
    case copy_kind_t::bup:
        say_file("Error writing %s\n", target.targetname);
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "Error writing MENU VOB\n");
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "Error writing TITLE VOB\n");
        break;
    }
}
