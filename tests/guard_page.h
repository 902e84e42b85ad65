// Bytes that end right before a page that cannot be read: a test places its
// input there, and a read one byte past the end faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class guard_page {
public:
    guard_page()
    {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_ == nullptr || !VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old))
            std::abort();
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        base_ = static_cast<uint8_t *>(p);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0)
            std::abort();
#endif
    }
    ~guard_page()
    {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
    }
    guard_page(const guard_page &) = delete;
    guard_page &operator=(const guard_page &) = delete;

    // Copies `size` bytes so that they end at the unreadable page; returns
    // where they start.
    const uint8_t *place(const void *bytes, size_t size)
    {
        uint8_t *start = base_ + page_ - size;
        std::memcpy(start, bytes, size);
        return start;
    }

private:
    size_t page_ = 0;
    uint8_t *base_ = nullptr;
};
