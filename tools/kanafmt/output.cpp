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

constexpr size_t BLANKS_SIZE = output::PIECE;

// The written bytes at the front of the buffer are let go, and the rest
// moved to the front, once the rest is at most this part of them: the
// copies take at most that part of the output, and the written bytes kept
// stay fewer than 16 pieces.
constexpr size_t MOVED_PART = 16;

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

std::unique_ptr<char[]> byte_buffer::regrow(size_t n)
{
    const size_t capacity = std::max({n, 2 * capacity_, size_t{256}});
    std::unique_ptr<char[]> p(new char[capacity]);
    if (size_ > 0)
        std::memcpy(p.get(), p_.get(), size_);
    capacity_ = capacity;
    std::swap(p, p_);
    return p;
}

void byte_buffer::grow_to(size_t n)
{
    regrow(n);
}

// The old room goes after the copy.
void byte_buffer::append_grown(const char *bytes, size_t n)
{
    const std::unique_ptr<char[]> old = regrow(size_ + n);
    std::memcpy(p_.get() + size_, bytes, n);
    size_ += n;
}

void queued_bytes::shrink()
{
    if (bytes.capacity() > 4 * output::WRITE_CHUNK)
        byte_buffer().swap(bytes);
}

void output::append_long(std::string_view bytes)
{
    if (!kept_ && !held_) {
        send(bytes);
        return;
    }
    // Room for the line end after a long run too, which would otherwise
    // double the buffer.
    q_.bytes.reserve(q_.bytes.size() + bytes.size() + 2);
    q_.bytes.append(bytes);
}

void output::pad(uint64_t count, char blank)
{
    byte_buffer &b = q_.bytes;
    if (kept_ && !held_ && count > KEPT_PADDING) {
        q_.paddings.push_back({b.size(), count, blank});
        return;
    }
    while (count > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, BLANKS_SIZE));
        b.append(blanks(blank), n);
        count -= n;
        if (!kept_ && !held_ && held() >= output::WRITE_CHUNK) {
            send();
            if (failed_)
                return;
        }
    }
}

bool output::flush(bool all)
{
    if (kept_ || held_ || (!all && held() < output::WRITE_CHUNK))
        return !failed_;
    send();
    if (all) {
        if (packer_ != nullptr) {
            packer_->finish(packed_);
            send(packed_);
            packed_.clear();
        }
        send_all();
        if (std::fflush(file_) != 0)
            fail();
    }
    if (q_.bytes.empty())
        q_.shrink();
    return !failed_;
}

bool output::write(const queued_bytes &q)
{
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
        send(std::string_view(q.bytes).substr(at, p.at - at));
        put_blanks(p.count, p.blank);
        at = p.at;
    }
    send(std::string_view(q.bytes).substr(at));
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
    send();
    packer_->take(bytes, unframed, packed_);
    if (packed_.size() >= output::WRITE_CHUNK) {
        send(packed_);
        packed_.clear();
        if (packed_.capacity() > 4 * output::WRITE_CHUNK)
            std::string().swap(packed_);
    }
}

// Writes the whole pieces of what the buffer holds and then of `more`; the
// rest of a piece is held in the buffer, copied there from `more`.  Only a
// piece that the held bytes begin is completed there by a copy, once; the
// whole pieces of `more` after it are written from where they lie.
void output::send(std::string_view more)
{
    byte_buffer &b = q_.bytes;
    if (failed_) {
        b.clear(), sent_ = 0;
        return;
    }
    if (held() % PIECE != 0 && !more.empty()) {
        const size_t n = std::min(more.size(), PIECE - held() % PIECE);
        b.append(more.data(), n);
        more.remove_prefix(n);
    }
    const size_t whole = held() - held() % PIECE;
    write_out(std::string_view(b.data() + sent_, whole));
    sent_ += whole;
    if (sent_ == b.size()) {
        b.clear(), sent_ = 0;
        const size_t direct = more.size() - more.size() % PIECE;
        write_out(more.substr(0, direct));
        b.append(more.substr(direct));
    } else if (held() <= sent_ / MOVED_PART) {
        b.erase_front(sent_);
        sent_ = 0;
    }
}

// Writes everything held.
void output::send_all()
{
    write_out(std::string_view(q_.bytes).substr(sent_));
    q_.bytes.clear();
    sent_ = 0;
}

// In pieces of at most PIECE.
void output::write_out(std::string_view bytes)
{
    while (!failed_ && !bytes.empty()) {
        const std::string_view piece = bytes.substr(0, PIECE);
        if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size())
            fail();
        bytes.remove_prefix(piece.size());
    }
}

void output::put_blanks(uint64_t count, char blank)
{
    // The first run of blanks completes the piece held, and each after it is
    // a whole piece, written where it lies.
    while (count > 0 && !failed_) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, BLANKS_SIZE - held() % PIECE));
        send(std::string_view(blanks(blank), n));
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
