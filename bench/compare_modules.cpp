// Compares two builds of the module value by value: every value of the six
// corpora, in double-byte mode on and off, at several widths and fields,
// formatted by each build through the stand-in host; the field's bytes, the
// result length and the host calls must be the same.  A changed scan is
// held to the module before it with:
//
//   drelmox_compare_modules BEFORE.so AFTER.so CORPUS_FOLDER
//
// Prints the values compared and the first differences; exits 1 on any.
#include <cstdio>
#include <string>
#include <vector>

#include "corpus_file.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "support/encoding_names.h"

namespace {

struct outcome {
    std::vector<uint8_t> field;
    int32_t result_length = 0;
    std::vector<int64_t> calls;  // kind and first argument of each host call
};

outcome run(standin::host &host, const standin::binding &b, const std::string &value, int32_t width,
            int32_t output_length)
{
    outcome o;
    o.field.assign(static_cast<size_t>(output_length) + 8, 0xEE);
    host.clear_calls();
    standin::call_format(b.format, width, value.data(), static_cast<int32_t>(value.size()), o.field.data(),
                         output_length, &o.result_length);
    for (const standin::call_record &c : host.calls()) {
        o.calls.push_back(static_cast<int64_t>(c.kind));
        o.calls.push_back(c.first);
    }
    return o;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: drelmox_compare_modules BEFORE.so AFTER.so CORPUS_FOLDER\n");
        return 2;
    }
    standin::host host;  // the stand-in's services answer for one host at a time
    standin::module a, b;
    if (!a.load(argv[1]) || !b.load(argv[2])) {
        std::fprintf(stderr, "drelmox_compare_modules: %s%s\n", a.error().c_str(), b.error().c_str());
        return 2;
    }
    const standin::binding ba = standin::bind(a, host.context());
    const standin::binding bb = standin::bind(b, host.context());
    if (ba.format == nullptr || bb.format == nullptr) {
        std::fprintf(stderr, "drelmox_compare_modules: no routine\n");
        return 2;
    }
    long long compared = 0;
    int differences = 0;
    for (const char *name : {"sjis", "euc-jp", "ebcdic", "sjis-mixed", "euc-jp-mixed", "ebcdic-mixed"}) {
        const std::string n = name;
        const std::string base = n.ends_with("-mixed") ? n.substr(0, n.size() - 6) : n;
        kana_encoding encoding;
        corpus c;
        std::string error;
        if (!encoding_of_option(base, &encoding) || !read_corpus(corpus_path(argv[3], n), c, error)) {
            std::fprintf(stderr, "drelmox_compare_modules: %s: %s\n", name, error.c_str());
            return 2;
        }
        standin::set_dbcs_type(dbcs_type_of(encoding));
        for (uint8_t dbcs : {uint8_t{1}, uint8_t{0}}) {
            standin::set_dbcs(dbcs);
            for (const std::string &v : c.values) {
                const auto length = static_cast<int32_t>(v.size());
                const int32_t widths[][2] = {{1, 1},          {3, 3},          {4, 4},
                                             {5, 10},         {7, 7},          {length - 1, length - 1},
                                             {length, length}, {length + 1, length + 1},
                                             {length, 64},    {20, 20},        {21, 21},
                                             {64, 64},        {64, 12},        {200, 200}};
                for (const auto &wf : widths) {
                    if (wf[0] < 0 || wf[1] < 0)
                        continue;
                    const outcome x = run(host, ba, v, wf[0], wf[1]);
                    const outcome y = run(host, bb, v, wf[0], wf[1]);
                    compared++;
                    if (x.field != y.field || x.result_length != y.result_length || x.calls != y.calls) {
                        if (differences++ < 10)
                            std::printf("%s, mode %d, width %d, field %d: value of %d bytes differs\n", name, dbcs,
                                        wf[0], wf[1], length);
                    }
                }
            }
        }
    }
    std::printf("compared %lld formattings, %d differences\n", compared, differences);
    return differences == 0 ? 0 : 1;
}
