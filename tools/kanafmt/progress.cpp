/*
 * Redraws one status line in place on standard error, at most four times a second, until it is
 * blanked.
 */
#include "tools/kanafmt/progress.h"

#include <cinttypes>
#include <cstdio>

void progress::update(uint64_t values, uint64_t bytes, bool every)
{
    // Without `every`, only multiples of 1024 reach the clock: 2048 does, 2049 does not.
    if (!on_ || (!every && (values & 1023) != 0))
        return;
    const auto now = clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250))
        return;
    last_ = now;
    // At least 1 here, so the rate's division is sound.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::fprintf(stderr, "\rkanafmt: %" PRIu64 " values, %.1f MB, %.1f MB/s   ", values, mb, mb / seconds);
    std::fflush(stderr);
    shown_ = true;
}

void progress::finish()
{
    if (shown_)
        std::fprintf(stderr, "\r%60s\r", "");
    // A second call then prints nothing.
    shown_ = false;
}
