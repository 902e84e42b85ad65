// Running the inputs through the formatter, in input order: on this thread
// alone, or over N worker threads with the same output, messages and report.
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

struct options;
class converter;
class formatter;
class progress;

// Reads every input, a record at a time, and formats it with `f`.  Returns
// true when an input could not be opened or read.
bool run_one_thread(const options &o, formatter &f, report &rep, output &out, progress &bar);

// The thread pipeline.  The main thread reads the inputs and cuts them into
// chunks of whole records (the record reader finds where they end), the
// workers split the chunks into records with the same splitter and format
// them, each with its own formatter, converter and host settings, and the writer writes them strictly in input order and
// takes their tallies into `total`.  A ring of slots bounds the chunks in
// flight, and so the memory.
class pipeline {
public:
    pipeline(const options &o, standin::format_function format, report &total, output &out, progress &bar,
             int threads);
    ~pipeline();

    // False, with the reason, when a worker's converter cannot be made.
    bool ready(std::string &why) const;

    // Runs the whole input; true when an input could not be opened or read.
    bool run();

private:
    struct chunk {
        size_t file = 0;          // index into options::files
        bool first = false;       // the first chunk of its input: records count from 1
        bool records = false;     // holds records, or a piece of one (which may be empty)
        bool header = false;      // begins with the CSV header of its input
        std::string input;        // whole records, as the record reader found them,
        record piece;             // or a piece of a record over the limit, in input
        std::vector<size_t> columns;  // CSV: the columns to format, found for the input
        std::string no_columns;   // why it has none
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
    void note(size_t file, std::string text);
    bool read(size_t file);
    void work(converter &conv);
    void format_chunk(record_splitter &split, formatter &f, output &out, report &rep, chunk &c);
    void write();

    const options &o_;
    standin::format_function format_;
    report &total_;
    output &out_;
    progress &bar_;
    std::vector<std::unique_ptr<converter>> converters_;
    std::vector<chunk> slots_;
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
