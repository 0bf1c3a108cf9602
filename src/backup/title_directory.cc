#include "backup/title_directory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/own_file.h"
#include "backup/title_identity.h"
#include "backup/title_lock.h"
#include "exit_status.h"
#include "file_report.h"
#include "interrupt.h"

namespace {

constexpr int FILE_MODE = 0666;                // as the backup's files, less the umask
constexpr off_t RECORD_ROOM_BYTES = 64 * 1024; // set aside for the run's line

// The signal's line: written whole from the handler, or from the deferred
// end of a rescue run.
void write_on_signal(void *context, int signal_number) {
    auto &dir = *static_cast<title_directory_t *>(context);
    if (dir.record_fd < 0 || dir.line.empty())
        return;
    // The files the line says were written are on the disk first: from a
    // signal handler the whole file system they are on is flushed, which
    // needs no state of the run's. Then the manifest as the run leaves it,
    // its lines now over bytes on the disk.
    const bool synced = ::syncfs(dir.record_fd) == 0;
    if (synced && !dir.signal_manifest.empty() && dir.manifest_path[0] != '\0')
        (void)replace_own_file_now(dir.manifest_path, dir.manifest_temp_path, dir.path,
                                   dir.signal_manifest.data(), dir.signal_manifest.size(), 0666);
    const std::size_t bytes =
        record_finish_line(dir.pieces, exit_status_of_signal(signal_number), dir.line.data());
    if (::write(dir.record_fd, dir.line.data(), bytes) == static_cast<ssize_t>(bytes))
        ::fdatasync(dir.record_fd);
}

void say_creating_failed(const char *path, int error) {
    say_file("Error creating %s\n%s\n", path, std::strerror(error));
}

} // namespace

title_directory_t::~title_directory_t() {
    if (record_fd >= 0) {
        interrupt_set_last_word(nullptr, nullptr);
        ::close(record_fd);
    }
    for (const int fd : lock_fds)
        if (fd >= 0)
            ::close(fd);
}

void title_directory_name(title_directory_t &dir, const char *targetdir, const char *title_name) {
    // A path too long is said where the tree is made; such a directory holds
    // nothing and keeps no record.
    if (try_compose_path(dir.path, "%s/%s", targetdir, title_name) != 0)
        return;
    (void)try_compose_path(dir.record_path, "%s/%s", dir.path, RECORD_NAME);
    if (try_compose_path(dir.manifest_path, "%s/%s", dir.path, MANIFEST_NAME) != 0 ||
        try_compose_path(dir.manifest_temp_path, "%s/%s.new", dir.path, MANIFEST_NAME) != 0)
        dir.manifest_path[0] = '\0';
}

int title_directory_lock(title_directory_t &dir) {
    char video_ts[PATH_BYTES];
    if (dir.path[0] == '\0' || compose_path(video_ts, "%s/VIDEO_TS", dir.path) != 0)
        return 1;
    // VIDEO_TS first: an earlier build locks it alone.
    return lock_directory(video_ts, &dir.lock_fds[0]) != 0 ||
                   lock_directory(dir.path, &dir.lock_fds[1]) != 0
               ? 1
               : 0;
}

int title_directory_check_disc(const title_directory_t &dir, disc_t *dvd, const char *disc_id) {
    if (dir.path[0] == '\0')
        return 0;
    return refuse_another_disc(dvd, dir.path, disc_id);
}

int title_directory_open_record(title_directory_t &dir, run_record_t &record) {
    if (dir.record_path[0] == '\0')
        return 0;
    int fd = -1;
    int error = 0;
    switch (open_own_file(dir.record_path, O_RDWR | O_APPEND | O_CREAT, FILE_MODE,
                          own_links_t::refuse, &fd, &error)) {
    case own_result_t::done:
        break;
    case own_result_t::refused:
        return 1;
    case own_result_t::missing:
    case own_result_t::failed:
        say_creating_failed(dir.record_path, error);
        return 1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        say_creating_failed(dir.record_path, errno);
        ::close(fd);
        return 1;
    }
    // A line left without its end (by hand, or by a run cut off) keeps it,
    // so that this run's line starts a line of its own.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    dir.lead_newline = last != '\n';
    // Where the file system can't set room aside, the line is written as it comes.
    (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, RECORD_ROOM_BYTES);
    dir.record_fd = fd;
    dir.record = &record;
    record.title_directory = absolute_path(dir.path);
    const std::size_t slash = record.title_directory.rfind('/');
    if (slash == std::string::npos || slash == 0)
        record.target = "/";
    else
        record.target.assign(record.title_directory.data(), slash);
    dir.said.start();
    title_directory_refresh(&dir);
    interrupt_set_last_word(write_on_signal, &dir);
    return 0;
}

void title_directory_refresh(void *context) {
    auto &dir = *static_cast<title_directory_t *>(context);
    if (dir.record == nullptr)
        return;
    record_pieces_t pieces = record_pieces(*dir.record);
    pieces.lead_newline = dir.lead_newline;
    const std::size_t room = record_line_room(pieces);
    const interrupt_held_t held;
    dir.pieces = std::move(pieces);
    dir.line.resize(room);
}

int title_directory_durable_point(title_directory_t &dir, const durable_save_t *save) {
    static const std::vector<std::string> none;
    int result = 0;
    if (dir.written != nullptr && dir.written->flush() != 0)
        result |= DURABLE_FLUSH_FAILED;
    const std::vector<std::string> &failed = dir.written != nullptr ? dir.written->failed() : none;
    // Every file whose flush failed in the run, at this point or at an
    // earlier one, holds less than it was said to.
    bool marked = false;
    if (dir.record != nullptr)
        for (record_file_t &file : dir.record->files)
            for (const std::string &name : failed)
                if (file.targetname == name && file.result != record_result_t::removed &&
                    file.result != record_result_t::failed) {
                    file.result = record_result_t::failed;
                    marked = true;
                }
    // The line a signal writes says so too.
    if (marked)
        title_directory_refresh(&dir);
    if (save == nullptr)
        return result;
    std::string text;
    switch (save->text(failed, &text)) {
    case durable_text_t::save:
        break;
    case durable_text_t::skip:
        return result;
    case durable_text_t::failed:
        return result | DURABLE_SAVE_FAILED;
    }
    int error = 0;
    std::string failed_path;
    file_failure_t failure;
    switch (replace_own_file(save->path, text, save->mode, &error, &failed_path, save->room,
                             &failure)) {
    case own_result_t::done:
        return result;
    case own_result_t::failed:
        if (save->say_failed != nullptr)
            save->say_failed(save->path, failed_path.c_str(), error, failure);
        break;
    case own_result_t::missing:
    case own_result_t::refused:
        break;
    }
    return result | DURABLE_SAVE_FAILED;
}

void title_directory_hold_manifest(title_directory_t &dir, const std::string &text) {
    std::vector<char> held(text.begin(), text.end());
    const interrupt_held_t signals;
    dir.signal_manifest.swap(held);
}

int title_directory_close_record(title_directory_t &dir, int status) {
    if (dir.record_fd < 0 || dir.record == nullptr)
        return 0;
    interrupt_set_last_word(nullptr, nullptr);
    const int fd = dir.record_fd;
    dir.record_fd = -1;
    run_record_t &record = *dir.record;
    dir.said.stop();
    const int recorded = status < 0 ? EXIT_FAILED : status;
    if (record.summary.empty()) {
        int files = 0;
        int64_t bytes = 0;
        record_written(record, &files, &bytes);
        if (dir.copied_bytes >= 0)
            bytes = dir.copied_bytes;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - record.started);
        dir.summary_lead = record_summary_counts(files, bytes, elapsed.count()) + " into ";
        record.summary = dir.summary_lead + record.title_directory;
    }
    if (recorded != EXIT_DONE && recorded != EXIT_UNREADABLE && recorded != EXIT_STILL_SCRAMBLED &&
        record.reason.empty())
        record.reason = said_reason(dir.said.text());
    std::string line = record_line(record, recorded);
    if (dir.lead_newline)
        line.insert(line.begin(), '\n');
    struct stat st;
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    const ssize_t written = ::write(fd, line.data(), line.size());
    int error = written < 0 ? errno : ENOSPC;
    bool whole = written == static_cast<ssize_t>(line.size());
    if (whole) {
        error = ::fdatasync(fd) == 0 ? 0 : errno;
        whole = error == 0;
    } else if (written > 0 && before >= 0) {
        (void)::ftruncate(fd, before);
    }
    // Gives back the room set aside past the line.
    if (whole)
        (void)::ftruncate(fd, before + static_cast<off_t>(line.size()));
    const int closed = ::close(fd);
    if (whole && closed != 0)
        error = errno;
    if (error != 0) {
        say_file("Error writing %s\n%s\n", dir.record_path, std::strerror(error));
        return 1;
    }
    return 0;
}

void title_directory_say_summary(const title_directory_t &dir, int verbosity) {
    if (dir.record == nullptr || dir.summary_lead.empty() ||
        (verbosity < 1 && isatty(STDERR_FILENO) == 0))
        return;
    say_file_after(dir.summary_lead.c_str(), "%s\n", dir.record->title_directory.c_str());
}
