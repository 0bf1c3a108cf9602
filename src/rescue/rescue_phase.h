// The phases of a rescue, as ddrescue has them, in the order a run of blocks
// goes through them, and the state a map keeps of where a run stopped.
#pragma once

#include <cstring>

enum class rescue_phase_t {
    copying,  // the untried blocks in chunks, skipping ahead after a failed one
    trimming, // each failed area's edges, block by block, to a failure from each side
    scraping, // what trimming left between them, each block once
    retrying, // on request only: more passes over the bad blocks
    finished, // the run ended: a later run is a new attempt at every block left
};

// "copying", "trimming", "scraping", "retrying", "finished": the progress
// line's word and the map's.
inline const char *rescue_phase_name(rescue_phase_t phase) {
    switch (phase) {
    case rescue_phase_t::copying:
        return "copying";
    case rescue_phase_t::trimming:
        return "trimming";
    case rescue_phase_t::scraping:
        return "scraping";
    case rescue_phase_t::retrying:
        return "retrying";
    case rescue_phase_t::finished:
        break;
    }
    return "finished";
}

// The phase named by name; false when it names none.
inline bool rescue_phase_of(const char *name, rescue_phase_t *phase) {
    for (rescue_phase_t p :
         {rescue_phase_t::copying, rescue_phase_t::trimming, rescue_phase_t::scraping,
          rescue_phase_t::retrying, rescue_phase_t::finished}) {
        if (std::strcmp(name, rescue_phase_name(p)) == 0) {
            *phase = p;
            return true;
        }
    }
    return false;
}
