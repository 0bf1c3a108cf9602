// Arbitrary bytes as the UDF file system of the disc: its anchor, volume
// descriptors, file set, file entries and directories, 2048 bytes a block in
// the order they lie on the image. The seed in the corpus is those blocks of
// the authored image as they are, so the look-ups of every file succeed.
#include <cstddef>
#include <cstdint>

#include "pipeline.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_pipeline_udf();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    run_pipeline(data, size);
    return 0;
}
