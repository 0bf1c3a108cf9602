// Placeholder until this piece is built.
#include "cli/title_name.h"

int DVDGetTitleName(const char *, char *) { return 1; }
