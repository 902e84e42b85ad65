// Syllable segmentation by byte classes.
#include "kana/kana_segment.h"

#include "host/host.h"

namespace {

// Byte classes of a unit's kana byte.
enum : uint8_t {
    MODIFIER = 1,      // small ｧ..ｮ or a sound mark: joins the unit before it
    NO_START = 2,      // a vowel other than ｳ, or a small kana: never starts a longer syllable
    THREE_FIRST = 4,   // ｳ ｷ ｼ ﾁ ﾋ
    THREE_SECOND = 8,  // ﾞ ﾟ
    THREE_THIRD = 16,  // small ｧ..ｮ
};

struct class_table {
    uint8_t of[256];
};

constexpr void mark(class_table &t, int lo, int hi, uint8_t bits)
{
    for (int b = lo; b <= hi; b++)
        t.of[b] |= bits;
}

// Shift-JIS and EUC-JP: JIS X 0201 bytes.
constexpr class_table jis_classes()
{
    class_table t{};
    mark(t, 0xA7, 0xAE, MODIFIER | THREE_THIRD);  // ｧ .. ｮ
    mark(t, 0xDE, 0xDF, MODIFIER | THREE_SECOND);  // ﾞ ﾟ
    mark(t, 0xB1, 0xB2, NO_START);                 // ｱ ｲ
    mark(t, 0xB4, 0xB5, NO_START);                 // ｴ ｵ
    mark(t, 0xA7, 0xAF, NO_START);                 // ｧ .. ｮ, ｯ
    const uint8_t first[] = {0xB3, 0xB7, 0xBC, 0xC1, 0xCB};  // ｳ ｷ ｼ ﾁ ﾋ
    for (uint8_t b : first)
        t.of[b] |= THREE_FIRST;
    return t;
}

// EBCDIC: IBM code page 290.  The small ｯ (56) is no modifier, but unlike in
// JIS X 0201 it may start a longer syllable.
constexpr class_table ebcdic_classes()
{
    class_table t{};
    mark(t, 0x47, 0x49, MODIFIER | THREE_THIRD | NO_START);  // ｧ ｨ ｩ
    mark(t, 0x51, 0x55, MODIFIER | THREE_THIRD | NO_START);  // ｪ ｫ ｬ ｭ ｮ
    mark(t, 0xBE, 0xBF, MODIFIER | THREE_SECOND);            // ﾞ ﾟ
    mark(t, 0x81, 0x82, NO_START);                           // ｱ ｲ
    mark(t, 0x84, 0x85, NO_START);                           // ｴ ｵ
    const uint8_t first[] = {0x83, 0x87, 0x8D, 0x92, 0x9E};  // ｳ ｷ ｼ ﾁ ﾋ
    for (uint8_t b : first)
        t.of[b] |= THREE_FIRST;
    return t;
}

constexpr class_table classes_jis = jis_classes();
constexpr class_table classes_ebcdic = ebcdic_classes();

static_assert(classes_jis.of[0xAF] == NO_START && classes_ebcdic.of[0x56] == 0);
static_assert(classes_jis.of[0xB3] == THREE_FIRST && classes_ebcdic.of[0x83] == THREE_FIRST);

constexpr uint8_t BLANK = 0x20;

}  // namespace

int32_t kana_unit_count(const kana_table *table, const uint8_t *input, int32_t position,
                        int32_t remaining)
{
    uint8_t dbcs = host_setting_byte(SETTING_DBCS);
    int32_t encoding = host_setting_int(SETTING_DBCS_TYPE);
    const uint8_t *p = input + position;
    const int32_t w = table->unit_width;
    const bool euc = encoding == DBCS_TYPE_EUC;

    // In EUC-JP a byte below 80 is a character of its own, whatever the mode.
    if (euc && p[0] < 0x80)
        return -1;
    const int32_t single = p[0] == BLANK ? -1 : 1;
    if (dbcs != 1 || remaining < 2 * w)
        return single;

    const uint8_t *classes = encoding == DBCS_TYPE_EBCDIC ? classes_ebcdic.of : classes_jis.of;
    const uint8_t c1 = classes[p[w - 1]];
    const uint8_t c2 = classes[p[2 * w - 1]];
    // In EUC-JP a later unit joins only if it is a katakana unit (SS2 first):
    // any other pair of bytes is a character of its own.
    if (!(c2 & MODIFIER) || (c1 & NO_START) || (euc && p[w] != EUC_SS2))
        return single;
    if (remaining < 3 * w)
        return remaining == 2 * w ? 2 : single;

    const uint8_t c3 = classes[p[3 * w - 1]];
    if ((c1 & THREE_FIRST) && (c2 & THREE_SECOND) && (c3 & THREE_THIRD) &&
        !(euc && p[2 * w] != EUC_SS2))
        return 3;
    return 2;
}
