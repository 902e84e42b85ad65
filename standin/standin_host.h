// A stand-in for the host application, written from what the module expects
// of its host: a host_context with a service directory of 64 groups of 32
// slots, group marks, an allocator, settings kept per thread, and a record of
// every service call.
//
// Service conventions, the setting ids and the encodings are the ones the
// module declares in host/host.h:
//   alloc(allocator_object, bytes, flags)
//   host_error(code, zero, group, slot)          group 39, slot 4
//   host_get_setting(cell, id, group, slot)      group 4, slot 19
// Every other slot holds an entry that records an unexpected call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/host.h"

namespace standin {

inline constexpr int GROUP_COUNT = 64;
inline constexpr int SLOT_COUNT = 32;

// Byte the allocator fills every new block with, so that a test sees which
// bytes the module wrote.
inline constexpr uint8_t ALLOC_FILL = 0xA5;

// The offsets of the host_context fields the module reads.
inline constexpr size_t CONTEXT_SERVICES = 0;
inline constexpr size_t CONTEXT_GROUP_MARKS = 8;
inline constexpr size_t CONTEXT_ALLOCATOR = 80;
inline constexpr size_t CONTEXT_SIZE = 96;

enum class call_kind { setting, error, alloc, unexpected };

struct call_record {
    call_kind kind;
    int32_t group;  // as passed by the caller (alloc: -1)
    int32_t slot;
    int64_t first;   // setting: id; error: code; alloc: bytes
    int64_t second;  // error: the second argument; alloc: flags
};

// The settings of the calling thread, as the host answers them.  A fresh
// thread has double-byte mode on and Shift-JIS.
struct thread_settings {
    uint8_t dbcs = 1;
    int32_t dbcs_type = DBCS_TYPE_SJIS;
    bool answer = true;  // false: the host leaves the cell as it is
};
thread_settings &settings();
void set_dbcs(uint8_t value);
void set_dbcs_type(int32_t value);
inline void set_encoding(kana_encoding e) { set_dbcs_type(dbcs_type_of(e)); }

class host {
public:
    host();
    ~host();
    host(const host &) = delete;
    host &operator=(const host &) = delete;

    // The host_context to hand to mcn_main.
    void *context() { return context_bytes_; }

    uint8_t mark(int group) const { return marks_[group]; }
    void clear_marks();

    // Replaces the entry in one slot of this host's directory.
    void set_service(int group, int slot, void *entry);
    void *service(int group, int slot) const { return slots_[group][slot]; }

    // While set, every allocation fails (returns null).
    void fail_allocations(bool fail) { fail_allocations_ = fail; }

    // Calls are recorded unless turned off (benchmarks turn it off).  With
    // recording off the setting service (unless replaced by set_service)
    // only answers from the thread's settings.  Not to be called while the
    // module runs on other threads.
    void record_calls(bool on);
    bool recording() const { return recording_; }
    std::vector<call_record> calls() const;

    // With recording off: every thread's queries are answered from `s`, as
    // a host whose threads all have the same settings answers them, with
    // no state of the calling thread read (kanafmt's workers, which all
    // format with one encoding).  record_calls() goes back to the threads'
    // own settings.  Not to be called while the module runs.
    void answer_every_thread(const thread_settings &s);
    size_t count(call_kind kind) const;
    void clear_calls();

    // Used by the service entries.
    void record(const call_record &call);
    void *allocate(uint64_t bytes, uint32_t flags);

private:
    struct allocator_object {
        void *alloc;  // the allocation function: the field the module reads
        host *owner;
    };

    alignas(8) uint8_t context_bytes_[CONTEXT_SIZE];
    void *slots_[GROUP_COUNT][SLOT_COUNT];
    void *groups_[GROUP_COUNT];
    uint8_t marks_[GROUP_COUNT];
    allocator_object allocator_;
    std::atomic<bool> fail_allocations_{false};
    std::atomic<bool> recording_{true};
    mutable std::mutex mutex_;
    std::vector<call_record> calls_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// The host whose services answer: the one constructed last and still alive.
host *current_host();

}  // namespace standin
