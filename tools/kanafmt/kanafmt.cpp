// kanafmt: formats values with the $KANA routine of a built module, loaded
// through the stand-in host exactly as the host loads it (mcn_main, the
// image information, the catalogue, $KANA).  On many threads the input
// is cut into chunks of whole records, formatted by workers at once and
// written in input order, with the same output, messages and report as on
// one thread.
//
// Exit status: 0 success, 1 a data error (unreadable file, a value that
// cannot be converted, a module that does not load), 2 a usage error.  Every
// record read produces one record written, errors included.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "tools/kanafmt/about.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/fold.h"

#ifndef DRELMOX_VERSION
#define DRELMOX_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_DATA = 1;
constexpr int EXIT_USAGE = 2;
constexpr size_t READ_CHUNK = 1 << 20;
constexpr size_t WRITE_CHUNK = 1 << 20;
// The longest value formatted: its default width, three bytes for every
// input byte, must be a 32-bit signed count.
constexpr size_t MAX_VALUE = 0x7FFFFFFF / 3;
constexpr int MAX_MESSAGES = 20;
constexpr size_t MAX_SEQUENCES = 1 << 16;
constexpr int REPORT_TOP = 10;
// The parallel pipeline: the input is cut into chunks of whole records of
// about this size, and at most MAX_THREADS workers format them.
constexpr size_t CHUNK_BYTES = 32 << 10;
constexpr int32_t MAX_THREADS = 256;
constexpr unsigned DEFAULT_THREADS_CAP = 16;

const char USAGE[] =
    "Usage: kanafmt [OPTION]... [FILE]...\n"
    "Format each value of the FILEs (standard input when none, or -) with the\n"
    "$KANA routine of the drelmox module, as the host does, and write one\n"
    "result per value.\n"
    "\n"
    "Input:\n"
    "  --record-length N   fixed-length records of N bytes (default: lines, LF or CRLF)\n"
    "  --encoding E        sjis (default), euc-jp or ebcdic\n"
    "  --dbcs on|off       double-byte mode (default on)\n"
    "  --utf8              the input is UTF-8, converted to the encoding and back\n"
    "  --fold              with --utf8: fold full-width katakana to half-width first\n"
    "Output:\n"
    "  --width N           the format width (default: three bytes per input byte)\n"
    "  --fixed             write the whole field, width bytes blank-padded\n"
    "  --show              one line per value: the value, a tab, the result (UTF-8)\n"
    "  --report            a data-quality summary on standard error at the end\n"
    "Speed:\n"
    "  --threads N         format on N threads (default: one per core, at most 16)\n"
    "Module:\n"
    "  --module PATH       the module to load (default: the one beside kanafmt)\n"
    "  --about MODULE      print what MODULE says about itself and check its records\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 a data error (reported with its file and line), 2 a\n"
    "usage error.\n";

struct options {
    encoding enc = encoding::sjis;
    bool dbcs = true;
    int32_t width = 0;  // 0: three bytes per input byte
    int32_t record_length = 0;  // 0: lines
    bool fixed = false;
    bool utf8 = false;
    bool fold = false;
    bool show = false;
    bool report = false;
    int32_t threads = 0;  // 0: one per core
    std::string module_path;
    std::string about;
    std::vector<std::string> files;
};

int usage_error(const std::string &message)
{
    std::fprintf(stderr, "kanafmt: %s\nTry 'kanafmt --help'.\n", message.c_str());
    return EXIT_USAGE;
}

// A decimal count from 1 to `max`, nothing else.
bool parse_count(const std::string &text, int64_t max, int32_t &value)
{
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > max)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Returns -1 to go on, or the exit status.
int parse_options(int argc, char **argv, options &o)
{
    bool only_files = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (only_files || arg == "-" || arg.rfind("--", 0) != 0) {
            if (!only_files && arg.size() > 1 && arg[0] == '-' && arg != "-")
                return usage_error("unknown option " + arg);
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        std::string value;
        bool has_value = false;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        auto take = [&](std::string &out) {
            if (has_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        auto flag = [&](bool &out) {
            if (has_value)
                return false;
            out = true;
            return true;
        };
        std::string v;
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("kanafmt %s\n", DRELMOX_VERSION);
            return 0;
        } else if (arg == "--encoding") {
            if (!take(v))
                return usage_error("--encoding needs a value: sjis, euc-jp or ebcdic");
            if (v == "sjis" || v == "shift-jis")
                o.enc = encoding::sjis;
            else if (v == "euc-jp" || v == "euc")
                o.enc = encoding::euc_jp;
            else if (v == "ebcdic")
                o.enc = encoding::ebcdic;
            else
                return usage_error("unknown encoding '" + v + "': use sjis, euc-jp or ebcdic");
        } else if (arg == "--dbcs") {
            if (!take(v) || (v != "on" && v != "off"))
                return usage_error("--dbcs takes on or off");
            o.dbcs = v == "on";
        } else if (arg == "--width") {
            if (!take(v) || !parse_count(v, 0x7FFFFFFF, o.width))
                return usage_error("--width needs a number from 1 to 2147483647, not '" + v + "'");
        } else if (arg == "--record-length") {
            if (!take(v) || !parse_count(v, static_cast<int64_t>(MAX_VALUE), o.record_length))
                return usage_error("--record-length needs a number from 1 to " +
                                   std::to_string(MAX_VALUE) + ", not '" + v + "'");
        } else if (arg == "--threads") {
            if (!take(v) || !parse_count(v, MAX_THREADS, o.threads))
                return usage_error("--threads needs a number from 1 to " + std::to_string(MAX_THREADS) +
                                   ", not '" + v + "'");
        } else if (arg == "--module") {
            if (!take(o.module_path) || o.module_path.empty())
                return usage_error("--module needs a path");
        } else if (arg == "--about") {
            if (!take(o.about) || o.about.empty())
                return usage_error("--about needs the path of a module");
        } else if (arg == "--fixed") {
            if (!flag(o.fixed)) return usage_error("--fixed takes no value");
        } else if (arg == "--utf8") {
            if (!flag(o.utf8)) return usage_error("--utf8 takes no value");
        } else if (arg == "--fold") {
            if (!flag(o.fold)) return usage_error("--fold takes no value");
        } else if (arg == "--show") {
            if (!flag(o.show)) return usage_error("--show takes no value");
        } else if (arg == "--report") {
            if (!flag(o.report)) return usage_error("--report takes no value");
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (o.fold && !o.utf8)
        return usage_error("--fold works on UTF-8 input: add --utf8");
    if (o.utf8 && o.enc == encoding::ebcdic)
        return usage_error(
            "--utf8 needs --encoding sjis or euc-jp: an EBCDIC result mixes ASCII romaji with "
            "EBCDIC bytes and has no one conversion back to UTF-8");
    if (o.show && o.fixed)
        return usage_error("--show and --fixed exclude each other");
    if (!o.about.empty() && !o.files.empty())
        return usage_error("--about takes a module and no input files");
    if (o.files.empty())
        o.files.push_back("-");
    return -1;
}

// A module named without a folder is the file in the current folder, as on
// Windows, not one the system loader would search for.
std::string module_file(const std::string &path)
{
#if defined(_WIN32)
    return path;
#else
    return path.find('/') == std::string::npos ? "./" + path : path;
#endif
}

bool is_terminal(std::FILE *f)
{
#if defined(_WIN32)
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// Reads one input as records: lines (the line end, LF or CRLF, is not part
// of the value) or fixed-length records.  Memory is one chunk, or the
// longest record when that is longer.
class record_reader {
public:
    // `interactive`: the input is a terminal, read a line at a time so that
    // each value is answered as soon as it is typed.
    record_reader(std::FILE *f, int32_t record_length, bool interactive)
        : file_(f), record_length_(static_cast<size_t>(record_length)), interactive_(interactive),
          buffer_(READ_CHUNK) {}

    // The next record; false at the end of the input or on a read error.
    bool next(std::string_view &value, std::string_view &line_end)
    {
        for (;;) {
            const size_t available = end_ - start_;
            if (record_length_ > 0) {
                if (available >= record_length_ || (eof_ && available > 0)) {
                    const size_t n = available < record_length_ ? available : record_length_;
                    value = {buffer_.data() + start_, n};
                    line_end = {};
                    start_ += n;
                    return true;
                }
            } else {
                const char *p = buffer_.data() + start_;
                if (const void *nl = std::memchr(p + scanned_, '\n', available - scanned_)) {
                    size_t n = static_cast<size_t>(static_cast<const char *>(nl) - p);
                    size_t end = n;
                    if (n > 0 && p[n - 1] == '\r')
                        end = n - 1;
                    value = {p, end};
                    line_end = {p + end, n + 1 - end};
                    start_ += n + 1;
                    scanned_ = 0;
                    return true;
                }
                scanned_ = available;
                if (eof_ && available > 0) {
                    value = {p, available};
                    line_end = {};
                    start_ = end_;
                    scanned_ = 0;
                    return true;
                }
            }
            if (eof_)
                return false;
            fill();
        }
    }

    bool failed() const { return failed_; }

private:
    void fill()
    {
        // Keep the unread part at the front; grow only for a record longer
        // than what the buffer holds.
        const size_t kept = end_ - start_;
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, kept);
            start_ = 0;
            end_ = kept;
        }
        if (buffer_.size() - end_ < READ_CHUNK / 2)
            buffer_.resize(buffer_.size() * 2);
        size_t n;
        if (interactive_ && record_length_ == 0) {
            const char *line = std::fgets(buffer_.data() + end_, static_cast<int>(buffer_.size() - end_), file_);
            n = line != nullptr ? std::strlen(line) : 0;
        } else {
            n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        }
        end_ += n;
        if (n == 0) {
            eof_ = true;
            failed_ = std::ferror(file_) != 0;
        }
    }

    std::FILE *file_;
    size_t record_length_;
    bool interactive_;
    std::vector<char> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
    size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
    bool eof_ = false;
    bool failed_ = false;
};

// The progress line: on standard error, only when it is a terminal and the
// results go elsewhere, and only once a run has lasted a second.
class progress {
public:
    explicit progress(bool on) : on_(on), start_(clock::now()), last_(start_) {}

    // `every`: look at the clock whatever the count (the parallel pipeline
    // calls once a chunk).
    void update(uint64_t values, uint64_t bytes, bool every = false)
    {
        if (!on_ || (!every && (values & 1023) != 0))
            return;
        const auto now = clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250))
            return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double mb = static_cast<double>(bytes) / 1e6;
        std::fprintf(stderr, "\rkanafmt: %" PRIu64 " values, %.1f MB, %.1f MB/s   ", values, mb,
                     mb / seconds);
        std::fflush(stderr);
        shown_ = true;
    }

    void finish()
    {
        if (shown_)
            std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    bool on_;
    bool shown_ = false;
    clock::time_point start_;
    clock::time_point last_;
};

// An error of a chunk formatted on a worker: its record number within the
// chunk, and the text.
struct message {
    uint64_t line;
    std::string what;
};

// What the report counts, for one chunk or for the whole run.
struct value_counts {
    uint64_t read = 0;
    uint64_t written = 0;
    uint64_t bytes = 0;  // input bytes, line ends included
    uint64_t errors = 0;
    uint64_t cut = 0;
    uint64_t leftover_values = 0;

    value_counts &operator+=(const value_counts &c)
    {
        read += c.read;
        written += c.written;
        bytes += c.bytes;
        errors += c.errors;
        cut += c.cut;
        leftover_values += c.leftover_values;
        return *this;
    }
};

// What a worker hands over for one chunk: its output, its first messages
// and its counts, merged by the writer in input order.
struct chunk_result {
    std::string output;
    std::vector<message> messages;  // the first MAX_MESSAGES errors
    value_counts counts;
    std::unordered_map<std::string, uint64_t> sequences;
    std::vector<std::string> order;  // the keys of sequences, first seen first
};

class formatter {
public:
    formatter(const options &o, standin::format_function format, converter &conv)
        : o_(o), format_(format), conv_(conv) {}

    // A formatter of a worker: keeps its output and messages for
    // hand_over() instead of writing them, and counts every kind of
    // katakana left, so that the writer can merge the chunks as if one
    // formatter had seen every value in turn.
    void buffer_chunks()
    {
        buffered_ = true;
        max_sequences_ = SIZE_MAX;
    }

    // Moves the output, messages and counts of the chunk just formatted into
    // `r`, and starts afresh.
    void hand_over(chunk_result &r)
    {
        r.output.clear();
        std::swap(r.output, out_);
        std::swap(r.messages, messages_);
        messages_.clear();
        std::swap(r.sequences, sequences_);
        sequences_.clear();
        std::swap(r.order, order_);
        order_.clear();
        r.counts = std::exchange(counts_, {});
    }

    // Adds a chunk formatted by a worker, from `file` after record `base`:
    // prints its messages under the cap and merges its counts, exactly as if
    // its values had come here.
    void take_in(const chunk_result &r, const std::string &file, uint64_t base)
    {
        for (const message &m : r.messages)
            error(file, base + m.line, m.what);
        // error() above counted the messages; the rest of the chunk's errors
        // count without one.
        counts_ += r.counts;
        counts_.errors -= r.messages.size();
        for (const std::string &key : r.order) {
            const uint64_t count = r.sequences.find(key)->second;
            auto it = sequences_.find(key);
            if (it != sequences_.end())
                it->second += count;
            else if (sequences_.size() < MAX_SEQUENCES)
                sequences_.emplace(key, count);
            else
                other_sequences_ += count;
        }
    }

    // Formats one record of `file` (record number `line`) and queues its
    // output.
    void value(const std::string &file, uint64_t line, std::string_view raw, std::string_view line_end)
    {
        counts_.read++;
        counts_.bytes += raw.size() + line_end.size();
        const std::string_view end = line_end.empty() ? std::string_view("\n") : line_end;
        std::string_view input = raw;
        if (o_.utf8) {
            std::string_view text = raw;
            if (o_.fold) {
                folded_.clear();
                fold_to_halfwidth_append(raw, folded_);
                text = folded_;
            }
            utf8_fault fault;
            if (!conv_.from_utf8(text, encoded_, fault)) {
                std::string what;
                if (fault.invalid) {
                    what = "not valid UTF-8 at byte " + std::to_string(fault.offset + 1);
                } else {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
                    std::string ch;
                    append_utf8(ch, fault.character);
                    what = std::string(code) + " (" + ch + ") has no " + encoding_name(o_.enc) +
                           " form";
                }
                error(file, line, what + "; the value is written unchanged");
                write_unchanged(raw, end);
                return;
            }
            input = encoded_;
        }
        if (input.size() > MAX_VALUE) {
            error(file, line, "the value is longer than " + std::to_string(MAX_VALUE) +
                                  " bytes; written unchanged");
            write_unchanged(raw, end);
            return;
        }
        const int32_t width = o_.width > 0 ? o_.width : static_cast<int32_t>(3 * input.size());
        int32_t length = call(input, width, field_);
        if (length < 0 || length > width) {
            error(file, line, "the module gave a result length of " + std::to_string(length) +
                                  " for a field of " + std::to_string(width) + "; written unchanged");
            write_unchanged(raw, end);
            return;
        }
        const std::string_view result(reinterpret_cast<const char *>(field_.data()),
                                      static_cast<size_t>(o_.fixed ? width : length));
        if (o_.report)
            inspect(input, width, {result.data(), static_cast<size_t>(length)});

        if (o_.show) {
            if (o_.utf8)
                out_.append(raw);
            else
                conv_.to_utf8(input, out_);
            out_.push_back('\t');
            show_result(result);
        } else if (o_.utf8) {
            if (const size_t bad = conv_.to_utf8(result, out_); bad > 0)
                error(file, line, "the result holds " + std::to_string(bad) + " byte(s) that are not " +
                                      encoding_name(o_.enc) + "; written as U+FFFD");
        } else {
            out_.append(result);
        }
        out_.append(end);
        counts_.written++;
        flush(false);
    }

    void error(const std::string &file, uint64_t line, const std::string &what)
    {
        counts_.errors++;
        if (buffered_) {
            if (counts_.errors <= MAX_MESSAGES)
                messages_.push_back({line, what});
            return;
        }
        if (counts_.errors <= MAX_MESSAGES)
            std::fprintf(stderr, "kanafmt: %s:%" PRIu64 ": %s\n", file.c_str(), line, what.c_str());
    }

    // Writes what is queued; false when the output cannot be written.
    bool flush(bool all)
    {
        if (buffered_ || (!all && out_.size() < WRITE_CHUNK))
            return true;
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size())
            write_failed_ = true;
        out_.clear();
        if (all && std::fflush(stdout) != 0)
            write_failed_ = true;
        return !write_failed_;
    }

    uint64_t values_read() const { return counts_.read; }
    uint64_t bytes_read() const { return counts_.bytes; }
    uint64_t errors() const { return counts_.errors; }
    bool write_failed() const { return write_failed_; }
    void fail_write() { write_failed_ = true; }

    void report() const
    {
        if (counts_.errors > MAX_MESSAGES)
            std::fprintf(stderr, "kanafmt: %" PRIu64 " further errors not shown\n",
                         counts_.errors - MAX_MESSAGES);
        if (!o_.report)
            return;
        std::fprintf(stderr, "kanafmt report (%s, double-byte mode %s)\n", encoding_name(o_.enc),
                     o_.dbcs ? "on" : "off");
        std::fprintf(stderr, "  values read              %" PRIu64 "\n", counts_.read);
        std::fprintf(stderr, "  values written           %" PRIu64 "\n", counts_.written);
        std::fprintf(stderr, "  values with errors       %" PRIu64 "\n", counts_.errors);
        std::fprintf(stderr, "  cut short by the width   %" PRIu64 "\n", counts_.cut);
        if (o_.enc == encoding::ebcdic) {
            std::fprintf(stderr, "  katakana left unconverted: not counted in EBCDIC, where its bytes\n"
                                 "  cannot be told from the ASCII romaji\n");
            return;
        }
        std::fprintf(stderr, "  still holding katakana   %" PRIu64 "\n", counts_.leftover_values);
        std::vector<std::pair<std::string, uint64_t>> top(sequences_.begin(), sequences_.end());
        std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (!top.empty())
            std::fprintf(stderr, "  katakana left in the output, most frequent first:\n");
        for (size_t i = 0; i < top.size() && i < REPORT_TOP; i++) {
            std::string shown;
            conv_.to_utf8(top[i].first, shown);
            std::fprintf(stderr, "  %10" PRIu64 "  %s\n", top[i].second, shown.c_str());
        }
        if (top.size() > REPORT_TOP)
            std::fprintf(stderr, "  (%zu kinds in all)\n", top.size());
        if (other_sequences_ > 0)
            std::fprintf(stderr, "  %10" PRIu64 "  (further kinds, not told apart)\n", other_sequences_);
    }

private:
    int32_t call(std::string_view input, int32_t width, std::vector<uint8_t> &field)
    {
        if (field.size() < static_cast<size_t>(width) + 1)
            field.resize(static_cast<size_t>(width) + 1);
        int32_t length = -1;
        standin::call_format(format_, width, input.data(), static_cast<int32_t>(input.size()),
                             field.data(), width, &length);
        return length;
    }

    void write_unchanged(std::string_view raw, std::string_view end)
    {
        if (o_.show) {
            out_.append(raw);
            out_.push_back('\t');
        }
        out_.append(raw);
        out_.append(end);
        counts_.written++;
        flush(false);
    }

    // The result for --show: Shift-JIS and EUC-JP decoded; in EBCDIC the
    // romaji and blanks are ASCII and every other byte is shown as the
    // EBCDIC character it is.
    void show_result(std::string_view result)
    {
        if (o_.enc != encoding::ebcdic) {
            conv_.to_utf8(result, out_);
            return;
        }
        for (char c : result) {
            const auto b = static_cast<uint8_t>(c);
            if (b == ' ' || b == '-' || (b >= 'A' && b <= 'Z'))
                out_.push_back(c);
            else
                append_utf8(out_, ebcdic_character(b));
        }
    }

    // Counts for --report: a cut value, and the katakana the result still
    // holds (Shift-JIS: single bytes A6 to DF; EUC-JP: 8E and such a byte;
    // the JIS X 0201 punctuation A1 to A5 has no romaji and is not counted).
    void inspect(std::string_view input, int32_t width, std::string_view result)
    {
        if (o_.width > 0 && 3 * input.size() > static_cast<size_t>(width)) {
            const int32_t full = call(input, static_cast<int32_t>(3 * input.size()), whole_);
            if (full != static_cast<int32_t>(result.size()) ||
                std::memcmp(whole_.data(), result.data(), result.size()) != 0)
                counts_.cut++;
        }
        if (o_.enc == encoding::ebcdic)
            return;
        const auto *p = reinterpret_cast<const uint8_t *>(result.data());
        const size_t n = result.size();
        bool any = false;
        size_t run = 0;  // start of the current run of katakana
        size_t run_end = 0;
        auto close_run = [&]() {
            if (run_end > run) {
                any = true;
                std::string key(result.substr(run, run_end - run));
                auto it = sequences_.find(key);
                if (it != sequences_.end())
                    it->second++;
                else if (sequences_.size() < max_sequences_) {
                    if (buffered_)
                        order_.push_back(key);
                    sequences_.emplace(std::move(key), 1);
                }
                else
                    other_sequences_++;
            }
        };
        size_t i = 0;
        while (i < n) {
            size_t unit;
            bool kana;
            const uint8_t b = p[i];
            if (o_.enc == encoding::sjis) {
                kana = b >= 0xA6 && b <= 0xDF;
                unit = !kana && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
            } else {
                kana = b == 0x8E && i + 1 < n && p[i + 1] >= 0xA6 && p[i + 1] <= 0xDF;
                unit = kana || (b >= 0xA1 && b <= 0xFE) ? 2 : b == 0x8F ? 3 : 1;
            }
            if (i + unit > n)
                unit = n - i;
            if (kana) {
                if (run_end != i) {
                    close_run();
                    run = i;
                }
                run_end = i + unit;
            }
            i += unit;
        }
        close_run();
        counts_.leftover_values += any;
    }

    const options &o_;
    standin::format_function format_;
    converter &conv_;
    std::vector<uint8_t> field_;
    std::vector<uint8_t> whole_;
    std::string folded_;
    std::string encoded_;
    std::string out_;
    value_counts counts_;
    uint64_t other_sequences_ = 0;
    std::unordered_map<std::string, uint64_t> sequences_;
    bool write_failed_ = false;
    bool buffered_ = false;
    size_t max_sequences_ = MAX_SEQUENCES;
    std::vector<message> messages_;
    std::vector<std::string> order_;
};


// Opens one input; nullptr, with the message printed or queued by the
// caller, when it cannot be opened.
std::FILE *open_input(const std::string &name)
{
    return name == "-" ? stdin : std::fopen(name.c_str(), "rb");
}

std::string shown_name(const std::string &name)
{
    return name == "-" ? "(standard input)" : name;
}

// The whole run on one thread: read a record, format it, queue its output.
// Returns true when an input could not be opened or read.
bool run_sequential(const options &o, formatter &f, progress &bar)
{
    bool failed = false;
    for (const std::string &name : o.files) {
        const bool is_stdin = name == "-";
        std::FILE *file = open_input(name);
        const std::string shown = shown_name(name);
        if (file == nullptr) {
            std::fprintf(stderr, "kanafmt: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
            failed = true;
            continue;
        }
        const bool interactive = is_terminal(file);
        record_reader reader(file, o.record_length, interactive);
        std::string_view value;
        std::string_view end;
        uint64_t line = 0;
        while (reader.next(value, end)) {
            line++;
            if (o.record_length > 0 && value.size() < static_cast<size_t>(o.record_length))
                f.error(shown, line, "the last record is " + std::to_string(value.size()) +
                                         " bytes, short of the record length " +
                                         std::to_string(o.record_length) + "; formatted as it is");
            f.value(shown, line, value, end);
            bar.update(f.values_read(), f.bytes_read());
            if (interactive)
                f.flush(true);
            if (f.write_failed())
                break;
        }
        if (reader.failed()) {
            std::fprintf(stderr, "kanafmt: cannot read %s: %s\n", shown.c_str(), std::strerror(errno));
            failed = true;
        }
        if (!is_stdin)
            std::fclose(file);
        if (f.write_failed())
            break;
    }
    return failed;
}

// One chunk of the parallel pipeline: whole records of one input, read by
// the reader, formatted by a worker, written by the writer.
struct chunk {
    size_t file = 0;          // index into options::files
    bool first = false;       // the first chunk of its input: records count from 1
    std::string input;        // whole records (the last one of an input may be cut short)
    std::string note;         // a message of the reader, printed after the records
    bool done = false;        // formatted (or nothing to format)
    chunk_result result;
};

// The parallel pipeline.  The main thread reads and cuts the input into
// chunks of whole records, the workers format them, each with its own
// formatter, converter and host settings, and the writer writes them
// strictly in input order and merges their counts into `total`.  A ring of
// slots bounds the chunks in flight, and so the memory.
class pipeline {
public:
    pipeline(const options &o, standin::format_function format, formatter &total, progress &bar,
             int threads)
        : o_(o), format_(format), total_(total), bar_(bar),
          slots_(2 * static_cast<size_t>(threads) + 2)
    {
        for (int i = 0; i < threads; i++)
            converters_.push_back(std::make_unique<converter>(o.enc));
    }

    // False, with the reason, when a worker's converter cannot be made.
    bool ready(std::string &why) const
    {
        for (const auto &c : converters_)
            if (!c->ready()) {
                why = c->error();
                return false;
            }
        return true;
    }

    // Runs the whole input; true when an input could not be opened or read.
    bool run()
    {
        std::vector<std::thread> workers;
        for (auto &c : converters_)
            workers.emplace_back([this, &c] { work(*c); });
        std::thread writer([this] { write(); });
        bool failed = false;
        for (size_t i = 0; i < o_.files.size() && !stop_; i++)
            failed |= read(i);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        work_ready_.notify_all();
        chunk_done_.notify_all();
        for (auto &w : workers)
            w.join();
        writer.join();
        return failed;
    }

    bool write_failed() const { return write_failed_; }
    int write_errno() const { return write_errno_; }

private:
    // Under the lock.
    size_t free_slots() const { return slots_.size() - static_cast<size_t>(submitted_ - written_); }
    size_t batch() const { return std::max<size_t>(1, slots_.size() / 4); }

    // Waits for a free slot; nullptr when the writer has stopped.
    chunk *acquire()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // When the ring is full, wait for a batch of slots, so that the
        // reader and the writer do not wake each other for every chunk.
        if (submitted_ - written_ == slots_.size())
            slot_free_.wait(lock, [this] { return free_slots() >= batch() || stop_; });
        if (stop_)
            return nullptr;
        chunk &c = slots_[submitted_ % slots_.size()];
        c.input.clear();
        c.note.clear();
        c.first = false;
        c.done = false;
        return &c;
    }

    void submit(chunk &c)
    {
        const bool done = c.done;  // once submitted, the chunk is the worker's
        {
            std::lock_guard<std::mutex> lock(mutex_);
            submitted_++;
            if (!done)
                work_.push_back(&c);
        }
        if (done)
            chunk_done_.notify_one();
        else
            work_ready_.notify_one();
    }

    // A message of the reader, in its place between the chunks.
    void note(size_t file, std::string text)
    {
        if (chunk *c = acquire()) {
            c->file = file;
            c->note = std::move(text);
            c->done = true;
            submit(*c);
        }
    }

    // Reads input `i` into chunks; true when it cannot be opened or read.
    bool read(size_t i)
    {
        const std::string &name = o_.files[i];
        std::FILE *file = open_input(name);
        if (file == nullptr) {
            note(i, "kanafmt: cannot open " + name + ": " + std::strerror(errno) + "\n");
            return true;
        }
        const size_t record = static_cast<size_t>(o_.record_length);
        std::string pending;  // the bytes after the last whole record
        bool eof = false;
        bool first = true;
        bool read_failed = false;
        int read_error = 0;
        while (!eof && !stop_) {
            chunk *c = acquire();
            if (c == nullptr)
                break;
            std::swap(c->input, pending);
            pending.clear();
            // Fill to the chunk size, then on until the chunk holds a whole
            // record (a record may be longer than a chunk).
            size_t cut = 0;
            while (!eof) {
                const size_t have = c->input.size();
                if (have >= CHUNK_BYTES) {
                    cut = record > 0 ? have / record * record : last_line_end(c->input);
                    if (cut > 0)
                        break;
                }
                const size_t want = std::max(CHUNK_BYTES, have + have / 2);
                c->input.resize(want);
                const size_t n = std::fread(c->input.data() + have, 1, want - have, file);
                c->input.resize(have + n);
                if (n < want - have) {
                    if (std::ferror(file) != 0) {
                        read_failed = true;
                        read_error = errno;
                    }
                    eof = true;
                }
            }
            if (eof)
                cut = c->input.size();
            pending.assign(c->input, cut, std::string::npos);
            c->input.resize(cut);
            if (c->input.empty())
                c->done = true;  // nothing was left: a slot the writer skips
            c->file = i;
            c->first = first;
            first = false;
            submit(*c);
        }
        if (name != "-")
            std::fclose(file);
        if (read_failed) {
            note(i, "kanafmt: cannot read " + shown_name(name) + ": " + std::strerror(read_error) + "\n");
            return true;
        }
        return false;
    }

    // The length of `s` up to and with its last line feed; 0 when it has none.
    static size_t last_line_end(const std::string &s)
    {
        for (size_t n = s.size(); n > 0; n--)
            if (s[n - 1] == '\n')
                return n;
        return 0;
    }

    void work(converter &conv)
    {
        standin::set_dbcs(o_.dbcs ? 1 : 0);
        standin::set_dbcs_type(dbcs_type_of(o_.enc));
        formatter f(o_, format_, conv);
        f.buffer_chunks();
        for (;;) {
            chunk *c;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_ready_.wait(lock, [this] { return !work_.empty() || closed_; });
                if (work_.empty())
                    return;
                c = work_.front();
                work_.pop_front();
            }
            if (!stop_)
                format_chunk(f, *c);
            bool next;  // the chunk the writer waits for
            {
                std::lock_guard<std::mutex> lock(mutex_);
                c->done = true;
                next = c == &slots_[written_ % slots_.size()];
            }
            if (next)
                chunk_done_.notify_one();
        }
    }

    // Splits the chunk into records as record_reader does, and formats them.
    void format_chunk(formatter &f, chunk &c)
    {
        const std::string &shown = shown_name(o_.files[c.file]);
        const char *p = c.input.data();
        const char *const end = p + c.input.size();
        const size_t record = static_cast<size_t>(o_.record_length);
        uint64_t line = 0;
        while (p < end) {
            std::string_view value;
            std::string_view line_end;
            const size_t left = static_cast<size_t>(end - p);
            if (record > 0) {
                const size_t n = std::min(left, record);
                value = {p, n};
                p += n;
            } else if (const void *nl = std::memchr(p, '\n', left)) {
                const size_t n = static_cast<size_t>(static_cast<const char *>(nl) - p);
                const size_t stop = n > 0 && p[n - 1] == '\r' ? n - 1 : n;
                value = {p, stop};
                line_end = {p + stop, n + 1 - stop};
                p += n + 1;
            } else {
                value = {p, left};
                p = end;
            }
            line++;
            if (record > 0 && value.size() < record)
                f.error(shown, line, "the last record is " + std::to_string(value.size()) +
                                         " bytes, short of the record length " +
                                         std::to_string(o_.record_length) + "; formatted as it is");
            f.value(shown, line, value, line_end);
        }
        f.hand_over(c.result);
    }

    // Writes the chunks in input order, and merges their counts.
    void write()
    {
        uint64_t base = 0;  // records of the current input before the chunk
        for (;;) {
            chunk *c;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunk_done_.wait(lock, [this] {
                    return (written_ < submitted_ && slots_[written_ % slots_.size()].done) ||
                           (closed_ && written_ == submitted_);
                });
                if (written_ == submitted_)
                    return;
                c = &slots_[written_ % slots_.size()];
            }
            if (!write_failed_ && !c->input.empty()) {
                if (c->first)
                    base = 0;
                const chunk_result &r = c->result;
                total_.take_in(r, shown_name(o_.files[c->file]), base);
                base += r.counts.read;
                if (!r.output.empty() &&
                    std::fwrite(r.output.data(), 1, r.output.size(), stdout) != r.output.size()) {
                    write_errno_ = errno;
                    write_failed_ = true;
                    stop_ = true;
                }
                bar_.update(total_.values_read(), total_.bytes_read(), true);
            }
            if (!write_failed_ && !c->note.empty())
                std::fputs(c->note.c_str(), stderr);
            bool wake;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                written_++;
                wake = free_slots() == batch() || stop_;
            }
            if (wake)
                slot_free_.notify_one();
        }
    }

    const options &o_;
    standin::format_function format_;
    formatter &total_;
    progress &bar_;
    std::vector<std::unique_ptr<converter>> converters_;
    std::vector<chunk> slots_;
    std::mutex mutex_;
    std::condition_variable slot_free_;   // the reader waits for a slot
    std::condition_variable work_ready_;  // the workers wait for a chunk
    std::condition_variable chunk_done_;  // the writer waits for the next chunk
    uint64_t submitted_ = 0;  // chunks handed to the pipeline
    std::deque<chunk *> work_;  // chunks waiting for a worker, oldest first
    uint64_t written_ = 0;    // chunks written (their slots free again)
    bool closed_ = false;     // the reader is done
    std::atomic<bool> stop_{false};  // the output cannot be written: read no more
    bool write_failed_ = false;
    int write_errno_ = 0;
};

}  // namespace

int main(int argc, char **argv)
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    options o;
    if (const int status = parse_options(argc, argv, o); status >= 0)
        return status;

    if (!o.about.empty())
        return about_module(module_file(o.about), stdout);

    converter conv(o.enc);
    if (!conv.ready()) {
        std::fprintf(stderr, "kanafmt: %s\n", conv.error().c_str());
        return EXIT_DATA;
    }
    const std::string module_path =
        o.module_path.empty() ? standin::default_module_path() : module_file(o.module_path);
    standin::module m;
    if (!m.load(module_path)) {
        std::fprintf(stderr, "kanafmt: %s\n", m.error().c_str());
        return EXIT_DATA;
    }
    standin::host host;
    host.record_calls(false);  // a long run must not keep a record of every call
    const standin::binding binding = standin::bind(m, host.context());
    if (binding.format == nullptr) {
        std::fprintf(stderr, "kanafmt: %s: %s\n", module_path.c_str(), binding.error.c_str());
        return EXIT_DATA;
    }
    standin::set_dbcs(o.dbcs ? 1 : 0);
    standin::set_dbcs_type(dbcs_type_of(o.enc));
#if defined(_WIN32)
    if ((o.utf8 || o.show) && is_terminal(stdout))
        SetConsoleOutputCP(CP_UTF8);
#endif

    static char stdout_buffer[1 << 16];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    formatter f(o, binding.format, conv);
    progress bar(is_terminal(stderr) && !is_terminal(stdout));
    // One thread when asked, or when values are typed at a terminal and
    // each must be answered at once.
    int threads = o.threads;
    if (threads == 0)
        threads = static_cast<int>(
            std::clamp(std::thread::hardware_concurrency(), 1u, DEFAULT_THREADS_CAP));
    if (is_terminal(stdin) && std::find(o.files.begin(), o.files.end(), "-") != o.files.end())
        threads = 1;
    bool failed;
    if (threads == 1) {
        failed = run_sequential(o, f, bar);
    } else {
        pipeline p(o, binding.format, f, bar, threads);
        if (std::string why; !p.ready(why)) {
            std::fprintf(stderr, "kanafmt: %s\n", why.c_str());
            return EXIT_DATA;
        }
        failed = p.run();
        if (p.write_failed()) {
            f.fail_write();
            errno = p.write_errno();
        }
    }
    f.flush(true);
    bar.finish();
    if (f.write_failed()) {
        std::fprintf(stderr, "kanafmt: cannot write the output: %s\n", std::strerror(errno));
        failed = true;
    }
    f.report();
    return failed || f.errors() > 0 ? EXIT_DATA : 0;
}
