// Fuzz target: arbitrary values, widths, field lengths and host answers
// through $KANA, reached as the host reaches it (mcn_main, the image
// information, the catalogue), with every buffer fenced by inaccessible
// pages, and the result held to the plain form of the routine
// (support/plain_format.h) run with the same host answers.
//
// Input layout:
//   0      flags   bit 0: the field starts after a guard page (else ends
//                  before one); bit 1: the call block is 64 bytes, the host's
//                  after the 40 the routine reads (else it ends at a guard
//                  page after 40); bit 2: the host also fills the cell's
//                  bytes past the answer; bits 3-4: the mark of the settings
//                  group before the call: 0, 1 (on a read-only page), 2, FF
//   1      extremes   bits 0-1 width, bits 2-3 input_length: 0 the int16
//                  below, 1 INT32_MAX, 2 INT32_MIN, 3 INT32_MAX minus the
//                  int16's low 15 bits; bits 4-5 output_length: 0 the int16,
//                  1 INT32_MIN, 2 -1, 3 the int16
//   2..3   width, int16 little-endian
//   4..5   output_length, int16
//   6..7   input_length, int16; lowered to the bytes present when the scan
//          limit would pass them
//   8      the number of host answers, low 3 bits plus 1: they are used in
//          turn, one a query, from the first again at every call
//   9..16  the answers: bits 0-1 SETTING_DBCS (0 on, 1 off, 2 the answer
//          byte itself, 3 the host does not answer), bits 2-4
//          SETTING_DBCS_TYPE, see dbcs_type_of_answer()
//   17..   the value's bytes; the first min(width, input_length) of them end
//          at a guard page
//
// Checked for every input:
//   - kana_format returns 0, makes no host call but setting queries, in the
//     order SETTING_DBCS_TYPE twice, then SETTING_DBCS and SETTING_DBCS_TYPE
//     once per segmentation, and hands over an 8-byte cell cleared to zero
//     each time;
//   - the mark of the settings group is 1 afterwards (and was not stored
//     again when it was 1 already), every other mark is unchanged;
//   - nothing outside the field is written (guard pages, and a fence of
//     known bytes on the open side of the field), no byte of the call block
//     but result_length changes, nor any byte of the value;
//   - the field, result_length and the queries equal those of the plain
//     form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "kana/kana_format.h"
#include "module/exports.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "support/format_check.h"
#include "support/guarded_memory.h"
#include "support/plain_format.h"

namespace {

constexpr size_t HEADER = 17;
constexpr size_t MAX_VALUE = 1 << 16;
constexpr size_t MAX_FIELD = 1 << 15;
constexpr size_t FENCE = 256;
constexpr uint8_t FENCE_BYTE = 0xE7;
constexpr uint8_t CELL_FILL = 0xA5;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

int32_t dbcs_type_of_answer(uint8_t answer)
{
    constexpr int32_t values[8] = {0, 1, 2, 1, 2, -1, 3, INT32_MIN};
    return values[(answer >> 2) & 7];
}

int32_t extreme(int32_t selector, int16_t value)
{
    switch (selector & 3) {
    case 1: return INT32_MAX;
    case 2: return INT32_MIN;
    case 3: return INT32_MAX - (value & 0x7FFF);
    default: return value;
    }
}

// The host's setting service for one input: the answers in turn, every
// query recorded, the cell checked as it comes.
struct scripted_host {
    const uint8_t *answers = nullptr;
    int32_t count = 1;
    int32_t next = 0;
    bool fill_past_answer = false;
    std::vector<int32_t> queries;

    void start()
    {
        next = 0;
        queries.clear();
    }
};

scripted_host script;

void scripted_setting(void *cell, int32_t id, int32_t group, int32_t slot)
{
    check(group == HOST_GROUP_SETTINGS && slot == HOST_SLOT_GET_SETTING);
    auto *bytes = static_cast<uint8_t *>(cell);
    for (int k = 0; k < 8; k++)
        check(bytes[k] == 0);
    script.queries.push_back(id);
    const uint8_t answer = script.answers[script.next];
    script.next = (script.next + 1) % script.count;
    if ((answer & 3) == 3)
        return;  // not answered: the cell stays as it is
    int32_t answered = 0;
    if (id == SETTING_DBCS) {
        const uint8_t dbcs = (answer & 3) == 0 ? 1 : (answer & 3) == 1 ? 0 : answer;
        bytes[0] = dbcs;
        answered = 1;
    } else if (id == SETTING_DBCS_TYPE) {
        const int32_t type = dbcs_type_of_answer(answer);
        std::memcpy(bytes, &type, 4);
        answered = 4;
    }
    if (script.fill_past_answer && answered > 0)
        std::memset(bytes + answered, CELL_FILL, static_cast<size_t>(8 - answered));
}

struct fixture {
    standin::host host;
    int32_t (*format)(format_call *) = nullptr;
    guarded_memory value{MAX_VALUE};
    guarded_memory field{MAX_FIELD + FENCE};
    guarded_memory plain_field{MAX_FIELD};
    guarded_memory call{CALL_BLOCK_SIZE};
    guarded_memory marks{standin::GROUP_COUNT};

    fixture()
    {
        standin::module m;
        m.linked(mcn_main);
        standin::binding b = standin::bind(m, host.context());
        check(b.format != nullptr);
        // The routine's own type, for the function-type check of the
        // undefined-behaviour sanitizer; the host's is the same in the ABI.
        format = reinterpret_cast<int32_t (*)(format_call *)>(b.format);
        host.set_service(HOST_GROUP_SETTINGS, HOST_SLOT_GET_SETTING,
                         reinterpret_cast<void *>(&scripted_setting));
        uint8_t *at = marks.starting_at_guard();
        std::memcpy(static_cast<uint8_t *>(host.context()) + standin::CONTEXT_GROUP_MARKS, &at,
                    sizeof at);
    }
};

fixture &the_fixture()
{
    static fixture f;
    return f;
}

int16_t int16_at(const uint8_t *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

uint8_t mark_of_group(int32_t group, uint8_t settings_mark)
{
    return group == HOST_GROUP_SETTINGS ? settings_mark : static_cast<uint8_t>(group * 37 + 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER || size - HEADER > MAX_VALUE)
        return 0;
    fixture &f = the_fixture();

    const uint8_t flags = data[0];
    const bool field_after_guard = flags & 1;
    const bool host_bytes_after_call = flags & 2;
    constexpr uint8_t settings_marks[4] = {0, 1, 2, 0xFF};
    const uint8_t settings_mark = settings_marks[(flags >> 3) & 3];
    script.fill_past_answer = flags & 4;
    script.answers = data + 9;
    script.count = (data[8] & 7) + 1;

    const int32_t width = extreme(data[1], int16_at(data + 2));
    const int16_t output_value = int16_at(data + 4);
    const int32_t output_length = (data[1] >> 4 & 3) == 1   ? INT32_MIN
                                  : (data[1] >> 4 & 3) == 2 ? -1
                                                            : output_value;
    int32_t input_length = extreme(data[1] >> 2, int16_at(data + 6));
    const uint8_t *value = data + HEADER;
    const auto present = static_cast<int32_t>(size - HEADER);
    if ((width < input_length ? width : input_length) > present)
        input_length = present;
    const int32_t n = width < input_length ? width : input_length;
    const int32_t scanned = n > 0 ? n : 0;

    // The value: the scan limit is the first byte of an inaccessible page.
    uint8_t *in = f.value.ending_at_guard(static_cast<size_t>(scanned));
    std::memcpy(in, value, static_cast<size_t>(scanned));

    // The field, with a fence of known bytes on its open side.
    const int32_t length = output_length > 0 ? output_length : 0;
    uint8_t *out;
    uint8_t *fence;
    if (field_after_guard) {
        out = f.field.starting_at_guard();
        fence = out + length;
    } else {
        out = f.field.ending_at_guard(static_cast<size_t>(length));
        fence = out - FENCE;
    }
    std::memset(fence, FENCE_BYTE, FENCE);
    std::memset(out, FENCE_BYTE ^ 0xFF, static_cast<size_t>(length));

    // The marks, on a read-only page while the one of the settings group is
    // 1 already: the module must not store it again.
    uint8_t *marks = f.marks.starting_at_guard();
    f.marks.set_read_only(false);
    for (int32_t g = 0; g < standin::GROUP_COUNT; g++)
        marks[g] = mark_of_group(g, settings_mark);
    f.marks.set_read_only(settings_mark == 1);

    // The call block: 40 bytes against a guard page, or with the host's
    // bytes after them.
    const size_t block_size = host_bytes_after_call ? CALL_BLOCK_SIZE : standin::CALL_SIZE;
    format_call_block call(f.call.ending_at_guard(block_size), block_size, width, in, input_length,
                           out, output_length);

    f.host.clear_calls();
    script.start();
    check(f.format(static_cast<format_call *>(call.call())) == 0);
    const std::vector<int32_t> queries = script.queries;

    check(call.changes().empty());
    check(f.host.calls().empty());  // no error, allocation or other service
    for (size_t k = 0; k < FENCE; k++)
        check(fence[k] == FENCE_BYTE);
    f.marks.set_read_only(false);
    for (int32_t g = 0; g < standin::GROUP_COUNT; g++)
        check(marks[g] == (g == HOST_GROUP_SETTINGS ? 1 : mark_of_group(g, settings_mark)));

    // Setting queries only, in their order.
    check(queries.size() >= 2 && queries.size() % 2 == 0);
    for (size_t k = 0; k < queries.size(); k++)
        check(queries[k] == (k < 2 || k % 2 == 1 ? SETTING_DBCS_TYPE : SETTING_DBCS));
    check(queries.size() / 2 - 1 <= static_cast<size_t>(scanned));

    // The plain form, with the same answers in the same turns.
    uint8_t *plain_out = f.plain_field.ending_at_guard(static_cast<size_t>(length));
    std::memset(plain_out, FENCE_BYTE ^ 0xFF, static_cast<size_t>(length));
    format_call plain{};
    plain.width = width;
    plain.input = in;
    plain.input_length = input_length;
    plain.output = plain_out;
    plain.output_length = output_length;
    plain.result_length = RESULT_LENGTH_UNSET;
    script.start();
    plain_format(&plain);
    check(call.result_length() == plain.result_length);
    check(std::memcmp(out, plain_out, static_cast<size_t>(length)) == 0);
    check(script.queries == queries);
    return 0;
}
