// Owning aliases for what the program takes from libdvdread, libdvdnav and the C
// library and must give back; a record of the program's own has its deleter
// beside its type. Each deleter calls exactly one release function;
// unique_ptr never calls it with a null pointer, which matters because
// DVDCloseFile(nullptr) crashes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

struct dvd_reader_closer {
    void operator()(dvd_reader_t *dvd) const { DVDClose(dvd); }
};
using dvd_reader_ptr = std::unique_ptr<dvd_reader_t, dvd_reader_closer>;

struct dvd_file_closer {
    void operator()(dvd_file_t *file) const { DVDCloseFile(file); }
};
using dvd_file_ptr = std::unique_ptr<dvd_file_t, dvd_file_closer>;

struct ifo_closer {
    void operator()(ifo_handle_t *ifo) const { ifoClose(ifo); }
};
using ifo_ptr = std::unique_ptr<ifo_handle_t, ifo_closer>;

// A navigation machine from dvdnav_open2, and a copy of one from dvdnav_dup
// (which shares the original's reader and is freed on its own).
struct dvdnav_closer {
    void operator()(dvdnav_t *nav) const { dvdnav_close(nav); }
};
using dvdnav_ptr = std::unique_ptr<dvdnav_t, dvdnav_closer>;

struct dvdnav_dup_freer {
    void operator()(dvdnav_t *nav) const { dvdnav_free_dup(nav); }
};
using dvdnav_dup_ptr = std::unique_ptr<dvdnav_t, dvdnav_dup_freer>;

// Closing on an early return; the success path closes by hand with
// fclose(out.release()) and checks the result, since a full disk shows there.
struct file_closer {
    void operator()(FILE *file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// Memory from posix_memalign (the buffer of a direct read).
struct aligned_freer {
    void operator()(unsigned char *bytes) const { std::free(bytes); }
};
using aligned_bytes_ptr = std::unique_ptr<unsigned char, aligned_freer>;
