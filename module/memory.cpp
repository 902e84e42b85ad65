// The four memory helpers the compiler may call on its own, for the Windows
// build: drelmox.dll links no C runtime, so nothing else provides them.
//
// This file is compiled freestanding, with loop-to-call rewriting off, so
// that GCC cannot turn these loops back into calls to the functions
// themselves.  Plain byte loops: the module copies records of a few hundred
// bytes at most.
#include <cstddef>

extern "C" {

void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *d = static_cast<unsigned char *>(destination);
    const unsigned char *s = static_cast<const unsigned char *>(source);
    for (size_t i = 0; i < count; i++)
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
    for (size_t i = 0; i < count; i++)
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
