// kanafmt --about: what a module says about itself, and whether its records
// have the layout the host reads.
#pragma once

#include <cstdio>
#include <string>

// Checks the module file at `path`, then loads the module as the host does
// in a child process, and prints its identity and the result of every check
// to `out`.  A crash of the system loader or of the module in the child is a
// FAULT, its signal or exception named.  Returns EXIT_DONE when the module
// is sound, EXIT_DATA when it does not load, a check fails or the child
// crashed (exit_status.h).
//
// Run with KANAFMT_ABOUT_CHILD=1 in the environment (as kanafmt starts its
// own child on Windows), it is that child: it checks the module in this
// process and writes its lines in the form the parent reads.
int about_module(const std::string &path, std::FILE *out);
