#include "tools/kanafmt/writer.h"

#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/value.h"

void record_writer::unchanged(const value_place &, std::string_view raw, std::string_view)
{
    out_.append(raw);
}

void record_writer::quoted_or_padded(const value_place &p, const formatted_value &v)
{
    if (v.quoted) {
        quoted_.clear();
        value_.append_result(p, v.result, quoted_);
        requoted_.clear();
        csv_quote_append(quoted_, requoted_);
        out_.append(requoted_);
        release_if_large(quoted_);
        release_if_large(requoted_);
    } else {
        value_.append_result(p, v.result, out_);
    }
    if (v.pad > 0)
        out_.pad(v.pad, v.blank);
}

void record_writer::framed(std::string_view bytes, bool unframed)
{
    out_.append_framed(bytes, unframed);
}

// Each line made apart, then appended.
void show_writer::shown(uint64_t line, std::string_view value, bool value_utf8, std::string_view result,
                        bool result_utf8)
{
    line_.clear();
    show_.append(line_, line, value, value_utf8, result, result_utf8);
    out_.append(line_);
    release_if_large(line_);
}

void show_writer::unchanged(const value_place &p, std::string_view, std::string_view data)
{
    shown(p.line, data, utf8_, data, utf8_);
}

// The result shown is the one written, converted back to UTF-8 and checked
// alike with --utf8.
void show_writer::result(const value_place &p, const formatted_value &v)
{
    if (!utf8_) {
        shown(p.line, v.input, false, v.result, false);
        return;
    }
    converted_.clear();
    value_.append_result(p, v.result, converted_);
    shown(p.line, v.data, true, converted_, true);
    release_if_large(converted_);
}

void show_writer::over_limit(uint64_t line, int32_t limit)
{
    shown(line, "[longer than " + std::to_string(limit) + " bytes]", true, "[not formatted]", true);
}
