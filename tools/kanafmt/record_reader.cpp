#include "tools/kanafmt/record_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "standin/file_names.h"
#include "standin/system_error.h"
#include "tools/kanafmt/terminal.h"

namespace {

// The first line feed in [p, end), or null: in the first 32 bytes eight
// at a time, which finds the end of a short line at less cost than a call
// to memchr for each (and on Windows the C library's memchr is a plain
// loop of its own); beyond them, memchr.
inline const char *line_feed_in(const char *p, const char *end)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t feeds = ones * '\n';
    for (int words = 0; end - p >= 8; p += 8, words++) {
        if (words == 4)
            return static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ feeds;
        // The lowest byte of x that is zero sets its top bit here, and no
        // byte below it does (little-endian: the first byte is the lowest).
        if (const uint64_t found = (x - ones) & ~x & (ones << 7))
            return p + std::countr_zero(found) / 8;
    }
    for (; p < end; p++)
        if (*p == '\n')
            return p;
    return nullptr;
}

// Memory is one chunk, or the longest record when that is longer, up to
// the limit; a record over the limit is read and handed out a chunk at a
// time.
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

    // The lines of `bytes`, each line feed found once.
    size_t whole_records(std::string_view bytes, bool last, found_records &into) override
    {
        const char *p = bytes.data();
        const size_t n = bytes.size();
        size_t at = 0;
        const char *from = p + std::min(scanned_, n);
        while (const char *nl = line_feed_in(from, p + n)) {
            const size_t end = static_cast<size_t>(nl - p);
            const bool crlf = end > at && p[end - 1] == '\r';
            // Made whole, not cleared and then filled: 797 to 791 instructions a record.
            into.records.push_back({at, end - at - (crlf ? 1 : 0), 0, static_cast<uint8_t>(crlf ? 2 : 1), true});
            at = end + 1;
            from = p + at;
        }
        if (last && at < n) {
            found_record &f = into.records.emplace_back();
            f.value_at = at;
            f.value_length = n - at;
            at = n;
        }
        // The bytes looked at hold no line feed: a long line is looked at
        // once, however often the buffer grows under it.
        scanned_ = n - at;
        return at;
    }

    bool ends_at_line_feed() const override { return true; }

    void dropped(size_t n) override { scanned_ -= std::min(n, scanned_); }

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

    bool ends_at_line_feed() const override { return false; }

    // The record length is never over the limit, so no record comes in
    // pieces.
    void dropped(size_t) override {}

private:
    size_t length_;
};

}  // namespace

size_t record_splitter::whole_records(std::string_view bytes, bool last, found_records &into)
{
    size_t whole = 0;
    record r;
    while (const size_t n = find(bytes.substr(whole), last, r)) {
        into.add(bytes, r);
        whole += n;
    }
    return whole;
}

void found_records::add(std::string_view bytes, const record &r)
{
    found_record &f = records.emplace_back();
    f.value_at = static_cast<size_t>(r.value.data() - bytes.data());
    f.value_length = r.value.size();
    f.end_length = static_cast<uint8_t>(r.end.size());
    f.numbered = !r.over_limit || r.last_piece;
    if (r.cut_short || r.over_limit || r.unframed || !r.fault.empty()) {
        marked.push_back({r, std::string(r.fault)});
        f.marked = static_cast<uint32_t>(marked.size());
    }
}

std::unique_ptr<record_splitter> make_line_splitter()
{
    return std::make_unique<line_splitter>();
}

std::unique_ptr<record_splitter> make_fixed_splitter(size_t length)
{
    return std::make_unique<fixed_splitter>(length);
}

record_reader::record_reader(std::FILE *f, record_splitter &split, bool interactive, size_t max_record,
                             std::vector<char> &buffer)
    : file_(f), split_(split), by_line_(interactive && split.ends_at_line_feed()),
      max_record_(std::max(max_record, split.longest_record())), buffer_(buffer)
{
    // A buffer that a long record made large goes back to one chunk.
    if (buffer_.size() != READ_CHUNK)
        std::vector<char>(READ_CHUNK).swap(buffer_);
    split_.begin_input();
}

std::string_view record_reader::head(size_t size)
{
    while (!eof_ && end_ - start_ < size && !(by_line_ && end_ > start_))
        fill();
    return {buffer_.data() + start_, std::min(size, end_ - start_)};
}

// `bytes` are the unread bytes, which do not make a whole chunk.
bool record_reader::take_piece(std::string_view bytes, record &r)
{
    if (!in_piece_) {
        record whole;
        if (bytes.size() <= max_record_ + LONGEST_END || split_.find(bytes, false, whole) > 0)
            return false;
        in_piece_ = true;
        r = {bytes, {}, false, true, true, false};
    } else if (eof_) {
        r = {{}, {}, false, true, false, true};  // the record ended with the input
        in_piece_ = false;
    } else if (bytes.size() >= READ_CHUNK / 2) {
        r = {bytes, {}, false, true, false, false};
    } else {
        return false;
    }
    split_.dropped(bytes.size());
    start_ = end_;
    return true;
}

bool record_reader::next(record &r)
{
    for (;;) {
        const std::string_view bytes(buffer_.data() + start_, end_ - start_);
        if (const size_t n = split_.find(bytes, eof_, r); n > 0) {
            if (in_piece_) {
                r.over_limit = r.last_piece = true;
                in_piece_ = false;
            }
            start_ += n;
            return true;
        }
        if (take_piece(bytes, r))
            return true;
        if (eof_)
            return false;
        fill();
    }
}

namespace {

// The bytes of a record, its value and its end.
std::string_view bytes_of(const record &r)
{
    return {r.value.data(), r.value.size() + r.end.size()};
}

}  // namespace

bool record_reader::next_records(size_t size, std::string_view &records, found_records &found)
{
    found.clear();
    record piece;
    if (in_piece_) {
        if (!next(piece))
            return false;
        records = bytes_of(piece);
        found.add(records, piece);
        return true;
    }
    for (;;) {
        const std::string_view bytes(buffer_.data() + start_, end_ - start_);
        // The whole records within the first `size` bytes, or failing that
        // the first one however long.
        size_t n = 0;
        if (bytes.size() > size)
            n = split_.whole_records(bytes.substr(0, size), false, found);
        if (n == 0 && (bytes.size() >= size || eof_))
            n = split_.whole_records(bytes, eof_, found);
        if (n > 0) {
            records = bytes.substr(0, n);
            start_ += n;
            return true;
        }
        if (take_piece(bytes, piece)) {
            records = bytes_of(piece);
            found.add(records, piece);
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
    // what the buffer holds, up to the limit.
    const size_t kept = end_ - start_;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, kept);
        start_ = 0;
        end_ = kept;
    }
    const size_t most = std::max(READ_CHUNK, max_record_ + LONGEST_END + READ_CHUNK);
    if (buffer_.size() - end_ < READ_CHUNK / 2 && buffer_.size() < most)
        buffer_.resize(std::min(buffer_.size() * 2, most));
    size_t room = buffer_.size() - end_;
    if (in_piece_)
        room = std::min(room, READ_CHUNK);
    size_t n;
    if (by_line_) {
        const char *line = std::fgets(buffer_.data() + end_, static_cast<int>(room), file_);
        n = line != nullptr ? std::strlen(line) : 0;
    } else {
        n = std::fread(buffer_.data() + end_, 1, room, file_);
    }
    end_ += n;
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
        if (failed_)
            why_ = standin::last_error_text(errno);
    }
}

std::FILE *open_input(const std::string &name, std::string &why)
{
    std::FILE *f = stdin;
    if (name != "-") {
        std::error_code ignored;
        if (std::filesystem::is_directory(standin::file_path(name), ignored)) {
            why = "kanafmt: cannot read " + name + ": it is a folder\n";
            return nullptr;
        }
        f = standin::open_file(name, "rb");
        if (f == nullptr) {
            why = "kanafmt: cannot open " + name + ": " + standin::last_error_text(errno) + "\n";
            return nullptr;
        }
    }
    // Read while its results are appended to it, it would never end.
    if (is_standard_output(f)) {
        why = "kanafmt: " + shown_name(name) + ": input file is output file\n";
        close_input(name, f);
        return nullptr;
    }
    return f;
}

void close_input(const std::string &name, std::FILE *f)
{
    if (name != "-")
        std::fclose(f);
}

std::string offset_text(uint64_t offset)
{
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(offset));
    return "offset " + std::to_string(offset) + " (0x" + hex + ")";
}

std::string shown_name(const std::string &name)
{
    return name == "-" ? "(standard input)" : name;
}

std::string cannot_read(const std::string &name, const std::string &why)
{
    return "kanafmt: cannot read " + shown_name(name) + ": " + why + "\n";
}
