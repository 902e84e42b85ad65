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
// or writes the record as it came when its new length cannot be held, and
// hands each to the output as a piece of its own (output::append_framed());
// with blocks, the block packer on the way out packs the pieces into blocks
// of at most --block-size bytes, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/kanafmt/blocks.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/settings.h"

class report;

// The records of an input of variable records.
std::unique_ptr<record_splitter> make_variable_splitter(descriptor_form form);

// The warning for an input read with --rdw whose first record is records
// with descriptors of their own that fill it (its head(), as a block of
// --bdw is), with its line end; empty when it is not.
std::string blocks_lookalike(const input_settings &s, const std::string &name, record_reader &reader);

// The longest record data a descriptor of `form` holds, and with blocks
// the longest that a block of `block_size` bytes holds.
size_t longest_record_data(descriptor_form form, size_t block_size);

class value_writer;

// Writes variable records for the formatter: a new descriptor before each
// formatted record, or the record as it came, with a data error, when its
// new length is more than a descriptor, or a block of --block-size, holds.
// The formatter writes a record's data into data(); the framer then knows
// its length and writes it, with its descriptor, through `writer` (which
// with --show writes no records).
class record_framer {
public:
    record_framer(const framing_settings &s, value_writer &writer, report &rep);

    // Before record `line` of `file` is formatted: false when it is written
    // here already (bytes that are no record, or a record whose fields
    // would make it too long).  `fields`: where the record's own counts
    // place them (a copybook's table of variable length), in place of the
    // settings' fields.
    bool begin(const std::string &file, uint64_t line, const record &r,
               const std::vector<byte_field> *fields = nullptr);

    // What the record's data is written into, between begin() and end().
    output &data() { return data_; }

    // After it is formatted: its descriptor and its data.
    void end(const std::string &file, uint64_t line, const record &r);

private:
    void too_long(const std::string &file, uint64_t line, const record &r, size_t length);
    void write(std::string_view data);

    const framing_settings &s_;
    descriptor_form form_;
    value_writer &writer_;
    report &report_;
    size_t longest_;  // the longest data of a record written
    output data_;     // the record at hand's data
    std::string framed_;  // a record with its descriptor
};
