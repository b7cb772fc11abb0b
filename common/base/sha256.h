#pragma once
// SHA-256 (FIPS 180-4) in plain C++, without the system: the installer checks
// downloads with it and the packer, on Linux and Windows, writes the digests
// that the installer checks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSha256 {
public:
    TSha256();
    void Add(const void* data, std::size_t size);
    void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
    // The digest as 64 lower-case hex digits; the object is then used up.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

// Whether text is 64 hex digits (either case).
bool IsSha256Hex(std::string_view text);
