// The one driver of a run: every input, on any number of threads, goes
// through it.  It reads each input, reads its header and resolves the
// --column names once, numbers the records, cuts them into chunks of whole
// records (a record over the limit is a chunk of its own a piece at a
// time), has them formatted and writes them in input order.  On one
// thread it does all of that in turn on the calling thread; on N, the
// chunks are formatted by N workers at once.  The records, their numbers,
// the output, the messages and the report are the same either way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/standin_module.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/report.h"
#include "tools/kanafmt/settings.h"

class converter;
class formatter;
class progress;

// The splitter the settings choose: lines, records of --record-length, or
// CSV and TSV records.
std::unique_ptr<record_splitter> make_record_splitter(const input_settings &s);

// How much of an input looks_like_utf8() is asked about.
constexpr size_t UTF8_LOOK = 64 << 10;

// The warning for an input whose head() looks like UTF-8 (looks_like_utf8())
// when it is read as the encoding, or with --utf8 is not UTF-8 but reads as
// the encoding without a fault; with its line end, empty when there is none.
std::string encoding_warning(const input_settings &s, const std::string &name, record_reader &reader,
                             converter &conv);

// The calling thread reads the inputs and cuts them into chunks of whole
// records: the record reader finds each record once, and the chunk carries
// them to a worker, which formats them with its own formatter and
// converter; the writer writes the chunks
// strictly in input order and takes their tallies into `total`.  With one
// thread the calling thread is the worker and the writer too, chunk by
// chunk: the chunk shows the reader's own bytes, and the worker writes to
// the output itself.  A ring of slots bounds the chunks in flight, and so
// the memory.
class pipeline {
public:
    // `s`: the settings of the run (settings_of()): the reader's, and the
    // workers'.
    pipeline(const settings &s, standin::format_function format, report &total, output &out, progress &bar,
             int threads);
    ~pipeline();

    // False, with the reason, when a worker's converter cannot be made.
    bool ready(std::string &why) const;

    // Runs the whole input; true when an input could not be opened or read.
    bool run();

private:
    // What the chunks of one input share, found once for it.
    struct input {
        std::string shown;            // its name in messages
        bool interactive = false;     // a terminal: each chunk answered at once
        std::vector<size_t> columns;  // CSV: the columns to format, from its header
        std::string no_columns;       // why it has none
    };

    // The worker's own: its formatter and what it writes and counts into.
    struct worker;

    struct chunk {
        std::shared_ptr<const input> in;
        bool first = false;       // the first chunk of its input
        bool records = false;     // holds records, or a piece of one (which may be empty)
        bool header = false;      // holds the CSV header of its input, alone
        uint64_t line = 0;        // the number of its first record in the input, from 1
        std::string_view view;    // whole records, or a piece of a record over the limit
        std::string bytes;        // what view shows, on many threads: kept for the worker
        found_records found;      // the records in view (or its piece), as the reader found them
        std::string note;         // a message of the reader, printed after the records
        bool done = false;        // formatted (or nothing to format)
        queued_bytes output;      // what the worker made of it
        tally tallied;            // and what it counted
    };

    size_t free_slots() const;
    bool over_budget() const;
    size_t batch() const;
    chunk *acquire();
    void submit(chunk &c);
    void note(std::string text);
    void keep(chunk &c, std::string_view bytes);
    bool read(size_t file);
    void work(worker &w);
    void format_chunk(worker &w, chunk &c);
    void write();
    void write_chunk(chunk &c);

    const input_settings &in_;
    const settings &settings_;
    standin::format_function format_;
    report &total_;
    output &out_;
    progress &bar_;
    bool inline_;             // one thread: the calling thread formats and writes each chunk
    std::vector<std::unique_ptr<worker>> workers_;
    std::unique_ptr<converter> reader_conv_;  // the reader's: header names and the head of an input
    std::vector<chunk> slots_;
    std::vector<char> read_buffer_;  // the record reader's, from one input to the next
    size_t budget_;           // the input bytes in flight that the reader waits beyond
    std::mutex mutex_;
    std::condition_variable slot_free_;   // the reader waits for a slot
    std::condition_variable work_ready_;  // the workers wait for a chunk
    std::condition_variable chunk_done_;  // the writer waits for the next chunk
    uint64_t submitted_ = 0;  // chunks handed to the pipeline
    std::deque<chunk *> work_;  // chunks waiting for a worker, oldest first
    uint64_t written_ = 0;    // chunks written (their slots free again)
    size_t in_flight_ = 0;    // input bytes of the chunks submitted and not yet written
    bool closed_ = false;     // the reader is done
    std::atomic<bool> stop_{false};  // the output cannot be written: read no more
};
