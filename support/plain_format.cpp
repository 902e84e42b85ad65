#include "support/plain_format.h"

#include <cstring>

#include "host/host.h"
#include "kana/kana_encoding.h"
#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"
#include "kana/kana_table.h"

namespace {

constexpr uint8_t BLANK = 0x20;

}  // namespace

int32_t plain_format(format_call *call)
{
    // The lookup's answer, then the table's.
    const kana_encoding encoding = encoding_of_dbcs_type(host_setting_int(SETTING_DBCS_TYPE));
    kana_table table;
    kana_table_build(&table, encoding_of_dbcs_type(host_setting_int(SETTING_DBCS_TYPE)));
    const int32_t w = table.unit_width;
    const int32_t field = call->output_length > 0 ? call->output_length : 0;
    const int32_t room = call->width < field ? call->width : field;
    if (field > 0)
        std::memset(call->output, BLANK, static_cast<size_t>(field));
    const int32_t n = call->width < call->input_length ? call->width : call->input_length;
    int32_t i = 0;
    int32_t o = 0;
    while (i < n) {
        const uint8_t *piece = call->input + i;
        int32_t piece_length = 1;
        int32_t consumed = 1;
        const kana_step_answers step = kana_ask_step_answers();
        const int32_t units = kana_unit_count(step.dbcs, step.encoding(), w, call->input + i, n - i);
        if (units < -1) {
            // A multi-byte piece, whole; one that reaches past the scan limit
            // ends the scan where the width cut the value, and is the bytes
            // up to the limit where the value ends there.
            piece_length = consumed = -units;
            if (piece_length > n - i) {
                if (call->input_length > call->width)
                    break;
                piece_length = consumed = n - i;
            }
        } else if (units != -1 && i + units * w > n) {
            // One byte of a unit left: the width cut the value there, or it
            // is the value's last byte, copied as it came.
            if (call->input_length > call->width)
                break;
            piece_length = consumed = n - i;
        } else if (units != -1) {
            uint8_t key[10];
            std::memset(key, BLANK, sizeof key);
            std::memcpy(key, call->input + i, static_cast<size_t>(units * w));
            const int32_t row = kana_lookup(encoding, units, key, &table);
            piece_length = consumed = w;
            if (row >= 0) {
                piece = reinterpret_cast<const uint8_t *>(kana_romaji[row]);
                piece_length = static_cast<int32_t>(std::strlen(kana_romaji[row]));
                consumed = units * w;
            }
        }
        if (o + piece_length > room)
            break;
        copy_padded(piece, piece_length, call->output + o, piece_length);
        o += piece_length;
        i += consumed;
    }
    int32_t length = field;
    while (length > 0 && call->output[length - 1] == BLANK)
        length--;
    call->result_length = call->output == nullptr ? 0 : length;
    return 0;
}
