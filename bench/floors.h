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
//                   for the value (call_with_queries hands it their number:
//                   one for the call, one for the table, two for each
//                   segmentation call), each made by the module's own
//                   host layer (host/host.h, compiled into this program with
//                   its own kept context): the kept context, the group mark,
//                   the directory entry, a cleared 8-byte cell, the answer
//                   read.  No module that asks what it must can do less.
#pragma once

#include <cstdint>

namespace floors {

// The host context whose directory required_floor calls through.
void keep_context(void *context);

int32_t copy_floor(void *format_call);
int32_t required_floor(void *format_call);

// Calls required_floor as standin::call_format calls a routine (the call
// block laid out the same way, the routine called through a pointer), with
// `queries`, the number of setting queries the module makes for the value
// (2 + 2 x its segmentation calls), in the host's own four bytes at offset 4
// of the call block, where the floor reads it.  So each thread's floor has
// its number without thread-local storage, which mingw-w64 emulates with a
// call on every access (about 10 ns) that the module does not make.  Its
// name leaves out "required_floor": bench/run's callgrind counts what runs
// inside *required_floor*, and a caller of that name would switch it off.
int32_t call_with_queries(int32_t queries, int32_t width, const void *input, int32_t input_length,
                          void *output, int32_t output_length, int32_t *result_length);

}  // namespace floors
