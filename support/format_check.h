// One $KANA call laid out as the host lays it out, and the check that the
// routine changed nothing it does not own.  Of the call block only
// result_length (offset 36) is the routine's to write: the fields it reads
// (width, input, input_length, output, output_length), the host's bytes at
// offsets 4 to 7 and 20 to 23 and every byte after offset 40 must read as
// before the call, and so must every input byte up to the scan limit
// (the smaller of width and input_length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/standin_module.h"

// A call block as the host hands it over: the 40 bytes the routine reads and
// the host's bytes after them.
inline constexpr size_t CALL_BLOCK_SIZE = 64;

// result_length before the call, so that a routine that does not store it shows.
inline constexpr int32_t RESULT_LENGTH_UNSET = -7;

class format_call_block {
public:
    // Lays the call out in `block` (at least standin::CALL_SIZE bytes; every
    // byte that is not a field holds a pattern of the host's) and keeps a
    // copy of the block and of the input up to the scan limit.
    format_call_block(uint8_t *block, size_t size, int32_t width, const void *input,
                      int32_t input_length, void *output, int32_t output_length);

    void *call() const { return block_; }
    int32_t result_length() const;

    // After the call: empty when the routine changed nothing it does not own,
    // otherwise one line for each byte it changed.
    std::string changes() const;

private:
    uint8_t *block_;
    std::vector<uint8_t> block_before_;
    const uint8_t *input_;
    std::vector<uint8_t> input_before_;
};

struct format_outcome {
    int32_t returned;
    int32_t result_length;
    std::string changes;  // as format_call_block::changes()
};

// Calls `format` once through a call block of CALL_BLOCK_SIZE bytes and
// checks the block and the input afterwards.
format_outcome call_format_checked(standin::format_function format, int32_t width,
                                   const void *input, int32_t input_length, void *output,
                                   int32_t output_length);
