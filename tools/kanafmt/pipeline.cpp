#include "tools/kanafmt/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/formatter.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/progress.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/terminal.h"

namespace {

// The input is cut into chunks of whole records of about this size.
constexpr size_t CHUNK_BYTES = 32 << 10;

}  // namespace

bool run_one_thread(const options &o, formatter &f, report &rep, output &out, progress &bar)
{
    bool failed = false;
    const std::unique_ptr<record_splitter> split = make_record_splitter(o);
    for (const std::string &name : o.files) {
        std::string why;
        std::FILE *file = open_input(name, why);
        if (file == nullptr) {
            std::fputs(why.c_str(), stderr);
            failed = true;
            continue;
        }
        const std::string shown = shown_name(name);
        const bool interactive = is_terminal(file);
        record_reader reader(file, *split, interactive, static_cast<size_t>(o.max_record));
        rep.begin_input();
        std::fputs(utf8_lookalike(o, name, reader).c_str(), stderr);
        record r;
        bool more = reader.next(r);
        if (o.separator != 0) {
            std::vector<size_t> columns;
            std::string no_columns;
            columns_of_input(o, more && o.header && !r.over_limit ? r.value : std::string_view(), columns,
                             no_columns);
            f.begin_input(columns, no_columns);
        }
        uint64_t line = 0;
        for (; more; more = reader.next(r)) {
            // The pieces of a record over the limit are one record.
            if (!r.over_limit || r.first_piece)
                line++;
            if (line == 1 && o.header && !r.over_limit)
                f.header_record(shown, line, r);
            else
                f.format_record(shown, line, r);
            bar.update(rep.values_read(), rep.bytes_read());
            if (interactive)
                out.flush(true);
            if (out.failed())
                break;
        }
        if (reader.failed()) {
            std::fputs(cannot_read(name, reader.why()).c_str(), stderr);
            failed = true;
        }
        close_input(name, file);
        if (out.failed())
            break;
    }
    return failed;
}

pipeline::pipeline(const options &o, standin::format_function format, report &total, output &out,
                   progress &bar, int threads)
    : o_(o), format_(format), total_(total), out_(out), bar_(bar),
      slots_(2 * static_cast<size_t>(threads) + 2),
      budget_(slots_.size() * CHUNK_BYTES + static_cast<size_t>(o.max_record))
{
    for (int i = 0; i < threads; i++)
        converters_.push_back(std::make_unique<converter>(o.enc));
}

pipeline::~pipeline() = default;

bool pipeline::ready(std::string &why) const
{
    for (const auto &c : converters_)
        if (!c->ready()) {
            why = c->error();
            return false;
        }
    return true;
}

bool pipeline::run()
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

// Under the lock.
size_t pipeline::free_slots() const
{
    return slots_.size() - static_cast<size_t>(submitted_ - written_);
}

// Under the lock.
bool pipeline::over_budget() const
{
    return in_flight_ > budget_;
}

size_t pipeline::batch() const
{
    return std::max<size_t>(1, slots_.size() / 4);
}

// Waits for a free slot; nullptr when the writer has stopped.
pipeline::chunk *pipeline::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // When the ring is full, wait for a batch of slots, so that the reader
    // and the writer do not wake each other for every chunk.  A chunk may be
    // one record as long as the limit, so wait too while the chunks in
    // flight hold more than the budget, which lets a few such records at a
    // time through however many threads there are.
    if (submitted_ - written_ == slots_.size() || over_budget())
        slot_free_.wait(lock, [this] { return (free_slots() >= batch() && !over_budget()) || stop_; });
    if (stop_)
        return nullptr;
    chunk &c = slots_[submitted_ % slots_.size()];
    c.input.clear();
    c.note.clear();
    c.piece = {};
    c.records = false;
    c.header = false;
    c.first = false;
    c.done = false;
    return &c;
}

void pipeline::submit(chunk &c)
{
    const bool done = c.done;  // once submitted, the chunk is the worker's
    {
        std::lock_guard<std::mutex> lock(mutex_);
        submitted_++;
        in_flight_ += c.input.size();
        if (!done)
            work_.push_back(&c);
    }
    if (done)
        chunk_done_.notify_one();
    else
        work_ready_.notify_one();
}

// A message of the reader, in its place between the chunks.
void pipeline::note(size_t file, std::string text)
{
    if (chunk *c = acquire()) {
        c->file = file;
        c->note = std::move(text);
        c->done = true;
        submit(*c);
    }
}

// Reads input `i` into chunks; true when it cannot be opened or read.
bool pipeline::read(size_t i)
{
    const std::string &name = o_.files[i];
    std::string not_opened;
    std::FILE *file = open_input(name, not_opened);
    if (file == nullptr) {
        note(i, not_opened);
        return true;
    }
    const std::unique_ptr<record_splitter> split = make_record_splitter(o_);
    record_reader reader(file, *split, false, static_cast<size_t>(o_.max_record));
    if (std::string warning = utf8_lookalike(o_, name, reader); !warning.empty())
        note(i, std::move(warning));
    bool more = true;
    bool first = true;
    std::vector<size_t> columns;
    std::string why;
    while (more && !stop_) {
        chunk *c = acquire();
        if (c == nullptr)
            break;
        if (first && o_.separator != 0) {
            // The header goes alone into the first chunk; the columns it
            // names go with every chunk.  One over the limit is no header
            // but the first piece of a record, which names nothing.
            record r;
            const bool got = o_.header && reader.next(r);
            c->header = got && !r.over_limit;
            columns_of_input(o_, c->header ? r.value : std::string_view(), columns, why);
            if (got)
                move_into(c->input, r);
            if (got && !c->header)
                c->piece = r;
        }
        c->columns = columns;
        c->no_columns = why;
        more = !c->input.empty() || reader.next_records(c->input, CHUNK_BYTES, c->piece);
        c->records = more;
        if (!more)
            c->done = true;  // nothing was left: a slot the writer skips
        c->file = i;
        c->first = first;
        first = false;
        submit(*c);
    }
    close_input(name, file);
    if (reader.failed()) {
        note(i, cannot_read(name, reader.why()));
        return true;
    }
    return false;
}

void pipeline::work(converter &conv)
{
    standin::set_dbcs(o_.dbcs ? 1 : 0);
    standin::set_dbcs_type(dbcs_type_of(o_.enc));
    output out(nullptr, true);
    report rep(o_);
    rep.keep_for_writer();
    formatter f(o_, format_, conv, out, rep);
    const std::unique_ptr<record_splitter> split = make_record_splitter(o_);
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
            format_chunk(*split, f, out, rep, *c);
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

// The chunk holds whole records only, so its end is an end of records.
void pipeline::format_chunk(record_splitter &split, formatter &f, output &out, report &rep, chunk &c)
{
    const std::string shown = shown_name(o_.files[c.file]);
    if (o_.separator != 0)
        f.begin_input(c.columns, c.no_columns);
    if (c.piece.over_limit) {
        f.format_record(shown, 1, c.piece);
    } else {
        std::string_view rest = c.input;
        uint64_t line = 0;
        record r;
        while (const size_t n = split.find(rest, true, r)) {
            if (++line == 1 && c.header)
                f.header_record(shown, line, r);
            else
                f.format_record(shown, line, r);
            rest.remove_prefix(n);
        }
    }
    out.hand_over(c.output);
    rep.hand_over(c.tallied);
}

// Writes the chunks in input order, and takes in their tallies.
void pipeline::write()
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
        if (!out_.failed() && c->records) {
            if (c->first) {
                base = 0;
                total_.begin_input();
            }
            total_.take_in(c->tallied, shown_name(o_.files[c->file]), base);
            base += c->tallied.counts.read;
            if (c->header)
                base++;  // a record though not a value
            if (!out_.write(c->output))
                stop_ = true;
            bar_.update(total_.values_read(), total_.bytes_read(), true);
        }
        if (!out_.failed() && !c->note.empty())
            std::fputs(c->note.c_str(), stderr);
        // A slot that held a long record lets go of its memory.
        const size_t input_size = c->input.size();
        if (c->input.capacity() > 4 * CHUNK_BYTES)
            std::string().swap(c->input);
        c->output.shrink();
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool was_over = over_budget();
            written_++;
            in_flight_ -= input_size;
            wake = free_slots() == batch() || (was_over && !over_budget()) || stop_;
        }
        if (wake)
            slot_free_.notify_one();
    }
}
