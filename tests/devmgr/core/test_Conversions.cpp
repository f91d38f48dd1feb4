/*
 * Checks the text and number helpers of TGlobClass and three free functions for tile placement and
 * name=value entries. Where a test has a table, a loop passes each row to the function and prints
 * the input if a check fails. The tests share no state, so they can run in any order. The rows
 * concentrate on borders: empty text, 64-bit limits, wrapping sums and widths smaller than the
 * value. Only the combo box test needs a widget, and it changes the list between its checks.
 */
#include "devmgr/core/Glob.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <limits>

namespace {

// IsHex judges characters alone, so empty text and numbers of any tested size pass. IsInteger also
// needs a value that fits 64 bits: 9223372036854775808 is one above the largest qint64 and is
// refused, while 16 hex digits after the dollar sign still fit.
TEST(GlobConversions, IsHexAndIsInteger) {
    const struct {
        const char* text;
        bool hex, integer;
    } cases[] = {
        {"", true, false},
        {"0123456789abcdefABCDEF", true, false},
        {"1F", true, false},
        {"1G", false, false},
        {" 1", false, false},
        {"12", true, true},
        {"-12", false, true},
        {"+7", false, true},
        {"$1F", false, true},
        {"0x1f", false, false},
        {"0x10", false, false},
        {" 5", false, false},
        {"$10", false, true},
        {"-5", false, true},
        {"5", true, true},
        {"-$10", false, true},
        {"$", false, false},
        {"12 ", false, false},
        {"1.5", false, false},
        {"9223372036854775807", true, true},
        {"9223372036854775808", true, false},
        {"-9223372036854775808", false, true},
        {"$FFFFFFFFFFFFFFFF", false, true},
        {"$1FFFFFFFFFFFFFFFF", false, false},
        {"１２", false, false}, // full-width digits are not digits here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TGlobClass::IsHex(QString::fromUtf8(c.text)), c.hex) << c.text;
        EXPECT_EQ(TGlobClass::IsInteger(QString::fromUtf8(c.text)), c.integer) << c.text;
    }
}

// What IsInteger accepts reads as one value wherever a number is taken from it.
TEST(GlobConversions, IntegerValueReadsWhatIsIntegerAccepts) {
    const struct {
        const char* text;
        // Refused text gives nullopt, which cannot be mistaken for a number. $FFFFFFFFFFFFFFFF is
        // accepted and reads as -1, because all 64 bits are set.
        std::optional<qint64> value;
    } cases[] = {
        {"12", 12},       {"+7", 7},       {"-5", -5},          {"005", 5},      {"$0A", 10},    {"$0a", 10},
        {"-$10", -16},    {"+$FF", 255},   {"$FFFFFFFFFFFFFFFF", -1},           {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"", std::nullopt}, {"$", std::nullopt}, {" 5", std::nullopt}, {"0x10", std::nullopt}, {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TGlobClass::IntegerValue(QString::fromUtf8(c.text)), c.value) << c.text;
        EXPECT_EQ(TGlobClass::IsInteger(QString::fromUtf8(c.text)), c.value.has_value()) << c.text;
    }
}

TEST(GlobConversions, HexPadding) {
    const struct {
        const char* text;
        // A least length, not a limit: abcde keeps its five digits at length 4.
        int length;
        bool atRight;
        const char* hex;
    } pads[] = {
        {"1a", 4, false, "001A"}, {"1a", 4, true, "1A00"}, {"abcde", 4, false, "ABCDE"}, {"", 2, true, "00"}, {"7", 0, false, "7"},
    };
    for (const auto& c : pads) {
        EXPECT_EQ(TGlobClass::ZeroPadHex(c.text, c.length, c.atRight), c.hex) << c.text << c.atRight;
    }
}

TEST(GlobConversions, BitStringsAndPadding) {
    const struct {
        qint64 value;
        // Also a least width: 255 keeps eight digits at width 4. Zero has no digits of its own, so
        // width 0 gives empty text, and -3 yields only the padding.
        int width;
        const char* bits;
    } toBin[] = {
        {5, 8, "00000101"}, {0, 3, "000"}, {0, 0, ""}, {255, 4, "11111111"}, {1, 1, "1"}, {-3, 2, "00"},
    };
    for (const auto& c : toBin)
        EXPECT_EQ(TGlobClass::IntToBin(c.value, c.width), c.bits) << c.value << " in " << c.width;
    const struct {
        const char* bits;
        int value;
        int digits;
        const char* hex;
    } fromBin[] = {
        {"00000101", 5, 2, "05"},
        {"", 0, 2, "00"},
        {"0111000000001011", 0x700B, 4, "700B"},
        // Not checked: each character counts its code less 48.
        {"12", 4, 1, "4"},
        // 32 bits that wrap.
        {"100000000000000000000000000000001", 1, 1, "1"},
        {"11111111111111111111111111111111", -1, 4, "FFFFFFFF"},
    };
    for (const auto& c : fromBin) {
        // The sum doubles before each character is added, so "12" gives 1 * 2 + 2 = 4. In the
        // 32-bit wrap row the leading 1 is carried out and only the last 1 remains.
        EXPECT_EQ(TGlobClass::BinToInt(c.bits), c.value) << c.bits;
        EXPECT_EQ(TGlobClass::BinToHex(c.bits, c.digits), c.hex) << c.bits;
    }
    const unsigned char bytes[] = {0x0A, 0x1B, 0xFF};
    EXPECT_EQ(TGlobClass::BufToHex(bytes, 3), "0A1BFF");
    EXPECT_EQ(TGlobClass::BufToHex(bytes, 0), "");
    // Letter case is kept here, whereas ZeroPadHex turns the same text into 001A.
    EXPECT_EQ(TGlobClass::ZeroPadLeft("1a", 4), "001a");
    EXPECT_EQ(TGlobClass::ZeroPadLeft("12345", 4), "12345");
}

TEST(GlobConversions, ComboIndexByCodeReadsCharactersThreeAndFour) {
    QComboBox combo;
    combo.addItems({"0x10 PAT", "0x1F", "0x2a SDT"});
    const struct {
        int code, index;
    } found[] = {{0x10, 0}, {0x1F, 1}, {0x2A, 2}, {0x30, -1}};
    for (const auto& c : found)
        EXPECT_EQ(TGlobClass::FindComboIndexByCode(c.code, &combo), c.index) << c.code;
    // An unreadable item before the match ends the search.
    combo.insertItem(1, "no code");
    EXPECT_EQ(TGlobClass::FindComboIndexByCode(0x10, &combo), 0);
    // The item now at index 1 has a space and a c in the places read, so 0x1F at index 2 is not
    // reached.
    EXPECT_EQ(TGlobClass::FindComboIndexByCode(0x1F, &combo), -1);
    EXPECT_EQ(TGlobClass::FindComboIndexByCode(0x10, nullptr), -1);
}

TEST(GlobConversions, TilePlacement) {
    const struct {
        int k, panelWidth;
        QPoint at;
    } cases[] = {
        {0, 740, {4, 20}},   {1, 740, {364, 20}}, {2, 740, {4, 36}},  {3, 740, {364, 36}},
        {0, 379, {364, 36}}, {5, 379, {364, 36}}, {0, 380, {4, 20}},  {1, 380, {4, 36}},
        {3, 1120, {4, 36}},  {2, 1120, {724, 20}},
    };
    // At width 740 two columns fit: tile 3 is in column 1, row 1, so x = 4 + 360 and y = 20 + 16.
    // Width 380 still holds one column; at 379 the index no longer matters.
    for (const auto& c : cases)
        EXPECT_EQ(TilePosition(c.k, c.panelWidth, 360, 16), c.at) << c.k << " in " << c.panelWidth;
}

TEST(GlobConversions, NameValueEntries) {
    EXPECT_EQ(EntryName("Encoder=1"), "Encoder");
    EXPECT_EQ(EntryValue("Encoder=1"), "1");
    // The first equals sign splits the entry, so later ones belong to the value.
    EXPECT_EQ(EntryValue("a=b=c"), "b=c");
    EXPECT_EQ(EntryName("plain"), "plain");
    EXPECT_EQ(EntryValue("plain"), "");
}

} // namespace
