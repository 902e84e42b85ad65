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
static_assert(sizeof(romaji_piece) == 8 && offsetof(romaji_piece, length) == 4);

// Indexed by row + 1, as the step tables give it; 0 stands for no row.
struct romaji_pieces {
    romaji_piece of[KANA_ROW_COUNT + 1];
};

constexpr romaji_pieces derive_pieces()
{
    romaji_pieces t{};
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        int32_t n = 0;
        while (n < 3 && kana_romaji[r][n] != 0)
            n++;
        for (int32_t k = 0; k < 4; k++)
            t.of[r + 1].bytes[k] = k < n ? static_cast<uint8_t>(kana_romaji[r][k]) : BLANK;
        t.of[r + 1].length = n;
    }
    return t;
}

constexpr romaji_pieces pieces = derive_pieces();

// Every piece is one to three letters: its four-byte store fits wherever
// four bytes of room are left, and the field is trimmed by counting, as it
// is written, where the last byte that is not a blank ends.
constexpr bool pieces_are_letters()
{
    for (int32_t r = 1; r <= KANA_ROW_COUNT; r++) {
        const romaji_piece &p = pieces.of[r];
        if (p.length < 1 || p.length > 3 || p.bytes[p.length - 1] == BLANK)
            return false;
    }
    return true;
}
static_assert(pieces_are_letters());
static_assert(pieces.of[55 + 1].length == 3 && pieces.of[55 + 1].bytes[2] == 'I' &&
              pieces.of[149 + 1].length == 1 && pieces.of[149 + 1].bytes[1] == BLANK);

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

// Writes the romaji of `row` where `left` bytes of the field are left: with
// one four-byte store whose blanks land on blanks where four bytes are left,
// else byte by byte (in place of copy_padded: about 250 instructions a value
// fewer on the Shift-JIS corpus).  Returns the new end of the text, or null
// when the romaji does not fit.
uint8_t *write_romaji(uint8_t *out, int32_t row, int32_t left)
{
    const romaji_piece &piece = pieces.of[row + 1];
    if (left >= 4) {
        std::memcpy(out, piece.bytes, 4);  // it fits: at most 3 letters
    } else {
        if (piece.length > left)
            return nullptr;
        for (int32_t k = 0; k < piece.length; k++)
            out[k] = piece.bytes[k];
    }
    return out + piece.length;
}

// Blanks the field: a field of 16 to 64 bytes, the common widths, with
// four 16-byte stores that may overlap, in place of a call of memset (the
// corpora, 64-byte fields: 3 instructions a value more, and 0.7 ns a value
// less in Shift-JIS, 3.3 in EBCDIC).
void blank_field(uint8_t *field, int32_t length)
{
    constexpr uint8_t sixteen[16] = {BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK,
                                     BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK};
    if (length >= 16 && length <= 64) {
        const auto n = static_cast<size_t>(length);
        const size_t middle = n > 32 ? 16 : 0;
        std::memcpy(field, sixteen, 16);
        std::memcpy(field + middle, sixteen, 16);
        std::memcpy(field + n - 16 - middle, sixteen, 16);
        std::memcpy(field + n - 16, sixteen, 16);
    } else if (length > 0) {
        std::memset(field, BLANK, static_cast<size_t>(length));
    }
}

// Copies `length` bytes (at least 2) with at most two overlapping moves for
// up to 16 bytes: a double-byte section of a few characters.
inline void copy_short(uint8_t *out, const uint8_t *p, size_t length)
{
    if (length >= 8 && length <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + length - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + length - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
    } else if (length < 4) {
        out[0] = p[0];
        out[1] = p[1];
        out[length - 1] = p[length - 1];
    } else {
        std::memcpy(out, p, length);
    }
}

// What one step took: the input bytes consumed and the bytes written, or a
// negative `consumed` where the scan ends.  Returned in one register.
struct step_taken {
    int32_t consumed;
    int32_t written;
};
constexpr step_taken SCAN_ENDS = {-1, 0};

// The limits of a call: the bytes scanned (the scan limit) and the room,
// the bytes of the field the text may take.  The field is output_length
// bytes; a host that passes less than the width still gets nothing written
// past its field.  Worked out here only: kana_format takes them before the
// field is written, and the steps out of line take them again from the
// call, so that the scan need not keep them in registers for them.
struct call_limits {
    int32_t field;  // the field's bytes, 0 for none
    int32_t room;
    int32_t n;      // the bytes scanned
};

inline call_limits limits_of(const format_call *call)
{
    const int32_t field = call->output_length > 0 ? call->output_length : 0;
    return {field, call->width < field ? call->width : field,
            call->width < call->input_length ? call->width : call->input_length};
}

// EBCDIC, double-byte mode on, shift-out at p (the one byte the step table
// leaves to the plain step): the double-byte section up to its shift-in,
// copied whole to `out` where it ends before the scan limit and fits.
// Returns its length, or 0 where the plain step must decide (in place of the
// plain step: 55 instructions a value less on the mixed EBCDIC corpus).  Out
// of line, so that the katakana's step keeps its registers, and taking the
// limits from the call, so that the scan keeps none for it.
[[gnu::noinline]] size_t copy_section(const format_call *call, const uint8_t *p, uint8_t *out)
{
    const call_limits limits = limits_of(call);
    const uint8_t *const end = call->input + limits.n;
    const uint8_t *const out_end = call->output + limits.room;
    const uint8_t *q = p + 1;
    while (q < end && *q != EBCDIC_SHIFT_IN)
        q++;
    if (q == end || q - p >= out_end - out)
        return 0;
    const auto length = static_cast<size_t>(q + 1 - p);
    copy_short(out, p, length);
    return length;
}

// EBCDIC, double-byte mode on, shift-out at p: a section whose shift-in is
// among the eight bytes after it, found in one eight-byte look without a
// loop and copied with two stores, the blanks after it laid back with a
// third (a section of mixed text is a name of two or three kanji, 6 or 8
// bytes: the byte loop's end and the copy's length were branches that
// follow the text).  Where the nine bytes are not all before the scan
// limit (`last` the last byte before it), the room (up to room_end) has
// not 17 bytes left, or the section is longer, copy_section decides.
// Returns the section's length, or 0.
[[gnu::always_inline]] inline size_t copy_short_section(const format_call *call, const uint8_t *p, uint8_t *out,
                                                        const uint8_t *last, const uint8_t *room_end)
{
    constexpr uint64_t ONES = 0x0101010101010101;
    constexpr uint64_t HIGHS = 0x8080808080808080;
    constexpr uint64_t EIGHT_BLANKS = 0x2020202020202020;
    if (last - p < 8 || room_end - out < 17)
        return copy_section(call, p, out);
    uint64_t word;
    std::memcpy(&word, p + 1, 8);
    // A byte of x is zero where the word holds a shift-in; the lowest bit
    // of found is the first such byte's (the bits above it may be wrong).
    const uint64_t x = word ^ (ONES * EBCDIC_SHIFT_IN);
    const uint64_t found = (x - ONES) & ~x & HIGHS;
    if (found == 0)
        return copy_section(call, p, out);
    const auto length = static_cast<size_t>(__builtin_ctzll(found) / 8 + 2);
    out[0] = p[0];
    std::memcpy(out + 1, &word, 8);
    std::memcpy(out + length, &EIGHT_BLANKS, 8);
    return length;
}

// One step by the segmentation rule itself and then the lookup, for the
// step's answers at p, writing at out: every step the one-step tables do
// not take.  In a scan whose lookup and table encodings agree (Agreed),
// the table is Table's and `walked` is null; otherwise `walked` is the table in
// the pointer layout.  Out of line, so that the scan keeps
// its own values in registers across the host calls (34 instructions a
// value less on the Shift-JIS corpus).
template <kana_encoding Table, bool Agreed>
[[gnu::noinline]] step_taken plain_step(const format_call *call, kana_encoding lookup_encoding,
                                        const kana_table *walked, kana_step_answers step, const uint8_t *p,
                                        uint8_t *out)
{
    const call_limits limits = limits_of(call);
    const uint8_t *const end = call->input + limits.n;
    const uint8_t *const out_end = call->output + limits.room;
    const int32_t w = Agreed ? kana_form_of(Table).unit_width : walked->unit_width;
    const auto remaining = static_cast<int32_t>(end - p);
    const auto left = static_cast<int32_t>(out_end - out);
    const int32_t units = kana_unit_count(step.dbcs, step.encoding(), w, p, remaining);
    int32_t row = -1;
    int32_t length = units == -1 ? 1 : w;
    const bool whole = units < -1;
    if (whole)
        length = -units;
    if (units > 0 && units * w > remaining) {
        // One byte of a unit left (EUC-JP): the width cut the value there,
        // and the scan ends; or it is the value's last byte, copied as it
        // came.
        if (call->input_length > call->width)
            return SCAN_ENDS;
        length = remaining;
    } else if (units > 0) {
        if (Agreed && step.encoding() == Table) {
            if (w == 1 || p[0] == EUC_SS2)
                row = kana_lookup_coded(kana_form_of(Table).codes, units, p, w);
        } else {
            // The step's answer leaves the table's: the walk itself.
            kana_table table;
            if (Agreed)
                kana_table_build(&table, Table);
            uint8_t key[KEY_SIZE];
            std::memset(key, BLANK, sizeof key);
            std::memcpy(key, p, static_cast<size_t>(units * w));
            row = kana_lookup(lookup_encoding, units, key, Agreed ? &table : walked);
        }
    }
    if (row >= 0) {
        uint8_t *const written = write_romaji(out, row, left);
        if (written == nullptr)
            return SCAN_ENDS;
        return {units * w, static_cast<int32_t>(written - out)};
    }
    // No row: the byte (-1), the syllable's first unit, a multi-byte piece
    // or the value's last byte, unchanged.
    if (length > remaining) {
        // A piece that reaches past the scan limit ends it where the width
        // cut the value, and is passed as it came where the value ends there.
        if (!whole || call->input_length > call->width)
            return SCAN_ENDS;
        length = remaining;
    }
    if (length > left)
        return SCAN_ENDS;
    std::memcpy(out, p, static_cast<size_t>(length));
    return {length, length};
}

// The scan of one call over the n > 0 bytes of the value before the scan limit
// into the room bytes of the field: each syllable found spelt in romaji,
// every other byte copied, multi-byte characters whole.  Compiled once for
// each table encoding with the lookup's encoding agreeing (Agreed), and once
// for a call whose two encodings are apart; Roomy where the field has room for the
// most the value can become, so that no step needs to look at the room
// left.  Returns the end of the text written; past it the field holds only
// blanks.
template <kana_encoding Table, bool Agreed, bool Roomy>
uint8_t *scan(const format_call *call, kana_encoding lookup_encoding, const kana_table *walked, int32_t n,
              int32_t room)
{
    constexpr auto w = static_cast<size_t>(kana_form_of(Table).unit_width);
    // Pointers in place of indices: fewer values to keep across the host
    // calls of each step, so that they stay in registers.
    const uint8_t *p = call->input;
    // The last byte before the scan limit, held in place of the limit: the
    // second unit is within reach below it (8 instructions a value less on
    // the Shift-JIS corpus than counting the bytes left at each step).
    const uint8_t *const last = p + n - 1;
    uint8_t *out = call->output;
    // Below it four bytes of the field are left.
    const uint8_t *const out_four = room >= 4 ? out + room - 3 : out;
    // A scan has at least one byte (n > 0): the loop's test at its foot, so
    // that a step goes on to the next with one branch (5 to 6 instructions a
    // value less in every encoding).
    do {
        const kana_step_answers step = kana_ask_step_answers();
        if (Agreed && step.dbcs == 1 && step.encoding() == Table && (Roomy || out < out_four)) {
            // Double-byte mode and the table's encoding, four bytes of room:
            // segmentation and lookup in one step, the romaji in one store.
            uint32_t entry;
            uint32_t second = 0;  // a one-byte unit's second byte, as the table read it
            if (Table == kana_encoding::euc_jp && p[0] != EUC_SS2) [[unlikely]] {
                // A byte or a character of EUC-JP's own, copied without the
                // plain step: about 500 instructions a value less on the mixed
                // EUC-JP corpus.  Looked at first, so that a kanji costs no
                // look at the katakana's second unit, and laid out of the way
                // of the katakana's step (9 instructions a value less on the
                // EUC-JP corpus, none more on the mixed one).
                const uint32_t length = kana_euc_other.length[p[0]];
                if (length == 2 && p < last) {
                    std::memcpy(out, p, 2);  // a character of two bytes
                    out += 2;
                    p += 2;
                    continue;
                }
                if (length == 1) {
                    *out++ = *p++;  // a byte
                    continue;
                }
                entry = KANA_STEP_PLAIN;  // SS3, or a character cut by the limit
            } else if (Table == kana_encoding::euc_jp) {
                entry = kana_step_entry<Table>(p, last);
            } else {
                second = kana_second_byte(p, last);
                entry = kana_step_at(kana_steps_of<kana_form_of(Table).steps>, p[0], second);
            }
            if ((entry & KANA_STEP_RARE) == 0) [[likely]] {
                // The piece's letters and length in one load.
                uint64_t piece;
                std::memcpy(&piece, &pieces.of[entry & KANA_STEP_ROW], sizeof piece);
                const auto letters = static_cast<uint32_t>(piece);
                std::memcpy(out, &letters, 4);
                out += static_cast<size_t>(piece >> 32);
                p += static_cast<size_t>(entry >> KANA_STEP_UNITS_SHIFT) * w;
                // Tested here as well, where the step ends: 1 to 3
                // instructions a value less (gcc lays the loop out anew);
                // marked unlikely, the step goes on to the next with one
                // branch (2 to 4 instructions a value less in every
                // encoding, with the byte copied before it).
                if (p > last) [[unlikely]]
                    break;
                continue;
            }
            if ((entry & ~KANA_STEP_UNITS) == KANA_STEP_COPY) {
                // No row and no third: the byte, the unit or the two-byte
                // character copied with two stores, a blank after a single
                // byte (a kanji or a blank of mixed text in place of the
                // rare step: 46 instructions a value less on the mixed
                // Shift-JIS corpus).
                const size_t length = Table == kana_encoding::euc_jp ? w : (entry & KANA_STEP_UNITS) >> KANA_STEP_UNITS_SHIFT;
                // The second byte as the table read it, whatever the
                // length: after a single byte, the byte after it, which the
                // next step writes over or the scan lays a blank on as it
                // ends.
                out[0] = p[0];
                out[1] = static_cast<uint8_t>(Table == kana_encoding::euc_jp ? (length == 2 ? p[1] : BLANK) : second);
                out += length;
                p += length;
                continue;
            }
            if (Table == kana_encoding::ebcdic && (entry & KANA_STEP_PLAIN) != 0) {
                const size_t length = copy_short_section(call, p, out, last, call->output + room);
                if (length != 0) {
                    p += length;
                    out += length;
                    continue;
                }
            }
            if ((entry & KANA_STEP_PLAIN) == 0) {
                const kana_step rare = kana_step_rare<Table>(entry, p, static_cast<int32_t>(last + 1 - p));
                if (rare.row >= 0) {
                    out = write_romaji(out, rare.row, 4);
                } else {
                    std::memcpy(out, p, static_cast<size_t>(rare.length));
                    out += rare.length;
                }
                p += rare.length;
                continue;
            }
        }
        const step_taken taken = plain_step<Table, Agreed>(call, lookup_encoding, walked, step, p, out);
        if (taken.consumed < 0)
            break;
        p += taken.consumed;
        out += taken.written;
    } while (p <= last);
    // The byte past the text may hold a copied byte's next; it lies within
    // the room: the field holds the most the value can become (Roomy), or
    // the copy was made with four bytes of room left.
    if (Table != kana_encoding::euc_jp && (Roomy || (room >= 4 && out <= out_four)))
        *out = BLANK;
    return out;
}

// The scans of a call whose two encodings agree on table encoding E: the
// lookup's encoding decides only whether the first unit is compared on two
// bytes (EUC-JP) or one, as E's does.
template <kana_encoding E>
uint8_t *scan_agreed(const format_call *call, int32_t n, int32_t room)
{
    // A step takes at least one unit of w bytes and writes at most three
    // letters, or copies bytes one for one; the last step's store may reach
    // four bytes.  Where the room holds that for the bytes scanned, no step
    // needs to look at the room left (27 instructions a value less on the
    // Shift-JIS corpus).
    constexpr int64_t w = kana_form_of(E).unit_width;
    const bool roomy = static_cast<int64_t>(room) * w >= 3 * (static_cast<int64_t>(n) - 1) + 4 * w;
    return roomy ? scan<E, true, true>(call, E, nullptr, n, room) : scan<E, true, false>(call, E, nullptr, n, room);
}

// The call's encoding: what the host's first two answers to SETTING_DBCS_TYPE
// decide (kana_format.h says what each decides), each answer turned into an
// encoding where it is read.  Kept as answered, as the step's answers are
// (kana_step_answers), so that a test of either against one encoding stays
// one comparison of the answer: 8 instructions a value less than turning
// both into encodings first.
struct call_encoding {
    int32_t lookup_answer;  // the first answer
    int32_t table_answer;   // the second

    constexpr kana_encoding lookup() const { return encoding_of_dbcs_type(lookup_answer); }
    constexpr kana_encoding table() const { return encoding_of_dbcs_type(table_answer); }
};

// The call's two queries, in the order the host sees them: the one place
// where they are made.  What they give decides which scan runs, and is what
// the scans are given.
inline call_encoding ask_call_encoding()
{
    const int32_t lookup = host_setting_int(SETTING_DBCS_TYPE);
    const int32_t table = host_setting_int(SETTING_DBCS_TYPE);
    return {lookup, table};
}

// The scan of a call whose lookup and table encodings differ on EUC-JP: the
// plain step throughout, over the table in the pointer layout.  Out of line,
// so that the common call keeps no table in its frame (with the agreed
// scans' lookup encoding taken from their table: 7 to 12 instructions a
// value less in every encoding).  The call's encoding comes by reference:
// by value, in one register, it was packed there on every call (5
// instructions a value more).
[[gnu::noinline]] uint8_t *scan_apart(const format_call *call, const call_encoding &encoding, int32_t n,
                                      int32_t room)
{
    kana_table walked;
    kana_table_build(&walked, encoding.table());
    return scan<kana_encoding::sjis, false, false>(call, encoding.lookup(), &walked, n, room);
}

}  // namespace

int32_t kana_format(format_call *call)
{
    const call_encoding encoding = ask_call_encoding();

    // The scan limit and the room are taken before the field is written.
    const call_limits limits = limits_of(call);
    const int32_t room = limits.room;
    const int32_t n = limits.n;
    blank_field(call->output, limits.field);
    if (n <= 0) [[unlikely]] {
        call->result_length = 0;  // nothing to scan: the field is blank
        return 0;
    }
    // Here the width is positive, and so is the room but for an empty field.

    // The lookup's encoding decides only whether the first unit is compared
    // on two bytes (EUC-JP) or one, so it agrees with the table's where both
    // are EUC-JP or neither is.  The table's is taken first: gcc then tests
    // it first (3 instructions a value less on the Shift-JIS corpus).
    uint8_t *written;
    const kana_encoding table = encoding.table();
    const bool lookup_euc = encoding.lookup() == kana_encoding::euc_jp;
    if (table == kana_encoding::euc_jp)
        written = lookup_euc ? scan_agreed<kana_encoding::euc_jp>(call, n, room) : scan_apart(call, encoding, n, room);
    else if (lookup_euc)
        written = scan_apart(call, encoding, n, room);
    else if (table == kana_encoding::ebcdic)
        written = scan_agreed<kana_encoding::ebcdic>(call, n, room);
    else
        written = scan_agreed<kana_encoding::sjis>(call, n, room);
    // Most text ends in a letter: then its length is the trimmed length (12
    // instructions a value less on the Shift-JIS corpus).  The trimmed length
    // is that of the text written: past it the field holds blanks.
    const auto text = static_cast<uint64_t>(written - call->output);
    call->result_length = static_cast<int32_t>(
        text > 0 && written[-1] != BLANK ? text : trimmed_length(call->output, text));
    return 0;
}
