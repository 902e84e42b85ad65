// The thin layer between the module and its host: keeping the context, and
// the services that are not called per value (host.h holds the setting
// queries and the call through the directory).
#include "host/host.h"

void host_keep_context(host_context *context)
{
    host_context_kept.store(context, std::memory_order_release);
}

void *host_alloc(uint64_t bytes)
{
    host_allocator *allocator = host_context_kept.load(std::memory_order_acquire)->allocator;
    return allocator->alloc(allocator, bytes, HOST_ALLOC_FLAGS);
}

void host_error(int32_t code)
{
    auto service = reinterpret_cast<host_error_function>(
        host_directory_entry(HOST_GROUP_ERRORS, HOST_SLOT_ERROR));
    service(code, 0, HOST_GROUP_ERRORS, HOST_SLOT_ERROR);
}
