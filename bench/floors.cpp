#include "floors.h"

#include <atomic>
#include <cstring>

#include "host/host.h"
#include "standin/standin_module.h"

namespace floors {
namespace {

// Where call_with_queries puts the number of queries: the host's own bytes
// after the width.
constexpr size_t CALL_QUERIES = standin::CALL_WIDTH + 4;
static_assert(CALL_QUERIES + 4 <= standin::CALL_INPUT);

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

void keep_context(void *context)
{
    host_context_kept.store(static_cast<host_context *>(context), std::memory_order_release);
}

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
    const auto count = standin::read_at<int32_t>(call, CALL_QUERIES);
    read(host_setting_int(SETTING_DBCS_TYPE));
    read(host_setting_int(SETTING_DBCS_TYPE));
    for (int32_t k = 2; k < count; k += 2) {
        read(host_setting_byte(SETTING_DBCS));
        read(host_setting_int(SETTING_DBCS_TYPE));
    }
    std::memcpy(call + standin::CALL_RESULT_LENGTH, &n, 4);
    return 0;
}

int32_t call_with_queries(int32_t queries, int32_t width, const void *input, int32_t input_length,
                          void *output, int32_t output_length, int32_t *result_length)
{
    alignas(8) uint8_t call[standin::CALL_SIZE + 8];
    std::memset(call, 0xCC, sizeof call);
    standin::lay_out_call(call, width, input, input_length, output, output_length);
    std::memcpy(call + CALL_QUERIES, &queries, 4);
    // Through a pointer the compiler cannot follow, as the module is called.
    standin::format_function volatile floor = required_floor;
    const int32_t returned = floor(call);
    std::memcpy(result_length, call + standin::CALL_RESULT_LENGTH, 4);
    return returned;
}

}  // namespace floors
