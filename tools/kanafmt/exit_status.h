// kanafmt's exit statuses, each with the words that --help, the man page
// and the guide give it.
#pragma once

enum exit_status : int {
    EXIT_DONE = 0,
    EXIT_DATA = 1,   // a data error, an unreadable input, an output that cannot be written, a bad module
    EXIT_USAGE = 2,  // a usage error: nothing was read
};

struct exit_status_meaning {
    exit_status status;
    const char *meaning;
};

inline constexpr exit_status_meaning EXIT_STATUSES[] = {
    {EXIT_DONE, "done"},
    {EXIT_DATA, "a data error (reported with its file and line) or an output that cannot be written"},
    {EXIT_USAGE, "a usage error"},
};
static_assert(EXIT_STATUSES[EXIT_DONE].status == EXIT_DONE && EXIT_STATUSES[EXIT_DATA].status == EXIT_DATA &&
              EXIT_STATUSES[EXIT_USAGE].status == EXIT_USAGE);
