// Authoring a disc from its plan with real tools: ffmpeg makes the clips
// (lavfi test sources, -target ntsc-dvd or pal-dvd), dvdauthor the DVD-Video
// tree, genisoimage the labelled image.
#pragma once

#include <string>

#include "plan.h"

namespace discs {

// Authors plan into dir, unless dir already holds exactly this plan: the tree
// in dir/root (holding VIDEO_TS/), the image in dir/disc.iso, the plan's text
// (under a line naming the way it was authored) in dir/plan.txt, and beside them the dvdauthor XML
// and the tools' logs. The clips are kept in clips_dir for other discs to share ("" keeps them in
// dir/clips). A dir that holds another plan is replaced; one that holds
// anything else is refused. Processes authoring the same dir queue on a lock
// file beside it, and the disc appears whole or not at all: a failed attempt
// stays beside dir, named in the message, for a look at its logs. Throws
// std::runtime_error with the failing tool's log.
// Example: author_disc(sample_plan(), "build/demo/disc");
void author_disc(const disc_plan_t &plan, const std::string &dir,
                 const std::string &clips_dir = "");

// Writes image, of the tree at root, labelled label: genisoimage -dvd-video
// where it accepts the tree (altered trees it may refuse), else plain -udf,
// which libdvdread reads too; udf_only goes to -udf at once. log_path keeps
// genisoimage's output. Throws std::runtime_error when neither works.
void write_image(const std::string &root, const std::string &label, const std::string &image,
                 const std::string &log_path, bool udf_only = false);

} // namespace discs
