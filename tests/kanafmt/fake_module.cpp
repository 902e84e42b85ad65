// A module that loads and has both exports but is not sound: its image
// information block has a wrong marker and its catalogue offers no $KANA.
// kanafmt must refuse it with a clear message rather than crash.
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct alignas(8) fake_image {
    uint8_t bytes[336];
};

alignas(8) uint8_t routine_info[64] = {'$', 'R', 'O', 'M', 'A', 'J', 'I'};
alignas(8) uint8_t names[16];
alignas(8) uint8_t routines[16];
alignas(8) uint8_t descriptor[48];
fake_image image;

int32_t no_format(void *) { return 0; }

void *catalogue(int32_t kind)
{
    if (kind == 1) {
        const int32_t count = 1;
        const void *info = routine_info;
        std::memcpy(names, &count, 4);
        std::memcpy(names + 8, &info, 8);
        return names;
    }
    if (kind == 2) {
        auto entry = &no_format;
        std::memcpy(routines + 8, &entry, 8);
        return routines;
    }
    return nullptr;
}

}  // namespace

FAKE_EXPORT void *mcn_main(void *, uint64_t)
{
    std::memcpy(image.bytes, "NOT_Image_Information=", 22);
    auto cat = &catalogue;
    std::memcpy(descriptor + 24, &cat, 8);
    const void *d = descriptor;
    const void *list = image.bytes + 112;
    std::memcpy(image.bytes + 112, &d, 8);
    std::memcpy(image.bytes + 88, &list, 8);
    return image.bytes;
}

FAKE_EXPORT int32_t tkvercn1(void *buffer)
{
    std::memcpy(buffer, image.bytes + 128, 208);
    return 0;
}
