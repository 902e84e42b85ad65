// A fault of a loaded module ends the program with one line that names the
// module, instead of a bare crash.
//
// A hardware fault (a bad address, an illegal instruction, a division by
// zero) leaves the process in a state no code can trust, so nothing is
// recovered: the handler writes its line with the one call that is safe
// there (write on Linux, WriteFile on Windows) and ends the process at once
// (_exit, TerminateProcess), without flushing buffers, running exit
// handlers or unloading the module.  What the program had written to its
// output stays written.  On Linux the handler is a signal handler for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP (a byte of code changed to
// int3), run on a stack of its own so that a stack overflow is caught too;
// on Windows it is the unhandled-exception filter.  Where threads fault at
// once, the first writes the line and the others wait for the end.
//
// The fault is the module's when it comes while the system loader loads or
// unloads the module (the module's relocations and load entry), while the
// stand-in walks its records (bind), at an instruction within the module,
// or at an address in no object (a jump through an address it gave).  Any other fault is the program's own and
// is left to end it as it would have.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

enum class module_phase { none, loading, walking, unloading };

// Marks the phase for the life of the object (module::load, bind and the
// module's unloading set it), and the one before after it.
class module_phase_scope {
public:
    explicit module_phase_scope(module_phase phase);
    ~module_phase_scope();
    module_phase_scope(const module_phase_scope &) = delete;
    module_phase_scope &operator=(const module_phase_scope &) = delete;

private:
    module_phase before_;
};

// Marks a call of the module's format routine on this thread for the life
// of the object (call_format sets it): a fault in that time is the
// module's wherever it comes, in a library function it called as well.
class module_call_scope {
public:
    module_call_scope();
    ~module_call_scope();
    module_call_scope(const module_call_scope &) = delete;
    module_call_scope &operator=(const module_call_scope &) = delete;

private:
    bool before_;
};

// The span the loaded module lies in (module::load gives it).
void set_module_span(const uint8_t *begin, const uint8_t *end);

// From now on a fault of the module ends the program with
//   <program>: the module <name> faulted with <signal or exception> while
//   it <was loaded|ran|was unloaded> (or while its records were read);
//   '<program> --about <name>' checks it
// on the standard error, and the exit status `status`.
void end_on_module_fault(const std::string &program, const std::string &name, int status);

// The name of a signal ("SIGSEGV (a segmentation fault)") or of a Windows
// exception code ("EXCEPTION_ACCESS_VIOLATION (an access violation)"); a
// number for one it does not know.
std::string fault_name(int64_t signal_or_code);

}  // namespace standin
