// kanafmt --about: what a module says about itself, and whether its records
// have the layout the host reads.
#pragma once

#include <cstdio>
#include <string>

// Loads the module at `path` as the host does, prints its identity and the
// result of every layout check to `out`.  Returns 0 when the module is
// sound, 1 when it does not load or a check fails.
int about_module(const std::string &path, std::FILE *out);
