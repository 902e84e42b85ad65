#include "tools/kanafmt/named_fields.h"

#include <cstdio>
#include <memory>
#include <string>

#include "tools/kanafmt/options.h"
#include "tools/kanafmt/record_reader.h"

namespace {

int copybook_error(const std::string &message)
{
    std::fprintf(stderr, "kanafmt: %s\n", message.c_str());
    return EXIT_USAGE;
}

}  // namespace

int apply_copybook(options &o)
{
    if (o.copybook.empty())
        return -1;
    std::string why;
    if (o.copybook == "-")
        return copybook_error("--copybook - : the copybook is a file, standard input holds the records");
    // The reader's own message, which names the file.
    std::FILE *f = open_input(o.copybook, why);
    if (f == nullptr) {
        std::fputs(why.c_str(), stderr);
        return EXIT_USAGE;
    }
    std::string text;
    char buffer[1 << 14];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    close_input(o.copybook, f);
    if (failed)
        return copybook_error("cannot read the copybook " + o.copybook);
    auto named = std::make_shared<named_fields>();
    if (!read_copybook(o.copybook, text, o.binary_byte_too ? binary_sizes::byte_too : binary_sizes::mainframe,
                       named->cb, why))
        return copybook_error(why);
    if (!o.copybook_record.empty() && !choose_record(named->cb, o.copybook_record, why))
        return copybook_error(why);
    if (o.layout) {
        std::fputs(layout_text(named->cb).c_str(), stdout);
        return EXIT_DONE;
    }
    if (!choose_items(named->cb, o.field_names, named->chosen, why))
        return copybook_error(why);
    const int64_t length = record_length(named->cb);
    const std::string record =
        "the record " + named->cb.items[static_cast<size_t>(named->cb.record)].name + " of " + o.copybook;
    // Fixed records are of the copybook's length; a variable record is
    // held to --max-record-length as it comes.
    if (!o.rdw) {
        if (length > o.max_record)
            return copybook_error(record + " is " + std::to_string(length) +
                                  " bytes, longer than the longest record read, " + std::to_string(o.max_record) +
                                  " (--max-record-length)");
        if (o.record_length == 0)
            o.record_length = static_cast<int32_t>(length);
        else if (o.record_length < length)
            return copybook_error("--record-length " + std::to_string(o.record_length) + " is shorter than " +
                                  record + ", " + std::to_string(length) + " bytes");
    }
    // Every chosen item as it lies with every table full: its place in
    // messages and the report, and the record's fields where none moves.
    o.fields.clear();
    for (const chosen_item &c : named->chosen) {
        o.field_labels.push_back(c.label);
        o.fields.push_back({static_cast<size_t>(item_start(named->cb, c)),
                            static_cast<size_t>(named->cb.items[static_cast<size_t>(c.item)].step)});
    }
    if (!items_fixed(named->cb, named->chosen))
        o.named = std::move(named);
    return -1;
}
