// One step of the scan in an encoding the lookup index describes: the
// segmentation and the lookup at once, for double-byte mode on.
//
// The segmentation with the mode on (kana_unit_count) and the lookup
// (kana_lookup_coded) decide what the scan does at a position from its
// first two units, and from the third only after one of the few pairs that
// may take one (ｳ ｷ ｼ ﾁ ﾋ and a sound mark).  So one table indexed by the kana
// bytes of the first two units holds, for every pair, what the scan does
// there: the row of the pair's syllable and its units, or the bytes copied
// unchanged (a byte, a unit without a row, a two-byte character), or that
// the plain step must decide (a piece that reaches past the two bytes); and
// a second table, by the third unit's code, whether it joins such a pair and
// the row of the three.  Both are derived at compile time by running the
// segmentation and the lookup on one byte of each kind that the rule tells
// apart (kana_first_key, kana_second_key); the step table stores each of its
// 58 distinct rows once (30,208 bytes an encoding in place of 131,072), and
// the exhaustive test of the steps holds every pair and triple of bytes to
// the rule.  EUC-JP reads the Shift-JIS table on the second byte of each
// unit once its SS2 has been checked.  With the format loop around it, the
// Shift-JIS corpus takes 476.0 instructions a value on the lean host
// (bench/notes.md has the forms tried and what each measured).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kana/kana_lookup.h"
#include "kana/kana_segment.h"

inline constexpr int32_t KANA_MAX_THIRD_BLOCKS = 15;

// An entry of the step table, for the pair of kana bytes b1 b2 (b2 read as
// NUL where the second unit is out of reach):
//   bits 0-7    row + 1 of the pair's syllable (0 with KANA_STEP_COPY)
//   bits 8-9    its units (1 or 2); with KANA_STEP_COPY the bytes copied:
//               1 (a byte, or a unit without a row), 2 (a two-byte character)
//   bits 10-13  the block of thirds to read, 0 when no third can join
//   bit 14      KANA_STEP_COPY: no row, the bytes are copied unchanged
//   bit 15      KANA_STEP_PLAIN: more than these bytes decide; the plain step
inline constexpr uint32_t KANA_STEP_ROW = 0xFF;
inline constexpr int32_t KANA_STEP_UNITS_SHIFT = 8;
inline constexpr uint32_t KANA_STEP_UNITS = 0x300;
inline constexpr int32_t KANA_STEP_THIRD_SHIFT = 10;
inline constexpr uint32_t KANA_STEP_COPY = 0x4000;
inline constexpr uint32_t KANA_STEP_PLAIN = 0x8000;
// Any of the blocks, COPY or PLAIN: not the common step of a row found.
inline constexpr uint32_t KANA_STEP_RARE = 0xFC00;

// The thirds: for each pair of codes that joins, which block to read (at
// compile time only: the block stands in the pair's step entry), and for
// every code of a third unit whether it joins the pair and the row of the
// three.
struct kana_third_blocks {
    uint8_t block[KANA_CODES][KANA_CODES];  // 0: no third joins
    int32_t blocks;
};

struct kana_third_table {
    // 0: the third does not join; else 1 << 8 | row + 1 of the three units
    uint16_t third[KANA_MAX_THIRD_BLOCKS + 1][KANA_CODES];  // block 0: none joins
};

// A byte of each code, the first that has it (-1 for a code no byte has).
struct kana_code_bytes {
    int32_t of[KANA_CODES];
};

constexpr kana_code_bytes kana_derive_code_bytes(const kana_code_map &codes)
{
    kana_code_bytes t{};
    for (int32_t c = 0; c < KANA_CODES; c++)
        t.of[c] = -1;
    for (int32_t b = 0; b < 256; b++)
        if (t.of[codes.of[b]] == -1)
            t.of[codes.of[b]] = b;
    return t;
}

// EUC-JP reads the Shift-JIS step table on the kana byte of each unit: the
// two encodings' codes agree.
constexpr bool kana_same_codes(const kana_code_map &a, const kana_code_map &b)
{
    for (int32_t k = 0; k < 256; k++)
        if (a.of[k] != b.of[k])
            return false;
    return true;
}
static_assert(kana_same_codes(kana_codes_sjis, kana_codes_euc));
// The tables see a unit only through its code, so every byte with one code
// must have the same byte classes (bytes that no row holds have none).
constexpr bool kana_classes_follow_codes(const kana_code_map &codes, const kana_class_table &classes)
{
    int32_t class_of[KANA_CODES];
    for (int32_t c = 0; c < KANA_CODES; c++)
        class_of[c] = -1;
    for (int32_t b = 0; b < 256; b++) {
        int32_t &c = class_of[codes.of[b]];
        if (c != -1 && c != classes.of[b])
            return false;
        c = classes.of[b];
    }
    return class_of[KANA_CODE_NONE] == 0 && class_of[0] == 0;
}
static_assert(kana_classes_follow_codes(kana_codes_sjis, kana_classes_jis) &&
              kana_classes_follow_codes(kana_codes_ebcdic, kana_classes_ebcdic));

// The thirds: for each pair of codes c1 c2 whether the pair takes a third,
// and for each code of a third 0 (it does not join) or 1 << 8 | row + 1 of
// the three.  Found by running kana_unit_count and kana_lookup_coded on a unit
// of every code.  Past the first two units the segmentation reads a unit
// only for its classes and the lookup only for its code, and the classes
// agree for all bytes of one code (kana_classes_follow_codes).  The rule
// joins a third only to a first unit of the three-unit first class, so it
// is run after no other (the exhaustive test of the steps runs it after
// every pair).
struct kana_thirds_derived {
    kana_third_blocks numbers;
    kana_third_table table;
};

template <kana_encoding Encoding>
constexpr kana_thirds_derived kana_derive_thirds()
{
    constexpr const kana_code_map &codes = *kana_form_of(Encoding).codes;
    constexpr kana_code_bytes bytes = kana_derive_code_bytes(codes);
    kana_thirds_derived t{};
    for (int32_t c1 = 0; c1 < KANA_CODES; c1++) {
        if (bytes.of[c1] == -1 || (kana_form_of(Encoding).classes->of[bytes.of[c1]] & KANA_THREE_FIRST) == 0)
            continue;
        for (int32_t c2 = 0; c2 < KANA_CODES; c2++) {
            if (bytes.of[c2] == -1)
                continue;
            const uint8_t p[2] = {static_cast<uint8_t>(bytes.of[c1]), static_cast<uint8_t>(bytes.of[c2])};
            if (kana_unit_count(1, Encoding, 1, p, 2) != 2)
                continue;
            for (int32_t c3 = 0; c3 < KANA_CODES; c3++) {
                if (bytes.of[c3] == -1)
                    continue;
                const uint8_t q[3] = {p[0], p[1], static_cast<uint8_t>(bytes.of[c3])};
                if (kana_unit_count(1, Encoding, 1, q, 3) != 3)
                    continue;
                uint8_t &block = t.numbers.block[c1][c2];
                if (block == 0) {
                    if (t.numbers.blocks == KANA_MAX_THIRD_BLOCKS) {
                        t.numbers.blocks++;  // fails the assertion below
                        return t;
                    }
                    block = static_cast<uint8_t>(++t.numbers.blocks);
                }
                t.table.third[block][c3] = static_cast<uint16_t>(1 << 8 | (kana_lookup_coded(&codes, 3, q, 1) + 1));
            }
        }
    }
    return t;
}

template <kana_encoding Encoding>
inline constexpr kana_thirds_derived kana_thirds_derived_of = kana_derive_thirds<Encoding>();
// The blocks are read at compile time only; the scan reads the table.
template <kana_encoding Encoding>
inline constexpr kana_third_blocks kana_third_blocks_of = kana_thirds_derived_of<Encoding>.numbers;
template <kana_encoding Encoding>
inline constexpr kana_third_table kana_thirds_of = kana_thirds_derived_of<Encoding>.table;
static_assert(kana_third_blocks_of<kana_encoding::sjis>.blocks <= KANA_MAX_THIRD_BLOCKS &&
              kana_third_blocks_of<kana_encoding::ebcdic>.blocks <= KANA_MAX_THIRD_BLOCKS);

// What of a second byte the rule and the lookup see: its code (and with it
// its classes) and whether it ends a multi-byte piece begun by the first
// (a Shift-JIS trail byte, EBCDIC's shift-in).  Bytes of one key have the
// same entry after any first byte, so the rule runs on one byte of each.
template <kana_encoding Encoding>
constexpr int32_t kana_second_key(uint8_t b)
{
    const bool ends_piece = Encoding == kana_encoding::ebcdic ? b == EBCDIC_SHIFT_IN : kana_sjis_trail(b);
    return kana_form_of(Encoding).codes->of[b] | ends_piece << 6;
}

// A byte of each key, the first that has it.
struct kana_key_bytes {
    uint8_t key_of[256];  // by byte: its key
    int16_t byte[128];    // by key: its first byte, -1 for none
};

template <kana_encoding Encoding>
constexpr kana_key_bytes kana_derive_second_bytes()
{
    kana_key_bytes t{};
    for (int16_t &b : t.byte)
        b = -1;
    for (int32_t b = 0; b < 256; b++) {
        const int32_t key = kana_second_key<Encoding>(static_cast<uint8_t>(b));
        t.key_of[b] = static_cast<uint8_t>(key);
        if (t.byte[key] == -1)
            t.byte[key] = static_cast<int16_t>(b);
    }
    return t;
}

template <kana_encoding Encoding>
inline constexpr kana_key_bytes kana_second_bytes_of = kana_derive_second_bytes<Encoding>();

// The entries of the step table for one first byte b1, found by running
// kana_unit_count and kana_lookup_coded on b1 and a second byte of each key.
struct kana_step_row {
    uint16_t of[256];
};

template <kana_encoding Encoding, int32_t B1>
constexpr kana_step_row kana_derive_step_row()
{
    constexpr const kana_code_map &codes = *kana_form_of(Encoding).codes;
    constexpr const kana_third_blocks &thirds = kana_third_blocks_of<Encoding>;
    constexpr const kana_key_bytes &second = kana_second_bytes_of<Encoding>;
    uint16_t by_key[128] = {};
    for (int32_t key = 0; key < 128; key++) {
        if (second.byte[key] == -1)
            continue;
        const auto b2 = static_cast<uint8_t>(second.byte[key]);
        const uint8_t p[2] = {static_cast<uint8_t>(B1), b2};
        const int32_t s = kana_unit_count(1, Encoding, 1, p, 2);
        uint32_t e = 0;
        if (s == -1) {
            e = KANA_STEP_COPY | 1 << KANA_STEP_UNITS_SHIFT;
        } else if (s < -1) {
            // A piece that ends within the two bytes is copied; one that may
            // reach past them is the plain step's.
            e = s == -2 ? KANA_STEP_COPY | 2 << KANA_STEP_UNITS_SHIFT : KANA_STEP_PLAIN;
        } else {
            const int32_t row = kana_lookup_coded(&codes, s, p, 1);
            e = row < 0 ? KANA_STEP_COPY | 1 << KANA_STEP_UNITS_SHIFT
                        : static_cast<uint32_t>(row + 1) | static_cast<uint32_t>(s) << KANA_STEP_UNITS_SHIFT;
            if (s == 2)
                e |= static_cast<uint32_t>(thirds.block[codes.of[B1]][codes.of[b2]]) << KANA_STEP_THIRD_SHIFT;
        }
        // b2 is read as NUL where the second unit is out of reach, so the
        // column of NUL (a key of its own: only NUL has code 0) also serves
        // the last byte before the scan limit, where a lead byte is a piece
        // that reaches past it.
        if (b2 == 0 && kana_piece_may_start(Encoding, static_cast<uint8_t>(B1)))
            e = KANA_STEP_PLAIN;
        by_key[key] = static_cast<uint16_t>(e);
    }
    kana_step_row t{};
    for (int32_t b2 = 0; b2 < 256; b2++)
        t.of[b2] = by_key[second.key_of[b2]];
    return t;
}

// What of a first byte the rule and the lookup see: its code (and with it
// its classes, kana_classes_follow_codes), whether a multi-byte piece may
// start with it, and whether it is the blank.  Bytes of one key have the
// same row of steps, so the rule runs on one byte of each key; the
// exhaustive test of the steps (tests/test_lookup.cpp) holds every pair of
// bytes to the rule.
template <kana_encoding Encoding>
constexpr int32_t kana_first_key(uint8_t b)
{
    return kana_form_of(Encoding).codes->of[b] | kana_piece_may_start(Encoding, b) << 6 |
           (b == KANA_BLANK) << 7;
}

// The first byte of each key, in the order of the bytes.
struct kana_first_bytes {
    uint8_t key_of[256];  // by key: the number of its first byte
    uint8_t byte[256];    // by number: the byte
    int32_t count;
};

template <kana_encoding Encoding>
constexpr kana_first_bytes kana_derive_first_bytes()
{
    kana_first_bytes t{};
    bool seen[256] = {};
    for (int32_t b = 0; b < 256; b++) {
        const int32_t key = kana_first_key<Encoding>(static_cast<uint8_t>(b));
        if (seen[key])
            continue;
        seen[key] = true;
        t.key_of[key] = static_cast<uint8_t>(t.count);
        t.byte[t.count++] = static_cast<uint8_t>(b);
    }
    return t;
}

template <kana_encoding Encoding>
inline constexpr kana_first_bytes kana_first_bytes_of = kana_derive_first_bytes<Encoding>();

// The row of each key is a constant of its own, so that no one evaluation
// at compile time runs the rule on all pairs.
template <kana_encoding Encoding, int32_t K>
inline constexpr kana_step_row kana_step_row_of = kana_derive_step_row<Encoding, kana_first_bytes_of<Encoding>.byte[K]>();

// Which distinct row each key's row is, and how many there are.
struct kana_step_layout {
    uint8_t row_of_key[256];
    int32_t rows;
};

constexpr bool kana_same_row(const kana_step_row &a, const kana_step_row &b)
{
    for (int32_t k = 0; k < 256; k++)
        if (a.of[k] != b.of[k])
            return false;
    return true;
}

template <kana_encoding Encoding, int32_t... K>
constexpr kana_step_layout kana_derive_step_layout(std::integer_sequence<int32_t, K...>)
{
    const kana_step_row *const rows[] = {&kana_step_row_of<Encoding, K>...};
    kana_step_layout t{};
    int32_t first_of_row[sizeof...(K)] = {};
    for (int32_t k = 0; k < static_cast<int32_t>(sizeof...(K)); k++) {
        int32_t r = 0;
        while (r < t.rows && !kana_same_row(*rows[first_of_row[r]], *rows[k]))
            r++;
        if (r == t.rows)
            first_of_row[t.rows++] = k;
        t.row_of_key[k] = static_cast<uint8_t>(r);
    }
    return t;
}

template <kana_encoding Encoding>
inline constexpr kana_step_layout kana_step_layout_of = kana_derive_step_layout<Encoding>(
    std::make_integer_sequence<int32_t, kana_first_bytes_of<Encoding>.count>{});

// The step table of an encoding: each distinct row once, and for every
// first byte where its row starts.  The entry for b1 b2 is
// of[start[b1] + b2].
template <int32_t Rows>
struct kana_step_table {
    uint16_t start[256];        // row * 256
    uint16_t of[Rows * 256];
};

template <kana_encoding Encoding, int32_t... K>
constexpr kana_step_table<kana_step_layout_of<Encoding>.rows> kana_gather_steps(std::integer_sequence<int32_t, K...>)
{
    const kana_step_row *const rows[] = {&kana_step_row_of<Encoding, K>...};
    constexpr const kana_first_bytes &first = kana_first_bytes_of<Encoding>;
    constexpr const kana_step_layout &layout = kana_step_layout_of<Encoding>;
    kana_step_table<layout.rows> t{};
    for (int32_t k = 0; k < first.count; k++) {
        const int32_t r = layout.row_of_key[k];
        for (int32_t b2 = 0; b2 < 256; b2++)
            t.of[r * 256 + b2] = rows[k]->of[b2];
    }
    for (int32_t b1 = 0; b1 < 256; b1++)
        t.start[b1] = static_cast<uint16_t>(
            layout.row_of_key[first.key_of[kana_first_key<Encoding>(static_cast<uint8_t>(b1))]] * 256);
    return t;
}

template <kana_encoding Encoding>
inline constexpr auto kana_steps_of =
    kana_gather_steps<Encoding>(std::make_integer_sequence<int32_t, kana_first_bytes_of<Encoding>.count>{});
inline constexpr const auto &kana_steps_jis = kana_steps_of<kana_encoding::sjis>;
inline constexpr const auto &kana_steps_ebcdic = kana_steps_of<kana_encoding::ebcdic>;

// The entry of the step table `steps` for the pair b1 b2.
template <typename Table>
constexpr uint32_t kana_step_at(const Table &steps, uint32_t b1, uint32_t b2)
{
    return steps.of[steps.start[b1] + b2];
}

// ｷｬ: KYA (row 17) of two units; ｷﾞ: GI (67), with thirds; 両 97 BC: two
// bytes copied; A then ｶ: one byte; a lead byte read before NUL: plain.
static_assert(kana_step_at(kana_steps_jis, 0xB7, 0xAC) == (18 | 2 << 8) &&
              (kana_step_at(kana_steps_jis, 0xB7, 0xDE) & 0x3FF) == (68 | 2 << 8) &&
              kana_step_at(kana_steps_jis, 0xB7, 0xDE) >> KANA_STEP_THIRD_SHIFT != 0 &&
              kana_step_at(kana_steps_jis, 0x97, 0xBC) == (KANA_STEP_COPY | 2 << 8) &&
              kana_step_at(kana_steps_jis, 0x41, 0xB6) == (KANA_STEP_COPY | 1 << 8) &&
              kana_step_at(kana_steps_jis, 0x97, 0x00) == KANA_STEP_PLAIN &&
              kana_step_at(kana_steps_ebcdic, 0x0E, 0x48) == KANA_STEP_PLAIN);

// EUC-JP, a first byte other than SS2: no row can start there, so the step
// copies the byte (below 80) or the two bytes of a character, or leaves a
// piece (SS3) to the plain step.  The bytes copied for each first byte, 0
// for the plain step; found by running kana_unit_count on each first byte
// before a two-byte character.
struct kana_euc_other_table {
    uint8_t length[256];
};

constexpr kana_euc_other_table kana_derive_euc_other()
{
    kana_euc_other_table t{};
    for (int32_t b = 0; b < 256; b++) {
        const uint8_t p[4] = {static_cast<uint8_t>(b), 0xA4, 0xA2, 0xA4};
        const int32_t s = kana_unit_count(1, kana_encoding::euc_jp, 2, p, 4);
        t.length[b] = static_cast<uint8_t>(s < -1 ? 0 : s == -1 ? 1 : 2);
    }
    return t;
}

inline constexpr kana_euc_other_table kana_euc_other = kana_derive_euc_other();
static_assert(kana_euc_other.length[0x41] == 1 && kana_euc_other.length[0xB4] == 2 &&
              kana_euc_other.length[EUC_SS3] == 0);

// EUC-JP with SS2 at the first unit and `after` bytes after p, the first
// byte: the second unit is within reach where three bytes follow, or five or
// more (with four, the rule counts the odd byte as the value's end).
// Tested as "three or more, but for four": the first test changes only at a
// value's last unit and the second almost never, so that the branches
// follow the value's length and not its last units (mispredicted branches
// in the format routine 4.2 -> 1.3 a value on the EUC-JP corpus as
// callgrind's branch simulation counts them; 3 % less time).
constexpr bool kana_euc_second_after(size_t after)
{
    return after >= 3 && after != 4;
}

// With the mode on, the second unit is within reach exactly where two units
// are left, but for EUC-JP with five bytes left; in EUC-JP it must also
// begin with SS2.
constexpr bool kana_second_in_reach_as_counted()
{
    for (kana_encoding encoding : {kana_encoding::sjis, kana_encoding::ebcdic, kana_encoding::euc_jp}) {
        const int32_t w = kana_form_of(encoding).unit_width;
        for (int32_t ss2 = 0; ss2 < 2; ss2++) {
            const uint8_t p[8] = {EUC_SS2, 0, static_cast<uint8_t>(ss2 == 1 ? EUC_SS2 : 0), 0, 0, 0, 0, 0};
            for (int32_t remaining = w; remaining <= 8; remaining++) {
                const bool counted =
                    w == 1 ? remaining >= 2 : kana_euc_second_after(static_cast<size_t>(remaining - 1)) && ss2 == 1;
                if ((kana_reach_at(1, encoding, w, p, remaining).second == 1) != counted)
                    return false;
            }
        }
    }
    return true;
}
static_assert(kana_second_in_reach_as_counted());

// The second byte a step of a one-byte unit reads: p[1], or NUL where it
// lies past `last`, the last byte before the scan limit.  The read is marked
// likely, so that gcc lays it in the step's path and the NUL out of it
// (laid out the other way, the step took a branch out and one back: 4 to 9
// instructions a value less in Shift-JIS and EBCDIC, and 2 to 6 % less time
// but for Shift-JIS katakana, 1 to 2 % more).
inline uint32_t kana_second_byte(const uint8_t *p, const uint8_t *last)
{
    if (p < last) [[likely]]
        return p[1];
    return 0;
}

// The entry of the step table for the unit at p in `Encoding`
// (kana_encoding::sjis, kana_encoding::ebcdic or kana_encoding::euc_jp) with double-byte mode
// on and `last` the last byte before the scan limit (p <= last); in EUC-JP
// the first unit has SS2.  Where none of KANA_STEP_RARE is set, the
// syllable of row (entry & KANA_STEP_ROW) - 1 takes entry >>
// KANA_STEP_UNITS_SHIFT units; otherwise kana_step_rare says what to do.
// The second byte is read as NUL where the second unit is out of reach (in
// EUC-JP, also where it has no SS2).  Reads no byte past `last`.  The scan
// holds `last` rather than the bytes left, so that the second unit's reach
// is one comparison of two pointers it keeps in registers.
template <kana_encoding Encoding>
inline uint32_t kana_step_entry(const uint8_t *p, const uint8_t *last)
{
    constexpr const auto &steps = kana_steps_of<kana_form_of(Encoding).steps>;
    if constexpr (Encoding == kana_encoding::euc_jp) {
        // The bytes after p, tested as they are (5 instructions a value less
        // on the EUC-JP corpus than the bytes left, one more).
        const auto after = static_cast<size_t>(last - p);
        if (kana_euc_second_after(after)) [[likely]] {
            const size_t row = steps.start[p[1]];
            return steps.of[p[2] == EUC_SS2 ? row + p[3] : row];
        }
        // The first unit alone, or just its SS2.
        return after >= 1 ? steps.of[steps.start[p[1]]] : KANA_STEP_PLAIN;
    } else {
        return steps.of[steps.start[p[0]] + kana_second_byte(p, last)];
    }
}

// What a step with one of KANA_STEP_RARE in its entry does, but for
// KANA_STEP_PLAIN: the row found (or -1, the bytes copied unchanged) and the
// bytes of the input it takes.  The same as kana_unit_count followed by
// kana_lookup_coded.
struct kana_step {
    int32_t row;
    int32_t length;
};

template <kana_encoding Encoding>
inline kana_step kana_step_rare(uint32_t entry, const uint8_t *p, int32_t remaining)
{
    constexpr int32_t w = kana_form_of(Encoding).unit_width;
    constexpr const kana_third_table &thirds = kana_thirds_of<kana_form_of(Encoding).steps>;
    kana_step step{static_cast<int32_t>(entry & KANA_STEP_ROW) - 1,
                   static_cast<int32_t>(entry >> KANA_STEP_UNITS_SHIFT & 3) * w};
    if (Encoding == kana_encoding::euc_jp && (entry & KANA_STEP_COPY))
        step.length = w;  // no piece starts after SS2: the first unit is copied
    const uint32_t block = entry >> KANA_STEP_THIRD_SHIFT & 15;
    if (block != 0 && kana_reach_at(1, Encoding, w, p, remaining).third) {
        // ｳ ｷ ｼ ﾁ ﾋ and a sound mark: the third unit may join.
        const uint32_t third = thirds.third[block][kana_form_of(Encoding).codes->of[p[3 * w - 1]]];
        if (third != 0) {
            step.row = static_cast<int32_t>(third & KANA_STEP_ROW) - 1;
            step.length = step.row < 0 ? w : 3 * w;
        }
    }
    return step;
}
