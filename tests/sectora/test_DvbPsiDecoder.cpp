// The standard decoder the other tests check our tables with: it must accept
// well-formed sections and refuse broken ones, or those checks prove nothing.
#include "tests/support/DvbPsiDecoder.h"

#include "common/Crc32Mpeg2.h"

#include <gtest/gtest.h>

using namespace fixtures;
using hd::Crc32Mpeg2;

namespace {

// A long-form section: header with the given table id and extension, body,
// version 3, current, CRC appended.
std::vector<uint8_t> Section(uint8_t table, uint16_t extension, std::vector<uint8_t> body, int number = 0,
                             int last = 0) {
    // 0xC1 | (3 << 1) gives 0xC7: the reserved bits, version 3 and the current bit. The two zeros
    // before it hold the place of the length, which is known only once the body is in.
    std::vector<uint8_t> s{table, 0, 0, uint8_t(extension >> 8), uint8_t(extension), uint8_t(0xC1 | (3 << 1)),
                           uint8_t(number), uint8_t(last)};
    s.insert(s.end(), body.begin(), body.end());
    // section_length counts what follows its own two bytes, CRC included: the 8-byte PAT body
    // below gives 16 - 3 + 4 = 17.
    const std::size_t length = s.size() - 3 + 4;
    s[1] = uint8_t(0xB0 | (length >> 8));
    s[2] = uint8_t(length);
    // The CRC covers the length bytes, so it is taken after they are filled in.
    const uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    for (int shift : {24, 16, 8, 0}) s.push_back(uint8_t(crc >> shift));
    return s;
}

std::vector<uint8_t> Nit(int number, int last, uint16_t tsId) {
    // network name "N", one stream with no descriptors
    return Section(0x40, 0x0022, {0xF0, 0x03, 0x40, 0x01, 'N', 0xF0, 0x06, uint8_t(tsId >> 8), uint8_t(tsId), 0x00,
                                  0x01, 0xF0, 0x00},
                   number, last);
}

} // namespace

TEST(DvbPsiDecoder, AcceptsWellFormedTablesAndRefusesABadCrc) {
    const auto pat = Section(0x00, 0x0001, {0x00, 0x01, 0xE1, 0x00, 0x00, 0x00, 0xE0, 0x10});
    const auto decoded = DecodePat({pat});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tsId, 1);
    EXPECT_EQ(decoded->version, 3);
    EXPECT_EQ(decoded->programs, (std::vector<std::pair<int, int>>{{1, 0x100}, {0, 0x10}}));

    auto broken = pat;
    // Byte 9 is the low byte of the first program number. The section keeps a valid shape, so only
    // the CRC can refuse it.
    broken[9] ^= 0x01;
    EXPECT_FALSE(DecodePat({broken}));

    const auto pmt = Section(0x02, 0x0001, {0xE1, 0x01, 0xF0, 0x00, 0x02, 0xE1, 0x01, 0xF0, 0x06, 0x09, 0x04, 0x0B,
                                            0x00, 0xE1, 0x50});
    const auto p = DecodePmt({pmt}, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pcrPid, 0x101);
    ASSERT_EQ(p->streams.size(), 1u);
    EXPECT_EQ(p->streams[0].descriptors[0].tag, 0x09);
    // The section is for program 1, so asking for program 2 must give nothing.
    EXPECT_FALSE(DecodePmt({pmt}, 2));
}

TEST(DvbPsiDecoder, NeedsEverySectionOfATable) {
    const auto first = Nit(0, 1, 5), second = Nit(1, 1, 6);
    EXPECT_FALSE(DecodeNit({first}));
    // The sections arrive in reverse order; the table still forms, with one stream from each.
    const auto nit = DecodeNit({second, first});
    ASSERT_TRUE(nit);
    EXPECT_EQ(nit->networkId, 0x22);
    ASSERT_EQ(nit->streams.size(), 2u);
    EXPECT_EQ(nit->descriptors[0].data, std::vector<uint8_t>{'N'});
}

TEST(DvbPsiDecoder, TimeTablesAndPacketsRoundTrip) {
    // TDT: short section, no CRC
    const std::vector<uint8_t> tdt{0x70, 0x70, 0x05, 0xD6, 0x3E, 0x12, 0x34, 0x56};
    const auto t = DecodeTot({tdt});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tableId, 0x70);
    EXPECT_EQ(t->utcTime, 0xD63E123456ull);

    // section_length 11 is 5 time bytes, 2 for the empty descriptor loop and 4 for the CRC, which
    // a TOT carries although its syntax bit is clear.
    std::vector<uint8_t> tot{0x73, 0x70, 0x0B, 0xD6, 0x3E, 0x12, 0x34, 0x56, 0xF0, 0x00};
    const uint32_t crc = Crc32Mpeg2(tot.data(), tot.size());
    for (int shift : {24, 16, 8, 0}) tot.push_back(uint8_t(crc >> shift));
    const auto o = DecodeTot({tot});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->tableId, 0x73);
    // This turns hour 0x12 into 0x02, still a legal time, so the refusal must come from the CRC.
    tot[5] ^= 0x10;
    EXPECT_FALSE(DecodeTot({tot}));

    // a long section split over packets comes back whole
    std::vector<uint8_t> body;
    // 400 body bytes make a 412-byte section. The first packet gives a byte to the pointer field
    // and takes 183, the next takes 184 and the third the last 45.
    for (int i = 0; i < 100; ++i) body.insert(body.end(), {uint8_t(i >> 8), uint8_t(i), 0xE1, uint8_t(i)});
    const auto big = Section(0x00, 7, body);
    const auto packets = PacketsFromSections({big}, 0x20);
    EXPECT_EQ(packets.size(), 3u * 188);
    const auto back = SectionsFromPackets(packets, 0x20);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], big);
    EXPECT_TRUE(SectionsFromPackets(packets, 0x21).empty());
    const auto pat = DecodePat(back);
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->programs.size(), 100u);
}
