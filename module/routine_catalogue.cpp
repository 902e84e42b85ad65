// The routine catalogue.  The routines are constant data; the catalogue only
// allocates a list in host memory, copies into it and returns it.
#include "module/routine_catalogue.h"

#include <cstring>

#include "host/host.h"
#include "kana/kana_format.h"
#include "module/records.h"

namespace {

constinit const routine_info routines[] = {
    {.name = "$KANA", .value_a = 1, .value_b = 200, .value_c = 8, .zero = {}},
};

constinit const format_routine routine_entries[] = {
    kana_format,
};

constexpr int32_t ROUTINE_COUNT = sizeof routines / sizeof routines[0];
static_assert(sizeof routine_entries / sizeof routine_entries[0] == ROUTINE_COUNT);

// Builds the list of `kind` for `count` routines in host memory.
void *catalogue_list(int32_t kind, int32_t count, const routine_info *first,
                     const format_routine *entries)
{
    uint64_t bytes;
    if (kind == CATALOGUE_NAMES)
        bytes = NAME_LIST_SIZE;
    else if (kind == CATALOGUE_ROUTINES)
        bytes = static_cast<uint32_t>(ROUTINE_LIST_ENTRIES) + 8u * static_cast<uint32_t>(count);
    else
        return nullptr;

    auto *list = static_cast<uint8_t *>(host_alloc(bytes));
    if (list == nullptr) {
        host_error(ERR_ALLOC_FAILED);
        return nullptr;
    }
    if (kind == CATALOGUE_NAMES) {
        std::memcpy(list + NAME_LIST_COUNT, &count, sizeof count);
        std::memcpy(list + NAME_LIST_INFO, &first, sizeof first);
    } else {
        std::memcpy(list + ROUTINE_LIST_ENTRIES, entries, 8 * static_cast<size_t>(count));
    }
    return list;
}

}  // namespace

void *routine_catalogue(int32_t kind)
{
    return catalogue_list(kind, ROUTINE_COUNT, routines, routine_entries);
}
