// The classic lines that more than one place prints when the disc's
// inventories can't be made. They keep their spellings ("faild"): scripts
// match them byte for byte.
#pragma once

// The video manager's IFO (VIDEO_TS.IFO) can't be opened.
inline constexpr char VMG_INFO_FAILED_TEXT[] = "Can't open VMG info.\n";

// No title information, so no main feature, no report and no image: what
// -F, -I and --image say then, and -F when no title set was chosen.
inline constexpr char MAIN_FEATURE_GUESS_FAILED_TEXT[] = "Guess work of main feature film faild\n";
