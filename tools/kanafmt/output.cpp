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

namespace {

constexpr size_t WRITE_CHUNK = 1 << 20;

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

// BLANKS_SIZE bytes of `blank`, for the thread that asks.
const char *blanks(char blank)
{
    thread_local std::string b;
    if (b.empty() || b[0] != blank)
        b.assign(BLANKS_SIZE, blank);
    return b.data();
}

}  // namespace

void queued_bytes::shrink()
{
    if (bytes.capacity() > 4 * WRITE_CHUNK)
        std::string().swap(bytes);
}

void output::append(std::string_view bytes)
{
    if (!kept_ && !held_ && bytes.size() >= WRITE_CHUNK) {
        put(q_.bytes);
        q_.bytes.clear();
        put(bytes);
        return;
    }
    // Room for the line end after a long run too, which would otherwise
    // double the buffer.
    if (bytes.size() >= WRITE_CHUNK)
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
        if (!kept_ && !held_ && b.size() >= WRITE_CHUNK) {
            put(b);
            b.clear();
            if (failed_)
                return;
        }
    }
}

bool output::flush(bool all)
{
    if (kept_ || held_ || (!all && q_.bytes.size() < WRITE_CHUNK))
        return !failed_;
    put(q_.bytes);
    q_.bytes.clear();
    q_.shrink();
    if (all && filter_ != nullptr) {
        filter_->finish(filtered_);
        write_out(filtered_);
        filtered_.clear();
    }
    if (all && std::fflush(file_) != 0)
        fail();
    return !failed_;
}

bool output::write(const queued_bytes &q)
{
    put(q_.bytes);
    q_.bytes.clear();
    size_t at = 0;
    for (const queued_bytes::padding &p : q.paddings) {
        put(std::string_view(q.bytes).substr(at, p.at - at));
        put_blanks(p.count, p.blank);
        at = p.at;
    }
    put(std::string_view(q.bytes).substr(at));
    return !failed_;
}

void output::hand_over(queued_bytes &into)
{
    into.clear();
    std::swap(into, q_);
}

size_t output::hold()
{
    held_ = true;
    return q_.bytes.size();
}

void output::release()
{
    held_ = false;
    flush(false);
}

// Through the filter, when there is one.
void output::put(std::string_view bytes)
{
    if (filter_ == nullptr) {
        write_out(bytes);
        return;
    }
    filter_->take(bytes, filtered_);
    write_out(filtered_);
    filtered_.clear();
    if (filtered_.capacity() > 4 * WRITE_CHUNK)
        std::string().swap(filtered_);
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
        put(std::string_view(blanks(blank), n));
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
