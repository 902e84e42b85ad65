#include "tools/kanafmt/writer.h"

#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/value.h"

void record_writer::copy(std::string_view bytes)
{
    out_.append(bytes);
}

void record_writer::unchanged(const value_place &, std::string_view raw, std::string_view)
{
    out_.append(raw);
}

void record_writer::result(const value_place &p, const formatted_value &v)
{
    if (v.quoted) {
        quoted_.clear();
        value_.append_result(p, v.result, quoted_);
        csv_quote_append(quoted_, out_.bytes());
        release_if_large(quoted_);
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

void show_writer::unchanged(const value_place &p, std::string_view, std::string_view data)
{
    show_.append(out_.bytes(), p.line, data, utf8_, data, utf8_);
}

// The result shown is the one written, converted back to UTF-8 and checked
// alike with --utf8.
void show_writer::result(const value_place &p, const formatted_value &v)
{
    if (!utf8_) {
        show_.append(out_.bytes(), p.line, v.input, false, v.result, false);
        return;
    }
    converted_.clear();
    value_.append_result(p, v.result, converted_);
    show_.append(out_.bytes(), p.line, v.data, true, converted_, true);
    release_if_large(converted_);
}

void show_writer::over_limit(uint64_t line, int32_t limit)
{
    show_.append(out_.bytes(), line, "[longer than " + std::to_string(limit) + " bytes]", true, "[not formatted]",
                 true);
}
