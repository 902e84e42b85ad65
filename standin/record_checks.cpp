/*
 * Checks the fixed records of a loaded module against tables that say where each field lies and
 * what it must hold. The small builder functions fill the constant tables, and each table joins a
 * record_layout with the record's name and size. check_record walks a layout over the bytes in
 * memory and gives one result per field, passing text with a form to matches_form, which works
 * through take and in_class. Addresses found in a record are followed after the caller's in_module
 * test has accepted them, so a bad address becomes a fault instead of a crash.
 */
#include "standin/record_checks.h"

#include <algorithm>
#include <cstring>

#include "module/records.h"

namespace standin {
namespace {

// Where a field lies, from the record's declaration.
struct place {
    const char *name;
    uint32_t offset;
    uint32_t width;
};
// Offset and width come from the declaration, so a table follows the record when a member moves.
// The member's name is also the name a fault shows, so renaming a member changes the message.
#define FIELD(record, member) \
    place{#member, static_cast<uint32_t>(offsetof(record, member)), static_cast<uint32_t>(sizeof(record::member))}

constexpr uint32_t ADDRESS = 8;

// The contents must be as long as the field, trailing NULs included; check_record fails the field
// when the two sizes differ.
constexpr record_field exactly(place p, std::string_view bytes, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::bytes, bytes, nullptr, 0, 0, holds};
}
constexpr record_field number(place p, uint64_t value, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::number, {}, nullptr, 0, value, holds};
}
constexpr record_field of_kind(place p, field_kind kind, const char *holds)
{
    return {p.name, p.offset, p.width, kind, {}, nullptr, 0, 0, holds};
}
// A length of 0 leaves the length to the form; any other length must be met as well as the form.
constexpr record_field text(place p, const char *form, uint32_t length, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::text, {}, form, length, 0, holds};
}
// The null form is what makes check_record compare with the contents instead of matching a form.
constexpr record_field text_exactly(place p, std::string_view contents, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::text, contents, nullptr, 0, 0, holds};
}
// Unlike text, the field holds an address, and the form applies to the NUL-terminated text found
// there.
constexpr record_field text_at(place p, const char *form, uint32_t length, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::text_address, {}, form, length, 0, holds};
}
constexpr record_field text_of(place p, std::string_view contents, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::text_address, contents, nullptr, 0, 0, holds};
}
// The offset counts from the start of the record, not from the field.
constexpr record_field self(place p, uint64_t offset, const char *holds)
{
    return {p.name, p.offset, p.width, field_kind::self_address, {}, nullptr, 0, offset, holds};
}

using namespace std::string_view_literals;

// The sv suffix matters in the byte contents: it keeps embedded NULs, where a plain C string would
// end at the first one. The marker is 22 characters and two NULs, 24 bytes in all. The two
// descriptor slots are written out as places because FIELD would describe the array as a whole.
constexpr record_field IMAGE_FIELDS[] = {
    exactly(FIELD(image_information, marker), "XQM_Image_Information=\0\0"sv,
            "\"XQM_Image_Information=\" NUL-filled"),
    number(FIELD(image_information, magic), 0xB0BDEBED, "0xB0BDEBED"),
    number(FIELD(image_information, eight), 8, "8"),
    text(FIELD(image_information, version), "9.99", 0, "a digit, a point and two digits"),
    text(FIELD(image_information, release), "[9A.]+", 16, "16 digits, capitals and points"),
    text(FIELD(image_information, build_date), "M D 9999", 0, "\"Mon dd yyyy\""),
    self(FIELD(image_information, descriptor_list), offsetof(image_information, descriptors),
         "the address of the block's byte 112"),
    text_at(FIELD(image_information, legal_notice), "*+", 0, "the address of one line of printable text"),
    exactly(FIELD(image_information, level), "001\0\0\0\0\0"sv, "\"001\" NUL-filled"),
    of_kind(place{"descriptors[0]", offsetof(image_information, descriptors), ADDRESS}, field_kind::module_address,
            "the address of the module descriptor"),
    of_kind(place{"descriptors[1]", offsetof(image_information, descriptors) + ADDRESS, ADDRESS},
            field_kind::null_address, "null, the end of the descriptor list"),
};
// The table checks two slots, an address and the null that ends the list; a longer array would
// have slots that go unchecked.
static_assert(sizeof(image_information::descriptors) == 2 * ADDRESS);

// The trailer's offset counts from the block and the others from module_descriptor, yet
// check_record adds them all to one start address. That holds as long as the descriptor is the
// first thing in the block.
constexpr record_field DESCRIPTOR_FIELDS[] = {
    exactly(FIELD(module_descriptor, head), "\x00\x00\xFF\xFF"sv, "00 00 FF FF"),
    number(FIELD(module_descriptor, size_a), 1024, "1024"),
    number(FIELD(module_descriptor, size_b), 1024, "1024"),
    exactly(FIELD(module_descriptor, name), "drelmox "sv, "\"drelmox \""),
    of_kind(FIELD(module_descriptor, zero), field_kind::zero, "zero"),
    of_kind(FIELD(module_descriptor, catalogue), field_kind::module_address,
            "the address of the routine catalogue"),
    number(FIELD(module_descriptor, one), 1, "1"),
    number(FIELD(module_descriptor, tag), 9683, "9683"),
    exactly(place{"trailer", offsetof(module_descriptor_block, trailer), sizeof(module_descriptor_block::trailer)},
            "\x50\xA0\x11\x02\x0F\x00\x00\x00"sv, "50 A0 11 02 0F 00 00 00"),
};

// Trailing blanks in the expected texts are part of the comparison, so a trimmed text fails. In
// build_date_time the length fixes what the form leaves open: 28 characters less the 25 of the
// other parts leave exactly 3 for the capitals that "A+" takes.
constexpr record_field VERSION_FIELDS[] = {
    text_at(FIELD(version_record, release), "[9A.]+", 18,
            "the address of a release identifier of 18 digits, capitals and points"),
    text_at(FIELD(version_record, build_tag), "[a9-]+/[a9-]+", 14,
            "the address of a build tag of 14 characters in two parts joined by \"/\""),
    of_kind(FIELD(version_record, empty_1), field_kind::empty_text, "the address of an empty text of its own"),
    of_kind(FIELD(version_record, build_time), field_kind::not_negative, "a Unix time"),
    text_of(FIELD(version_record, base), "base", "the address of \"base\""),
    text_at(FIELD(version_record, build_id_7), "[9Aa]+", 7, "the address of 7 letters and digits"),
    text_of(FIELD(version_record, fnc), "fnc", "the address of \"fnc\""),
    text_at(FIELD(version_record, build_id_19), "[9Aa/-]+", 19,
            "the address of 19 letters, digits, \"-\" and \"/\""),
    of_kind(FIELD(version_record, empty_2), field_kind::empty_text, "the address of an empty text of its own"),
    text_of(FIELD(version_record, version), "version", "the address of \"version\""),
    text_of(FIELD(version_record, separator), "::", "the address of \"::\""),
    of_kind(FIELD(version_record, empty_3), field_kind::empty_text, "the address of an empty text of its own"),
    text_of(FIELD(version_record, hotfix), "XQM_VERSION_HOTFIX_NUMBER=                                       ",
            "the address of \"XQM_VERSION_HOTFIX_NUMBER=\" and 39 blanks"),
    text_at(FIELD(version_record, build_id_47), "[9Aa]+", 47, "the address of 47 letters and digits"),
    text_of(FIELD(version_record, image_description), "DUREZA_IMAGE_DESCRIPTION=                                        ",
            "the address of \"DUREZA_IMAGE_DESCRIPTION=\" and 40 blanks"),
    text_at(FIELD(version_record, build_tag_5), "[a9]+", 5, "the address of 5 small letters and digits"),
    text_at(FIELD(version_record, build_date_time), "W M D 99:99:99 A+ 9999", 28,
            "the address of \"Day Mon dd hh:mm:ss ZZZ yyyy\""),
    of_kind(FIELD(version_record, unused), field_kind::zero, "zero"),
};

constexpr record_field NAME_LIST_FIELDS[] = {
    number(place{"count", NAME_LIST_COUNT, 4}, 1, "1, the one routine"),
    of_kind(place{"info", NAME_LIST_INFO, ADDRESS}, field_kind::module_address,
            "the address of the routine information"),
};

constexpr record_field ROUTINE_LIST_FIELDS[] = {
    of_kind(place{"entries[0]", ROUTINE_LIST_ENTRIES, ADDRESS}, field_kind::module_address,
            "the address of the $KANA routine"),
};

constexpr record_field ROUTINE_INFO_FIELDS[] = {
    text_exactly(FIELD(routine_info, name), "$KANA", "\"$KANA\" NUL-filled"),
    number(FIELD(routine_info, value_a), 1, "1"),
    number(FIELD(routine_info, value_b), 200, "200"),
    number(FIELD(routine_info, value_c), 8, "8"),
    of_kind(FIELD(routine_info, zero), field_kind::zero, "zero"),
};

#undef FIELD

// The characters 9, A, a and * name classes, so a form cannot ask for them literally; any other
// character stands for itself. A hyphen is literal too, so "[a9-]" takes small letters, digits and
// "-", not a range.
bool in_class(char c, char cls)
{
    switch (cls) {
    case '9': return c >= '0' && c <= '9';
    case 'A': return c >= 'A' && c <= 'Z';
    case 'a': return c >= 'a' && c <= 'z';
    case '*': return c >= 0x20 && c <= 0x7E;
    default: return c == cls;
    }
}

bool one_of(std::string_view s, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (s == names[i])
            return true;
    return false;
}

// The characters element `e` of a form takes at the start of `s`, or
// std::string_view::npos when it does not match there.
size_t take(std::string_view s, std::string_view e)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    constexpr size_t NO = std::string_view::npos;
    // Names are tested before the classes, so a lone M or W is never a literal. Inside brackets
    // they are ordinary characters, since the element is then longer than one.
    if (e == "M" || e == "W") {
        if (s.size() < 3)
            return NO;
        return one_of(s.substr(0, 3), e == "M" ? months : days, e == "M" ? 12 : 7) ? 3 : NO;
    }
    // The day is two characters, padded with a blank: " 7" and "31" pass, while "07", " 0" and
    // "32" do not. The month is not considered, so "Feb 31" passes.
    if (e == "D") {
        if (s.size() < 2 || (s[0] != ' ' && (s[0] < '1' || s[0] > '3')) || s[1] < '0' || s[1] > '9' ||
            (s[0] == ' ' && s[1] == '0') || (s[0] == '3' && s[1] > '1'))
            return NO;
        return 2;
    }
    if (s.empty())
        return NO;
    if (e.size() > 1) {  // [...]
        for (char cls : e.substr(1, e.size() - 2))
            if (in_class(s[0], cls))
                return 1;
        return NO;
    }
    return in_class(s[0], e[0]) ? 1 : NO;
}

}  // namespace

// Matches the whole of `s`, element by element from the left. Each element takes as much as it can
// and nothing is given back, so "[9A]+A" can never match: the run swallows the last A.
// "[a9-]+/[a9-]+" works because "/" is not in the class before it. For "9.99" and "2.10", the four
// elements take one character each and `at` ends at 4, the size.
bool matches_form(std::string_view s, std::string_view form)
{
    size_t at = 0;
    for (size_t k = 0; k < form.size();) {
        size_t end = k + 1;
        if (form[k] == '[') {
            end = form.find(']', k + 1);
            if (end == std::string_view::npos)
                return false;
            end++;
        }
        const std::string_view element = form.substr(k, end - k);
        size_t least = 1;
        size_t most = 1;
        // After "+", `least` stays 1, so an empty run fails. For "9{3}", `end` is 1 and `close` is
        // 3, the text between them is "3", and both limits become 3. The braces must hold a
        // decimal number, as std::stoul throws when it finds none.
        if (end < form.size() && form[end] == '+') {
            most = SIZE_MAX;
            end++;
        } else if (end < form.size() && form[end] == '{') {
            const size_t close = form.find('}', end);
            if (close == std::string_view::npos)
                return false;
            least = most = std::stoul(std::string(form.substr(end + 1, close - end - 1)));
            end = close + 1;
        }
        size_t times = 0;
        // An unlimited run still ends, because take consumes at least one character when it
        // matches and refuses an empty rest.
        while (times < most) {
            const size_t n = take(s.substr(at), element);
            if (n == std::string_view::npos)
                break;
            at += n;
            times++;
        }
        if (times < least)
            return false;
        k = end;
    }
    // Characters left over after the last element are a mismatch; an empty form therefore matches
    // just the empty text.
    return at == s.size();
}

const record_layout IMAGE_INFORMATION{"image information", sizeof(image_information), IMAGE_FIELDS};
const record_layout MODULE_DESCRIPTOR{"descriptor", sizeof(module_descriptor_block), DESCRIPTOR_FIELDS};
const record_layout VERSION_RECORD{"version record", sizeof(version_record), VERSION_FIELDS};
const record_layout NAME_LIST{"name list", NAME_LIST_SIZE, NAME_LIST_FIELDS};
// The size covers the one entry the table checks.
const record_layout ROUTINE_LIST{"routine list", ROUTINE_LIST_ENTRIES + ADDRESS, ROUTINE_LIST_FIELDS};
const record_layout ROUTINE_INFO{"routine information", sizeof(routine_info), ROUTINE_INFO_FIELDS};

// Results come in table order, and a failed field does not stop the ones after it. Each result
// keeps the address of its table entry, so the tables must outlive the results. The record must be
// examined where the module has it: a copy would fail the self_address field, which is compared
// with `record` itself.
std::vector<field_result> check_record(const record_layout &layout, const uint8_t *record,
                                       const module_range &in_module)
{
    std::vector<field_result> results;
    std::vector<const uint8_t *> empty_texts;
    for (const record_field &f : layout.fields) {
        const uint8_t *at = record + f.offset;
        // Built from the highest byte down, which reads the field as little-endian: bytes ED EB BD
        // B0 give 0xB0BDEBED. Narrower fields are zero-extended, and bytes past the eighth are
        // ignored.
        uint64_t number = 0;
        for (uint32_t i = std::min<uint32_t>(f.width, 8); i-- > 0;)
            number = number << 8 | at[i];
        const uint8_t *address = nullptr;
        std::memcpy(&address, at, sizeof address);
        field_result r{&f, false, {}, {}};
        std::string why;  // a reason beyond "is not ...", when there is one
        switch (f.kind) {
        case field_kind::bytes:
            r.text.assign(reinterpret_cast<const char *>(at), f.width);
            // The size test comes first because memcmp reads f.width bytes from the expected
            // contents too.
            r.ok = f.expected.size() == f.width && std::memcmp(at, f.expected.data(), f.width) == 0;
            break;
        case field_kind::number:
            r.ok = number == f.value;
            break;
        case field_kind::not_negative:
            // The sign is bit 63 of the zero-extended number, so the test can fail just for a
            // field of 8 bytes.
            r.ok = static_cast<int64_t>(number) >= 0;
            break;
        case field_kind::zero:
            // Goes over the bytes rather than `number`, so fields wider than 8 bytes are covered
            // in full.
            r.ok = true;
            for (uint32_t i = 0; i < f.width; i++)
                r.ok = r.ok && at[i] == 0;
            break;
        case field_kind::text: {
            size_t n = 0;
            while (n < f.width && at[n] != 0)
                n++;
            r.text.assign(reinterpret_cast<const char *>(at), n);
            // At least one NUL must lie inside the field, so a text that fills its whole width
            // fails even if the characters are right.
            r.ok = n < f.width && (f.form == nullptr ? r.text == f.expected
                                                     : (f.length == 0 || n == f.length) && matches_form(r.text, f.form));
            // The rest must be NUL as well: after "$KANA", n is 5 and bytes 5 up to the width must
            // be 0.
            for (size_t i = n; i < f.width; i++)
                r.ok = r.ok && at[i] == 0;
            break;
        }
        case field_kind::self_address:
            r.ok = address == record + f.value;
            break;
        case field_kind::null_address:
            r.ok = address == nullptr;
            break;
        case field_kind::module_address:
            // Tests the first byte of the target; what lies there is not read here.
            r.ok = in_module(address, 1);
            if (!r.ok)
                why = "it is not in the module";
            break;
        case field_kind::text_address:
        case field_kind::empty_text: {
            // Leaving here keeps r.ok false, as it was set at the start.
            if (!in_module(address, 1)) {
                why = "it is not in the module";
                break;
            }
            size_t n = 0;
            // Each byte is tested with in_module before it is read, so a text running up to the
            // module's end is not followed past it. The order of the conditions matters.
            while (n < MAX_TEXT && in_module(address + n, 1) && address[n] != 0)
                n++;
            // The loop stopped for a reason other than a NUL. The longest text accepted has
            // MAX_TEXT - 1 characters.
            if (n == MAX_TEXT || !in_module(address + n, 1)) {
                why = "no NUL follows the text within the module's first " + std::to_string(MAX_TEXT) + " bytes";
                break;
            }
            r.text.assign(reinterpret_cast<const char *>(address), n);
            if (f.kind == field_kind::empty_text) {
                r.ok = n == 0;
                // Each empty text must have an address of its own. Of two fields sharing one, the
                // earlier passes and the later fails, since the list holds just the addresses met
                // so far in this record.
                for (const uint8_t *other : empty_texts)
                    if (other == address) {
                        r.ok = false;
                        why = "another field points at the same empty text";
                    }
                empty_texts.push_back(address);
            } else if (f.form == nullptr) {
                r.ok = r.text == f.expected;
            } else {
                r.ok = (f.length == 0 || n == f.length) && matches_form(r.text, f.form);
            }
            break;
        }
        }
        // `holds` is worded to follow "is not", as in "image information: the descriptor_list at N
        // is not the address of the block's byte 112". A field that passes keeps an empty fault.
        if (!r.ok)
            r.fault = std::string(layout.name) + ": the " + f.name + " at " + std::to_string(f.offset) +
                      " is not " + f.holds + (why.empty() ? "" : ": " + why);
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace standin
