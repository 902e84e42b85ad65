// The version resource of drelmox.dll, read back through the Windows API the
// way Explorer and installers read it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin/standin_host.h"
#include "standin/standin_module.h"

namespace {

// The resource of one file: its fixed part and its texts.
class version_resource {
public:
    // Asks for the size first, then reads the whole resource into data_. A failure of either call
    // leaves data_ empty, and that is what found() reports. The tests assert found() before any
    // query, since the queries below search data_.
    explicit version_resource(const std::string &path)
    {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0)
            return;
        data_.resize(size);
        if (GetFileVersionInfoA(path.c_str(), 0, size, data_.data()) == 0)
            data_.clear();
    }

    bool found() const { return !data_.empty(); }

    // The root block "\" is the fixed part. The pointer returned lies inside data_, so it is good
    // only while this object lives.
    const VS_FIXEDFILEINFO *fixed()
    {
        void *p = nullptr;
        UINT length = 0;
        if (VerQueryValueA(data_.data(), "\\", &p, &length) == 0 || length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO *>(p);
    }

    // The first language and code page the resource lists.
    bool translation(WORD *language, WORD *code_page)
    {
        void *p = nullptr;
        UINT length = 0;
        // One pair is two 16-bit words, so fewer than 4 bytes hold no complete pair.
        if (VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", &p, &length) == 0 || length < 4)
            return false;
        const WORD *pair = static_cast<const WORD *>(p);
        *language = pair[0];
        *code_page = pair[1];
        return true;
    }

    // A text of the string table of that language, "?" when absent.
    std::string text(const char *name)
    {
        WORD language = 0, code_page = 0;
        if (!translation(&language, &code_page))
            return "?";
        char key[96];
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", language, code_page, name);
        void *p = nullptr;
        UINT length = 0;
        if (VerQueryValueA(data_.data(), key, &p, &length) == 0 || p == nullptr)
            return "?";
        return std::string(static_cast<const char *>(p));
    }

private:
    std::vector<char> data_;
};

// The high word is the major number and the low word the minor: version 1.2 gives 0x00010002.
constexpr DWORD VERSION_MS = (EXPECTED_VERSION_MAJOR << 16) | EXPECTED_VERSION_MINOR;
// The low word, the fourth number of the version, stays 0, in step with the ".0" that ends
// FileVersion.
constexpr DWORD VERSION_LS = EXPECTED_VERSION_PATCH << 16;

std::string dotted(int a, int b, int c) { return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c); }

class version_resource_test : public ::testing::Test {
protected:
    // The test framework makes a new fixture for each test, so each reads the resource afresh.
    version_resource resource{standin::default_module_path()};
};

}  // namespace

TEST_F(version_resource_test, fixed_part_holds_the_project_version)
{
    ASSERT_TRUE(resource.found()) << "no version resource in " << standin::default_module_path();
    const VS_FIXEDFILEINFO *fixed = resource.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, VERSION_MS);
    EXPECT_EQ(fixed->dwFileVersionLS, VERSION_LS);
    EXPECT_EQ(fixed->dwProductVersionMS, VERSION_MS);
    EXPECT_EQ(fixed->dwProductVersionLS, VERSION_LS);
    // Only the bits set in the mask are valid flags, so the others are left out of the comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(version_resource_test, texts)
{
    ASSERT_TRUE(resource.found());
    WORD language = 0, code_page = 0;
    ASSERT_TRUE(resource.translation(&language, &code_page));
    EXPECT_EQ(language, 0x0409);   // US English
    EXPECT_EQ(code_page, 1200);    // Unicode

    EXPECT_EQ(resource.text("InternalName"), "drelmox");
    EXPECT_EQ(resource.text("OriginalFilename"), "drelmox.dll");
    EXPECT_EQ(resource.text("CompanyName"), EXPECTED_COMPANY_NAME);
    EXPECT_EQ(resource.text("ProductName"), EXPECTED_PRODUCT_NAME);
    std::string version = dotted(EXPECTED_VERSION_MAJOR, EXPECTED_VERSION_MINOR, EXPECTED_VERSION_PATCH);
    EXPECT_EQ(resource.text("FileVersion"), version + ".0");
    EXPECT_EQ(resource.text("ProductVersion"), version);
    // The wording is left open: only the "?" of an absent text fails.
    EXPECT_NE(resource.text("FileDescription"), "?");
}

// The resource and the records the host reads come from the same build
// values: the same version, the same legal notice.
TEST_F(version_resource_test, agrees_with_the_image_information)
{
    ASSERT_TRUE(resource.found());
    // Declared outside any inner block because image points into the loaded module and is read
    // down to the last check.
    standin::module m;
    ASSERT_TRUE(m.load(standin::default_module_path())) << m.error();
    standin::host host;
    const uint8_t *image = static_cast<const uint8_t *>(m.mcn_main(host.context(), 0));
    ASSERT_NE(image, nullptr);

    std::string version_text(reinterpret_cast<const char *>(image + 32));  // "M.mm"
    char expected[8];
    // The minor number is padded to two digits here, unlike in dotted(): 1.2 is "1.02" in the
    // image and "1.2" at the start of the resource's texts.
    std::snprintf(expected, sizeof expected, "%d.%02d", EXPECTED_VERSION_MAJOR, EXPECTED_VERSION_MINOR);
    EXPECT_EQ(version_text, expected);
    // With a std::string on the left, the characters up to the NUL are compared and not the
    // addresses.
    EXPECT_EQ(resource.text("LegalCopyright"),
              reinterpret_cast<const char *>(standin::pointer_at(image, standin::IMAGE_LEGAL_NOTICE)));
}
