// The records of one input.  A record_splitter decides where a record ends
// (a line end, a fixed length); the record_reader reads an input through
// one and hands out whole records, so every path of kanafmt (one thread,
// the thread pipeline, --show) sees the same records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct options;

// One record: its value and the bytes that end it (a line end, LF or CRLF;
// nothing for a fixed-length record or a last line without one).
struct record {
    std::string_view value;
    std::string_view end;
    bool cut_short = false;  // a last fixed-length record shorter than the length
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

    // The length of the whole records at the front of `bytes`, which begin
    // at a record boundary (0 when there is none yet); `last` as for find().
    // The records are those find() gives, and it is what the thread
    // pipeline cuts its chunks by.
    virtual size_t whole_records(std::string_view bytes, bool last);

    // True when a record ends at a line feed, so that input typed at a
    // terminal is read a line at a time and each record answered at once.
    virtual bool ends_at_line_feed() const = 0;
};

// The splitter the options choose: lines, records of --record-length, or
// CSV and TSV records.
std::unique_ptr<record_splitter> make_record_splitter(const options &o);

class record_reader {
public:
    // `interactive`: the input is a terminal.
    record_reader(std::FILE *f, record_splitter &split, bool interactive);

    // The next record, valid until the next call; false at the end of the
    // input or on a read error.
    bool next(record &r);

    // Appends the next whole records to `chunk`: about `size` bytes of them,
    // or more when one record is longer, or all that is left at the end of
    // the input.  False when there was nothing left.
    bool next_records(std::string &chunk, size_t size);

    bool failed() const { return failed_; }
    int error() const { return error_; }  // errno of the failed read

private:
    void fill();

    std::FILE *file_;
    record_splitter &split_;
    bool by_line_;
    std::vector<char> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int error_ = 0;
};

// Opens one input ("-" is standard input); nullptr, with errno set, when it
// cannot be opened.
std::FILE *open_input(const std::string &name);
void close_input(const std::string &name, std::FILE *f);

// The name of an input in messages.
std::string shown_name(const std::string &name);

// The messages of an input that cannot be opened or read, with their line end.
std::string cannot_open(const std::string &name, int error);
std::string cannot_read(const std::string &name, int error);
