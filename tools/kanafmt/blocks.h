// The descriptors of variable records, and the blocks they are written in
// (variable_records.h says how they are read and formatted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t DESCRIPTOR = 4;
// What the two bytes of a record descriptor's length hold.
constexpr size_t LONGEST_DESCRIPTOR_LENGTH = 0xFFFF;
// The longest short-form block descriptor length; a longer block gets the
// extended form.
constexpr size_t LONGEST_SHORT_BLOCK = 0x7FFF;

// How the descriptors of an input are read and written.
struct descriptor_form {
    bool blocked = false;    // --bdw
    bool data_rule = false;  // --descriptor-length data
};

// Puts the written variable records into blocks: each comes whole, with
// its record descriptor, or as a run of bytes that are no record.  A record
// goes into the block at hand when it fits within `block_size` bytes,
// otherwise into a new one; a record too long for any block goes into a
// block of its own.  A run that is no record ends the block at hand and is
// written as it is.
class block_packer {
public:
    block_packer(descriptor_form form, size_t block_size);

    // Takes the next record (or run, when `unframed`), and appends the
    // blocks it completes to `ready`.
    void take(std::string_view piece, bool unframed, std::string &ready);

    // Appends the block at hand, if any, to `ready`.
    void finish(std::string &ready);

private:
    void end_block(std::string &ready);

    descriptor_form form_;
    size_t block_size_;
    std::string block_;  // the block at hand, its descriptor first
};

