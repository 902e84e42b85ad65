#include "floors.h"

#include <atomic>
#include <cstring>

#include "standin/standin_module.h"

namespace floors {
namespace {

constexpr int32_t SETTING_DBCS = 7;
constexpr int32_t SETTING_DBCS_TYPE = 10;
constexpr int32_t GROUP_SETTINGS = 4;
constexpr int32_t SLOT_GET_SETTING = 19;
constexpr size_t CONTEXT_SERVICES = 0;
constexpr size_t CONTEXT_GROUP_MARKS = 8;

using get_setting_function = void (*)(void *cell, int32_t id, int32_t group, int32_t slot);

std::atomic<const uint8_t *> kept{nullptr};
thread_local int32_t segmentation_calls = 0;

// One query as the module's host layer makes it: the kept context, the group
// mark (stored only when it is not 1), the directory entry, a cleared cell.
uint8_t query(int32_t id)
{
    const uint8_t *context = kept.load(std::memory_order_acquire);
    auto services = standin::read_at<void *const *const *>(context, CONTEXT_SERVICES);
    auto marks = standin::read_at<uint8_t *>(context, CONTEXT_GROUP_MARKS);
    std::atomic_ref<uint8_t> mark(marks[GROUP_SETTINGS]);
    if (mark.load(std::memory_order_relaxed) != 1)
        mark.store(1, std::memory_order_relaxed);
    auto service = reinterpret_cast<get_setting_function>(services[GROUP_SETTINGS][SLOT_GET_SETTING]);
    uint8_t cell[8] = {};
    service(cell, id, GROUP_SETTINGS, SLOT_GET_SETTING);
    return cell[0];
}

}  // namespace

void keep_context(void *host_context)
{
    kept.store(static_cast<const uint8_t *>(host_context), std::memory_order_release);
}

void set_segmentation_calls(int32_t count) { segmentation_calls = count; }

int32_t copy_floor(void *format_call)
{
    auto width = standin::read_at<int32_t>(format_call, standin::CALL_WIDTH);
    auto input = standin::read_at<const uint8_t *>(format_call, standin::CALL_INPUT);
    auto input_length = standin::read_at<int32_t>(format_call, standin::CALL_INPUT_LENGTH);
    auto output = standin::read_at<uint8_t *>(format_call, standin::CALL_OUTPUT);
    auto output_length = standin::read_at<int32_t>(format_call, standin::CALL_OUTPUT_LENGTH);
    const int32_t field = output_length > 0 ? output_length : 0;
    int32_t n = width < input_length ? width : input_length;
    n = n < field ? n : field;
    n = n > 0 ? n : 0;
    std::memset(output, 0x20, static_cast<size_t>(field));
    std::memcpy(output, input, static_cast<size_t>(n));
    std::memcpy(static_cast<uint8_t *>(format_call) + standin::CALL_RESULT_LENGTH, &n, 4);
    return 0;
}

int32_t required_floor(void *format_call)
{
    uint32_t seen = query(SETTING_DBCS_TYPE);  // the call's encoding
    seen += query(SETTING_DBCS_TYPE);          // the table's
    for (int32_t k = 0; k < segmentation_calls; k++) {
        seen += query(SETTING_DBCS);
        seen += query(SETTING_DBCS_TYPE);
    }
    // The answers are read, as the module reads them.
    asm volatile("" : : "r"(seen));
    return copy_floor(format_call);
}

}  // namespace floors
