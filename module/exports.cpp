// The module's entries: the two exports and, on Windows, the load entry.
#include "module/exports.h"

#include <cstring>

#include "host/host.h"
#include "module/records.h"

void *mcn_main(void *host, uint64_t)
{
    host_keep_context(static_cast<host_context *>(host));
    return const_cast<image_information *>(&image_information_block);
}

int32_t tkvercn1(void *buffer)
{
    std::memcpy(buffer, &image_information_block.version_info, sizeof(version_record));
    return 0;
}

#if defined(_WIN32)
// The library's entry point, called by the loader for every attach and
// detach.  Nothing in the module needs set-up, so it only reports success;
// no language runtime is started.
extern "C" int __stdcall module_load_entry(void *, uint32_t, void *)
{
    return 1;
}
#endif
