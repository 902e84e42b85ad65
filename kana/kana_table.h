// The syllable table: 156 rows, each a katakana sequence of one to three
// half-width katakana units (JIS X 0201) and its romaji.
//
// Row numbers 0 .. KANA_ROW_COUNT - 1 index kana_romaji, the three byte tables
// and the entries of a kana_table alike; -1 means "no row".  Row order decides
// which of several spellings a repeated sequence gets (see kana_lookup), so the
// rows stand exactly in this order, those never found included.
//
// The rows are written once, as romaji and JIS X 0201 bytes; the Shift-JIS,
// EUC-JP and EBCDIC forms are derived from them at compile time.  Every byte
// slot holds the row's units and NUL bytes to the end of the slot, so the byte
// right after the last unit is NUL and no byte before it is.  None of the
// tables is ever written.
#pragma once

#include <cstdint>

#include "host/host.h"

inline constexpr int32_t KANA_ROW_COUNT = 156;

// Slot widths of the four tables.
inline constexpr int32_t KANA_ROMAJI_SLOT = 4;
inline constexpr int32_t KANA_SJIS_SLOT = 4;
inline constexpr int32_t KANA_EUC_SLOT = 7;
inline constexpr int32_t KANA_EBCDIC_SLOT = 4;

// The byte EUC-JP puts before every half-width katakana (SS2).
inline constexpr uint8_t EUC_SS2 = 0x8E;

// One row: its romaji (NUL-filled) and the JIS X 0201 byte of each unit
// (0 after the last).
struct kana_row {
    char romaji[4];
    uint8_t jis[3];
};

// clang-format off
inline constexpr kana_row kana_syllables[KANA_ROW_COUNT] = {
    {"PYA", {0xCB, 0xDF, 0xAC}},  //   0 ﾋﾟｬ
    {"PYU", {0xCB, 0xDF, 0xAD}},  //   1 ﾋﾟｭ
    {"PYO", {0xCB, 0xDF, 0xAE}},  //   2 ﾋﾟｮ
    {"GYA", {0xB7, 0xDE, 0xAC}},  //   3 ｷﾞｬ
    {"GYU", {0xB7, 0xDE, 0xAD}},  //   4 ｷﾞｭ
    {"GYO", {0xB7, 0xDE, 0xAE}},  //   5 ｷﾞｮ
    {"ZYA", {0xBC, 0xDE, 0xAC}},  //   6 ｼﾞｬ
    {"ZYU", {0xBC, 0xDE, 0xAD}},  //   7 ｼﾞｭ
    {"ZYE", {0xBC, 0xDE, 0xAA}},  //   8 ｼﾞｪ
    {"ZYO", {0xBC, 0xDE, 0xAE}},  //   9 ｼﾞｮ
    {"DYA", {0xC1, 0xDE, 0xAC}},  //  10 ﾁﾞｬ
    {"DYU", {0xC1, 0xDE, 0xAD}},  //  11 ﾁﾞｭ
    {"DYO", {0xC1, 0xDE, 0xAE}},  //  12 ﾁﾞｮ
    {"DYI", {0xC1, 0xDE, 0xA8}},  //  13 ﾁﾞｨ
    {"BYA", {0xCB, 0xDE, 0xAC}},  //  14 ﾋﾞｬ
    {"BYU", {0xCB, 0xDE, 0xAD}},  //  15 ﾋﾞｭ
    {"BYO", {0xCB, 0xDE, 0xAE}},  //  16 ﾋﾞｮ
    {"KYA", {0xB7, 0xAC}},        //  17 ｷｬ
    {"KYU", {0xB7, 0xAD}},        //  18 ｷｭ
    {"KYO", {0xB7, 0xAE}},        //  19 ｷｮ
    {"SYA", {0xBC, 0xAC}},        //  20 ｼｬ
    {"SYU", {0xBC, 0xAD}},        //  21 ｼｭ
    {"SYO", {0xBC, 0xAE}},        //  22 ｼｮ
    {"SYE", {0xBC, 0xAA}},        //  23 ｼｪ
    {"SHA", {0xBC, 0xAC}},        //  24 ｼｬ
    {"SHU", {0xBC, 0xAD}},        //  25 ｼｭ
    {"SHO", {0xBC, 0xAE}},        //  26 ｼｮ
    {"SHE", {0xBC, 0xAA}},        //  27 ｼｪ
    {"TYA", {0xC1, 0xAC}},        //  28 ﾁｬ
    {"TYU", {0xC1, 0xAD}},        //  29 ﾁｭ
    {"TYE", {0xC1, 0xAA}},        //  30 ﾁｪ
    {"TYO", {0xC1, 0xAE}},        //  31 ﾁｮ
    {"CHA", {0xC1, 0xAC}},        //  32 ﾁｬ
    {"CHU", {0xC1, 0xAD}},        //  33 ﾁｭ
    {"CHE", {0xC1, 0xAA}},        //  34 ﾁｪ
    {"CHO", {0xC1, 0xAE}},        //  35 ﾁｮ
    {"TYI", {0xC1, 0xA8}},        //  36 ﾁｨ
    {"NYA", {0xC6, 0xAC}},        //  37 ﾆｬ
    {"NYI", {0xC6, 0xA8}},        //  38 ﾆｨ
    {"NYU", {0xC6, 0xAD}},        //  39 ﾆｭ
    {"NYE", {0xC6, 0xAA}},        //  40 ﾆｪ
    {"NYO", {0xC6, 0xAE}},        //  41 ﾆｮ
    {"HYA", {0xCB, 0xAC}},        //  42 ﾋｬ
    {"HYU", {0xCB, 0xAD}},        //  43 ﾋｭ
    {"HYO", {0xCB, 0xAE}},        //  44 ﾋｮ
    {"MYA", {0xD0, 0xAC}},        //  45 ﾐｬ
    {"MYU", {0xD0, 0xAD}},        //  46 ﾐｭ
    {"MYO", {0xD0, 0xAE}},        //  47 ﾐｮ
    {"RYA", {0xD8, 0xAC}},        //  48 ﾘｬ
    {"RYU", {0xD8, 0xAD}},        //  49 ﾘｭ
    {"RYO", {0xD8, 0xAE}},        //  50 ﾘｮ
    {"XTU", {0xAF}},              //  51 ｯ
    {"XYA", {0xAC}},              //  52 ｬ
    {"XYU", {0xAD}},              //  53 ｭ
    {"XYO", {0xAE}},              //  54 ｮ
    {"SHI", {0xBC}},              //  55 ｼ
    {"CHI", {0xC1}},              //  56 ﾁ
    {"TSU", {0xC2}},              //  57 ﾂ
    {"VA", {0xB3, 0xDE, 0xA7}},   //  58 ｳﾞｧ
    {"VI", {0xB3, 0xDE, 0xA8}},   //  59 ｳﾞｨ
    {"VE", {0xB3, 0xDE, 0xAA}},   //  60 ｳﾞｪ
    {"VO", {0xB3, 0xDE, 0xAB}},   //  61 ｳﾞｫ
    {"JA", {0xBC, 0xDE, 0xAC}},   //  62 ｼﾞｬ
    {"JU", {0xBC, 0xDE, 0xAD}},   //  63 ｼﾞｭ
    {"JE", {0xBC, 0xDE, 0xAA}},   //  64 ｼﾞｪ
    {"JO", {0xBC, 0xDE, 0xAE}},   //  65 ｼﾞｮ
    {"GA", {0xB6, 0xDE}},         //  66 ｶﾞ
    {"GI", {0xB7, 0xDE}},         //  67 ｷﾞ
    {"GU", {0xB8, 0xDE}},         //  68 ｸﾞ
    {"GE", {0xB9, 0xDE}},         //  69 ｹﾞ
    {"GO", {0xBA, 0xDE}},         //  70 ｺﾞ
    {"ZA", {0xBB, 0xDE}},         //  71 ｻﾞ
    {"ZI", {0xBC, 0xDE}},         //  72 ｼﾞ
    {"ZU", {0xBD, 0xDE}},         //  73 ｽﾞ
    {"ZE", {0xBE, 0xDE}},         //  74 ｾﾞ
    {"ZO", {0xBF, 0xDE}},         //  75 ｿﾞ
    {"DA", {0xC0, 0xDE}},         //  76 ﾀﾞ
    {"DI", {0xC1, 0xDE}},         //  77 ﾁﾞ
    {"DU", {0xC2, 0xDE}},         //  78 ﾂﾞ
    {"DE", {0xC3, 0xDE}},         //  79 ﾃﾞ
    {"DO", {0xC4, 0xDE}},         //  80 ﾄﾞ
    {"BA", {0xCA, 0xDE}},         //  81 ﾊﾞ
    {"BI", {0xCB, 0xDE}},         //  82 ﾋﾞ
    {"BU", {0xCC, 0xDE}},         //  83 ﾌﾞ
    {"BE", {0xCD, 0xDE}},         //  84 ﾍﾞ
    {"BO", {0xCE, 0xDE}},         //  85 ﾎﾞ
    {"PA", {0xCA, 0xDF}},         //  86 ﾊﾟ
    {"PI", {0xCB, 0xDF}},         //  87 ﾋﾟ
    {"PU", {0xCC, 0xDF}},         //  88 ﾌﾟ
    {"PE", {0xCD, 0xDF}},         //  89 ﾍﾟ
    {"PO", {0xCE, 0xDF}},         //  90 ﾎﾟ
    {"JI", {0xBC, 0xDE}},         //  91 ｼﾞ
    {"FA", {0xCC, 0xA7}},         //  92 ﾌｧ
    {"FI", {0xCC, 0xA8}},         //  93 ﾌｨ
    {"FU", {0xCC}},               //  94 ﾌ
    {"FE", {0xCC, 0xAA}},         //  95 ﾌｪ
    {"FO", {0xCC, 0xAB}},         //  96 ﾌｫ
    {"VU", {0xB3, 0xDE}},         //  97 ｳﾞ
    {"KA", {0xB6}},               //  98 ｶ
    {"KI", {0xB7}},               //  99 ｷ
    {"KU", {0xB8}},               // 100 ｸ
    {"KE", {0xB9}},               // 101 ｹ
    {"KO", {0xBA}},               // 102 ｺ
    {"SA", {0xBB}},               // 103 ｻ
    {"SI", {0xBC}},               // 104 ｼ
    {"SU", {0xBD}},               // 105 ｽ
    {"SE", {0xBE}},               // 106 ｾ
    {"SO", {0xBF}},               // 107 ｿ
    {"TA", {0xC0}},               // 108 ﾀ
    {"TI", {0xC1}},               // 109 ﾁ
    {"TU", {0xC2}},               // 110 ﾂ
    {"TE", {0xC3}},               // 111 ﾃ
    {"TO", {0xC4}},               // 112 ﾄ
    {"NA", {0xC5}},               // 113 ﾅ
    {"NI", {0xC6}},               // 114 ﾆ
    {"NU", {0xC7}},               // 115 ﾇ
    {"NE", {0xC8}},               // 116 ﾈ
    {"NO", {0xC9}},               // 117 ﾉ
    {"HA", {0xCA}},               // 118 ﾊ
    {"HI", {0xCB}},               // 119 ﾋ
    {"HU", {0xCC}},               // 120 ﾌ
    {"HE", {0xCD}},               // 121 ﾍ
    {"HO", {0xCE}},               // 122 ﾎ
    {"MA", {0xCF}},               // 123 ﾏ
    {"MI", {0xD0}},               // 124 ﾐ
    {"MU", {0xD1}},               // 125 ﾑ
    {"ME", {0xD2}},               // 126 ﾒ
    {"MO", {0xD3}},               // 127 ﾓ
    {"YA", {0xD4}},               // 128 ﾔ
    {"YU", {0xD5}},               // 129 ﾕ
    {"YO", {0xD6}},               // 130 ﾖ
    {"RA", {0xD7}},               // 131 ﾗ
    {"RI", {0xD8}},               // 132 ﾘ
    {"RU", {0xD9}},               // 133 ﾙ
    {"RE", {0xDA}},               // 134 ﾚ
    {"RO", {0xDB}},               // 135 ﾛ
    {"WA", {0xDC}},               // 136 ﾜ
    {"WO", {0xA6}},               // 137 ｦ
    {"WI", {0xB3, 0xA8}},         // 138 ｳｨ
    {"WE", {0xB3, 0xAA}},         // 139 ｳｪ
    {"CO", {0xBA}},               // 140 ｺ
    {"CI", {0xBC}},               // 141 ｼ
    {"FU", {0xCC}},               // 142 ﾌ
    {"LA", {0xA7}},               // 143 ｧ
    {"LI", {0xA8}},               // 144 ｨ
    {"LU", {0xA9}},               // 145 ｩ
    {"LE", {0xAA}},               // 146 ｪ
    {"LO", {0xAB}},               // 147 ｫ
    {"NN", {0xDD}},               // 148 ﾝ
    {"A", {0xB1}},                // 149 ｱ
    {"I", {0xB2}},                // 150 ｲ
    {"U", {0xB3}},                // 151 ｳ
    {"E", {0xB4}},                // 152 ｴ
    {"O", {0xB5}},                // 153 ｵ
    {"N", {0xDD}},                // 154 ﾝ
    {"-", {0xB0}},                // 155 ｰ
};
// clang-format on

// IBM code page 290 (EBCDIC Japanese Katakana): the byte of each JIS X 0201
// katakana A6 .. DF; 0 for the bytes A0 .. A5, which stand in no row.
// clang-format off
inline constexpr uint8_t kana_ebcdic_of_jis[64] = {
    //  x0    x1    x2    x3    x4    x5    x6    x7    x8    x9    xA    xB    xC    xD    xE    xF
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,  // Ax
    0x58, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,  // Bx
    0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xA4,  // Cx
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,  // Dx
};
// clang-format on

constexpr int32_t kana_row_units(const kana_row &row)
{
    int32_t n = 0;
    while (n < 3 && row.jis[n] != 0)
        n++;
    return n;
}

// Fixed-width slots for all 156 rows, as one constant.
template <typename T, int32_t Width>
struct kana_slots {
    T slot[KANA_ROW_COUNT][Width];
};

constexpr kana_slots<char, KANA_ROMAJI_SLOT> kana_derive_romaji()
{
    kana_slots<char, KANA_ROMAJI_SLOT> t{};
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++)
        for (int32_t i = 0; i < 4; i++)
            t.slot[r][i] = kana_syllables[r].romaji[i];
    return t;
}

// encoding: 0 Shift-JIS (the JIS X 0201 bytes), 1 EBCDIC (through the map),
// 2 EUC-JP (SS2 before each byte).
template <int32_t Width>
constexpr kana_slots<uint8_t, Width> kana_derive_bytes(int32_t encoding)
{
    kana_slots<uint8_t, Width> t{};
    for (int32_t r = 0; r < KANA_ROW_COUNT; r++) {
        int32_t o = 0;
        for (int32_t u = 0; u < kana_row_units(kana_syllables[r]); u++) {
            uint8_t jis = kana_syllables[r].jis[u];
            if (encoding == 2) {
                t.slot[r][o++] = EUC_SS2;
                t.slot[r][o++] = jis;
            } else if (encoding == 1) {
                t.slot[r][o++] = kana_ebcdic_of_jis[jis - 0xA0];
            } else {
                t.slot[r][o++] = jis;
            }
        }
    }
    return t;
}

inline constexpr auto kana_romaji_slots = kana_derive_romaji();
inline constexpr auto kana_sjis_slots = kana_derive_bytes<KANA_SJIS_SLOT>(0);
inline constexpr auto kana_ebcdic_slots = kana_derive_bytes<KANA_EBCDIC_SLOT>(1);
inline constexpr auto kana_euc_slots = kana_derive_bytes<KANA_EUC_SLOT>(2);

// The four parallel tables, slot r holding row r.
inline constexpr const char (&kana_romaji)[KANA_ROW_COUNT][KANA_ROMAJI_SLOT] = kana_romaji_slots.slot;
inline constexpr const uint8_t (&kana_bytes_sjis)[KANA_ROW_COUNT][KANA_SJIS_SLOT] = kana_sjis_slots.slot;
inline constexpr const uint8_t (&kana_bytes_euc)[KANA_ROW_COUNT][KANA_EUC_SLOT] = kana_euc_slots.slot;
inline constexpr const uint8_t (&kana_bytes_ebcdic)[KANA_ROW_COUNT][KANA_EBCDIC_SLOT] = kana_ebcdic_slots.slot;

// The table of one call, in the layout the lookup walks: entry r points at
// row r's slot in the byte table of the call's encoding.  kana_table_build
// (kana_encoding.h) fills it.  The format routine walks it only where the
// host's answers within a call disagree; everything else reads the
// encoding's description (kana_encoding.h).
struct kana_table {
    const uint8_t *entries[KANA_ROW_COUNT];  // entry r: slot r of the active byte table
    int32_t unit_width;                      // bytes per unit: 1, or 2 in EUC-JP
};
