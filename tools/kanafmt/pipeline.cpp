#include "tools/kanafmt/pipeline.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "standin/standin_module.h"
#include "tools/kanafmt/csv.h"
#include "tools/kanafmt/encoding.h"
#include "tools/kanafmt/encoding_form.h"
#include "tools/kanafmt/fields.h"
#include "tools/kanafmt/formatter.h"
#include "tools/kanafmt/output.h"
#include "tools/kanafmt/progress.h"
#include "tools/kanafmt/record_reader.h"
#include "tools/kanafmt/terminal.h"
#include "tools/kanafmt/variable_records.h"

namespace {

// The input is cut into chunks of whole records of about this size.
constexpr size_t CHUNK_BYTES = 32 << 10;

}  // namespace

std::unique_ptr<record_splitter> make_record_splitter(const input_settings &s)
{
    if (s.framed)
        return make_variable_splitter(s.form);
    if (s.columns.separator != 0)
        return make_csv_splitter(s.columns.separator);
    if (s.record_length > 0)
        return make_fixed_splitter(static_cast<size_t>(s.record_length));
    return make_line_splitter();
}

std::string encoding_warning(const input_settings &s, const std::string &name, record_reader &reader,
                             converter &conv)
{
    const std::string_view head = reader.head(UTF8_LOOK);
    const bool whole = head.size() < UTF8_LOOK;
    if (!s.utf8)
        return looks_like_utf8(head, whole) ? "kanafmt: " + shown_name(name) + ": looks like UTF-8; use --utf8\n"
                                            : std::string();
    // A character cut by the end of the head is no fault of the input.
    std::string_view text = head;
    if (!whole)
        text.remove_suffix(cut_character(s.encoding->encoding, head));
    std::string decoded;
    if (is_utf8_head(head, whole) || conv.to_utf8(text, decoded) > 0)
        return {};
    return "kanafmt: " + shown_name(name) + ": does not look like UTF-8; without --utf8 it is read as " +
           s.encoding->name() + "\n";
}

// On one thread the worker writes to the run's output `out`; on many, to
// one of its own that the writer writes.
struct pipeline::worker {
    worker(const settings &s, standin::format_function format, output *out)
        : conv(s.value.encoding->encoding), kept(nullptr, true), rep(s.report), f(s, format, conv, out != nullptr ? *out : kept, rep)
    {
        rep.keep_for_writer();
    }

    converter conv;
    output kept;
    report rep;
    formatter f;
};

pipeline::pipeline(const settings &s, standin::format_function format, report &total, output &out, progress &bar,
                   int threads)
    : in_(s.input), settings_(s), format_(format), total_(total), out_(out), bar_(bar), inline_(threads == 1),
      slots_(inline_ ? 1 : 2 * static_cast<size_t>(threads) + 2),
      budget_(slots_.size() * CHUNK_BYTES + in_.max_record)
{
    for (int i = 0; i < threads; i++)
        workers_.push_back(std::make_unique<worker>(settings_, format, inline_ ? &out : nullptr));
    reader_conv_ = std::make_unique<converter>(in_.encoding->encoding);
}

pipeline::~pipeline() = default;

bool pipeline::ready(std::string &why) const
{
    for (const auto &w : workers_)
        if (!w->conv.ready()) {
            why = w->conv.error();
            return false;
        }
    if (!reader_conv_->ready()) {
        why = reader_conv_->error();
        return false;
    }
    return true;
}

bool pipeline::run()
{
    std::vector<std::thread> workers;
    std::thread writer;
    if (!inline_) {
        for (auto &w : workers_)
            workers.emplace_back([this, &w] { work(*w); });
        writer = std::thread([this] { write(); });
    }
    bool failed = false;
    for (size_t i = 0; i < in_.files->size() && !stop_; i++)
        failed |= read(i);
    if (inline_)
        return failed;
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
    // time through however many threads there are.  On one thread the one
    // slot is always free again here.
    if (submitted_ - written_ == slots_.size() || over_budget())
        slot_free_.wait(lock, [this] { return (free_slots() >= batch() && !over_budget()) || stop_; });
    if (stop_)
        return nullptr;
    chunk &c = slots_[submitted_ % slots_.size()];
    c.in.reset();
    c.view = {};
    c.bytes.clear();
    c.note.clear();
    c.found.clear();
    c.records = false;
    c.header = false;
    c.first = false;
    c.line = 0;
    c.done = false;
    return &c;
}

void pipeline::submit(chunk &c)
{
    if (inline_) {
        submitted_++;
        if (!c.done && !stop_)
            format_chunk(*workers_[0], c);
        write_chunk(c);
        return;
    }
    const bool done = c.done;  // once submitted, the chunk is the worker's
    {
        std::lock_guard<std::mutex> lock(mutex_);
        submitted_++;
        in_flight_ += c.bytes.size();
        if (!done)
            work_.push_back(&c);
    }
    if (done)
        chunk_done_.notify_one();
    else
        work_ready_.notify_one();
}

// A message of the reader, in its place between the chunks.
void pipeline::note(std::string text)
{
    if (chunk *c = acquire()) {
        c->note = std::move(text);
        c->done = true;
        submit(*c);
    }
}

// Puts `bytes`, the records of chunk `c` or its piece, where the worker
// reads them: on one thread they are read before the reader reads on, on
// many they are copied (the records found lie in them by offset).
void pipeline::keep(chunk &c, std::string_view bytes)
{
    if (inline_) {
        c.view = bytes;
        return;
    }
    c.bytes.assign(bytes);
    c.view = c.bytes;
}

// Reads input `i` into chunks; true when it cannot be opened or read.  The
// one place where an input's header is read, its columns found and its
// records numbered.
bool pipeline::read(size_t i)
{
    const std::string &name = (*in_.files)[i];
    std::string not_opened;
    std::FILE *file = open_input(name, not_opened);
    if (file == nullptr) {
        note(not_opened);
        return true;
    }
    auto in = std::make_shared<input>();
    in->shown = shown_name(name);
    in->interactive = is_terminal(file);
    const std::unique_ptr<record_splitter> split = make_record_splitter(in_);
    record_reader reader(file, *split, in->interactive, in_.max_record, read_buffer_);
    if (std::string warning = encoding_warning(in_, name, reader, *reader_conv_); !warning.empty())
        note(std::move(warning));
    if (std::string warning = blocks_lookalike(in_, name, reader); !warning.empty())
        note(std::move(warning));
    // A terminal is answered a record at a time.
    const size_t chunk_bytes = in->interactive ? 1 : CHUNK_BYTES;
    record header;
    bool has_header = false;  // the first record is read: the header, or a piece over the limit
    if (in_.columns.separator != 0) {
        // One over the limit is no header but the first piece of a record,
        // which names nothing.
        has_header = in_.columns.header && reader.next(header);
        const bool names = has_header && !header.over_limit;
        columns_of_input(in_.columns, names ? header.value : std::string_view(), *reader_conv_, in->columns,
                         in->no_columns);
    }
    uint64_t line = 1;  // the number of the next record
    bool more = true;
    bool first = true;
    while (more && !stop_) {
        chunk *c = acquire();
        if (c == nullptr)
            break;
        c->in = in;
        c->first = first;
        c->line = line;
        std::string_view bytes;
        if (has_header) {
            // The header goes alone into the first chunk; one over the limit
            // is the first piece of a record.
            bytes = {header.value.data(), header.value.size() + header.end.size()};
            c->found.add(bytes, header);
            c->header = !header.over_limit;
            has_header = false;
        } else {
            more = reader.next_records(chunk_bytes, bytes, c->found);
        }
        keep(*c, bytes);
        line += c->found.numbered();
        c->records = more;
        if (!more)
            c->done = true;  // nothing was left: a slot the writer skips
        first = false;
        submit(*c);
    }
    close_input(name, file);
    if (reader.failed()) {
        note(cannot_read(name, reader.why()));
        return true;
    }
    return false;
}

void pipeline::work(worker &w)
{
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
            format_chunk(w, *c);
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

// The chunk holds whole records only (or a piece of one), so its end is an
// end of records.
void pipeline::format_chunk(worker &w, chunk &c)
{
    const input &in = *c.in;
    if (in_.columns.separator != 0)
        w.f.begin_input(in.columns, in.no_columns);
    w.f.format_records(in.shown, c.line, c.found, c.view, c.header);
    if (!inline_)
        w.kept.hand_over(c.output);
    w.rep.hand_over(c.tallied);
}

// Writes the chunks in input order.
void pipeline::write()
{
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
        write_chunk(*c);
    }
}

// Writes one chunk, takes in its tallies and lets its slot go.
void pipeline::write_chunk(chunk &c)
{
    if (!out_.failed() && c.records) {
        if (c.first)
            total_.begin_input();
        total_.take_in(c.tallied, c.in->shown);
        if (!out_.write(c.output) || (c.in->interactive && !out_.flush(true)))
            stop_ = true;
        bar_.update(total_.values_read(), total_.bytes_read(), true);
    }
    if (!out_.failed() && !c.note.empty())
        std::fputs(c.note.c_str(), stderr);
    // A slot that held a long record lets go of its memory.
    const size_t input_size = c.bytes.size();
    if (c.bytes.capacity() > 4 * CHUNK_BYTES)
        std::string().swap(c.bytes);
    c.output.shrink();
    if (inline_) {
        written_++;
        return;
    }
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
