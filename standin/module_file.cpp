#include "standin/module_file.h"

#include "standin/file_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace standin {
namespace {

// Joins the field's bytes from last to first, which reads little-endian on any host: the bytes 4C
// 01 give 0x014C. No bound is known here, so the caller must already hold `offset + width` bytes
// of the structure.
uint64_t get(const uint8_t *structure, header_field f)
{
    uint64_t value = 0;
    for (uint32_t i = f.width; i-- > 0;)
        value = value << 8 | structure[f.offset + i];
    return value;
}

// The end of `length` bytes from `offset`, held at the largest value when
// a damaged header makes it overflow.
uint64_t end_of(uint64_t offset, uint64_t length)
{
    // Compares with the room left above `offset`, since the sum itself would wrap: an offset 9
    // below the maximum with a length of 20 gives the maximum.
    return length > std::numeric_limits<uint64_t>::max() - offset
               ? std::numeric_limits<uint64_t>::max()
               : offset + length;
}

// Reads parts of a file by offset; nothing is mapped.
class file_reader {
public:
    // A failed open leaves `file_` null and the size 0, so callers ask open() before they read. A
    // failed seek or tell also leaves the size 0.
    explicit file_reader(const std::string &path) : file_(open_file(path, "rb"))
    {
        if (file_ != nullptr && seek(0, SEEK_END))
            size_ = tell();
    }
    ~file_reader()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    file_reader(const file_reader &) = delete;
    file_reader &operator=(const file_reader &) = delete;

    bool open() const { return file_ != nullptr; }
    uint64_t size() const { return size_; }
    bool within(uint64_t offset, uint64_t length) const
    {
        // Nothing is added, so huge numbers from a header cannot wrap round and pass. In a file of
        // 100 bytes, offset 90 with length 10 fits, length 11 does not, and offset 100 fits with
        // length 0 alone.
        return offset <= size_ && length <= size_ - offset;
    }
    // False when the `length` bytes at `offset` are not all in the file.
    bool read(uint64_t offset, uint8_t *out, size_t length)
    {
        return within(offset, length) && seek(offset, SEEK_SET) &&
               std::fread(out, 1, length, file_) == length;
    }

private:
    bool seek(uint64_t offset, int whence)
    {
#if defined(_WIN32)
        return _fseeki64(file_, static_cast<long long>(offset), whence) == 0;
#else
        return fseeko(file_, static_cast<off_t>(offset), whence) == 0;
#endif
    }
    uint64_t tell()
    {
#if defined(_WIN32)
        const long long at = _ftelli64(file_);
#else
        const off_t at = ftello(file_);
#endif
        return at < 0 ? 0 : static_cast<uint64_t>(at);
    }

    std::FILE *file_;
    uint64_t size_ = 0;
};

std::string cut_short(const file_reader &f, const std::string &what, uint64_t end)
{
    return "the file is cut short: it has " + std::to_string(f.size()) + " bytes, but " + what +
           " ends at byte " + std::to_string(end);
}

// A table of `count` entries `stride` bytes apart at `at` (ELF program
// headers, PE section headers), each naming a range of the file by its
// `offset` and `size` fields: the table, and every range the loader maps,
// must lie within the file.  `mapped(entry, i)` names an entry whose range
// is mapped, and gives "" for one whose range is not.
template <uint32_t ENTRY_SIZE, typename Mapped>
std::string table_fault(file_reader &f, const std::string &table, uint64_t at, uint64_t count,
                        uint64_t stride, header_field offset, header_field size, Mapped mapped)
{
    // The factors are 16-bit header fields or a fixed entry size, so the product cannot overflow
    // 64 bits.
    if (!f.within(at, count * stride))
        return cut_short(f, table, end_of(at, count * stride));
    for (uint64_t i = 0; i < count; i++) {
        // Only the known front part of an entry is read; a larger stride skips the rest. elf_fault
        // refuses a smaller stride before it calls this.
        uint8_t entry[ENTRY_SIZE];
        if (!f.read(at + i * stride, entry, sizeof entry))
            return "the file cannot be read at entry " + std::to_string(i) + " of " + table;
        const std::string name = mapped(entry, i);
        if (!name.empty() && !f.within(get(entry, offset), get(entry, size)))
            return cut_short(f, name, end_of(get(entry, offset), get(entry, size)));
    }
    return {};
}

// The machines a library is most often built for, in both formats' codes.
struct machine_name {
    uint16_t elf;
    uint16_t coff;
    const char *name;
};
constexpr machine_name MACHINES[] = {
    {3,   0x014C, "32-bit x86"},
    {40,  0x01C4, "32-bit ARM"},
    {50,  0x0200, "Itanium"},
    {183, 0xAA64, "ARM64"},
    {243, 0x5064, "RISC-V"},
};

std::string other_machine(uint64_t code, bool elf)
{
    // The number stands when the table does not know the code. `elf` picks the column because the
    // formats number machines separately: ARM64 is 183 in one and 0xAA64 in the other.
    std::string name = "machine code " + std::to_string(code);
    for (const machine_name &m : MACHINES)
        if ((elf ? m.elf : m.coff) == code)
            name = m.name;
    return "the file is built for another machine (" + name + "); this program needs x86-64";
}

// A loadable segment: where its bytes lie in the file and in memory.
struct segment {
    // The memory size may exceed the file size, and the loader fills the difference with zeros.
    // elf_fault refuses the reverse before any address is looked up.
    uint64_t offset;
    uint64_t address;
    uint64_t file_size;
    uint64_t memory_size;
};

std::string hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// The file offset of the `length` bytes at `address` in memory, when one
// segment holds them all in its bytes from the file.
std::optional<uint64_t> file_offset(const std::vector<segment> &loads, uint64_t address, uint64_t length)
{
    // Each subtraction follows the test that keeps it from going below zero. Take a segment at
    // 0x1000 with file offset 0x200 and 0x100 file bytes: 0x20 bytes at 0x1040 lie at 0x240, but
    // 0x20 bytes at 0x10F0 give nullopt, as only 0x10 remain. Zero-filled memory has no file
    // offset either.
    for (const segment &s : loads)
        if (address >= s.address && address - s.address <= s.file_size &&
            length <= s.file_size - (address - s.address))
            return s.offset + (address - s.address);
    return std::nullopt;
}

// Whether the `length` bytes at `address` lie in one segment in memory.
bool mapped(const std::vector<segment> &loads, uint64_t address, uint64_t length)
{
    // Measured against the memory size, unlike file_offset, so zero-filled memory counts: a
    // relocation may write there.
    for (const segment &s : loads)
        if (address >= s.address && address - s.address <= s.memory_size &&
            length <= s.memory_size - (address - s.address))
            return true;
    return false;
}

// Reads the table of `size` bytes at `address` in memory; "" when it is
// whole in the file, else what is wrong.
std::string read_table(file_reader &f, const std::vector<segment> &loads, const std::string &what,
                       uint64_t address, uint64_t size, std::vector<uint8_t> &out)
{
    const std::optional<uint64_t> at = file_offset(loads, address, size);
    if (!at)
        return "the file is damaged: its " + what + " (" + std::to_string(size) + " bytes at " + hex(address) +
               ") is not within a loadable segment";
    // The size has been held to one segment's file bytes, which table_fault found to lie within
    // the file, so a false size cannot ask for more memory than the file is long.
    out.resize(static_cast<size_t>(size));
    if (!f.read(*at, out.data(), out.size()))
        return cut_short(f, "its " + what, end_of(*at, size));
    return {};
}

// The number of symbols in the table, from the hash table the loader
// searches (GNU or SysV form); nullopt with `fault` set when it is damaged.
std::optional<uint64_t> symbol_count(file_reader &f, const std::vector<segment> &loads,
                                     const std::map<uint64_t, uint64_t> &dynamic, std::string &fault)
{
    // Reads one 32-bit word by memory address. This is also what stops the loops below when a
    // damaged count or a missing end mark leads them out of the segment.
    auto word = [&](uint64_t address, uint32_t &value) {
        uint8_t bytes[4];
        const std::optional<uint64_t> at = file_offset(loads, address, 4);
        if (!at || !f.read(*at, bytes, 4))
            return false;
        value = static_cast<uint32_t>(get(bytes, {0, 4}));
        return true;
    };
    const char *damaged = "the file is damaged: its symbol hash table is not within a loadable segment";
    // The GNU form is used when both are there. It stores no symbol total, so the total is worked
    // out from its parts: a 16-byte header, the filter words, the buckets, then one chain word for
    // each hashed symbol.
    if (const auto gnu = dynamic.find(DT_GNU_HASH_TAG); gnu != dynamic.end()) {
        uint32_t buckets = 0, first = 0, bloom = 0;
        if (!word(gnu->second, buckets) || !word(gnu->second + 4, first) || !word(gnu->second + 8, bloom)) {
            fault = damaged;
            return std::nullopt;
        }
        // The loader divides by the bucket count and masks by the filter's
        // size, which it requires to be a power of two.
        if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1)) != 0) {
            fault = "the file is damaged: its symbol hash table has " + std::to_string(buckets) + " buckets and " +
                    std::to_string(bloom) + " filter words (the loader needs buckets and a power of two of words)";
            return std::nullopt;
        }
        // With 4 filter words of 8 bytes the buckets begin 16 + 32 = 48 bytes into the table. The
        // counts are widened to 64 bits first, because a large one would wrap in 32-bit
        // arithmetic.
        const uint64_t bucket_at = gnu->second + 16 + 8 * uint64_t{bloom};
        uint64_t last = 0;
        for (uint32_t i = 0; i < buckets; i++) {
            uint32_t b = 0;
            if (!word(bucket_at + 4 * uint64_t{i}, b)) {
                fault = damaged;
                return std::nullopt;
            }
            // A bucket holds the index of the first symbol of its chain, so the largest value
            // leads to the chain with the highest symbols.
            last = std::max<uint64_t>(last, b);
        }
        // No bucket leads to a hashed symbol, so only the symbols below `first`, which are left
        // out of the hash, are counted.
        if (last < first)
            return first;
        const uint64_t chain_at = bucket_at + 4 * uint64_t{buckets};
        // Chain words start at symbol `first`, and a set low bit ends a chain. With `first` 5,
        // `last` 9 and the bit set in the third word read, `i` has reached 11 and the count is 12.
        for (uint64_t i = last;; i++) {
            uint32_t c = 0;
            if (!word(chain_at + 4 * (i - first), c)) {
                fault = damaged;
                return std::nullopt;
            }
            if ((c & 1) != 0)
                return i + 1;
        }
    }
    if (const auto sysv = dynamic.find(DT_HASH_TAG); sysv != dynamic.end()) {
        uint32_t buckets = 0;
        uint32_t chains = 0;
        if (!word(sysv->second, buckets) || buckets == 0 || !word(sysv->second + 4, chains)) {
            fault = damaged;
            return std::nullopt;
        }
        // The SysV form has one chain entry per symbol, so its second word is the total itself.
        return chains;
    }
    fault = "the file is damaged: it has no symbol hash table, which the loader needs to find its exports";
    return std::nullopt;
}

// What the loader applies: the dynamic section, the string and symbol
// tables and every relocation.
std::string dynamic_fault(file_reader &f, const std::vector<segment> &loads, uint64_t at, uint64_t size)
{
    // table_fault passed over this segment, as it tests loadable ones only, so its range is tested
    // here before a buffer is sized from it.
    if (!f.within(at, size))
        return cut_short(f, "its dynamic segment", end_of(at, size));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!f.read(at, bytes.data(), bytes.size()))
        return "the file cannot be read in its dynamic segment";
    std::map<uint64_t, uint64_t> dynamic;
    std::vector<uint64_t> needed;
    bool ended = false;
    for (size_t i = 0; i + ELF_DYNAMIC_SIZE <= bytes.size(); i += ELF_DYNAMIC_SIZE) {
        const uint64_t tag = get(&bytes[i], DYNAMIC_TAG);
        const uint64_t value = get(&bytes[i], DYNAMIC_VALUE);
        if (tag == DT_NULL_TAG) {
            ended = true;
            break;
        }
        // A library may need several others, while the map holds one value per tag, so these go
        // into a list.
        if (tag == DT_NEEDED_TAG)
            needed.push_back(value);
        dynamic.emplace(tag, value);
    }
    if (!ended)
        return "the file is damaged: its dynamic section has no end entry";
    if (dynamic.count(DT_REL_TAG) != 0)
        return "the file is damaged: it has REL relocations, which an x86-64 library does not use";
    auto value = [&](uint64_t tag) {
        const auto v = dynamic.find(tag);
        return v == dynamic.end() ? std::optional<uint64_t>() : std::optional<uint64_t>(v->second);
    };

    // The strings: every name the loader reads must end within them.
    std::vector<uint8_t> strings;
    if (!value(DT_STRTAB_TAG) || !value(DT_STRSZ_TAG))
        return "the file is damaged: its dynamic section names no string table";
    // Read before the other tables, because library and symbol names are offsets into it; its
    // bytes are kept for the checks below.
    if (std::string fault = read_table(f, loads, "string table", *value(DT_STRTAB_TAG), *value(DT_STRSZ_TAG), strings);
        !fault.empty())
        return fault;
    // An offset inside the table is not enough: without a NUL after it, a reader of the name would
    // run off the end. In a table of 10 bytes whose last NUL is at 7, offset 6 passes and 8 fails.
    auto name_ends = [&](uint64_t offset) {
        return offset < strings.size() && std::find(strings.begin() + static_cast<std::ptrdiff_t>(offset),
                                                    strings.end(), 0) != strings.end();
    };
    for (uint64_t n : needed)
        if (!name_ends(n))
            return "the file is damaged: the name of a library it needs lies at " + std::to_string(n) +
                   ", not within the " + std::to_string(strings.size()) + " bytes of its string table";

    // The symbols.
    std::string fault;
    // The dynamic section gives the symbol table's address but not its length, so the count has to
    // come from the hash table first.
    const std::optional<uint64_t> count = symbol_count(f, loads, dynamic, fault);
    if (!count)
        return fault;
    if (!value(DT_SYMTAB_TAG))
        return "the file is damaged: its dynamic section names no symbol table";
    // An absent tag counts as the standard size. The message can dereference the value, because a
    // mismatch means the tag is present.
    if (value(DT_SYMENT_TAG).value_or(ELF_SYMBOL_SIZE) != ELF_SYMBOL_SIZE)
        return "the file is damaged: its symbols are " + std::to_string(*value(DT_SYMENT_TAG)) +
               " bytes each, not the " + std::to_string(ELF_SYMBOL_SIZE) + " of ELF64";
    std::vector<uint8_t> symbols;
    // Tested by division, so that the multiplication below cannot overflow: at 24 bytes a symbol,
    // a file of 2400 bytes holds 100 at most.
    if (*count > f.size() / ELF_SYMBOL_SIZE)
        return "the file is damaged: its symbol hash table counts " + std::to_string(*count) +
               " symbols, more than the file can hold";
    if (fault = read_table(f, loads, "symbol table", *value(DT_SYMTAB_TAG), *count * ELF_SYMBOL_SIZE, symbols);
        !fault.empty())
        return fault;
    // Symbol 0 is the empty one that ELF reserves, so it has no name or address to check.
    for (uint64_t i = 1; i < *count; i++) {
        const uint8_t *symbol = &symbols[i * ELF_SYMBOL_SIZE];
        const uint64_t name = get(symbol, SYMBOL_NAME);
        if (!name_ends(name))
            return "the file is damaged: the name of its symbol " + std::to_string(i) + " lies at " +
                   std::to_string(name) + ", not within the " + std::to_string(strings.size()) +
                   " bytes of its string table";
        // A symbol the library defines is an address in it (dlsym's answer).
        const uint64_t section = get(symbol, SYMBOL_SECTION);
        const uint64_t address = get(symbol, SYMBOL_VALUE);
        // Section 0 marks a symbol that another library defines, and 0xFFF1 an absolute value;
        // neither is an address in these segments. The message can print the name as a C string
        // because name_ends has found its NUL.
        if (section != 0 && section != 0xFFF1 && !mapped(loads, address, 1))
            return "the file is damaged: its symbol " +
                   std::string(reinterpret_cast<const char *>(&strings[name])) + " lies at " + hex(address) +
                   ", outside every loadable segment";
    }

    // The relocations.
    if (value(DT_RELAENT_TAG).value_or(ELF_RELOCATION_SIZE) != ELF_RELOCATION_SIZE)
        return "the file is damaged: its relocations are " + std::to_string(*value(DT_RELAENT_TAG)) +
               " bytes each, not the " + std::to_string(ELF_RELOCATION_SIZE) + " of ELF64";
    if (value(DT_JMPREL_TAG) && value(DT_PLTREL_TAG).value_or(DT_RELA_TAG) != DT_RELA_TAG)
        return "the file is damaged: its procedure linkage relocations are not of the RELA form x86-64 uses";
    // Both tables have the same layout and share the loop. The count of relative entries belongs
    // to the first, so the second gets 0.
    const struct {
        const char *name;
        std::optional<uint64_t> address;
        std::optional<uint64_t> size;
        uint64_t relative;  // the first entries counted as relative
    } tables[] = {
        {"relocation table", value(DT_RELA_TAG), value(DT_RELASZ_TAG), value(DT_RELACOUNT_TAG).value_or(0)},
        {"procedure linkage relocation table", value(DT_JMPREL_TAG), value(DT_PLTRELSZ_TAG), 0},
    };
    for (const auto &t : tables) {
        if (!t.address)
            continue;
        // A table without a size tag is taken as empty, but its address must still pass
        // read_table.
        const uint64_t table_size = t.size.value_or(0);
        if (table_size % ELF_RELOCATION_SIZE != 0)
            return "the file is damaged: its " + std::string(t.name) + " has " + std::to_string(table_size) +
                   " bytes, not a whole number of relocations";
        std::vector<uint8_t> entries;
        if (fault = read_table(f, loads, t.name, *t.address, table_size, entries); !fault.empty())
            return fault;
        const uint64_t n = table_size / ELF_RELOCATION_SIZE;
        if (t.relative > n)
            return "the file is damaged: it counts " + std::to_string(t.relative) + " relative relocations, but its " +
                   t.name + " holds " + std::to_string(n);
        for (uint64_t i = 0; i < n; i++) {
            const uint8_t *r = &entries[i * ELF_RELOCATION_SIZE];
            const std::string which = "relocation " + std::to_string(i) + " of its " + t.name;
            const uint64_t type = get(r, RELOCATION_TYPE);
            const uint64_t symbol = get(r, RELOCATION_SYMBOL);
            const uint64_t offset = get(r, RELOCATION_OFFSET);
            if (type != RELOCATION_NONE && type != RELOCATION_64 && type != RELOCATION_GLOB_DAT &&
                type != RELOCATION_JUMP_SLOT && type != RELOCATION_RELATIVE)
                return "the file is damaged: " + which + " is of type " + std::to_string(type) +
                       ", which this module does not use";
            // The count lets a loader apply these entries without looking at their type, so one of
            // another type would be applied wrongly.
            if (i < t.relative && type != RELOCATION_RELATIVE)
                return "the file is damaged: " + which + " is of type " + std::to_string(type) +
                       ", but the table counts its first " + std::to_string(t.relative) + " as relative";
            // The loader indexes the symbol table with this number: with 12 symbols, 11 is the
            // last allowed.
            if (symbol >= *count)
                return "the file is damaged: " + which + " names symbol " + std::to_string(symbol) +
                       ", past the " + std::to_string(*count) + " of its symbol table";
            // The writing types are held to 8 bytes, a 64-bit address, which must lie wholly in
            // memory. An entry of type NONE writes nothing, so its offset is not looked at.
            if (type != RELOCATION_NONE && !mapped(loads, offset, 8))
                return "the file is damaged: " + which + " writes at " + hex(offset) +
                       ", outside every loadable segment";
        }
    }
    return {};
}

std::string elf_fault(file_reader &f)
{
    uint8_t header[ELF_HEADER_SIZE];
    if (!f.read(0, header, sizeof header))
        return cut_short(f, "the ELF header", ELF_HEADER_SIZE);
    // Class, byte order, machine and type are settled before any table is followed, so a file of
    // another kind is told so instead of being called damaged.
    const uint64_t elf_class = get(header, ELF_CLASS);
    if (elf_class == ELF_CLASS_32)
        return "the file is 32-bit; this program needs a 64-bit (x86-64) library";
    if (elf_class != ELF_CLASS_64)
        return "the file is damaged: its ELF class is " + std::to_string(elf_class) +
               ", neither 32- nor 64-bit";
    if (get(header, ELF_DATA) != ELF_LITTLE_ENDIAN)
        return "the file is big-endian; an x86-64 library is little-endian";
    const uint64_t machine = get(header, ELF_MACHINE);
    if (machine != ELF_MACHINE_X86_64)
        return other_machine(machine, true);
    const uint64_t type = get(header, ELF_TYPE);
    if (type != ELF_TYPE_SHARED) {
        const char *what = type == 1 ? "an object file (.o)" : type == 2 ? "a program"
                         : type == 4 ? "a core dump" : "of an unknown ELF type";
        return std::string("the file is ") + what + ", not a shared library";
    }

    const uint64_t programs = get(header, ELF_PROGRAM_HEADERS);
    const uint64_t program_count = get(header, ELF_PROGRAM_COUNT);
    const uint64_t program_size = get(header, ELF_PROGRAM_ENTRY_SIZE);
    if (program_count == 0)
        return "the file has no program headers: it holds nothing to load";
    // Larger entries are accepted, because the stated size serves as the stride. With a smaller
    // one, reading an entry would run into the next.
    if (program_size < ELF_PROGRAM_HEADER_SIZE)
        return "the file is damaged: its program headers are " + std::to_string(program_size) +
               " bytes each, fewer than the " + std::to_string(ELF_PROGRAM_HEADER_SIZE) + " of ELF64";
    // After this, the table and the file range of each loadable segment are known to lie within
    // the file, which read_table depends on.
    const std::string segments = table_fault<ELF_PROGRAM_HEADER_SIZE>(
        f, "its program header table", programs, program_count, program_size, SEGMENT_OFFSET,
        SEGMENT_FILE_SIZE, [](const uint8_t *segment, uint64_t i) {
            return get(segment, SEGMENT_TYPE) == SEGMENT_LOADABLE ? "its loadable segment " + std::to_string(i)
                                                                   : std::string();
        });
    if (!segments.empty())
        return segments;

    std::vector<segment> loads;
    std::optional<segment> dynamic;
    for (uint64_t i = 0; i < program_count; i++) {
        uint8_t entry[ELF_PROGRAM_HEADER_SIZE];
        if (!f.read(programs + i * program_size, entry, sizeof entry))
            return "the file cannot be read at entry " + std::to_string(i) + " of its program header table";
        const segment s{get(entry, SEGMENT_OFFSET), get(entry, SEGMENT_ADDRESS), get(entry, SEGMENT_FILE_SIZE),
                        get(entry, SEGMENT_MEMORY_SIZE)};
        if (get(entry, SEGMENT_TYPE) == SEGMENT_LOADABLE)
            loads.push_back(s);
        else if (get(entry, SEGMENT_TYPE) == SEGMENT_DYNAMIC && !dynamic)
            dynamic = s;
    }
    // The loader maps the segments one after the other into one span, each
    // at its address: one that reaches into the next (in memory) would be
    // mapped over it, and over whatever lies past the span.
    for (size_t i = 0; i < loads.size(); i++) {
        const segment &s = loads[i];
        if (s.memory_size < s.file_size)
            return "the file is damaged: its loadable segment " + std::to_string(i) + " has " +
                   std::to_string(s.file_size) + " bytes in the file but " + std::to_string(s.memory_size) +
                   " in memory";
        // Neighbours in table order are compared, so the segments must also come by rising
        // address: one at 0x3000 followed by one at 0x1000 is refused. Ending exactly where the
        // next begins is allowed.
        if (i + 1 < loads.size() && (end_of(s.address, s.memory_size) > loads[i + 1].address))
            return "the file is damaged: its loadable segment " + std::to_string(i) + " ends at " +
                   hex(end_of(s.address, s.memory_size)) + " in memory, past the start of the next one at " +
                   hex(loads[i + 1].address);
    }
    if (!dynamic)
        return "the file is damaged: it has no dynamic segment, which every shared library has";
    // Comes after the segment checks because the addresses it follows are resolved through
    // `loads`.
    if (std::string fault = dynamic_fault(f, loads, dynamic->offset, dynamic->file_size); !fault.empty())
        return fault;

    // A count of 0 beside a table offset means the count is held in the
    // first entry: that entry at least must be there.
    const uint64_t sections = get(header, ELF_SECTION_HEADERS);
    const uint64_t section_count = std::max<uint64_t>(get(header, ELF_SECTION_COUNT), 1);
    const uint64_t section_size = get(header, ELF_SECTION_ENTRY_SIZE);
    // A library can be loaded without section headers, so a table offset of 0 is accepted.
    if (sections != 0) {
        if (section_size < ELF_SECTION_HEADER_SIZE)
            return "the file is damaged: its section headers are " + std::to_string(section_size) +
                   " bytes each, fewer than the " + std::to_string(ELF_SECTION_HEADER_SIZE) + " of ELF64";
        if (!f.within(sections, section_count * section_size))
            return cut_short(f, "its section header table", end_of(sections, section_count * section_size));
    }
    return {};
}

std::string section_name(const uint8_t *section)
{
    // A name that fills the field has no NUL, so the width ends the loop too. Bytes outside
    // printable ASCII become '?', which keeps control characters out of the message.
    std::string name;
    for (uint32_t i = 0; i < SECTION_NAME.width; i++) {
        const uint8_t c = section[SECTION_NAME.offset + i];
        if (c == 0)
            break;
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return name;
}

// The image as the loader maps it: where an address in it (RVA) lies in
// the file.
struct pe_image {
    // pe_fault sets this before it adds sections, since each section is tested against it with
    // `within`.
    uint64_t size = 0;
    struct section {
        uint64_t address;
        uint64_t size;  // in memory
        uint64_t raw_offset;
        uint64_t raw_size;
    };
    std::vector<section> sections;
    uint64_t headers = 0;

    std::optional<uint64_t> file_offset(uint64_t rva, uint64_t length) const
    {
        // The headers are mapped unshifted at the start of the image, so there the RVA is the file
        // offset. A section at 0x1000 with raw offset 0x400 puts 0x1010 at 0x410.
        if (rva < headers && length <= headers - rva)
            return rva;
        for (const section &s : sections)
            if (rva >= s.address && rva - s.address <= s.raw_size && length <= s.raw_size - (rva - s.address))
                return s.raw_offset + (rva - s.address);
        return std::nullopt;
    }
    // Asks about memory, where file_offset asks about bytes in the file: an address in zero-filled
    // memory passes here and gets nullopt there.
    bool within(uint64_t rva, uint64_t length) const { return rva <= size && length <= size - rva; }
};

// Reads `length` bytes at `rva`; "" or what is wrong with `what`.
std::string read_image(file_reader &f, const pe_image &image, const std::string &what, uint64_t rva,
                       uint64_t length, std::vector<uint8_t> &out)
{
    if (!image.within(rva, length))
        return "the file is damaged: its " + what + " (" + std::to_string(length) + " bytes at " + hex(rva) +
               ") is not within its image of " + std::to_string(image.size) + " bytes";
    const std::optional<uint64_t> at = image.file_offset(rva, length);
    if (!at)
        return "the file is damaged: its " + what + " (at " + hex(rva) + ") is not within a section's bytes";
    // file_offset has held the length to the headers or one section's raw bytes, both checked
    // against the file by pe_fault, so the buffer is no larger than the file.
    out.resize(static_cast<size_t>(length));
    if (!f.read(*at, out.data(), out.size()))
        return cut_short(f, "its " + what, end_of(*at, length));
    return {};
}

// A NUL-terminated name at `rva`, within the image and the file.
std::string name_fault(file_reader &f, const pe_image &image, const std::string &what, uint64_t rva)
{
    std::vector<uint8_t> byte;
    // Read byte by byte, because the length is unknown and a name may end on the last byte of a
    // section, where a longer read would fail. The limit ends the search when no NUL comes.
    for (uint64_t n = 0; n < 4096; n++) {
        if (std::string fault = read_image(f, image, what, rva + n, 1, byte); !fault.empty())
            return fault;
        if (byte[0] == 0)
            return {};
    }
    return "the file is damaged: its " + what + " has no end within 4096 bytes";
}

std::string base_relocation_fault(file_reader &f, const pe_image &image, uint64_t rva, uint64_t size)
{
    std::vector<uint8_t> blocks;
    if (std::string fault = read_image(f, image, "base relocation directory", rva, size, blocks); !fault.empty())
        return fault;
    // Blocks lie end to end, and each one's own length leads to the next: two blocks of 12 bytes
    // in a directory of 24 put `at` at 0, 12 and then 24, which ends the loop.
    for (uint64_t at = 0, block = 0; at < size; block++) {
        const std::string which = "base relocation block " + std::to_string(block);
        if (size - at < PE_BLOCK_HEADER_SIZE)
            return "the file is damaged: its " + which + " is cut short by the end of its directory";
        const uint64_t page = get(&blocks[at], BLOCK_PAGE);
        const uint64_t length = get(&blocks[at], BLOCK_SIZE);
        // A length of 0 would repeat the same block for ever, and an odd one would split a
        // two-byte entry.
        if (length < PE_BLOCK_HEADER_SIZE || length % 2 != 0 || length > size - at)
            return "the file is damaged: its " + which + " is " + std::to_string(length) +
                   " bytes long, which does not fit its directory";
        for (uint64_t e = at + PE_BLOCK_HEADER_SIZE; e < at + length; e += 2) {
            const uint64_t entry = get(&blocks[e], {0, 2});
            // An entry packs a 4-bit type above a 12-bit offset into the page: 0xA123 on page
            // 0x2000 is type 10 at 0x2123.
            const uint64_t type = entry >> 12;
            const uint64_t target = page + (entry & 0xFFF);
            // These entries are padding that the loader skips, so their target is not tested.
            if (type == BASE_RELOCATION_ABSOLUTE)
                continue;
            if (type != BASE_RELOCATION_DIR64)
                return "the file is damaged: an entry of its " + which + " is of type " + std::to_string(type) +
                       ", which a 64-bit DLL does not use";
            if (!image.within(target, 8))
                return "the file is damaged: an entry of its " + which + " writes at " + hex(target) +
                       ", outside its image of " + std::to_string(image.size) + " bytes";
        }
        at += length;
    }
    return {};
}

std::string export_fault(file_reader &f, const pe_image &image, uint64_t rva)
{
    std::vector<uint8_t> d;
    if (std::string fault = read_image(f, image, "export directory", rva, PE_EXPORT_DIRECTORY_SIZE, d); !fault.empty())
        return fault;
    if (std::string fault = name_fault(f, image, "export directory's name", get(d.data(), EXPORT_NAME)); !fault.empty())
        return fault;
    const uint64_t functions = get(d.data(), EXPORT_FUNCTION_COUNT);
    const uint64_t names = get(d.data(), EXPORT_NAME_COUNT);
    std::vector<uint8_t> table;
    // The count is a 32-bit field widened to 64 bits, so the product cannot overflow. read_image
    // refuses a count too large for the image before it sizes the buffer.
    if (std::string fault = read_image(f, image, "export address table", get(d.data(), EXPORT_FUNCTIONS),
                                       functions * 4, table);
        !fault.empty())
        return fault;
    for (uint64_t i = 0; i < functions; i++)
        if (const uint64_t entry = get(&table[i * 4], {0, 4}); !image.within(entry, 1))
            return "the file is damaged: its export " + std::to_string(i + 1) + " lies at " + hex(entry) +
                   ", outside its image";
    // These two tables run side by side: entry i of the second says which export name i belongs
    // to, so both are read with the same count.
    std::vector<uint8_t> name_table;
    std::vector<uint8_t> ordinals;
    if (std::string fault = read_image(f, image, "export name table", get(d.data(), EXPORT_NAMES), names * 4, name_table);
        !fault.empty())
        return fault;
    if (std::string fault = read_image(f, image, "export ordinal table", get(d.data(), EXPORT_ORDINALS), names * 2,
                                       ordinals);
        !fault.empty())
        return fault;
    for (uint64_t i = 0; i < names; i++) {
        if (std::string fault = name_fault(f, image, "export name " + std::to_string(i), get(&name_table[i * 4], {0, 4}));
            !fault.empty())
            return fault;
        // The stored number is an index from 0 into the address table: with 3 functions, 2 is the
        // last allowed.
        if (get(&ordinals[i * 2], {0, 2}) >= functions)
            return "the file is damaged: its export name " + std::to_string(i) + " names no export";
    }
    return {};
}

std::string import_fault(file_reader &f, const pe_image &image, uint64_t rva)
{
    // The list has no count and ends at a descriptor of zeros. One without that end is stopped
    // when read_image runs out of image or section bytes.
    for (uint64_t i = 0;; i++) {
        std::vector<uint8_t> d;
        const std::string which = "import descriptor " + std::to_string(i);
        if (std::string fault = read_image(f, image, which, rva + i * PE_IMPORT_DESCRIPTOR_SIZE,
                                           PE_IMPORT_DESCRIPTOR_SIZE, d);
            !fault.empty())
            return fault;
        if (std::all_of(d.begin(), d.end(), [](uint8_t b) { return b == 0; }))
            return {};
        if (std::string fault = name_fault(f, image, which + "'s library name", get(d.data(), IMPORT_NAME)); !fault.empty())
            return fault;
        // A library may leave the lookup table out. The address table holds the same entries in
        // the file until the loader overwrites them, so it is walked instead.
        const uint64_t lookup = get(d.data(), IMPORT_LOOKUP) != 0 ? get(d.data(), IMPORT_LOOKUP)
                                                                  : get(d.data(), IMPORT_ADDRESSES);
        if (!image.within(get(d.data(), IMPORT_ADDRESSES), 8))
            return "the file is damaged: the address table of its " + which + " is outside its image";
        for (uint64_t t = 0;; t++) {
            std::vector<uint8_t> thunk;
            if (std::string fault = read_image(f, image, "import table of its " + which, lookup + t * 8, 8, thunk);
                !fault.empty())
                return fault;
            const uint64_t entry = get(thunk.data(), {0, 8});
            if (entry == 0)
                break;
            // The loader writes one address here for each import, so this table needs as much room
            // as the lookup table has entries.
            if (!image.within(get(d.data(), IMPORT_ADDRESSES) + t * 8, 8))
                return "the file is damaged: the address table of its " + which + " runs past its image";
            // A set top bit means an import by number, which has no name. Otherwise the low 31
            // bits give a record that starts with a two-byte hint, hence the + 2: entry 0x3050 has
            // its name at 0x3052.
            if ((entry >> 63) == 0)
                if (std::string fault = name_fault(f, image, "import " + std::to_string(t) + " of its " + which,
                                                   (entry & 0x7FFFFFFF) + 2);
                    !fault.empty())
                    return fault;
        }
    }
}

// The directories the loader applies, each within the image.
std::string directories_fault(file_reader &f, uint64_t optional, uint64_t optional_size, const uint8_t *fields,
                              const pe_image &image)
{
    // The smaller of the count claimed and the count there is room for: 128 bytes after the fixed
    // fields hold 16 directories of 8 bytes. pe_fault has refused a header below the minimum, so
    // the subtraction cannot wrap.
    const uint64_t count = std::min<uint64_t>(get(fields, OPTIONAL_DIRECTORY_COUNT),
                                              (optional_size - OPTIONAL_PE32_PLUS_MINIMUM) / PE_DIRECTORY_SIZE);
    // False stands for an index past the count, a failed read or a size of 0, and the directory is
    // then skipped as absent.
    auto directory = [&](uint32_t index, uint64_t &rva, uint64_t &size) {
        uint8_t d[PE_DIRECTORY_SIZE] = {};
        rva = size = 0;
        if (index < count && f.read(optional + OPTIONAL_PE32_PLUS_MINIMUM + index * PE_DIRECTORY_SIZE, d, sizeof d)) {
            rva = get(d, DIRECTORY_ADDRESS);
            size = get(d, DIRECTORY_SIZE);
        }
        return size != 0;
    };
    uint64_t rva = 0;
    uint64_t size = 0;
    if (directory(DIRECTORY_BASE_RELOCATION, rva, size))
        if (std::string fault = base_relocation_fault(f, image, rva, size); !fault.empty())
            return fault;
    // For exports and imports the size only shows that the directory is there, since their tables
    // carry their own counts or end marks; base relocations are bounded by it.
    if (directory(DIRECTORY_EXPORT, rva, size))
        if (std::string fault = export_fault(f, image, rva); !fault.empty())
            return fault;
    if (directory(DIRECTORY_IMPORT, rva, size))
        if (std::string fault = import_fault(f, image, rva); !fault.empty())
            return fault;
    return {};
}

std::string pe_fault(file_reader &f)
{
    uint8_t dos[DOS_HEADER_SIZE];
    if (!f.read(0, dos, sizeof dos))
        return cut_short(f, "the DOS header", DOS_HEADER_SIZE);
    const uint64_t pe = get(dos, DOS_PE_OFFSET);
    uint8_t headers[PE_SIGNATURE_SIZE + COFF_HEADER_SIZE];
    if (!f.read(pe, headers, sizeof headers))
        return cut_short(f, "the PE header its DOS header points to", end_of(pe, sizeof headers));
    if (std::memcmp(headers, "PE\0\0", PE_SIGNATURE_SIZE) != 0)
        return "the file is not a DLL: there is no PE signature at byte " + std::to_string(pe) +
               ", where its DOS header points";
    const uint8_t *coff = headers + PE_SIGNATURE_SIZE;
    const uint64_t machine = get(coff, COFF_MACHINE);
    if (machine != COFF_MACHINE_X86_64)
        return other_machine(machine, false);

    const uint64_t optional = pe + sizeof headers;
    const uint64_t optional_size = get(coff, COFF_OPTIONAL_SIZE);
    // The kind alone is read first, so that a 32-bit DLL, whose header is laid out differently, is
    // told so and not that its header is too small.
    const uint64_t magic_end = OPTIONAL_MAGIC.offset + OPTIONAL_MAGIC.width;
    uint8_t fields[OPTIONAL_PE32_PLUS_MINIMUM];
    if (optional_size < magic_end || !f.read(optional, fields, magic_end))
        return cut_short(f, "its optional header", end_of(optional, std::max(optional_size, magic_end)));
    const uint64_t kind = get(fields, OPTIONAL_MAGIC);
    if (kind == OPTIONAL_PE32)
        return "the file is 32-bit; this program needs a 64-bit (x86-64) DLL";
    if (kind != OPTIONAL_PE32_PLUS)
        return "the file is damaged: its optional header is of unknown kind " + std::to_string(kind);
    if (optional_size < OPTIONAL_PE32_PLUS_MINIMUM)
        return "the file is damaged: its optional header has " + std::to_string(optional_size) +
               " bytes, fewer than the " + std::to_string(OPTIONAL_PE32_PLUS_MINIMUM) + " of a 64-bit DLL";
    if (!f.read(optional, fields, sizeof fields))
        return cut_short(f, "its optional header", end_of(optional, optional_size));
    if ((get(coff, COFF_CHARACTERISTICS) & COFF_DLL) == 0)
        return "the file is a Windows program, not a DLL";

    // The table begins where the optional header's stated size ends, which may be past the fields
    // known here. A section without raw bytes takes nothing from the file and is passed over.
    const std::string sections = table_fault<PE_SECTION_HEADER_SIZE>(
        f, "its section table", optional + optional_size, get(coff, COFF_SECTION_COUNT),
        PE_SECTION_HEADER_SIZE, SECTION_RAW_OFFSET, SECTION_RAW_SIZE, [](const uint8_t *section, uint64_t) {
            return get(section, SECTION_RAW_SIZE) != 0 ? "its section " + section_name(section) : std::string();
        });
    if (!sections.empty())
        return sections;
    // pe_image reads the headers as plain file bytes up to this size, so they must all be there.
    const uint64_t headers_size = get(fields, OPTIONAL_HEADERS_SIZE);
    if (!f.within(0, headers_size))
        return cut_short(f, "its headers (SizeOfHeaders)", headers_size);

    pe_image image;
    image.size = get(fields, OPTIONAL_IMAGE_SIZE);
    image.headers = headers_size;
    const uint64_t section_table = optional + optional_size;
    for (uint64_t i = 0; i < get(coff, COFF_SECTION_COUNT); i++) {
        uint8_t section[PE_SECTION_HEADER_SIZE];
        if (!f.read(section_table + i * PE_SECTION_HEADER_SIZE, section, sizeof section))
            return "the file cannot be read at entry " + std::to_string(i) + " of its section table";
        const pe_image::section s{get(section, SECTION_VIRTUAL_ADDRESS), get(section, SECTION_VIRTUAL_SIZE),
                                  get(section, SECTION_RAW_OFFSET), get(section, SECTION_RAW_SIZE)};
        // The larger size counts because file_offset goes by the raw size, which padding can make
        // the greater: 0x1A0 bytes in memory with 0x200 in the file are tested as 0x200.
        if (!image.within(s.address, std::max(s.size, s.raw_size)))
            return "the file is damaged: its section " + section_name(section) + " lies outside its image of " +
                   std::to_string(image.size) + " bytes";
        image.sections.push_back(s);
    }
    return directories_fault(f, optional, optional_size, fields, image);
}

bool begins_with(const uint8_t *bytes, uint64_t length, const char *magic, size_t magic_length)
{
    return length >= magic_length && std::memcmp(bytes, magic, magic_length) == 0;
}

}  // namespace

std::string module_file_fault(const std::string &path)
{
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(file_path(path), failed);
    if (status.type() == std::filesystem::file_type::not_found)
        return NO_SUCH_FILE;
    if (status.type() == std::filesystem::file_type::directory)
        return "it is a folder, not a module file";
    file_reader f(path);
    if (!f.open())
        return {};
    if (f.size() == 0)
        return "the file is empty (0 bytes)";
    uint8_t start[ELF_MAGIC.width] = {};
    const uint64_t length = std::min<uint64_t>(f.size(), sizeof start);
    if (!f.read(0, start, static_cast<size_t>(length)))
        return "the file cannot be read";
    // A file shorter than the signature that begins it is one cut short.
    const bool elf = std::memcmp(start, "\x7F" "ELF", static_cast<size_t>(length)) == 0;
    const bool pe = begins_with(start, length, "MZ", DOS_MAGIC.width);
#if defined(_WIN32)
    if (elf && length == ELF_MAGIC.width)
        return elf_fault(f).empty()
                   ? "the file is a Linux shared library, not a Windows DLL (use drelmox.dll)"
                   : "the file is for Linux or Unix (it begins with the ELF signature), not a Windows DLL (use drelmox.dll)";
    if (!pe)
        return begins_with(start, length, "M", 1)
                   ? cut_short(f, "the DOS header", DOS_HEADER_SIZE)
                   : "the file is not a DLL: it does not begin with \"MZ\" as every Windows DLL does";
    return pe_fault(f);
#else
    if (pe && pe_fault(f).empty())
        return "the file is a Windows DLL, not a Linux shared library (use drelmox.so)";
    if (pe)
        return "the file is for Windows (it begins with \"MZ\"), not a Linux shared library (use drelmox.so)";
    if (!elf)
        return "the file is not a shared library: it does not begin with the ELF signature "
               "(7F 45 4C 46) of every Linux library";
    return elf_fault(f);
#endif
}

}  // namespace standin
