// Opening a target file in the backup tree, with the overwrite check that the
// IFO/BUP and VOB copiers share. Each kind of file announces and refuses an
// existing path in its own words.
#pragma once

#include "handles.h"

enum class target_kind { ifo, bup, menu, title };

// Opens targetname with mode "wb". An existing path is announced ("The IFO
// file %s exists will try to over write it.\n" and the like) and emptied; one
// that is not a regular file is refused and left untouched. Returns the open
// file, or an empty pointer after reporting the failure (for a failed open
// also the system's description of the error).
// Example: file_ptr out = open_target(targetname, target_kind::menu);
file_ptr open_target(const char *targetname, target_kind kind);
