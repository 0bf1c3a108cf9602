// Placeholder until the fault seam is built: passes every call through.
#include <dvdread/dvd_reader.h>

extern "C" {
ssize_t __real_DVDReadBlocks(dvd_file_t *, int, size_t, unsigned char *);
ssize_t __real_DVDReadBytes(dvd_file_t *, void *, size_t);
ssize_t __wrap_DVDReadBlocks(dvd_file_t *file, int offset, size_t count, unsigned char *data);
ssize_t __wrap_DVDReadBytes(dvd_file_t *file, void *data, size_t count);

ssize_t __wrap_DVDReadBlocks(dvd_file_t *file, int offset, size_t count, unsigned char *data) {
    return __real_DVDReadBlocks(file, offset, count, data);
}
ssize_t __wrap_DVDReadBytes(dvd_file_t *file, void *data, size_t count) {
    return __real_DVDReadBytes(file, data, count);
}
}
