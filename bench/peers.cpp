/*
 * Gives kakasi and ICU the same shape of interface, an open step followed by one call per value,
 * with stubs whose open step fails when a library is compiled out. Opening must succeed before
 * values are converted, because the later calls rely on state it leaves behind: kakasi's inside
 * the library, ICU's in the two pointers below.
 */
#include "peers.h"

#include <cstring>
#include <vector>

#if DRELMOX_HAVE_KAKASI
extern "C" {
#include <libkakasi.h>
}
#endif

#if DRELMOX_HAVE_ICU
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>
#endif

namespace peers {

#if DRELMOX_HAVE_KAKASI

bool have_kakasi() { return true; }

bool kakasi_open(std::string &error)
{
    // Static, writable arrays: the parser takes char **, and the strings stay valid after this
    // function returns. The count of 4 leaves out the closing null.
    static char program[] = "kakasi", ka[] = "-ka", in[] = "-isjis", out[] = "-osjis";
    static char *argv[] = {program, ka, in, out, nullptr};
    if (kakasi_getopt_argv(4, argv) != 0) {
        error = "kakasi_getopt_argv failed";
        return false;
    }
    return true;
}

size_t kakasi_value(char *value)
{
    char *result = kakasi_do(value);
    size_t n = result != nullptr ? std::strlen(result) : 0;
    kakasi_free(result);
    return n;
}

std::string kakasi_text(const std::string &value)
{
    // kakasi_do takes a mutable, NUL-terminated string, so the const value is copied and
    // terminated first.
    std::vector<char> copy(value.begin(), value.end());
    copy.push_back(0);
    char *result = kakasi_do(copy.data());
    std::string text = result != nullptr ? result : "";
    kakasi_free(result);
    return text;
}

#else

bool have_kakasi() { return false; }
bool kakasi_open(std::string &error)
{
    error = "kakasi is not installed (apt-get install libkakasi2-dev, then reconfigure)";
    return false;
}
size_t kakasi_value(char *) { return 0; }
std::string kakasi_text(const std::string &) { return {}; }

#endif

#if DRELMOX_HAVE_ICU

namespace {
UConverter *sjis = nullptr;
UTransliterator *transliterator = nullptr;
thread_local std::vector<UChar> wide;
}  // namespace

bool have_icu() { return true; }

bool icu_open(std::string &error)
{
    UErrorCode status = U_ZERO_ERROR;
    sjis = ucnv_open("Shift_JIS", &status);
    if (U_FAILURE(status)) {
        error = std::string("ucnv_open(Shift_JIS): ") + u_errorName(status);
        return false;
    }
    const char *rules = "Halfwidth-Fullwidth; Katakana-Latin; Any-Upper";
    // One extra unit holds the terminating zero, which the length of -1 below makes ICU look for.
    std::vector<UChar> id(std::strlen(rules) + 1);
    u_uastrcpy(id.data(), rules);
    transliterator = utrans_openU(id.data(), -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status);
    if (U_FAILURE(status)) {
        error = std::string("utrans_openU: ") + u_errorName(status);
        return false;
    }
    return true;
}

size_t icu_value(const std::string &value, std::string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    // Room for growth from kana to Latin letters: a 10-byte value gets 56 units. Both buffers only
    // grow, so `out` is usually longer than the result and the returned length marks its end.
    const size_t capacity = value.size() * 4 + 16;
    if (wide.size() < capacity)
        wide.resize(capacity);
    if (out.size() < capacity)
        out.resize(capacity);
    int32_t length = ucnv_toUChars(sjis, wide.data(), static_cast<int32_t>(capacity), value.data(),
                                   static_cast<int32_t>(value.size()), &status);
    // The range covers the whole text; the call rewrites `length` to the transliterated length,
    // which the conversion back then uses.
    int32_t limit = length;
    utrans_transUChars(transliterator, wide.data(), &length, static_cast<int32_t>(capacity), 0,
                       &limit, &status);
    int32_t n = ucnv_fromUChars(sjis, out.data(), static_cast<int32_t>(capacity), wide.data(), length,
                                &status);
    // ICU calls do nothing once `status` holds a failure, so this one test covers all three steps,
    // and a failed value returns 0.
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

#else

bool have_icu() { return false; }
bool icu_open(std::string &error)
{
    error = "ICU is not installed (apt-get install libicu-dev, then reconfigure)";
    return false;
}
size_t icu_value(const std::string &, std::string &) { return 0; }

#endif

}  // namespace peers
