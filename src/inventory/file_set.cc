// Placeholder until this piece is built.
#include "inventory/file_set.h"

title_set_info_t *DVDGetFileSet(dvd_reader_t *) { return nullptr; }
void DVDFreeTitleSetInfo(title_set_info_t *title_set_info) { delete title_set_info; }
