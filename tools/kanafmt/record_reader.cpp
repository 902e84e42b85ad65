#include "tools/kanafmt/record_reader.h"

#include <cerrno>
#include <cstring>

#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/options.h"

namespace {

// Memory is one chunk, or the longest record when that is longer.
constexpr size_t READ_CHUNK = 1 << 20;

// Lines: the line end, LF or CRLF, is not part of the value.
class line_splitter final : public record_splitter {
public:
    size_t find(std::string_view bytes, bool last, record &r) override
    {
        const char *p = bytes.data();
        if (const void *nl = std::memchr(p + scanned_, '\n', bytes.size() - scanned_)) {
            const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - p);
            const size_t end = n > 0 && p[n - 1] == '\r' ? n - 1 : n;
            r = {{p, end}, {p + end, n + 1 - end}};
            scanned_ = 0;
            return n + 1;
        }
        if (last && !bytes.empty()) {
            r = {bytes, {}};
            scanned_ = 0;
            return bytes.size();
        }
        scanned_ = bytes.size();
        return 0;
    }

    size_t whole_records(std::string_view bytes, bool last) override
    {
        if (last)
            return bytes.size();
        for (size_t n = bytes.size(); n > 0; n--)
            if (bytes[n - 1] == '\n')
                return n;
        return 0;
    }

    bool ends_at_line_feed() const override { return true; }

private:
    size_t scanned_ = 0;  // bytes known to hold no line feed
};

class fixed_splitter final : public record_splitter {
public:
    explicit fixed_splitter(size_t length) : length_(length) {}

    size_t find(std::string_view bytes, bool last, record &r) override
    {
        if (bytes.size() >= length_) {
            r = {bytes.substr(0, length_), {}};
            return length_;
        }
        if (last && !bytes.empty()) {
            r = {bytes, {}, true};
            return bytes.size();
        }
        return 0;
    }

    size_t whole_records(std::string_view bytes, bool last) override
    {
        return last ? bytes.size() : bytes.size() / length_ * length_;
    }

    bool ends_at_line_feed() const override { return false; }

private:
    size_t length_;
};

}  // namespace

size_t record_splitter::whole_records(std::string_view bytes, bool last)
{
    size_t whole = 0;
    record r;
    while (const size_t n = find(bytes.substr(whole), last, r))
        whole += n;
    return whole;
}

std::unique_ptr<record_splitter> make_record_splitter(const options &o)
{
    if (o.separator != 0)
        return make_csv_splitter(o.separator);
    if (o.record_length > 0)
        return std::make_unique<fixed_splitter>(static_cast<size_t>(o.record_length));
    return std::make_unique<line_splitter>();
}

record_reader::record_reader(std::FILE *f, record_splitter &split, bool interactive)
    : file_(f), split_(split), by_line_(interactive && split.ends_at_line_feed()), buffer_(READ_CHUNK)
{
}

bool record_reader::next(record &r)
{
    for (;;) {
        const std::string_view bytes(buffer_.data() + start_, end_ - start_);
        if (const size_t n = split_.find(bytes, eof_, r); n > 0) {
            start_ += n;
            return true;
        }
        if (eof_)
            return false;
        fill();
    }
}

bool record_reader::next_records(std::string &chunk, size_t size)
{
    for (;;) {
        const std::string_view bytes(buffer_.data() + start_, end_ - start_);
        // The whole records within the first `size` bytes, or failing that
        // the first one however long.
        size_t n = 0;
        if (bytes.size() > size)
            n = split_.whole_records(bytes.substr(0, size), false);
        if (n == 0 && (bytes.size() >= size || eof_))
            n = split_.whole_records(bytes, eof_);
        if (n > 0) {
            chunk.append(bytes.substr(0, n));
            start_ += n;
            return true;
        }
        if (eof_)
            return false;
        fill();
    }
}

void record_reader::fill()
{
    // Keep the unread part at the front; grow only for a record longer than
    // what the buffer holds.
    const size_t kept = end_ - start_;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, kept);
        start_ = 0;
        end_ = kept;
    }
    if (buffer_.size() - end_ < READ_CHUNK / 2)
        buffer_.resize(buffer_.size() * 2);
    size_t n;
    if (by_line_) {
        const char *line = std::fgets(buffer_.data() + end_, static_cast<int>(buffer_.size() - end_), file_);
        n = line != nullptr ? std::strlen(line) : 0;
    } else {
        n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    }
    end_ += n;
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
        error_ = errno;
    }
}

std::FILE *open_input(const std::string &name)
{
    return name == "-" ? stdin : std::fopen(name.c_str(), "rb");
}

void close_input(const std::string &name, std::FILE *f)
{
    if (name != "-")
        std::fclose(f);
}

std::string shown_name(const std::string &name)
{
    return name == "-" ? "(standard input)" : name;
}

std::string cannot_open(const std::string &name, int error)
{
    return "kanafmt: cannot open " + name + ": " + std::strerror(error) + "\n";
}

std::string cannot_read(const std::string &name, int error)
{
    return "kanafmt: cannot read " + shown_name(name) + ": " + std::strerror(error) + "\n";
}
