// The system's own words for why a call failed, as a sentence in UTF-8: on
// Windows the text FormatMessage gives for the error code (never the bare
// number), elsewhere strerror.
#pragma once

#include <string>

namespace standin {

// The error of the system call that has just failed: on Windows
// GetLastError() when it holds one, else the C library's `errno_value`.
// Call it before anything else can change the last error.
std::string last_error_text(int errno_value);

#if defined(_WIN32)
// The text of Windows error `code`, with the code after it: "The specified
// module could not be found (error 126)".
std::string windows_error_text(unsigned long code);
#endif

}  // namespace standin
