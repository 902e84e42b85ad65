// The results on their way to standard output: a buffer that is written in
// large pieces, every write checked.  Once a write has failed the output
// stays failed, and error() keeps the reason of the first failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class output {
public:
    // `kept`: an output of a pipeline worker, never written here; its bytes
    // go to the writer with hand_over().
    explicit output(std::FILE *f, bool kept = false) : file_(f), kept_(kept) {}

    // What the formatter appends to.
    std::string &bytes() { return buffer_; }

    // Writes the buffer once it has grown large, or always when `all`, and
    // then flushes the file.  False once the output has failed.
    bool flush(bool all);

    // Writes `bytes` at once, after what is buffered.
    bool write(std::string_view bytes);

    // Moves the buffered bytes into `into`, which it clears first.
    void hand_over(std::string &into);

    bool failed() const { return failed_; }
    int error() const { return error_; }

private:
    void put(std::string_view bytes);
    void fail(int error);

    std::FILE *file_;
    bool kept_;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};
