// Opening a disc with libdvdread from tests, to compare against its view.
#pragma once

#include <string>

#include "handles.h"

namespace discs {

// DVDOpen2 with a logger that drops every line, so nothing reaches the test's
// output. Null when libdvdread cannot open path.
// Example: auto dvd = discs::open_disc(sample_disc().image);
dvd_reader_ptr open_disc(const std::string &path);

} // namespace discs
