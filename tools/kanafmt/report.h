// What kanafmt tells about a run: the data errors (each with its file and
// record number, the first --messages printed, and always one that ends
// the formatting of an input), the warnings (each kind once for each
// input), and for --report the counts of values, of each input the records
// of its first and last error and what of it was copied unchanged, and the
// kana the results still hold.
//
// On many threads every worker keeps a tally of the chunk it formats; the
// writer takes the tallies in, in input order, so that the messages and the
// report are exactly those of one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/kanafmt/encoding_form.h"

struct options;
class converter;

// Records: read and written, with errors.
struct value_counts {
    uint64_t read = 0;
    uint64_t written = 0;
    uint64_t bytes = 0;  // input bytes, line ends included
    uint64_t errors = 0;

    value_counts &operator+=(const value_counts &c);
};

// The results of one chosen field (or of the whole values).
struct field_tally {
    uint64_t formatted = 0;
    uint64_t cut = 0;
    uint64_t leftover_values = 0;   // half-width katakana without a row
    uint64_t fullwidth_values = 0;  // full-width katakana that --fold converts
    uint64_t unfoldable_values = 0; // full-width kana that --fold cannot fold (ヮ ヰ ヱ ヵ ヶ)
    uint64_t hiragana_values = 0;
    std::unordered_map<std::string, uint64_t> sequences;  // katakana left, by kind
    std::vector<std::string> order;  // the keys of sequences, first seen first (a worker's)
    uint64_t other_sequences = 0;    // kinds past the cap, not told apart
};

// What --report tells of one input: where its data errors are, and what
// of it was copied unchanged once its formatting ended.
struct input_tally {
    uint64_t errors = 0;
    uint64_t first_error = 0;  // the records of the first error and of the last
    uint64_t last_error = 0;
    bool ended = false;        // the formatting ended at record `ended_at`,
    uint64_t ended_at = 0;
    uint64_t copied_from = 0;  // `copied_from` bytes into the input; from there
    uint64_t copied_bytes = 0; // on these were copied unchanged
    uint64_t copied_records = 0;
    bool unframed = false;     // they are no records (a bad descriptor)

    // Adds what a later part of the same input holds.
    void add(const input_tally &later);
};

// The warnings, each given once for each input.
enum class warning_kind { fullwidth_katakana, count };

// A data error or a warning of a chunk: its record number, and the text.
struct message {
    uint64_t line;
    std::string what;
    bool warning = false;
    warning_kind kind = warning_kind::count;
    bool ends = false;  // ends the formatting of its input: shown whatever the cap
};

// What a worker hands over for one chunk.
struct tally {
    value_counts counts;
    std::vector<message> messages;  // the first --messages errors, and the first warning of each kind
    std::vector<field_tally> fields;  // one for each chosen field, or one for the values
    input_tally input;  // a chunk is of one input
};

class report {
public:
    explicit report(const options &o);

    // A worker's report: keeps its messages instead of printing them, and
    // counts every kind of katakana left, for hand_over().
    void keep_for_writer();

    void value_read(size_t bytes) { t_.counts.read++, t_.counts.bytes += bytes; }
    void more_bytes_read(size_t bytes) { t_.counts.bytes += bytes; }
    void value_written() { t_.counts.written++; }

    // A data error of record `line` of `file`.
    void error(const std::string &file, uint64_t line, const std::string &what);

    // The data error of record `line` of `file` that ends the formatting of
    // the input, `offset` bytes into it: the rest is copied unchanged (and
    // counted by copied()), and is no records when `unframed`.  Its message
    // is shown whatever the cap.
    void formatting_ends(const std::string &file, uint64_t line, uint64_t offset, bool unframed,
                         const std::string &what);

    // `bytes` of the input, `records` records, copied unchanged once its
    // formatting ended.
    void copied(uint64_t bytes, uint64_t records);

    // A warning about record `line` of `file`, printed for the first record
    // of each input that earns it; no error.
    void warning(const std::string &file, uint64_t line, warning_kind kind, const std::string &what);

    // The records from here on are those of the next input.
    void begin_input();

    // The result of field `field` (0 for whole values), for --report; `cut`:
    // the width made it shorter.
    void result(size_t field, std::string_view result, bool cut);

    // Moves what was counted into `into` and starts afresh.
    void hand_over(tally &into);

    // Adds a chunk of `file`: prints its messages under the cap (and those
    // that end an input) and adds its counts, as if its values had come
    // here.
    void take_in(const tally &chunk, const std::string &file);

    uint64_t values_read() const { return t_.counts.read; }
    uint64_t bytes_read() const { return t_.counts.bytes; }
    uint64_t errors() const { return t_.counts.errors; }

    // The count of errors not shown, and with --report the summary, on
    // standard error; `conv` shows the katakana in UTF-8.
    void print(converter &conv) const;

private:
    // Whether the error numbered `error` (from 1) is reported, under --messages.
    bool message_shown(uint64_t error) const;
    bool shows(bool ends) const;
    void add_error(const std::string &file, uint64_t line, const std::string &what, bool ends);
    void count_sequence(field_tally &f, std::string_view key);
    void print_inputs(const char *unit) const;
    void print_field(const field_tally &f, const char *indent, converter &conv) const;

    const options &o_;
    const encoding_form &enc_;
    tally t_;
    uint64_t shown_ = 0;  // errors printed, or kept for the writer in this chunk
    std::vector<std::pair<std::string, input_tally>> inputs_;  // the writer's, by name, in order
    bool next_input_ = true;  // the next chunk taken in begins an input
    bool kept_ = false;
    bool warned_[static_cast<size_t>(warning_kind::count)] = {};  // in this input, or this chunk when kept
};
