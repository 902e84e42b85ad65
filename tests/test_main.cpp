// The main of every test program.
//
// Under Wine a program that faults is handed to Wine's debugger, and then
// sometimes ends with status 0, so a crash would pass as a success.  On
// Windows every unhandled fault therefore ends the program with status 3.
#include <gtest/gtest.h>

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>

namespace {

LONG WINAPI stop_on_fault(EXCEPTION_POINTERS *e)
{
    std::fprintf(stderr, "unhandled exception %08lX at %p\n",
                 static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
                 e->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char **argv)
{
#if defined(_WIN32)
    SetUnhandledExceptionFilter(stop_on_fault);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
