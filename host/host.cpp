// The thin layer between the module and its host: the kept context, the call
// through the service directory, and the three services.
#include "host/host.h"

#include <atomic>
#include <cstring>

namespace {

// The only module-wide mutable value.  mcn_main may run again on another
// thread, so the pointer is atomic; on x86-64 both orders are plain moves.
constinit std::atomic<host_context *> kept_context{nullptr};

// Marks the group as used, then returns entry `slot` of group table `group`.
// Every thread passes here on every service call, so the mark is stored only
// when it is not already 1: a store per call would keep the cache line of the
// marks bouncing between cores.  The host sees the same byte either way.
void *directory_entry(int32_t group, int32_t slot)
{
    host_context *context = kept_context.load(std::memory_order_acquire);
    std::atomic_ref<uint8_t> mark(context->group_marks[group]);
    if (mark.load(std::memory_order_relaxed) != 1)
        mark.store(1, std::memory_order_relaxed);
    return context->services[group][slot];
}

}  // namespace

void host_keep_context(host_context *context)
{
    kept_context.store(context, std::memory_order_release);
}

host_context *host_kept_context()
{
    return kept_context.load(std::memory_order_acquire);
}

void *host_alloc(uint64_t bytes)
{
    host_allocator *allocator = host_kept_context()->allocator;
    return allocator->alloc(allocator, bytes, HOST_ALLOC_FLAGS);
}

void host_error(int32_t code)
{
    auto service = reinterpret_cast<host_error_function>(
        directory_entry(HOST_GROUP_ERRORS, HOST_SLOT_ERROR));
    service(code, 0, HOST_GROUP_ERRORS, HOST_SLOT_ERROR);
}

void host_get_setting(void *cell, int32_t id)
{
    auto service = reinterpret_cast<host_get_setting_function>(
        directory_entry(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING));
    service(cell, id, HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING);
}

uint8_t host_setting_byte(int32_t id)
{
    uint8_t cell[8] = {};
    host_get_setting(cell, id);
    return cell[0];
}

int32_t host_setting_int(int32_t id)
{
    uint8_t cell[8] = {};
    host_get_setting(cell, id);
    int32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}
