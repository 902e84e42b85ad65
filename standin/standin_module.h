// Loading a module the way the host does, and walking its records.
//
// The records are read by their byte offsets, taken from the declarations in
// module/records.h (frozen there by static_assert); the module's values are
// never read through those declarations, so a layout fault in a module
// shows.  standin/record_checks.h holds what each field must hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "module/records.h"

namespace standin {

using mcn_main_function = void *(*)(void *host_context, uint64_t ignored);
using tkvercn1_function = int32_t (*)(void *buffer);
using catalogue_function = void *(*)(int32_t kind);
using format_function = int32_t (*)(void *format_call);

using ::CATALOGUE_NAMES;
using ::CATALOGUE_ROUTINES;

// The offsets the record walk reads, from the records' declarations.
inline constexpr size_t IMAGE_SIZE = sizeof(image_information);
inline constexpr size_t IMAGE_DESCRIPTOR_LIST = offsetof(image_information, descriptor_list);
inline constexpr size_t IMAGE_LEGAL_NOTICE = offsetof(image_information, legal_notice);
inline constexpr size_t IMAGE_DESCRIPTORS = offsetof(image_information, descriptors);
inline constexpr size_t IMAGE_VERSION_RECORD = offsetof(image_information, version_info);
inline constexpr size_t DESCRIPTOR_SIZE = sizeof(module_descriptor);
inline constexpr size_t DESCRIPTOR_NAME = offsetof(module_descriptor, name);
inline constexpr size_t DESCRIPTOR_CATALOGUE = offsetof(module_descriptor, catalogue);
inline constexpr size_t VERSION_RECORD_SIZE = sizeof(version_record);
inline constexpr size_t ROUTINE_INFO_SIZE = sizeof(routine_info);

template <typename T>
T read_at(const void *base, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t *>(base) + offset, sizeof value);
    return value;
}

inline const uint8_t *pointer_at(const void *base, size_t offset)
{
    return read_at<const uint8_t *>(base, offset);
}

// A loaded module: dlopen / LoadLibrary, exports by name on Linux and by
// ordinal on Windows.
class module {
public:
    module() = default;
    ~module();
    module(const module &) = delete;
    module &operator=(const module &) = delete;

    // Loads the module at `path`; false, with a reason in error(), when the
    // file is damaged or not a library for this system (checked before the
    // system loader sees it), when it does not load, or when it lacks an
    // export.
    bool load(const std::string &path);
    const std::string &error() const { return error_; }

    // A module linked into this program, not loaded (the fuzz target): its
    // entry is `entry`, and the whole program is its span.
    void linked(mcn_main_function entry);

    mcn_main_function mcn_main = nullptr;
    tkvercn1_function tkvercn1 = nullptr;

    // Whether the `length` bytes at `address` lie within the span the
    // system loader mapped the module into (false before a load).
    bool contains(const void *address, size_t length) const;
    const uint8_t *begin() const { return begin_; }
    const uint8_t *end() const { return end_; }

private:
    // The system loader's part of load().
    bool open(const std::string &path);

    // The span of the loaded module, found by open().
    void find_span();

    void *handle_ = nullptr;
    const uint8_t *begin_ = nullptr;
    const uint8_t *end_ = nullptr;
    bool linked_ = false;
    std::string error_;
};

// The module file beside the running program (drelmox.so / drelmox.dll), as
// the build and the package lay it out; where none lies there, the one that
// an install to a prefix put apart from the program, when it is there.
std::string default_module_path();

// What the host finds after mcn_main: the image, its one descriptor, the
// catalogue, and the $KANA routine.
struct binding {
    const uint8_t *image = nullptr;
    const uint8_t *descriptor = nullptr;
    catalogue_function catalogue = nullptr;
    format_function format = nullptr;
    std::string error;
};

// format_call, as the host lays it out.
inline constexpr size_t CALL_WIDTH = offsetof(format_call, width);
inline constexpr size_t CALL_INPUT = offsetof(format_call, input);
inline constexpr size_t CALL_INPUT_LENGTH = offsetof(format_call, input_length);
inline constexpr size_t CALL_OUTPUT = offsetof(format_call, output);
inline constexpr size_t CALL_OUTPUT_LENGTH = offsetof(format_call, output_length);
inline constexpr size_t CALL_RESULT_LENGTH = offsetof(format_call, result_length);
inline constexpr size_t CALL_SIZE = sizeof(format_call);

// Writes the five fields the routine reads into the format_call at `call`
// (CALL_SIZE bytes at least); every other byte stays as it is.
inline void lay_out_call(uint8_t *call, int32_t width, const void *input, int32_t input_length, void *output,
                         int32_t output_length)
{
    std::memcpy(call + CALL_WIDTH, &width, 4);
    std::memcpy(call + CALL_INPUT, &input, 8);
    std::memcpy(call + CALL_INPUT_LENGTH, &input_length, 4);
    std::memcpy(call + CALL_OUTPUT, &output, 8);
    std::memcpy(call + CALL_OUTPUT_LENGTH, &output_length, 4);
}

// Lays out a format_call (the host's own bytes at offsets 4 and 20 and past
// 40 hold a pattern), calls `format` with this thread's mark of a module call
// set (module_call_scope) and returns what it returned; the result length
// lands in *result_length.
int32_t call_format(format_function format, int32_t width, const void *input,
                    int32_t input_length, void *output, int32_t output_length,
                    int32_t *result_length);

// The same with `mark`, this thread's module_call_scope::module_call_mark(),
// taken once by a caller that calls the module for every value: under
// mingw-w64 each access of a thread-local variable is a call (about 8 ns
// under Wine).
int32_t call_format(bool *mark, format_function format, int32_t width, const void *input,
                    int32_t input_length, void *output, int32_t output_length,
                    int32_t *result_length);

// Calls mcn_main with `host_context` and walks the records to the routine
// named `routine` through the catalogue (kinds 1 and 2).
binding bind(const module &m, void *host_context, const char *routine = "$KANA");

}  // namespace standin
