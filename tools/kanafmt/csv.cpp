#include "tools/kanafmt/csv.h"

#include <algorithm>
#include <cstring>

namespace {

enum class csv_state : uint8_t {
    field_start,
    unquoted,
    quoted,
    quote_in_quoted,  // a quote inside a quoted field: doubled, or the closing one
    after_quoted,     // bytes after the closing quote: a malformed field
};

enum class csv_event : uint8_t { none, field_end, record_end };

// One byte of the grammar.
constexpr csv_event csv_step(csv_state &s, char c, char separator)
{
    if (s == csv_state::quoted) {
        if (c == '"')
            s = csv_state::quote_in_quoted;
        return csv_event::none;
    }
    // Outside quotes a separator ends the field and a line feed the record.
    if (c == separator) {
        s = csv_state::field_start;
        return csv_event::field_end;
    }
    if (c == '\n')
        return csv_event::record_end;
    if (c == '"' && (s == csv_state::field_start || s == csv_state::quote_in_quoted))
        s = csv_state::quoted;  // an opening quote, or the second of a doubled pair
    else if (s == csv_state::field_start)
        s = csv_state::unquoted;
    else if (s == csv_state::quote_in_quoted)
        s = csv_state::after_quoted;
    return csv_event::none;
}

class csv_splitter final : public record_splitter {
public:
    explicit csv_splitter(char separator) : separator_(separator) {}

    size_t find(std::string_view bytes, bool last, record &r) override
    {
        const char *p = bytes.data();
        const size_t n = bytes.size();
        for (size_t i = scanned_; i < n; i++) {
            // Inside quotes only a quote can change the state, in an
            // unquoted field only a separator or a line feed: the bytes
            // between are passed over without a step each.
            if (state_ == csv_state::quoted) {
                const void *quote = std::memchr(p + i, '"', n - i);
                if (quote == nullptr)
                    break;
                i = static_cast<size_t>(static_cast<const char *>(quote) - p);
            } else if (state_ == csv_state::unquoted || state_ == csv_state::after_quoted) {
                while (i < n && p[i] != separator_ && p[i] != '\n')
                    i++;
                if (i == n)
                    break;
            }
            if (csv_step(state_, p[i], separator_) == csv_event::record_end) {
                const size_t end = i > 0 && p[i - 1] == '\r' ? i - 1 : i;
                r = {bytes.substr(0, end), bytes.substr(end, i + 1 - end)};
                forget();
                return i + 1;
            }
        }
        if (last && !bytes.empty()) {
            r = {bytes, {}};
            forget();
            return bytes.size();
        }
        scanned_ = bytes.size();
        return 0;
    }

    bool ends_at_line_feed() const override { return true; }

    // The walk goes on in the state it had reached (inside quotes, say).
    void dropped(size_t n) override { scanned_ -= std::min(n, scanned_); }

private:
    void forget()
    {
        scanned_ = 0;
        state_ = csv_state::field_start;
    }

    char separator_;
    size_t scanned_ = 0;  // bytes of the record walked so far, ending in state_
    csv_state state_ = csv_state::field_start;
};

}  // namespace

std::unique_ptr<record_splitter> make_csv_splitter(char separator)
{
    return std::make_unique<csv_splitter>(separator);
}

void split_csv_fields(std::string_view value, char separator, std::vector<csv_field> &fields)
{
    fields.clear();
    csv_state s = csv_state::field_start;
    size_t start = 0;
    // The state a field ends in tells what it was.
    auto close = [&](size_t end, csv_state last) {
        const csv_fault fault = last == csv_state::after_quoted ? csv_fault::after_closing_quote
                                : last == csv_state::quoted    ? csv_fault::still_open
                                                               : csv_fault::none;
        fields.push_back(
            {start, end - start, last != csv_state::unquoted && last != csv_state::field_start, fault});
        start = end + 1;
    };
    for (size_t i = 0; i < value.size(); i++) {
        const csv_state before = s;
        if (csv_step(s, value[i], separator) == csv_event::field_end)
            close(i, before);
    }
    close(value.size(), s);
}

void csv_unquote(std::string_view quoted, std::string &out)
{
    out.clear();
    const std::string_view inside = quoted.substr(1, quoted.size() - 2);
    for (size_t i = 0; i < inside.size(); i++) {
        out.push_back(inside[i]);
        if (inside[i] == '"')
            i++;  // the second quote of a doubled pair
    }
}

void csv_quote_append(std::string_view data, std::string &out)
{
    out.push_back('"');
    for (char c : data) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    out.push_back('"');
}
