/*
 * Pins down the conversions between bytes, numbers, addresses and their text forms. Most tests
 * walk a table of inputs and expected results, where std::nullopt means the text has to be refused
 * as a whole and not read in part.
 */
#include "common/HexText.h"

#include <gtest/gtest.h>

namespace {

TEST(HexText, BytesToHexIsUpperCaseTwoDigitsAByte) {
    EXPECT_EQ(hd::BytesToHex(QByteArray::fromHex("00ab1f")), QStringLiteral("00AB1F"));
    EXPECT_EQ(hd::BytesToHex(QByteArray()), QString());
    // The second argument pads with zeros: 0x1F at width 4 gives 001F.
    EXPECT_EQ(hd::ToHex(0x1F, 4), QStringLiteral("001F"));
    EXPECT_EQ(hd::ToHex(0xEFCB, 4), QStringLiteral("EFCB"));
}

// The limit counts digits, so "1FFFF" fails at 4. Blanks and the prefixes "$" and "0x" are refused
// like any other character that is not a hex digit.
TEST(HexText, ParseHexRefusesOtherCharactersAndExtraDigits) {
    struct Case { const char* text; int maxDigits; std::optional<quint64> value; };
    const Case cases[] = {
        {"1fff", 4, 0x1FFF}, {"0", 4, 0}, {"FFFFFFFF", 8, 0xFFFFFFFFu},
        {"", 4, std::nullopt}, {"12G4", 4, std::nullopt}, {"1FFFF", 4, std::nullopt},
        {" 12", 4, std::nullopt}, {"$12", 4, std::nullopt}, {"0x12", 4, std::nullopt},
        {"ABCDEF012", 8, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hd::ParseHex(QString::fromLatin1(c.text), c.maxDigits), c.value) << c.text;
}

TEST(HexText, HexToByteArrayNeedsWholeBytesOfHexDigits) {
    EXPECT_EQ(hd::HexToByteArray(u"0aFF"), QByteArray::fromHex("0aff"));
    // Empty text is valid here and gives no bytes, while ParseHex refuses it.
    EXPECT_EQ(hd::HexToByteArray(u""), QByteArray());
    EXPECT_EQ(hd::HexToByteArray(u"ABC"), std::nullopt);
    EXPECT_EQ(hd::HexToByteArray(u"0G"), std::nullopt);
}

// Leading zeros are allowed and the limit itself still fits. The 23-digit number is beyond 64
// bits, so even with the largest limit an overflow has to be noticed while the digits are read.
TEST(HexText, ParseDecimalKeepsWithinTheLimit) {
    struct Case { const char* text; quint64 max; std::optional<quint64> value; };
    const Case cases[] = {
        {"00101", 65535, 101}, {"65535", 65535, 65535}, {"65536", 65535, std::nullopt},
        {"4294967295", 0xFFFFFFFFull, 0xFFFFFFFFull},
        {"42949672950", 0xFFFFFFFFull, std::nullopt},
        {"99999999999999999999999", ~0ull, std::nullopt}, {"5", 0, std::nullopt},
        {"", 10, std::nullopt}, {"-1", 10, std::nullopt}, {"1 ", 10, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hd::ParseDecimal(QString::fromLatin1(c.text), c.max), c.value) << c.text;
}

// Each octet becomes two digits: 192, 168, 1, 10 give C0, A8, 01, 0A. Empty, negative or too large
// octets refuse the whole address.
TEST(HexText, IpAddressHexTakesFourOctetsOnly) {
    struct Case { const char* text; std::optional<QString> hex; };
    const Case cases[] = {
        {"192.168.1.10", QStringLiteral("C0A8010A")}, {"0.0.0.0", QStringLiteral("00000000")},
        {"255.255.255.255", QStringLiteral("FFFFFFFF")},
        // What an address edit gives while one of its fields is bad.
        {"255", std::nullopt}, {"1.2.3", std::nullopt}, {"1.2.3.4.5", std::nullopt},
        {"1.2.3.256", std::nullopt}, {"1..3.4", std::nullopt}, {"1.2.3.-4", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hd::IpAddressHex(QString::fromLatin1(c.text)), c.hex) << c.text;
}

// Values are compared only when both texts are numbers, so "0100" equals "100". Otherwise the
// exact spelling decides: "12G4" differs from "12g4", and an empty text is not the number 0.
TEST(HexText, SameHexNumberComparesValuesNotSpelling) {
    struct Case { const char* a; const char* b; bool same; };
    const Case cases[] = {
        {"00a1", "00A1", true}, {"0100", "100", true}, {"FFFF", "ffff", true}, {"00A1", "00A2", false},
        // A text that is no hex number is the same only as itself.
        {"12G4", "12G4", true}, {"12G4", "12g4", false}, {"", "", true}, {"", "0000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hd::SameHexNumber(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " " << c.b;
}

} // namespace
