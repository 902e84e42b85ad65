// A module that loads and has both exports, and then crashes: in mcn_main
// (CRASH_IN_MAIN), or as it is unloaded (CRASH_AT_UNLOAD, after an
// mcn_main that gives a block of zeros).  kanafmt must say so and go on
// with its report or its message, not die with it.
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define CRASH_EXPORT extern "C" __declspec(dllexport)
#else
#define CRASH_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

alignas(8) uint8_t image[336];

// A write through an address the compiler cannot see is null.
void crash()
{
    static volatile uintptr_t nowhere = 0;
    *reinterpret_cast<volatile int *>(nowhere) = 1;
}

#if defined(CRASH_AT_UNLOAD)
struct at_unload {
    ~at_unload() { crash(); }
} unload;
#endif

}  // namespace

CRASH_EXPORT void *mcn_main(void *, uint64_t)
{
#if defined(CRASH_IN_MAIN)
    crash();
#endif
    return image;
}

CRASH_EXPORT int32_t tkvercn1(void *buffer)
{
    std::memset(buffer, 0, 208);
    return 0;
}
