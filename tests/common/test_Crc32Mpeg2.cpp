#include "common/Crc32Mpeg2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t crcOf(const char* text) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

TEST(Crc32Mpeg2, KnownVectors) {
    EXPECT_EQ(crcOf("123456789"), 0x0376E6E7u); // the catalogued check value
    EXPECT_EQ(crcOf("abc"), 0x9B73448Cu);
    EXPECT_EQ(hd::Crc32Mpeg2(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(hd::detail::kCrc32Mpeg2Table[0], 0u);
    EXPECT_EQ(hd::detail::kCrc32Mpeg2Table[1], 0x04C11DB7u);
    EXPECT_EQ(hd::detail::kCrc32Mpeg2Table[2], 0x09823B6Eu);
    EXPECT_EQ(hd::detail::kCrc32Mpeg2Table[3], 0x0D4326D9u);
    EXPECT_EQ(hd::detail::kCrc32Mpeg2Table[255], 0xB1F740B4u);
}

TEST(Crc32Mpeg2, SectionFollowedByItsCrcGivesZero) {
    // An empty CAT section: 01 B0 09 FF FF C1 00 00 and its CRC.
    std::vector<uint8_t> s = {0x01, 0xB0, 0x09, 0xFF, 0xFF, 0xC1, 0x00, 0x00};
    const uint32_t crc = hd::Crc32Mpeg2(s.data(), s.size());
    EXPECT_EQ(crc, 0xD66DA242u);
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    EXPECT_EQ(hd::Crc32Mpeg2(s.data(), s.size()), 0u);
    // Running in two parts gives the same as in one.
    EXPECT_EQ(hd::Crc32Mpeg2Update(hd::Crc32Mpeg2(s.data(), 5), s.data() + 5, s.size() - 5), 0u);
}

} // namespace
