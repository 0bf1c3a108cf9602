/*
 * Holds the settings' defaults: no extra listings, 16:9 preferred.
 */
#include "settings.h"

int verbose = 0;
int aspect = 3;
