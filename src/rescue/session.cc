#include "rescue/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/run_record.h"
#include "disc/disc_id.h"
#include "exit_status.h"
#include "file_report.h"
#include "interrupt.h"
#include "path.h"
#include "progress.h"

namespace {

// The ranges a file had at its last good flush stand in for what it was
// said to hold since, when a flush of it failed; every other file's ranges
// are on the disk now.
void settle_flushed(rescue_session_t &session) {
    std::set<std::string> failed;
    for (const std::string &targetname : session.written.failed())
        failed.insert(base_name(targetname.c_str()));
    for (map_file_t &file : session.map.files) {
        if (failed.count(file.name) == 0) {
            session.flushed[file.name] = file.ranges;
            continue;
        }
        const auto known = session.flushed.find(file.name);
        if (known != session.flushed.end()) {
            file.ranges = known->second;
        } else {
            const int64_t size_bytes = file.size_bytes();
            file.ranges.clear();
            if (size_bytes > 0)
                file.ranges.push_back({0, size_bytes, range_state::untried});
        }
    }
}

// The bytes of a VOB that an earlier run read, which this one writes no more:
// the progress line counts them done. An IFO or BUP is written whole again.
int64_t held_bytes(const map_file_t &file) {
    const std::size_t length = file.name.size();
    if (length < 4 || file.name.compare(length - 4, 4, ".VOB") != 0)
        return 0;
    return map_count(file, range_state::read).bytes;
}

const char *ifo_name(int title_set, char (&name)[16]) {
    if (title_set == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.IFO");
    else
        std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", title_set & 0x7f);
    return name;
}

// The IFOs the run parsed from their blocks and doesn't copy (a title
// backup's): each one's entry in the map, its lost blocks unreadable, the
// rest read; none for one that read whole this time. Once the map is kept
// at the run's end (twins_unreadable), the blocks only the BUP gave are
// unreadable too: the map holds every block of the disc's IFO that didn't
// read, in every mode. Those it copies, the rescue's reader marks as it
// copies them (a block from the twin is the disc's byte for byte: read).
// With count, their blocks go into the tally too (once, as the run ends).
void map_parsed_ifos(rescue_session_t &session, bool count) {
    if (session.disc == nullptr)
        return;
    for (const mended_ifo_t &m : session.disc->mended_ifos) {
        char name[16];
        ifo_name(m.title_set, name);
        if (session.settled.count(name) != 0)
            continue;
        const bool twins = session.twins_unreadable && !m.twin_blocks.empty();
        if (m.whole || (m.lost_blocks.empty() && !twins)) {
            std::erase_if(session.map.files, [&](const map_file_t &f) { return f.name == name; });
            continue;
        }
        map_file_t *file = map_find_file(session.map, name);
        const auto size_bytes = static_cast<int64_t>(m.bytes.size());
        if (file == nullptr || file->size_bytes() != size_bytes) {
            if (file != nullptr)
                std::erase_if(session.map.files,
                              [&](const map_file_t &f) { return f.name == name; });
            file = &map_add_file(session.map, name, size_bytes);
        }
        map_mark(*file, 0, size_bytes, range_state::read);
        for (const int block : m.lost_blocks)
            map_mark(*file, int64_t{block} * DVD_VIDEO_LB_LEN, DVD_VIDEO_LB_LEN,
                     range_state::unreadable);
        if (twins)
            for (const int block : m.twin_blocks)
                map_mark(*file, int64_t{block} * DVD_VIDEO_LB_LEN, DVD_VIDEO_LB_LEN,
                         range_state::unreadable);
        if (count) {
            session.tally.blocks += static_cast<int64_t>(m.bytes.size() / DVD_VIDEO_LB_LEN);
            session.tally.unreadable_blocks += static_cast<int64_t>(m.lost_blocks.size());
        }
    }
}

// The map is kept as the run ends: the blocks that only the BUPs of the
// parsed IFOs gave count among the unreadable blocks from now on.
void keep_twin_blocks(rescue_session_t &session) {
    if (session.disc == nullptr || session.twins_unreadable)
        return;
    session.twins_unreadable = true;
    for (const mended_ifo_t &m : session.disc->mended_ifos) {
        char name[16];
        if (m.whole || m.twin_blocks.empty() || session.settled.count(ifo_name(m.title_set, name)))
            continue;
        session.tally.unreadable_blocks += static_cast<int64_t>(m.twin_blocks.size());
        // An IFO that lost no block had no entry, and its blocks no count.
        if (m.lost_blocks.empty())
            session.tally.blocks += static_cast<int64_t>(m.bytes.size() / DVD_VIDEO_LB_LEN);
    }
}

// The map as it is saved: a file written over an earlier complete backup
// holds that backup's bytes wherever this run has not read yet (unless a
// flush of it failed), so a resumed run need not read them again.
rescue_map_t saved_map(const rescue_session_t &session) {
    rescue_map_t map = session.map;
    for (map_file_t &file : map.files) {
        if (session.over_earlier.count(file.name) == 0)
            continue;
        bool failed = false;
        for (const std::string &targetname : session.written.failed())
            failed = failed || file.name == base_name(targetname.c_str());
        if (!failed)
            for (const range_state left :
                 {range_state::untried, range_state::untrimmed, range_state::unscraped})
                map_mark_all(file, left, range_state::read);
    }
    return map;
}

// The durable point of the title directory that keeps the map (one of its
// own before rescue_hold_map_room, which no run saves a map without).
int durable_point(rescue_session_t &session, const durable_save_t *save) {
    if (session.directory != nullptr)
        return title_directory_durable_point(*session.directory, save);
    title_directory_t alone;
    alone.written = &session.written;
    return title_directory_durable_point(alone, save);
}

// The title directory's durable point: the targets written since the last
// save flushed, then the map saved. Returns 0; 1 after a failed flush or save.
int save(rescue_session_t &session) {
    map_parsed_ifos(session, false);
    session.map.unreadable_blocks = session.tally.unreadable_blocks;
    session.map.unplayed_unreadable_blocks = session.tally.unplayed_unreadable_blocks;
    durable_save_t map_save;
    map_save.path = session.map_path;
    map_save.room = &session.map_room;
    map_save.text = [&session](const std::vector<std::string> &, std::string *text) {
        settle_flushed(session);
        *text = format_rescue_map(saved_map(session));
        return durable_text_t::save;
    };
    map_save.say_failed = say_map_save_failed;
    const int result = durable_point(session, &map_save);
    if ((result & DURABLE_FLUSH_FAILED) != 0)
        session.flush_failed = true;
    session.last_save = std::chrono::steady_clock::now();
    if ((result & DURABLE_SAVE_FAILED) != 0) {
        session.save_failed = 1;
        return 1;
    }
    return session.flush_failed ? 1 : 0;
}

void save_on_signal(void *context) {
    auto &session = *static_cast<rescue_session_t *>(context);
    save(session);
    release_own_room(session.map_room);
    if (session.save_failed == 0)
        say_file("%s lists what is left to read\n", session.map_path);
    progress_say_rescue_estimate(session.progress, false);
}

// What the map has left to try, for the progress line's estimate.
progress_rescue_left_t rescue_left(const rescue_session_t &session) {
    progress_rescue_left_t left;
    left.read_bytes = map_count(session.map, range_state::read).bytes;
    left.untried_bytes = map_count(session.map, range_state::untried).bytes;
    const map_count_t untrimmed = map_count(session.map, range_state::untrimmed);
    left.untrimmed_blocks = untrimmed.bytes / DVD_VIDEO_LB_LEN;
    left.untrimmed_areas = untrimmed.ranges;
    left.unscraped_blocks = map_count(session.map, range_state::unscraped).bytes / DVD_VIDEO_LB_LEN;
    left.unreadable_blocks =
        map_count(session.map, range_state::unreadable).bytes / DVD_VIDEO_LB_LEN;
    left.quick = session.policy.quick;
    return left;
}

// What the files the run will go on writing in place hold already.
void hold_resumed_bytes(rescue_session_t &session, const char *targetdir, const char *title_name) {
    int64_t bytes = 0;
    for (const map_file_t &file : session.map.files) {
        char targetname[PATH_BYTES];
        if (held_bytes(file) > 0 &&
            try_compose_path(targetname, "%s/%s/VIDEO_TS/%s", targetdir, title_name,
                             file.name.c_str()) == 0 &&
            rescue_resumable(session, targetname))
            bytes += held_bytes(file);
    }
    progress_hold_run(session.progress, bytes);
}

} // namespace

int rescue_begin(rescue_session_t &session, disc_t *dvd, const char *targetdir,
                 const char *title_name, const char *disc_name, const char *run_text) {
    if (compose_path(session.map_path, "%s/%s/discvault.map", targetdir, title_name))
        return 1;
    const char *id = disc_identity(dvd);
    if (*id == '\0') {
        std::fprintf(stderr, "The disc's identity can't be read, which a rescue run needs\n");
        return 1;
    }
    switch (load_rescue_map(session.map_path, &session.map)) {
    case 0:
        if (session.map.disc_id != id) {
            say_file("The map %s belongs to another disc (%s)\n", session.map_path,
                     session.map.disc_id.c_str());
            return 1;
        }
        if (session.map.run != run_text) {
            say_file("The map %s was kept by a run with %s\n", session.map_path,
                     session.map.run.c_str());
            return 1;
        }
        session.resumed = true;
        if (session.map.phase == rescue_phase_t::finished) {
            for (map_file_t &file : session.map.files)
                map_untry_bad(file);
            session.map.phase = rescue_phase_t::copying;
        } else if (session.map.phase == rescue_phase_t::retrying) {
            session.policy.first_retry = session.map.retry_pass;
        }
        hold_resumed_bytes(session, targetdir, title_name);
        for (const map_file_t &file : session.map.files)
            session.flushed[file.name] = file.ranges;
        break;
    case 1:
        session.map = rescue_map_t{};
        session.map.disc_name = disc_name;
        session.map.disc_id = id;
        session.map.run = run_text;
        break;
    default:
        return 1;
    }
    session.disc = dvd;
    session.written.show_on(session.progress);
    session.last_save = std::chrono::steady_clock::now();
    interrupt_set_save(save_on_signal, &session);
    interrupt_defer();
    return 0;
}

void rescue_hold_map_room(rescue_session_t &session, title_directory_t &directory) {
    session.directory = &directory;
    directory.written = &session.written;
    (void)reserve_own_room(session.map_room, session.map_path, own_room_bytes(session.map_path));
}

map_file_t *rescue_entry(rescue_session_t &session, const char *targetname) {
    return map_find_file(session.map, base_name(targetname));
}

namespace {

bool there_at(const char *targetname, int64_t size_bytes) {
    struct stat st;
    return ::stat(targetname, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size_bytes;
}

// The size an earlier complete backup gave the file, or -1.
int64_t earlier_bytes(const rescue_session_t &session, const std::string &name) {
    const auto earlier = session.earlier_whole.find(name);
    return earlier == session.earlier_whole.end() ? -1 : earlier->second;
}

} // namespace

bool rescue_resumable(rescue_session_t &session, const char *targetname) {
    const std::string name = base_name(targetname);
    const map_file_t *file = map_find_file(session.map, name);
    if (file == nullptr)
        return earlier_bytes(session, name) >= 0 &&
               there_at(targetname, earlier_bytes(session, name));
    return there_at(targetname, file->size_bytes());
}

bool rescue_keeps_earlier(const rescue_session_t &session, const char *targetname) {
    return session.over_earlier.count(base_name(targetname)) != 0;
}

map_file_t *rescue_target(rescue_session_t &session, const char *targetname, int64_t target_bytes,
                          bool *in_place) {
    interrupt_set_file(targetname);
    const std::string name = base_name(targetname);
    map_file_t *file = map_find_file(session.map, name);
    if (session.settled.count(name) != 0 && file != nullptr) {
        *in_place = true;
        return file;
    }
    session.settled.insert(name);
    *in_place = file != nullptr && file->size_bytes() == target_bytes &&
                rescue_resumable(session, targetname);
    if (*in_place) {
        progress_hold_file(session.progress, held_bytes(*file));
        return file;
    }
    // An earlier complete backup's file: read again, over its bytes.
    if (file == nullptr && earlier_bytes(session, name) == target_bytes &&
        there_at(targetname, target_bytes)) {
        *in_place = true;
        session.over_earlier.insert(name);
        file = &map_add_file(session.map, name, target_bytes);
        session.flushed[name] = file->ranges;
        return file;
    }
    // Started anew: nothing of it is on the disk yet. The map on the disk
    // says so before the file is emptied or sized: a run cut off after that
    // leaves no map claiming the bytes it had.
    bool claimed = false;
    if (file != nullptr) {
        claimed = std::any_of(file->ranges.begin(), file->ranges.end(),
                              [](const map_range_t &r) { return r.state != range_state::untried; });
        file->ranges.clear();
        if (target_bytes > 0)
            file->ranges.push_back({0, target_bytes, range_state::untried});
    } else {
        file = &map_add_file(session.map, name, target_bytes);
    }
    session.flushed[name] = file->ranges;
    if (claimed && save(session) != 0)
        return nullptr;
    return file;
}

int rescue_checkpoint(rescue_session_t &session) {
    progress_set_unreadable(session.progress, session.tally.unreadable_blocks);
    progress_set_rescue_left(session.progress, rescue_left(session));
    session.unread_blocks = session.tally.unreadable_blocks + session.tally.unscraped_blocks;
    if (std::chrono::steady_clock::now() - session.last_save >= RESCUE_MAP_SAVE_INTERVAL)
        save(session);
    interrupt_poll();
    return session.flush_failed ? 1 : 0;
}

namespace {

int end_rescue(rescue_session_t &session, int mode_status) {
    interrupt_poll();
    interrupt_set_file(nullptr);
    map_parsed_ifos(session, true);
    session.unread_blocks = session.tally.unreadable_blocks + session.tally.unscraped_blocks;
    if (mode_status != 0) {
        keep_twin_blocks(session);
        interrupt_set_save(nullptr, nullptr);
        save(session);
        return mode_status;
    }
    // What the copies wrote is on the disk before the map says so, or before
    // the map goes. A signal in the flush, which takes seconds after a big
    // copy, ends the run once it is done, the map saved as at any other time.
    const int flushed = durable_point(session, nullptr);
    interrupt_poll();
    interrupt_set_save(nullptr, nullptr);
    if (flushed != 0) {
        session.flush_failed = true;
        save(session);
        return EXIT_FAILED;
    }
    const rescue_tally_t &tally = session.tally;
    say_kept_blocks(tally.kept_blocks);
    int64_t unread_blocks = tally.unreadable_blocks + tally.unscraped_blocks;
    session.map.phase =
        tally.unscraped_blocks > 0 ? rescue_phase_t::scraping : rescue_phase_t::finished;
    if (unread_blocks == 0) {
        if (::unlink(session.map_path) != 0 && errno != ENOENT) {
            const int saved_errno = errno;
            say_file("Error removing the map %s\n%s\n", session.map_path,
                     std::strerror(saved_errno));
            return EXIT_FAILED;
        }
        return 0;
    }
    keep_twin_blocks(session);
    unread_blocks = tally.unreadable_blocks + tally.unscraped_blocks;
    if (save(session) != 0)
        return EXIT_FAILED;
    session.summary = say_unread_blocks(unread_blocks, tally.blocks,
                                        map_count(session.map, range_state::unreadable).ranges +
                                            map_count(session.map, range_state::unscraped).ranges,
                                        unread_blocks - tally.unplayed_unreadable_blocks,
                                        absolute_path(session.map_path).c_str());
    say_only_unplayed(unread_blocks, tally.unplayed_unreadable_blocks);
    if (tally.unscraped_blocks > 0)
        say_unscraped_blocks(tally.unscraped_blocks);
    progress_set_rescue_left(session.progress, rescue_left(session));
    progress_say_rescue_estimate(session.progress, true);
    return EXIT_UNREADABLE;
}

} // namespace

int rescue_end(rescue_session_t &session, int mode_status) {
    const int status = end_rescue(session, mode_status);
    // The last save is made: the room set aside for the next goes.
    release_own_room(session.map_room);
    return status;
}
