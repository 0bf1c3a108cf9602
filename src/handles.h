// Owning aliases for everything the program takes and must give back.
// Each deleter calls exactly one release function; unique_ptr never calls it
// with a null pointer, which matters because DVDCloseFile(nullptr) crashes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

struct title_set_info_t;
struct titles_info_t;
void DVDFreeTitleSetInfo(title_set_info_t *title_set_info);
void DVDFreeTitlesInfo(titles_info_t *titles_info);
void DVDForgetIfoVerdicts(dvd_reader_t *dvd);
struct direct_device_t;
void DVDCloseDirect(direct_device_t *device);

// Closing a reader also drops what disc/ifo_guard learnt about its IFOs.
struct dvd_reader_closer {
    void operator()(dvd_reader_t *dvd) const {
        DVDForgetIfoVerdicts(dvd);
        DVDClose(dvd);
    }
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

// Closing on an early return; the success path closes by hand with
// fclose(out.release()) and checks the result, since a full disk shows there.
struct file_closer {
    void operator()(FILE *file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

struct title_set_info_freer {
    void operator()(title_set_info_t *info) const { DVDFreeTitleSetInfo(info); }
};
using title_set_info_ptr = std::unique_ptr<title_set_info_t, title_set_info_freer>;

struct titles_info_freer {
    void operator()(titles_info_t *info) const { DVDFreeTitlesInfo(info); }
};
using titles_info_ptr = std::unique_ptr<titles_info_t, titles_info_freer>;

// Memory from posix_memalign (the buffer of a direct read).
struct aligned_freer {
    void operator()(unsigned char *bytes) const { std::free(bytes); }
};
using aligned_bytes_ptr = std::unique_ptr<unsigned char, aligned_freer>;

struct direct_device_closer {
    void operator()(direct_device_t *device) const { DVDCloseDirect(device); }
};
using direct_device_ptr = std::unique_ptr<direct_device_t, direct_device_closer>;
