// kanafmt --about.  The module file is read and its headers checked here;
// the module is then loaded, called and its records checked in a child
// process (fork on Linux, a second run of kanafmt on Windows), so that a
// module that crashes the system loader or itself ends the child and not
// the report.  The child sends its report line by line as it goes, so what
// it found before a crash is already on the output.
#include "tools/kanafmt/about.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "standin/file_names.h"
#include "standin/module_faults.h"
#include "standin/module_file.h"
#include "standin/record_checks.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"
#include "standin/system_error.h"
#include "tools/kanafmt/call_watch.h"
#include "tools/kanafmt/exit_status.h"
#include "tools/kanafmt/known_answers.h"
#include "tools/kanafmt/options.h"
#include "tools/kanafmt/sha256.h"

namespace {

using standin::pointer_at;
using standin::read_at;

constexpr uint8_t UNTOUCHED = 0xA5;

// The child's lines to the parent: each begins with MARK and a letter.
//   L  a line of the report            S  the step the check is at, in words
//   R  the result: "<checks> <faults> <known answers> <wrong>" after the
//      last check, "-" when the module did not load
// Any other line is the system's own (the loader's, say) and is passed on.
constexpr char MARK = '\x1F';
constexpr char REPORT_LINE = 'L';
constexpr char STEP = 'S';
constexpr char RESULT = 'R';

// A child that has not finished after this long is ended.
constexpr auto CHILD_TIME_LIMIT = std::chrono::seconds(60);

// The known answers that differ shown as FAULT lines; the rest are counted.
constexpr int SHOWN_WRONG_ANSWERS = 20;

// What the report says where the child could not be started at all.
constexpr char NOT_STARTED[] = "kanafmt could not start its check of the module";

// Set in the environment of the child run of kanafmt on Windows.
constexpr const char *CHILD_VARIABLE = "KANAFMT_ABOUT_CHILD";

// The report's lines have a name in the first 16 columns.
std::string labelled(const char *label, const std::string &text)
{
    std::string line(label);
    line.resize(16, ' ');
    return line + text;
}

// A text from the module, printed as it stands where it is printable.
std::string shown(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

// The check in the child: sends its lines to the parent as it goes.
class child_report {
public:
    explicit child_report(std::FILE *out) : out_(out) {}

    void line(const std::string &text) { send(REPORT_LINE, text); }
    void step(const char *words) { send(STEP, words); }

    bool check(bool ok, const std::string &fault)
    {
        checks_++;
        if (!ok) {
            faults_++;
            if (holding_)
                held_.push_back(fault);
            else
                line(labelled("FAULT", fault));
        }
        return ok;
    }

    // While held, the faults found wait to be sent after the lines that
    // say what the module is.
    void hold_faults() { holding_ = true; }
    void release_faults()
    {
        holding_ = false;
        for (const std::string &f : held_)
            line(labelled("FAULT", f));
        held_.clear();
    }

    // The results of one record's table, each a check; the texts read.
    std::vector<standin::field_result> record(const standin::record_layout &layout, const uint8_t *at,
                                              const standin::module &m)
    {
        if (!check(m.contains(at, layout.size),
                   std::string(layout.name) + ": its " + std::to_string(layout.size) +
                       " bytes are not within the module"))
            return {};
        auto results = standin::check_record(layout, at, [&m](const void *p, size_t n) {
            return m.contains(p, n);
        });
        for (const auto &r : results)
            check(r.ok, r.fault);
        return results;
    }

    // One known answer: `fault` empty when it was right.
    void answer(const std::string &fault)
    {
        answers_++;
        if (fault.empty())
            return;
        if (++wrong_ <= SHOWN_WRONG_ANSWERS)
            line(labelled("FAULT", fault));
    }

    void result()
    {
        if (wrong_ > SHOWN_WRONG_ANSWERS)
            line(labelled("FAULT", std::to_string(wrong_ - SHOWN_WRONG_ANSWERS) + " more known answers differ"));
        send(RESULT, std::to_string(checks_) + " " + std::to_string(faults_) + " " + std::to_string(answers_) + " " +
                         std::to_string(wrong_));
    }

private:
    void send(char kind, const std::string &text)
    {
        std::fprintf(out_, "%c%c%s\n", MARK, kind, text.c_str());
        std::fflush(out_);
    }

    std::FILE *out_;
    int checks_ = 0;
    int faults_ = 0;
    int answers_ = 0;
    int wrong_ = 0;
    bool holding_ = false;
    std::vector<std::string> held_;
};

std::string text_of(const std::vector<standin::field_result> &results, std::string_view name)
{
    for (const auto &r : results)
        if (name == r.field->name)
            return shown(r.text);
    return {};
}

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

// The report of the known-answer check, for the watch's handler.
child_report *checking = nullptr;

// A call of the known-answer check that did not return: its FAULT line and
// the result, and the child ends.
[[noreturn]] void late_answer(const late_call &where, std::chrono::seconds limit)
{
    const known_value &v = known_values(known_set::all)[where.record];
    checking->answer(no_answer_text(v, expected_of_watched_call(), limit.count()));
    checking->result();
    checking->step("");
    std::_Exit(0);
}

// $KANA on every value of the known-answer set, each call watched.
void known_answers(standin::format_function kana, standin::host &host, child_report &r)
{
    r.step("in $KANA, on the values of its known-answer check");
    checking = &r;
    watch_module_calls(late_answer);
    hold_to_known_answers(kana, host, known_set::all, [&r](const known_value &, const std::string &fault) {
        r.answer(fault);
        return true;
    });
}

// The module's behaviour and records, checked in this process.
void check_module(standin::module &m, child_report &r)
{
    using standin::field_result;
    const auto in_module = [&m](const void *p) { return m.contains(p, 1); };

    // tkvercn1 works before mcn_main and writes exactly 208 bytes.
    r.step("in tkvercn1");
    uint8_t version_copy[standin::VERSION_RECORD_SIZE + 16];
    std::memset(version_copy, UNTOUCHED, sizeof version_copy);
    r.check(m.tkvercn1(version_copy) == 0, "tkvercn1 does not return 0");
    r.check(version_copy[standin::VERSION_RECORD_SIZE] == UNTOUCHED &&
                version_copy[sizeof version_copy - 1] == UNTOUCHED,
            "tkvercn1 writes past the 208 bytes of the version record");

    r.step("in mcn_main");
    standin::host host;
    standin::settings() = {};
    const auto *image = static_cast<const uint8_t *>(m.mcn_main(host.context(), 0));
    if (!r.check(m.contains(image, standin::IMAGE_SIZE),
                 "mcn_main does not return the address of a block in the module"))
        return;
    r.check(host.calls().empty(), "mcn_main calls the host");
    r.check(m.mcn_main(host.context(), 1) == image, "a second mcn_main returns another block");

    r.step("while its records were read");
    r.hold_faults();
    const std::vector<field_result> info = r.record(standin::IMAGE_INFORMATION, image, m);
    const uint8_t *record = image + standin::IMAGE_VERSION_RECORD;
    const std::vector<field_result> version = r.record(standin::VERSION_RECORD, record, m);
    r.check(std::memcmp(record, version_copy, standin::VERSION_RECORD_SIZE) == 0,
            "the version record in the block differs from the copy tkvercn1 makes");
    const uint8_t *descriptor = pointer_at(image, standin::IMAGE_DESCRIPTORS);
    std::vector<field_result> described;
    if (in_module(descriptor))
        described = r.record(standin::MODULE_DESCRIPTOR, descriptor, m);
    const uint64_t build_time = read_at<uint64_t>(record, offsetof(version_record, build_time));
    r.line(labelled("name", described.empty() ? std::string() : text_of(described, "name")));
    r.line(labelled("version", text_of(info, "version")));
    r.line(labelled("release", text_of(info, "release") + "  " + text_of(version, "release")));
    r.line(labelled("build date", text_of(info, "build_date") + "  (" + text_of(version, "build_date_time") +
                                      ", Unix time " + std::to_string(build_time) + ")"));
    r.line(labelled("build tags", text_of(version, "build_tag") + "  " + text_of(version, "build_tag_5")));
    r.line(labelled("build ids", text_of(version, "build_id_7") + "  " + text_of(version, "build_id_19") + "  " +
                                     text_of(version, "build_id_47")));
    r.line(labelled("legal notice", text_of(info, "legal_notice")));
    r.release_faults();

    // The routine catalogue, through the host's allocator.
    const auto catalogue = described.empty()
                               ? nullptr
                               : read_at<standin::catalogue_function>(descriptor, standin::DESCRIPTOR_CATALOGUE);
    std::string routines;
    standin::format_function kana = nullptr;
    if (catalogue != nullptr && in_module(reinterpret_cast<const void *>(catalogue))) {
        r.step("in its routine catalogue");
        host.clear_calls();
        for (int32_t kind : {0, 3, -1})
            r.check(catalogue(kind) == nullptr, "catalogue: kind " + std::to_string(kind) + " does not give null");
        r.check(host.calls().empty(), "catalogue: an unknown kind calls the host");
        const auto *names = static_cast<const uint8_t *>(catalogue(standin::CATALOGUE_NAMES));
        const auto *list = static_cast<const uint8_t *>(catalogue(standin::CATALOGUE_ROUTINES));
        const auto calls = host.calls();
        r.check(calls.size() == 2 && calls[0].kind == standin::call_kind::alloc &&
                    calls[0].first == NAME_LIST_SIZE && calls[0].second == HOST_ALLOC_FLAGS &&
                    calls[1].kind == standin::call_kind::alloc &&
                    calls[1].first == static_cast<int64_t>(standin::ROUTINE_LIST.size) &&
                    calls[1].second == HOST_ALLOC_FLAGS,
                "catalogue: the lists are not 16-byte blocks from the host allocator with flags 0x2006");
        // The lists lie in the stand-in host's memory, 16 bytes each.
        if (r.check(names != nullptr && list != nullptr, "catalogue: kind 1 or 2 gives null")) {
            const auto in_host = [&](const void *p, size_t n) { return p == names || p == list ? n <= 16 : m.contains(p, n); };
            for (const auto &f : standin::check_record(standin::NAME_LIST, names, in_host))
                r.check(f.ok, f.fault);
            for (const auto &f : standin::check_record(standin::ROUTINE_LIST, list, in_host))
                r.check(f.ok, f.fault);
            const uint8_t *routine = pointer_at(names, NAME_LIST_INFO);
            if (in_module(routine)) {
                const std::vector<field_result> about = r.record(standin::ROUTINE_INFO, routine, m);
                if (!about.empty())
                    routines = text_of(about, "name");
            }
            kana = read_at<standin::format_function>(list, ROUTINE_LIST_ENTRIES);
        }
    }
    r.line(labelled("routines", routines.empty() ? "(none)" : routines));

    // $KANA at work, once in each encoding.
    if (kana != nullptr && in_module(reinterpret_cast<const void *>(kana))) {
        r.step("in $KANA");
        r.check(formats(kana, 0, "\xB6\xDE\xAF\xBA\xB3", "GAXTUKOU"), "$KANA: Shift-JIS ｶﾞｯｺｳ is not GAXTUKOU");
        r.check(formats(kana, 2, "\x8E\xB7\x8E\xAC", "KYA"), "$KANA: EUC-JP ｷｬ is not KYA");
        r.check(formats(kana, 1, "\x8D\x53\x58", "SHA-"), "$KANA: EBCDIC ｼｬｰ is not SHA-");
        known_answers(kana, host, r);
    }
}

// The child's part: loads the module, checks it, unloads it.  Every line
// goes to `out` in the child's form.
void check_in_this_process(const std::string &path, std::FILE *out)
{
    child_report r(out);
    {
        standin::module m;
        r.step("while the system loader loaded it");
        if (!m.load(path)) {
            r.line(labelled("FAULT", m.error()));
            r.step("");
            std::fprintf(out, "%c%c-\n", MARK, RESULT);
            std::fflush(out);
            return;
        }
        check_module(m, r);
        r.result();
        r.step("while the system loader unloaded it");
    }
    r.step("");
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


// What the parent learnt from the child.
struct child_outcome {
    bool finished = false;  // the child ended of itself with a result
    bool loaded = true;     // false: the module did not load
    int checks = 0;
    int faults = 0;
    int answers = 0;  // the known answers given, and how many were wrong or late
    int wrong = 0;
    std::string step;                   // the step the child was at when it ended
    std::vector<std::string> foreign;   // lines the system wrote
    std::string ended;                  // how the child ended, when not normally ("SIGSEGV, ...")
    bool started = true;                // false: kanafmt could not start the child (ended says why)
    bool late = false;                  // it was ended for taking too long
};

// The checks that failed, in words: "3 of 65 checks failed", "2 of 9000
// known answers were wrong or late", or both.
std::string failures(const child_outcome &o)
{
    std::string words;
    if (o.faults > 0)
        words = std::to_string(o.faults) + " of " + std::to_string(o.checks) + " checks failed";
    if (o.wrong > 0)
        words += (words.empty() ? "" : ", and ") + std::to_string(o.wrong) + " of " + std::to_string(o.answers) +
                 " known answers were wrong or late";
    return words;
}

// Takes one line of the child's, printing a report line at once.
void take_line(std::string_view line, child_outcome &o, std::FILE *out)
{
    if (line.size() < 2 || line[0] != MARK) {
        if (!line.empty() && o.foreign.size() < 4)
            o.foreign.emplace_back(shown(line));
        return;
    }
    const std::string_view text = line.substr(2);
    switch (line[1]) {
    case REPORT_LINE:
        std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(out);
        break;
    case STEP:
        o.step = std::string(text);
        break;
    case RESULT:
        if (text == "-") {
            o.loaded = false;
        } else {
            o.finished = true;
            std::sscanf(std::string(text).c_str(), "%d %d %d %d", &o.checks, &o.faults, &o.answers, &o.wrong);
        }
        break;
    default:
        break;
    }
}

// Splits what the child sends into lines as it comes.
class line_splitter {
public:
    line_splitter(child_outcome &o, std::FILE *out) : o_(o), out_(out) {}
    void take(const char *data, size_t n)
    {
        pending_.append(data, n);
        size_t at;
        while ((at = pending_.find('\n')) != std::string::npos) {
            std::string_view line(pending_.data(), at);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            take_line(line, o_, out_);
            pending_.erase(0, at + 1);
        }
    }
    void finish()
    {
        if (!pending_.empty())
            take_line(pending_, o_, out_);
        pending_.clear();
    }

private:
    child_outcome &o_;
    std::FILE *out_;
    std::string pending_;
};

#if defined(_WIN32)

// A command-line argument quoted as CommandLineToArgvW and the C runtime
// read it back.
std::wstring quoted(const std::wstring &arg)
{
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, L'\\');
    return q + L"\"";
}

// In the child: an exception nothing handles ends the child at once with
// its code as the exit status (Wine's own handling would start a debugger
// and end with other codes).
LONG WINAPI child_exception(EXCEPTION_POINTERS *e)
{
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

child_outcome run_child(const std::string &path, std::FILE *out)
{
    child_outcome o;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        o.started = false;
        o.ended = std::string(NOT_STARTED) + ": no pipe: " +
                  standin::windows_error_text(GetLastError());
        return o;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring command = quoted(std::wstring(self, n)) + L" --about " + quoted(standin::to_wide(path));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION child{};
    const std::wstring variable = standin::to_wide(CHILD_VARIABLE);
    SetEnvironmentVariableW(variable.c_str(), L"1");
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &start, &child);
    const DWORD start_error = started ? 0 : GetLastError();  // before the calls below can change it
    SetEnvironmentVariableW(variable.c_str(), nullptr);
    CloseHandle(write_end);
    if (!started) {
        o.started = false;
        o.ended = std::string(NOT_STARTED) + ": " + standin::windows_error_text(start_error);
        CloseHandle(read_end);
        return o;
    }
    line_splitter lines(o, out);
    const auto deadline = std::chrono::steady_clock::now() + CHILD_TIME_LIMIT;
    char buffer[4096];
    DWORD got = 0;
    bool late = false;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
            break;  // the child has closed its end
        if (available > 0) {
            if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0)
                break;
            lines.take(buffer, got);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            TerminateProcess(child.hProcess, 1);
            break;
        }
        WaitForSingleObject(child.hProcess, 20);
    }
    lines.finish();
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    CloseHandle(read_end);
    o.late = late;
    if (late)
        o.ended = "the module did not finish within " + std::to_string(CHILD_TIME_LIMIT.count()) + " seconds";
    else if (status >= 0x80000000u)
        o.ended = "the module faulted with " + standin::fault_name(status);
    else if (status != 0 || (!o.finished && o.loaded))
        o.ended = "the check ended with exit status " + std::to_string(status);
    return o;
}

#else

child_outcome run_child(const std::string &path, std::FILE *out)
{
    child_outcome o;
    int ends[2];
    if (pipe(ends) != 0) {
        o.started = false;
        o.ended = std::string(NOT_STARTED) + ": no pipe: " + std::strerror(errno);
        return o;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        o.started = false;
        o.ended = std::string(NOT_STARTED) + ": " + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return o;
    }
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        check_in_this_process(path, stdout);
        std::fflush(stdout);
        _exit(EXIT_DONE);
    }
    close(ends[1]);
    line_splitter lines(o, out);
    const auto deadline = std::chrono::steady_clock::now() + CHILD_TIME_LIMIT;
    char buffer[4096];
    bool late = false;
    for (;;) {
        pollfd p{ends[0], POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                late = true;
                kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        lines.take(buffer, static_cast<size_t>(got));
    }
    lines.finish();
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.late = late;
    if (late)
        o.ended = "the module did not finish within " + std::to_string(CHILD_TIME_LIMIT.count()) + " seconds";
    else if (WIFSIGNALED(status))
        o.ended = "the module faulted with " + standin::fault_name(WTERMSIG(status));
    else if (WIFEXITED(status) && (WEXITSTATUS(status) != 0 || (!o.finished && o.loaded)))
        o.ended = "the check ended with exit status " + std::to_string(WEXITSTATUS(status));
    return o;
}

#endif

}  // namespace

int about_module(const std::string &path, std::FILE *out)
{
    if (const char *child = std::getenv(CHILD_VARIABLE); child != nullptr && std::strcmp(child, "1") == 0) {
#if defined(_WIN32)
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        SetUnhandledExceptionFilter(child_exception);
#endif
        check_in_this_process(path, out);
        return EXIT_DONE;
    }

    const file_facts facts = facts_of(path);
    print_file(out, path, facts);
    // The file check, before anything is loaded.
    if (const std::string fault = standin::module_file_fault(path); !fault.empty()) {
        print_sums_fault(out, facts);
        std::fprintf(out, "FAULT           cannot load %s: %s\n", path.c_str(), fault.c_str());
        std::fprintf(out, "verdict         NOT SOUND: %s\n",
                     fault == standin::NO_SUCH_FILE ? standin::NO_SUCH_FILE : "the module does not load");
        return EXIT_DATA;
    }
    std::fflush(out);
    const child_outcome o = run_child(path, out);
    print_sums_fault(out, facts);
    if (!o.started) {
        // Nothing of the module has run: no verdict on it, only on this run.
        std::fprintf(out, "FAULT           %s\n", o.ended.c_str());
        std::fprintf(out, "verdict         NOT CHECKED: %s\n", NOT_STARTED);
        return EXIT_DATA;
    }
    if (!o.ended.empty()) {
        for (const std::string &l : o.foreign)
            std::fprintf(out, "FAULT           the system said: %s\n", l.c_str());
        const std::string where = o.step.empty() ? std::string() : " " + o.step;
        std::fprintf(out, "FAULT           %s%s\n", o.ended.c_str(), where.c_str());
        const std::string failed = o.finished && o.faults + o.wrong > 0 ? ", and " + failures(o) : std::string();
        std::fprintf(out, "verdict         NOT SOUND: the module %s%s%s\n", o.late ? "did not finish" : "faulted",
                     where.empty() ? " (its check ended before it finished)" : where.c_str(), failed.c_str());
        return EXIT_DATA;
    }
    if (!o.loaded) {
        std::fprintf(out, "verdict         NOT SOUND: the module does not load\n");
        return EXIT_DATA;
    }
    if (o.faults + o.wrong == 0 && !sums_differ(facts)) {
        std::fprintf(out, "verdict         sound: %d checks of the layout the host reads and %d known answers passed\n",
                     o.checks, o.answers);
        return EXIT_DONE;
    }
    if (o.faults + o.wrong == 0) {
        std::fprintf(out, "verdict         NOT SOUND: the file differs from its SHA256SUMS line "
                          "(all %d checks of the layout and %d known answers passed)\n", o.checks, o.answers);
        return EXIT_DATA;
    }
    std::fprintf(out, "verdict         NOT SOUND: %s%s\n", failures(o).c_str(),
                 sums_differ(facts) ? ", and the file differs from its SHA256SUMS line" : "");
    return EXIT_DATA;
}
