#include "cli/run_description.h"

#include <cstdio>

run_description_t describe_run(const options_t &options) {
    run_description_t run;
    if (options.do_mirror)
        run.mode = run_mode_t::mirror;
    else if (options.do_title_set)
        run.mode = run_mode_t::title_set;
    else if (options.do_feature)
        run.mode = run_mode_t::feature;
    else if (options.do_titles)
        run.mode = run_mode_t::titles;
    else if (options.do_chapter)
        run.mode = run_mode_t::chapters;
    else if (options.do_image)
        run.mode = run_mode_t::image;
    run.dvd = options.dvd;
    run.targetdir = options.targetdir;
    run.provided_title_name = options.provided_title_name;
    run.title_set = options.title_set;
    run.titles = options.titles;
    run.played_title = options.played_title != 0;
    run.start_chapter = options.start_chapter;
    run.end_chapter = options.end_chapter;
    run.verbose = options.verbose;
    run.aspect = options.aspect;
    run.rescue = options.rescue != 0;
    run.quick = options.quick != 0;
    run.retries = options.retries;
    run.scrape_unplayed = options.scrape_unplayed != 0;
    run.checksums = options.checksums != 0;
    run.verify = options.verify != 0;
    run.json = options.json != 0;
    run.dry_run = options.dry_run != 0;
    run.eject = options.eject != 0;
    return run;
}

void rescue_run_text(const run_description_t &run, char (&text)[RUN_TEXT_BYTES]) {
    switch (run.mode) {
    case run_mode_t::mirror:
        std::snprintf(text, sizeof text, "-M");
        return;
    case run_mode_t::title_set:
        std::snprintf(text, sizeof text, "-T %d", run.title_set);
        return;
    case run_mode_t::feature:
        std::snprintf(text, sizeof text, "-F");
        return;
    case run_mode_t::titles:
        std::snprintf(text, sizeof text, "-t %d", run.titles);
        return;
    case run_mode_t::chapters:
        if (run.titles != 0)
            std::snprintf(text, sizeof text, "-t %d -s %d -e %d", run.titles, run.start_chapter,
                          run.end_chapter);
        else
            std::snprintf(text, sizeof text, "-s %d -e %d", run.start_chapter, run.end_chapter);
        return;
    case run_mode_t::image:
        std::snprintf(text, sizeof text, "--image");
        return;
    case run_mode_t::info:
        break;
    }
    text[0] = '\0';
}
