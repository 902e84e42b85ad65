#include "standin/standin_host.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#endif

namespace standin {
namespace {

std::atomic<host *> current{nullptr};
thread_local thread_settings thread_state;

#if defined(_WIN32)
// mingw-w64's GCC emulates thread_local: every access is a call
// (__emutls_get_address), about 10 ns, and a setting query would pay it on
// every step of a value.  So each thread's settings are reached through a
// slot of Windows' own thread-local storage as well, read from the thread's
// environment block, which costs a load: the slot holds the address of the
// thread's thread_state, put there on the thread's first use of settings().
const DWORD settings_slot = TlsAlloc();

thread_settings &own_settings()
{
    thread_settings *s = &thread_state;
    TlsSetValue(settings_slot, s);
    return *s;
}

// The calling thread's value of a slot below TLS_MINIMUM_AVAILABLE, where
// the environment block (at gs:0 on x64) holds it.
inline void *slot_value(DWORD slot)
{
    void *v;
    const uintptr_t at = offsetof(TEB, TlsSlots) + slot * sizeof(void *);
    __asm__ volatile("movq %%gs:(%1), %0" : "=r"(v) : "r"(at));
    return v;
}

// The calling thread's settings once it has used settings(), else null
// (and null always when the slot lies beyond the environment block's own).
inline const thread_settings *known_settings()
{
    return settings_slot < TLS_MINIMUM_AVAILABLE ? static_cast<const thread_settings *>(slot_value(settings_slot))
                                                 : nullptr;
}
#else
thread_settings &own_settings() { return thread_state; }
inline const thread_settings *known_settings() { return &thread_state; }
#endif

void record(call_kind kind, int32_t group, int32_t slot, int64_t first, int64_t second)
{
    if (host *h = current.load(std::memory_order_acquire))
        h->record({kind, group, slot, first, second});
}

// Fills the cell from `s`: one byte for SETTING_DBCS, four for
// SETTING_DBCS_TYPE, nothing for another id.
inline void answer_from(const thread_settings &s, void *cell, int32_t id)
{
    if (!s.answer)
        return;
    if (id == SETTING_DBCS)
        std::memcpy(cell, &s.dbcs, 1);
    else if (id == SETTING_DBCS_TYPE)
        std::memcpy(cell, &s.dbcs_type, 4);
}

// The answer from the settings of a thread that known_settings() does not
// know yet.
[[gnu::noinline, gnu::cold]] void answer_first(void *cell, int32_t id)
{
    answer_from(own_settings(), cell, id);
}

// Fills the cell from the calling thread's settings.
inline void answer_setting(void *cell, int32_t id)
{
    const thread_settings *known = known_settings();
    if (known == nullptr)
        return answer_first(cell, id);  // a call in tail position: nothing kept around it
    answer_from(*known, cell, id);
}

// What answer_every_thread() gave.
thread_settings every_thread;

void get_setting(void *cell, int32_t id, int32_t group, int32_t slot)
{
    record(call_kind::setting, group, slot, id, 0);
    answer_setting(cell, id);
}

// The same answer with no record, for a host whose recording is off: the
// query costs only the thread's settings, as in a host that keeps no records
// (about 25 ns and 300 instructions a value less on the Shift-JIS corpus).
void get_setting_quiet(void *cell, int32_t id, int32_t, int32_t)
{
    answer_setting(cell, id);
}

// The answer of a host whose threads all have the same settings, which
// answer: the same cost as the benchmarks' lean host.
void get_setting_alike(void *cell, int32_t id, int32_t, int32_t)
{
    if (id == SETTING_DBCS)
        std::memcpy(cell, &every_thread.dbcs, 1);
    else if (id == SETTING_DBCS_TYPE)
        std::memcpy(cell, &every_thread.dbcs_type, 4);
}

// Settings that do not answer: the cell stays as it is.
void get_setting_unanswered(void *, int32_t, int32_t, int32_t) {}

void report_error(int32_t code, int64_t zero, int32_t group, int32_t slot)
{
    record(call_kind::error, group, slot, code, zero);
}

void *alloc(void *allocator_object, uint64_t bytes, uint32_t flags)
{
    // The allocator object begins with this function; the owner follows it.
    host *owner;
    std::memcpy(&owner, static_cast<uint8_t *>(allocator_object) + sizeof(void *), sizeof owner);
    return owner->allocate(bytes, flags);
}

// One entry per slot, so that an unexpected call says where it went.
template <int Group, int Slot>
void unexpected()
{
    record(call_kind::unexpected, Group, Slot, 0, 0);
}

template <int... I>
constexpr auto unexpected_entries(std::integer_sequence<int, I...>)
{
    using entry = void (*)();
    return std::array<entry, sizeof...(I)>{&unexpected<I / SLOT_COUNT, I % SLOT_COUNT>...};
}

const auto unexpected_table =
    unexpected_entries(std::make_integer_sequence<int, GROUP_COUNT * SLOT_COUNT>{});

}  // namespace

thread_settings &settings() { return own_settings(); }
void set_dbcs(uint8_t value) { own_settings().dbcs = value; }
void set_dbcs_type(int32_t value) { own_settings().dbcs_type = value; }

host *current_host() { return current.load(std::memory_order_acquire); }

host::host()
{
    for (int g = 0; g < GROUP_COUNT; g++) {
        for (int s = 0; s < SLOT_COUNT; s++)
            slots_[g][s] = reinterpret_cast<void *>(unexpected_table[g * SLOT_COUNT + s]);
        groups_[g] = slots_[g];
    }
    slots_[4][19] = reinterpret_cast<void *>(&get_setting);
    slots_[39][4] = reinterpret_cast<void *>(&report_error);
    std::memset(marks_, 0, sizeof marks_);
    allocator_ = {reinterpret_cast<void *>(&alloc), this};

    // The fields the module reads; the rest holds a pattern of the host's.
    std::memset(context_bytes_, 0xCC, sizeof context_bytes_);
    void *services = groups_;
    void *marks = marks_;
    void *allocator = &allocator_;
    std::memcpy(context_bytes_ + CONTEXT_SERVICES, &services, 8);
    std::memcpy(context_bytes_ + CONTEXT_GROUP_MARKS, &marks, 8);
    std::memcpy(context_bytes_ + CONTEXT_ALLOCATOR, &allocator, 8);
    current.store(this, std::memory_order_release);
}

host::~host()
{
    host *self = this;
    current.compare_exchange_strong(self, nullptr);
}

void host::record_calls(bool on)
{
    recording_ = on;
    // The setting entry follows the recording, unless a test put its own there.
    void *&entry = slots_[4][19];
    void *recording = reinterpret_cast<void *>(&get_setting);
    void *quiet = reinterpret_cast<void *>(&get_setting_quiet);
    void *alike = reinterpret_cast<void *>(&get_setting_alike);
    void *unanswered = reinterpret_cast<void *>(&get_setting_unanswered);
    if (entry == recording || entry == quiet || entry == alike || entry == unanswered)
        entry = on ? recording : quiet;
}

void host::answer_every_thread(const thread_settings &s)
{
    every_thread = s;
    void *&entry = slots_[4][19];
    void *quiet = reinterpret_cast<void *>(&get_setting_quiet);
    void *alike = reinterpret_cast<void *>(&get_setting_alike);
    void *unanswered = reinterpret_cast<void *>(&get_setting_unanswered);
    if (entry == quiet || entry == alike || entry == unanswered)
        entry = s.answer ? alike : unanswered;
}

void host::clear_marks() { std::memset(marks_, 0, sizeof marks_); }

void host::set_service(int group, int slot, void *entry) { slots_[group][slot] = entry; }

std::vector<call_record> host::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

size_t host::count(call_kind kind) const
{
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const call_record &c : calls_)
        n += c.kind == kind;
    return n;
}

void host::clear_calls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void host::record(const call_record &call)
{
    if (!recording_)
        return;
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

void *host::allocate(uint64_t bytes, uint32_t flags)
{
    record({call_kind::alloc, -1, -1, static_cast<int64_t>(bytes), flags});
    if (fail_allocations_)
        return nullptr;
    auto block = std::make_unique<uint8_t[]>(bytes);
    std::memset(block.get(), ALLOC_FILL, bytes);
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
    return blocks_.back().get();
}

}  // namespace standin
