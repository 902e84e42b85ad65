// Fuzz target: arbitrary values, widths, field lengths and settings through
// $KANA, reached as the host reaches it (mcn_main, the image information,
// the catalogue), with every buffer fenced by inaccessible pages.
//
// Input layout:
//   0     SETTING_DBCS selector    low 2 bits: 0 on (1), 1 off (0),
//                                  2 the byte itself, 3 the host does not answer
//   1     SETTING_DBCS_TYPE selector  low 3 bits, see encoding_of()
//   2..3  width, int16 little-endian
//   4..5  output_length, int16
//   6..7  input_length, int16; lowered to the bytes present when the scan
//         limit would pass them
//   8     bit 0: the field starts after a guard page (else ends before one)
//   9..   the value's bytes; the first min(width, input_length) of them end
//         at a guard page
//
// Checked for every input:
//   - kana_format returns 0 and makes no host call but setting queries, in
//     the order: SETTING_DBCS_TYPE twice, then SETTING_DBCS and
//     SETTING_DBCS_TYPE once per segmentation;
//   - nothing outside the field is written (guard pages, and a fence of
//     known bytes on the open side of the field), the host's bytes of the
//     call and the value are unchanged;
//   - result_length is the field's length without trailing blanks;
//   - the field reads as pieces followed by blanks only, every piece within
//     min(width, field): each piece is either the next input byte copied, or
//     the romaji that the table gives the exact bytes of one of its rows
//     standing next in the input (one-unit rows only with double-byte mode
//     off), the input never passing the scan limit;
//   - the scan stopped for a reason: the input is used up, fewer than 3
//     bytes of room are left, (EUC-JP) one byte of 80 or above is left, or
//     (double-byte mode) a multi-byte character stands next that does not
//     fit the room left or that the width cuts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "kana/kana_format.h"
#include "kana/kana_segment.h"
#include "kana/kana_table.h"
#include "module/exports.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "support/guarded_memory.h"

namespace {

constexpr size_t HEADER = 9;
constexpr size_t MAX_VALUE = 1 << 16;
constexpr size_t MAX_FIELD = 1 << 15;
constexpr size_t FENCE = 256;
constexpr uint8_t FENCE_BYTE = 0xE7;
constexpr uint8_t HOST_BYTE = 0xC3;
constexpr uint8_t BLANK = 0x20;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

int32_t encoding_of(uint8_t selector)
{
    constexpr int32_t values[8] = {0, 1, 2, 1, 2, -1, 3, INT32_MIN};
    return values[selector & 7];
}

// A row's bytes in one encoding, and the romaji the lookup's tie-breaks give
// them: the first row for one unit, the last for two or three.
struct sequence {
    const uint8_t *bytes;
    int32_t length;
    int32_t units;
    const char *romaji;
    int32_t romaji_length;
};

struct encoding_sequences {
    int32_t unit_width = 1;
    std::vector<sequence> by_first_byte[256];
};

template <int32_t Slot>
void collect(encoding_sequences &e, const uint8_t (&table)[KANA_ROW_COUNT][Slot], int32_t w)
{
    e.unit_width = w;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        const uint8_t *bytes = table[r];
        int32_t length = 0;
        while (length < Slot && bytes[length] != 0)
            length++;
        sequence s{bytes, length, length / w, kana_romaji[r],
                   static_cast<int32_t>(std::strlen(kana_romaji[r]))};
        std::vector<sequence> &list = e.by_first_byte[bytes[0]];
        bool replaced = false;
        for (sequence &t : list) {
            if (t.length == length && std::memcmp(t.bytes, bytes, static_cast<size_t>(length)) == 0) {
                if (s.units > 1)
                    t = s;
                replaced = true;
            }
        }
        if (!replaced)
            list.push_back(s);
    }
}

struct oracle {
    encoding_sequences sjis, euc, ebcdic;
    oracle()
    {
        collect(sjis, kana_bytes_sjis, 1);
        collect(euc, kana_bytes_euc, 2);
        collect(ebcdic, kana_bytes_ebcdic, 1);
    }
    const encoding_sequences &of(int32_t encoding) const
    {
        return encoding == 1 ? ebcdic : encoding == 2 ? euc : sjis;
    }
};

// Whether the field reads as described above.
bool field_reads_as_pieces(const encoding_sequences &e, bool dbcs, int32_t encoding, bool cut,
                           const uint8_t *in, int32_t n, const uint8_t *out, int32_t room,
                           int32_t tail)
{
    const bool euc = encoding == 2;
    // Whether a multi-byte character at i ends the scan with room - o left.
    auto blocked = [&](int32_t o, int32_t i) {
        if (!dbcs || i >= n)
            return false;
        const int32_t k = kana_piece_length(encoding, in + i, n - i);
        if (k == 0)
            return false;
        if (k > n - i)
            return cut || n - i > room - o;
        return k > room - o;
    };
    if (tail > room)
        return false;
    static std::unordered_set<uint64_t> seen;
    static std::vector<std::pair<int32_t, int32_t>> stack;
    seen.clear();
    stack.assign(1, {0, 0});
    auto push = [&](int32_t o, int32_t i) {
        uint64_t key = static_cast<uint64_t>(o) << 32 | static_cast<uint32_t>(i);
        if (seen.insert(key).second)
            stack.emplace_back(o, i);
    };
    while (!stack.empty()) {
        auto [o, i] = stack.back();
        stack.pop_back();
        if (o >= tail &&
            (i == n || room - o < 3 || (euc && n - i == 1 && in[i] >= 0x80) || blocked(o, i)))
            return true;
        if (i >= n || o >= room)
            continue;
        if (out[o] == in[i])
            push(o + 1, i + 1);
        for (const sequence &s : e.by_first_byte[in[i]]) {
            if ((!dbcs && s.units > 1) || s.length > n - i || s.romaji_length > room - o)
                continue;
            if (std::memcmp(in + i, s.bytes, static_cast<size_t>(s.length)) == 0 &&
                std::memcmp(out + o, s.romaji, static_cast<size_t>(s.romaji_length)) == 0)
                push(o + s.romaji_length, i + s.length);
        }
    }
    return false;
}

struct fixture {
    standin::host host;
    int32_t (*format)(format_call *) = nullptr;
    guarded_memory value{MAX_VALUE};
    guarded_memory field{MAX_FIELD + FENCE};
    guarded_memory call{40};
    oracle sequences;

    fixture()
    {
        standin::module m;  // not loaded: the module is linked into this program
        m.mcn_main = mcn_main;
        standin::binding b = standin::bind(m, host.context());
        check(b.format != nullptr);
        // The routine's own type, for the function-type check of the
        // undefined-behaviour sanitizer; the host's is the same in the ABI.
        format = reinterpret_cast<int32_t (*)(format_call *)>(b.format);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER || size - HEADER > MAX_VALUE)
        return 0;
    fixture &f = the_fixture();

    // Settings, as the host answers them on this thread.
    standin::thread_settings &s = standin::settings();
    s = {};
    switch (data[0] & 3) {
    case 0: s.dbcs = 1; break;
    case 1: s.dbcs = 0; break;
    case 2: s.dbcs = data[0]; break;
    default: s.answer = false; break;
    }
    s.dbcs_type = encoding_of(data[1]);
    const bool dbcs = s.answer && s.dbcs == 1;
    const int32_t encoding = s.answer ? s.dbcs_type : 0;

    const int32_t width = int16_at(data + 2);
    const int32_t output_length = int16_at(data + 4);
    int32_t input_length = int16_at(data + 6);
    const bool field_after_guard = data[8] & 1;
    const uint8_t *value = data + HEADER;
    const int32_t present = static_cast<int32_t>(size - HEADER);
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

    // The call block ends at a guard page: nothing past offset 40 is touched.
    uint8_t *call = f.call.ending_at_guard(40);
    std::memset(call, HOST_BYTE, 40);
    std::memcpy(call + 0, &width, 4);
    std::memcpy(call + 8, &in, 8);
    std::memcpy(call + 16, &input_length, 4);
    std::memcpy(call + 24, &out, 8);
    std::memcpy(call + 32, &output_length, 4);

    f.host.clear_calls();
    check(f.format(reinterpret_cast<format_call *>(call)) == 0);

    int32_t result_length;
    std::memcpy(&result_length, call + 36, 4);
    for (int k = 0; k < 4; k++)
        check(call[4 + k] == HOST_BYTE && call[20 + k] == HOST_BYTE);
    for (size_t k = 0; k < FENCE; k++)
        check(fence[k] == FENCE_BYTE);
    check(std::memcmp(in, value, static_cast<size_t>(scanned)) == 0);

    // Host calls: settings only, in their order.
    std::vector<standin::call_record> calls = f.host.calls();
    check(calls.size() >= 2 && calls.size() % 2 == 0);
    for (size_t k = 0; k < calls.size(); k++) {
        const standin::call_record &c = calls[k];
        check(c.kind == standin::call_kind::setting && c.group == 4 && c.slot == 19);
        check(c.first == (k < 2 || k % 2 == 1 ? SETTING_DBCS_TYPE : SETTING_DBCS));
    }
    check(calls.size() / 2 - 1 <= static_cast<size_t>(scanned));

    int32_t tail = length;
    while (tail > 0 && out[tail - 1] == BLANK)
        tail--;
    check(result_length == tail);
    const int32_t room = width < length ? width : length;
    check(field_reads_as_pieces(f.sequences.of(encoding), dbcs, encoding, input_length > width, in,
                                scanned, out, room > 0 ? room : 0, tail));
    return 0;
}
