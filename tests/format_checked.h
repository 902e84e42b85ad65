// $KANA called as the host calls it, every call checked: a failure for each
// byte of the call block or the input that the routine changed and does not
// own (support/format_check.h).  The tests call the routine through this
// alone.
#pragma once

#include <gtest/gtest.h>

#include "support/format_check.h"

inline int32_t format_checked(standin::format_function format, int32_t width, const void *input,
                              int32_t input_length, void *output, int32_t output_length,
                              int32_t *result_length)
{
    const format_outcome outcome =
        call_format_checked(format, width, input, input_length, output, output_length);
    EXPECT_EQ(outcome.changes, "") << "width " << width << ", input_length " << input_length
                                   << ", output_length " << output_length;
    *result_length = outcome.result_length;
    return outcome.returned;
}
