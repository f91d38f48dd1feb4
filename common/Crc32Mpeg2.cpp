/*
 * Computes the CRC eight bytes at a time from tables made at compile time, or through ISA-L where
 * HD_CRC_ISAL is defined. That macro selects both Crc32Mpeg2Update and the engine name, so the two
 * branches must agree. The running value goes in and out uncomplemented, so data may be fed in
 * pieces.
 */
#include "common/Crc32Mpeg2.h"

#include <array>
#include <cstring>

#ifdef HD_CRC_ISAL
#include <isa-l/crc.h>
#endif

namespace hd {

namespace {

// kTables[k][b]: the CRC of byte b followed by k zero bytes, so eight bytes
// are folded in with eight independent look-ups.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[0][i] = c;
    }
    // One more zero byte shifts the CRC by eight bits and folds the byte pushed out back in
    // through table 0.
    for (std::size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr Tables kTables = makeTables();

inline uint32_t loadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

uint32_t Crc32Mpeg2UpdatePortable(uint32_t crc, const uint8_t* data, std::size_t count) {
    const auto& t = kTables;
    for (; count >= 8; data += 8, count -= 8) {
        // The running CRC covers only the first four bytes. The first byte has seven behind it and
        // so uses t[7], the last uses t[0].
        const uint32_t a = crc ^ loadBigEndian32(data);
        const uint32_t b = loadBigEndian32(data + 4);
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^
              t[3][b >> 24] ^ t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
    }
    // The up to seven bytes left over go one at a time.
    for (; count > 0; ++data, --count)
        crc = t[0][((crc >> 24) ^ *data) & 0xFF] ^ (crc << 8);
    return crc;
}

#ifdef HD_CRC_ISAL

// crc32_ieee keeps the complement of its running value on both ends.
uint32_t Crc32Mpeg2Update(uint32_t crc, const uint8_t* data, std::size_t count) {
    if (count == 0) return crc;
    return ~crc32_ieee(~crc, const_cast<uint8_t*>(data), count);
}

const char* Crc32Mpeg2Engine() { return "ISA-L"; }

#else

uint32_t Crc32Mpeg2Update(uint32_t crc, const uint8_t* data, std::size_t count) {
    return Crc32Mpeg2UpdatePortable(crc, data, count);
}

const char* Crc32Mpeg2Engine() { return "slicing-by-8"; }

#endif

} // namespace hd
