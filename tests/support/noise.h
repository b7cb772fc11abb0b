#pragma once
// Bytes that compress to nothing, the same for the same seed: payloads whose
// stored size is their own size, and long extractions to interrupt.
#include <cstdint>
#include <string>

inline std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}
