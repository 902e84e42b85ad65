// A COBOL copybook as kanafmt reads it: the data description entries of
// one or more records (levels 01-49, 66, 77, 88), each item sized and
// placed as IBM's compilers place it, and the items chosen by name placed
// in each record.  Everything outside the grammar below is refused with the
// file, the line and the construct:
//   - fixed-format or free-format source (copybook_source.h);
//   - PICTURE X A 9 S V P, numeric- and alphanumeric-edited symbols, G N;
//   - USAGE DISPLAY, BINARY/COMP/COMP-4/COMP-5 (2-4-8 or 1-2-4-8 bytes by
//     their digits), PACKED-DECIMAL/COMP-3, COMP-1, COMP-2, DISPLAY-1,
//     NATIONAL; SIGN SEPARATE; SYNCHRONIZED with IBM's slack bytes;
//   - OCCURS n, OCCURS m TO n DEPENDING ON, nested tables, variably located
//     items after a table of variable length; REDEFINES; FILLER; VALUE,
//     INDEXED BY, KEY, JUSTIFIED and BLANK WHEN ZERO, which take no room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most elements a table holds.
constexpr int64_t MOST_ELEMENTS = 0x7FFFFFFF;

// The bytes of a binary item by its digits: the mainframe's 2-4-8 (1-4
// digits 2 bytes, 5-9 4, 10-18 8), or 1-2-4-8, which gives 1-2 digits one
// byte.
enum class binary_sizes { mainframe, byte_too };

// What an elementary item holds, as COBOL classes it by its PICTURE and
// USAGE.  Only alphanumeric and alphabetic items are formatted.
enum class item_class {
    group,
    alphanumeric,         // PIC X, or X with A and 9
    alphabetic,           // PIC A
    alphanumeric_edited,  // X or A with B, 0 or /
    numeric,              // 9 S V P, DISPLAY
    numeric_edited,       // Z * + - . , CR DB $ B 0 / with 9
    packed,               // PACKED-DECIMAL, COMP-3
    binary,               // BINARY, COMP, COMP-4, COMP-5
    floating,             // COMP-1, COMP-2
    dbcs,                 // PIC G, DISPLAY-1
    national,             // PIC N, NATIONAL
};

struct copybook_item {
    std::string name;  // as written, in capitals; FILLER for a filler or an unnamed item
    int level = 0;
    int line = 0;     // of the source, from 1
    int parent = -1;  // -1 for a record (01 or 77)
    int redefines = -1;
    item_class kind = item_class::group;
    std::string picture;  // as written
    std::string usage;    // as the layout names it: DISPLAY, BINARY, PACKED-DECIMAL, ...
    int32_t digits = 0;   // the 9s of a numeric picture
    bool is_signed = false;
    bool sign_separate = false;
    bool sign_leading = false;
    bool sync = false;
    int32_t occurs_min = 0;  // a table: its counts; otherwise both 0
    int32_t occurs_max = 0;
    int depending = -1;  // the item that holds the count of a table of variable length
    int32_t align = 1;   // a synchronized item's boundary
    // Placed with every table at its most elements:
    int64_t offset = 0;   // from the record's start, of the first element
    int64_t slack = 0;    // slack bytes inserted before it
    int64_t step = 0;     // one element (of a table: with the slack after it)
    int64_t length = 0;   // of the whole item: step times its most elements
    bool varies = false;  // its length depends on a count
    bool moves = false;   // its start depends on a count (it is variably located)
    int dimensions = 0;   // the tables it lies in, itself included
    std::vector<int> children;
    int end = 0;  // one past the last item under it

    bool table() const { return occurs_max > 0; }
    bool elementary() const { return kind != item_class::group; }
};

struct copybook {
    std::string file;
    std::vector<copybook_item> items;  // in source order, every record's
    std::vector<int> records;          // the 01 and 77 items
    int record = -1;                   // the record chosen
};

// Reads the copybook `text`, read from `file`, sizing binary items by
// `sizes`; the first record is chosen.  False, with the reason ("FILE:LINE:
// what"), when it holds anything outside the grammar.
bool read_copybook(const std::string &file, std::string_view text, binary_sizes sizes, copybook &cb, std::string &why);

// Chooses the record named `name` (an 01 or 77 of the copybook); false,
// with the reason and the records there are, when there is none.
bool choose_record(copybook &cb, const std::string &name, std::string &why);

// The chosen record's layout, one line per item: level, name, start (from
// 1), length, what it is; then the record's length.
std::string layout_text(const copybook &cb);

// The length of the chosen record with every table at its most elements.
int64_t record_length(const copybook &cb);

// What an item is, as messages say it: "PACKED-DECIMAL", "PIC X(20)".
std::string kind_name(const copybook_item &it);

// The items of record `record` named by `qualified`: a name, then the
// groups that hold it (NAME OF GROUP OF RECORD), each above the one before.
void find_items(const copybook &cb, int record, const std::vector<std::string> &qualified, std::vector<int> &found);

// The tables that item `i` lies in, itself included, outermost first.
std::vector<int> tables_of(const copybook &cb, int i);

// True for the items that are formatted: PIC X and PIC A.
bool is_text(const copybook_item &it);

// An item's name as messages give it: qualified by its groups where the
// record has another item of that name.
std::string shown_name(const copybook &cb, int i);

// The items of the chosen record whose length depends on a count (tables of
// variable length, and what holds them), each after those in it; and the
// varying items that lie directly in item `i` (its children that vary).
std::vector<int> varying_items(const copybook &cb);
std::vector<int> varying_in(const copybook &cb, int i);

// The lengths of the varying items (`varying`, `in` as varying_items() and
// varying_in() give them) by the counts of their tables: `counts` by count
// item, or none for each table at its least.  The element of each goes in
// `element`, the whole in `length`, both by item.
void varying_lengths(const copybook &cb, const std::vector<int> &varying, const std::vector<std::vector<int>> &in,
                     const std::vector<int64_t> *counts, std::vector<int64_t> &element, std::vector<int64_t> &length);

// One elementary item chosen: the item and a subscript from 1 for each of
// its tables, outermost first.
struct chosen_item {
    int item = -1;
    std::vector<int32_t> subscripts;
    std::string label;  // as messages and the report name it: PHONE-KANA(2)
};

// The alphanumeric items that `names` choose, as COBOL writes names
// (NAME, NAME(2), ITEM(2,1), NAME OF GROUP, a group, a table, the record),
// in record order.  False, with the reason (what would be valid), for an
// unknown or ambiguous name, a wrong subscript, an item that is not PIC X or
// PIC A, or two items that overlap.
bool choose_items(const copybook &cb, const std::vector<std::string> &names, std::vector<chosen_item> &chosen,
                  std::string &why);

// The start of a chosen item's element with every table full.
int64_t item_start(const copybook &cb, const chosen_item &c);

// True when every chosen item lies where the layout says in every record:
// none is variably located, none lies in a table of variable length.
bool items_fixed(const copybook &cb, const std::vector<chosen_item> &chosen);

// A chosen item as placed in one record.
struct placed_item {
    size_t start;
    size_t length;
    size_t choice;  // its place in `chosen`
};

// Places the chosen items in one record, by the counts its bytes hold (read
// as `ebcdic` digits where they are DISPLAY): those that exist in it, in
// record order.  False, with the reason, when a count is not a number or
// lies outside its table's range, or the record is too short for them.
class record_walk {
public:
    record_walk(const copybook &cb, const std::vector<chosen_item> &chosen, bool ebcdic);
    bool place(std::string_view record, std::vector<placed_item> &placed, std::string &why);

private:
    const copybook &cb_;
    const std::vector<chosen_item> &chosen_;
    bool ebcdic_;
    std::vector<int> counted_;                  // the count items, each once
    std::vector<int> counted_tables_;           // the tables that a count item gives the length of
    std::vector<int> varying_;                  // the items whose length a count changes, each after those in it
    std::vector<std::vector<int>> varying_in_;  // by varying item: the varying items directly in it
    std::vector<std::vector<int>> tables_;      // by choice: the tables its item lies in
    std::vector<std::vector<int>> before_;      // by choice: the varying items before it
    // By item, in the record at hand:
    std::vector<int64_t> count_;    // a count item's count
    std::vector<int64_t> element_;  // a varying item's element
    std::vector<int64_t> length_;   // a varying item's length
};
