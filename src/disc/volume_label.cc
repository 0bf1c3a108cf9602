/*
 * Reads a disc's label straight from the raw volume, without libdvdread. The public readers share
 * read_label, which opens, seeks and reads in turn and stops at the first failure; they differ in
 * whether it reports that and whether the label gets a terminator.
 */
#include "disc/volume_label.h"

#include <cstdio>

#include "disc/raw_volume.h"
#include "file_report.h"

namespace {

// Sector 16 of 2048 bytes starts at 32768, and the identifier lies 40 bytes into it.
constexpr int LABEL_POSITION_BYTES = 32808; // volume identifier of the primary volume descriptor
constexpr int LABEL_BYTES = 32;

// Owns one raw volume handle for the length of a read.
struct raw_volume_t {
    // May be 0 after a failed open, which os2_close ignores.
    int handle;
    ~raw_volume_t() { os2_close(handle); }
};

} // namespace

int DVDGetTitleName(const char *device, char *title) {
    int title_bytes = 0;
    if (DVDReadVolumeLabel(device, title, &title_bytes) != 0)
        return 1;
    // A full label puts the terminator at title[32], hence the 33 bytes.
    title[title_bytes] = '\0';
    return 0;
}

namespace {

// The label's read; says why it failed only when say is true.
int read_label(const char *device, char *label, int *label_bytes, bool say) {
    const raw_volume_t volume{os2_open(device)};
    if (volume.handle == 0) {
        if (say)
            say_file("Can't open secified device %s - check your DVD device\n", device);
        return 1;
    }
    if (os2_seek(volume.handle, LABEL_POSITION_BYTES) != LABEL_POSITION_BYTES) {
        if (say)
            say_file("Can't seek DVD device %s - check your DVD device\n", device);
        return 1;
    }
    if (os2_read(volume.handle, label, LABEL_BYTES) != LABEL_BYTES) {
        if (say)
            say_file("Can't read title from DVD device %s\n", device);
        return 1;
    }
    *label_bytes = volume_label_bytes(label);
    return 0;
}

} // namespace

int DVDReadVolumeLabel(const char *device, char *label, int *label_bytes) {
    return read_label(device, label, label_bytes, true);
}

int DVDPeekVolumeLabel(const char *device, char *label, int *label_bytes) {
    return read_label(device, label, label_bytes, false);
}

int volume_label_bytes(const char *label) {
    // Scanning from the end keeps inner blanks: "A B" and 29 blanks give 3.
    for (int i = LABEL_BYTES - 1; i >= 0; --i)
        if (label[i] != ' ')
            return i + 1;
    return LABEL_BYTES;
}

void trim_volume_label(char *title) { title[volume_label_bytes(title)] = '\0'; }
