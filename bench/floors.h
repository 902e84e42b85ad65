// The two floors the module is measured against.  Each is a format routine in
// the host's sense, called through standin::call_format exactly as the module
// is, so the host's own cost of a call is the same on both sides.
//
//   copy_floor      blanks the field and copies the value into it (at most
//                   min(width, output_length) bytes): the least any format
//                   routine writes.
//   required_floor  the copy floor plus the setting queries the module must
//                   make for the value, through the host's service directory
//                   with the group mark, as the module makes them: one for the
//                   call, one for the table and two (SETTING_DBCS, then
//                   SETTING_DBCS_TYPE) for each segmentation call.
#pragma once

#include <cstdint>

namespace floors {

// The host context whose directory required_floor calls through.
void keep_context(void *host_context);

// The number of segmentation calls the module makes for the next value
// required_floor is called with, on this thread.
void set_segmentation_calls(int32_t count);

int32_t copy_floor(void *format_call);
int32_t required_floor(void *format_call);

}  // namespace floors
