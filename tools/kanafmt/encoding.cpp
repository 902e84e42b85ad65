#include "tools/kanafmt/encoding.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace {

// IBM code page 290, EBCDIC Japanese katakana: the character of each byte,
// with katakana and the sound marks as their half-width forms and FFFD for a
// byte the code page leaves unassigned.  Row: high hex digit of the byte.
// Checked against glibc's IBM290 in tests/kanafmt/test_encoding.cpp.
constexpr char16_t ebcdic_290[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x009C, 0x0009, 0x0086, 0x007F, 0x0097, 0x008D, 0x008E, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 0x
    0x0010, 0x0011, 0x0012, 0x0013, 0x009D, 0x0085, 0x0008, 0x0087, 0x0018, 0x0019, 0x0092, 0x008F, 0x001C, 0x001D, 0x001E, 0x001F,  // 1x
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x000A, 0x0017, 0x001B, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x0005, 0x0006, 0x0007,  // 2x
    0x0090, 0x0091, 0x0016, 0x0093, 0x0094, 0x0095, 0x0096, 0x0004, 0x0098, 0x0099, 0x009A, 0x009B, 0x0014, 0x0015, 0x009E, 0x001A,  // 3x
    0x0020, 0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65, 0xFF66, 0xFF67, 0xFF68, 0xFF69, 0x00A3, 0x002E, 0x003C, 0x0028, 0x002B, 0x007C,  // 4x
    0x0026, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFFFD, 0xFF70, 0xFFFD, 0x0021, 0x00A5, 0x002A, 0x0029, 0x003B, 0x00AC,  // 5x
    0x002D, 0x002F, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x00A6, 0x002C, 0x0025, 0x005F, 0x003E, 0x003F,  // 6x
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x0060, 0x003A, 0x0023, 0x0040, 0x0027, 0x003D, 0x0022,  // 7x
    0xFFFD, 0xFF71, 0xFF72, 0xFF73, 0xFF74, 0xFF75, 0xFF76, 0xFF77, 0xFF78, 0xFF79, 0xFF7A, 0xFFFD, 0xFF7B, 0xFF7C, 0xFF7D, 0xFF7E,  // 8x
    0xFF7F, 0xFF80, 0xFF81, 0xFF82, 0xFF83, 0xFF84, 0xFF85, 0xFF86, 0xFF87, 0xFF88, 0xFF89, 0xFFFD, 0xFFFD, 0xFF8A, 0xFF8B, 0xFF8C,  // 9x
    0xFFFD, 0x203E, 0xFF8D, 0xFF8E, 0xFF8F, 0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF94, 0xFF95, 0xFFFD, 0xFF96, 0xFF97, 0xFF98, 0xFF99,  // Ax
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFF9A, 0xFF9B, 0xFF9C, 0xFF9D, 0xFF9E, 0xFF9F,  // Bx
    0xFFFD, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // Cx
    0xFFFD, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // Dx
    0x0024, 0xFFFD, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // Ex
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x009F,  // Fx
};
static_assert(ebcdic_290[0x40] == 0x20, "the EBCDIC blank");
static_assert(ebcdic_290[0x81] == 0xFF71 && ebcdic_290[0xBE] == 0xFF9E, "ｱ and ﾞ");

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the UTF-8 sequence starting at `p` (at most `n` bytes), or 0
// when it is not a valid one; sets `cp`.
size_t utf8_sequence(const uint8_t *p, size_t n, char32_t &cp)
{
    const uint8_t b = p[0];
    size_t length;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2; cp = b & 0x1F; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3; cp = b & 0x0F; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4; cp = b & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (size_t k = 1; k < length; k++) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// True when the `n` bytes at `p` begin a UTF-8 sequence longer than `n`
// bytes: a lead byte and continuation bytes only.
bool cut_sequence(const uint8_t *p, size_t n)
{
    const size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                          : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (length <= n)
        return false;
    for (size_t k = 1; k < n; k++)
        if ((p[k] & 0xC0) != 0x80)
            return false;
    return true;
}

// The character at `offset` of valid UTF-8 text.
[[maybe_unused]] char32_t character_at(std::string_view text, size_t offset)
{
    char32_t cp = 0;
    utf8_sequence(reinterpret_cast<const uint8_t *>(text.data()) + offset,
                  text.size() - offset, cp);
    return cp;
}

// Appends `bytes` when they are all ASCII, which is the same in both
// encodings and in UTF-8; most results are romaji alone.
bool append_ascii(std::string_view bytes, std::string &out)
{
    for (char c : bytes)
        if (static_cast<uint8_t>(c) >= 0x80)
            return false;
    out.append(bytes);
    return true;
}

// Code page 290 through the table; returns the bytes without a character.
size_t ebcdic_to_utf8(std::string_view bytes, std::string &out)
{
    size_t bad = 0;
    for (char c : bytes) {
        const char32_t cp = ebcdic_290[static_cast<uint8_t>(c)];
        bad += cp == REPLACEMENT;
        append_utf8(out, cp);
    }
    return bad;
}

}  // namespace

void append_utf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t ebcdic_character(uint8_t b) { return ebcdic_290[b]; }

namespace {

// Walks the characters of p[0..n), calling each(cp, length) for every
// sequence of two or more bytes; returns the offset of the first byte that
// starts no valid sequence, or n.
template <typename Each>
size_t walk_utf8(const uint8_t *p, size_t n, Each each)
{
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            i++;
            continue;
        }
        char32_t cp;
        const size_t length = utf8_sequence(p + i, n - i, cp);
        if (length == 0)
            return i;
        each(cp, length);
        i += length;
    }
    return n;
}

}  // namespace

size_t valid_utf8_prefix(std::string_view text)
{
    return walk_utf8(reinterpret_cast<const uint8_t *>(text.data()), text.size(),
                     [](char32_t, size_t) {});
}

bool looks_like_utf8(std::string_view head, bool whole)
{
    const auto *p = reinterpret_cast<const uint8_t *>(head.data());
    const size_t n = head.size();
    bool japanese = false;
    const size_t stop = walk_utf8(p, n, [&](char32_t cp, size_t length) {
        japanese |= length == 3 && ((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF));
    });
    if (stop < n)
        // A character cut by the end of the head is no fault of the input.
        return !whole && japanese && cut_sequence(p + stop, n - stop);
    return japanese;
}

bool is_utf8_head(std::string_view head, bool whole)
{
    const auto *p = reinterpret_cast<const uint8_t *>(head.data());
    const size_t n = head.size();
    const size_t stop = valid_utf8_prefix(head);
    return stop == n || (!whole && cut_sequence(p + stop, n - stop));
}

size_t cut_character(kana_encoding e, std::string_view head)
{
    if (e == kana_encoding::ebcdic)
        return 0;
    // Trail bytes are lead bytes too, so the characters are walked from the
    // start.
    const auto *p = reinterpret_cast<const uint8_t *>(head.data());
    const size_t n = head.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        size_t length = 1;
        if (e == kana_encoding::sjis)
            length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        else if (b == 0x8F)
            length = 3;
        else if (b == 0x8E || (b >= 0xA1 && b <= 0xFE))
            length = 2;
        if (length > n - i)
            return n - i;
        i += length;
    }
    return 0;
}

void make_controls_visible(std::string &text, size_t from)
{
    static const char digits[] = "0123456789ABCDEF";
    auto control = [&](size_t i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F)
            return 1;
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
            static_cast<uint8_t>(text[i + 1]) <= 0x9F)
            return 2;
        return 0;
    };
    size_t i = from;
    while (i < text.size() && control(i) == 0)
        i++;
    if (i == text.size())
        return;
    std::string shown(text, i);
    text.resize(i);
    for (size_t j = 0; j < shown.size();) {
        const auto b = static_cast<uint8_t>(shown[j]);
        const auto c1 = j + 1 < shown.size() ? static_cast<uint8_t>(shown[j + 1]) : 0;
        if (b == '\t') {
            text.append("\\t");
        } else if (b == '\n') {
            text.append("\\n");
        } else if (b < 0x20 || b == 0x7F || (b == 0xC2 && c1 >= 0x80 && c1 <= 0x9F)) {
            const uint8_t code = b == 0xC2 ? c1 : b;
            text.append("\\x");
            text.push_back(digits[code >> 4]);
            text.push_back(digits[code & 15]);
            j += b == 0xC2 ? 2 : 1;
            continue;
        } else {
            text.push_back(static_cast<char>(b));
        }
        j++;
    }
}

#if defined(_WIN32)

struct converter::platform {
    UINT code_page;
};

converter::converter(kana_encoding e) : encoding_(e), platform_(std::make_unique<platform>())
{
    platform_->code_page = e == kana_encoding::euc_jp ? 20932 : 932;
    if (e == kana_encoding::ebcdic) {
        ready_ = true;  // shown through the table; never converted to
    } else if (IsValidCodePage(platform_->code_page)) {
        ready_ = true;
    } else {
        error_ = "this system has no code page " + std::to_string(platform_->code_page) +
                 " for " + encoding_name(e);
    }
}

converter::~converter() = default;

namespace {

// UTF-8 to UTF-16; the text is valid UTF-8.
std::wstring wide_of(std::string_view utf8)
{
    std::wstring wide;
    if (utf8.empty())
        return wide;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// UTF-16 to the code page; false when a character has no form there.
bool narrow_of(UINT code_page, const wchar_t *wide, int length, std::string &out)
{
    out.clear();
    if (length == 0)
        return true;
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                nullptr, &used_default);
    if (n <= 0 || used_default)
        return false;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), n, nullptr,
                        &used_default);
    return !used_default;
}

}  // namespace

bool converter::from_utf8(std::string_view utf8, std::string &out, utf8_fault &fault)
{
    const size_t valid = valid_utf8_prefix(utf8);
    if (valid != utf8.size()) {
        fault = {valid, 0, true};
        return false;
    }
    const std::wstring wide = wide_of(utf8);
    if (narrow_of(platform_->code_page, wide.data(), static_cast<int>(wide.size()), out))
        return true;
    // Find the first character without a form, one character at a time.
    size_t offset = 0;
    std::string piece;
    while (offset < utf8.size()) {
        char32_t cp = 0;
        const size_t length = utf8_sequence(reinterpret_cast<const uint8_t *>(utf8.data()) + offset,
                                            utf8.size() - offset, cp);
        const std::wstring one = wide_of(utf8.substr(offset, length));
        if (!narrow_of(platform_->code_page, one.data(), static_cast<int>(one.size()), piece)) {
            fault = {offset, cp, false};
            return false;
        }
        offset += length;
    }
    fault = {0, 0, false};
    return false;
}

bool converter::ebcdic_section_to_utf8(std::string_view, std::string &)
{
    return false;
}

size_t converter::to_utf8(std::string_view bytes, std::string &out)
{
    if (encoding_ == kana_encoding::ebcdic)
        return ebcdic_to_utf8(bytes, out);
    if (append_ascii(bytes, out))
        return 0;
    const UINT cp = platform_->code_page;
    auto decode = [cp](const char *p, int n, std::wstring &wide) {
        int m = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, n, nullptr, 0);
        if (m <= 0)
            return false;
        wide.resize(static_cast<size_t>(m));
        MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, p, n, wide.data(), m);
        return true;
    };
    auto append_wide = [&out](const std::wstring &wide) {
        int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(m));
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data() + at,
                            m, nullptr, nullptr);
    };
    std::wstring wide;
    if (bytes.empty())
        return 0;
    if (decode(bytes.data(), static_cast<int>(bytes.size()), wide)) {
        append_wide(wide);
        return 0;
    }
    // Character by character: a two-byte character where one decodes, else
    // one byte, else U+FFFD.
    size_t bad = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (i + 1 < bytes.size() && decode(bytes.data() + i, 2, wide) && wide.size() == 1) {
            append_wide(wide);
            i += 2;
        } else if (decode(bytes.data() + i, 1, wide)) {
            append_wide(wide);
            i += 1;
        } else {
            append_utf8(out, REPLACEMENT);
            bad++;
            i += 1;
        }
    }
    return bad;
}

#else

struct converter::platform {
    iconv_t to = reinterpret_cast<iconv_t>(-1);    // UTF-8 to the encoding
    iconv_t from = reinterpret_cast<iconv_t>(-1);  // the encoding to UTF-8 (EBCDIC: code page 930)
};

converter::converter(kana_encoding e) : encoding_(e), platform_(std::make_unique<platform>())
{
    if (e == kana_encoding::ebcdic) {
        // Only the double-byte sections need a converter, and they are
        // shown as hex without one.
        platform_->from = iconv_open("UTF-8", "IBM930");
        ready_ = true;
        return;
    }
    const char *name = e == kana_encoding::euc_jp ? "EUC-JP" : "CP932";
    platform_->to = iconv_open(name, "UTF-8");
    platform_->from = iconv_open("UTF-8", name);
    if (platform_->to == reinterpret_cast<iconv_t>(-1) ||
        platform_->from == reinterpret_cast<iconv_t>(-1)) {
        error_ = std::string("iconv cannot convert ") + name + ": " + std::strerror(errno);
        return;
    }
    ready_ = true;
}

converter::~converter()
{
    if (platform_->to != reinterpret_cast<iconv_t>(-1))
        iconv_close(platform_->to);
    if (platform_->from != reinterpret_cast<iconv_t>(-1))
        iconv_close(platform_->from);
}

namespace {

// Runs `cd` over [in, in + n) appending to `out`; returns the number of
// bytes consumed (n unless a sequence could not be converted).
size_t run_iconv(iconv_t cd, const char *in, size_t n, std::string &out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inbuf = const_cast<char *>(in);
    size_t inleft = n;
    while (inleft > 0) {
        const size_t at = out.size();
        const size_t room = inleft * 4 + 16;
        out.resize(at + room);
        char *outbuf = out.data() + at;
        size_t outleft = room;
        const size_t r = iconv(cd, &inbuf, &inleft, &outbuf, &outleft);
        out.resize(at + (room - outleft));
        if (r == static_cast<size_t>(-1) && errno != E2BIG)
            break;
    }
    return n - inleft;
}

}  // namespace

bool converter::from_utf8(std::string_view utf8, std::string &out, utf8_fault &fault)
{
    out.clear();
    const size_t valid = valid_utf8_prefix(utf8);
    if (valid != utf8.size()) {
        fault = {valid, 0, true};
        return false;
    }
    const size_t done = run_iconv(platform_->to, utf8.data(), utf8.size(), out);
    if (done == utf8.size())
        return true;
    fault = {done, character_at(utf8, done), false};
    return false;
}

bool converter::ebcdic_section_to_utf8(std::string_view section, std::string &out)
{
    if (encoding_ != kana_encoding::ebcdic || platform_->from == reinterpret_cast<iconv_t>(-1))
        return false;
    const size_t at = out.size();
    if (run_iconv(platform_->from, section.data(), section.size(), out) == section.size())
        return true;
    out.resize(at);
    return false;
}

size_t converter::to_utf8(std::string_view bytes, std::string &out)
{
    size_t bad = 0;
    if (encoding_ == kana_encoding::ebcdic)
        return ebcdic_to_utf8(bytes, out);
    if (append_ascii(bytes, out))
        return 0;
    size_t i = 0;
    while (i < bytes.size()) {
        i += run_iconv(platform_->from, bytes.data() + i, bytes.size() - i, out);
        if (i < bytes.size()) {
            append_utf8(out, REPLACEMENT);
            bad++;
            i++;
        }
    }
    return bad;
}

#endif
