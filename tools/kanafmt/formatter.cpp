#include "tools/kanafmt/formatter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kana/kana_segment.h"
#include "tools/kanafmt/encoding.h"
#include "support/fold.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/report.h"

void formatter::format_record(const std::string &file, uint64_t line, const record &r)
{
    if (r.cut_short)
        report_.error(file, line, "the last record is " + std::to_string(r.value.size()) +
                                      " bytes, short of the record length " +
                                      std::to_string(o_.record_length) + "; formatted as it is");
    value(file, line, r.value, r.end);
}

void formatter::value(const std::string &file, uint64_t line, std::string_view raw,
                      std::string_view line_end)
{
    report_.value_read(raw.size() + line_end.size());
    const std::string_view end = line_end.empty() ? std::string_view("\n") : line_end;
    std::string_view input = raw;
    if (o_.utf8) {
        std::string_view text = raw;
        if (o_.fold) {
            folded_.clear();
            fold_to_halfwidth_append(raw, folded_);
            text = folded_;
        }
        utf8_fault fault;
        if (!conv_.from_utf8(text, encoded_, fault)) {
            std::string what;
            if (fault.invalid) {
                what = "not valid UTF-8 at byte " + std::to_string(fault.offset + 1);
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
                std::string ch;
                append_utf8(ch, fault.character);
                what = std::string(code) + " (" + ch + ") has no " + encoding_name(o_.enc) + " form";
            }
            report_.error(file, line, what + "; the value is written unchanged");
            write_unchanged(raw, end);
            return;
        }
        input = encoded_;
    }
    if (input.size() > MAX_VALUE) {
        report_.error(file, line, "the value is longer than " + std::to_string(MAX_VALUE) +
                                      " bytes; written unchanged");
        write_unchanged(raw, end);
        return;
    }
    const int32_t width = o_.width > 0 ? o_.width : static_cast<int32_t>(3 * input.size());
    const int32_t length = call(input, width, field_);
    if (length < 0 || length > width) {
        report_.error(file, line, "the module gave a result length of " + std::to_string(length) +
                                      " for a field of " + std::to_string(width) + "; written unchanged");
        write_unchanged(raw, end);
        return;
    }
    const std::string_view result(reinterpret_cast<const char *>(field_.data()),
                                  static_cast<size_t>(o_.fixed ? width : length));
    if (o_.report) {
        const std::string_view trimmed = result.substr(0, static_cast<size_t>(length));
        report_.result(trimmed, cut_by_width(input, width, trimmed));
    }

    std::string &out = out_.bytes();
    if (o_.show) {
        if (o_.utf8)
            out.append(raw);
        else
            show_bytes(input, false, out);
        out.push_back('\t');
        show_bytes(result, true, out);
    } else if (o_.utf8) {
        if (const size_t bad = conv_.to_utf8(result, out); bad > 0)
            report_.error(file, line, "the result holds " + std::to_string(bad) + " byte(s) that are not " +
                                          encoding_name(o_.enc) + "; written as U+FFFD");
    } else {
        out.append(result);
    }
    out.append(end);
    report_.value_written();
    out_.flush(false);
}

int32_t formatter::call(std::string_view input, int32_t width, std::vector<uint8_t> &field)
{
    if (field.size() < static_cast<size_t>(width) + 1)
        field.resize(static_cast<size_t>(width) + 1);
    int32_t length = -1;
    standin::call_format(format_, width, input.data(), static_cast<int32_t>(input.size()), field.data(),
                         width, &length);
    return length;
}

// True when the value at its full width, three bytes for every input byte,
// gives a result other than `result`.
bool formatter::cut_by_width(std::string_view input, int32_t width, std::string_view result)
{
    if (o_.width == 0 || 3 * input.size() <= static_cast<size_t>(width))
        return false;
    const int32_t full = call(input, static_cast<int32_t>(3 * input.size()), whole_);
    return full != static_cast<int32_t>(result.size()) ||
           std::memcmp(whole_.data(), result.data(), result.size()) != 0;
}

void formatter::write_unchanged(std::string_view raw, std::string_view end)
{
    std::string &out = out_.bytes();
    if (o_.show) {
        out.append(raw);
        out.push_back('\t');
    }
    out.append(raw);
    out.append(end);
    report_.value_written();
    out_.flush(false);
}

// A value or a result for --show, in UTF-8.  Shift-JIS and EUC-JP are
// decoded.  In EBCDIC every byte is shown as the code page 290 character it
// is, except in a result the romaji and blanks, which are ASCII; and in
// double-byte mode a double-byte section, as the module passes it through
// whole, is shown as its characters, or as the hex of its bytes where the
// platform has no converter for them.
void formatter::show_bytes(std::string_view bytes, bool result, std::string &out)
{
    if (o_.enc != kana_encoding::ebcdic) {
        conv_.to_utf8(bytes, out);
        return;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t n = static_cast<int32_t>(bytes.size());
    const uint8_t dbcs = o_.dbcs ? 1 : 0;
    for (int32_t i = 0; i < n;) {
        const int32_t s = kana_segment(dbcs, DBCS_TYPE_EBCDIC, 1, p + i, n - i);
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
void formatter::append_hex(std::string_view bytes, std::string &out)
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
