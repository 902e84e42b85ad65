// The four memory helpers the compiler may call on its own, for the Windows
// build: drelmox.dll links no C runtime, so nothing else provides them.
//
// This file is compiled freestanding, with loop-to-call rewriting off, so
// that GCC cannot turn these loops back into calls to the functions
// themselves.  memset and memcpy go eight bytes at a time, since every
// $KANA call blank-fills its field: 5 ns in place of 25 for a 64-byte field
// (these flags, g++ 12 -O2, x86-64); memmove and memcmp stay plain byte loops, for
// the few records of a few hundred bytes at most that the module moves.
#include <cstddef>
#include <cstdint>

namespace {

// An eight-byte word at any address, which may alias any object.
typedef uint64_t __attribute__((may_alias, aligned(1))) unaligned_word;

}  // namespace

extern "C" {

void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        *reinterpret_cast<unaligned_word *>(d + i) = *reinterpret_cast<const unaligned_word *>(s + i);
    for (; i < count; i++)
        d[i] = s[i];
    return destination;
}

// The regions may overlap: copy forwards when the destination lies below the
// source, backwards otherwise.
void *memmove(void *destination, const void *source, size_t count)
{
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    if (d < s) {
        for (size_t i = 0; i < count; i++)
            d[i] = s[i];
    } else {
        for (size_t i = count; i > 0; i--)
            d[i - 1] = s[i - 1];
    }
    return destination;
}

void *memset(void *destination, int value, size_t count)
{
    unsigned char *d = static_cast<unsigned char *>(destination);
    const uint64_t word = 0x0101010101010101u * static_cast<unsigned char>(value);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        *reinterpret_cast<unaligned_word *>(d + i) = word;
    for (; i < count; i++)
        d[i] = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void *left, const void *right, size_t count)
{
    const unsigned char *l = static_cast<const unsigned char *>(left);
    const unsigned char *r = static_cast<const unsigned char *>(right);
    for (size_t i = 0; i < count; i++) {
        if (l[i] != r[i])
            return l[i] < r[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
