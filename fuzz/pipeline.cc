#include "pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <dvdread/ifo_read.h>

#include "disc/raw_medium.h"
#include "handles.h"
#include "image/area_order.h"
#include "inventory/chapter_cells.h"
#include "inventory/file_set.h"
#include "inventory/report.h"
#include "inventory/titles.h"
#include "inventory/video_files.h"
#include "inventory/volume_layout.h"
#include "memory_disc.h"

namespace {

// What -t X and -s/-e do between the inventory and the cell writer: clamp the
// range to the title's chapters, then the title's sorted, trimmed cells.
void map_range(const ifo_handle_t *vts_ifo, const titles_t &title, int start_chapter,
               int end_chapter) {
    const chapter_range_t range = clamp_chapter_range(title.chapters, start_chapter, end_chapter);
    (void)DVDGetTitleCells(vts_ifo, title, range.start_chapter, range.end_chapter);
}

// Every title with chapters: the whole title (-t X), each chapter alone, the
// second to the last, and ranges past the end that the clamping pulls back.
void map_chapters(disc_t *dvd, const titles_info_t &titles_info) {
    std::map<int, ifo_ptr> title_set_ifos;
    for (int i = 0; i < titles_info.number_of_titles; ++i) {
        const titles_t &title = titles_info.titles[i];
        if (title.chapters < 1)
            continue;
        auto [at, added] = title_set_ifos.try_emplace(title.title_set);
        if (added)
            at->second.reset(ifoOpen(dvd->reader.get(), title.title_set));
        if (!at->second)
            continue;
        const ifo_handle_t *vts_ifo = at->second.get();
        map_range(vts_ifo, title, 1, title.chapters);
        for (int c = 1; c <= title.chapters && c <= MAX_CHAPTERS; ++c)
            map_range(vts_ifo, title, c, c);
        map_range(vts_ifo, title, 2, title.chapters);
        map_range(vts_ifo, title, 2, MAX_CHAPTERS);
        map_range(vts_ifo, title, MAX_CHAPTERS, MAX_CHAPTERS);
    }
}

// What --image learns before it copies a block: where libdvdread finds the
// files, the volume's own layout, and the rescue's order of areas over them.
void map_image(disc_t *dvd) {
    medium_t medium;
    if (open_medium(memory_disc_path(), &medium) != 0)
        return;
    const int64_t blocks = medium.bytes / DVD_VIDEO_LB_LEN;
    const video_files_t files = DVDFindVideoFiles(dvd, blocks);
    area_inputs_t in;
    in.medium_blocks = blocks;
    std::vector<block_extent_t> extents;
    for (const domain_extent_t &d : files.domains) {
        extents.push_back(d.extent);
        (d.domain == DVD_READ_MENU_VOBS    ? in.menu_vobs
         : d.domain == DVD_READ_TITLE_VOBS ? in.title_vobs
                                           : in.info)
            .push_back(d.extent);
    }
    const volume_layout_t layout = read_volume_layout(
        [&medium](int64_t block, unsigned char *data) {
            return read_medium(medium, block, 1, data);
        },
        blocks, extents);
    in.structure = layout.structure;
    in.played = files.played;
    (void)order_image_areas(in);
}

} // namespace

namespace {

void start_fuzzing() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "fuzz setup: cannot send standard output to /dev/null\n");
        std::exit(2);
    }
}

} // namespace

void start_pipeline(const char *ifo_path, const char *bup_path) {
    start_fuzzing();
    load_memory_disc(ifo_path, bup_path);
}

void start_pipeline_udf() {
    start_fuzzing();
    load_memory_disc_udf();
}

void run_pipeline(const std::uint8_t *data, std::size_t size) {
    disc_ptr dvd = open_memory_disc(data, size);
    if (!dvd)
        return;

    dvd->settings = {0, 3};
    if (titles_info_ptr titles_info{DVDGetInfo(dvd.get())})
        map_chapters(dvd.get(), *titles_info);

    dvd->settings = {2, 0};
    (void)title_set_info_ptr{DVDGetFileSet(dvd.get())};
    map_image(dvd.get());
    DVDDisplayInfo(dvd.get(), memory_disc_path());
}
