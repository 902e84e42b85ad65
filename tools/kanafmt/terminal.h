// What kanafmt asks of the console and the standard streams.
#pragma once

#include <cstdio>

bool is_terminal(std::FILE *f);

// True when `f` and standard output are one regular file (the same device
// and inode; on Windows the same volume and file index), as with
// `kanafmt f >> f`.
bool is_standard_output(std::FILE *f);

// Standard input and output carry bytes, never translated line ends.
void use_binary_standard_streams();

// A console that standard output writes to shows UTF-8 (Windows; elsewhere
// the terminal already does).
void use_utf8_console_output();

// Messages name files in UTF-8: a console that shows standard error, and
// not standard output too (whose bytes may be Shift-JIS), shows UTF-8 while
// kanafmt runs.  Whatever code page kanafmt gives the console, it gets its
// own back when kanafmt ends (Windows; elsewhere nothing to do).  Call it
// first.
void use_utf8_console_messages();
