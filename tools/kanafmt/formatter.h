// One value through the module: converted from UTF-8 when asked, formatted
// by $KANA at the format width, and its result (or, for --show, the value
// and its result) queued on the output; its counts and errors go to the
// report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin_module.h"

struct options;
struct record;
class converter;
class output;
class report;

class formatter {
public:
    formatter(const options &o, standin::format_function format, converter &conv, output &out,
              report &rep)
        : o_(o), format_(format), conv_(conv), out_(out), report_(rep) {}

    // Formats record `line` of `file` and queues its output: one record
    // written for every record read, errors included.
    void format_record(const std::string &file, uint64_t line, const record &r);

private:
    void value(const std::string &file, uint64_t line, std::string_view raw, std::string_view end);
    int32_t call(std::string_view input, int32_t width, std::vector<uint8_t> &field);
    bool cut_by_width(std::string_view input, int32_t width, std::string_view result);
    void write_unchanged(std::string_view raw, std::string_view end);
    void show_bytes(std::string_view bytes, bool result, std::string &out);
    static void append_hex(std::string_view bytes, std::string &out);

    const options &o_;
    standin::format_function format_;
    converter &conv_;
    output &out_;
    report &report_;
    std::vector<uint8_t> field_;
    std::vector<uint8_t> whole_;
    std::string folded_;
    std::string encoded_;
};
