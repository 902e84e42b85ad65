// $KANA in its plain form, the reference that the module's fast paths are
// held to (by the tests and the fuzz target): the call's table filled by 156
// stores (kana_table_build), segmentation by kana_unit_count with the step's
// setting queries, the key blank-filled and copied with memcpy, the walk over
// the rows, every piece written through copy_padded and the whole field
// trimmed byte by byte.  It asks the host for the settings as kana_format
// does, query for query.
#pragma once

#include <cstdint>

#include "kana/kana_format.h"

int32_t plain_format(format_call *call);
