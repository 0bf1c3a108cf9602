// A stand-in for libdvdcss.so.2 that libdvdread loads with dlopen when it is
// found on LD_LIBRARY_PATH: it opens files and devices and reads their
// blocks as they are, finding no key and decrypting nothing, as libdvdcss
// does with a disc whose title keys it can't get. Only the four calls that
// libdvdread requires. With DISCVAULT_FAKE_DVDCSS_LOG set to a path, each
// read appends "read <first block> <blocks> <flags>" to that file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr off_t BLOCK_BYTES = 2048;

struct fake_dvdcss_t {
    int fd;
};

} // namespace

extern "C" {

// libdvdcss's own declarations (dvdcss/dvdcss.h), with the handle as void *.
void *dvdcss_open(const char *target);
int dvdcss_close(void *handle);
int dvdcss_seek(void *handle, int blocks, int flags);
int dvdcss_read(void *handle, void *buffer, int blocks, int flags);

__attribute__((visibility("default"))) void *dvdcss_open(const char *target) {
    const int fd = open(target, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return new fake_dvdcss_t{fd};
}

__attribute__((visibility("default"))) int dvdcss_close(void *handle) {
    auto *css = static_cast<fake_dvdcss_t *>(handle);
    const int result = close(css->fd);
    delete css;
    return result;
}

// flags ask for a title key (DVDCSS_SEEK_KEY) or the disc key: neither is found.
__attribute__((visibility("default"))) int dvdcss_seek(void *handle, int blocks, int) {
    const off_t at =
        lseek(static_cast<fake_dvdcss_t *>(handle)->fd, blocks * BLOCK_BYTES, SEEK_SET);
    return at < 0 ? -1 : static_cast<int>(at / BLOCK_BYTES);
}

// flags ask for decryption (DVDCSS_READ_DECRYPT): the blocks stay as they are.
__attribute__((visibility("default"))) int dvdcss_read(void *handle, void *buffer, int blocks,
                                                       int flags) {
    const int fd = static_cast<fake_dvdcss_t *>(handle)->fd;
    if (const char *log = std::getenv("DISCVAULT_FAKE_DVDCSS_LOG")) {
        if (FILE *out = std::fopen(log, "a")) {
            std::fprintf(out, "read %lld %d %d\n",
                         static_cast<long long>(lseek(fd, 0, SEEK_CUR) / BLOCK_BYTES), blocks,
                         flags);
            std::fclose(out);
        }
    }
    const ssize_t got = read(fd, buffer, static_cast<std::size_t>(blocks) * BLOCK_BYTES);
    return got < 0 ? -1 : static_cast<int>(got / BLOCK_BYTES);
}
}
