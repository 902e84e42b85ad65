// What kanafmt knows of each encoding, in one description each, derived
// from the module's own (kana/kana_encoding.h): its unit width, which units
// are half-width katakana with a row, the host's answer that names it, and
// its name; and what the tool adds, the blank of a record.  The formatter,
// --show and the report read it; none of them tests the encoding itself.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "kana/kana_encoding.h"
#include "kana/kana_table.h"
#include "support/encoding_names.h"

struct encoding_form {
    kana_encoding encoding;
    int32_t dbcs_type;             // the host's answer to SETTING_DBCS_TYPE
    int32_t unit_width;            // bytes a unit: 1, or 2 in EUC-JP
    char blank;                    // the blank of a record: 20, or 40 in EBCDIC
    bool ebcdic;                   // single bytes that are no ASCII: its kana cannot be told from romaji
    const kana_code_map *codes;    // by the kana byte

    // Its name in messages and the report.
    const char *name() const { return encoding_name(encoding); }

    // True when the unit at `p` (unit_width bytes) is a half-width katakana
    // with a row: its kana byte one the module's rows hold (in EUC-JP after
    // SS2).
    constexpr bool katakana_unit(const uint8_t *p) const
    {
        const uint8_t kana = p[unit_width - 1];
        return (unit_width == 1 || p[0] == EUC_SS2) && kana != 0 && codes->of[kana] != KANA_CODE_NONE;
    }
};

constexpr encoding_form encoding_form_from(kana_encoding e, char blank)
{
    const kana_form &k = kana_form_of(e);
    return {e, dbcs_type_of(e), k.unit_width, blank, e == kana_encoding::ebcdic, k.codes};
}

inline constexpr encoding_form encoding_form_sjis = encoding_form_from(kana_encoding::sjis, ' ');
inline constexpr encoding_form encoding_form_euc = encoding_form_from(kana_encoding::euc_jp, ' ');
inline constexpr encoding_form encoding_form_ebcdic = encoding_form_from(kana_encoding::ebcdic, '\x40');

constexpr const encoding_form &encoding_form_of(kana_encoding e)
{
    return e == kana_encoding::euc_jp   ? encoding_form_euc
           : e == kana_encoding::ebcdic ? encoding_form_ebcdic
                                        : encoding_form_sjis;
}

// The half-width katakana with a row are the JIS X 0201 bytes A6 to DF, in
// Shift-JIS alone and in EUC-JP after SS2.
constexpr bool katakana_units_are_jis_kana()
{
    for (int b = 0; b < 256; b++) {
        const uint8_t one[1] = {static_cast<uint8_t>(b)};
        const uint8_t two[2] = {EUC_SS2, static_cast<uint8_t>(b)};
        const bool jis = b >= 0xA6 && b <= 0xDF;
        if (encoding_form_sjis.katakana_unit(one) != jis || encoding_form_euc.katakana_unit(two) != jis)
            return false;
    }
    return true;
}
static_assert(katakana_units_are_jis_kana());
