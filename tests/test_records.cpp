// The records the host reads, byte by byte, through the loaded module.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "module_fixture.h"

using standin::pointer_at;
using standin::read_at;

namespace {

std::string text_at(const uint8_t *p) { return reinterpret_cast<const char *>(p); }

// A text of `width` bytes at `offset`: its characters, then NUL to the end.
std::string fixed_text(const uint8_t *base, size_t offset, size_t width)
{
    const char *p = reinterpret_cast<const char *>(base + offset);
    size_t n = strnlen(p, width);
    EXPECT_LT(n, width) << "no NUL in the field at " << offset;
    for (size_t i = n; i < width; i++)
        EXPECT_EQ(base[offset + i], 0) << "byte " << offset + i << " is not zero";
    return std::string(p, n);
}

bool matches(const std::string &s, const char *pattern) { return std::regex_match(s, std::regex(pattern)); }

const char *const MONTH_DAY_YEAR = "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}";

}  // namespace

using records = module_test;

TEST_F(records, image_information_header)
{
    const uint8_t *image = binding.image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(fixed_text(image, 0, 24), "XQM_Image_Information=");
    EXPECT_EQ(read_at<uint32_t>(image, 24), 0xB0BDEBEDu);
    EXPECT_EQ(read_at<uint32_t>(image, 28), 8u);
    EXPECT_TRUE(matches(fixed_text(image, 32, 6), "[0-9]\\.[0-9]{2}"));
    EXPECT_TRUE(matches(fixed_text(image, 38, 20), "[0-9A-Z.]{16}"));
    std::string date = fixed_text(image, 58, 30);
    EXPECT_TRUE(matches(date, MONTH_DAY_YEAR)) << date;
    EXPECT_EQ(pointer_at(image, 88), image + 112);
    std::string notice = text_at(pointer_at(image, 96));
    EXPECT_TRUE(matches(notice, "[ -~]+")) << notice;
    EXPECT_EQ(std::memcmp(image + 104, "001\0\0\0\0\0", 8), 0);
}

TEST_F(records, exactly_one_descriptor_then_null)
{
    const uint8_t *list = pointer_at(binding.image, 88);
    EXPECT_NE(pointer_at(list, 0), nullptr);
    EXPECT_EQ(pointer_at(list, 8), nullptr);
}

TEST_F(records, module_descriptor)
{
    const uint8_t *d = binding.descriptor;
    ASSERT_NE(d, nullptr);
    const uint8_t head[4] = {0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(d, head, 4), 0);
    EXPECT_EQ(read_at<uint32_t>(d, 4), 1024u);
    EXPECT_EQ(read_at<uint32_t>(d, 8), 1024u);
    EXPECT_EQ(std::memcmp(d + 12, "drelmox ", 8), 0);
    EXPECT_EQ(read_at<uint32_t>(d, 20), 0u);
    EXPECT_NE(pointer_at(d, 24), nullptr);
    EXPECT_EQ(read_at<uint32_t>(d, 32), 1u);
    EXPECT_EQ(read_at<uint32_t>(d, 36), 9683u);
    const uint8_t trailer[8] = {0x50, 0xA0, 0x11, 0x02, 0x0F, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(d + 40, trailer, 8), 0);
}

TEST_F(records, version_record_texts)
{
    const uint8_t *v = binding.image + 128;
    struct {
        size_t offset;
        const char *form;
    } const texts[] = {
        {0, "[0-9A-Z.]{18}"},
        {8, "[a-z0-9-]+/[a-z0-9-]+"},
        {16, ""},
        {32, "base"},
        {40, "[A-Za-z0-9]{7}"},
        {48, "fnc"},
        {56, "[A-Za-z0-9/-]{19}"},
        {64, ""},
        {72, "version"},
        {80, "::"},
        {88, ""},
        {96, "XQM_VERSION_HOTFIX_NUMBER= {39}"},
        {104, "[A-Za-z0-9]{47}"},
        {112, "DUREZA_IMAGE_DESCRIPTION= {40}"},
        {120, "[a-z0-9]{5}"},
        {128, "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
              "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [A-Z]{3} [0-9]{4}"},
    };
    for (const auto &t : texts) {
        const uint8_t *p = pointer_at(v, t.offset);
        ASSERT_NE(p, nullptr) << "slot " << t.offset;
        EXPECT_TRUE(matches(text_at(p), t.form)) << "slot " << t.offset << ": " << text_at(p);
    }
    EXPECT_EQ(text_at(pointer_at(v, 8)).size(), 14u);
    // The three empty texts are separate one-byte texts.
    EXPECT_NE(pointer_at(v, 16), pointer_at(v, 64));
    EXPECT_NE(pointer_at(v, 16), pointer_at(v, 88));
    EXPECT_NE(pointer_at(v, 64), pointer_at(v, 88));
    EXPECT_GE(read_at<int64_t>(v, 24), 0);
    for (size_t offset = 136; offset < 208; offset++)
        EXPECT_EQ(v[offset], 0) << "byte " << offset;
}

TEST_F(records, tkvercn1_copies_the_version_record)
{
    uint8_t buffer[208 + 16];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(loaded_module().tkvercn1(buffer), 0);
    EXPECT_EQ(std::memcmp(buffer, binding.image + 128, 208), 0);
    for (size_t i = 208; i < sizeof buffer; i++)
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
    standin::call_format(binding.format, 8, "A", 1, out, 8, &result);
    EXPECT_EQ(second.mark(4), 1);
    EXPECT_EQ(host.mark(4), 0);
    loaded_module().mcn_main(host.context(), 0);
}
