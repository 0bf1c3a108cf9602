// Arbitrary bytes as the rescue map that an image rescue reads back from
// the title directory on resume. What parses must come out of the writer
// in a form that parses to the same map, its ranges one after another from
// the image's first byte. The seeds are a map the program wrote and one in
// the form ddrescue writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_map.h"

namespace {

[[noreturn]] void fault(const char *what) {
    std::fprintf(stderr, "image map: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    image_map_t map;
    const char *why = "";
    if (parse_image_map(text, &map, &why) != 0)
        return 0;
    int64_t end = 0;
    for (const map_range_t &r : map.image.ranges) {
        if (r.pos_bytes != end || r.size_bytes <= 0)
            fault("ranges that do not follow each other");
        end += r.size_bytes;
    }
    const std::string written = format_image_map(map);
    image_map_t back;
    if (parse_image_map(written, &back, &why) != 0)
        fault("what it writes does not read back");
    if (format_image_map(back) != written)
        fault("what it writes reads back as another map");
    return 0;
}
