#include "tools/kanafmt/output.h"

#include <cerrno>
#include <utility>

namespace {

constexpr size_t WRITE_CHUNK = 1 << 20;

}  // namespace

bool output::flush(bool all)
{
    if (kept_ || (!all && buffer_.size() < WRITE_CHUNK))
        return !failed_;
    put(buffer_);
    buffer_.clear();
    if (all && std::fflush(file_) != 0)
        fail(errno);
    return !failed_;
}

bool output::write(std::string_view bytes)
{
    put(buffer_);
    buffer_.clear();
    put(bytes);
    return !failed_;
}

void output::hand_over(std::string &into)
{
    into.clear();
    std::swap(into, buffer_);
}

void output::put(std::string_view bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail(errno);
}

void output::fail(int error)
{
    if (!failed_)
        error_ = error;
    failed_ = true;
}
