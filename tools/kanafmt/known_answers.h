// The known-answer check of a module: its $KANA held to kanafmt's own plain
// form of the routine (support/plain_format.h, compiled into kanafmt and so
// independent of the module file) on a set of values built in here.  The
// set holds every row of the table and every join and split the
// segmentation makes, each alone and in context, in each encoding with
// double-byte mode on and off; widths and fields that cut every kind of
// piece; mixed text of each encoding; and the value and field lengths at
// which the routine's paths change.  Each answer is compared whole: the
// field's bytes, the result length, the value returned and the setting
// queries the routine made of the host.
//
// kanafmt --about runs the whole set in its checking child; a run first
// runs a sample of it, before any input is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

// One value of the set and the call it is made in.
struct known_value {
    std::string bytes;
    kana_encoding enc;
    bool dbcs;
    int32_t width;
    int32_t field;  // the output field's length the host passes
};

// The whole set, or the sample a run checks first (every table row alone
// and in context, the mixed texts and the lengths where the paths change,
// in every encoding).
enum class known_set { all, sample };
const std::vector<known_value> &known_values(known_set which);

// What a routine gave for one value.
struct known_answer {
    std::string field;  // the field's bytes
    int32_t result_length = 0;
    int32_t returned = 0;
    uint64_t query_count = 0;      // the setting queries made
    std::vector<int32_t> queries;  // the ids asked for, in order (the first few where there are too many)
};

// The calls of the check, made through `host` on the calling thread, whose
// settings it restores.  While it lives, the host's setting service is one
// that counts the queries of this thread as well.
class known_answer_check {
public:
    explicit known_answer_check(standin::host &host);
    ~known_answer_check();
    known_answer_check(const known_answer_check &) = delete;
    known_answer_check &operator=(const known_answer_check &) = delete;

    // The plain form's answer for `v`.
    known_answer expected(const known_value &v);

    // `format`'s answer for `v`.
    known_answer given(standin::format_function format, const known_value &v);

private:
    known_answer call(const known_value &v, standin::format_function format);

    standin::host &host_;
    standin::thread_settings saved_;
    bool recording_;
    void *setting_service_;
};

// `format` held to the plain form on each value of `which` in turn, each
// call watched (call_watch.h; item i of the set is its record i):
// `answered` gets the value and the words of the difference (empty when
// the answers agree), and returns false to stop.  Returns the values tried.
size_t hold_to_known_answers(standin::format_function format, standin::host &host, known_set which,
                             const std::function<bool(const known_value &, const std::string &)> &answered);

// For the watch's handler: the answer expected of the watched call that has
// not returned.
const known_answer &expected_of_watched_call();

// A run's first check: `format` on the sample, each call watched
// (call_watch.h; item i of the sample is its record i).  Empty when every
// answer is right, else the words for the first that is not.
std::string first_check(standin::format_function format, standin::host &host);

// Whether two answers are the same in every part.
bool same_answer(const known_answer &a, const known_answer &b);

// The words for a value whose call gave no answer within `seconds`: the
// value and the answer expected.
std::string no_answer_text(const known_value &v, const known_answer &expected, long long seconds);

// The words for a difference: the value as --show shows it, with its
// encoding, mode, width and field, the answer given and the answer expected.
std::string difference_text(const known_value &v, const known_answer &expected, const known_answer &given);
