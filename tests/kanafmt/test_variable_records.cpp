// The variable splitter and the block packer as the reader and the output
// use them: bytes that come a few at a time must give what they give all
// at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kanafmt/variable_records.h"

namespace {

std::string descriptor(size_t length, bool extended = false)
{
    std::string d;
    if (extended)
        d.push_back(static_cast<char>(0x80 | (length >> 24))), d.push_back(static_cast<char>(length >> 16));
    d.push_back(static_cast<char>(length >> 8));
    d.push_back(static_cast<char>(length));
    if (!extended)
        d.append(2, '\0');
    return d;
}

std::string variable_record(const std::string &data, bool data_rule = false)
{
    return descriptor(data.size() + (data_rule ? 0 : DESCRIPTOR)) + data;
}

std::string block(const std::vector<std::string> &records, bool data_rule = false, bool extended = false)
{
    std::string body;
    for (const std::string &r : records)
        body += r;
    return descriptor(body.size() + (data_rule ? 0 : DESCRIPTOR), extended) + body;
}

// What the splitter finds in `input` when the bytes come `step` at a time,
// as the reader hands them over: the value of each record, "!" and what is
// wrong before the first piece of the bytes that are no record, "+" before
// each further piece.
std::vector<std::string> split(descriptor_form form, const std::string &input, size_t step)
{
    auto s = make_variable_splitter(form);
    s->begin_input();
    std::vector<std::string> found;
    size_t start = 0;
    size_t end = 0;
    for (;;) {
        const bool last = end == input.size();
        record r;
        const size_t n = s->find(std::string_view(input).substr(start, end - start), last, r);
        if (n > 0) {
            std::string text;
            if (r.unframed && r.first_piece)
                text.append("!").append(r.fault).append("|");
            else if (r.unframed)
                text.append("+");
            text.append(r.value);
            if (!r.unframed && !r.fault.empty())
                text.append("|").append(r.fault);
            found.push_back(std::move(text));
            start += n;
            continue;
        }
        if (last)
            return found;
        end = std::min(input.size(), end + step);
    }
}

// The pieces of bytes that are no record, joined: they may come in pieces
// of any size.
std::vector<std::string> joined(std::vector<std::string> found)
{
    std::vector<std::string> out;
    for (std::string &f : found) {
        if (!f.empty() && f[0] == '+' && !out.empty())
            out.back() += f.substr(1);
        else
            out.push_back(std::move(f));
    }
    return out;
}

TEST(VariableSplitter, BytesAFewAtATimeGiveTheSameRecords)
{
    const std::string a = variable_record("ABC");
    const std::string b = variable_record("");
    const std::string c = variable_record(std::string(300, 'x'));
    struct input_case {
        const char *name;
        descriptor_form form;
        std::string bytes;
    };
    const std::vector<input_case> cases = {
        {"records", {false, false}, a + b + c},
        {"data rule", {false, true}, variable_record("ABC", true) + variable_record("", true)},
        {"blocks", {true, false}, block({a, b}) + block({c}) + block({a}, false, true)},
        {"cut inside a record", {false, false}, a + c.substr(0, 20)},
        {"cut inside a block, after a record", {true, false}, block({a, b, c}).substr(0, 4 + a.size() + b.size())},
        {"reserved bytes", {false, false}, a + "\x00\x08\x00\x07" + std::string(20, 'y')},
        {"a block not filled", {true, false}, block({a + "zz"}) + block({a})},
        {"a record past its block", {true, false}, descriptor(4 + a.size() - 1) + a + block({b})},
    };
    for (const input_case &k : cases) {
        const std::vector<std::string> whole = joined(split(k.form, k.bytes, k.bytes.size()));
        ASSERT_FALSE(whole.empty()) << k.name;
        for (size_t step = 1; step <= 7; step++)
            EXPECT_EQ(joined(split(k.form, k.bytes, step)), whole) << k.name << ", " << step << " at a time";
    }
    EXPECT_EQ(split({true, false}, block({a, b}) + block({c}), 1000),
              (std::vector<std::string>{"ABC", "", std::string(300, 'x')}));
    // Nothing of the input is lost: the records' bytes and the rest.
    const std::vector<std::string> cut = joined(split({false, false}, a + c.substr(0, 20), 3));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "ABC");
    EXPECT_EQ(cut[1].substr(cut[1].find('|') + 1), c.substr(0, 20));
}

// The packer given the records as the framer writes them, each with its
// descriptor, and a run of bytes that are no record.
TEST(BlockPacker, RecordsFillBlocksInOrder)
{
    for (const bool data_rule : {false, true}) {
        const descriptor_form form{true, data_rule};
        const std::string a = variable_record(std::string(10, 'a'), data_rule);
        const std::string b = variable_record(std::string(20, 'b'), data_rule);
        const std::string empty = variable_record("", data_rule);
        const std::string huge = variable_record(std::string(100, 'h'), data_rule);
        // A run that looks like descriptors is still copied as it is.
        const std::string run = variable_record("zz", data_rule) + "\x00\x00\xFF\xFF";
        const std::vector<std::pair<std::string, bool>> pieces = {{a, false}, {b, false},    {empty, false},
                                                                  {a, false}, {huge, false}, {b, false},
                                                                  {run, true}, {a, false}};
        // Blocks of at most 50 bytes, a record of 104 in one of its own,
        // the run as it is, and the block at hand ended before it.
        const std::string expected = block({a, b, empty}, data_rule) + block({a}, data_rule) +
                                     block({huge}, data_rule) + block({b}, data_rule) + run +
                                     block({a}, data_rule);
        block_packer p(form, 50);
        std::string out;
        for (const auto &[bytes, unframed] : pieces)
            p.take(bytes, unframed, out);
        p.finish(out);
        EXPECT_EQ(out, expected) << "data rule " << data_rule;
    }
}

TEST(BlockPacker, LongBlocksGetTheExtendedForm)
{
    const std::string r = variable_record(std::string(40000, 'x'));
    block_packer p({true, false}, 100000);
    std::string out;
    p.take(r, false, out);
    p.finish(out);
    EXPECT_EQ(out, block({r}, false, true));
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x80);
}

}  // namespace
