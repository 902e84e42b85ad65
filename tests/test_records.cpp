// The records the host reads, byte by byte, through the loaded module.
#include <gtest/gtest.h>

#include <cstring>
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

// Whether `s` has the form `pattern`, read character by character:
//   9  a digit        A  a capital letter   a  a small letter
//   x  a letter or digit                    _  a blank
//   *  any character from 20 to 7E          M  a month abbreviation (3 characters)
//   W  a weekday abbreviation (3 characters)
// Any other character stands for itself.  A pattern ending in "+" takes its
// last class one or more times.
bool matches(const std::string &s, const std::string &pattern)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    auto in = [](char c, char cls) {
        switch (cls) {
        case '9': return c >= '0' && c <= '9';
        case 'A': return c >= 'A' && c <= 'Z';
        case 'a': return c >= 'a' && c <= 'z';
        case 'x': return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        case '_': return c == ' ';
        case '*': return c >= 0x20 && c <= 0x7E;
        default: return c == cls;
        }
    };
    auto one_of = [&](size_t at, const char *const *names, size_t count) {
        for (size_t i = 0; i < count; i++)
            if (s.compare(at, 3, names[i]) == 0)
                return true;
        return false;
    };
    size_t i = 0;
    for (size_t k = 0; k < pattern.size(); k++) {
        char cls = pattern[k];
        if (k + 1 < pattern.size() && pattern[k + 1] == '+') {
            if (i >= s.size() || !in(s[i], cls))
                return false;
            while (i < s.size() && in(s[i], cls))
                i++;
            k++;
        } else if (cls == 'M' || cls == 'W') {
            if (i + 3 > s.size() || !(cls == 'M' ? one_of(i, months, 12) : one_of(i, days, 7)))
                return false;
            i += 3;
        } else {
            if (i >= s.size() || !in(s[i], cls))
                return false;
            i++;
        }
    }
    return i == s.size();
}

// A day of the month, right-aligned in two characters.
bool day_ok(const std::string &s, size_t at)
{
    return at + 2 <= s.size() && (s[at] == ' ' || (s[at] >= '1' && s[at] <= '3')) && s[at + 1] >= '0' &&
           s[at + 1] <= '9';
}

// Digits, capital letters and points, `n` of them.
bool release_form(const std::string &s, size_t n)
{
    if (s.size() != n)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '.'))
            return false;
    return true;
}

}  // namespace

using records = module_test;

TEST_F(records, image_information_header)
{
    const uint8_t *image = binding.image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(fixed_text(image, 0, 24), "XQM_Image_Information=");
    EXPECT_EQ(read_at<uint32_t>(image, 24), 0xB0BDEBEDu);
    EXPECT_EQ(read_at<uint32_t>(image, 28), 8u);
    EXPECT_TRUE(matches(fixed_text(image, 32, 6), "9.99"));
    EXPECT_TRUE(release_form(fixed_text(image, 38, 20), 16));
    std::string date = fixed_text(image, 58, 30);
    EXPECT_TRUE(matches(date, "M_*9_9999") && day_ok(date, 4)) << date;
    EXPECT_EQ(pointer_at(image, 88), image + 112);
    std::string notice = text_at(pointer_at(image, 96));
    EXPECT_TRUE(matches(notice, "*+")) << notice;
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
    auto text = [&](size_t offset) {
        const uint8_t *p = pointer_at(v, offset);
        EXPECT_NE(p, nullptr) << "slot " << offset;
        return p != nullptr ? text_at(p) : std::string("(null)");
    };
    auto of_set = [](const std::string &s, size_t n, const char *extra) {
        if (s.size() != n)
            return false;
        for (char c : s)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  (c != 0 && std::strchr(extra, c) != nullptr)))
                return false;
        return true;
    };
    EXPECT_TRUE(release_form(text(0), 18)) << text(0);
    std::string tag = text(8);
    EXPECT_EQ(tag.size(), 14u) << tag;
    size_t slash = tag.find('/');
    EXPECT_TRUE(slash != std::string::npos && slash > 0 && slash + 1 < tag.size() &&
                tag.find('/', slash + 1) == std::string::npos)
        << tag;
    for (char c : tag)
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/') << tag;
    EXPECT_EQ(text(16), "");
    EXPECT_EQ(text(32), "base");
    EXPECT_TRUE(of_set(text(40), 7, "")) << text(40);
    EXPECT_EQ(text(48), "fnc");
    EXPECT_TRUE(of_set(text(56), 19, "-/")) << text(56);
    EXPECT_EQ(text(64), "");
    EXPECT_EQ(text(72), "version");
    EXPECT_EQ(text(80), "::");
    EXPECT_EQ(text(88), "");
    EXPECT_EQ(text(96), "XQM_VERSION_HOTFIX_NUMBER=" + std::string(39, ' '));
    EXPECT_TRUE(of_set(text(104), 47, "")) << text(104);
    EXPECT_EQ(text(112), "DUREZA_IMAGE_DESCRIPTION=" + std::string(40, ' '));
    std::string tag5 = text(120);
    EXPECT_TRUE(matches(tag5, "xxxxx")) << tag5;
    for (char c : tag5)
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << tag5;
    std::string when = text(128);
    EXPECT_TRUE(matches(when, "W_M_*9_99:99:99_AAA_9999") && day_ok(when, 8)) << when;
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
    format_checked(binding.format, 8, "A", 1, out, 8, &result);
    EXPECT_EQ(second.mark(4), 1);
    EXPECT_EQ(host.mark(4), 0);
    loaded_module().mcn_main(host.context(), 0);
}
