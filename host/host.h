// The host as the module sees it.
//
// The host hands a host_context to mcn_main; the module keeps it for as long
// as it stays loaded and reaches every host service through it.  Only three
// fields of the context are read: the service directory, the group marks and
// the allocator object.
//
// Calling conventions (the platform's native ABI for every call):
//
//   allocation function, the first field of the allocator object:
//       void *alloc(void *allocator_object, uint64_t bytes, uint32_t flags)
//       returns a block of at least `bytes` bytes, or null on failure.
//
//   directory services, entry `slot` of group table `group`: called with the
//   caller's own arguments followed by two int32_t, the group and the slot:
//       void host_error(int32_t code, int64_t zero, int32_t group, int32_t slot)
//           group 39, slot 4
//       void host_get_setting(void *cell, int32_t id, int32_t group, int32_t slot)
//           group 4, slot 19
//   Before every directory call the module stores 1 into byte `group` of the
//   group marks.  host_alloc bypasses the directory and sets no mark.
//
//   settings: the host writes one byte into the cell for SETTING_DBCS and four
//   bytes (a little-endian int32_t) for SETTING_DBCS_TYPE.  The module always
//   passes an 8-byte cell cleared to zero, so an id the host does not fill
//   reads as 0: Shift-JIS, double-byte mode off.
//
// Settings are asked for anew on every use and never cached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr int32_t SETTING_DBCS = 7;        // byte: 1 = double-byte mode on
inline constexpr int32_t SETTING_DBCS_TYPE = 10;  // int32_t: one of DBCS_TYPE_*

inline constexpr int32_t DBCS_TYPE_SJIS = 0;  // also every value not listed here
inline constexpr int32_t DBCS_TYPE_EBCDIC = 1;
inline constexpr int32_t DBCS_TYPE_EUC = 2;

// The three encodings of the katakana, each standing for the SETTING_DBCS_TYPE
// value that selects it: the one name of each, for the module below this
// layer and for the host's side (the stand-in host, kanafmt, the tests and
// the benchmarks).
enum class kana_encoding : int32_t {
    sjis = DBCS_TYPE_SJIS,
    ebcdic = DBCS_TYPE_EBCDIC,
    euc_jp = DBCS_TYPE_EUC,
};

// The SETTING_DBCS_TYPE value that selects `e`.
constexpr int32_t dbcs_type_of(kana_encoding e)
{
    return static_cast<int32_t>(e);
}

// The encoding an answer to SETTING_DBCS_TYPE selects: 1 EBCDIC, 2 EUC-JP,
// any other value Shift-JIS.  The one place where an answer becomes an
// encoding.
constexpr kana_encoding encoding_of_dbcs_type(int32_t dbcs_type)
{
    // 1 and 2 stand for themselves; written as one unsigned comparison, so
    // that a test of the result against one encoding is at most one
    // comparison of the answer.
    static_assert(DBCS_TYPE_EBCDIC == 1 && DBCS_TYPE_EUC == 2 && DBCS_TYPE_SJIS == 0);
    return static_cast<uint32_t>(dbcs_type) - 1u <= 1u ? static_cast<kana_encoding>(dbcs_type)
                                                       : kana_encoding::sjis;
}

inline constexpr uint32_t HOST_ALLOC_FLAGS = 0x2006;
inline constexpr int32_t ERR_ALLOC_FAILED = 1016;

inline constexpr int32_t HOST_GROUP_SETTINGS = 4;
inline constexpr int32_t HOST_SLOT_GET_SETTING = 19;
inline constexpr int32_t HOST_GROUP_ERRORS = 39;
inline constexpr int32_t HOST_SLOT_ERROR = 4;

using host_alloc_function = void *(*)(void *allocator_object, uint64_t bytes, uint32_t flags);
using host_error_function = void (*)(int32_t code, int64_t zero, int32_t group, int32_t slot);
using host_get_setting_function = void (*)(void *cell, int32_t id, int32_t group, int32_t slot);

// The allocator object: only its first field is the module's business.
struct host_allocator {
    host_alloc_function alloc;
};

// host_context, as far as the module reads it.
//
//   offset  width  field
//        0      8  services     group tables, indexed by group number; each an
//                               array of service entry addresses by slot number
//        8      8  group_marks  one byte per group number
//       16     64  (the host's)
//       80      8  allocator    the allocator object
struct host_context {
    void *const *const *services;
    uint8_t *group_marks;
    uint8_t host_private[64];
    host_allocator *allocator;
};
static_assert(offsetof(host_context, services) == 0);
static_assert(offsetof(host_context, group_marks) == 8);
static_assert(offsetof(host_context, allocator) == 80);
static_assert(sizeof(host_context) == 88);

// The kept context, the only module-wide mutable value: written by mcn_main
// through host_keep_context, read by every service call.  mcn_main may run
// again on another thread, so the pointer is atomic; on x86-64 both orders
// are plain moves.  It stands here, with the setting queries below, so that
// the format routine compiles the queries in place (about 28 ns a value less
// on the Shift-JIS corpus).
void host_keep_context(host_context *context);
inline constinit std::atomic<host_context *> host_context_kept{nullptr};

// Marks the group as used, then returns entry `slot` of group table `group`.
// Every thread passes here on every service call, so the mark is stored only
// when it is not already 1: a store per call would keep the cache line of the
// marks bouncing between cores.  The host sees the same byte either way.
inline void *host_directory_entry(int32_t group, int32_t slot)
{
    host_context *context = host_context_kept.load(std::memory_order_acquire);
    std::atomic_ref<uint8_t> mark(context->group_marks[group]);
    if (mark.load(std::memory_order_relaxed) != 1)
        mark.store(1, std::memory_order_relaxed);
    return context->services[group][slot];
}

// The three services.
void *host_alloc(uint64_t bytes);
void host_error(int32_t code);

inline void host_get_setting(void *cell, int32_t id)
{
    auto service = reinterpret_cast<host_get_setting_function>(
        host_directory_entry(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING));
    service(cell, id, HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING);
}

// One query of a setting, read as its cell says: SETTING_DBCS as one byte,
// SETTING_DBCS_TYPE as an int32_t.
inline uint8_t host_setting_byte(int32_t id)
{
    uint8_t cell[8] = {};
    host_get_setting(cell, id);
    return cell[0];
}

inline int32_t host_setting_int(int32_t id)
{
    uint8_t cell[8] = {};
    host_get_setting(cell, id);
    int32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}
