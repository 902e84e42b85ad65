// The records of one input.  A record_splitter decides where a record ends
// (a line end, a fixed length, the CSV rules); the record_reader reads an
// input through one and hands out whole records, which the driver
// (pipeline.h) cuts into chunks and numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The longest line end, CR LF: one may follow a value of the longest length.
constexpr size_t LONGEST_END = 2;

// One record: its value and the bytes that end it (a line end, LF or CRLF;
// nothing for a fixed-length record or a last line without one).
//
// A record longer than --max-record-length (over_limit) is never held
// whole: it comes as pieces, in order, each a `value` of the record's next
// bytes; the first is marked first_piece, and the last carries the record's
// end and is marked last_piece (one piece may be both).
struct record {
    std::string_view value;
    std::string_view end;
    bool cut_short = false;  // a last fixed-length record shorter than the length
    bool over_limit = false;
    bool first_piece = false;
    bool last_piece = false;
    // Variable records: bytes that are no record (the rest of an input from
    // a descriptor that cannot be read on), which come as the pieces of one
    // record over the limit and are copied as they came.  `fault` says what
    // is wrong: on their first piece, with the descriptor; on a record,
    // with its block (the input ends inside it).
    bool unframed = false;
    std::string_view fault = {};
    uint64_t offset = 0;  // unframed: where the piece begins in the input
};

// A record that the reader found, by where it lies in the bytes of the
// chunk it went into: the one form in which the records of every kind of
// input go from the reader to the worker that formats them.
struct found_record {
    size_t value_at = 0;
    size_t value_length = 0;
    uint32_t marked = 0;     // 0: its bytes are all of it; else 1 + its place among the marked (found_records)
    uint8_t end_length = 0;  // the line end after the value
    bool numbered = true;    // the record numbers go on past it: a whole record, or the last piece of one
};

// The records found in the bytes of one chunk, in order.
struct found_records {
    // A record with more to it than its bytes (cut short, a piece of one
    // over the limit, bytes that are no record, a fault), as it was found,
    // with its fault kept.
    struct marked_record {
        record found;
        std::string fault;
    };

    std::vector<found_record> records;
    std::vector<marked_record> marked;

    void clear() { records.clear(), marked.clear(); }

    // Appends `r`, which lies in `bytes`.
    void add(std::string_view bytes, const record &r);

    // The record numbers the records take: each but a piece of a record
    // over the limit before its last (a piece is always marked).
    uint64_t numbered() const
    {
        uint64_t n = records.size();
        for (const marked_record &m : marked)
            n -= m.found.over_limit && !m.found.last_piece ? 1 : 0;
        return n;
    }

    // Record `f`, its value in `bytes`.
    record in(const found_record &f, std::string_view bytes) const
    {
        record r;
        if (f.marked != 0) {
            const marked_record &m = marked[f.marked - 1];
            r = m.found;
            r.fault = m.fault;
        }
        r.value = {bytes.data() + f.value_at, f.value_length};
        r.end = {bytes.data() + f.value_at + f.value_length, f.end_length};
        return r;
    }
};

class record_splitter {
public:
    virtual ~record_splitter() = default;

    // Finds the first record of `bytes`, which begin at a record boundary:
    // its length with its end, and the record in `r`; 0 when `bytes` hold no
    // whole record yet.  At the end of the input (`last`) the bytes left,
    // when there are any, are a record.  Between calls that return 0 the
    // bytes only grow at the back, so a splitter may remember how far it has
    // looked; it forgets when it returns a record.
    virtual size_t find(std::string_view bytes, bool last, record &r) = 0;

    // The whole records at the front of `bytes`, which begin at a record
    // boundary: appended to `into`, each as find() gives it, and their
    // length returned (0 when there is none yet); `last` as for find().  The
    // one place where the records of an input are found.
    virtual size_t whole_records(std::string_view bytes, bool last, found_records &into);

    // True when a record ends at a line feed, so that input typed at a
    // terminal is read a line at a time and each record answered at once.
    virtual bool ends_at_line_feed() const = 0;

    // The first `n` bytes that find() last looked at are gone, handed out
    // as a piece of a record over the limit; find() goes on looking for that
    // record's end in what follows them.
    virtual void dropped(size_t n) = 0;

    // A new input begins (its bytes count from 0).
    virtual void begin_input() {}

    // The longest record find() gives, when it has a bound (0 when it has
    // none); a record within it is never handed out in pieces.
    virtual size_t longest_record() const { return 0; }
};

// Lines, ending at LF or CRLF (not part of the value).
std::unique_ptr<record_splitter> make_line_splitter();

// Records of `length` bytes; the last may be shorter (cut_short).
std::unique_ptr<record_splitter> make_fixed_splitter(size_t length);

class record_reader {
public:
    // `interactive`: the input is a terminal.  A record longer than
    // `max_record` bytes comes in pieces.  `buffer` is where the input is
    // read into, kept from one input to the next.
    record_reader(std::FILE *f, record_splitter &split, bool interactive, size_t max_record,
                  std::vector<char> &buffer);

    // The first bytes of the input: up to `size` of them, fewer when the
    // input is shorter or a terminal (then the first line); read ahead and
    // still handed out as records.
    std::string_view head(size_t size);

    // The next record, or piece of one, valid until the next call; false at
    // the end of the input or on a read error.
    bool next(record &r);

    // The next whole records: about `size` bytes of them, or more when one
    // record is longer, or all that is left at the end of the input, their
    // bytes in `bytes` and each record appended to `found`; or the next
    // piece of a record over the limit, alone in `found`.  Valid until the
    // next call; false when there was nothing left.
    bool next_records(size_t size, std::string_view &bytes, found_records &found);

    bool failed() const { return failed_; }
    const std::string &why() const { return why_; }  // the reason of the failed read

private:
    bool take_piece(std::string_view bytes, record &r);
    void fill();

    std::FILE *file_;
    record_splitter &split_;
    bool by_line_;
    size_t max_record_;
    bool in_piece_ = false;  // a record over the limit is being handed out
    std::vector<char> &buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    std::string why_;
};

// Opens one input ("-" is standard input); nullptr, with the message why
// in `why`, when it cannot be opened (a folder is not opened) or is the
// output file.
std::FILE *open_input(const std::string &name, std::string &why);
void close_input(const std::string &name, std::FILE *f);

// "offset 1234 (0x4D2)": where a byte of an input lies, as a dump of the
// file shows it.
std::string offset_text(uint64_t offset);

// The name of an input in messages.
std::string shown_name(const std::string &name);

// The message of an input that cannot be read, with its line end.
std::string cannot_read(const std::string &name, const std::string &why);
