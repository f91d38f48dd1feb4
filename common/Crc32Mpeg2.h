#pragma once
// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value all ones, most
// significant bit first, no final exclusive or. The one CRC of the code base:
// PSI sections, device frames and the section library all use it. Kept free
// of Qt so that the section library can include it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace hd {

namespace detail {
constexpr std::array<uint32_t, 256> makeCrc32Mpeg2Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        table[i] = c;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> kCrc32Mpeg2Table = makeCrc32Mpeg2Table();
} // namespace detail

// Continues a running CRC; start with 0xFFFFFFFF.
constexpr uint32_t Crc32Mpeg2Update(uint32_t crc, const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        crc = detail::kCrc32Mpeg2Table[((crc >> 24) ^ data[i]) & 0xFF] ^ (crc << 8);
    return crc;
}

// A section followed by its own CRC gives 0. No bytes give all ones.
constexpr uint32_t Crc32Mpeg2(const uint8_t* data, std::size_t count) {
    return Crc32Mpeg2Update(0xFFFFFFFFu, data, count);
}

} // namespace hd
