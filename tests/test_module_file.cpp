// A damaged module file is refused before the system loader sees it: copies
// of the built module, each damaged in one header field, in one of the
// tables the loader applies (ELF: dynamic section, symbols, relocations;
// PE: base relocations and exports; the module imports nothing) or cut short, are
// loaded through the stand-in host's loader, which must say what is wrong in
// a sentence that names the file (and not end the program inside the
// loader, as a file cut short once did).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "standin/module_file.h"
#include "standin/standin_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <elf.h>
#endif

namespace {

using standin::header_field;
using bytes = std::vector<uint8_t>;

// The header fields against this system's own declarations of the format.
#define SAME_FIELD(structure, member, field)                                        \
    static_assert(offsetof(structure, member) == (field).offset &&                  \
                  sizeof(structure::member) == (field).width, #structure "::" #member)
#if defined(_WIN32)
SAME_FIELD(IMAGE_DOS_HEADER, e_magic, standin::DOS_MAGIC);
SAME_FIELD(IMAGE_DOS_HEADER, e_lfanew, standin::DOS_PE_OFFSET);
static_assert(sizeof(IMAGE_DOS_HEADER) == standin::DOS_HEADER_SIZE);
static_assert(offsetof(IMAGE_NT_HEADERS64, FileHeader) == standin::PE_SIGNATURE_SIZE);
SAME_FIELD(IMAGE_FILE_HEADER, Machine, standin::COFF_MACHINE);
SAME_FIELD(IMAGE_FILE_HEADER, NumberOfSections, standin::COFF_SECTION_COUNT);
SAME_FIELD(IMAGE_FILE_HEADER, SizeOfOptionalHeader, standin::COFF_OPTIONAL_SIZE);
SAME_FIELD(IMAGE_FILE_HEADER, Characteristics, standin::COFF_CHARACTERISTICS);
static_assert(sizeof(IMAGE_FILE_HEADER) == standin::COFF_HEADER_SIZE);
SAME_FIELD(IMAGE_OPTIONAL_HEADER64, Magic, standin::OPTIONAL_MAGIC);
SAME_FIELD(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders, standin::OPTIONAL_HEADERS_SIZE);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == standin::OPTIONAL_PE32_PLUS_MINIMUM);
SAME_FIELD(IMAGE_SECTION_HEADER, Name, standin::SECTION_NAME);
SAME_FIELD(IMAGE_SECTION_HEADER, SizeOfRawData, standin::SECTION_RAW_SIZE);
SAME_FIELD(IMAGE_SECTION_HEADER, PointerToRawData, standin::SECTION_RAW_OFFSET);
static_assert(sizeof(IMAGE_SECTION_HEADER) == standin::PE_SECTION_HEADER_SIZE);
SAME_FIELD(IMAGE_OPTIONAL_HEADER64, SizeOfImage, standin::OPTIONAL_IMAGE_SIZE);
SAME_FIELD(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes, standin::OPTIONAL_DIRECTORY_COUNT);
SAME_FIELD(IMAGE_DATA_DIRECTORY, VirtualAddress, standin::DIRECTORY_ADDRESS);
SAME_FIELD(IMAGE_DATA_DIRECTORY, Size, standin::DIRECTORY_SIZE);
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == standin::PE_DIRECTORY_SIZE);
static_assert(IMAGE_DIRECTORY_ENTRY_EXPORT == standin::DIRECTORY_EXPORT &&
              IMAGE_DIRECTORY_ENTRY_IMPORT == standin::DIRECTORY_IMPORT &&
              IMAGE_DIRECTORY_ENTRY_BASERELOC == standin::DIRECTORY_BASE_RELOCATION);
SAME_FIELD(IMAGE_SECTION_HEADER, Misc.VirtualSize, standin::SECTION_VIRTUAL_SIZE);
SAME_FIELD(IMAGE_SECTION_HEADER, VirtualAddress, standin::SECTION_VIRTUAL_ADDRESS);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, Name, standin::EXPORT_NAME);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions, standin::EXPORT_FUNCTION_COUNT);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, NumberOfNames, standin::EXPORT_NAME_COUNT);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, AddressOfFunctions, standin::EXPORT_FUNCTIONS);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, AddressOfNames, standin::EXPORT_NAMES);
SAME_FIELD(IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals, standin::EXPORT_ORDINALS);
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == standin::PE_EXPORT_DIRECTORY_SIZE);
SAME_FIELD(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk, standin::IMPORT_LOOKUP);
SAME_FIELD(IMAGE_IMPORT_DESCRIPTOR, Name, standin::IMPORT_NAME);
SAME_FIELD(IMAGE_IMPORT_DESCRIPTOR, FirstThunk, standin::IMPORT_ADDRESSES);
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == standin::PE_IMPORT_DESCRIPTOR_SIZE);
SAME_FIELD(IMAGE_BASE_RELOCATION, VirtualAddress, standin::BLOCK_PAGE);
SAME_FIELD(IMAGE_BASE_RELOCATION, SizeOfBlock, standin::BLOCK_SIZE);
static_assert(sizeof(IMAGE_BASE_RELOCATION) == standin::PE_BLOCK_HEADER_SIZE);
static_assert(IMAGE_REL_BASED_ABSOLUTE == standin::BASE_RELOCATION_ABSOLUTE &&
              IMAGE_REL_BASED_DIR64 == standin::BASE_RELOCATION_DIR64);
static_assert(IMAGE_FILE_MACHINE_AMD64 == standin::COFF_MACHINE_X86_64 &&
              IMAGE_FILE_DLL == standin::COFF_DLL &&
              IMAGE_NT_OPTIONAL_HDR32_MAGIC == standin::OPTIONAL_PE32 &&
              IMAGE_NT_OPTIONAL_HDR64_MAGIC == standin::OPTIONAL_PE32_PLUS);
#else
static_assert(EI_CLASS == standin::ELF_CLASS.offset && EI_DATA == standin::ELF_DATA.offset &&
              SELFMAG == standin::ELF_MAGIC.width);
SAME_FIELD(Elf64_Ehdr, e_type, standin::ELF_TYPE);
SAME_FIELD(Elf64_Ehdr, e_machine, standin::ELF_MACHINE);
SAME_FIELD(Elf64_Ehdr, e_phoff, standin::ELF_PROGRAM_HEADERS);
SAME_FIELD(Elf64_Ehdr, e_shoff, standin::ELF_SECTION_HEADERS);
SAME_FIELD(Elf64_Ehdr, e_phentsize, standin::ELF_PROGRAM_ENTRY_SIZE);
SAME_FIELD(Elf64_Ehdr, e_phnum, standin::ELF_PROGRAM_COUNT);
SAME_FIELD(Elf64_Ehdr, e_shentsize, standin::ELF_SECTION_ENTRY_SIZE);
SAME_FIELD(Elf64_Ehdr, e_shnum, standin::ELF_SECTION_COUNT);
static_assert(sizeof(Elf64_Ehdr) == standin::ELF_HEADER_SIZE);
SAME_FIELD(Elf64_Phdr, p_type, standin::SEGMENT_TYPE);
SAME_FIELD(Elf64_Phdr, p_offset, standin::SEGMENT_OFFSET);
SAME_FIELD(Elf64_Phdr, p_filesz, standin::SEGMENT_FILE_SIZE);
SAME_FIELD(Elf64_Phdr, p_vaddr, standin::SEGMENT_ADDRESS);
SAME_FIELD(Elf64_Phdr, p_memsz, standin::SEGMENT_MEMORY_SIZE);
static_assert(sizeof(Elf64_Phdr) == standin::ELF_PROGRAM_HEADER_SIZE);
SAME_FIELD(Elf64_Dyn, d_tag, standin::DYNAMIC_TAG);
static_assert(offsetof(Elf64_Dyn, d_un) == standin::DYNAMIC_VALUE.offset && sizeof(Elf64_Dyn) == standin::ELF_DYNAMIC_SIZE);
SAME_FIELD(Elf64_Rela, r_offset, standin::RELOCATION_OFFSET);
static_assert(offsetof(Elf64_Rela, r_info) == standin::RELOCATION_TYPE.offset &&
              ELF64_R_SYM(uint64_t{1} << 32) == 1 && ELF64_R_TYPE(uint64_t{1}) == 1 &&
              sizeof(Elf64_Rela) == standin::ELF_RELOCATION_SIZE);
SAME_FIELD(Elf64_Sym, st_name, standin::SYMBOL_NAME);
SAME_FIELD(Elf64_Sym, st_shndx, standin::SYMBOL_SECTION);
SAME_FIELD(Elf64_Sym, st_value, standin::SYMBOL_VALUE);
static_assert(sizeof(Elf64_Sym) == standin::ELF_SYMBOL_SIZE && SHN_ABS == 0xFFF1 && SHN_UNDEF == 0);
static_assert(DT_NULL == standin::DT_NULL_TAG && DT_NEEDED == standin::DT_NEEDED_TAG &&
              DT_PLTRELSZ == standin::DT_PLTRELSZ_TAG && DT_HASH == standin::DT_HASH_TAG &&
              DT_STRTAB == standin::DT_STRTAB_TAG && DT_SYMTAB == standin::DT_SYMTAB_TAG &&
              DT_RELA == standin::DT_RELA_TAG && DT_RELASZ == standin::DT_RELASZ_TAG &&
              DT_RELAENT == standin::DT_RELAENT_TAG && DT_STRSZ == standin::DT_STRSZ_TAG &&
              DT_SYMENT == standin::DT_SYMENT_TAG && DT_REL == standin::DT_REL_TAG &&
              DT_PLTREL == standin::DT_PLTREL_TAG && DT_JMPREL == standin::DT_JMPREL_TAG &&
              DT_GNU_HASH == standin::DT_GNU_HASH_TAG && DT_RELACOUNT == standin::DT_RELACOUNT_TAG &&
              PT_DYNAMIC == standin::SEGMENT_DYNAMIC);
static_assert(R_X86_64_NONE == standin::RELOCATION_NONE && R_X86_64_64 == standin::RELOCATION_64 &&
              R_X86_64_GLOB_DAT == standin::RELOCATION_GLOB_DAT && R_X86_64_JUMP_SLOT == standin::RELOCATION_JUMP_SLOT &&
              R_X86_64_RELATIVE == standin::RELOCATION_RELATIVE);
static_assert(sizeof(Elf64_Shdr) == standin::ELF_SECTION_HEADER_SIZE);
static_assert(ELFCLASS32 == standin::ELF_CLASS_32 && ELFCLASS64 == standin::ELF_CLASS_64 &&
              ELFDATA2LSB == standin::ELF_LITTLE_ENDIAN && ET_DYN == standin::ELF_TYPE_SHARED &&
              EM_X86_64 == standin::ELF_MACHINE_X86_64 && PT_LOAD == standin::SEGMENT_LOADABLE);
#endif
#undef SAME_FIELD

uint64_t get(const bytes &b, uint64_t at, header_field f)
{
    uint64_t value = 0;
    for (uint32_t i = f.width; i-- > 0;)
        value = value << 8 | b.at(at + f.offset + i);
    return value;
}

void put(bytes &b, uint64_t at, header_field f, uint64_t value)
{
    for (uint32_t i = 0; i < f.width; i++, value >>= 8)
        b.at(at + f.offset + i) = static_cast<uint8_t>(value);
}

const bytes &built_module()
{
    static const bytes module = [] {
        std::ifstream in(standin::default_module_path(), std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return module;
}

// A folder of its own for the copies of one test, removed after it.
class copies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(built_module().size(), 4096u) << standin::default_module_path();
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  (std::string("drelmox-module-file-") + test->name());
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(std::filesystem::create_directories(folder_));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string write(const std::string &name, const bytes &content) const
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }

    // Loads `content` from a file of its own; the loader's error, or
    // "loaded" when it loads.
    std::string load(const std::string &name, const bytes &content) const
    {
        const std::string path = write(name, content);
        standin::module m;
        if (m.load(path))
            return "loaded";
        EXPECT_NE(m.error().find(path), std::string::npos) << m.error();
        return m.error();
    }

    std::filesystem::path folder_;
};

struct damage {
    const char *name;
    void (*apply)(bytes &);
    const char *says;  // a part of the error
};

#if defined(_WIN32)
const char *const EXTENSION = ".dll";
uint64_t pe_at(const bytes &b) { return get(b, 0, standin::DOS_PE_OFFSET); }
uint64_t coff_at(const bytes &b) { return pe_at(b) + standin::PE_SIGNATURE_SIZE; }
uint64_t optional_at(const bytes &b) { return coff_at(b) + standin::COFF_HEADER_SIZE; }
uint64_t sections_at(const bytes &b)
{
    return optional_at(b) + get(b, coff_at(b), standin::COFF_OPTIONAL_SIZE);
}

// Where an address in the image lies in the file, through the section table.
uint64_t rva_at(const bytes &b, uint64_t rva)
{
    for (uint64_t i = 0; i < get(b, coff_at(b), standin::COFF_SECTION_COUNT); i++) {
        const uint64_t s = sections_at(b) + i * standin::PE_SECTION_HEADER_SIZE;
        const uint64_t address = get(b, s, standin::SECTION_VIRTUAL_ADDRESS);
        if (rva >= address && rva - address < get(b, s, standin::SECTION_RAW_SIZE))
            return get(b, s, standin::SECTION_RAW_OFFSET) + rva - address;
    }
    ADD_FAILURE() << "no section holds " << rva;
    return 0;
}
uint64_t directory_at(const bytes &b, uint32_t index)
{
    return optional_at(b) + standin::OPTIONAL_PE32_PLUS_MINIMUM + index * standin::PE_DIRECTORY_SIZE;
}
// The file offset of what a data directory points at.
uint64_t directory_content(const bytes &b, uint32_t index)
{
    return rva_at(b, get(b, directory_at(b, index), standin::DIRECTORY_ADDRESS));
}
uint64_t image_size(const bytes &b) { return get(b, optional_at(b), standin::OPTIONAL_IMAGE_SIZE); }

const damage DAMAGES[] = {
    {"cut_to_one_byte", [](bytes &b) { b.resize(1); }, "it has 1 bytes, but the DOS header ends at byte 64"},
    {"cut_by_one_byte", [](bytes &b) { b.pop_back(); }, "but its section .reloc ends at byte"},
    {"cut_to_half", [](bytes &b) { b.resize(b.size() / 2); }, "cut short: it has"},
    {"pe_offset_past_the_end", [](bytes &b) { put(b, 0, standin::DOS_PE_OFFSET, b.size()); },
     "but the PE header its DOS header points to ends at byte"},
    {"no_pe_signature", [](bytes &b) { b.at(pe_at(b)) = 'X'; }, "not a DLL: there is no PE signature at byte"},
    {"arm64", [](bytes &b) { put(b, coff_at(b), standin::COFF_MACHINE, 0xAA64); },
     "built for another machine (ARM64); this program needs x86-64"},
    {"pe32", [](bytes &b) { put(b, optional_at(b), standin::OPTIONAL_MAGIC, standin::OPTIONAL_PE32); },
     "the file is 32-bit"},
    {"optional_header_too_small", [](bytes &b) { put(b, coff_at(b), standin::COFF_OPTIONAL_SIZE, 100); },
     "optional header has 100 bytes, fewer than the 112"},
    {"program", [](bytes &b) {
         put(b, coff_at(b), standin::COFF_CHARACTERISTICS,
             get(b, coff_at(b), standin::COFF_CHARACTERISTICS) & ~uint64_t{standin::COFF_DLL});
     }, "a Windows program, not a DLL"},
    {"section_table_past_the_end", [](bytes &b) { put(b, coff_at(b), standin::COFF_SECTION_COUNT, 0xFFFF); },
     "but its section table ends at byte"},
    {"section_past_the_end", [](bytes &b) { put(b, sections_at(b), standin::SECTION_RAW_OFFSET, b.size()); },
     "but its section .text ends at byte"},
    {"headers_past_the_end", [](bytes &b) { put(b, optional_at(b), standin::OPTIONAL_HEADERS_SIZE, b.size() + 1); },
     "but its headers (SizeOfHeaders) end"},
    {"elf", [](bytes &b) { b.assign({0x7F, 'E', 'L', 'F', 2, 1, 1}); b.resize(4096); },
     "for Linux or Unix (it begins with the ELF signature), not a Windows DLL"},
    {"image_smaller_than_a_section", [](bytes &b) { put(b, optional_at(b), standin::OPTIONAL_IMAGE_SIZE, 0x1000); },
     "lies outside its image of 4096 bytes"},
    {"base_relocation_block_too_long", [](bytes &b) {
         put(b, directory_content(b, standin::DIRECTORY_BASE_RELOCATION), standin::BLOCK_SIZE, 0x7FFFFFF0);
     }, "base relocation block 0 is 2147483632 bytes long, which does not fit its directory"},
    {"base_relocation_of_32_bits", [](bytes &b) {
         const uint64_t entry = directory_content(b, standin::DIRECTORY_BASE_RELOCATION) + standin::PE_BLOCK_HEADER_SIZE;
         put(b, entry, {0, 2}, (get(b, entry, {0, 2}) & 0xFFF) | 3 << 12);
     }, "base relocation block 0 is of type 3, which a 64-bit DLL does not use"},
    {"base_relocation_past_the_image", [](bytes &b) {
         put(b, directory_content(b, standin::DIRECTORY_BASE_RELOCATION), standin::BLOCK_PAGE, image_size(b));
     }, "outside its image of"},
    {"base_relocations_past_the_image", [](bytes &b) {
         put(b, directory_at(b, standin::DIRECTORY_BASE_RELOCATION), standin::DIRECTORY_ADDRESS, image_size(b));
     }, "its base relocation directory"},
    {"exports_past_the_image", [](bytes &b) {
         put(b, directory_at(b, standin::DIRECTORY_EXPORT), standin::DIRECTORY_ADDRESS, image_size(b) - 8);
     }, "its export directory (40 bytes at"},
    {"export_past_the_image", [](bytes &b) {
         const uint64_t functions = rva_at(b, get(b, directory_content(b, standin::DIRECTORY_EXPORT), standin::EXPORT_FUNCTIONS));
         put(b, functions, {0, 4}, image_size(b));
     }, "its export 1 lies at"},
    {"export_name_past_the_image", [](bytes &b) {
         put(b, directory_content(b, standin::DIRECTORY_EXPORT), standin::EXPORT_NAME, 0xFFFFFF00);
     }, "its export directory's name"},
};
#else
const char *const EXTENSION = ".so";
uint64_t programs_at(const bytes &b) { return get(b, 0, standin::ELF_PROGRAM_HEADERS); }
// The program header of the first loadable segment that has bytes in the file.
uint64_t loadable_at(const bytes &b)
{
    for (uint64_t i = 0; i < get(b, 0, standin::ELF_PROGRAM_COUNT); i++) {
        const uint64_t at = programs_at(b) + i * get(b, 0, standin::ELF_PROGRAM_ENTRY_SIZE);
        if (get(b, at, standin::SEGMENT_TYPE) == standin::SEGMENT_LOADABLE &&
            get(b, at, standin::SEGMENT_FILE_SIZE) != 0)
            return at;
    }
    ADD_FAILURE() << "the built module has no loadable segment";
    return 0;
}

// Where the loadable segment that ends last in the file ends.
uint64_t loadable_end(const bytes &b)
{
    uint64_t end = 0;
    for (uint64_t i = 0; i < get(b, 0, standin::ELF_PROGRAM_COUNT); i++) {
        const uint64_t at = programs_at(b) + i * get(b, 0, standin::ELF_PROGRAM_ENTRY_SIZE);
        if (get(b, at, standin::SEGMENT_TYPE) == standin::SEGMENT_LOADABLE)
            end = std::max(end, get(b, at, standin::SEGMENT_OFFSET) + get(b, at, standin::SEGMENT_FILE_SIZE));
    }
    return end;
}

// The file offset of address `v`, through the loadable segments.
uint64_t address_at(const bytes &b, uint64_t v)
{
    for (uint64_t i = 0; i < get(b, 0, standin::ELF_PROGRAM_COUNT); i++) {
        const uint64_t at = programs_at(b) + i * get(b, 0, standin::ELF_PROGRAM_ENTRY_SIZE);
        const uint64_t address = get(b, at, standin::SEGMENT_ADDRESS);
        if (get(b, at, standin::SEGMENT_TYPE) == standin::SEGMENT_LOADABLE && v >= address &&
            v - address < get(b, at, standin::SEGMENT_FILE_SIZE))
            return get(b, at, standin::SEGMENT_OFFSET) + v - address;
    }
    ADD_FAILURE() << "no segment holds " << v;
    return 0;
}
// The file offset of the dynamic entry with `tag`.
uint64_t dynamic_entry(const bytes &b, uint64_t tag)
{
    for (uint64_t i = 0; i < get(b, 0, standin::ELF_PROGRAM_COUNT); i++) {
        const uint64_t at = programs_at(b) + i * get(b, 0, standin::ELF_PROGRAM_ENTRY_SIZE);
        if (get(b, at, standin::SEGMENT_TYPE) != standin::SEGMENT_DYNAMIC)
            continue;
        for (uint64_t e = get(b, at, standin::SEGMENT_OFFSET); get(b, e, standin::DYNAMIC_TAG) != 0;
             e += standin::ELF_DYNAMIC_SIZE)
            if (get(b, e, standin::DYNAMIC_TAG) == tag)
                return e;
    }
    ADD_FAILURE() << "no dynamic entry " << tag;
    return 0;
}
// The file offset of what the dynamic entry with `tag` points at.
uint64_t dynamic_table(const bytes &b, uint64_t tag)
{
    return address_at(b, get(b, dynamic_entry(b, tag), standin::DYNAMIC_VALUE));
}
// The file offset of the first symbol the module defines.
uint64_t defined_symbol(const bytes &b)
{
    for (uint64_t at = dynamic_table(b, standin::DT_SYMTAB_TAG) + standin::ELF_SYMBOL_SIZE;;
         at += standin::ELF_SYMBOL_SIZE)
        if (get(b, at, standin::SYMBOL_SECTION) != 0)
            return at;
}

const damage DAMAGES[] = {
    {"cut_to_three_bytes", [](bytes &b) { b.resize(3); }, "it has 3 bytes, but the ELF header ends at byte 64"},
    {"cut_by_one_byte", [](bytes &b) { b.pop_back(); }, "but its section header table ends at byte"},
    {"cut_to_half", [](bytes &b) { b.resize(b.size() / 2); }, "cut short: it has"},
    // A page short of what the loader maps: a cut like this one ended the
    // program with SIGBUS when the loader wrote the relocations there.
    {"cut_a_page_short", [](bytes &b) { b.resize(loadable_end(b) - 4097); }, "but its loadable segment"},
    {"cut_by_one_byte_of_a_segment", [](bytes &b) { b.resize(loadable_end(b) - 1); }, "but its loadable segment"},
    {"cut_to_100_bytes", [](bytes &b) { b.resize(100); }, "but its program header table ends at byte"},
    {"32_bit", [](bytes &b) { put(b, 0, standin::ELF_CLASS, standin::ELF_CLASS_32); }, "the file is 32-bit"},
    {"big_endian", [](bytes &b) { put(b, 0, standin::ELF_DATA, 2); }, "the file is big-endian"},
    {"arm64", [](bytes &b) { put(b, 0, standin::ELF_MACHINE, 183); },
     "built for another machine (ARM64); this program needs x86-64"},
    {"program", [](bytes &b) { put(b, 0, standin::ELF_TYPE, 2); }, "the file is a program, not a shared library"},
    {"object_file", [](bytes &b) { put(b, 0, standin::ELF_TYPE, 1); }, "an object file (.o), not a shared library"},
    {"no_program_headers", [](bytes &b) { put(b, 0, standin::ELF_PROGRAM_COUNT, 0); }, "no program headers"},
    {"program_headers_past_the_end", [](bytes &b) { put(b, 0, standin::ELF_PROGRAM_HEADERS, b.size() - 8); },
     "but its program header table ends at byte"},
    {"segment_past_the_end", [](bytes &b) { put(b, loadable_at(b), standin::SEGMENT_OFFSET, b.size()); },
     "but its loadable segment"},
    {"segment_offset_overflows", [](bytes &b) { put(b, loadable_at(b), standin::SEGMENT_OFFSET, ~uint64_t{0}); },
     "ends at byte 18446744073709551615"},
    {"section_headers_past_the_end", [](bytes &b) { put(b, 0, standin::ELF_SECTION_HEADERS, b.size()); },
     "but its section header table ends at byte"},
    {"dll", [](bytes &b) { b.assign({'M', 'Z'}); b.resize(4096); },
     "for Windows (it begins with \"MZ\"), not a Linux shared library"},
    {"relocation_of_another_type", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_JMPREL_TAG), standin::RELOCATION_TYPE, 37);
     }, "relocation 0 of its procedure linkage relocation table is of type 37, which this module does not use"},
    {"relative_relocation_of_another_type", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_RELA_TAG), standin::RELOCATION_TYPE, standin::RELOCATION_GLOB_DAT);
     }, "relocation 0 of its relocation table is of type 6, but the table counts its first"},
    {"relocation_past_the_symbols", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_JMPREL_TAG), standin::RELOCATION_SYMBOL, 100000);
     }, "names symbol 100000, past the"},
    {"relocation_outside_the_segments", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_RELA_TAG), standin::RELOCATION_OFFSET, 0x7FFFFFFF0000);
     }, "relocation 0 of its relocation table writes at 0x7FFFFFFF0000, outside every loadable segment"},
    {"relocations_outside_the_file", [](bytes &b) {
         put(b, dynamic_entry(b, standin::DT_RELASZ_TAG), standin::DYNAMIC_VALUE, 240000000);
     }, "its relocation table (240000000 bytes at"},
    {"symbol_name_past_the_strings", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_SYMTAB_TAG) + standin::ELF_SYMBOL_SIZE, standin::SYMBOL_NAME, 0xFFFFFF);
     }, "the name of its symbol 1 lies at 16777215, not within the"},
    {"symbol_outside_the_segments", [](bytes &b) {
         put(b, defined_symbol(b), standin::SYMBOL_VALUE, 0x4B00006C50);
     }, "lies at 0x4B00006C50, outside every loadable segment"},
    {"hash_filter_not_a_power_of_two", [](bytes &b) {
         put(b, dynamic_table(b, standin::DT_GNU_HASH_TAG), {8, 4}, 3);
     }, " buckets and 3 filter words"},
    {"segment_over_the_next", [](bytes &b) {
         put(b, loadable_at(b), standin::SEGMENT_MEMORY_SIZE, 0xE3000730);
     }, "ends at 0xE3000730 in memory, past the start of the next one"},
    {"no_dynamic_segment", [](bytes &b) {
         for (uint64_t i = 0; i < get(b, 0, standin::ELF_PROGRAM_COUNT); i++) {
             const uint64_t at = programs_at(b) + i * get(b, 0, standin::ELF_PROGRAM_ENTRY_SIZE);
             if (get(b, at, standin::SEGMENT_TYPE) == standin::SEGMENT_DYNAMIC)
                 put(b, at, standin::SEGMENT_TYPE, 0x6474E551);  // the stack's
         }
     }, "it has no dynamic segment"},
};
#endif

TEST_F(copies, a_sound_copy_loads)
{
    EXPECT_EQ(load(std::string("sound") + EXTENSION, built_module()), "loaded");
}

TEST_F(copies, each_damage_is_named)
{
    for (const damage &d : DAMAGES) {
        SCOPED_TRACE(d.name);
        bytes b = built_module();
        d.apply(b);
        EXPECT_NE(load(d.name + std::string(EXTENSION), b).find(d.says), std::string::npos)
            << "expected: " << d.says;
    }
}

TEST_F(copies, empty_text_and_folder)
{
    EXPECT_NE(load(std::string("empty") + EXTENSION, {}).find("the file is empty (0 bytes)"),
              std::string::npos);
    const std::string text = "KANA,ｶﾅ\n";
    EXPECT_NE(load(std::string("text") + EXTENSION, bytes(text.begin(), text.end())).find("the file is not a"),
              std::string::npos);
    standin::module m;
    EXPECT_FALSE(m.load(folder_.string()));
    EXPECT_NE(m.error().find("it is a folder, not a module file"), std::string::npos) << m.error();
}

// An absent file is said to be missing, and named once.
TEST_F(copies, a_missing_file_is_named_once)
{
    const std::string absent = (folder_ / "absent").string();
    EXPECT_EQ(standin::module_file_fault(absent), standin::NO_SUCH_FILE);
    standin::module m;
    EXPECT_FALSE(m.load(absent));
    EXPECT_EQ(m.error(), "cannot load " + absent + ": no such file");
}

}  // namespace
