// The records the host reads, through the loaded module: the one table of
// checks (standin/record_checks) run on them, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "standin/record_checks.h"

using standin::pointer_at;
using standin::read_at;

namespace {

// The records of the loaded module, as the host reaches them.
struct record_case {
    const standin::record_layout *layout;
    const uint8_t *(*find)(const standin::binding &b);
};

const uint8_t *image(const standin::binding &b) { return b.image; }
const uint8_t *version(const standin::binding &b) { return b.image + standin::IMAGE_VERSION_RECORD; }
const uint8_t *descriptor(const standin::binding &b) { return b.descriptor; }
const uint8_t *names(const standin::binding &b)
{
    return static_cast<const uint8_t *>(b.catalogue(standin::CATALOGUE_NAMES));
}
const uint8_t *routines(const standin::binding &b)
{
    return static_cast<const uint8_t *>(b.catalogue(standin::CATALOGUE_ROUTINES));
}
const uint8_t *routine(const standin::binding &b) { return pointer_at(names(b), NAME_LIST_INFO); }

const record_case RECORDS[] = {
    {&standin::IMAGE_INFORMATION, image}, {&standin::VERSION_RECORD, version},
    {&standin::MODULE_DESCRIPTOR, descriptor}, {&standin::NAME_LIST, names},
    {&standin::ROUTINE_LIST, routines}, {&standin::ROUTINE_INFO, routine},
};

standin::module_range in_loaded_module()
{
    return [](const void *p, size_t n) { return loaded_module().contains(p, n); };
}

}  // namespace

using records = module_test;

// Every field of every record holds what the host reads there.
TEST_F(records, every_check_of_every_record_passes)
{
    for (const record_case &c : RECORDS) {
        const uint8_t *record = c.find(binding);
        ASSERT_NE(record, nullptr) << c.layout->name;
        const auto results = standin::check_record(*c.layout, record, in_loaded_module());
        EXPECT_EQ(results.size(), c.layout->fields.size());
        for (const auto &r : results)
            EXPECT_TRUE(r.ok) << r.fault;
    }
}

// A copy of each record with one field damaged: the check of that field
// fails, and every other field's passes.  Two damages per field: the top
// bit of its last byte (every kind: an address leaves the module, a number
// changes, a text loses its NUL or its zero fill), and the low bit of its
// first byte where that is a value compared as it stands.
TEST_F(records, a_damaged_field_is_caught_and_no_other)
{
    for (const record_case &c : RECORDS) {
        const uint8_t *record = c.find(binding);
        ASSERT_NE(record, nullptr);
        for (size_t i = 0; i < c.layout->fields.size(); i++) {
            const standin::record_field &f = c.layout->fields[i];
            const bool compared = f.kind == standin::field_kind::bytes || f.kind == standin::field_kind::number ||
                                  f.kind == standin::field_kind::zero;
            for (int damage = 0; damage < (compared ? 2 : 1); damage++) {
                std::vector<uint8_t> copy(record, record + c.layout->size);
                // An address of the record's own byte points into the copy.
                for (const standin::record_field &g : c.layout->fields)
                    if (g.kind == standin::field_kind::self_address) {
                        const uint8_t *own = copy.data() + g.value;
                        std::memcpy(&copy[g.offset], &own, sizeof own);
                    }
                if (damage == 0)
                    copy[f.offset + f.width - 1] ^= 0x80;
                else
                    copy[f.offset] ^= 0x01;
                const auto results = standin::check_record(*c.layout, copy.data(), in_loaded_module());
                for (size_t k = 0; k < results.size(); k++) {
                    if (k == i) {
                        EXPECT_FALSE(results[k].ok) << c.layout->name << " " << f.name << " damage " << damage;
                    } else {
                        EXPECT_TRUE(results[k].ok) << c.layout->name << " " << f.name << " damaged: "
                                                   << results[k].fault;
                    }
                }
            }
        }
    }
}

TEST(record_forms, each_element_of_the_form_language)
{
    const struct {
        const char *text;
        const char *form;
        bool matches;
    } cases[] = {
        {"1.00", "9.99", true},         {"1.0", "9.99", false},          {"a.00", "9.99", false},
        {"DX1.00.2026", "[9A.]+", true}, {"dx1", "[9A.]+", false},        {"", "[9A.]+", false},
        {"Dec 25 2026", "M D 9999", true}, {"Dec  5 2026", "M D 9999", true}, {"Dec 05 2026", "M D 9999", false},
        {"Dez 25 2026", "M D 9999", false}, {"Dec 32 2026", "M D 9999", false}, {"Dec  0 2026", "M D 9999", false},
        {"drelmox/fa369f", "[a9-]+/[a9-]+", true}, {"drelmox/", "[a9-]+/[a9-]+", false},
        {"Fri Dec 25 05:06:56 UTC 2026", "W M D 99:99:99 A+ 9999", true},
        {"Fry Dec 25 05:06:56 UTC 2026", "W M D 99:99:99 A+ 9999", false},
        {"Fri Dec 25 05:06:56 2026", "W M D 99:99:99 A+ 9999", false},
        {"ab12", "[a9]{4}", true},      {"ab123", "[a9]{4}", false},     {"x\ty", "*+", false},
        {"A-Z", "A-A", true},  // a letter of a form is its class
    };
    for (const auto &c : cases)
        EXPECT_EQ(standin::matches_form(c.text, c.form), c.matches) << '"' << c.text << "\" against " << c.form;
}

TEST_F(records, tkvercn1_copies_the_version_record)
{
    uint8_t buffer[standin::VERSION_RECORD_SIZE + 16];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(loaded_module().tkvercn1(buffer), 0);
    EXPECT_EQ(std::memcmp(buffer, binding.image + standin::IMAGE_VERSION_RECORD, standin::VERSION_RECORD_SIZE), 0);
    for (size_t i = standin::VERSION_RECORD_SIZE; i < sizeof buffer; i++)
        EXPECT_EQ(buffer[i], 0x5A) << "tkvercn1 wrote past 208 bytes";
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(records, second_mcn_main_switches_the_context)
{
    standin::host second;
    const void *again = loaded_module().mcn_main(second.context(), 0x1234567890ABCDEFull);
    EXPECT_EQ(again, binding.image);

    // The allocator and the directory of the second context now serve.
    EXPECT_NE(binding.catalogue(standin::CATALOGUE_NAMES), nullptr);
    EXPECT_EQ(second.count(standin::call_kind::alloc), 1u);
    EXPECT_EQ(host.count(standin::call_kind::alloc), 0u);

    uint8_t out[8];
    int32_t result = -1;
    format_checked(binding.format, 8, "A", 1, out, 8, &result);
    EXPECT_EQ(second.mark(4), 1);
    EXPECT_EQ(host.mark(4), 0);
    loaded_module().mcn_main(host.context(), 0);
}
