// Placeholder until this piece is built.
#include "inventory/titles.h"

titles_info_t *DVDGetInfo(dvd_reader_t *) { return nullptr; }
void DVDFreeTitlesInfo(titles_info_t *titles_info) { delete titles_info; }
