// Writes the damaged module files that kanafmt's tests give it:
//
//   kanafmt_damaged_modules MODULE FOLDER
//
// FOLDER/empty, cut100 (the first 100 bytes of MODULE), half (its first
// half), text (a line of a CSV file), each named with MODULE's extension, and
// foreign: a small sound library of the other system under the same
// extension (a Windows DLL beside the Linux build, a Linux shared library
// beside the Windows one), as a user who copied the wrong file has.
//
// FOLDER/many/: copies of MODULE cut short at many lengths (cut<n>) and
// with one byte changed at many offsets (byte<offset>), most of them in its
// first 4 KiB, where the headers, symbols and relocations lie, the rest
// spread over the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "standin/module_file.h"

namespace {

using bytes = std::vector<uint8_t>;

void put(bytes &b, uint64_t at, standin::header_field f, uint64_t value)
{
    for (uint32_t i = 0; i < f.width; i++, value >>= 8)
        b.at(at + f.offset + i) = static_cast<uint8_t>(value);
}

#if defined(_WIN32)
const char *const EXTENSION = ".dll";

// An x86-64 shared library: the file header, one loadable segment that
// covers the file, and the dynamic section with a hash table, one (null)
// symbol and an empty string table.
bytes foreign_library()
{
    using namespace standin;
    constexpr uint64_t DYNAMIC = ELF_HEADER_SIZE + 2 * ELF_PROGRAM_HEADER_SIZE;
    constexpr uint64_t HASH = DYNAMIC + 6 * ELF_DYNAMIC_SIZE;
    constexpr uint64_t SYMBOLS = HASH + 16;
    constexpr uint64_t STRINGS = SYMBOLS + ELF_SYMBOL_SIZE;
    bytes b(512);
    put(b, 0, ELF_MAGIC, 0x464C457F);  // 7F 'E' 'L' 'F'
    put(b, 0, ELF_CLASS, ELF_CLASS_64);
    put(b, 0, ELF_DATA, ELF_LITTLE_ENDIAN);
    b[6] = 1;  // the ELF version
    put(b, 0, ELF_TYPE, ELF_TYPE_SHARED);
    put(b, 0, ELF_MACHINE, ELF_MACHINE_X86_64);
    put(b, 0, ELF_PROGRAM_HEADERS, ELF_HEADER_SIZE);
    put(b, 0, ELF_PROGRAM_ENTRY_SIZE, ELF_PROGRAM_HEADER_SIZE);
    put(b, 0, ELF_PROGRAM_COUNT, 2);
    put(b, 0, ELF_SECTION_ENTRY_SIZE, ELF_SECTION_HEADER_SIZE);
    put(b, ELF_HEADER_SIZE, SEGMENT_TYPE, SEGMENT_LOADABLE);
    put(b, ELF_HEADER_SIZE, SEGMENT_FILE_SIZE, b.size());
    put(b, ELF_HEADER_SIZE, SEGMENT_MEMORY_SIZE, b.size());
    const uint64_t second = ELF_HEADER_SIZE + ELF_PROGRAM_HEADER_SIZE;
    put(b, second, SEGMENT_TYPE, SEGMENT_DYNAMIC);
    put(b, second, SEGMENT_OFFSET, DYNAMIC);
    put(b, second, SEGMENT_ADDRESS, DYNAMIC);
    put(b, second, SEGMENT_FILE_SIZE, 6 * ELF_DYNAMIC_SIZE);
    put(b, second, SEGMENT_MEMORY_SIZE, 6 * ELF_DYNAMIC_SIZE);
    const uint64_t entries[][2] = {{DT_HASH_TAG, HASH}, {DT_SYMTAB_TAG, SYMBOLS}, {DT_SYMENT_TAG, ELF_SYMBOL_SIZE},
                                   {DT_STRTAB_TAG, STRINGS}, {DT_STRSZ_TAG, 1}, {DT_NULL_TAG, 0}};
    for (size_t i = 0; i < 6; i++) {
        put(b, DYNAMIC + i * ELF_DYNAMIC_SIZE, DYNAMIC_TAG, entries[i][0]);
        put(b, DYNAMIC + i * ELF_DYNAMIC_SIZE, DYNAMIC_VALUE, entries[i][1]);
    }
    put(b, HASH, {0, 4}, 1);  // one bucket
    put(b, HASH, {4, 4}, 1);  // one symbol
    return b;
}
#else
const char *const EXTENSION = ".so";

// An x86-64 DLL: the DOS header, the PE headers and one section.
bytes foreign_library()
{
    using namespace standin;
    constexpr uint64_t PE = 0x40;
    constexpr uint64_t COFF = PE + PE_SIGNATURE_SIZE;
    constexpr uint64_t OPTIONAL = COFF + COFF_HEADER_SIZE;
    constexpr uint64_t OPTIONAL_SIZE = 0xF0;  // with the 16 data directories
    constexpr uint64_t SECTION = OPTIONAL + OPTIONAL_SIZE;
    bytes b(0x400);
    put(b, 0, DOS_MAGIC, 0x5A4D);  // 'M' 'Z'
    put(b, 0, DOS_PE_OFFSET, PE);
    put(b, PE, {0, PE_SIGNATURE_SIZE}, 0x4550);  // 'P' 'E' 0 0
    put(b, COFF, COFF_MACHINE, COFF_MACHINE_X86_64);
    put(b, COFF, COFF_SECTION_COUNT, 1);
    put(b, COFF, COFF_OPTIONAL_SIZE, OPTIONAL_SIZE);
    put(b, COFF, COFF_CHARACTERISTICS, COFF_DLL | 0x22);  // executable, large address aware
    put(b, OPTIONAL, OPTIONAL_MAGIC, OPTIONAL_PE32_PLUS);
    put(b, OPTIONAL, OPTIONAL_HEADERS_SIZE, 0x200);
    put(b, OPTIONAL, OPTIONAL_IMAGE_SIZE, 0x2000);
    put(b, SECTION, SECTION_NAME, 0x747865742E);  // ".text"
    put(b, SECTION, SECTION_VIRTUAL_ADDRESS, 0x1000);
    put(b, SECTION, SECTION_VIRTUAL_SIZE, 0x200);
    put(b, SECTION, SECTION_RAW_SIZE, 0x200);
    put(b, SECTION, SECTION_RAW_OFFSET, 0x200);
    return b;
}
#endif

bool write(const std::string &path, const bytes &content)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kanafmt_damaged_modules MODULE FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const bytes module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (module.size() < 4096) {
        std::fprintf(stderr, "kanafmt_damaged_modules: cannot read the module %s\n", argv[1]);
        return 1;
    }
    const std::string folder = std::string(argv[2]) + "/";
    const std::string text = "1,\xC0\xC5\xB6,TANAKA\r\n";
    const struct { const char *name; bytes content; } files[] = {
        {"empty", {}},
        {"cut100", bytes(module.begin(), module.begin() + 100)},
        {"half", bytes(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(module.size() / 2))},
        {"text", bytes(text.begin(), text.end())},
        {"foreign", foreign_library()},
    };
    std::vector<std::pair<std::string, bytes>> many;
    for (const auto &f : files)
        many.emplace_back(f.name, f.content);
    // Cut short: every header boundary of the first bytes, then a spread.
    for (size_t n : {1, 2, 3, 4, 5, 16, 24, 60, 63, 64, 65, 119, 120, 200, 344, 512, 1024, 2048, 4095, 4096})
        many.emplace_back("many/cut" + std::to_string(n), bytes(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(n)));
    for (size_t i = 1; i < 40; i++) {
        const size_t n = module.size() * i / 40;
        many.emplace_back("many/cut" + std::to_string(n), bytes(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    // One byte changed: its bits inverted, at offsets 7 apart across the
    // first 4 KiB (so every field of every small structure there is hit in
    // turn), then at 60 offsets spread over the rest.
    auto changed = [&](size_t at) {
        bytes b = module;
        b[at] = static_cast<uint8_t>(~b[at]);
        many.emplace_back("many/byte" + std::to_string(at), std::move(b));
    };
    for (size_t at = 0; at < 4096; at += 7)
        changed(at);
    for (size_t i = 0; i < 60; i++)
        changed(4096 + (module.size() - 4096) * i / 60);
    for (const auto &[name, content] : many) {
        if (!write(folder + name + EXTENSION, content)) {
            std::fprintf(stderr, "kanafmt_damaged_modules: cannot write %s%s%s\n", folder.c_str(), name.c_str(),
                         EXTENSION);
            return 1;
        }
    }
    return 0;
}
