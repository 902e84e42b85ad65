// Memory fenced by inaccessible pages, so that a read or write one byte
// outside the bytes handed out stops the program instead of passing
// unnoticed.
//
//   [ no access | capacity bytes, read and write | no access ]
//
// ending_at_guard(n) gives n bytes whose end is the first byte of the page
// after them; starting_at_guard() gives the bytes right after the page
// before them.  One region serves any number of placements.
//
// A fault ends the test program with a failing status on every platform;
// test_main.cpp sees to that under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class guarded_memory {
public:
    explicit guarded_memory(size_t capacity)
    {
        page_ = page_size();
        capacity_ = (capacity + page_ - 1) / page_ * page_;
        if (capacity_ == 0)
            capacity_ = page_;
        total_ = capacity_ + 2 * page_;
#if defined(_WIN32)
        base_ = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        DWORD old;
        if (base_ == nullptr || !VirtualProtect(base_ + page_, capacity_, PAGE_READWRITE, &old))
            std::abort();
#else
        void *p = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        base_ = static_cast<uint8_t *>(p);
        if (mprotect(base_ + page_, capacity_, PROT_READ | PROT_WRITE) != 0)
            std::abort();
#endif
    }

    ~guarded_memory()
    {
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, total_);
#endif
    }

    guarded_memory(const guarded_memory &) = delete;
    guarded_memory &operator=(const guarded_memory &) = delete;

    size_t capacity() const { return capacity_; }
    uint8_t *begin() const { return base_ + page_; }
    uint8_t *end() const { return base_ + page_ + capacity_; }

    // `size` bytes (at most capacity()) ending where the page after them begins.
    uint8_t *ending_at_guard(size_t size) const
    {
        if (size > capacity_)
            std::abort();
        return end() - size;
    }

    // Copies `size` bytes so that they end where the page after them begins;
    // returns where they start.
    const uint8_t *place(const void *bytes, size_t size) const
    {
        uint8_t *start = ending_at_guard(size);
        std::memcpy(start, bytes, size);
        return start;
    }

    // Bytes beginning where the page before them ends.
    uint8_t *starting_at_guard() const { return begin(); }

    // Makes all the bytes read-only, so that a write to any of them stops
    // the program too, or readable and writable again.
    void set_read_only(bool read_only) const
    {
#if defined(_WIN32)
        DWORD old;
        if (!VirtualProtect(begin(), capacity_, read_only ? PAGE_READONLY : PAGE_READWRITE, &old))
            std::abort();
#else
        if (mprotect(begin(), capacity_, read_only ? PROT_READ : PROT_READ | PROT_WRITE) != 0)
            std::abort();
#endif
    }

private:
    static size_t page_size()
    {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

    uint8_t *base_ = nullptr;
    size_t page_ = 0;
    size_t capacity_ = 0;
    size_t total_ = 0;
};
