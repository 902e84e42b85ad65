// The routine catalogue: how the host learns the routines of the module.
#pragma once

#include <cstdint>

// kind CATALOGUE_NAMES: a new name_list; CATALOGUE_ROUTINES: a new
// routine_list; both in host memory and the host's from then on.  Any other
// kind: null, with no host call.  When the host cannot allocate, reports
// ERR_ALLOC_FAILED and returns null.
void *routine_catalogue(int32_t kind);
