// What the module knows of each encoding of the katakana, as one constant
// description per encoding: the unit width, the byte classes and codes of a
// unit's kana byte, whose one-step tables the scan reads, and which bytes
// start a multi-byte piece.  Every function below host/ takes the encoding
// as a kana_encoding (host/host.h turns the setting's answer into one) and
// finds what it needs here.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_table.h"

inline constexpr uint8_t KANA_BLANK = 0x20;

// Byte classes of a unit's kana byte.  The bit positions matter: the join
// rule combines them by shifts.
enum : uint8_t {
    KANA_MODIFIER = 1,      // small ｧ..ｮ or a sound mark: joins the unit before it
    KANA_NO_START = 2,      // a vowel other than ｳ, or a small kana: never starts a longer syllable
    KANA_THREE_FIRST = 4,   // ｳ ｷ ｼ ﾁ ﾋ
    KANA_THREE_SECOND = 8,  // ﾞ ﾟ
    KANA_THREE_THIRD = 16,  // small ｧ..ｮ
};

struct kana_class_table {
    uint8_t of[256];
};

constexpr void kana_mark_classes(kana_class_table &t, int lo, int hi, uint8_t bits)
{
    for (int b = lo; b <= hi; b++)
        t.of[b] |= bits;
}

// Shift-JIS and EUC-JP: the JIS X 0201 bytes.
constexpr kana_class_table kana_derive_jis_classes()
{
    kana_class_table t{};
    kana_mark_classes(t, 0xA7, 0xAE, KANA_MODIFIER | KANA_THREE_THIRD);  // ｧ .. ｮ
    kana_mark_classes(t, 0xDE, 0xDF, KANA_MODIFIER | KANA_THREE_SECOND);  // ﾞ ﾟ
    kana_mark_classes(t, 0xB1, 0xB2, KANA_NO_START);                      // ｱ ｲ
    kana_mark_classes(t, 0xB4, 0xB5, KANA_NO_START);                      // ｴ ｵ
    kana_mark_classes(t, 0xA7, 0xAF, KANA_NO_START);                      // ｧ .. ｮ, ｯ
    const uint8_t first[] = {0xB3, 0xB7, 0xBC, 0xC1, 0xCB};              // ｳ ｷ ｼ ﾁ ﾋ
    for (uint8_t b : first)
        t.of[b] |= KANA_THREE_FIRST;
    return t;
}

inline constexpr kana_class_table kana_classes_jis = kana_derive_jis_classes();

// EBCDIC: the same classes carried to the code page 290 bytes, with one
// difference: the small ｯ (56) may start a longer syllable there.
constexpr kana_class_table kana_derive_ebcdic_classes()
{
    kana_class_table t{};
    for (int jis = 0xA6; jis <= 0xDF; jis++)
        t.of[kana_ebcdic_of_jis[jis - 0xA0]] = kana_classes_jis.of[jis];
    t.of[kana_ebcdic_of_jis[0xAF - 0xA0]] &= static_cast<uint8_t>(~KANA_NO_START);
    return t;
}

inline constexpr kana_class_table kana_classes_ebcdic = kana_derive_ebcdic_classes();

// The EBCDIC classes as they were always written out byte by byte.
constexpr bool kana_ebcdic_classes_as_listed()
{
    constexpr uint8_t small = KANA_MODIFIER | KANA_THREE_THIRD | KANA_NO_START;
    for (int b = 0; b < 256; b++) {
        uint8_t expected = 0;
        if ((b >= 0x47 && b <= 0x49) || (b >= 0x51 && b <= 0x55))
            expected = small;  // ｧ .. ｮ
        else if (b == 0xBE || b == 0xBF)
            expected = KANA_MODIFIER | KANA_THREE_SECOND;  // ﾞ ﾟ
        else if (b == 0x81 || b == 0x82 || b == 0x84 || b == 0x85)
            expected = KANA_NO_START;  // ｱ ｲ ｴ ｵ
        else if (b == 0x83 || b == 0x87 || b == 0x8D || b == 0x92 || b == 0x9E)
            expected = KANA_THREE_FIRST;  // ｳ ｷ ｼ ﾁ ﾋ
        if (kana_classes_ebcdic.of[b] != expected)
            return false;
    }
    return true;
}
static_assert(kana_ebcdic_classes_as_listed());
static_assert(kana_classes_jis.of[0xAF] == KANA_NO_START && kana_classes_ebcdic.of[0x56] == 0);
// NUL joins nothing, in either table: the one-step tables read a unit out
// of reach as NUL.
static_assert(kana_classes_jis.of[0] == 0 && kana_classes_ebcdic.of[0] == 0);

// The bytes that begin a multi-byte character in double-byte mode.
inline constexpr uint8_t EBCDIC_SHIFT_OUT = 0x0E;  // starts a double-byte section
inline constexpr uint8_t EBCDIC_SHIFT_IN = 0x0F;   // ends it
inline constexpr uint8_t EUC_SS3 = 0x8F;           // starts a JIS X 0212 character

constexpr bool kana_sjis_lead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool kana_sjis_trail(uint8_t b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

constexpr bool kana_euc_byte(uint8_t b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// Unit codes: the code of a unit is its JIS X 0201 byte less A0 (6 to 63 for
// the bytes A6 to DF of the rows), 0 for NUL and KANA_CODE_NONE for any byte
// that is no unit of a row.  Each encoding's units are a one-to-one image
// of the JIS X 0201 bytes, so "key byte equals slot byte" is "key code
// equals row code" in every encoding.
inline constexpr uint8_t KANA_CODE_NONE = 1;  // A1 (｡) stands in no row
inline constexpr int32_t KANA_CODES = 64;

constexpr uint8_t kana_code_of_jis(uint8_t jis)
{
    return static_cast<uint8_t>(jis - 0xA0);
}

struct kana_code_map {
    uint8_t of[256];
};

// Key byte to code for the byte table `slots` of unit width w, read from the
// table itself: the kana byte of every unit of every row.
template <int32_t Width>
constexpr kana_code_map kana_derive_codes(const uint8_t (&slots)[KANA_ROW_COUNT][Width], int32_t w)
{
    kana_code_map m{};
    for (int32_t b = 1; b < 256; b++)
        m.of[b] = KANA_CODE_NONE;
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        for (int32_t u = 0; u < kana_row_units(kana_syllables[r]); u++)
            m.of[slots[r][u * w + w - 1]] = kana_code_of_jis(kana_syllables[r].jis[u]);
    return m;
}

inline constexpr kana_code_map kana_codes_sjis = kana_derive_codes(kana_bytes_sjis, 1);
inline constexpr kana_code_map kana_codes_ebcdic = kana_derive_codes(kana_bytes_ebcdic, 1);
inline constexpr kana_code_map kana_codes_euc = kana_derive_codes(kana_bytes_euc, 2);

// In the map of each encoding only NUL has code 0 and no two bytes share a
// unit's code.  (Units lie in A6 .. DF, so none has code 0 or KANA_CODE_NONE.)
constexpr bool kana_codes_one_to_one(const kana_code_map &m)
{
    int32_t with_code[KANA_CODES] = {};
    for (int32_t b = 0; b < 256; b++)
        with_code[m.of[b]]++;
    if (with_code[0] != 1)
        return false;
    for (int32_t c = 2; c < KANA_CODES; c++)
        if (with_code[c] > 1)
            return false;
    return true;
}
static_assert(kana_codes_one_to_one(kana_codes_sjis) && kana_codes_one_to_one(kana_codes_ebcdic) &&
              kana_codes_one_to_one(kana_codes_euc));
static_assert(kana_codes_sjis.of[0xA1] == KANA_CODE_NONE && kana_codes_ebcdic.of[0xA1] == KANA_CODE_NONE);

// The bytes that start a multi-byte piece in double-byte mode.
struct kana_byte_set {
    bool of[256];
};

constexpr kana_byte_set kana_derive_piece_starts(kana_encoding e)
{
    kana_byte_set t{};
    for (int32_t b = 0; b < 256; b++) {
        const auto first = static_cast<uint8_t>(b);
        t.of[b] = e == kana_encoding::ebcdic ? first == EBCDIC_SHIFT_OUT
                  : e == kana_encoding::euc_jp ? first == EUC_SS3
                                               : kana_sjis_lead(first);
    }
    return t;
}

inline constexpr kana_byte_set kana_piece_starts_sjis = kana_derive_piece_starts(kana_encoding::sjis);
inline constexpr kana_byte_set kana_piece_starts_ebcdic = kana_derive_piece_starts(kana_encoding::ebcdic);
inline constexpr kana_byte_set kana_piece_starts_euc = kana_derive_piece_starts(kana_encoding::euc_jp);

// The description of one encoding.
struct kana_form {
    kana_encoding encoding;
    int32_t unit_width;                  // bytes a unit: 1, or 2 in EUC-JP
    const kana_class_table *classes;     // by the kana byte
    const kana_code_map *codes;          // by the kana byte
    kana_encoding steps;                 // whose one-step tables the scan reads, by the kana byte
    const kana_byte_set *piece_starts;   // in double-byte mode
};

inline constexpr kana_form kana_form_sjis = {kana_encoding::sjis, 1, &kana_classes_jis, &kana_codes_sjis,
                                             kana_encoding::sjis, &kana_piece_starts_sjis};
inline constexpr kana_form kana_form_ebcdic = {kana_encoding::ebcdic, 1, &kana_classes_ebcdic, &kana_codes_ebcdic,
                                               kana_encoding::ebcdic, &kana_piece_starts_ebcdic};
// EUC-JP's kana byte follows SS2 and is the JIS X 0201 byte: it reads the
// Shift-JIS one-step tables (the two codes agree, kana_syllable.h).
inline constexpr kana_form kana_form_euc = {kana_encoding::euc_jp, 2, &kana_classes_jis, &kana_codes_euc,
                                            kana_encoding::sjis, &kana_piece_starts_euc};

constexpr const kana_form &kana_form_of(kana_encoding e)
{
    return e == kana_encoding::euc_jp   ? kana_form_euc
           : e == kana_encoding::ebcdic ? kana_form_ebcdic
                                        : kana_form_sjis;
}

// Entry r of `table` at slot r of `slots`, row by row (an address into one
// row's slot, so that it holds at compile time too).
template <int32_t Width>
constexpr void kana_point_rows(kana_table *table, const uint8_t (&slots)[KANA_ROW_COUNT][Width])
{
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        table->entries[r] = &slots[r][0];
}

// Fills every field of `table` for the encoding `e`: entry r points at row
// r's slot in e's byte table, and the unit width is e's.  The one choice of
// the byte table: the lookup's index is derived through it at compile time,
// the format routine fills its table with it where the host's answers within
// a call disagree, and the plain form of the routine with every call.
constexpr void kana_table_build(kana_table *table, kana_encoding e)
{
    if (e == kana_encoding::euc_jp)
        kana_point_rows(table, kana_bytes_euc);
    else if (e == kana_encoding::ebcdic)
        kana_point_rows(table, kana_bytes_ebcdic);
    else
        kana_point_rows(table, kana_bytes_sjis);
    table->unit_width = kana_form_of(e).unit_width;
}
