// Arbitrary bytes as title set 1's IFO (and BUP).
#include <cstddef>
#include <cstdint>

#include "pipeline.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_pipeline("/VIDEO_TS/VTS_01_0.IFO", "/VIDEO_TS/VTS_01_0.BUP");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    run_pipeline(data, size);
    return 0;
}
