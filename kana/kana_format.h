// The $KANA format routine.
#pragma once

#include <cstddef>
#include <cstdint>

// One format request, laid out by the host.
//
//   offset  width  field
//        0      4  width          most bytes written; also bounds the input scanned
//        4      4  (the host's)
//        8      8  input          the value's bytes, only read
//       16      4  input_length
//       20      4  (the host's)
//       24      8  output         the output field
//       32      4  output_length
//       36      4  result_length  written: the field's length without trailing blanks
// Nothing past offset 40 is read or written.
struct format_call {
    int32_t width;
    uint8_t host_4[4];
    const uint8_t *input;
    int32_t input_length;
    uint8_t host_20[4];
    uint8_t *output;
    int32_t output_length;
    int32_t result_length;
};
static_assert(offsetof(format_call, width) == 0);
static_assert(offsetof(format_call, input) == 8);
static_assert(offsetof(format_call, input_length) == 16);
static_assert(offsetof(format_call, output) == 24);
static_assert(offsetof(format_call, output_length) == 32);
static_assert(offsetof(format_call, result_length) == 36);
static_assert(sizeof(format_call) == 40);

// Writes the value into the output field with every katakana syllable found in
// the table spelt in romaji and every other byte copied, blanks the rest of the
// field and stores result_length.  Returns 0 in every case.
//
// A call asks the host for SETTING_DBCS_TYPE several times, and each answer
// decides one thing: the first, the lookup's encoding (whether a syllable's
// first unit is compared on both its bytes, in EUC-JP, or on one); the
// second, the table's (the byte form of the rows and the unit width); and at
// every step, with SETTING_DBCS, the step's (how segmentation cuts the input
// there).  A host answers them alike, and the scan then reads the one
// encoding's description and its one-step tables.  Where the answers differ
// within a call, each still decides only its own part: a step whose answers
// leave the table's is taken by the segmentation rule with the table's unit
// width and the walk over the table's rows, and a call whose lookup and
// table answers differ on EUC-JP takes that plain step throughout.
//
// No input byte at or beyond min(width, input_length) is read, and nothing is
// written outside the first max(output_length, 0) bytes of the field, nor
// beyond the first `width`.
int32_t kana_format(format_call *call);

// Bytes up to and including the last one that is not the blank 0x20; 0 for a
// null buffer, a zero length or a field of blanks.  kana_format takes it of
// the text its scan wrote, past which the field holds only blanks.
uint64_t trimmed_length(const uint8_t *buffer, uint64_t length);

// Copies min(source_length, capacity) bytes (the two may overlap), fills the
// rest of the capacity with blanks and returns the bytes copied.  A null
// source fills the whole capacity with blanks and returns 0.  kana_format
// writes its pieces itself (romaji with one four-byte store, other bytes as
// they are); the plain form of the routine in the tests writes them through
// this function, and the two are held equal.
int32_t copy_padded(const uint8_t *source, int32_t source_length, uint8_t *destination,
                    int32_t capacity);
