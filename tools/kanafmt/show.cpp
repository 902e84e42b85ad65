#include "tools/kanafmt/show.h"

#include <algorithm>

#include "kana/kana_segment.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/settings.h"

show_line::show_line(const show_settings &s, converter &conv) : s_(s), enc_(*s.encoding), conv_(conv) {}

void show_line::append(std::string &out, uint64_t line, std::string_view value, bool value_utf8,
                       std::string_view result, bool result_utf8)
{
    if (s_.numbered) {
        out.append(std::to_string(line));
        out.push_back('\t');
    }
    append_bytes(value, value_utf8, false, out);
    out.push_back('\t');
    append_bytes(result, result_utf8, true, out);
    out.push_back('\n');
}

// A value or a result in UTF-8.  Shift-JIS and EUC-JP are decoded.  In
// EBCDIC every byte is shown as the code page 290 character it is, except
// in a result the romaji and blanks, which are ASCII; and in double-byte
// mode a double-byte section, as the module passes it through whole, is
// shown as its characters, or as the hex of its bytes where the platform
// has no converter for them.  An EBCDIC result is shown without the
// record's blanks (40) at its end, as the module leaves out the blanks (20)
// at the end of every other result.
void show_line::append_bytes(std::string_view bytes, bool utf8, bool result, std::string &out)
{
    const size_t from = out.size();
    if (utf8)
        out.append(bytes);
    else if (!enc_.ebcdic)
        conv_.to_utf8(bytes, out);
    else
        append_ebcdic(result ? bytes.substr(0, bytes.find_last_not_of(enc_.blank) + 1) : bytes, result, out);
    make_controls_visible(out, from);
}

void show_line::append_ebcdic(std::string_view bytes, bool result, std::string &out)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t n = static_cast<int32_t>(bytes.size());
    const uint8_t dbcs = s_.dbcs ? 1 : 0;
    for (int32_t i = 0; i < n;) {
        const int32_t s = kana_unit_count(dbcs, enc_.encoding, enc_.unit_width, p + i, n - i);
        if (s < -1) {
            const int32_t k = std::min(-s, n - i);
            const std::string_view section = bytes.substr(static_cast<size_t>(i), static_cast<size_t>(k));
            if (!conv_.ebcdic_section_to_utf8(section, out))
                append_hex(section, out);
            i += k;
            continue;
        }
        const uint8_t b = p[i++];
        if (result && (b == ' ' || b == '-' || (b >= 'A' && b <= 'Z')))
            out.push_back(static_cast<char>(b));
        else
            append_utf8(out, ebcdic_character(b));
    }
}

// `<0E 45 57 0F>`
void show_line::append_hex(std::string_view bytes, std::string &out)
{
    static const char digits[] = "0123456789ABCDEF";
    out.push_back('<');
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i > 0)
            out.push_back(' ');
        const auto b = static_cast<uint8_t>(bytes[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    out.push_back('>');
}
