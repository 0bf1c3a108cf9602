// Opening a disc with libdvdread from tests, to compare against its view.
#pragma once

#include <string>

#include "disc/disc.h"

namespace discs {

// A disc whose reader is DVDOpen2's with a logger that drops every line, so
// nothing reaches the test's output; its device is left unknown. Null when
// libdvdread cannot open path.
// Example: auto dvd = discs::open_disc(sample_disc().image);
disc_ptr open_disc(const std::string &path);

} // namespace discs
