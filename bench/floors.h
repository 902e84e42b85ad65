// The two floors the module is measured against.  Each is a routine with
// kana_format's signature, called through a function pointer with a
// format_call laid out by standin::call_format, exactly as the benchmarks
// call the module.
//
//   copy_floor      reads the call block, blanks output_length bytes of the
//                   field, copies min(width, input_length, output_length)
//                   bytes of the value, stores result_length and returns 0:
//                   the least any format routine does.
//   required_floor  the copy floor plus the setting queries the module makes
//                   for the value (set_queries hands it their number
//                   beforehand: one for the call, one for the table, two for
//                   each segmentation call), each made by the module's own
//                   host layer (host/host.h, compiled into this program with
//                   its own kept context): the kept context, the group mark,
//                   the directory entry, a cleared 8-byte cell, the answer
//                   read.  No module that asks what it must can do less.
#pragma once

#include <cstdint>

namespace floors {

// The host context whose directory required_floor calls through.
void keep_context(void *context);

// The number of setting queries the module makes for the next value
// required_floor is called with, on this thread: 2 + 2 x its segmentation
// calls.
void set_queries(int32_t count);

int32_t copy_floor(void *format_call);
int32_t required_floor(void *format_call);

}  // namespace floors
