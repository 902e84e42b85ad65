/*
 * Makes one call to a format routine and reports each byte changed that the routine does not own.
 * The block gets a pattern, then the fields, and copies of block and input are taken before the
 * call; afterwards the live bytes are compared with the copies. The checker only points at the
 * block and the input, so both must outlive it.
 */
#include "support/format_check.h"

#include <cstdio>
#include <cstring>

namespace {

// What the byte at `offset` of a call block is.
const char *part_of_call(size_t offset)
{
    using namespace standin;
    // The tests run from the highest offset down, so the first bound reached names the part.
    // Offset 21 is below CALL_OUTPUT but past CALL_INPUT_LENGTH + 4, which is 20, so it is the
    // host's.
    if (offset >= CALL_SIZE)
        return "a byte of the host's after the call";
    if (offset >= CALL_RESULT_LENGTH)
        return "result_length";
    if (offset >= CALL_OUTPUT_LENGTH)
        return "output_length";
    if (offset >= CALL_OUTPUT)
        return "output";
    if (offset >= CALL_INPUT_LENGTH + 4)
        return "a byte of the host's";
    if (offset >= CALL_INPUT_LENGTH)
        return "input_length";
    if (offset >= CALL_INPUT)
        return "input";
    if (offset >= CALL_WIDTH + 4)
        return "a byte of the host's";
    return "width";
}

void describe(std::string &out, const char *where, size_t offset, const char *part, uint8_t before,
              uint8_t after)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s byte %zu (%s) changed from %02X to %02X\n", where, offset,
                  part, before, after);
    out += line;
}

}  // namespace

format_call_block::format_call_block(uint8_t *block, size_t size, int32_t width, const void *input,
                                     int32_t input_length, void *output, int32_t output_length)
    : block_(block), input_(static_cast<const uint8_t *>(input))
{
    using namespace standin;
    // Over 64 bytes the pattern runs from C0 to FF without a repeat; byte 4 holds C4.
    for (size_t k = 0; k < size; k++)
        block[k] = static_cast<uint8_t>(0xC0 ^ k);
    const int32_t unset = RESULT_LENGTH_UNSET;
    lay_out_call(block, width, input, input_length, output, output_length);
    std::memcpy(block + CALL_RESULT_LENGTH, &unset, 4);
    // Copied once the fields and the unset result are in place, or laying out the call would
    // itself show as changes.
    block_before_.assign(block, block + size);
    // Width 10 with input_length 6 keeps 6 bytes; a limit of zero or less keeps none, and
    // changes() then compares no input.
    const int32_t limit = width < input_length ? width : input_length;
    if (limit > 0 && input_ != nullptr)
        input_before_.assign(input_, input_ + limit);
}

int32_t format_call_block::result_length() const
{
    int32_t length;
    std::memcpy(&length, block_ + standin::CALL_RESULT_LENGTH, 4);
    return length;
}

std::string format_call_block::changes() const
{
    std::string out;
    for (size_t k = 0; k < block_before_.size(); k++) {
        const bool result = k >= standin::CALL_RESULT_LENGTH && k < standin::CALL_SIZE;
        if (!result && block_[k] != block_before_[k])
            describe(out, "call block", k, part_of_call(k), block_before_[k], block_[k]);
    }
    for (size_t k = 0; k < input_before_.size(); k++) {
        if (input_[k] != input_before_[k])
            describe(out, "input", k, "read only", input_before_[k], input_[k]);
    }
    return out;
}

format_outcome call_format_checked(standin::format_function format, int32_t width,
                                   const void *input, int32_t input_length, void *output,
                                   int32_t output_length)
{
    alignas(8) uint8_t block[CALL_BLOCK_SIZE];
    format_call_block call(block, sizeof block, width, input, input_length, output, output_length);
    const int32_t returned = format(call.call());
    return {returned, call.result_length(), call.changes()};
}
