#include "standin/module_faults.h"

#include <atomic>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace standin {
namespace {

std::atomic<module_phase> phase{module_phase::none};
std::atomic<const uint8_t *> span_begin{nullptr};
std::atomic<const uint8_t *> span_end{nullptr};
// Set while this thread is in a call of the module's format routine.
thread_local bool calling_module = false;
// Set by the first thread whose fault is the module's: where workers on many
// threads run the same damaged code and fault at once, the line is written
// once, and the other threads wait for the end.
std::atomic<bool> fault_taken{false};

// The pieces of the line, made before any fault can come.
std::string line_head;  // "kanafmt: the module NAME faulted with "
std::string line_tail;  // "; 'kanafmt --about NAME' checks it\n"
int fault_status = 1;

struct named_fault {
    int64_t code;
    const char *name;
};
// Searched by exact code. The exception codes are listed on both systems, so a Windows status can
// be named on Linux too. They are positive here: 0xC0000005 is 3221225477, and the same bits held
// as a negative 32-bit number do not match.
constexpr named_fault FAULTS[] = {
#if !defined(_WIN32)
    {SIGSEGV, "SIGSEGV (a segmentation fault)"},
    {SIGBUS, "SIGBUS (a bus error)"},
    {SIGILL, "SIGILL (an illegal instruction)"},
    {SIGFPE, "SIGFPE (an arithmetic fault)"},
    {SIGABRT, "SIGABRT (an abort)"},
    {SIGTRAP, "SIGTRAP (a trap)"},
    {SIGSYS, "SIGSYS (a bad system call)"},
    {SIGKILL, "SIGKILL (killed)"},
#endif
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION (an access violation)"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR (a page that could not be read)"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION (an illegal instruction)"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION (a privileged instruction)"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO (a division by zero)"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW (an integer overflow)"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED (an array bound exceeded)"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW (a stack overflow)"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION (an exception that cannot be continued)"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION (an invalid exception disposition)"},
    {0x80000001, "EXCEPTION_GUARD_PAGE (a guard page touched)"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT (a misaligned access)"},
    {0x80000003, "EXCEPTION_BREAKPOINT (a breakpoint)"},
    {0x80000004, "EXCEPTION_SINGLE_STEP (a single step)"},
    {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN (a fast fail)"},
    {0xC0000374, "STATUS_HEAP_CORRUPTION (a damaged heap)"},
    {0xC0000142, "STATUS_DLL_INIT_FAILED (a library that failed to start)"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND (a library not found)"},
    {0xC000007B, "STATUS_INVALID_IMAGE_FORMAT (a bad image)"},
};

// `code` as text into `out` (64 bytes at least) without allocating, for use
// inside a fault handler.
const char *fault_text(int64_t code, char *out)
{
    // A known code returns a constant string and leaves `out` untouched, so callers must use the
    // returned pointer, not their buffer.
    for (const named_fault &f : FAULTS)
        if (f.code == code)
            return f.name;
    const char *digits = "0123456789ABCDEF";
    char *p = out;
#if defined(_WIN32)
    std::memcpy(p, "exception 0x", 12);
    p += 12;
    for (int shift = 28; shift >= 0; shift -= 4)
        *p++ = digits[(static_cast<uint64_t>(code) >> shift) & 0xF];
#else
    std::memcpy(p, "signal ", 7);
    p += 7;
    // The digits come out lowest first and are copied back in reverse: 35 gives '5', '3', then
    // "signal 35". The do loop makes a code of 0 print one digit.
    char reversed[24];
    int n = 0;
    uint64_t v = static_cast<uint64_t>(code);
    do {
        reversed[n++] = digits[v % 10];
        v /= 10;
    } while (v != 0 && n < 20);
    while (n > 0)
        *p++ = reversed[--n];
#endif
    *p = 0;
    return out;
}

bool in_other_object(const void *at);

// The module's fault: one while it loads or unloads, while this thread is
// in a call of its format routine (a fault in a library function it called,
// memcpy with a length gone wrong, is the module's too), at an instruction
// of it, or at an address in no object at all (a jump through an address
// the module gave, its exports included).
bool modules_fault(const void *at)
{
    const module_phase p = phase.load();
    if (p != module_phase::none || calling_module)
        return true;
    const auto *a = static_cast<const uint8_t *>(at);
    const uint8_t *begin = span_begin.load();
    if (begin == nullptr)
        return false;
    return (a >= begin && a < span_end.load()) || !in_other_object(at);
}

const char *while_text(const void *at)
{
    const auto *a = static_cast<const uint8_t *>(at);
    const uint8_t *begin = span_begin.load();
    // An address within the span during the walk means the module's own code was running, so the
    // records are not named as the cause.
    if (phase.load() == module_phase::walking && begin != nullptr && a >= begin && a < span_end.load())
        return " while it ran";
    switch (phase.load()) {
    case module_phase::loading: return " while it was loaded";
    case module_phase::unloading: return " while it was unloaded";
    case module_phase::walking: return " while its records were read";
    default: return " while it ran";
    }
}

#if defined(_WIN32)

void put(HANDLE h, const char *s)
{
    DWORD written = 0;
    WriteFile(h, s, static_cast<DWORD>(std::strlen(s)), &written, nullptr);
}

bool in_other_object(const void *at)
{
    HMODULE m = nullptr;
    // The flags look the object up by an address inside it and leave its reference count alone, so
    // there is no handle to release.
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(at), &m) != 0;
}

// Nothing to note beforehand here: in_other_object asks the system at the time of the fault.
void note_objects() {}

LONG WINAPI on_exception(EXCEPTION_POINTERS *e)
{
    if (!modules_fault(e->ExceptionRecord->ExceptionAddress))
        return EXCEPTION_CONTINUE_SEARCH;
    if (fault_taken.exchange(true))
        Sleep(INFINITE);
    char number[64];
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    put(h, line_head.c_str());
    put(h, fault_text(e->ExceptionRecord->ExceptionCode, number));
    put(h, while_text(e->ExceptionRecord->ExceptionAddress));
    put(h, line_tail.c_str());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(fault_status));
    return EXCEPTION_CONTINUE_SEARCH;
}

void install()
{
    SetUnhandledExceptionFilter(on_exception);
}

#else

void put(const char *s)
{
    size_t n = std::strlen(s);
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. On an
        // error it gives up, as there is nowhere else to report to.
        const ssize_t w = write(STDERR_FILENO, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The spans of the objects loaded when the module was, noted beforehand: a
// signal handler may not walk the loader's list.
struct span {
    uintptr_t begin;
    uintptr_t end;
};
span objects[256];
std::atomic<int> object_count{0};

void note_objects()
{
    // The count is 0 while the list is rebuilt and is stored again once the list is complete. A
    // handler running in between sees no list, which in_other_object answers with true, instead of
    // half-written spans.
    object_count.store(0);
    // Static so that the lambda can use it without a capture: dl_iterate_phdr takes a plain
    // function pointer.
    static int n;
    n = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            for (int i = 0; i < info->dlpi_phnum && n < 256; i++) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD)
                    objects[n++] = {info->dlpi_addr + segment.p_vaddr,
                                    info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
            }
            return 0;
        },
        nullptr);
    object_count.store(n);
}

bool in_other_object(const void *at)
{
    const auto a = reinterpret_cast<uintptr_t>(at);
    const int n = object_count.load();
    for (int i = 0; i < n; i++)
        if (a >= objects[i].begin && a < objects[i].end)
            return true;
    // With no list (more objects than it holds), every address is one's.
    return n == 0 || n == 256;
}

void on_signal(int signal, siginfo_t *, void *context)
{
    const void *at = nullptr;
#if defined(__x86_64__)
    at = reinterpret_cast<const void *>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    if (!modules_fault(at)) {
        // Not the module's: the fault ends the program as it would have.
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    if (fault_taken.exchange(true))
        for (;;)
            pause();
    char number[64];
    put(line_head.c_str());
    put(fault_text(signal, number));
    put(while_text(at));
    put(line_tail.c_str());
    _exit(fault_status);
}

void install()
{
    // A stack of its own, for a fault that is a stack overflow.
    alignas(16) static char stack[1 << 16];
    // The alternate stack serves the thread that calls install; static storage keeps it valid
    // after install returns.
    stack_t s{};
    s.ss_sp = stack;
    s.ss_size = sizeof stack;
    sigaltstack(&s, nullptr);
    struct sigaction a{};
    a.sa_sigaction = on_signal;
    a.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&a.sa_mask);
    for (int signal : SIGNALS)
        sigaction(signal, &a, nullptr);
}

#endif

}  // namespace

// exchange sets the new phase and returns the old one, so scopes nest: unloading inside walking
// goes back to walking.
module_phase_scope::module_phase_scope(module_phase p) : before_(phase.exchange(p)) {}

module_phase_scope::~module_phase_scope()
{
    phase.store(before_);
}

module_call_scope::module_call_scope() : before_(calling_module)
{
    calling_module = true;
}

module_call_scope::~module_call_scope()
{
    calling_module = before_;
}

void set_module_span(const uint8_t *begin, const uint8_t *end)
{
    // The end is stored first, so that it is in place by the time a non-null begin makes readers
    // compare against it.
    span_end.store(end);
    span_begin.store(begin);
    if (begin != nullptr)
        note_objects();
}

void end_on_module_fault(const std::string &program, const std::string &name, int status)
{
    line_head = program + ": the module " + name + " faulted with ";
    line_tail = "; '" + program + " --about " + name + "' checks it\n";
    fault_status = status;
    // Installed last, so that the handler finds the strings and the status complete.
    install();
}

std::string fault_name(int64_t signal_or_code)
{
    // The result may point into `number`; the conversion to std::string copies it before the
    // buffer is gone.
    char number[64];
    return fault_text(signal_or_code, number);
}

}  // namespace standin
