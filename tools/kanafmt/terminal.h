// What kanafmt asks of the console and the standard streams.
#pragma once

#include <cstdio>

bool is_terminal(std::FILE *f);

// Standard input and output carry bytes, never translated line ends.
void use_binary_standard_streams();

// A console that standard output writes to shows UTF-8 (Windows; elsewhere
// the terminal already does).
void use_utf8_console_output();
