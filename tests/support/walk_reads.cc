#include "walk_reads.h"

#include "files.h"
#include "run.h"

namespace media {

std::vector<int> walk_reads_of(const fuse_image_t &served, std::uint64_t first_block,
                               std::uint64_t blocks) {
    served.clear_reads();
    // A dry run of -t played walks and reads no VOB block besides.
    (void)run_discvault(
        {"-t", "played", "--dry-run", "-i", served.path(), "-o", make_temp_dir("walk")});
    std::vector<int> reads = served.reads_of(first_block, blocks);
    served.clear_reads();
    return reads;
}

} // namespace media
