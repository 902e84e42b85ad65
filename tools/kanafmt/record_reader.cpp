#include "tools/kanafmt/record_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "standin/file_names.h"
#include "standin/system_error.h"
#include "tools/kanafmt/terminal.h"

namespace {

// The line feeds and carriage returns of one block of bytes, as bit masks
// (bit i for byte i).
struct line_marks {
    uint64_t feeds;
    uint64_t returns;
};

constexpr size_t MARKED_BYTES = 64;

// The marks of the MARKED_BYTES bytes at `p`: 16 bytes a compare (x86-64
// always has SSE2), or byte by byte without it.
inline line_marks marks_of(const char *p)
{
#if defined(__SSE2__)
    constexpr size_t vectors = MARKED_BYTES / 16;
    __m128i feeds[vectors];
    __m128i returns[vectors];
    for (size_t i = 0; i < vectors; i++) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        feeds[i] = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
        returns[i] = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
    }
    const auto mask = [](const __m128i (&found)[vectors]) {
        uint64_t m = 0;
        for (size_t i = 0; i < vectors; i++)
            m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found[i]))) << (16 * i);
        return m;
    };
    // Most blocks hold no carriage return: their returns are not gathered.
    __m128i any_return = returns[0];
    for (size_t i = 1; i < vectors; i++)
        any_return = _mm_or_si128(any_return, returns[i]);
    return {mask(feeds), _mm_movemask_epi8(any_return) != 0 ? mask(returns) : 0};
#else
    line_marks m = {0, 0};
    for (size_t i = 0; i < MARKED_BYTES; i++) {
        m.feeds |= static_cast<uint64_t>(p[i] == '\n') << i;
        m.returns |= static_cast<uint64_t>(p[i] == '\r') << i;
    }
    return m;
#endif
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

    // The lines of `bytes`, each line feed found once: those of a block
    // found together, and each line written straight into the records'
    // room (22.3 instructions a line of the benchmark's, 45.7 with a search
    // for each line feed and a push_back).
    size_t whole_records(std::string_view bytes, bool last, found_records &into) override
    {
        const char *p = bytes.data();
        const size_t n = bytes.size();
        size_t at = 0;  // where the next line begins
        size_t block = std::min(scanned_, n);
        // A carriage return just before the byte at `block`, in this line.
        uint64_t carried = block > 0 && p[block - 1] == '\r';
        std::span<found_record> room = into.room(MARKED_BYTES);
        found_record *out = room.data();
        const found_record *room_end = out + room.size();
        // The lines that end in the block at `block`, its bytes at `b`.
        const auto lines_in = [&](const char *b) {
            // A block ends at most MARKED_BYTES lines.
            if (room_end - out < static_cast<ptrdiff_t>(MARKED_BYTES)) {
                into.took(out);
                room = into.room(MARKED_BYTES);
                out = room.data();
                room_end = out + room.size();
            }
            const line_marks m = marks_of(b);
            // Bit i: byte i follows a carriage return.
            const uint64_t after_return = m.returns << 1 | carried;
            carried = m.returns >> (MARKED_BYTES - 1);
            const auto walk = [&](auto crlf_ends) {
                for (uint64_t feeds = m.feeds; feeds != 0; feeds &= feeds - 1) {
                    const unsigned i = static_cast<unsigned>(std::countr_zero(feeds));
                    const size_t end = block + i;
                    const size_t crlf = crlf_ends ? after_return >> i & 1 : 0;
                    *out++ = {at, end - at - crlf, 0, static_cast<uint8_t>(1 + crlf), true};
                    at = end + 1;
                }
            };
            // Most blocks end no line in CRLF, and their lines are found
            // without looking at the returns (28.1 to 22.3 instructions a
            // line).
            if ((m.feeds & after_return) != 0)
                walk(std::true_type{});
            else
                walk(std::false_type{});
        };
        const size_t blocks_end = block + (n - block) / MARKED_BYTES * MARKED_BYTES;
        for (; block < blocks_end; block += MARKED_BYTES)
            lines_in(p + block);
        // The last bytes, fewer than a block, as a block that ends with
        // zeros.
        if (block < n) {
            char tail[MARKED_BYTES] = {};
            std::memcpy(tail, p + block, n - block);
            lines_in(tail);
        }
        into.took(out);
        if (last && at < n) {
            found_record &f = into.append();
            f.value_at = at;
            f.value_length = n - at;
            at = n;
        }
        // The bytes looked at hold no line feed: a long line is looked at
        // once, however often the buffer grows under it, and however often
        // only the front of the bytes is looked at.
        scanned_ = at > 0 ? n - at : std::max(scanned_, n);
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
    found_record &f = append();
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
