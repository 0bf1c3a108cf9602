// What every fuzz target runs on the altered disc: the program's own pieces
// from the title inventory to the report.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the disc whose named IFO and BUP the inputs replace, and sends
// standard output to /dev/null.
void start_pipeline(const char *ifo_path, const char *bup_path);

// The same for a disc whose UDF file system the inputs replace.
void start_pipeline_udf();

// Opens the disc with data as that IFO and BUP, then builds the title
// inventory with its main-feature choice, maps chapter ranges of every title
// to cells, builds the file inventory and prints the report.
void run_pipeline(const std::uint8_t *data, std::size_t size);
