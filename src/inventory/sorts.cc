#include "inventory/sorts.h"

#include <utility>

void bsort_max_to_min(int *sector, int *title, int size) {
    for (int i = 0; i < size; i++) {
        for (int j = 0; j < size; j++) {
            if (sector[i] > sector[j]) {
                std::swap(sector[i], sector[j]);
                std::swap(title[i], title[j]);
            }
        }
    }
}

void bsort_min_to_max(int *sector, int *title, int size) {
    for (int i = 0; i < size; i++) {
        for (int j = 0; j < size; j++) {
            if (sector[i] < sector[j]) {
                std::swap(sector[i], sector[j]);
                std::swap(title[i], title[j]);
            }
        }
    }
}
