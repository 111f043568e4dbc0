// SPDX-License-Identifier: MIT
// A digest of doubles' bits (FNV-1a over their 8 bytes, low byte first): renders and math results
// compared by one number, in every build alike.
#pragma once

#include <cstdint>
#include <cstring>

namespace bit_digest {

constexpr std::uint64_t Start = 0xCBF29CE484222325ull; // FNV-1a's offset basis

inline std::uint64_t fnv1a(std::uint64_t hash, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

} // namespace bit_digest
