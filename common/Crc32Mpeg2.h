#pragma once
// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value all ones, most
// significant bit first, no final exclusive or. The one CRC of the code base:
// PSI sections, device frames and the section library all use it. Kept free
// of Qt so that the section library can link it.
//
// Where ISA-L was found at configure time the CRC runs on its folding code
// (crc32_ieee computes this polynomial unreflected); elsewhere it runs on the
// portable slicing-by-8 tables below, which stay built either way so that
// tests and benchmarks can hold the two against each other.
#include <cstddef>
#include <cstdint>

namespace hd {

// Continues a running CRC; start with 0xFFFFFFFF. No bytes leave it as it is.
uint32_t Crc32Mpeg2Update(uint32_t crc, const uint8_t* data, std::size_t count);

// A section followed by its own CRC gives 0. No bytes give all ones.
inline uint32_t Crc32Mpeg2(const uint8_t* data, std::size_t count) {
    return Crc32Mpeg2Update(0xFFFFFFFFu, data, count);
}

// The portable slicing-by-8 version, whichever one Crc32Mpeg2Update runs.
uint32_t Crc32Mpeg2UpdatePortable(uint32_t crc, const uint8_t* data, std::size_t count);

// What Crc32Mpeg2Update runs on: "ISA-L" or "slicing-by-8".
const char* Crc32Mpeg2Engine();

} // namespace hd
