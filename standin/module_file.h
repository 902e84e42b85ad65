// The module file, checked before the system loader maps it.
//
// The loader trusts a library's headers: it maps every range they name, so a
// file cut short is mapped past its end and the first touch of a missing page
// ends the program (SIGBUS on Linux), and a wrong file gets a bare error
// number on Windows.  The check reads the headers with plain reads and says
// in a sentence what keeps the file from loading.
//
// The header fields are given as the formats lay them out: the byte offset
// within their structure and the width, little-endian.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

struct header_field {
    uint32_t offset;
    uint32_t width;
};

// ELF, 64-bit: the file header at byte 0.
//                                                   offset width
inline constexpr header_field ELF_MAGIC              {0,  4};  // 7F 'E' 'L' 'F'
inline constexpr header_field ELF_CLASS              {4,  1};  // 1 32-bit, 2 64-bit
inline constexpr header_field ELF_DATA               {5,  1};  // 1 little-endian, 2 big-endian
inline constexpr header_field ELF_TYPE               {16, 2};  // 3 shared object
inline constexpr header_field ELF_MACHINE            {18, 2};  // 62 x86-64
inline constexpr header_field ELF_PROGRAM_HEADERS    {32, 8};  // file offset of the table
inline constexpr header_field ELF_SECTION_HEADERS    {40, 8};  // file offset of the table
inline constexpr header_field ELF_PROGRAM_ENTRY_SIZE {54, 2};
inline constexpr header_field ELF_PROGRAM_COUNT      {56, 2};
inline constexpr header_field ELF_SECTION_ENTRY_SIZE {58, 2};
inline constexpr header_field ELF_SECTION_COUNT      {60, 2};
inline constexpr uint32_t ELF_HEADER_SIZE = 64;

// ELF, 64-bit: one program header.
inline constexpr header_field SEGMENT_TYPE           {0,  4};  // 1 loadable, 2 dynamic
inline constexpr header_field SEGMENT_OFFSET         {8,  8};  // where its bytes lie in the file
inline constexpr header_field SEGMENT_ADDRESS        {16, 8};  // where they lie in memory
inline constexpr header_field SEGMENT_FILE_SIZE      {32, 8};  // how many of them
inline constexpr header_field SEGMENT_MEMORY_SIZE    {40, 8};  // its size in memory
inline constexpr uint32_t ELF_PROGRAM_HEADER_SIZE = 56;
inline constexpr uint32_t SEGMENT_DYNAMIC = 2;

// ELF, 64-bit: the dynamic section (tag, value; 16 bytes an entry), the
// relocations the loader applies (offset, type and symbol, addend) and the
// symbols they name.
inline constexpr header_field DYNAMIC_TAG            {0,  8};
inline constexpr header_field DYNAMIC_VALUE          {8,  8};
inline constexpr uint32_t ELF_DYNAMIC_SIZE = 16;
inline constexpr header_field RELOCATION_OFFSET      {0,  8};  // the address it writes
inline constexpr header_field RELOCATION_TYPE        {8,  4};
inline constexpr header_field RELOCATION_SYMBOL      {12, 4};  // index into the symbol table
inline constexpr uint32_t ELF_RELOCATION_SIZE = 24;
inline constexpr header_field SYMBOL_NAME            {0,  4};  // offset into the string table
inline constexpr header_field SYMBOL_SECTION         {6,  2};  // 0 undefined, 0xFFF1 absolute
inline constexpr header_field SYMBOL_VALUE           {8,  8};  // its address, when defined
inline constexpr uint32_t ELF_SYMBOL_SIZE = 24;

inline constexpr uint64_t DT_NULL_TAG = 0;
inline constexpr uint64_t DT_NEEDED_TAG = 1;
inline constexpr uint64_t DT_PLTRELSZ_TAG = 2;
inline constexpr uint64_t DT_HASH_TAG = 4;
inline constexpr uint64_t DT_STRTAB_TAG = 5;
inline constexpr uint64_t DT_SYMTAB_TAG = 6;
inline constexpr uint64_t DT_RELA_TAG = 7;
inline constexpr uint64_t DT_RELASZ_TAG = 8;
inline constexpr uint64_t DT_RELAENT_TAG = 9;
inline constexpr uint64_t DT_STRSZ_TAG = 10;
inline constexpr uint64_t DT_SYMENT_TAG = 11;
inline constexpr uint64_t DT_REL_TAG = 17;
inline constexpr uint64_t DT_PLTREL_TAG = 20;
inline constexpr uint64_t DT_JMPREL_TAG = 23;
inline constexpr uint64_t DT_GNU_HASH_TAG = 0x6FFFFEF5;
inline constexpr uint64_t DT_RELACOUNT_TAG = 0x6FFFFFF9;

// The relocation types a position-independent x86-64 library uses; others
// (thread-local storage, indirect functions, copies) the module has none of.
inline constexpr uint32_t RELOCATION_NONE = 0;
inline constexpr uint32_t RELOCATION_64 = 1;
inline constexpr uint32_t RELOCATION_GLOB_DAT = 6;
inline constexpr uint32_t RELOCATION_JUMP_SLOT = 7;
inline constexpr uint32_t RELOCATION_RELATIVE = 8;
inline constexpr uint32_t ELF_SECTION_HEADER_SIZE = 64;

inline constexpr uint8_t ELF_CLASS_32 = 1;
inline constexpr uint8_t ELF_CLASS_64 = 2;
inline constexpr uint8_t ELF_LITTLE_ENDIAN = 1;
inline constexpr uint16_t ELF_TYPE_SHARED = 3;
inline constexpr uint16_t ELF_MACHINE_X86_64 = 62;
inline constexpr uint32_t SEGMENT_LOADABLE = 1;

// PE: the DOS header at byte 0, which gives the offset of the PE signature;
// the COFF file header follows the signature, the optional header follows
// that, and the section table follows the optional header.
//                                                   offset width
inline constexpr header_field DOS_MAGIC              {0,  2};  // 'M' 'Z'
inline constexpr header_field DOS_PE_OFFSET          {60, 4};  // e_lfanew: where "PE\0\0" lies
inline constexpr uint32_t DOS_HEADER_SIZE = 64;
inline constexpr uint32_t PE_SIGNATURE_SIZE = 4;               // 'P' 'E' 0 0

// The COFF file header, after the signature.
inline constexpr header_field COFF_MACHINE           {0,  2};  // 0x8664 x86-64
inline constexpr header_field COFF_SECTION_COUNT     {2,  2};
inline constexpr header_field COFF_OPTIONAL_SIZE     {16, 2};  // bytes of the optional header
inline constexpr header_field COFF_CHARACTERISTICS   {18, 2};  // 0x2000 a DLL
inline constexpr uint32_t COFF_HEADER_SIZE = 20;

// The optional header, PE32+ form.
inline constexpr header_field OPTIONAL_MAGIC         {0,  2};  // 0x10B PE32, 0x20B PE32+
inline constexpr header_field OPTIONAL_IMAGE_SIZE    {56, 4};  // SizeOfImage: the span mapped
inline constexpr header_field OPTIONAL_HEADERS_SIZE  {60, 4};  // SizeOfHeaders: bytes mapped from 0
inline constexpr header_field OPTIONAL_DIRECTORY_COUNT {108, 4};  // NumberOfRvaAndSizes
inline constexpr uint32_t OPTIONAL_PE32_PLUS_MINIMUM = 112;    // up to the data directories

// The data directories follow: an address in the image (RVA) and a size,
// 8 bytes each.  The loader applies the export, import and base
// relocation directories.
inline constexpr header_field DIRECTORY_ADDRESS      {0,  4};
inline constexpr header_field DIRECTORY_SIZE         {4,  4};
inline constexpr uint32_t PE_DIRECTORY_SIZE = 8;
inline constexpr uint32_t DIRECTORY_EXPORT = 0;
inline constexpr uint32_t DIRECTORY_IMPORT = 1;
inline constexpr uint32_t DIRECTORY_BASE_RELOCATION = 5;

// The export directory.
inline constexpr header_field EXPORT_NAME            {12, 4};
inline constexpr header_field EXPORT_FUNCTION_COUNT  {20, 4};
inline constexpr header_field EXPORT_NAME_COUNT      {24, 4};
inline constexpr header_field EXPORT_FUNCTIONS       {28, 4};
inline constexpr header_field EXPORT_NAMES           {32, 4};
inline constexpr header_field EXPORT_ORDINALS        {36, 4};
inline constexpr uint32_t PE_EXPORT_DIRECTORY_SIZE = 40;

// One import descriptor (an all-zero one ends them).
inline constexpr header_field IMPORT_LOOKUP          {0,  4};  // OriginalFirstThunk
inline constexpr header_field IMPORT_NAME            {12, 4};
inline constexpr header_field IMPORT_ADDRESSES       {16, 4};  // FirstThunk
inline constexpr uint32_t PE_IMPORT_DESCRIPTOR_SIZE = 20;

// A base relocation block: its page, its size, then 16-bit entries of a
// type (top 4 bits) and an offset in the page.
inline constexpr header_field BLOCK_PAGE             {0,  4};
inline constexpr header_field BLOCK_SIZE             {4,  4};
inline constexpr uint32_t PE_BLOCK_HEADER_SIZE = 8;
inline constexpr uint32_t BASE_RELOCATION_ABSOLUTE = 0;  // padding
inline constexpr uint32_t BASE_RELOCATION_DIR64 = 10;    // a 64-bit address

// One section header.
inline constexpr header_field SECTION_NAME           {0,  8};
inline constexpr header_field SECTION_VIRTUAL_SIZE   {8,  4};
inline constexpr header_field SECTION_VIRTUAL_ADDRESS {12, 4};
inline constexpr header_field SECTION_RAW_SIZE       {16, 4};  // SizeOfRawData
inline constexpr header_field SECTION_RAW_OFFSET     {20, 4};  // PointerToRawData
inline constexpr uint32_t PE_SECTION_HEADER_SIZE = 40;

inline constexpr uint16_t COFF_MACHINE_X86_64 = 0x8664;
inline constexpr uint16_t COFF_DLL = 0x2000;
inline constexpr uint16_t OPTIONAL_PE32 = 0x10B;
inline constexpr uint16_t OPTIONAL_PE32_PLUS = 0x20B;

// The fault of a path that names no file.
inline constexpr const char *NO_SUCH_FILE = "no such file";

// What keeps the file at `path` from loading as a module on this system, as
// a sentence ("the file is cut short (35692 bytes): ..."), or NO_SUCH_FILE;
// empty when its headers are sound, and when it is there but cannot be
// opened, which the loader reports.
std::string module_file_fault(const std::string &path);

}  // namespace standin
