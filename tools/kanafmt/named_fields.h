// The fields of a run named by a copybook (--copybook, --field NAME): the
// copybook read, its record chosen, the names resolved once into the items
// they choose.  Where no chosen item moves with a record's counts, they
// become plain byte fields, as --field START:LENGTH gives them; otherwise
// each record places them (record_walk).
#pragma once

#include <vector>

#include "tools/kanafmt/copybook.h"

struct options;

struct named_fields {
    copybook cb;
    std::vector<chosen_item> chosen;
};

// Reads --copybook, prints --layout, resolves the --field names into
// o.fields and o.field_labels (and o.named where records place them).
// Returns -1 to go on, or the exit status when the run ends here (the
// layout printed, or a usage error).
int apply_copybook(options &o);
