// A library that another one needs (needs_dependency.cpp); the tests keep it
// out of the folders the loader searches.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int kanafmt_dependency_value() { return 1; }
#else
extern "C" __attribute__((visibility("default"))) int kanafmt_dependency_value() { return 1; }
#endif
