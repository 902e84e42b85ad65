// The checks of the records the host reads, as one table per record: which
// field is read, at which offset and how wide (taken from the records' own
// declarations in module/records.h, whose offsets are frozen there), and
// what it must hold.  kanafmt --about and the tests run these tables; the
// stand-in's record walk reads the same offsets.
//
// The records are read by their bytes, as the host reads them: a table is
// checked against the bytes at an address, never through the module's
// declarations of the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// What a field must hold.
enum class field_kind {
    bytes,           // exactly the `expected` bytes (`width` of them)
    number,          // the little-endian unsigned integer `value`
    not_negative,    // a signed 64-bit integer that is 0 or more
    zero,            // zero bytes only
    text,            // a text, exactly `expected` or of the `form`, NUL-terminated, zero-filled
    self_address,    // the address of this record's own byte `value`
    null_address,    // the null address
    module_address,  // an address within the module (code or data)
    text_address,    // the address of a text in the module, exactly `expected`, or of the `form`
    empty_text,      // the address of an empty text in the module, none shared with another field
};

struct record_field {
    const char *name;  // as the record declares it
    uint32_t offset;
    uint32_t width;
    field_kind kind;
    std::string_view expected;  // bytes, and texts without a form: the exact contents
    const char *form;           // text, text_address: the form (see matches_form), or nullptr
    uint32_t length;            // text, text_address: the text's length, 0 for any
    uint64_t value;             // number, self_address
    const char *holds;          // what the field must hold, in words
};

struct record_layout {
    const char *name;  // "image information"
    uint32_t size;
    std::span<const record_field> fields;
};

// The records, as mcn_main's block, the descriptor block, the version
// record, the catalogue's two lists (for one routine) and routine_info.
extern const record_layout IMAGE_INFORMATION;
extern const record_layout MODULE_DESCRIPTOR;
extern const record_layout VERSION_RECORD;
extern const record_layout NAME_LIST;
extern const record_layout ROUTINE_LIST;
extern const record_layout ROUTINE_INFO;

// Whether the `length` bytes at an address lie within the module.
using module_range = std::function<bool(const void *address, size_t length)>;

// The longest text followed from an address.
inline constexpr size_t MAX_TEXT = 256;

// The outcome of one field's check.
struct field_result {
    const record_field *field;
    bool ok;
    std::string text;  // the text held or pointed at, when the field is one
    std::string fault;  // when not ok: "image information: the magic at 24 is not 0xB0BDEBED"
};

// Checks every field of `layout` in the record at `record`, whose `size`
// bytes the caller has made sure can be read.  Addresses are followed only
// when `in_module` says they are the module's.
std::vector<field_result> check_record(const record_layout &layout, const uint8_t *record,
                                       const module_range &in_module);

// Whether `s` has the form `form`, read element by element:
//   9  a digit         A  a capital letter      a  a small letter
//   *  any character from 20 to 7E
//   M  a month, "Jan" to "Dec"                  W  a weekday, "Mon" to "Sun"
//   D  a day of the month right-aligned in two characters (" 1" to "31")
//   [...]  one character of any class or character listed
//   an element followed by {n} is taken n times, by + one or more times
// Any other character stands for itself.
bool matches_form(std::string_view s, std::string_view form);

}  // namespace standin
