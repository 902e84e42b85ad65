// The constant records the host reads: the image information block, the
// module descriptor and the version record, with every text they point at.
#include "build_values.h"
#include "module/records.h"
#include "module/routine_catalogue.h"

namespace {

// Texts the version record points at.  The three empty texts are separate
// one-byte objects.
constinit const char release_text[] = DRELMOX_RELEASE_18;
// An array rather than a pointer, so sizeof below gives the text's length. constinit makes the
// build fail if a value would need code at load time; the Windows load entry starts no runtime
// that could run such code.
constinit const char build_tag_text[] = DRELMOX_BUILD_TAG;
constinit const char build_tag_5_text[] = DRELMOX_BUILD_TAG_5;
constinit const char build_id_7_text[] = DRELMOX_BUILD_ID_7;
constinit const char build_id_19_text[] = DRELMOX_BUILD_ID_19;
constinit const char build_id_47_text[] = DRELMOX_BUILD_ID_47;
constinit const char build_date_time_text[] = DRELMOX_BUILD_DATE_TIME;
constinit const char empty_text_1[1] = "";
constinit const char empty_text_2[1] = "";
constinit const char empty_text_3[1] = "";
constinit const char base_text[] = "base";
constinit const char fnc_text[] = "fnc";
constinit const char version_text[] = "version";
constinit const char separator_text[] = "::";
//                                        1         2         3         4         5         6
//                               12345678901234567890123456789012345678901234567890123456789012345
constinit const char hotfix_text[] = "XQM_VERSION_HOTFIX_NUMBER=                                       ";
// 25 characters up to the equals sign and 40 blanks make 65, the same width as the hotfix field
// (26 + 39); a longer prefix must give up as many blanks.
constinit const char image_description_text[] =
    "DUREZA_IMAGE_DESCRIPTION=                                        ";
// Reached through the image information block, not the version record, and its length is not
// checked below.
constinit const char legal_notice_text[] = DRELMOX_LEGAL_NOTICE;

// The + 1 is the terminating NUL. These arrays take their size from the build values, so without
// the checks a text of another length would compile unnoticed.
static_assert(sizeof release_text == 18 + 1);
static_assert(sizeof build_tag_text == 14 + 1);
static_assert(sizeof build_tag_5_text == 5 + 1);
static_assert(sizeof build_id_7_text == 7 + 1);
static_assert(sizeof build_id_19_text == 19 + 1);
static_assert(sizeof build_id_47_text == 47 + 1);
static_assert(sizeof build_date_time_text == 28 + 1);
static_assert(sizeof hotfix_text == 65 + 1);
static_assert(sizeof image_description_text == 65 + 1);
// These three are copied into fixed fields of 6, 20 and 30 bytes. A five-character version would
// still fit its field, so only this check holds it to four.
static_assert(sizeof DRELMOX_VERSION_TEXT == 4 + 1);
static_assert(sizeof DRELMOX_RELEASE_16 == 16 + 1);
static_assert(sizeof DRELMOX_BUILD_DATE == 11 + 1);

// On a little-endian machine the head is stored as 00 00 FF FF. The name is spelled letter by
// letter because a string literal would need a ninth byte for its NUL.
constinit const module_descriptor_block descriptor_block = {
    .descriptor =
        {
            .head = 0xFFFF0000,
            .size_a = 1024,
            .size_b = 1024,
            .name = {'d', 'r', 'e', 'l', 'm', 'o', 'x', ' '},
            .zero = 0,
            .catalogue = routine_catalogue,
            .one = 1,
            .tag = 9683,
        },
    .trailer = {0x50, 0xA0, 0x11, 0x02, 0x0F, 0x00, 0x00, 0x00},
};

}  // namespace

// descriptor_list points into this same object, so a copy of the block would still refer to the
// original's list. The null after the one descriptor ends that list. tkvercn1 copies only
// version_info, and the copy's pointers still lead to the texts above, so they hold only while the
// module stays loaded.
constinit const image_information image_information_block = {
    .marker = "XQM_Image_Information=",
    .magic = 0xB0BDEBED,
    .eight = 8,
    .version = DRELMOX_VERSION_TEXT,
    .release = DRELMOX_RELEASE_16,
    .build_date = DRELMOX_BUILD_DATE,
    .descriptor_list = image_information_block.descriptors,
    .legal_notice = legal_notice_text,
    .level = "001",
    .descriptors = {&descriptor_block.descriptor, nullptr},
    .version_info =
        {
            .release = release_text,
            .build_tag = build_tag_text,
            .empty_1 = empty_text_1,
            .build_time = DRELMOX_BUILD_TIME,
            .base = base_text,
            .build_id_7 = build_id_7_text,
            .fnc = fnc_text,
            .build_id_19 = build_id_19_text,
            .empty_2 = empty_text_2,
            .version = version_text,
            .separator = separator_text,
            .empty_3 = empty_text_3,
            .hotfix = hotfix_text,
            .build_id_47 = build_id_47_text,
            .image_description = image_description_text,
            .build_tag_5 = build_tag_5_text,
            .build_date_time = build_date_time_text,
            .unused = {},
        },
};
