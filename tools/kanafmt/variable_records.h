// Variable-length records as a mainframe writes them (record format V, VB
// when blocked), moved off the host in binary with their descriptors.
//
// Each record is led by a record descriptor word: a 2-byte big-endian
// length, then 00 00.  With blocks (--bdw) the records sit in blocks, each
// led by a block descriptor word of the same form, or of the extended form
// whose first bit is 1 and whose other 31 bits are the length; the records
// of a block fill it exactly.  A length counts its descriptor (the
// mainframe's rule) or, with --descriptor-length data, only what follows
// it.  A nonzero segment code (01 to 03) in a record descriptor's third
// byte marks a spanned record (format VBS), which is not read.
//
// Reading: the variable splitter finds the records of one input by their
// descriptors, in order, and checks each descriptor.  A bad one ends the
// records of the input: from its record (or block) on, the rest of the
// input comes as pieces of bytes that are no record (record::unframed),
// copied as they came.
//
// Writing: the framer puts a new descriptor before each formatted record,
// or writes the record as it came when its new length cannot be held; with
// blocks, the block packer on the way out packs the records into blocks of
// at most --block-size bytes, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"

struct options;
class report;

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

descriptor_form descriptor_form_of(const options &o);

// The records of an input of variable records.
std::unique_ptr<record_splitter> make_variable_splitter(descriptor_form form);

// The warning for an input read with --rdw whose first record is records
// with descriptors of their own that fill it (its head(), as a block of
// --bdw is), with its line end; empty when it is not.
std::string blocks_lookalike(const options &o, const std::string &name, record_reader &reader);

// The longest record data a descriptor of `form` holds, and with blocks
// the longest that a block of `block_size` bytes holds.
size_t longest_record_data(descriptor_form form, size_t block_size);

// Puts the written bytes of variable records into blocks: the bytes come
// as records, each led by its record descriptor, and runs of bytes that are
// no record, each led by an unframed mark (append_unframed_mark()).  A
// record goes into the block at hand when it fits within `block_size`
// bytes, otherwise into a new one; a record too long for any block goes
// into a block of its own.  A run that is no record ends the block at hand
// and is written as it is.
class block_packer final : public output_filter {
public:
    block_packer(descriptor_form form, size_t block_size);

    // Takes the next bytes, and appends the blocks they complete to `ready`.
    void take(std::string_view bytes, std::string &ready) override;

    // Appends the block at hand, if any, to `ready`.
    void finish(std::string &ready) override;

private:
    void end_record(std::string &ready);
    void end_block(std::string &ready);

    descriptor_form form_;
    size_t block_size_;
    std::string header_;  // the descriptor or mark being taken
    uint64_t left_ = 0;   // bytes of the record or run still to come
    bool unframed_ = false;
    std::string block_;   // the block at hand, its descriptor first
};

// Where a run of `length` bytes that are no record begins, on its way to
// a block packer: 00 00 FF FF and the length in 4 big-endian bytes.  No
// record descriptor of kanafmt's has FF FF in its reserved bytes.
void append_unframed_mark(std::string &out, uint32_t length);

// Writes variable records for the formatter: a new descriptor before each
// formatted record, or the record as it came, with a data error, when its
// new length is more than a descriptor, or a block of --block-size, holds.
// With --show no records are written, only the lines of --show.
class record_framer {
public:
    record_framer(const options &o, output &out, report &rep);

    // Before record `line` of `file` is formatted: false when it is written
    // here already (bytes that are no record, or a record whose fields
    // would make it too long).
    bool begin(const std::string &file, uint64_t line, const record &r);

    // After it is formatted: its descriptor.
    void end(const std::string &file, uint64_t line, const record &r);

private:
    void too_long(const std::string &file, uint64_t line, const record &r, size_t length);
    void append_descriptor(std::string &out, size_t data_length) const;

    const options &o_;
    descriptor_form form_;
    output &out_;
    report &report_;
    size_t longest_;  // the longest data of a record written
    size_t at_ = 0;   // where the record at hand begins in the output
};
