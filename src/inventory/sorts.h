// The two exchange sorts of a key array with a companion array. Every
// exchange of keys is applied to the companions too. Not stable: which of
// equal keys comes first is exactly what this procedure gives, and the
// main-feature choice depends on it.
#pragma once

// Descending. Keys 28, 28, 2 with companions 1, 2, 3 give companions 2, 1, 3.
void bsort_max_to_min(int *sector, int *title, int size);

// Ascending; used for cell start sectors with their end sectors as companions.
void bsort_min_to_max(int *sector, int *title, int size);
