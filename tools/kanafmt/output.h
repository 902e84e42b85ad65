// The results on their way to standard output: a buffer that is written in
// large pieces, every write checked.  Once a write has failed the output
// stays failed, and why() keeps the reason of the first failure.
//
// Blank padding (up to a width far beyond the value) is never held
// whole: a written output writes it out in pieces as it comes, and a kept
// output notes where it goes and how long it is, for the writer to write
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// What the bytes written pass through on their way out (variable records,
// packed into blocks): it takes them in order and appends to `ready` what
// is ready to be written.
class output_filter {
public:
    virtual ~output_filter() = default;
    virtual void take(std::string_view bytes, std::string &ready) = 0;
    // The end of the output: what it holds back.
    virtual void finish(std::string &ready) = 0;
};

// The bytes of a kept output, with the padding still to be written.
struct queued_bytes {
    struct padding {
        size_t at;       // before byte `at` of bytes
        uint64_t count;
        char blank;
    };
    std::string bytes;
    std::vector<padding> paddings;  // in order of `at`

    void clear() { bytes.clear(), paddings.clear(); }

    // Lets go of the memory of a long run of bytes, once they are written.
    void shrink();
};

class output {
public:
    // `kept`: an output of a pipeline worker, never written here; its bytes
    // go to the writer with hand_over().
    explicit output(std::FILE *f, bool kept = false) : file_(f), kept_(kept) {}

    // What the formatter appends to.
    std::string &bytes() { return q_.bytes; }

    // Appends `bytes`; a written output writes a long run of them at once
    // instead of copying it.
    void append(std::string_view bytes);

    // Appends `count` blanks: 20, or the record's blank of a fixed field.
    void pad(uint64_t count, char blank = ' ');

    // Writes the buffer once it has grown large, or always when `all`, and
    // then flushes the file.  False once the output has failed.
    bool flush(bool all);

    // Writes `q` at once, after what is buffered.
    bool write(const queued_bytes &q);

    // Moves the buffered bytes into `into`, which it clears first.
    void hand_over(queued_bytes &into);

    // Holds what is appended from here on in the buffer, unwritten and with
    // its padding as bytes, until release(): a variable record, whose
    // descriptor goes before it once its length is known.  Returns where it
    // begins in bytes().
    size_t hold();
    void release();

    // The bytes written go through `filter`, which flush(true) empties.
    void pass_through(output_filter *filter) { filter_ = filter; }

    bool failed() const { return failed_; }
    const std::string &why() const { return why_; }

    // The output is a pipe whose reader has gone (`kanafmt big | head`): the
    // run ends without a message.  On Linux SIGPIPE ends it first, as it ends
    // every filter.
    bool closed() const { return closed_; }

private:
    void put(std::string_view bytes);
    void write_out(std::string_view bytes);
    void put_blanks(uint64_t count, char blank);
    const char *blanks(char blank);
    void fail();

    std::FILE *file_;
    bool kept_;
    queued_bytes q_;
    bool failed_ = false;
    bool closed_ = false;
    bool held_ = false;
    output_filter *filter_ = nullptr;
    std::string filtered_;  // on its way out from the filter
    std::string why_;
    std::string blanks_;  // of the blank padded with last
};

// The end of a run that printed to standard output itself (--help,
// --version, --about): flushes and checks it.  Returns `status`, or
// EXIT_DATA with a message when the output could not be written.
int finish_standard_output(int status);
