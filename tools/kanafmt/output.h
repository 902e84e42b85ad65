// The results on their way to standard output: a buffer that is written in
// whole pieces of PIECE bytes, every write checked.  Once a write has failed
// the output stays failed, and why() keeps the reason of the first failure.
//
// The bytes reach the file as a C library buffer of one piece would let
// them through: whole pieces, the rest held until more comes or the output
// is flushed.  On a terminal, or in a file that both streams go to (2>&1),
// the messages stand where they stood with such a buffer: those of a run
// whose results are shorter than a piece all before the results.  The file
// itself is unbuffered (main.cpp), and a piece goes to the system from
// where it lies, not copied into the C library's buffer first.
//
// Blank padding (up to a width far beyond the value) is never held
// whole: a written output writes it out in pieces as it comes, and a kept
// output notes where it goes and how long it is, for the writer to write
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class block_packer;

// Bytes appended to with one check of the room for each piece, and a piece
// of a few bytes copied in place, not by a call of the C library's memcpy
// (msvcrt's on Windows).  Appending a result and its line end so, in place
// of to a std::string, took kanafmt from 843 to 811 instructions a record
// (the benchmark's katakana lines, --width 64).
class byte_buffer {
public:
    byte_buffer() = default;
    byte_buffer(byte_buffer &&b) noexcept { swap(b); }
    byte_buffer &operator=(byte_buffer &&b) noexcept
    {
        byte_buffer(std::move(b)).swap(*this);
        return *this;
    }

    const char *data() const { return p_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    operator std::string_view() const { return {p_.get(), size_}; }

    void clear() { size_ = 0; }
    // Drops the first `n` bytes (at least one) and moves the rest to the
    // front.
    void erase_front(size_t n)
    {
        std::memmove(p_.get(), p_.get() + n, size_ - n);
        size_ -= n;
    }
    void reserve(size_t n)
    {
        if (n > capacity_)
            grow_to(n);
    }
    void swap(byte_buffer &b) noexcept
    {
        std::swap(p_, b.p_), std::swap(size_, b.size_), std::swap(capacity_, b.capacity_);
    }

    // Room for `n` more bytes at the end, for a writer that writes them in
    // place; the first `n` of them or fewer go in with commit().
    char *room(size_t n)
    {
        if (n > capacity_ - size_)
            grow_to(size_ + n);
        return p_.get() + size_;
    }
    void commit(size_t n) { size_ += n; }
    // Appends up to two bytes into room() already made.
    void append_in_room(const char *bytes, size_t n)
    {
        char *to = p_.get() + size_;
        if (n > 0) {
            to[0] = bytes[0];
            to[n - 1] = bytes[n - 1];
        }
        size_ += n;
    }

    void push_back(char c)
    {
        if (size_ == capacity_)
            grow_to(size_ + 1);
        p_[size_++] = c;
    }

    void append(const char *bytes, size_t n)
    {
        if (n > capacity_ - size_) {
            append_grown(bytes, n);
            return;
        }
        char *to = p_.get() + size_;
        size_ += n;
        if (n > 32) {
            std::memcpy(to, bytes, n);
            return;
        }
        // Two copies of a fixed length that overlap in the middle.
        if (n >= 16) {
            copy_pair<16>(to, bytes, n);
        } else if (n >= 8) {
            copy_pair<8>(to, bytes, n);
        } else if (n >= 4) {
            copy_pair<4>(to, bytes, n);
        } else if (n > 0) {
            to[0] = bytes[0];
            to[n / 2] = bytes[n / 2];
            to[n - 1] = bytes[n - 1];
        }
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

private:
    template <size_t width>
    static void copy_pair(char *to, const char *from, size_t n)
    {
        char head[width];
        char tail[width];
        std::memcpy(head, from, width);
        std::memcpy(tail, from + n - width, width);
        std::memcpy(to, head, width);
        std::memcpy(to + n - width, tail, width);
    }

    // At least `n` bytes of room, the room at least doubled; returns the
    // old room.
    std::unique_ptr<char[]> regrow(size_t n);
    void grow_to(size_t n);
    // Appends `bytes` into more room; they may lie in the buffer.
    void append_grown(const char *bytes, size_t n);

    std::unique_ptr<char[]> p_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The bytes of a kept output, with the padding still to be written.
struct queued_bytes {
    struct padding {
        size_t at;       // before byte `at` of bytes
        uint64_t count;
        char blank;
    };
    // Variable records: the bytes are pieces, each a record with its
    // descriptor or a run of bytes that are no record, the piece ending
    // before byte `end`; in order.
    struct framed {
        size_t end;
        bool unframed;
    };
    byte_buffer bytes;
    std::vector<padding> paddings;  // in order of `at`
    std::vector<framed> pieces;

    void clear() { bytes.clear(), paddings.clear(), pieces.clear(); }

    // Lets go of the memory of a long run of bytes, once they are written.
    void shrink();
};

class output {
public:
    // `kept`: an output of a pipeline worker, never written here; its bytes
    // go to the writer with hand_over().  Without a file, an output that
    // only holds what is appended, padding included, for bytes() to show.
    explicit output(std::FILE *f, bool kept = false) : file_(f), kept_(kept || f == nullptr), held_(f == nullptr)
    {
        // The room of the written bytes kept and of what comes after them,
        // so that the buffer does not copy itself into more as it fills.
        if (!kept_)
            q_.bytes.reserve(2 * WRITE_CHUNK);
    }

    // What the formatter appends to.
    byte_buffer &bytes() { return q_.bytes; }

    // What is written at once.
    static constexpr size_t WRITE_CHUNK = 1 << 20;
    // What reaches the file in one write, and the unit of what reaches it:
    // a pipe whose reader goes away in the middle of a longer write leaves
    // no system error under Wine, only EINVAL.
    static constexpr size_t PIECE = 1 << 16;

    // Appends `bytes`; a written output writes a long run of them at once
    // instead of copying it.
    void append(std::string_view bytes)
    {
        if (bytes.size() == 1)
            q_.bytes.push_back(bytes[0]);  // a line end: no copy of a run
        else if (bytes.size() < WRITE_CHUNK)
            q_.bytes.append(bytes);
        else
            append_long(bytes);
    }

    // Appends `count` blanks: 20, or the record's blank of a fixed field.
    void pad(uint64_t count, char blank = ' ');

    // Writes the whole pieces of the buffer once it has grown large, or
    // everything it holds and then flushes the file when `all`.  False once
    // the output has failed.
    bool flush(bool all);

    // Writes `q` after what is buffered, all but the rest of a piece.
    bool write(const queued_bytes &q);

    // Moves the buffered bytes into `into`, which it clears first.
    void hand_over(queued_bytes &into);

    // Appends a variable record with its descriptor, or (`unframed`) a run
    // of bytes that are no record: pieces that a block packer, when the
    // output has one, puts into blocks on their way out.
    void append_framed(std::string_view bytes, bool unframed);

    // The variable records written go into blocks through `packer`, which
    // flush(true) empties.
    void pack_into_blocks(block_packer *packer) { packer_ = packer; }

    bool failed() const { return failed_; }
    const std::string &why() const { return why_; }

    // The output is a pipe whose reader has gone (`kanafmt big | head`): the
    // run ends without a message.  On Linux SIGPIPE ends it first, as it ends
    // every filter.
    bool closed() const { return closed_; }

private:
    // The bytes appended and not yet written.
    size_t held() const { return q_.bytes.size() - sent_; }
    void append_long(std::string_view bytes);
    void send(std::string_view more = {});
    void send_all();
    void write_out(std::string_view bytes);
    void put_blanks(uint64_t count, char blank);
    const char *blanks(char blank);
    void fail();

    std::FILE *file_;
    bool kept_;
    queued_bytes q_;
    size_t sent_ = 0;  // the bytes at the front of q_.bytes already written
    bool failed_ = false;
    bool closed_ = false;
    bool held_;  // holds everything, never written
    block_packer *packer_ = nullptr;
    std::string packed_;  // on its way out from the packer
    std::string why_;
    std::string blanks_;  // of the blank padded with last
};

// The end of a run that printed to standard output itself (--help,
// --version, --about): flushes and checks it.  Returns `status`, or
// EXIT_DATA with a message when the output could not be written.
int finish_standard_output(int status);
