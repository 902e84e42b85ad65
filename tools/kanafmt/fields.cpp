#include "tools/kanafmt/fields.h"

#include <algorithm>

#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/options.h"

namespace {

// The header's columns a reason names at most.
constexpr size_t NAMES_SHOWN = 8;

}  // namespace

std::string column_label(const column_choice &c)
{
    return "column " + (c.number > 0 ? std::to_string(c.number) : c.name);
}

std::string field_label(const byte_field &f)
{
    return "field " + field_range(f);
}

bool resolve_columns(const std::vector<column_choice> &columns, const std::vector<std::string> &header,
                     const std::function<std::string(const std::string &)> &shown,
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
            // The names as they are spelt, so that a wrong case or a stray
            // blank is seen at once.
            why = "the header has no column named '" + c.name + "'; its " +
                  (header.size() > NAMES_SHOWN ? std::to_string(header.size()) + " columns begin " : "columns are ");
            for (size_t i = 0; i < header.size() && i < NAMES_SHOWN; i++)
                why += (i > 0 ? ", '" : "'") + shown(header[i]) + "'";
            resolved.clear();
            return false;
        }
        // A name the header holds twice chooses neither.
        if (const auto again = std::find(it + 1, header.end(), c.name); again != header.end()) {
            why = "the header names two columns '" + c.name + "': columns " +
                  std::to_string(it - header.begin() + 1) + " and " + std::to_string(again - header.begin() + 1);
            resolved.clear();
            return false;
        }
        resolved.push_back(static_cast<size_t>(it - header.begin()));
    }
    return true;
}

bool columns_of_input(const column_settings &o, std::string_view header, converter &conv,
                      std::vector<size_t> &columns, std::string &why)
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
    const auto shown = [&](const std::string &name) {
        std::string text;
        if (o.utf8)
            text = name;
        else
            conv.to_utf8(name, text);
        make_controls_visible(text, 0);
        return text;
    };
    return resolve_columns(*o.columns, names, shown, columns, why);
}

std::string chosen_label(const options &o, size_t i)
{
    if (o.separator != 0)
        return column_label(o.columns[i]);
    return o.field_labels.empty() ? field_label(o.fields[i]) : o.field_labels[i];
}
