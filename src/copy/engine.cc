#include "copy/engine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "copy/copy_source.h"
#include "copy/copy_texts.h"
#include "disc/disc_files.h"
#include "handles.h"
#include "interrupt.h"

namespace {

// Hands what the reader read to the sink, then to the observers.
class engine_consumer_t final : public block_consumer_t {
  public:
    engine_consumer_t(const copy_seams_t &seams, const copy_target_t &target)
        : seams_(seams), target_(target) {}

    int put(int first_block, const unsigned char *data, int blocks) override {
        const int64_t offset_bytes = target_.job.range.target_offset_of(first_block);
        // The cast comes before the multiplication, so the product is computed in std::size_t: 512
        // blocks of 2048 bytes give 1048576.
        const std::size_t bytes = static_cast<std::size_t>(blocks) * DVD_VIDEO_LB_LEN;
        return put_bytes(offset_bytes, data, bytes);
    }

    int put_bytes(int64_t offset_bytes, const unsigned char *data, std::size_t bytes) {
        // The sink goes first: an observer that counts or checksums must not see bytes whose write
        // failed.
        if (seams_.sink->write(target_, offset_bytes, data, bytes) != 0) {
            return 1;
        }
        for (chunk_observer_t *observer : seams_.observers) {
            observer->chunk_written(target_, offset_bytes, data, bytes);
        }
        return 0;
    }

  private:
    // Both are borrowed; the consumer lives on copy_source's stack, and the caller's objects
    // outlast it.
    const copy_seams_t &seams_;
    const copy_target_t &target_;
};

// Picks both the buffer size in DVDCopyTarget and the read path in copy_source. The two must
// agree, since read_bytes puts size_bytes bytes into the buffer in one go, which CHUNK_BYTES might
// not hold.
bool reads_bytes(const copy_job_t &job) {
    return job.domain == DVD_READ_INFO_FILE || job.domain == DVD_READ_INFO_BACKUP_FILE;
}

// Reads the source and writes it; the domain is closed before the result.
read_result_t copy_source(const copy_seams_t &seams, const copy_target_t &target,
                          std::optional<domain_source_t> &source, chunk_buffer &buffer) {
    const copy_job_t &job = target.job;
    engine_consumer_t consumer(seams, target);
    if (!reads_bytes(job)) {
        return seams.reader->read_run(target, *source, job.range.first_block, job.range.blocks,
                                      buffer, consumer);
    }
    const auto size = static_cast<std::size_t>(job.size_bytes);
    if (!seams.reader->read_bytes(target, *source, buffer.data(), size)) {
        return read_result_t::read_failed;
    }
    source.reset();
    return consumer.put_bytes(job.range.target_offset_bytes, buffer.data(), size) != 0
               ? read_result_t::write_failed
               : read_result_t::done;
}

void end_target(const copy_seams_t &seams, const copy_target_t &target, bool complete) {
    for (chunk_observer_t *observer : seams.observers) {
        observer->target_ended(target, complete);
    }
}

// Closes the sink after a failure and returns 1.
int abandon(const copy_seams_t &seams, const copy_target_t &target, bool begun) {
    // The close result is ignored because the job has already failed. begun is false when
    // target_begun was never sent, and then no end is sent either.
    seams.sink->close(target, false);
    if (begun) {
        end_target(seams, target, false);
    }
    return 1;
}

// A reader notes a failed read at its byte of the source domain: the line
// names the disc's file and the byte in it.
void name_read_failure(disc_t *dvd, const copy_target_t &target) {
    file_failure_t *failure = target.failure;
    // A path that is already filled means the offset counts within that file, so it must not be
    // translated a second time.
    if (failure == nullptr || !failure->failed || failure->io != file_io_t::read ||
        !failure->path.empty())
        return;
    disc_file_place_t place = DVDLocateDomainByte(dvd, target.job.file.title_set, target.job.domain,
                                                  failure->offset_bytes);
    // Path and offset change together: until here the offset counted from the start of the domain,
    // which for title VOBs can span several files.
    failure->path = std::move(place.path);
    failure->offset_bytes = place.offset_bytes;
}

// The image's consumer: each piece goes to the seams as a target of the
// range of the medium it lies in (its area's domain), so that the observers
// tell VOB blocks from the rest.
class medium_consumer_t final : public block_consumer_t {
  public:
    medium_consumer_t(const copy_seams_t &seams, const copy_target_t &target) : seams_(seams) {
        const copy_job_t &job = target.job;
        jobs_.reserve(job.ranges->size());
        for (std::size_t k = 0; k < job.ranges->size(); ++k) {
            copy_job_t range_job = job;
            range_job.range = (*job.ranges)[k];
            range_job.domain = job.areas != nullptr && k < job.areas->size()
                                   ? area_domain((*job.areas)[k])
                                   : DVD_READ_INFO_FILE;
            jobs_.push_back(range_job);
        }
        for (const copy_job_t &range_job : jobs_)
            targets_.push_back({range_job, target.targetname, target.failure});
        for (std::size_t k = 0; k < jobs_.size(); ++k)
            by_first_.emplace_back(int64_t{jobs_[k].range.first_block}, k);
        std::sort(by_first_.begin(), by_first_.end());
    }

    int put(int first_block, const unsigned char *data, int blocks) override {
        const std::size_t first = range_of(first_block);
        if (first == SIZE_MAX)
            return 1;
        const int64_t offset_bytes = int64_t{first_block} * DVD_VIDEO_LB_LEN;
        const std::size_t bytes = static_cast<std::size_t>(blocks) * DVD_VIDEO_LB_LEN;
        if (seams_.sink->write(targets_[first], offset_bytes, data, bytes) != 0)
            return 1;
        // The observers see each range's piece as a target of its own.
        for (int64_t block = first_block; block < int64_t{first_block} + blocks;) {
            const std::size_t k = range_of(block);
            if (k == SIZE_MAX)
                return 1;
            const block_range_t &range = jobs_[k].range;
            const int64_t end =
                std::min(int64_t{first_block} + blocks, int64_t{range.first_block} + range.blocks);
            const unsigned char *piece = data + (block - first_block) * DVD_VIDEO_LB_LEN;
            const auto piece_bytes = static_cast<std::size_t>((end - block) * DVD_VIDEO_LB_LEN);
            for (chunk_observer_t *observer : seams_.observers)
                observer->chunk_written(targets_[k], block * DVD_VIDEO_LB_LEN, piece, piece_bytes);
            block = end;
        }
        return 0;
    }

  private:
    // The range that holds block, or SIZE_MAX.
    std::size_t range_of(int64_t block) const {
        auto at =
            std::upper_bound(by_first_.begin(), by_first_.end(), std::make_pair(block, SIZE_MAX));
        if (at == by_first_.begin())
            return SIZE_MAX;
        const std::size_t k = std::prev(at)->second;
        const block_range_t &range = jobs_[k].range;
        return block < int64_t{range.first_block} + range.blocks ? k : SIZE_MAX;
    }

    const copy_seams_t &seams_;
    std::vector<copy_job_t> jobs_;
    std::vector<copy_target_t> targets_;
    std::vector<std::pair<int64_t, std::size_t>> by_first_;
};

// A target's copy after its reads ended with result: a failed read or write
// said and the target abandoned, or the sink closed with its result checked.
// Returns 0 when the target got every byte.
int end_copy(const copy_seams_t &seams, const copy_target_t &target, read_result_t result) {
    switch (result) {
    case read_result_t::read_failed:
        say_read_failed(target);
        return abandon(seams, target, true);
    case read_result_t::write_failed:
        say_write_failed(target);
        return abandon(seams, target, true);
    case read_result_t::stopped:
        return abandon(seams, target, true);
    case read_result_t::done:
        break;
    }
    if (seams.sink->close(target, true)) {
        say_write_failed(target);
        end_target(seams, target, false);
        return 1;
    }
    end_target(seams, target, true);
    return 0;
}

// The image: the sink opened once, then each range of the medium in turn,
// the seams seeing each as a target of its own range and domain.
int copy_medium(disc_t *dvd, const copy_seams_t &seams, const copy_target_t &target,
                chunk_buffer &buffer) {
    if (seams.sink->open(target)) {
        return 1;
    }
    if (reserve_buffer(buffer, CHUNK_BYTES, target.targetname)) {
        return abandon(seams, target, false);
    }
    for (chunk_observer_t *observer : seams.observers) {
        observer->target_begun(target);
    }
    medium_consumer_t consumer(seams, target);
    const read_result_t result = seams.reader->read_ranges(target, buffer, consumer);
    // The medium's block: the line names the medium as the disc was named.
    if (result == read_result_t::read_failed && target.failure != nullptr &&
        target.failure->failed && target.failure->path.empty())
        target.failure->path = dvd->device;
    return end_copy(seams, target, result);
}

} // namespace

int DVDCopyTarget(disc_t *dvd, const copy_seams_t &seams, const copy_job_t &job,
                  chunk_buffer &buffer) {
    char targetname[PATH_BYTES];
    if (compose_target_path(targetname, job.targetdir, job.title_name, job.file)) {
        return 1;
    }
    const copy_target_t target{job, targetname, seams.failure};
    // From before the target is created until it is closed, a signal names it.
    const interrupt_file_t current(targetname);
    if (job.source != nullptr) {
        return copy_medium(dvd, seams, target, buffer);
    }
    const std::size_t buffer_bytes =
        reads_bytes(job) ? static_cast<std::size_t>(job.size_bytes) : CHUNK_BYTES;
    // A title backup's run asks for memory before it creates its target, the
    // other kinds after they opened theirs.
    const bool append = job.open == target_open_t::append;
    if (append && reserve_buffer(buffer, buffer_bytes, targetname)) {
        return 1;
    }
    if (seams.sink->open(target)) {
        return 1;
    }
    if (!append && reserve_buffer(buffer, buffer_bytes, targetname)) {
        return abandon(seams, target, false);
    }
    std::optional<domain_source_t> source;
    source.emplace(DVDOpenFile(dvd->reader.get(), job.file.title_set, job.domain));
    if (!source->is_open()) {
        say_source_open_failed(target);
        return abandon(seams, target, false);
    }
    for (chunk_observer_t *observer : seams.observers) {
        observer->target_begun(target);
    }
    const read_result_t result = copy_source(seams, target, source, buffer);
    if (result == read_result_t::read_failed)
        name_read_failure(dvd, target);
    return end_copy(seams, target, result);
}

int DVDRemoveStaleTarget(const copy_seams_t &seams, const copy_job_t &job) {
    char targetname[PATH_BYTES];
    if (try_compose_target_path(targetname, job.targetdir, job.title_name, job.file)) {
        return 0;
    }
    return seams.sink->remove_stale({job, targetname});
}
