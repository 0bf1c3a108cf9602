#include "copy/copy_texts.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "disc_text.h"

copy_kind_t kind_of(const video_ts_file_t &file) {
    switch (file.kind) {
    case video_ts_kind_t::ifo:
        return copy_kind_t::ifo;
    case video_ts_kind_t::bup:
        return copy_kind_t::bup;
    case video_ts_kind_t::vob:
        break;
    }
    return file.vob == 0 ? copy_kind_t::menu : copy_kind_t::title;
}

void say_target_exists(const copy_target_t &target) {
    const std::string shown = shown_text(STDERR_FILENO, target.targetname);
    const char *name = shown.c_str();
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        std::fprintf(stderr, "The IFO file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::bup:
        std::fprintf(stderr, "The BUP file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "The Menu file %s exists will try to over write it.\n", name);
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "The Title file %s exists will try to over write it.\n", name);
        break;
    }
}

void say_target_not_valid(const copy_target_t &target) {
    const std::string shown = shown_text(STDERR_FILENO, target.targetname);
    const char *name = shown.c_str();
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
        std::fprintf(stderr, "The IFO %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::bup:
        std::fprintf(stderr, "The BUP %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "The Menu %s file is not valid, it may be a directory\n", name);
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "The Title %s file is not valid, it may be a directory\n", name);
        break;
    }
}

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

void say_read_failed(const copy_target_t &target) {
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

void say_write_failed(const copy_target_t &target) {
    switch (kind_of(target.job.file)) {
    case copy_kind_t::ifo:
    case copy_kind_t::bup:
        std::fprintf(stderr, "Error writing %s\n",
                     shown_text(STDERR_FILENO, target.targetname).c_str());
        break;
    case copy_kind_t::menu:
        std::fprintf(stderr, "Error writing MENU VOB\n");
        break;
    case copy_kind_t::title:
        std::fprintf(stderr, "Error writing TITLE VOB\n");
        break;
    }
}
