#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/PageHost.h"

#include <gtest/gtest.h>

namespace {

uint32_t crcOf(const char* text) {
    return SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(text), int(strlen(text)));
}

TEST(Crc32Mpeg2, GivesTheCheckValuesAndZeroOverASectionWithItsCrc) {
    EXPECT_EQ(crcOf("123456789"), 0x0376E6E7u);
    EXPECT_EQ(crcOf("abc"), 0x9B73448Cu);
    uint8_t section[14] = {0x73, 0x70, 0x0B, 0xD6, 0x3E, 0x12, 0x34, 0x56, 0xF0, 0x00};
    const uint32_t crc = SettingsStore::Crc32Mpeg2(section, 10);
    for (int i = 0; i < 4; ++i)
        section[10 + i] = uint8_t(crc >> (24 - 8 * i));
    EXPECT_EQ(SettingsStore::Crc32Mpeg2(section, 14), 0u);
    EXPECT_EQ(SettingsStore::Crc32Mpeg2(section, 0), 0xFFFFFFFFu);
}

TEST(HexToInt, ReadsUpToEightDigitsAndKeepsTheErrorApartFromAllOnes) {
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"1fff", 8191},     {"1FFF", 8191},         {"", 0},           {"0", 0},
        {"12G4", -1},       {"$10", -1},            {"0x10", -1},      {" 10", -1},
        {"FFFFFFFF", 0xFFFFFFFFLL},                  {"ABCDEF012", -1}, {"100000000", -1},
        {"00000001FFF", 0x1FFF},                     {"7fffffff", 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::HexToInt(c.text), c.expected) << c.text;
}

TEST(ListFields, FindNthSeparatorAndDeleteListField) {
    EXPECT_EQ(SettingsStore::FindNthSeparator("a,b,c,", ",", 2), 4);
    EXPECT_EQ(SettingsStore::FindNthSeparator("a,b,c,", ",", 5), 6);
    EXPECT_EQ(SettingsStore::FindNthSeparator("abc", ",", 1), 0);
    EXPECT_EQ(SettingsStore::FindNthSeparator("a,b,c,", ",", 0), 0);
    EXPECT_EQ(SettingsStore::FindNthSeparator("a::b::", "::", 2), 5);
    EXPECT_EQ(SettingsStore::DeleteListField("a,b,c,", 2), "a,c,");
    EXPECT_EQ(SettingsStore::DeleteListField("a,b,c,", 1), "b,c,");
    EXPECT_EQ(SettingsStore::DeleteListField("a,b", 2), "a,b");
}

} // namespace
