#include "standin/standin_module.h"

#include "standin/file_names.h"
#include "standin/module_faults.h"
#include "standin/module_file.h"
#include "standin/system_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace standin {

#if defined(_WIN32)

module::~module()
{
    if (handle_ != nullptr) {
        const module_phase_scope unloading(module_phase::unloading);
        FreeLibrary(static_cast<HMODULE>(handle_));
        set_module_span(nullptr, nullptr);
    }
}

// The loader has checked the headers it mapped: SizeOfImage is the span.
void module::find_span()
{
    const auto *base = static_cast<const uint8_t *>(handle_);
    const uint32_t pe = read_at<uint32_t>(base, 0x3C);
    begin_ = base;
    end_ = base + read_at<uint32_t>(base, pe + 4 + 20 + 56);
}

bool module::open(const std::string &path)
{
    // By its full name: a bare or relative name would send LoadLibrary on its
    // search (kanafmt's folder, the system folders) and could load another
    // file than the one checked.
    std::error_code ignored;
    HMODULE h = LoadLibraryW(std::filesystem::absolute(file_path(path), ignored).c_str());
    if (h == nullptr) {
        error_ = "cannot load " + path + ": " + windows_error_text(GetLastError());
        return false;
    }
    handle_ = h;
    find_span();
    mcn_main = reinterpret_cast<mcn_main_function>(
        reinterpret_cast<void *>(GetProcAddress(h, MAKEINTRESOURCEA(1))));
    tkvercn1 = reinterpret_cast<tkvercn1_function>(
        reinterpret_cast<void *>(GetProcAddress(h, MAKEINTRESOURCEA(2))));
    if (mcn_main == nullptr || tkvercn1 == nullptr) {
        error_ = path + " lacks export ordinal 1 (mcn_main) or 2 (tkvercn1)";
        return false;
    }
    return true;
}

namespace {

constexpr const char *MODULE_NAME = "drelmox.dll";

std::string program_folder()
{
    std::wstring buffer(32768, L'\0');  // the longest path Windows has
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    const std::string path = to_utf8(std::wstring_view(buffer).substr(0, n));
    size_t slash = path.find_last_of("\\/");
    return path.substr(0, slash + 1);
}

}  // namespace

#else

module::~module()
{
    if (handle_ != nullptr) {
        const module_phase_scope unloading(module_phase::unloading);
        dlclose(handle_);
        set_module_span(nullptr, nullptr);
    }
}

// From the lowest to the highest address of the loadable segments of the
// object the handle's link map names.
void module::find_span()
{
    link_map *map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return;
    struct search {
        const link_map *map;
        uintptr_t begin = UINTPTR_MAX;
        uintptr_t end = 0;
    } found{map};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *f = static_cast<search *>(data);
            if (info->dlpi_addr != f->map->l_addr || info->dlpi_name == nullptr ||
                std::strcmp(info->dlpi_name, f->map->l_name) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;
                f->begin = std::min<uintptr_t>(f->begin, info->dlpi_addr + segment.p_vaddr);
                f->end = std::max<uintptr_t>(f->end, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
            }
            return 1;
        },
        &found);
    if (found.begin < found.end) {
        begin_ = reinterpret_cast<const uint8_t *>(found.begin);
        end_ = reinterpret_cast<const uint8_t *>(found.end);
    }
}

bool module::open(const std::string &path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror() names the file first ("PATH: cannot open ..."): named
        // once, here.
        const char *said = dlerror();
        std::string_view why = said != nullptr ? said : "unknown error";
        if (why.size() > path.size() + 2 && why.substr(0, path.size()) == path &&
            why.substr(path.size(), 2) == ": ")
            why.remove_prefix(path.size() + 2);
        error_ = "cannot load " + path + ": " + std::string(why);
        return false;
    }
    find_span();
    mcn_main = reinterpret_cast<mcn_main_function>(dlsym(handle_, "mcn_main"));
    tkvercn1 = reinterpret_cast<tkvercn1_function>(dlsym(handle_, "tkvercn1"));
    if (mcn_main == nullptr || tkvercn1 == nullptr) {
        error_ = path + " lacks the export mcn_main or tkvercn1";
        return false;
    }
    return true;
}

namespace {

constexpr const char *MODULE_NAME = "drelmox.so";

std::string program_folder()
{
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string path = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

#endif

std::string default_module_path()
{
    const std::string beside = program_folder() + MODULE_NAME;
    // Installed to a prefix, the module lies apart from the program
    // (cmake/InstallDirs.cmake); in the build folder and the package, beside it.
    constexpr std::string_view installed_from_program = DRELMOX_MODULE_FROM_PROGRAM;
    std::error_code ignored;
    if (installed_from_program.empty() || std::filesystem::exists(file_path(beside), ignored))
        return beside;
    const std::filesystem::path installed =
        (file_path(program_folder()) / file_path(installed_from_program) / MODULE_NAME).lexically_normal();
    return std::filesystem::exists(installed, ignored) ? file_name(installed) : beside;
}

bool module::load(const std::string &path)
{
    if (const std::string fault = module_file_fault(path); !fault.empty()) {
        error_ = "cannot load " + path + ": " + fault;
        return false;
    }
    const module_phase_scope loading(module_phase::loading);
    const bool loaded = open(path);
    if (loaded)
        set_module_span(begin_, end_);
    return loaded;
}

void module::linked(mcn_main_function entry)
{
    mcn_main = entry;
    linked_ = true;
}

bool module::contains(const void *address, size_t length) const
{
    const auto *p = static_cast<const uint8_t *>(address);
    if (p == nullptr)
        return false;
    if (linked_)
        return true;
    return begin_ != nullptr && p >= begin_ && p < end_ && length <= static_cast<size_t>(end_ - p);
}

int32_t call_format(format_function format, int32_t width, const void *input,
                    int32_t input_length, void *output, int32_t output_length,
                    int32_t *result_length)
{
    return call_format(module_call_scope::module_call_mark(), format, width, input, input_length, output,
                       output_length, result_length);
}

int32_t call_format(bool *mark, format_function format, int32_t width, const void *input,
                    int32_t input_length, void *output, int32_t output_length,
                    int32_t *result_length)
{
    alignas(8) uint8_t call[CALL_SIZE + 8];
    std::memset(call, 0xCC, sizeof call);
    lay_out_call(call, width, input, input_length, output, output_length);
    const module_call_scope calling(mark);
    int32_t returned = format(call);
    std::memcpy(result_length, call + CALL_RESULT_LENGTH, 4);
    return returned;
}

binding bind(const module &m, void *host_context, const char *routine)
{
    // A fault while the records are walked is the module's (module_faults.h).
    const module_phase_scope walking(module_phase::walking);
    binding b;
    b.image = static_cast<const uint8_t *>(m.mcn_main(host_context, 0));
    if (b.image == nullptr) {
        b.error = "mcn_main returned null";
        return b;
    }
    // Every address the records give is followed only into the module.
    if (!m.contains(b.image, IMAGE_SIZE)) {
        b.error = "mcn_main returned an address outside the module";
        return b;
    }
    const uint8_t *list = pointer_at(b.image, IMAGE_DESCRIPTOR_LIST);
    if (list != nullptr && !m.contains(list, sizeof(image_information::descriptors))) {
        b.error = "the image information's descriptor list lies outside the module";
        return b;
    }
    b.descriptor = list != nullptr ? pointer_at(list, 0) : nullptr;
    if (b.descriptor == nullptr) {
        b.error = "the image information lists no module descriptor";
        return b;
    }
    if (!m.contains(b.descriptor, DESCRIPTOR_SIZE)) {
        b.error = "the module descriptor lies outside the module";
        return b;
    }
    b.catalogue = read_at<catalogue_function>(b.descriptor, DESCRIPTOR_CATALOGUE);
    if (b.catalogue == nullptr) {
        b.error = "the module descriptor has no routine catalogue";
        return b;
    }
    if (!m.contains(reinterpret_cast<const void *>(b.catalogue), 1)) {
        b.error = "the module descriptor's routine catalogue lies outside the module";
        return b;
    }
    const uint8_t *names = static_cast<const uint8_t *>(b.catalogue(CATALOGUE_NAMES));
    const uint8_t *routines = static_cast<const uint8_t *>(b.catalogue(CATALOGUE_ROUTINES));
    if (names == nullptr || routines == nullptr) {
        b.error = "the routine catalogue returned no list";
        return b;
    }
    int32_t count = read_at<int32_t>(names, NAME_LIST_COUNT);
    const uint8_t *info = pointer_at(names, NAME_LIST_INFO);
    if (count < 0 || (count > 0 && !m.contains(info, ROUTINE_INFO_SIZE * static_cast<size_t>(count)))) {
        b.error = "the routine catalogue's name list lies outside the module";
        return b;
    }
    for (int32_t i = 0; i < count; i++) {
        const char *name = reinterpret_cast<const char *>(info + ROUTINE_INFO_SIZE * i);
        if (std::strncmp(name, routine, sizeof(routine_info::name)) == 0) {
            b.format = read_at<format_function>(routines, ROUTINE_LIST_ENTRIES + 8 * static_cast<size_t>(i));
            if (!m.contains(reinterpret_cast<const void *>(b.format), 1)) {
                b.format = nullptr;
                b.error = std::string("the routine ") + routine + " lies outside the module";
            }
            return b;
        }
    }
    b.error = std::string("the catalogue lists no routine ") + routine;
    return b;
}

}  // namespace standin
