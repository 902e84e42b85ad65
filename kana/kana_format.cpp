// The $KANA format routine: segmentation, lookup and the output field.
#include "kana/kana_format.h"

#include <cstring>

#include "host/host.h"
#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"
#include "kana/kana_syllable.h"
#include "kana/kana_table.h"

namespace {

constexpr uint8_t BLANK = 0x20;
constexpr int32_t KEY_SIZE = 10;

// Each row's romaji as four bytes, blanks after its letters, and its length:
// written with one four-byte store where the field has room for it.
struct romaji_piece {
    uint8_t bytes[4];
    int32_t length;
};

struct romaji_pieces {
    romaji_piece of[KANA_ROW_COUNT];
};

constexpr romaji_pieces derive_pieces()
{
    romaji_pieces t{};
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        int32_t n = 0;
        while (n < 3 && kana_romaji[r][n] != 0)
            n++;
        for (int32_t k = 0; k < 4; k++)
            t.of[r].bytes[k] = k < n ? static_cast<uint8_t>(kana_romaji[r][k]) : BLANK;
        t.of[r].length = n;
    }
    return t;
}

constexpr romaji_pieces pieces = derive_pieces();

// Every piece is one to three letters: its four-byte store fits wherever
// four bytes of room are left, and the field is trimmed by counting, as it
// is written, where the last byte that is not a blank ends.
constexpr bool pieces_are_letters()
{
    for (const romaji_piece &p : pieces.of)
        if (p.length < 1 || p.length > 3 || p.bytes[p.length - 1] == BLANK)
            return false;
    return true;
}
static_assert(pieces_are_letters());
static_assert(pieces.of[55].length == 3 && pieces.of[55].bytes[2] == 'I' &&
              pieces.of[149].length == 1 && pieces.of[149].bytes[1] == BLANK);

}  // namespace

uint64_t trimmed_length(const uint8_t *buffer, uint64_t length)
{
    if (buffer == nullptr)
        return 0;
    // Eight bytes at a time from the end while they are all blanks, then one
    // by one: 21 ns in place of 89 ns for a 200-byte field holding 10 bytes of
    // text (g++ 12 -O2, x86-64).
    constexpr uint64_t EIGHT_BLANKS = 0x2020202020202020;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, buffer + length - 8, sizeof word);
        if (word != EIGHT_BLANKS)
            break;
        length -= 8;
    }
    while (length > 0 && buffer[length - 1] == BLANK)
        length--;
    return length;
}

int32_t copy_padded(const uint8_t *source, int32_t source_length, uint8_t *destination,
                    int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    int32_t copied = 0;
    if (source != nullptr && source_length > 0)
        copied = source_length < capacity ? source_length : capacity;
    if (copied > 0)
        std::memmove(destination, source, static_cast<size_t>(copied));
    std::memset(destination + copied, BLANK, static_cast<size_t>(capacity - copied));
    return copied;
}

namespace {

// Copies a piece passed through unchanged and returns the new end of the
// text: past its last byte that is not a blank, else `kept`.
uint8_t *copy_through(uint8_t *out, const uint8_t *p, int32_t length, uint8_t *kept)
{
    for (int32_t k = 0; k < length; k++) {
        out[k] = p[k];
        if (p[k] != BLANK)
            kept = out + k + 1;
    }
    return kept;
}

// The scan of one call: each syllable found spelt in romaji, every other
// byte copied, multi-byte characters whole.  Compiled once for each
// encoding whose one-step tables exist (Indexed: the table is that
// encoding's view), and once for any other pairing of table and encoding.
// Returns the bytes written up to the last that is not a blank: past them
// the field holds only blanks, so that is its trimmed length.
template <int32_t Encoding, bool Indexed>
int32_t scan(const format_call *call, int32_t encoding, const kana_table *table, int32_t room)
{
    const int32_t w = Indexed ? (Encoding == DBCS_TYPE_EUC ? 2 : 1) : table->unit_width;
    // Pointers in place of indices: fewer values to keep across the host
    // calls of each step, so that they stay in registers.
    const int32_t n = call->width < call->input_length ? call->width : call->input_length;
    // A character that reaches past the scan limit is cut by the width when
    // the value goes on past it: the scan ends there.  Where the value
    // itself ends, its bytes are passed through as they came.
    const uint8_t *p = call->input;
    const uint8_t *const end = p + (n > 0 ? n : 0);
    uint8_t *out = call->output;
    uint8_t *const out_end = out + (room > 0 ? room : 0);
    uint8_t *kept = out;  // past the last byte written that is not a blank
    while (p < end) {
        const kana_segment_settings now = kana_ask_segment_settings();
        const auto remaining = static_cast<int32_t>(end - p);
        const auto left = static_cast<int32_t>(out_end - out);
        int32_t units;
        int32_t row = -1;
        if (Indexed && dbcs_encoding(now.encoding) == Encoding) {
            // The host answers the encoding of the table: segmentation and
            // lookup in one step.  A lone blank is read as a unit of one byte
            // that no row holds, in place of a byte passed alone: both copy
            // the byte (an EUC-JP blank, below 80, is passed alone here).
            // Multi-byte pieces are looked for below, where no row was found.
            if (Encoding == DBCS_TYPE_EUC && p[0] < 0x80)
                units = -1;
            else if (Encoding == DBCS_TYPE_EUC && remaining < 2)
                units = 1;  // one byte of a unit left
            else
                row = kana_syllable_at<Encoding>(now.dbcs, p, remaining, &units);
        } else {
            units = kana_segment(now.dbcs, now.encoding, w, p, remaining);
            if (units > 0) {
                if (units * w > remaining)
                    break;
                uint8_t key[KEY_SIZE];
                std::memset(key, BLANK, sizeof key);
                std::memcpy(key, p, static_cast<size_t>(units * w));
                row = kana_lookup(encoding, units, key, table);
            }
        }
        if (row >= 0) [[likely]] {
            // The romaji, written with one four-byte store whose blanks land
            // on blanks where the field has room, else byte by byte, in place
            // of copy_padded (about 250 instructions a value fewer on the
            // Shift-JIS corpus); its length checked only where fewer than four
            // bytes are left.
            const romaji_piece &piece = pieces.of[row];
            if (left >= 4) {
                std::memcpy(out, piece.bytes, 4);  // it fits: at most 3 letters
            } else {
                if (piece.length > left)
                    break;
                for (int32_t k = 0; k < piece.length; k++)
                    out[k] = piece.bytes[k];
            }
            out += piece.length;
            kept = out;
            p += units * w;
            continue;
        }
        // No row: the byte (-1), the syllable's first unit, or a multi-byte
        // piece, unchanged.
        int32_t length = units == -1 ? 1 : w;
        bool whole = units < -1;
        if (whole) {
            length = -units;
        } else if (Indexed && now.dbcs == 1 && dbcs_encoding(now.encoding) == Encoding &&
                   kana_piece_may_start(Encoding, p[0])) {
            const int32_t piece = kana_piece_length(Encoding, p, remaining);
            whole = piece != 0;
            if (whole)
                length = piece;
        }
        if (length > remaining) {
            // A unit of EUC-JP with one byte left ends the scan.  A piece
            // that reaches past the scan limit ends it where the width cut
            // the value, and is passed as it came where the value ends there.
            if (!whole || call->input_length > call->width)
                break;
            length = remaining;
        }
        if (length > left)
            break;
        if (length <= 2) {
            const uint8_t first = p[0];
            out[0] = first;
            if (first != BLANK)
                kept = out + 1;
            if (length == 2) {
                const uint8_t second = p[1];
                out[1] = second;
                if (second != BLANK)
                    kept = out + 2;
            }
        } else {
            kept = copy_through(out, p, length, kept);
        }
        out += length;
        p += length;
    }
    return static_cast<int32_t>(kept - call->output);
}

}  // namespace

int32_t kana_format(format_call *call)
{
    const int32_t encoding = host_setting_int(SETTING_DBCS_TYPE);
    const kana_table *const table = kana_table_view();

    // The field is output_length bytes; a host that passes less than the
    // width still gets nothing written past its field.
    const int32_t field = call->output_length > 0 ? call->output_length : 0;
    const int32_t room = call->width < field ? call->width : field;
    if (field > 0)
        std::memset(call->output, BLANK, static_cast<size_t>(field));

    // The one-step tables hold for a view whose encoding agrees with the
    // call's: the host may answer the two queries differently.  The trimmed
    // length is counted as the field is written, in place of trimmed_length
    // over the field afterwards.
    const bool euc = encoding == DBCS_TYPE_EUC;
    int32_t kept;
    if (table == &kana_view_sjis && !euc)
        kept = scan<DBCS_TYPE_SJIS, true>(call, encoding, table, room);
    else if (table == &kana_view_ebcdic && !euc)
        kept = scan<DBCS_TYPE_EBCDIC, true>(call, encoding, table, room);
    else if (table == &kana_view_euc && euc)
        kept = scan<DBCS_TYPE_EUC, true>(call, encoding, table, room);
    else
        kept = scan<-1, false>(call, encoding, table, room);
    call->result_length = kept;
    return 0;
}
