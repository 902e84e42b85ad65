#include "tools/kanafmt/fields.h"

#include <algorithm>
#include <cstdint>

#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/options.h"

namespace {

// A decimal count from 1, nothing else; 0 when it is not one (or too large
// to be a byte offset of a record).
size_t count_of(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return 0;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v <= 0x7FFFFFFF ? static_cast<size_t>(v) : 0;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool parse_columns(std::string_view list, std::vector<column_choice> &columns, std::string &why)
{
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string_view item = list.substr(from, comma == std::string_view::npos ? comma : comma - from);
        column_choice c;
        if (all_digits(item)) {
            c.number = count_of(item);
            if (c.number == 0) {
                why = "--column numbers count from 1, not '" + std::string(item) + "'";
                return false;
            }
        } else if (!item.empty()) {
            c.name = item;
        } else {
            why = "--column needs a comma-separated list of column numbers or names, such as 2,kana";
            return false;
        }
        columns.push_back(std::move(c));
        if (comma == std::string_view::npos)
            return true;
        from = comma + 1;
    }
}

bool parse_field(std::string_view text, byte_field &field, std::string &why)
{
    const size_t colon = text.find(':');
    const size_t start = colon == std::string_view::npos ? 0 : count_of(text.substr(0, colon));
    const size_t length = colon == std::string_view::npos ? 0 : count_of(text.substr(colon + 1));
    if (start == 0 || length == 0) {
        why = "--field needs START:LENGTH, a byte offset from 1 and a length, not '" + std::string(text) + "'";
        return false;
    }
    field = {start - 1, length};
    return true;
}

bool order_fields(std::vector<byte_field> &fields, std::string &why)
{
    std::stable_sort(fields.begin(), fields.end(),
                     [](const byte_field &a, const byte_field &b) { return a.start < b.start; });
    for (size_t i = 1; i < fields.size(); i++)
        if (fields[i].start < fields[i - 1].start + fields[i - 1].length) {
            why = "the fields " + field_range(fields[i - 1]) + " and " + field_range(fields[i]) +
                  " overlap: each byte of the record belongs to one field at most";
            return false;
        }
    return true;
}

std::string column_label(const column_choice &c)
{
    return "column " + (c.number > 0 ? std::to_string(c.number) : c.name);
}

std::string field_range(const byte_field &f)
{
    return std::to_string(f.start + 1) + ":" + std::to_string(f.length);
}

std::string field_label(const byte_field &f)
{
    return "field " + field_range(f);
}

bool resolve_columns(const std::vector<column_choice> &columns, const std::vector<std::string> &header,
                     std::vector<size_t> &resolved, std::string &why)
{
    resolved.clear();
    for (const column_choice &c : columns) {
        if (c.number > 0) {
            resolved.push_back(c.number - 1);
            continue;
        }
        const auto it = std::find(header.begin(), header.end(), c.name);
        if (it == header.end()) {
            why = "the header has no column named '" + c.name + "'";
            return false;
        }
        resolved.push_back(static_cast<size_t>(it - header.begin()));
    }
    return true;
}

bool columns_of_input(const options &o, std::string_view header, std::vector<size_t> &columns,
                      std::string &why)
{
    std::vector<std::string> names;
    if (o.header) {
        // A UTF-8 file from a spreadsheet may begin with a byte order mark,
        // which is no part of the first name.
        if (o.utf8 && header.substr(0, 3) == "\xEF\xBB\xBF")
            header.remove_prefix(3);
        std::vector<csv_field> fields;
        split_csv_fields(header, o.separator, fields);
        std::string data;
        for (const csv_field &f : fields) {
            const std::string_view raw = header.substr(f.start, f.length);
            if (f.quoted && f.fault == csv_fault::none)
                csv_unquote(raw, data);
            else
                data = raw;
            names.push_back(data);
        }
    }
    return resolve_columns(o.columns, names, columns, why);
}

std::string chosen_label(const options &o, size_t i)
{
    return o.separator != 0 ? column_label(o.columns[i]) : field_label(o.fields[i]);
}
