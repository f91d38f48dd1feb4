/*
 * Pins down the results of helpers that work on plain text and numbers: a CRC, a hex reader, an
 * integer power and two list functions. They are called on the class itself, so no window is
 * opened and the tests share no state.
 */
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
    // The CRC goes in high byte first; in that order a CRC over all 14 bytes comes out as zero.
    for (int i = 0; i < 4; ++i)
        section[10 + i] = uint8_t(crc >> (24 - 8 * i));
    EXPECT_EQ(SettingsStore::Crc32Mpeg2(section, 14), 0u);
    // With no bytes to work through, the start value of all ones comes back.
    EXPECT_EQ(SettingsStore::Crc32Mpeg2(section, 0), 0xFFFFFFFFu);
}

// One character that is not a hex digit makes the whole text -1, while empty text is 0. Of nine
// digits the first is lost: ABCDEF012 gives 0xBCDEF012, which is negative as int32_t.
TEST(HexToInt, ComputesOnThirtyTwoBitsKeepingTheLastEightDigits) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"1fff", 8191},
        {"1FFF", 8191},
        {"", 0},
        {"0", 0},
        {"12G4", -1},
        {"$10", -1},
        {"0x10", -1},
        {" 10", -1},
        // All ones is the error value.
        {"FFFFFFFF", -1},
        {"ABCDEF012", int32_t(0xBCDEF012u)},
        {"100000000", 0},
        {"00000001FFF", 0x1FFF},
        {"7fffffff", 0x7FFFFFFF},
        {"80000000", int32_t(0x80000000u)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::HexToInt(c.text), c.expected) << c.text;
}

TEST(IntPower, MultipliesOnThirtyTwoBits) {
    struct Case {
        int32_t a, b, expected;
    } cases[] = {
        {2, 0, 1}, {2, 1, 2}, {2, 10, 1024}, {3, 4, 81}, {-2, 3, -8},
        // A negative exponent gives the base.
        {3, -2, 3},
        {2, 31, int32_t(0x80000000u)},
        {2, 32, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::IntPower(c.a, c.b), c.expected) << c.a << "^" << c.b;
}

// Positions count from 1, and 0 means none: the commas of "a,b,c," stand at 2, 4 and 6. Asking for
// the fifth gives the last one, 6. A field needs its ending separator, so "a,b" has no field 2 to
// delete.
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
