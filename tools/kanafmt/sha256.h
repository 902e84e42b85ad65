// SHA-256 (FIPS 180-4), for the checksum kanafmt --about prints and compares
// with the release's SHA256SUMS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class sha256 {
public:
    sha256();
    // Adds `length` bytes to the message; any number of calls, any sizes.
    void update(const void *data, size_t length);
    // The digest of the message so far, as 64 small hex digits; the object
    // is spent after it.
    std::string hex();

private:
    void block(const uint8_t *b);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pending_length_ = 0;
    uint64_t message_length_ = 0;
};
