// A library whose headers are sound but that needs another library the
// loader cannot find, so that loading it fails in the system loader itself.
extern "C" int kanafmt_dependency_value();

#if defined(_WIN32)
extern "C" __declspec(dllexport) int needs_dependency() { return kanafmt_dependency_value(); }
#else
extern "C" __attribute__((visibility("default"))) int needs_dependency() { return kanafmt_dependency_value(); }
#endif
