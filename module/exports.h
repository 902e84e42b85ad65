// The module's two exports, by name and ordinal:
//   1  mcn_main   keeps the host context, returns the image information block
//   2  tkvercn1   copies the 208-byte version record into a caller's buffer
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define DRELMOX_EXPORT
#else
#define DRELMOX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Stores `host` as the kept host_context (replacing any earlier one) and
// returns the address of the image information block.  `ignored` is not used.
DRELMOX_EXPORT void *mcn_main(void *host, uint64_t ignored);

// Copies the 208 bytes of the version record to `buffer`; returns 0.  Needs
// no host and may be called at any time after loading.
DRELMOX_EXPORT int32_t tkvercn1(void *buffer);
}
