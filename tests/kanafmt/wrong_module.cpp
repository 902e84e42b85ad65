// The module with its $KANA wrapped (the linker's --wrap), as a damaged
// copy behaves, for kanafmt's known-answer check and the watch on its calls:
//   WRONG_ANSWER  spells every ﾆｬ NYI, the rest right;
//   NO_ANSWER     never returns for a value that holds the bytes HANG, nor
//                 for Shift-JIS ｷｬ in a field longer than the most the value
//                 can become (a call the host may make and kanafmt's run
//                 never does); every other value right;
//   LIBRARY_FAULT faults inside the C library's memcpy, called with a null
//                 source, for a value that holds the bytes FAULT, and
//                 meets an int3 (a byte of code changed to CC) for one that
//                 holds TRAP.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kana/kana_format.h"

extern "C" int32_t __real__Z11kana_formatP11format_call(format_call *call);

#if defined(NO_ANSWER) || defined(LIBRARY_FAULT)
namespace {

std::string_view scanned(const format_call *call)
{
    const int32_t n = call->width < call->input_length ? call->width : call->input_length;
    return n > 0 ? std::string_view(reinterpret_cast<const char *>(call->input), static_cast<size_t>(n))
                 : std::string_view();
}

#if defined(NO_ANSWER)
[[noreturn]] void spin()
{
    static volatile int forever = 1;
    while (forever != 0) {
    }
    __builtin_unreachable();
}
#endif

}  // namespace
#endif

extern "C" int32_t __wrap__Z11kana_formatP11format_call(format_call *call)
{
#if defined(NO_ANSWER)
    const std::string_view value = scanned(call);
    if (value.find("HANG") != std::string_view::npos)
        spin();
    if (value.find("\xB7\xAC") != std::string_view::npos &&
        static_cast<int64_t>(call->output_length) > 3 * static_cast<int64_t>(call->input_length))
        spin();
#endif
#if defined(LIBRARY_FAULT)
    if (scanned(call).find("FAULT") != std::string_view::npos) {
        // Through a pointer the compiler cannot see, so that the call stays
        // one into the library.
        static void *(*volatile copy)(void *, const void *, size_t) = std::memcpy;
        static const void *volatile nowhere = nullptr;
        copy(call->output, nowhere, 4);
    }
    if (scanned(call).find("TRAP") != std::string_view::npos)
        __asm__ volatile("int3");
#endif
    const int32_t returned = __real__Z11kana_formatP11format_call(call);
#if defined(WRONG_ANSWER)
    const int32_t room = call->output_length < call->width ? call->output_length : call->width;
    for (int32_t i = 0; i + 3 <= room; i++)
        if (std::memcmp(call->output + i, "NYA", 3) == 0)
            call->output[i + 2] = 'I';
#endif
    return returned;
}
