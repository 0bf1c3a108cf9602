/*
 * Tries the mended bytes first; once mended is set, even a null handle is the final answer.
 */
#include "disc/ifo_open.h"

#include "disc/ifo_guard.h"
#include "disc/mended_ifo.h"

ifo_handle_t *DVDOpenIfo(disc_t *dvd, int title_set) {
    bool mended = false;
    ifo_handle_t *mended_ifo = DVDOpenMendedIfo(dvd, title_set, &mended);
    if (mended)
        return mended_ifo;
    return DVDOpenGuardedIfo(dvd, title_set);
}
