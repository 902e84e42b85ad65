#include "tools/kanafmt/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "standin/system_error.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/blocks.h"

namespace {

// A kept output holds padding up to this length as bytes; longer padding is
// noted and written by the writer.
constexpr uint64_t KEPT_PADDING = 4096;

constexpr size_t BLANKS_SIZE = 1 << 16;

// True when the write that has just failed found the reader of its pipe
// gone (Wine says the pipe is not connected).
bool reader_gone()
{
#if defined(_WIN32)
    const DWORD code = GetLastError();
    return errno == EPIPE || code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
#else
    return errno == EPIPE;
#endif
}

}  // namespace

// BLANKS_SIZE bytes of `blank`.
const char *output::blanks(char blank)
{
    if (blanks_.empty() || blanks_[0] != blank)
        blanks_.assign(BLANKS_SIZE, blank);
    return blanks_.data();
}

void queued_bytes::shrink()
{
    if (bytes.capacity() > 4 * output::WRITE_CHUNK)
        std::string().swap(bytes);
}

void output::append_long(std::string_view bytes)
{
    if (!kept_ && !held_) {
        write_out(q_.bytes);
        q_.bytes.clear();
        write_out(bytes);
        return;
    }
    // Room for the line end after a long run too, which would otherwise
    // double the buffer.
    q_.bytes.reserve(q_.bytes.size() + bytes.size() + 2);
    q_.bytes.append(bytes);
}

void output::pad(uint64_t count, char blank)
{
    std::string &b = q_.bytes;
    if (kept_ && !held_ && count > KEPT_PADDING) {
        q_.paddings.push_back({b.size(), count, blank});
        return;
    }
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, BLANKS_SIZE));
        b.append(blanks(blank), n);
        count -= n;
        if (!kept_ && !held_ && b.size() >= output::WRITE_CHUNK) {
            write_out(b);
            b.clear();
            if (failed_)
                return;
        }
    }
}

bool output::flush(bool all)
{
    if (kept_ || held_ || (!all && q_.bytes.size() < output::WRITE_CHUNK))
        return !failed_;
    write_out(q_.bytes);
    q_.bytes.clear();
    q_.shrink();
    if (all && packer_ != nullptr) {
        packer_->finish(packed_);
        write_out(packed_);
        packed_.clear();
    }
    if (all && std::fflush(file_) != 0)
        fail();
    return !failed_;
}

bool output::write(const queued_bytes &q)
{
    write_out(q_.bytes);
    q_.bytes.clear();
    if (!q.pieces.empty()) {
        size_t from = 0;
        for (const queued_bytes::framed &f : q.pieces) {
            append_framed(std::string_view(q.bytes).substr(from, f.end - from), f.unframed);
            from = f.end;
        }
        return !failed_;
    }
    size_t at = 0;
    for (const queued_bytes::padding &p : q.paddings) {
        write_out(std::string_view(q.bytes).substr(at, p.at - at));
        put_blanks(p.count, p.blank);
        at = p.at;
    }
    write_out(std::string_view(q.bytes).substr(at));
    return !failed_;
}

void output::hand_over(queued_bytes &into)
{
    into.clear();
    std::swap(into, q_);
}

void output::append_framed(std::string_view bytes, bool unframed)
{
    if (kept_) {
        q_.bytes.append(bytes);
        q_.pieces.push_back({q_.bytes.size(), unframed});
        return;
    }
    if (packer_ == nullptr) {
        append(bytes);
        flush(false);
        return;
    }
    write_out(q_.bytes);
    q_.bytes.clear();
    packer_->take(bytes, unframed, packed_);
    if (packed_.size() >= output::WRITE_CHUNK) {
        write_out(packed_);
        packed_.clear();
        if (packed_.capacity() > 4 * output::WRITE_CHUNK)
            std::string().swap(packed_);
    }
}

// In pieces of at most BLANKS_SIZE: a pipe whose reader goes away in the
// middle of a longer write leaves no system error under Wine, only EINVAL.
void output::write_out(std::string_view bytes)
{
    while (!failed_ && !bytes.empty()) {
        const std::string_view piece = bytes.substr(0, BLANKS_SIZE);
        if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size())
            fail();
        bytes.remove_prefix(piece.size());
    }
}

void output::put_blanks(uint64_t count, char blank)
{
    while (count > 0 && !failed_) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, BLANKS_SIZE));
        write_out(std::string_view(blanks(blank), n));
        count -= n;
    }
}

// Right after the failed call, while its error is the last one.
void output::fail()
{
    if (!failed_) {
        closed_ = reader_gone();
        why_ = standin::last_error_text(errno);
    }
    failed_ = true;
}

int finish_standard_output(int status)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    if (!reader_gone())
        std::fprintf(stderr, "kanafmt: cannot write the output: %s\n", standin::last_error_text(errno).c_str());
    return std::max(status, static_cast<int>(EXIT_DATA));
}
