#include "floors.h"

#include <atomic>
#include <cstring>

#include "lean_host.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

namespace floors {
namespace {

using standin::SETTING_DBCS;
using standin::SETTING_DBCS_TYPE;

using get_setting_function = void (*)(void *cell, int32_t id, int32_t group, int32_t slot);

std::atomic<const uint8_t *> kept{nullptr};
thread_local int32_t queries = 0;

// One query, read as the module reads it: SETTING_DBCS as one byte,
// SETTING_DBCS_TYPE as an int32_t.
template <typename T>
T query(int32_t id)
{
    const uint8_t *context = kept.load(std::memory_order_acquire);
    auto marks = standin::read_at<uint8_t *>(context, standin::CONTEXT_GROUP_MARKS);
    std::atomic_ref<uint8_t> mark(marks[lean::GROUP_SETTINGS]);
    if (mark.load(std::memory_order_relaxed) != 1)
        mark.store(1, std::memory_order_relaxed);
    auto services = standin::read_at<void *const *const *>(context, standin::CONTEXT_SERVICES);
    auto service = reinterpret_cast<get_setting_function>(
        services[lean::GROUP_SETTINGS][lean::SLOT_GET_SETTING]);
    uint8_t cell[8] = {};
    service(cell, id, lean::GROUP_SETTINGS, lean::SLOT_GET_SETTING);
    T answer;
    std::memcpy(&answer, cell, sizeof answer);
    return answer;
}

// The answer is read into a register and kept, as the module keeps it.
template <typename T>
void read(T answer)
{
    asm volatile("" : : "r"(answer));
}

// The copy floor's work: reads the call block, blanks the field and copies
// the value into it; returns the bytes copied.
int32_t blank_and_copy(const uint8_t *call)
{
    const auto width = standin::read_at<int32_t>(call, standin::CALL_WIDTH);
    const auto input = standin::read_at<const uint8_t *>(call, standin::CALL_INPUT);
    const auto input_length = standin::read_at<int32_t>(call, standin::CALL_INPUT_LENGTH);
    const auto output = standin::read_at<uint8_t *>(call, standin::CALL_OUTPUT);
    const auto output_length = standin::read_at<int32_t>(call, standin::CALL_OUTPUT_LENGTH);
    const int32_t field = output_length > 0 ? output_length : 0;
    int32_t n = width < input_length ? width : input_length;
    n = n < field ? n : field;
    n = n > 0 ? n : 0;
    std::memset(output, 0x20, static_cast<size_t>(field));
    std::memcpy(output, input, static_cast<size_t>(n));
    return n;
}

}  // namespace

void keep_context(void *host_context)
{
    kept.store(static_cast<const uint8_t *>(host_context), std::memory_order_release);
}

void set_queries(int32_t count) { queries = count; }

int32_t copy_floor(void *format_call)
{
    auto *call = static_cast<uint8_t *>(format_call);
    const int32_t n = blank_and_copy(call);
    std::memcpy(call + standin::CALL_RESULT_LENGTH, &n, 4);
    return 0;
}

int32_t required_floor(void *format_call)
{
    auto *call = static_cast<uint8_t *>(format_call);
    const int32_t n = blank_and_copy(call);
    // The call's encoding and the table's, then both settings for each
    // segmentation call, in the module's order.
    const int32_t count = queries;
    read(query<int32_t>(SETTING_DBCS_TYPE));
    read(query<int32_t>(SETTING_DBCS_TYPE));
    for (int32_t k = 2; k < count; k += 2) {
        read(query<uint8_t>(SETTING_DBCS));
        read(query<int32_t>(SETTING_DBCS_TYPE));
    }
    std::memcpy(call + standin::CALL_RESULT_LENGTH, &n, 4);
    return 0;
}

}  // namespace floors
