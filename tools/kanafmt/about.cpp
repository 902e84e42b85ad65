// The records are checked by their byte offsets alone, the way the host
// reads them, so that a module built with a wrong declaration shows here.
#include "tools/kanafmt/about.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "standin/file_names.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "tools/kanafmt/sha256.h"

namespace {

using standin::pointer_at;
using standin::read_at;

constexpr uint8_t UNTOUCHED = 0xA5;

// Whether `p` lies in the module that holds `anchor` (one of its exports),
// so that an address in a record is only followed when it is the module's.
bool same_module(const void *p, const void *anchor)
{
    if (p == nullptr)
        return false;
#if defined(_WIN32)
    HMODULE a = nullptr;
    HMODULE b = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(flags, static_cast<LPCSTR>(p), &a) != 0 &&
           GetModuleHandleExA(flags, static_cast<LPCSTR>(anchor), &b) != 0 && a == b;
#else
    Dl_info a{};
    Dl_info b{};
    return dladdr(p, &a) != 0 && dladdr(anchor, &b) != 0 && a.dli_fbase == b.dli_fbase;
#endif
}

bool all_of(std::string_view s, const char *allowed)
{
    for (char c : s) {
        const bool digit = c >= '0' && c <= '9';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        bool ok = false;
        for (const char *a = allowed; *a != 0; a++) {
            ok = ok || (*a == '9' && digit) || (*a == 'A' && upper) || (*a == 'a' && lower) ||
                 (*a != '9' && *a != 'A' && *a != 'a' && *a == c);
        }
        if (!ok)
            return false;
    }
    return true;
}

bool printable(std::string_view s)
{
    for (char c : s)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool zero(const uint8_t *p, size_t from, size_t to)
{
    for (size_t i = from; i < to; i++)
        if (p[i] != 0)
            return false;
    return true;
}

// A text field of `width` bytes: the text, NUL-terminated, zero-filled.
std::string_view field_text(const uint8_t *p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n] != 0)
        n++;
    return {reinterpret_cast<const char *>(p), n};
}

// Matches `s` against a pattern: '9' a digit, 'A' a capital, 'a' a small
// letter, '_' a blank or a digit, anything else itself.
bool shaped(std::string_view s, std::string_view pattern)
{
    if (s.size() != pattern.size())
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        switch (pattern[i]) {
        case '9': if (c < '0' || c > '9') return false; break;
        case 'A': if (c < 'A' || c > 'Z') return false; break;
        case 'a': if (c < 'a' || c > 'z') return false; break;
        case '_': if (c != ' ' && (c < '0' || c > '9')) return false; break;
        default: if (c != pattern[i]) return false;
        }
    }
    return true;
}

class checker {
public:
    checker(std::FILE *out, const void *anchor) : out_(out), anchor_(anchor) {}

    bool check(bool ok, const std::string &what)
    {
        checks_++;
        if (!ok)
            faults_.push_back(what);
        return ok;
    }

    // A text the module points at: followed only when the address is the
    // module's own, and read up to 256 bytes.
    std::string_view text(const uint8_t *p, const std::string &what)
    {
        if (!check(same_module(p, anchor_), what + ": the address is not in the module"))
            return {};
        size_t n = 0;
        while (n < 256 && p[n] != 0)
            n++;
        check(n < 256, what + ": no NUL within 256 bytes");
        return {reinterpret_cast<const char *>(p), n};
    }

    bool in_module(const void *p) const { return same_module(p, anchor_); }
    int checks() const { return checks_; }
    int faults() const { return static_cast<int>(faults_.size()); }

    // The failed checks, one line each, after the module's identity.
    void print_faults() const
    {
        for (const std::string &f : faults_)
            std::fprintf(out_, "FAULT           %s\n", f.c_str());
    }

private:
    std::FILE *out_;
    const void *anchor_;
    int checks_ = 0;
    std::vector<std::string> faults_;
};

std::string str(std::string_view s) { return std::string(s); }

// One $KANA call for a quick proof that the routine works in an encoding.
bool formats(standin::format_function format, int32_t dbcs_type, std::string_view in,
             std::string_view expected)
{
    standin::set_dbcs(1);
    standin::set_dbcs_type(dbcs_type);
    uint8_t field[16];
    std::memset(field, UNTOUCHED, sizeof field);
    int32_t length = -1;
    const int32_t returned = standin::call_format(format, 10, in.data(), static_cast<int32_t>(in.size()),
                                                  field, 10, &length);
    standin::set_dbcs_type(0);
    std::string want(expected);
    want.resize(10, ' ');
    return returned == 0 && length == static_cast<int32_t>(expected.size()) &&
           std::memcmp(field, want.data(), 10) == 0 && field[10] == UNTOUCHED;
}

// The module file itself: its size and SHA-256, and the digest that a
// SHA256SUMS file beside it (as the release package carries) gives for it.
struct file_facts {
    bool read = false;
    unsigned long long size = 0;
    std::string sha256;
    std::string sums_path;    // the SHA256SUMS beside the module, when there is one
    std::string sums_digest;  // its digest for the module, empty when it lists none
};

#if defined(_WIN32)
constexpr const char *SEPARATORS = "\\/";
#else
constexpr const char *SEPARATORS = "/";
#endif

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b)
{
#if defined(_WIN32)
    // File names on Windows are the same in either case.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
#else
    return a == b;
#endif
}

// The digest that the lines of `sums` ("<64 hex digits>  <name>", or with
// '*' before the name for a binary file) give for `name`, in small
// letters; empty when no line names it.
std::string listed_digest(std::FILE *sums, std::string_view name)
{
    char line[4096];
    while (std::fgets(line, sizeof line, sums) != nullptr) {
        std::string_view l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.remove_suffix(1);
        if (l.size() < 66 || l[64] != ' ' || (l[65] != ' ' && l[65] != '*') || !same_name(l.substr(66), name))
            continue;
        std::string digest;
        for (char c : l.substr(0, 64))
            digest += lower(c);
        return digest;
    }
    return {};
}

file_facts facts_of(const std::string &path)
{
    file_facts facts;
    if (std::FILE *f = standin::open_file(path, "rb")) {
        sha256 h;
        std::vector<char> buffer(1 << 16);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
            h.update(buffer.data(), n);
            facts.size += n;
        }
        facts.read = std::ferror(f) == 0;
        facts.sha256 = h.hex();
        std::fclose(f);
    }
    if (!facts.read)
        return facts;
    const size_t slash = path.find_last_of(SEPARATORS);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::FILE *sums = standin::open_file(folder + "SHA256SUMS", "rb")) {
        facts.sums_path = folder + "SHA256SUMS";
        facts.sums_digest = listed_digest(sums, name);
        std::fclose(sums);
    }
    return facts;
}

bool sums_differ(const file_facts &facts)
{
    return !facts.sums_digest.empty() && facts.sums_digest != facts.sha256;
}

void print_sums_fault(std::FILE *out, const file_facts &facts)
{
    if (sums_differ(facts))
        std::fprintf(out, "FAULT           the file's SHA-256 differs from the one %s gives for it: "
                          "it is not the file that list was made for\n", facts.sums_path.c_str());
}

// The file's lines, first in the report.
void print_file(std::FILE *out, const std::string &path, const file_facts &facts)
{
    std::fprintf(out, "module          %s\n", path.c_str());
    if (!facts.read)
        return;
    std::fprintf(out, "size            %llu bytes\n", facts.size);
    std::fprintf(out, "SHA-256         %s\n", facts.sha256.c_str());
    if (facts.sums_path.empty())
        std::fprintf(out, "SHA256SUMS      none beside the module\n");
    else if (facts.sums_digest.empty())
        std::fprintf(out, "SHA256SUMS      %s has no line for this file\n", facts.sums_path.c_str());
    else if (sums_differ(facts))
        std::fprintf(out, "SHA256SUMS      DIFFERS: %s gives %s\n", facts.sums_path.c_str(),
                     facts.sums_digest.c_str());
    else
        std::fprintf(out, "SHA256SUMS      matches the line in %s\n", facts.sums_path.c_str());
}

}  // namespace

int about_module(const std::string &path, std::FILE *out)
{
    const file_facts facts = facts_of(path);
    standin::module m;
    if (!m.load(path)) {
        print_file(out, path, facts);
        print_sums_fault(out, facts);
        std::fprintf(out, "FAULT           %s\n", m.error().c_str());
        std::fprintf(out, "verdict         NOT SOUND: the module does not load\n");
        return 1;
    }
    checker c(out, reinterpret_cast<const void *>(m.mcn_main));

    // tkvercn1 works before mcn_main and writes exactly 208 bytes.
    uint8_t version_copy[standin::VERSION_RECORD_SIZE + 16];
    std::memset(version_copy, UNTOUCHED, sizeof version_copy);
    c.check(m.tkvercn1(version_copy) == 0, "tkvercn1 does not return 0");
    c.check(version_copy[standin::VERSION_RECORD_SIZE] == UNTOUCHED &&
                version_copy[sizeof version_copy - 1] == UNTOUCHED,
            "tkvercn1 writes past the 208 bytes of the version record");

    standin::host host;
    standin::settings() = {};
    const auto *image = static_cast<const uint8_t *>(m.mcn_main(host.context(), 0));
    if (!c.check(c.in_module(image), "mcn_main does not return the address of a block in the module")) {
        print_file(out, path, facts);
        print_sums_fault(out, facts);
        c.print_faults();
        std::fprintf(out, "verdict         NOT SOUND: no image information block\n");
        return 1;
    }
    c.check(host.calls().empty(), "mcn_main calls the host");
    c.check(m.mcn_main(host.context(), 1) == image, "a second mcn_main returns another block");

    // The image information block.
    static constexpr char MARKER[] = "XQM_Image_Information=";
    c.check(std::memcmp(image, MARKER, sizeof MARKER) == 0 && zero(image, sizeof MARKER, 24),
            "image information: the marker at 0 is not \"XQM_Image_Information=\"");
    c.check(read_at<uint32_t>(image, 24) == 0xB0BDEBED, "image information: 24 is not 0xB0BDEBED");
    c.check(read_at<uint32_t>(image, 28) == 8, "image information: 28 is not 8");
    const std::string_view version = field_text(image + 32, 6);
    c.check(shaped(version, "9.99") && zero(image, 36, 38),
            "image information: the version at 32 is not a digit, a point and two digits");
    const std::string_view release = field_text(image + 38, 20);
    c.check(release.size() == 16 && all_of(release, "9A.") && zero(image, 54, 58),
            "image information: the release identifier at 38 is not 16 digits, capitals and points");
    const std::string_view date = field_text(image + 58, 30);
    c.check(shaped(date, "Aaa _9 9999") && zero(image, 69, 88),
            "image information: the build date at 58 is not \"Mon dd yyyy\"");
    c.check(pointer_at(image, standin::IMAGE_DESCRIPTOR_LIST) == image + standin::IMAGE_DESCRIPTORS,
            "image information: the descriptor list address at 88 is not the block's offset 112");
    const std::string_view notice =
        c.text(pointer_at(image, standin::IMAGE_LEGAL_NOTICE), "the legal notice at 96");
    c.check(!notice.empty() && printable(notice),
            "the legal notice is not one line of printable text");
    c.check(std::memcmp(image + 104, "001\0\0\0\0\0", 8) == 0,
            "image information: 104 is not \"001\" NUL-filled");
    const uint8_t *descriptor = pointer_at(image, standin::IMAGE_DESCRIPTORS);
    c.check(pointer_at(image, standin::IMAGE_DESCRIPTORS + 8) == nullptr,
            "image information: the descriptor list does not end after one descriptor");
    c.check(std::memcmp(image + standin::IMAGE_VERSION_RECORD, version_copy,
                        standin::VERSION_RECORD_SIZE) == 0,
            "the version record in the block differs from the copy tkvercn1 makes");

    // The module descriptor.
    std::string_view name;
    standin::catalogue_function catalogue = nullptr;
    if (c.check(c.in_module(descriptor), "the descriptor address at 112 is not in the module")) {
        c.check(std::memcmp(descriptor, "\x00\x00\xFF\xFF", 4) == 0, "descriptor: 0 is not 00 00 FF FF");
        c.check(read_at<uint32_t>(descriptor, 4) == 1024 && read_at<uint32_t>(descriptor, 8) == 1024,
                "descriptor: 4 and 8 are not 1024");
        name = {reinterpret_cast<const char *>(descriptor + standin::DESCRIPTOR_NAME), 8};
        c.check(name == "drelmox ", "descriptor: the name at 12 is not \"drelmox \"");
        c.check(read_at<uint32_t>(descriptor, 20) == 0, "descriptor: 20 is not zero");
        catalogue = read_at<standin::catalogue_function>(descriptor, standin::DESCRIPTOR_CATALOGUE);
        c.check(c.in_module(reinterpret_cast<const void *>(catalogue)),
                "descriptor: the catalogue address at 24 is not in the module");
        c.check(read_at<uint32_t>(descriptor, 32) == 1 && read_at<uint32_t>(descriptor, 36) == 9683,
                "descriptor: 32 is not 1 or 36 is not 9683");
    }

    // The version record.
    const uint8_t *record = image + standin::IMAGE_VERSION_RECORD;
    auto slot_text = [&](int slot) {
        return c.text(pointer_at(record, 8 * static_cast<size_t>(slot)),
                      "version record slot " + std::to_string(slot));
    };
    const std::string_view release18 = slot_text(0);
    c.check(release18.size() == 18 && all_of(release18, "9A."),
            "version record: the release identifier is not 18 digits, capitals and points");
    const std::string_view tag = slot_text(1);
    const size_t slash = tag.find('/');
    c.check(tag.size() == 14 && slash != 0 && slash != std::string_view::npos && slash != 13 &&
                all_of(tag.substr(0, slash), "9a-") && all_of(tag.substr(slash + 1), "9a-"),
            "version record: the build tag is not 14 characters in two parts joined by \"/\"");
    const uint64_t build_time = read_at<uint64_t>(record, 24);
    const struct { int slot; const char *text; } fixed[] = {
        {2, ""}, {4, "base"}, {6, "fnc"}, {8, ""}, {9, "version"}, {10, "::"}, {11, ""},
        {12, "XQM_VERSION_HOTFIX_NUMBER=                                       "},
        {14, "DUREZA_IMAGE_DESCRIPTION=                                        "},
    };
    for (const auto &f : fixed)
        c.check(slot_text(f.slot) == f.text, "version record: slot " + std::to_string(f.slot) +
                                                 " is not \"" + f.text + "\"");
    c.check(pointer_at(record, 16) != pointer_at(record, 64) &&
                pointer_at(record, 16) != pointer_at(record, 88) &&
                pointer_at(record, 64) != pointer_at(record, 88),
            "version record: the three empty texts are not separate");
    const std::string_view id7 = slot_text(5);
    c.check(id7.size() == 7 && all_of(id7, "9Aa"), "version record: the identifier in slot 5 is not 7 letters and digits");
    const std::string_view id19 = slot_text(7);
    c.check(id19.size() == 19 && all_of(id19, "9Aa-/"), "version record: the identifier in slot 7 is not 19 characters");
    const std::string_view id47 = slot_text(13);
    c.check(id47.size() == 47 && all_of(id47, "9Aa"), "version record: the identifier in slot 13 is not 47 letters and digits");
    const std::string_view tag5 = slot_text(15);
    c.check(tag5.size() == 5 && all_of(tag5, "9a"), "version record: the tag in slot 15 is not 5 small letters and digits");
    const std::string_view date_time = slot_text(16);
    c.check(date_time.size() == 28 && shaped(date_time.substr(0, 20), "Aaa Aaa _9 99:99:99 ") &&
                shaped(date_time.substr(date_time.size() - 5), " 9999"),
            "version record: the build date and time is not \"Day Mon dd hh:mm:ss ZZZ yyyy\"");
    c.check(zero(record, 136, standin::VERSION_RECORD_SIZE), "version record: 136 to 207 are not zero");

    // The routine catalogue, through the host's allocator.
    std::vector<std::string> routines;
    standin::format_function kana = nullptr;
    if (catalogue != nullptr && c.in_module(reinterpret_cast<const void *>(catalogue))) {
        host.clear_calls();
        for (int32_t kind : {0, 3, -1})
            c.check(catalogue(kind) == nullptr, "catalogue: kind " + std::to_string(kind) + " does not give null");
        c.check(host.calls().empty(), "catalogue: an unknown kind calls the host");
        const auto *names = static_cast<const uint8_t *>(catalogue(standin::CATALOGUE_NAMES));
        const auto *list = static_cast<const uint8_t *>(catalogue(standin::CATALOGUE_ROUTINES));
        const auto calls = host.calls();
        c.check(calls.size() == 2 && calls[0].kind == standin::call_kind::alloc &&
                    calls[0].first == 16 && calls[0].second == HOST_ALLOC_FLAGS &&
                    calls[1].kind == standin::call_kind::alloc && calls[1].first == 16 &&
                    calls[1].second == HOST_ALLOC_FLAGS,
                "catalogue: the lists are not 16-byte blocks from the host allocator with flags 0x2006");
        if (c.check(names != nullptr && list != nullptr, "catalogue: kind 1 or 2 gives null")) {
            const int32_t count = read_at<int32_t>(names, 0);
            const uint8_t *info = pointer_at(names, 8);
            c.check(count == 1, "catalogue: the name list does not count 1 routine");
            if (c.check(c.in_module(info), "catalogue: the routine information is not in the module")) {
                const std::string_view routine = field_text(info, 38);
                routines.emplace_back(routine);
                c.check(routine == "$KANA" && zero(info, routine.size(), 38),
                        "routine information: the name is not \"$KANA\" zero-filled");
                c.check(read_at<uint16_t>(info, 38) == 1 && read_at<uint16_t>(info, 40) == 200 &&
                            read_at<uint16_t>(info, 42) == 8 && zero(info, 44, 64),
                        "routine information: 38, 40, 42 are not 1, 200, 8 with zeros to 64");
            }
            kana = read_at<standin::format_function>(list, 8);
            c.check(c.in_module(reinterpret_cast<const void *>(kana)),
                    "catalogue: the routine list's entry at 8 is not in the module");
        }
    }

    // $KANA at work, once in each encoding.
    if (kana != nullptr && c.in_module(reinterpret_cast<const void *>(kana))) {
        c.check(formats(kana, 0, "\xB6\xDE\xAF\xBA\xB3", "GAXTUKOU"), "$KANA: Shift-JIS ｶﾞｯｺｳ is not GAXTUKOU");
        c.check(formats(kana, 2, "\x8E\xB7\x8E\xAC", "KYA"), "$KANA: EUC-JP ｷｬ is not KYA");
        c.check(formats(kana, 1, "\x8D\x53\x58", "SHA-"), "$KANA: EBCDIC ｼｬｰ is not SHA-");
    }

    print_file(out, path, facts);
    std::fprintf(out, "name            %s\n", str(name).c_str());
    std::fprintf(out, "version         %s\n", str(version).c_str());
    std::fprintf(out, "release         %s  %s\n", str(release).c_str(), str(release18).c_str());
    std::fprintf(out, "build date      %s  (%s, Unix time %llu)\n", str(date).c_str(),
                 str(date_time).c_str(), static_cast<unsigned long long>(build_time));
    std::fprintf(out, "build tags      %s  %s\n", str(tag).c_str(), str(tag5).c_str());
    std::fprintf(out, "build ids       %s  %s  %s\n", str(id7).c_str(), str(id19).c_str(), str(id47).c_str());
    std::fprintf(out, "legal notice    %s\n", str(notice).c_str());
    std::string list_text;
    for (const std::string &r : routines)
        list_text += (list_text.empty() ? "" : " ") + r;
    std::fprintf(out, "routines        %s\n", list_text.empty() ? "(none)" : list_text.c_str());
    print_sums_fault(out, facts);
    c.print_faults();
    if (c.faults() == 0 && !sums_differ(facts)) {
        std::fprintf(out, "verdict         sound: %d checks of the layout the host reads passed\n", c.checks());
        return 0;
    }
    if (c.faults() == 0) {
        std::fprintf(out, "verdict         NOT SOUND: the file differs from its SHA256SUMS line "
                          "(all %d checks of the layout passed)\n", c.checks());
        return 1;
    }
    std::fprintf(out, "verdict         NOT SOUND: %d of %d checks failed%s\n", c.faults(), c.checks(),
                 sums_differ(facts) ? ", and the file differs from its SHA256SUMS line" : "");
    return 1;
}
