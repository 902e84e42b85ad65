// The records the host reads from the module, by layout.  Integers are
// little-endian, addresses 64 bits wide, and every byte not described is zero.
// These layouts are frozen: each size and offset is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kana/kana_format.h"

using routine_catalogue_function = void *(*)(int32_t kind);
using format_routine = int32_t (*)(format_call *call);

// module_descriptor, 40 bytes.
//   offset  width  contents
//        0      4  00 00 FF FF
//        4      4  1024
//        8      4  1024
//       12      8  module name "drelmox " (no NUL)
//       20      4  zero
//       24      8  address of routine_catalogue
//       32      4  1
//       36      4  9683
struct module_descriptor {
    uint32_t head;
    uint32_t size_a;
    uint32_t size_b;
    char name[8];
    uint32_t zero;
    routine_catalogue_function catalogue;
    uint32_t one;
    uint32_t tag;
};
static_assert(offsetof(module_descriptor, head) == 0);
static_assert(offsetof(module_descriptor, size_a) == 4);
static_assert(offsetof(module_descriptor, size_b) == 8);
static_assert(offsetof(module_descriptor, name) == 12);
static_assert(offsetof(module_descriptor, zero) == 20);
static_assert(offsetof(module_descriptor, catalogue) == 24);
static_assert(offsetof(module_descriptor, one) == 32);
static_assert(offsetof(module_descriptor, tag) == 36);
static_assert(sizeof(module_descriptor) == 40);

// In the module's data the descriptor is followed directly by eight bytes
// that the module never reads; the host may take them as part of it.
struct module_descriptor_block {
    module_descriptor descriptor;
    uint8_t trailer[8];
};
static_assert(offsetof(module_descriptor_block, trailer) == 40);
static_assert(sizeof(module_descriptor_block) == 48);

// version_record, 208 bytes: 26 slots of 8 bytes, every text NUL-terminated.
//   offset  contents
//        0  release identifier, 18 characters
//        8  build tag, 14 characters, two parts joined by "/"
//       16  empty text
//       24  build time, 64-bit Unix time
//       32  "base"
//       40  build identifier, 7 characters
//       48  "fnc"
//       56  build identifier, 19 characters
//       64  empty text
//       72  "version"
//       80  "::"
//       88  empty text
//       96  hotfix field, 65 characters
//      104  build identifier, 47 characters
//      112  image description field, 65 characters
//      120  second build tag, 5 characters
//      128  build date and time, 28 characters
//      136  nine empty slots
struct version_record {
    const char *release;
    const char *build_tag;
    const char *empty_1;
    int64_t build_time;
    const char *base;
    const char *build_id_7;
    const char *fnc;
    const char *build_id_19;
    const char *empty_2;
    const char *version;
    const char *separator;
    const char *empty_3;
    const char *hotfix;
    const char *build_id_47;
    const char *image_description;
    const char *build_tag_5;
    const char *build_date_time;
    uint64_t unused[9];
};
static_assert(offsetof(version_record, release) == 0);
static_assert(offsetof(version_record, build_tag) == 8);
static_assert(offsetof(version_record, empty_1) == 16);
static_assert(offsetof(version_record, build_time) == 24);
static_assert(offsetof(version_record, base) == 32);
static_assert(offsetof(version_record, build_id_7) == 40);
static_assert(offsetof(version_record, fnc) == 48);
static_assert(offsetof(version_record, build_id_19) == 56);
static_assert(offsetof(version_record, empty_2) == 64);
static_assert(offsetof(version_record, version) == 72);
static_assert(offsetof(version_record, separator) == 80);
static_assert(offsetof(version_record, empty_3) == 88);
static_assert(offsetof(version_record, hotfix) == 96);
static_assert(offsetof(version_record, build_id_47) == 104);
static_assert(offsetof(version_record, image_description) == 112);
static_assert(offsetof(version_record, build_tag_5) == 120);
static_assert(offsetof(version_record, build_date_time) == 128);
static_assert(offsetof(version_record, unused) == 136);
static_assert(sizeof(version_record) == 208);

// image_information, 336 bytes: what mcn_main returns.
//   offset  width  contents
//        0     24  "XQM_Image_Information=", NUL-filled
//       24      4  0xB0BDEBED
//       28      4  8
//       32      6  version text "D.DD"
//       38     20  release identifier, 16 characters
//       58     30  build date, 11 characters "Mon DD YYYY"
//       88      8  address of the descriptor list (offset 112 of this block)
//       96      8  address of the legal notice
//      104      8  "001", NUL-filled
//      112     16  descriptor list: one descriptor, then a null address
//      128    208  the version_record
struct image_information {
    char marker[24];
    uint32_t magic;
    uint32_t eight;
    char version[6];
    char release[20];
    char build_date[30];
    const module_descriptor *const *descriptor_list;
    const char *legal_notice;
    char level[8];
    const module_descriptor *descriptors[2];
    version_record version_info;
};
static_assert(offsetof(image_information, marker) == 0);
static_assert(offsetof(image_information, magic) == 24);
static_assert(offsetof(image_information, eight) == 28);
static_assert(offsetof(image_information, version) == 32);
static_assert(offsetof(image_information, release) == 38);
static_assert(offsetof(image_information, build_date) == 58);
static_assert(offsetof(image_information, descriptor_list) == 88);
static_assert(offsetof(image_information, legal_notice) == 96);
static_assert(offsetof(image_information, level) == 104);
static_assert(offsetof(image_information, descriptors) == 112);
static_assert(offsetof(image_information, version_info) == 128);
static_assert(sizeof(image_information) == 336);

// Catalogue kinds.
inline constexpr int32_t CATALOGUE_NAMES = 1;
inline constexpr int32_t CATALOGUE_ROUTINES = 2;

// routine_info, 64 bytes, constant: one per routine of the catalogue.
//   offset  width  contents
//        0     38  routine name, NUL-filled
//       38      2  1
//       40      2  200
//       42      2  8
//       44     20  zero
struct routine_info {
    char name[38];
    uint16_t value_a;
    uint16_t value_b;
    uint16_t value_c;
    uint8_t zero[20];
};
static_assert(offsetof(routine_info, value_a) == 38);
static_assert(offsetof(routine_info, value_b) == 40);
static_assert(offsetof(routine_info, value_c) == 42);
static_assert(offsetof(routine_info, zero) == 44);
static_assert(sizeof(routine_info) == 64);

// name_list, 16 bytes, in host memory: bytes 4 to 7 are not written.
//   offset  width  contents
//        0      4  routine count
//        8      8  address of the first routine_info
inline constexpr size_t NAME_LIST_SIZE = 16;
inline constexpr size_t NAME_LIST_COUNT = 0;
inline constexpr size_t NAME_LIST_INFO = 8;

// routine_list, 8 + 8 * count bytes, in host memory: the head slot is not
// written; from offset 8 on, the routines' entry addresses in catalogue order.
inline constexpr size_t ROUTINE_LIST_ENTRIES = 8;

extern const image_information image_information_block;
