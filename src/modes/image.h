// The whole-disc image (--image): one write of <title name>.iso, block for
// block the whole medium.
#pragma once

#include "copy/medium_source.h"
#include "copy/plan.h"

// The image's plan: one write step of the image (file kind image) of the
// medium's whole blocks, its ranges the medium's areas (area_order.h), each
// tagged with its kind. Without rescue in the medium's order, so the image
// is written from its first block to its last; with rescue in the order a
// rescue reads them: descriptors and IFOs first, what is never played last.
// Reads no block of the medium (the medium was opened and looked at).
// Example: const plan_t plan = DVDPlanImage(medium, run.rescue);
plan_t DVDPlanImage(const medium_source_t &medium, bool rescue);
