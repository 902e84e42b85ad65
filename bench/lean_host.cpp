/*
 * Builds a host context whose directory leads to one working service, the setting getter, and to
 * an abort from every other slot. The context points at arrays inside the same object, so the host
 * must outlive the calls made through it. The answers are shared by all hosts, and a contestant's
 * prepare step sets them before its pass.
 */
#include "lean_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/standin_host.h"

namespace lean {
namespace {

uint8_t answer_dbcs = 1;
int32_t answer_dbcs_type = DBCS_TYPE_SJIS;

// The getter: the answer into the cell, one byte for SETTING_DBCS and four
// for SETTING_DBCS_TYPE, nothing for another id.
void get_setting(void *cell, int32_t id, int32_t, int32_t)
{
    if (id == SETTING_DBCS)
        std::memcpy(cell, &answer_dbcs, 1);
    else if (id == SETTING_DBCS_TYPE)
        std::memcpy(cell, &answer_dbcs_type, 4);
}

[[noreturn]] void unserved()
{
    std::fprintf(stderr, "lean host: a service other than the setting getter was called\n");
    std::abort();
}

void *unserved_alloc(void *, uint64_t, uint32_t) { unserved(); }

}  // namespace

void answer(uint8_t dbcs, int32_t dbcs_type)
{
    answer_dbcs = dbcs;
    answer_dbcs_type = dbcs_type;
}

host::host()
{
    static_assert(sizeof(slots_) / sizeof(slots_[0]) == standin::GROUP_COUNT &&
                  sizeof(slots_[0]) / sizeof(void *) == standin::SLOT_COUNT);
    static_assert(sizeof(context_bytes_) == standin::CONTEXT_SIZE);
    for (int g = 0; g < standin::GROUP_COUNT; g++) {
        // Every slot gets the aborting function first; the getter must be stored after this loop
        // or it would be overwritten.
        for (int s = 0; s < standin::SLOT_COUNT; s++)
            slots_[g][s] = reinterpret_cast<void *>(&unserved);
        groups_[g] = slots_[g];
    }
    slots_[HOST_GROUP_SETTINGS][HOST_SLOT_GET_SETTING] = reinterpret_cast<void *>(&get_setting);
    std::memset(marks_, 0, sizeof marks_);
    allocator_ = {reinterpret_cast<void *>(&unserved_alloc)};

    // Bytes outside the three pointers stay CC, so reading another context field does not yield a
    // plausible zero.
    std::memset(context_bytes_, 0xCC, sizeof context_bytes_);
    void *services = groups_;
    void *marks = marks_;
    void *allocator = &allocator_;
    std::memcpy(context_bytes_ + standin::CONTEXT_SERVICES, &services, 8);
    std::memcpy(context_bytes_ + standin::CONTEXT_GROUP_MARKS, &marks, 8);
    std::memcpy(context_bytes_ + standin::CONTEXT_ALLOCATOR, &allocator, 8);
}

contestant contestant_on(const std::string &name, int32_t dbcs_type, const corpus &values,
                         std::function<void()> pass)
{
    contestant c;
    c.name = name;
    c.prepare = [dbcs_type] { answer(1, dbcs_type); };
    c.pass = std::move(pass);
    c.values = values.values.size();
    c.bytes = values.bytes;
    return c;
}

}  // namespace lean
