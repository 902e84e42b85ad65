// The encodings kanafmt reads, and conversion between them and UTF-8.
//
// Shift-JIS is Windows code page 932 (the Shift-JIS of Windows files, where
// 5C is the backslash), EUC-JP is code page 20932; on Linux both go through
// glibc's iconv (CP932, EUC-JP), on Windows through MultiByteToWideChar and
// WideCharToMultiByte.  EBCDIC (code page 290) is only ever shown, never
// converted to: it is decoded through a table of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "support/encoding_names.h"

// Where a conversion from UTF-8 stopped.
struct utf8_fault {
    size_t offset = 0;      // byte offset of the character in the value
    char32_t character = 0; // the character (when the UTF-8 was valid)
    bool invalid = false;   // true: not valid UTF-8; false: not representable
};

// The length of the valid UTF-8 prefix of `text` (text.size() when valid).
size_t valid_utf8_prefix(std::string_view text);

// True when `head`, the first bytes of an input (all of it when `whole`),
// looks like Japanese text in UTF-8: it is valid UTF-8 (but for a character
// cut at its end when not `whole`) and holds a three-byte sequence of a
// character from U+3000 to U+9FFF or from U+FF00 to U+FFEF.  Shift-JIS
// half-width katakana may pair into valid two-byte sequences (ﾅｵﾐｷ, C5 B5
// D0 B7, does), so two-byte sequences alone never count.
bool looks_like_utf8(std::string_view head, bool whole);

// True when `head`, the first bytes of an input (all of it when `whole`),
// is valid UTF-8, but for a character cut at its end when not `whole`.
bool is_utf8_head(std::string_view head, bool whole);

// The length of the character of `e` that the end of `head` cuts: the
// bytes at its end that begin a character of Shift-JIS or EUC-JP and lack
// the bytes that complete it (a lead byte, or EUC-JP 8F and one more); 0
// when its last character is whole.
size_t cut_character(kana_encoding e, std::string_view head);

// The control characters of the UTF-8 text from byte `from` of `text` in a
// visible form, so that a line of them stays one line with the tabs it
// had: a tab as \t, a line feed as \n, every other C0 or C1 control and
// DEL as \xNN (its code).
void make_controls_visible(std::string &text, size_t from);

class converter {
public:
    explicit converter(kana_encoding e);
    ~converter();
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;

    // False when the platform cannot convert this encoding; error() says why.
    bool ready() const { return ready_; }
    const std::string &error() const { return error_; }

    // UTF-8 to the encoding (Shift-JIS and EUC-JP only).  Replaces `out`;
    // false, with the fault, when a character is invalid or has no form in
    // the encoding.
    bool from_utf8(std::string_view utf8, std::string &out, utf8_fault &fault);

    // The encoding to UTF-8, appended to `out`; a byte that is not part of a
    // valid character becomes U+FFFD.  Returns the number of such bytes.
    size_t to_utf8(std::string_view bytes, std::string &out);

    // EBCDIC: a double-byte section (shift-out 0E, the double-byte codes of
    // code page 930, shift-in 0F, or without it when the value ends first)
    // as its characters in UTF-8, appended to `out`.  False, with nothing
    // appended, when the platform has no converter for it (Windows) or the
    // section is not valid code page 930.
    bool ebcdic_section_to_utf8(std::string_view section, std::string &out);

private:
    struct platform;
    kana_encoding encoding_;
    bool ready_ = false;
    std::string error_;
    std::unique_ptr<platform> platform_;
};

// Appends the UTF-8 of `cp` to `out`.
void append_utf8(std::string &out, char32_t cp);

// The character of code page 290 byte `b`, U+FFFD for an unassigned byte;
// katakana as their half-width forms.
char32_t ebcdic_character(uint8_t b);
