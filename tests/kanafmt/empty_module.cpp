// A library that loads but exports neither mcn_main nor tkvercn1.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int not_a_format_module() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) int not_a_format_module() { return 0; }
#endif
