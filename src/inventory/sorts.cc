// Placeholder until this piece is built.
#include "inventory/sorts.h"

void bsort_max_to_min(int *, int *, int) {}
void bsort_min_to_max(int *, int *, int) {}
