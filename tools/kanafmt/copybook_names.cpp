/*
 * Turns the names a user gives into text items of a copybook record, and finds the bytes those
 * items take in a record. choose_items() reads each name, resolves it against the layout, expands
 * groups and tables into elements, and leaves a sorted list without repeats or overlaps.
 * items_fixed() then tells whether the layout positions from item_start() hold for every record.
 * Where they do not, a record_walk works out once which counts and varying items matter, and
 * place() uses that for each record: it reads the counts, checks their ranges, recomputes the
 * lengths and shifts the items. Failures come back as false with a message in `why`.
 */
#include <algorithm>
#include <cstdio>

#include "tools/kanafmt/copybook.h"
#include "tools/kanafmt/copybook_source.h"
#include "tools/kanafmt/options.h"

namespace {

// Near names listed for an unknown one, at most.
constexpr size_t NEAR_NAMES = 5;
// The most fields that names choose in one record (a table of tables named
// whole can hold more elements than memory would).
constexpr size_t MOST_FIELDS = 1000000;
// A count read is held exactly up to 18 digits, and as this beyond: far
// outside any table's range either way.
constexpr int64_t COUNT_CAP = 999999999999999999;

// ITEM with the subscripts 2 and 1 becomes ITEM(2,1); the first subscript brings the opening
// parenthesis, the others a comma.
std::string subscripted(const std::string &name, const std::vector<int32_t> &subscripts)
{
    if (subscripts.empty())
        return name;
    std::string s = name;
    for (size_t k = 0; k < subscripts.size(); k++) {
        s.push_back(k > 0 ? ',' : '(');
        s.append(std::to_string(subscripts[k]));
    }
    s.push_back(')');
    return s;
}

// The distance between two names, in letters changed, added or left out.
size_t distance(const std::string &a, const std::string &b)
{
    // One row of the edit distance table is enough: after turn i, row[j] is the distance from the
    // first i letters of `a` to the first j of `b`. The start, row[j] = j, is the cost of adding j
    // letters to nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // row[j] still holds the previous row's value here. It must be saved before it is
            // overwritten, since the next column needs it as its diagonal.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// True when `name` holds every part of `wanted` (the words between its
// hyphens), as CUST-KANA-NAME holds CUST-NAME's.
bool holds_parts(const std::string &name, const std::string &wanted)
{
    // The hyphens put round both names make a part match whole words: -NAME- is not found in
    // -CUST-NAMES-. The order of the parts does not matter.
    std::string padded(1, '-');
    padded.append(name).push_back('-');
    std::string part;
    size_t from = 0;
    // `<=` lets the last part through, which ends at the end of the string instead of at a hyphen;
    // `from` then becomes size + 1 and the loop stops.
    while (from <= wanted.size()) {
        const size_t hyphen = std::min(wanted.find('-', from), wanted.size());
        part.assign(1, '-');
        part.append(wanted, from, hyphen - from).push_back('-');
        if (padded.find(part) == std::string::npos)
            return false;
        from = hyphen + 1;
    }
    return true;
}

std::string hex_bytes(std::string_view b)
{
    std::string s;
    char x[4];
    for (char ch : b) {
        // Without the cast a byte from 0x80 up could be a negative char, and would be widened to
        // FFFFFF.. when printed.
        const unsigned char c = static_cast<unsigned char>(ch);
        std::snprintf(x, sizeof x, "%s%02X", s.empty() ? "" : " ", c);
        s += x;
    }
    return s;
}

// `value` with the digit `d` after it, held at COUNT_CAP.
int64_t with_digit(int64_t value, unsigned d)
{
    // The test comes before the multiplication, so nothing overflows: 17 nines and a 9 give
    // exactly COUNT_CAP, while one more than 17 nines already goes to the cap. Once capped, a
    // value stays capped whatever digits follow.
    return value > (COUNT_CAP - static_cast<int64_t>(d)) / 10 ? COUNT_CAP : value * 10 + static_cast<int64_t>(d);
}

// The count a count item holds; false when its bytes are no number.
bool read_count(const copybook_item &c, std::string_view b, bool ebcdic, int64_t &value)
{
    value = 0;
    bool negative = false;
    if (c.kind == item_class::binary) {
        uint64_t v = 0;
        for (char x : b)
            v = v << 8 | static_cast<unsigned char>(x);
        if (c.is_signed && !b.empty() && (static_cast<unsigned char>(b[0]) & 0x80) != 0) {
            // Two's complement, big-endian as the mainframe writes it.
            const unsigned shift = static_cast<unsigned>(64 - 8 * b.size());
            value = std::max(static_cast<int64_t>(v << shift) >> shift, -COUNT_CAP);
            return true;
        }
        // Compared while still unsigned, because a value of 2^63 or more would turn negative in
        // the cast and look like a small count.
        value = v > static_cast<uint64_t>(COUNT_CAP) ? COUNT_CAP : static_cast<int64_t>(v);
        return true;
    }
    if (c.kind == item_class::packed) {
        // Two digits to a byte, except that the low half of the last byte is the sign: 12 3C is
        // 123 and 12 3D is -123. A digit in the sign's place, or a sign code in a digit's, makes
        // the bytes no number.
        for (size_t k = 0; k < b.size(); k++) {
            const unsigned hi = static_cast<unsigned char>(b[k]) >> 4, lo = static_cast<unsigned char>(b[k]) & 15;
            if (hi > 9)
                return false;
            value = with_digit(value, hi);
            if (k + 1 < b.size()) {
                if (lo > 9)
                    return false;
                value = with_digit(value, lo);
            } else if (lo == 0xD || lo == 0xB) {
                negative = true;
            } else if (lo < 0xA) {
                return false;
            }
        }
        if (negative)
            value = -value;
        return true;
    }
    // DISPLAY: digits, the sign in the zone of the first or last, or in a
    // byte of its own.
    std::string_view digits = b;
    // front() and back() need at least one byte, so a count with a separate sign must not be
    // empty.
    if (c.sign_separate) {
        const unsigned char s = static_cast<unsigned char>(c.sign_leading ? b.front() : b.back());
        // 0x4E and 0x60 are plus and minus in EBCDIC. The caller's `ebcdic` decides, as nothing in
        // the bytes tells the two codes apart.
        const unsigned char plus = ebcdic ? 0x4E : '+', minus = ebcdic ? 0x60 : '-';
        if (s != plus && s != minus)
            return false;
        negative = s == minus;
        digits = c.sign_leading ? b.substr(1) : b.substr(0, b.size() - 1);
    }
    for (size_t k = 0; k < digits.size(); k++) {
        const unsigned char x = static_cast<unsigned char>(digits[k]);
        // An overpunched sign is accepted in one byte alone, the first or the last as the item
        // declares; the same zone in another byte is refused as no digit.
        const bool signed_here = c.is_signed && !c.sign_separate && (c.sign_leading ? k == 0 : k + 1 == digits.size());
        int d = -1;
        if (ebcdic) {
            const unsigned zone = x >> 4, low = x & 15;
            // Zone F is a plain digit, C a positive and D a negative one, so F1 F2 D3 with a
            // trailing sign is -123.
            if (low <= 9 && (zone == 0xF || (signed_here && (zone == 0xC || zone == 0xD)))) {
                d = static_cast<int>(low);
                negative = negative || (signed_here && zone == 0xD);
            }
        } else if (x >= '0' && x <= '9') {
            d = x - '0';
        } else if (signed_here && x >= 0x70 && x <= 0x79) {
            // In ASCII data a negative digit is 0x70 to 0x79: "12s" ends in 0x73 and reads as
            // -123.
            d = x - 0x70;
            negative = true;
        }
        // `d` is still -1 when no branch took the byte as a digit, a blank for example.
        if (d < 0)
            return false;
        value = with_digit(value, static_cast<unsigned>(d));
    }
    if (negative)
        value = -value;
    return true;
}

// Offsets count from 0 in the code but from 1 in messages: start 0 and length 10 show as 1:10.
std::string range_of(int64_t start, int64_t length)
{
    return std::to_string(start + 1) + ":" + std::to_string(length);
}

// A name as COBOL writes it: NAME [OF|IN GROUP]... [(S1[,S2]...)], the
// subscripts after the name or after the whole.
bool read_reference(std::string_view text, std::vector<std::string> &qualified, std::vector<int32_t> &subscripts,
                    bool &has_subscripts)
{
    // Data names and the words OF and IN are compared in capitals below, so input in small letters
    // has to be raised first.
    std::string t = upper_case(text);
    const size_t open = t.find('(');
    has_subscripts = open != std::string::npos;
    if (has_subscripts) {
        const size_t close = t.find(')', open);
        // One pair of parentheses at most: a second one opening after the first has closed is
        // refused.
        if (close == std::string::npos || t.find('(', close) != std::string::npos)
            return false;
        std::string inside = t.substr(open + 1, close - open - 1);
        std::string rest = t.substr(close + 1);
        // Cutting the subscripts out lets NAME(2) OF GROUP and NAME OF GROUP(2) read alike. The
        // blank keeps words apart when nothing else does, as in NAME(2)OF GROUP.
        t = t.substr(0, open) + " " + rest;
        // Commas become blanks, so (2,1) and (2 1) give the same subscripts.
        for (char &c : inside)
            if (c == ',')
                c = ' ';
        size_t k = 0;
        while ((k = inside.find_first_not_of(' ', k)) != std::string::npos) {
            const size_t e = std::min(inside.find(' ', k), inside.size());
            const std::string_view n = std::string_view(inside).substr(k, e - k);
            int64_t subscript = 0;
            if (!parse_decimal(n, 0, MOST_ELEMENTS, subscript))
                return false;
            subscripts.push_back(static_cast<int32_t>(subscript));
            k = e;
        }
        // Parentheses with nothing in them are an error, not the same as no subscripts.
        if (subscripts.empty())
            return false;
    }
    std::vector<std::string> words;
    size_t k = 0;
    while ((k = t.find_first_not_of(' ', k)) != std::string::npos) {
        const size_t e = std::min(t.find(' ', k), t.size());
        words.push_back(t.substr(k, e - k));
        k = e;
    }
    // A name followed by pairs of OF or IN and a group always makes an odd number of words.
    if (words.empty() || words.size() % 2 == 0)
        return false;
    for (size_t w = 0; w < words.size(); w++) {
        if (w % 2 == 1) {
            if (words[w] != "OF" && words[w] != "IN")
                return false;
        } else if (!is_data_name(words[w])) {
            return false;
        } else {
            // The item's own name comes first and its groups follow as written; choose_items()
            // relies on this when it takes qualified.front().
            qualified.push_back(words[w]);
        }
    }
    return true;
}

// The item's elementary PIC X and PIC A items with every subscript, each
// element of the tables beneath `i`; what REDEFINES, and fillers, are left
// out of a group.
// False when they are more than MOST_FIELDS.  `names`: each item's name as
// shown_name() gives it, found once.
bool text_items(const copybook &cb, int i, std::vector<int32_t> &subscripts, bool named,
                std::vector<std::string> &names, std::vector<chosen_item> &out)
{
    const copybook_item &it = cb.items[static_cast<size_t>(i)];
    // `named` is true just for the item the user asked for, so a REDEFINES item can be chosen by
    // its own name though a group passes over it.
    if (!named && (it.redefines >= 0 || it.name == "FILLER"))
        return true;
    const size_t depth = subscripts.size();
    // The table's own subscript is still to be filled in when fewer subscripts are given than its
    // dimensions. A one-dimensional table of 3 named whole takes three turns, with subscripts 1, 2
    // and 3; with (2) given it takes one turn and adds none.
    const bool own = it.table() && static_cast<int>(depth) < it.dimensions;
    const int32_t n = own ? it.occurs_max : 1;
    std::string &name = names[static_cast<size_t>(i)];
    if (name.empty())
        name = shown_name(cb, i);
    for (int32_t e = 1; e <= n; e++) {
        if (own)
            subscripts.push_back(e);
        if (it.elementary()) {
            if (is_text(it))
                out.push_back({i, subscripts, subscripted(name, subscripts)});
            // Tested as the list grows, so a huge table stops just past the limit instead of being
            // expanded in full first.
            if (out.size() > MOST_FIELDS)
                return false;
        } else {
            for (int c : it.children)
                if (!text_items(cb, c, subscripts, false, names, out))
                    return false;
        }
        // Takes off what this turn added, so the next element, and the caller's next child, start
        // from the same subscripts.
        subscripts.resize(depth);
    }
    return true;
}

}  // namespace

// The layout position, counted from 0, with each table at its laid-out step: offset 20, step 12
// and subscript 3 give 20 + 2 * 12 = 44. A subscript left out counts as 1. place() does the same
// sum with the lengths of one record.
int64_t item_start(const copybook &cb, const chosen_item &c)
{
    const std::vector<int> t = tables_of(cb, c.item);
    int64_t start = cb.items[static_cast<size_t>(c.item)].offset;
    for (size_t k = 0; k < t.size() && k < c.subscripts.size(); k++)
        start += (c.subscripts[k] - 1) * cb.items[static_cast<size_t>(t[k])].step;
    return start;
}

// Works in two passes: each name is resolved and expanded in turn, then the whole list is sorted
// and checked, since repeats and overlaps may come from different names. The first failure ends
// it; on false use just `why`, as `chosen` may still hold items of earlier names.
bool choose_items(const copybook &cb, const std::vector<std::string> &names, std::vector<chosen_item> &chosen,
                  std::string &why)
{
    chosen.clear();
    const copybook_item &record = cb.items[static_cast<size_t>(cb.record)];
    std::vector<std::string> shown_names(cb.items.size());
    for (const std::string &name : names) {
        std::vector<std::string> qualified;
        std::vector<int32_t> subscripts;
        bool has_subscripts = false;
        if (!read_reference(name, qualified, subscripts, has_subscripts)) {
            why = "--field " + name +
                  ": with --copybook, a name as COBOL writes it, such as CUST-NAME, "
                  "PHONE-KANA(2), ITEM(2,1) or NAME OF GROUP";
            return false;
        }
        std::vector<int> found;
        find_items(cb, cb.record, qualified, found);
        if (found.empty()) {
            // The names nearest in spelling, or those that hold it.
            std::vector<std::pair<size_t, std::string>> near;
            for (size_t i = static_cast<size_t>(cb.record); i < static_cast<size_t>(record.end); i++) {
                const std::string &n = cb.items[i].name;
                if (n == "FILLER")
                    continue;
                const size_t d = distance(n, qualified.front());
                // The allowed distance grows with the name: 2 for names of up to eight letters, 3
                // from nine to eleven. Names further off are still listed if they hold all its
                // parts.
                if (d <= std::max<size_t>(2, qualified.front().size() / 3) || holds_parts(n, qualified.front()))
                    near.emplace_back(d, shown_name(cb, static_cast<int>(i)));
            }
            // Pairs sort by distance and then by name, which puts the closest first and equal
            // entries side by side, as unique() needs.
            std::stable_sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            std::vector<int> unqualified;
            // Searched again without its groups, to tell a name that does not exist from one that
            // lies in another group; the message then shows where it is.
            find_items(cb, cb.record, {qualified.front()}, unqualified);
            why = "--field " + name + ": the record " + record.name + " of " + cb.file + " has no item " +
                  (unqualified.empty() ? "named " + qualified.front() : "of that name in that group");
            if (!unqualified.empty()) {
                why += "; " + qualified.front() + " is ";
                for (size_t k = 0; k < unqualified.size(); k++)
                    why += (k > 0 ? ", " : "") + shown_name(cb, unqualified[k]);
            } else if (!near.empty()) {
                why += "; near names: ";
                for (size_t k = 0; k < near.size() && k < NEAR_NAMES; k++)
                    why += (k > 0 ? ", " : "") + near[k].second;
            }
            return false;
        }
        if (found.size() > 1) {
            why = "--field " + name + ": " + qualified.front() + " names " + std::to_string(found.size()) +
                  " items of the record " + record.name + "; qualify it: ";
            for (size_t k = 0; k < found.size(); k++)
                why += (k > 0 ? ", " : "") + shown_name(cb, found[k]);
            return false;
        }
        const int i = found.front();
        const copybook_item &it = cb.items[static_cast<size_t>(i)];
        const std::string shown = shown_name(cb, i);
        const std::vector<int> tables = tables_of(cb, i);
        if (subscripts.size() > tables.size()) {
            why = "--field " + name + ": " + shown +
                  (tables.empty() ? " lies in no table and takes no subscript"
                                  : " lies in " + std::to_string(tables.size()) + " table" +
                                        (tables.size() > 1 ? "s" : "") + " and takes " + std::to_string(tables.size()) +
                                        " subscript" + (tables.size() > 1 ? "s" : ""));
            return false;
        }
        // Subscript k belongs to tables[k], the pairing item_start() and place() also use.
        for (size_t k = 0; k < subscripts.size(); k++) {
            const copybook_item &t = cb.items[static_cast<size_t>(tables[k])];
            // The limit is the declared maximum, even for a table with a count. An element that a
            // given record does not hold is accepted here and passed over by place().
            if (subscripts[k] < 1 || subscripts[k] > t.occurs_max) {
                why = "--field " + name + ": " +
                      (tables.size() > 1 ? "subscript " + std::to_string(k + 1) + " of " : "") + shown +
                      " counts the elements of " + t.name + ", from 1 to " + std::to_string(t.occurs_max) +
                      (t.depending >= 0 ? " (at most; " + cb.items[static_cast<size_t>(t.depending)].name +
                                              " says how many each record holds)"
                                        : "");
                return false;
            }
        }
        // An elementary item inside a table needs all its subscripts. One that is itself a table
        // is let through, because text_items() can supply that subscript.
        if (subscripts.size() < tables.size() && it.elementary() && !it.table()) {
            std::vector<int32_t> first(tables.size(), 1);
            std::vector<int32_t> last;
            for (int t : tables)
                last.push_back(cb.items[static_cast<size_t>(t)].occurs_max);
            // tables[subscripts.size()] is the first table left without a subscript. It exists, as
            // there are fewer subscripts than tables here.
            why = "--field " + name + ": " + shown + " lies in the table " +
                  cb.items[static_cast<size_t>(tables[subscripts.size()])].name + "; name an element, " +
                  subscripted(shown, first) + " to " + subscripted(shown, last) +
                  ", or the table to take every element";
            return false;
        }
        if (it.elementary() && !is_text(it)) {
            chosen_item c{i, subscripts, ""};
            // Missing subscripts become 1, so the position in the message is that of a first
            // element.
            c.subscripts.resize(tables.size(), 1);
            why = "--field " + name + ": " + shown + " is " + kind_name(it) + ", " + std::to_string(it.step) + " byte" +
                  (it.step > 1 ? "s" : "") + " at " + std::to_string(item_start(cb, c) + 1) +
                  ": only PIC X and PIC A items are formatted";
            if (it.kind == item_class::dbcs || it.kind == item_class::national)
                why += "; its bytes carry no shift codes, and the module would read them as single-byte katakana";
            return false;
        }
        std::vector<chosen_item> items;
        // text_items() limits what one name brings; the sum limits all the names together.
        if (!text_items(cb, i, subscripts, true, shown_names, items) || chosen.size() + items.size() > MOST_FIELDS) {
            why = "--field " + name + ": the names choose more than " + std::to_string(MOST_FIELDS) +
                  " fields of a record; name fewer elements";
            return false;
        }
        // Reached by a group whose items are all numeric, fillers or redefinitions, for example.
        if (items.empty()) {
            why = "--field " + name + ": " + shown + " holds no PIC X or PIC A item to format";
            return false;
        }
        chosen.insert(chosen.end(), items.begin(), items.end());
    }
    // In record order; an element chosen twice is formatted once.
    std::vector<std::pair<int64_t, size_t>> order;
    for (size_t k = 0; k < chosen.size(); k++)
        order.emplace_back(item_start(cb, chosen[k]), k);
    // Sorted on the start alone and stable, so items that start at the same byte stay in the order
    // they were named.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<chosen_item> sorted;
    std::vector<int64_t> starts;
    for (const auto &[start, k] : order) {
        chosen_item &c = chosen[k];
        // Equal elements have equal starts and so meet here after sorting. Comparing with the last
        // one kept is enough, and must come before the overlap test, which would otherwise report
        // an element against itself.
        const bool again = !sorted.empty() && sorted.back().item == c.item && sorted.back().subscripts == c.subscripts;
        if (again)
            continue;
        const int64_t length = cb.items[static_cast<size_t>(c.item)].step;
        // The last item kept is the one that reaches furthest, since those before it did not
        // overlap, so one comparison does. Fields 1:10 and 6:5 clash: start 5 is less than 0 + 10.
        if (!sorted.empty() && start < starts.back() + cb.items[static_cast<size_t>(sorted.back().item)].step) {
            why = "--field: " + sorted.back().label + " (" +
                  range_of(starts.back(), cb.items[static_cast<size_t>(sorted.back().item)].step) + ") and " + c.label +
                  " (" + range_of(start, length) +
                  ") overlap through REDEFINES: each byte of the record belongs to one field at most";
            chosen.clear();
            return false;
        }
        starts.push_back(start);
        // Moving is possible because each index occurs once in `order`, so chosen[k] is not read
        // again.
        sorted.push_back(std::move(c));
    }
    chosen = std::move(sorted);
    return true;
}

// A count anywhere above the item is enough for false, even if its position never shifts: the
// element may be absent from some records. An empty choice is fixed.
bool items_fixed(const copybook &cb, const std::vector<chosen_item> &chosen)
{
    for (const chosen_item &c : chosen) {
        if (cb.items[static_cast<size_t>(c.item)].moves)
            return false;
        for (int t : tables_of(cb, c.item))
            if (cb.items[static_cast<size_t>(t)].depending >= 0 || cb.items[static_cast<size_t>(t)].varies)
                return false;
    }
    return true;
}

record_walk::record_walk(const copybook &cb, const std::vector<chosen_item> &chosen, bool ebcdic)
    : cb_(cb),
      chosen_(chosen),
      ebcdic_(ebcdic),
      varying_(varying_items(cb)),
      count_(cb.items.size()),
      element_(cb.items.size()),
      length_(cb.items.size())
{
    // Items from the record up to its `end` are its own; others in the copybook are not looked at.
    for (int i = cb.record; i < cb.items[static_cast<size_t>(cb.record)].end; i++) {
        const int d = cb.items[static_cast<size_t>(i)].depending;
        if (d < 0)
            continue;
        counted_tables_.push_back(i);
        // Several tables may share one count. It is read once for a record, while each table stays
        // in counted_tables_ for its own range check.
        if (std::find(counted_.begin(), counted_.end(), d) == counted_.end())
            counted_.push_back(d);
    }
    for (int v : varying_)
        varying_in_.push_back(varying_in(cb, v));
    // An item lies where the layout puts it, moved by what each varying
    // item before it (in it or in a group that holds it) gains or loses.
    for (const chosen_item &c : chosen) {
        tables_.push_back(tables_of(cb, c.item));
        std::vector<int> before;
        // Climbs from the item to the record, gathering at each level the varying items ahead of
        // it. With a varying A, then a group of a varying C and the item D, D gets C and A.
        for (int a = c.item; cb.items[static_cast<size_t>(a)].parent >= 0;
             a = cb.items[static_cast<size_t>(a)].parent) {
            const copybook_item &it = cb.items[static_cast<size_t>(a)];
            // An item that redefines another begins where that one does, so the search stops
            // there: neither the redefined item nor those after it push it along.
            const int anchor = it.redefines >= 0 ? it.redefines : a;
            for (int s : cb.items[static_cast<size_t>(it.parent)].children) {
                if (s == anchor)
                    break;
                if (cb.items[static_cast<size_t>(s)].varies)
                    before.push_back(s);
            }
        }
        // One entry for each chosen item, in the same order, as in tables_; place() uses one index
        // for all three.
        before_.push_back(before);
    }
}

// Finds the chosen items in one record. On false `placed` is empty, so a record is never left half
// placed. The counts and lengths are kept in members that each call overwrites, so one record_walk
// cannot serve two threads at once.
bool record_walk::place(std::string_view record, std::vector<placed_item> &placed, std::string &why)
{
    placed.clear();
    for (int c : counted_) {
        const copybook_item &it = cb_.items[static_cast<size_t>(c)];
        // Tested before substr(), which throws if the offset lies beyond the record and otherwise
        // gives fewer bytes than the count has. Counts are read at their layout offsets, which
        // requires that no varying item comes before them.
        if (static_cast<int64_t>(record.size()) < it.offset + it.length) {
            why = "the record is " + std::to_string(record.size()) + " bytes, too short for the count " + it.name +
                  " (" + range_of(it.offset, it.length) + "); written unchanged";
            return false;
        }
        const std::string_view bytes = record.substr(static_cast<size_t>(it.offset), static_cast<size_t>(it.length));
        int64_t v = 0;
        if (!read_count(it, bytes, ebcdic_, v)) {
            why = "the count " + it.name + " (" + range_of(it.offset, it.length) + ") holds " + hex_bytes(bytes) +
                  ", which is no number; written unchanged";
            return false;
        }
        count_[static_cast<size_t>(c)] = v;
    }
    for (int i : counted_tables_) {
        const copybook_item &t = cb_.items[static_cast<size_t>(i)];
        const int64_t v = count_[static_cast<size_t>(t.depending)];
        // Keeps negative and capped counts out of the length sums below. The test is made for each
        // table, since tables sharing a count can have different ranges.
        if (v < t.occurs_min || v > t.occurs_max) {
            const copybook_item &it = cb_.items[static_cast<size_t>(t.depending)];
            why = "the count " + it.name + " (" + range_of(it.offset, it.length) + ") holds " +
                  hex_bytes(record.substr(static_cast<size_t>(it.offset), static_cast<size_t>(it.length))) + ", " +
                  std::to_string(v) + ", outside the range of " + t.name + ", " + std::to_string(t.occurs_min) +
                  " to " + std::to_string(t.occurs_max) + "; written unchanged";
            return false;
        }
    }
    // Must come after all counts are read and checked, and before the loop below, which takes its
    // lengths from length_ and element_.
    varying_lengths(cb_, varying_, varying_in_, &count_, element_, length_);
    for (size_t k = 0; k < chosen_.size(); k++) {
        const chosen_item &c = chosen_[k];
        const std::vector<int> &tables = tables_[k];
        int64_t start = cb_.items[static_cast<size_t>(c.item)].offset;
        // Adds the difference between the length in this record and the laid-out one, mostly
        // negative: a table of 5 elements of 10 bytes holding 2 gives 20 - 50 = -30, so an item
        // laid out at 60 starts at 30.
        for (int v : before_[k])
            start += length_[static_cast<size_t>(v)] - cb_.items[static_cast<size_t>(v)].length;
        bool exists = true;
        for (size_t j = 0; j < tables.size(); j++) {
            const copybook_item &t = cb_.items[static_cast<size_t>(tables[j])];
            if (t.depending >= 0 && c.subscripts[j] > count_[static_cast<size_t>(t.depending)])
                exists = false;
            // The element's size comes from this record if it varies, and from the layout if not.
            start += (c.subscripts[j] - 1) * (t.varies ? element_[static_cast<size_t>(tables[j])] : t.step);
        }
        // An element past the count is no error. It is passed over before the length test, which
        // would otherwise refuse a record that rightly ends earlier.
        if (!exists)
            continue;
        const int64_t length = cb_.items[static_cast<size_t>(c.item)].step;
        if (static_cast<int64_t>(record.size()) < start + length) {
            why = "the record is " + std::to_string(record.size()) + " bytes, too short for " + c.label + " (" +
                  range_of(start, length) + " in this record); written unchanged";
            placed.clear();
            return false;
        }
        // `k` ties the place to its entry in the chosen list, as absent elements make the two
        // lists differ in length.
        placed.push_back({static_cast<size_t>(start), static_cast<size_t>(length), k});
    }
    return true;
}
