/*
 * Checks the functions that turn the payload of a DVB or MPEG descriptor into text fields and
 * numbers, and those that write such fields back. The codec tests mostly decode known bytes,
 * compare the fields, encode them into a second descriptor and compare both payloads as hex. They
 * then pass values that do not fit and expect false with the payload unchanged, so a failed encode
 * must not leave a partial write. The remaining tests cover names in the DVB character tables, raw
 * hex and text views, and the tables of tag and stream type names.
 */
#include "devmgr/psi/DescriptorCodecs.h"

#include "tests/sectora/PsiFixtures.h"

#include <gtest/gtest.h>

using namespace psi;
using fixtures::Bytes;

namespace {

// A descriptor owned by the test.
struct Desc {
    // Owned by this object alone and freed in its destructor, so a Desc must not be copied. Tests
    // hand the pointer straight to the codecs, which may change descriptor_length as well as the
    // payload.
    TDescriptorInfo* d;
    // The length is stored in one byte, so a payload here may have at most 255 bytes.
    Desc(uint8_t tag, const Bytes& payload)
        : d(NewDescriptor(tag, uint8_t(payload.size()), payload.data())) {}
    ~Desc() { FreeDescriptorList(d); }
    // Covers just the descriptor_length bytes in use, so a comparison also catches a wrong length.
    // Bytes past that length have to be checked through d->payload.
    std::string hex() const { return fixtures::hex(d->payload, d->descriptor_length); }
};

// ------------------------------------------------------------ delivery systems

TEST(DeliveryCodecs, CableDecodesAndEncodesTheSameBytes) {
    // The frequency is the eight hex digits of the first four bytes, with a point after the
    // fourth. The low nibble of 0xF2 is the outer FEC and 0x03 the modulation. The last four bytes
    // hold seven symbol rate digits, 0068750, and then the inner FEC nibble, 3.
    const Bytes bytes = {0x08, 0x00, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x03};
    Desc cable(0x44, bytes);
    QString frequency, symbolRate;
    int fecOuter = -1, modulation = -1, fecInner = -1;
    ASSERT_TRUE(DecodeCableDelivery(cable.d, frequency, symbolRate, fecOuter, modulation, fecInner));
    EXPECT_EQ(frequency, "0800.0000");
    EXPECT_EQ(symbolRate, "006.8750");
    EXPECT_EQ(fecOuter, 2);
    EXPECT_EQ(modulation, 3);
    EXPECT_EQ(fecInner, 3);

    // Starting from zeros shows that the encoder itself sets the twelve bits between frequency and
    // outer FEC to one: FF and the high nibble of F2 are not left over from earlier data.
    Desc fresh(0x44, Bytes(11, 0));
    ASSERT_TRUE(EncodeCableDelivery(fresh.d, frequency, symbolRate, fecOuter, modulation, fecInner));
    EXPECT_EQ(fresh.hex(), cable.hex());
    EXPECT_EQ(fresh.d->descriptor_length, 11);
}

TEST(DeliveryCodecs, CableRefusesWhatDoesNotFit) {
    // Each row spoils one argument of a set that otherwise encodes, so a refusal can only come
    // from that argument. The numeric rows lie just outside their fields: 16 for four bits, 256
    // for eight, and -1 below zero.
    struct Case { const char* what; const char* frequency; const char* symbolRate; int fecOuter, modulation, fecInner; };
    const Case cases[] = {
        {"frequency of 10000 MHz has 9 digits", "10000.0000", "006.8750", 2, 3, 3},
        {"frequency with a character that is no hex digit", "08G0.0000", "006.8750", 2, 3, 3},
        {"symbol rate with a blank", "0800.0000", "006.875 ", 2, 3, 3},
        {"frequency point misplaced", "800.00000", "006.8750", 2, 3, 3},
        {"frequency missing a digit", "0800.000", "006.8750", 2, 3, 3},
        {"symbol rate of 1000", "0800.0000", "1000.0000", 2, 3, 3},
        {"symbol rate empty", "0800.0000", "", 2, 3, 3},
        {"FEC_outer 16", "0800.0000", "006.8750", 16, 3, 3},
        {"modulation 256", "0800.0000", "006.8750", 2, 256, 3},
        {"FEC_inner -1", "0800.0000", "006.8750", 2, 3, -1},
    };
    for (const Case& c : cases) {
        // Filled with 0xAA rather than zero, because a stray write of a 00 byte would not show in
        // a zeroed payload.
        Desc d(0x44, Bytes(11, 0xAA));
        EXPECT_FALSE(EncodeCableDelivery(d.d, QString::fromLatin1(c.frequency),
                                         QString::fromLatin1(c.symbolRate), c.fecOuter,
                                         c.modulation, c.fecInner)) << c.what;
        // Eleven untouched bytes of AA give 22 letters.
        EXPECT_EQ(d.hex(), std::string(22, 'A')) << c.what;
    }
    // Without the points the digits are taken as they stand.
    Desc d(0x44, Bytes(11, 0));
    // Eight and seven digits are still required. An inner FEC of 15 is the largest its nibble
    // holds and turns the last byte into 0F.
    EXPECT_TRUE(EncodeCableDelivery(d.d, "08000000", "0068750", 2, 3, 15));
    EXPECT_EQ(d.hex(), "08000000FFF2030068750F");
}

TEST(DeliveryCodecs, NibblesThatAreNotDecimalSurviveARoundTrip) {
    // Fields shown as the hex digits of their bytes come back as the same bytes.
    Desc cable(0x44, {0x08, 0xA0, 0x00, 0x0F, 0xFF, 0xF2, 0x03, 0x00, 0x6B, 0x75, 0xE3});
    QString frequency, symbolRate;
    int fecOuter = 0, modulation = 0, fecInner = 0;
    ASSERT_TRUE(DecodeCableDelivery(cable.d, frequency, symbolRate, fecOuter, modulation, fecInner));
    EXPECT_EQ(frequency, "08A0.000F");
    EXPECT_EQ(symbolRate, "006.B75E");
    Desc again(0x44, Bytes(11, 0));
    ASSERT_TRUE(EncodeCableDelivery(again.d, frequency, symbolRate, fecOuter, modulation, fecInner));
    EXPECT_EQ(again.hex(), cable.hex());

    // The same rule for the satellite layout: 01 2C 00 00 reads as 012.C0000 with the point after
    // the third digit, and 0A 0B as 0A0.B.
    Desc sat(0x43, {0x01, 0x2C, 0x00, 0x00, 0x0A, 0x0B, 0xA5, 0x02, 0x70, 0x00, 0x03});
    QString orbital;
    int westEast = 0, polarization = 0;
    ASSERT_TRUE(DecodeSatelliteDelivery(sat.d, frequency, orbital, symbolRate, westEast,
                                        polarization, modulation, fecInner));
    EXPECT_EQ(frequency, "012.C0000");
    EXPECT_EQ(orbital, "0A0.B");
    Desc satAgain(0x43, Bytes(11, 0));
    // The frequency goes in as 012.c0000, so this also shows that lower-case hex digits give the
    // same bytes.
    ASSERT_TRUE(EncodeSatelliteDelivery(satAgain.d, frequency.toLower(), orbital, symbolRate,
                                        westEast, polarization, modulation, fecInner));
    EXPECT_EQ(satAgain.hex(), sat.hex());
}

TEST(DeliveryCodecs, SatelliteFieldsOfByteSix) {
    // Byte six is 0xA5, binary 1 01 00101: one bit for west or east, two for polarization (1) and
    // five for modulation (5).
    Desc sat(0x43, {0x01, 0x25, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x02, 0x70, 0x00, 0x03});
    QString frequency, orbital, symbolRate;
    int westEast = -1, polarization = -1, modulation = -1, fecInner = -1;
    ASSERT_TRUE(DecodeSatelliteDelivery(sat.d, frequency, orbital, symbolRate, westEast,
                                        polarization, modulation, fecInner));
    EXPECT_EQ(frequency, "012.50000");
    EXPECT_EQ(orbital, "000.0");
    EXPECT_EQ(symbolRate, "027.0000");
    EXPECT_EQ(westEast, 1);
    EXPECT_EQ(polarization, 1);
    EXPECT_EQ(modulation, 5);
    EXPECT_EQ(fecInner, 3);

    Desc fresh(0x43, Bytes(11, 0));
    ASSERT_TRUE(EncodeSatelliteDelivery(fresh.d, frequency, orbital, symbolRate, westEast,
                                        polarization, modulation, fecInner));
    EXPECT_EQ(fresh.hex(), sat.hex());

    // One argument at a time is too large for its field: nine frequency digits instead of eight,
    // five orbital digits instead of four, then 2 in one bit, 4 in two bits and 32 in five bits.
    EXPECT_FALSE(EncodeSatelliteDelivery(fresh.d, "1000.00000", "000.0", "027.0000", 0, 0, 1, 0));
    EXPECT_FALSE(EncodeSatelliteDelivery(fresh.d, "000.80000", "0000.0", "027.0000", 0, 0, 1, 0));
    EXPECT_FALSE(EncodeSatelliteDelivery(fresh.d, "000.80000", "000.0", "027.0000", 2, 0, 1, 0));
    EXPECT_FALSE(EncodeSatelliteDelivery(fresh.d, "000.80000", "000.0", "027.0000", 0, 4, 1, 0));
    EXPECT_FALSE(EncodeSatelliteDelivery(fresh.d, "000.80000", "000.0", "027.0000", 0, 0, 32, 0));
    EXPECT_EQ(fresh.hex(), sat.hex());
}

TEST(DeliveryCodecs, TerrestrialBitFields) {
    // The first four bytes are a plain binary number, 0x1F4 = 500, not decimal digits. 0x7F is 011
    // and five unused ones; 0x52 splits into 01 010 010; 0x9A splits into 100 11 01 0. Read in
    // order, these give the eight expected values.
    Desc ter(0x5A, {0x00, 0x00, 0x01, 0xF4, 0x7F, 0x52, 0x9A, 0xFF, 0xFF, 0xFF, 0xFF});
    QString centre;
    int f[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(DecodeTerrestrialDelivery(ter.d, centre, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]));
    EXPECT_EQ(centre, "500");
    const int expected[8] = {3, 1, 2, 2, 4, 3, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], expected[i]) << i;

    Desc fresh(0x5A, Bytes(11, 0));
    ASSERT_TRUE(EncodeTerrestrialDelivery(fresh.d, centre, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]));
    EXPECT_EQ(fresh.hex(), ter.hex());

    ASSERT_TRUE(EncodeTerrestrialDelivery(fresh.d, "4294967295", 0, 0, 0, 0, 0, 0, 0, 0));
    // With all eight fields zero, the bits still set after the frequency are the unused ones: the
    // low five of the fifth byte (1F) and the last four bytes.
    EXPECT_EQ(fresh.hex(), "FFFFFFFF1F0000FFFFFFFF");
    // Ten times the largest 32-bit value no longer fits the field.
    EXPECT_FALSE(EncodeTerrestrialDelivery(fresh.d, "42949672950", 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(EncodeTerrestrialDelivery(fresh.d, "-5", 0, 0, 0, 0, 0, 0, 0, 0));
    // The first field has three bits and ends at 7; the last has one bit and ends at 1.
    EXPECT_FALSE(EncodeTerrestrialDelivery(fresh.d, "500", 8, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(EncodeTerrestrialDelivery(fresh.d, "500", 0, 0, 0, 0, 0, 0, 0, 2));
    EXPECT_EQ(fresh.hex(), "FFFFFFFF1F0000FFFFFFFF");
}

TEST(DeliveryCodecs, ShortOrMissingDescriptorsDecodeNothing) {
    // One byte short of the eleven a delivery descriptor needs. A refused decode must leave the
    // caller's variables as they were, hence the preset values.
    Desc shortOne(0x44, Bytes(10, 0x11));
    QString a = "keep", b = "keep";
    int x = 7, y = 7, z = 7;
    EXPECT_FALSE(DecodeCableDelivery(shortOne.d, a, b, x, y, z));
    EXPECT_FALSE(DecodeCableDelivery(nullptr, a, b, x, y, z));
    EXPECT_EQ(a, "keep");
    EXPECT_EQ(x, 7);
    // An encoder writes no more than descriptor_length bytes.
    Desc four(0x44, Bytes(4, 0));
    // A marker just past the four bytes in use, to show a write beyond the length.
    four.d->payload[4] = 0x5A;
    // Unlike decoding, encoding into a short descriptor succeeds: it writes the leading bytes that
    // fit, here just the frequency, and keeps the length at four.
    EXPECT_TRUE(EncodeCableDelivery(four.d, "0800.0000", "006.8750", 2, 3, 3));
    EXPECT_EQ(four.hex(), "08000000");
    EXPECT_EQ(four.d->payload[4], 0x5A);
}

// ------------------------------------------------------------ lists

TEST(ListCodecs, ServiceList) {
    // Three bytes an entry: a 16-bit service id and a type, so 00 65 01 is 101|1.
    Desc d(0x41, {0x00, 0x65, 0x01, 0x00, 0x66, 0x02, 0x07});
    // The old entry must be gone afterwards: decoding replaces the list instead of appending to
    // it.
    QStringList lines = {"stale"};
    ASSERT_TRUE(DecodeServiceList(d.d, lines));
    EXPECT_EQ(lines, QStringList({"101|1", "102|2"})); // the seventh byte is ignored

    // List encoders set the length from the entries, here from seven bytes down to three.
    ASSERT_TRUE(EncodeServiceList(d.d, {"101|1"}));
    EXPECT_EQ(d.d->descriptor_length, 3);
    EXPECT_EQ(d.hex(), "006501");
    // Leading zeros are accepted, and 65535 and 255 are the largest values the two fields hold.
    ASSERT_TRUE(EncodeServiceList(d.d, {"00101|1", "65535|255"}));
    EXPECT_EQ(d.hex(), "006501FFFFFF");

    const QStringList bad[] = {{"65536|1"}, {"101|256"}, {"101"}, {"101|1|2"}, {"x|1"}, {"101|"}};
    for (const QStringList& lines : bad) {
        EXPECT_FALSE(EncodeServiceList(d.d, lines)) << lines.join(",").toStdString();
        EXPECT_EQ(d.hex(), "006501FFFFFF");
    }
    QStringList many;
    // 85 entries of three bytes fill the 255 that the length byte can count; an 86th would need
    // 258.
    for (int i = 0; i < 85; ++i) many << QStringLiteral("%1|1").arg(i);
    EXPECT_TRUE(EncodeServiceList(d.d, many));
    EXPECT_EQ(d.d->descriptor_length, 255);
    many << "85|1";
    EXPECT_FALSE(EncodeServiceList(d.d, many));
    EXPECT_EQ(d.d->descriptor_length, 255);
}

TEST(ListCodecs, LogicalChannels) {
    // Starts empty, so the encoder has to raise the length from zero.
    Desc d(0x83, {});
    ASSERT_TRUE(EncodeLogicalChannels(d.d, {"101|1|12"}));
    // After the service id come one flag bit, five ones and a ten-bit channel: flag 1 with channel
    // 12 gives FC 0C. With flag 0 the first of these bytes becomes 7C, and channels end at 1023.
    EXPECT_EQ(d.hex(), "0065FC0C");
    QStringList lines;
    ASSERT_TRUE(DecodeLogicalChannels(d.d, lines));
    EXPECT_EQ(lines, QStringList({"101|1|12"}));

    ASSERT_TRUE(EncodeLogicalChannels(d.d, {"1|1|5", "2|0|6"}));
    EXPECT_EQ(d.hex(), "0001FC0500027C06");

    const QStringList bad[] = {{"1|2|5"}, {"1|10|5"}, {"1|1|1024"}, {"65536|1|5"}, {"1|1"}};
    for (const QStringList& lines : bad) {
        EXPECT_FALSE(EncodeLogicalChannels(d.d, lines)) << lines.join(",").toStdString();
        EXPECT_EQ(d.hex(), "0001FC0500027C06");
    }
    QStringList many;
    for (int i = 0; i < 64; ++i) many << QStringLiteral("%1|1|%1").arg(i);
    // 64 entries of four bytes need 256, one more than the length byte can hold; 63 need 252.
    EXPECT_FALSE(EncodeLogicalChannels(d.d, many));
    many.removeLast();
    EXPECT_TRUE(EncodeLogicalChannels(d.d, many));
    EXPECT_EQ(d.d->descriptor_length, 252);
}

// ------------------------------------------------------------ service descriptor

TEST(ServiceDescriptor, NamesAreBoundedByTheDescriptor) {
    // The payload is a type byte, then provider and service name, each after its own length byte.
    // Rows that fail expect "keep" and 9, the values set before the call, so nothing may be stored
    // before both lengths are checked.
    struct Case { const char* what; Bytes payload; bool ok; const char* service; const char* provider; int type; };
    const Case cases[] = {
        {"provider and name", {0x01, 0x02, 'V', 'Q', 0x04, 'N', 'o', 'n', 'e'}, true, "None", "VQ", 1},
        {"empty names", {0x19, 0x00, 0x00}, true, "", "", 0x19},
        {"a name in code page 936", {0x01, 0x00, 0x02, 0xC4, 0xE3}, true, "\xE4\xBD\xA0", "", 1},
        {"provider length past the end", {0x01, 0x09, 'V', 'Q'}, false, "keep", "keep", 9},
        {"name length past the end", {0x01, 0x00, 0x05, 'A'}, false, "keep", "keep", 9},
        {"no name length", {0x01, 0x02, 'V', 'Q'}, false, "keep", "keep", 9},
        {"one byte", {0x01}, false, "keep", "keep", 9},
    };
    for (const Case& c : cases) {
        Desc d(0x48, c.payload);
        QString service = "keep", provider = "keep";
        int type = 9;
        EXPECT_EQ(DecodeServiceDescriptor(d.d, service, provider, type), c.ok) << c.what;
        EXPECT_EQ(service, QString::fromUtf8(c.service)) << c.what;
        EXPECT_EQ(provider, QString::fromUtf8(c.provider)) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
}

// Names in each character table a DVB name may select by its first byte,
// read as a service name, a provider name and a network name.
TEST(DvbNames, EachCharacterTableGivesItsText) {
    struct Case { const char* table; Bytes raw; const char* text; };
    const Case cases[] = {
        {"none: code page 936", {0xC4, 0xE3, 'A'}, "\u4F60A"},
        {"0x01 ISO/IEC 8859-5", {0x01, 0xBC, 0xD8, 0xE0}, "\u041C\u0438\u0440"},
        {"0x02 ISO/IEC 8859-6", {0x02, 0xC7, 0xE4}, "\u0627\u0644"},
        {"0x03 ISO/IEC 8859-7", {0x03, 0xC1, 0xE1}, "\u0391\u03B1"},
        {"0x04 ISO/IEC 8859-8", {0x04, 0xE0, 0xE1}, "\u05D0\u05D1"},
        {"0x05 ISO/IEC 8859-9", {0x05, 0xDD, 0xFE}, "\u0130\u015F"},
        {"0x06 ISO/IEC 8859-10", {0x06, 0xA1, 0xBD}, "\u0104\u2015"},
        {"0x07 ISO/IEC 8859-11", {0x07, 0xA1, 0xA2}, "\u0E01\u0E02"},
        {"0x09 ISO/IEC 8859-13", {0x09, 0xC0, 0xE6}, "\u0104\u0119"},
        {"0x0A ISO/IEC 8859-14", {0x0A, 0xA1, 0xA6}, "\u1E02\u1E0A"},
        {"0x0B ISO/IEC 8859-15", {0x0B, 0xA4, 0xBD}, "\u20AC\u0153"},
        {"0x10 00 01 ISO/IEC 8859-1", {0x10, 0x00, 0x01, 0xE9, 't', 0xE9}, "\u00E9t\u00E9"},
        {"0x10 00 02 ISO/IEC 8859-2", {0x10, 0x00, 0x02, 0xA1, 0xB1}, "\u0104\u0105"},
        {"0x11 UCS-2 big-endian", {0x11, 0x4E, 0x2D, 0x65, 0x87}, "\u4E2D\u6587"},
        {"0x12 KS X 1001", {0x12, 0xB0, 0xA1}, "\uAC00"},
        {"0x13 GB2312", {0x13, 0xD6, 0xD0, 0xCE, 0xC4}, "\u4E2D\u6587"},
        {"0x14 Big5", {0x14, 0xA4, 0xA4, 0xA4, 0xE5}, "\u4E2D\u6587"},
        {"0x15 UTF-8", {0x15, 0xC3, 0xA9, 't', 0xC3, 0xA9}, "\u00E9t\u00E9"},
        {"a table byte alone", {0x15}, ""},
        {"0x10 cut short", {0x10, 0x00}, ""},
        {"a reserved table byte is dropped", {0x0C, 'A', 'B'}, "AB"},
        {"UCS-2 with an odd byte", {0x11, 0x00, 0x41, 0x00}, "A\uFFFD"},
    };
    for (const Case& c : cases) {
        const QString want = QString::fromUtf8(c.text);
        // The size is passed along because some rows contain zero bytes, which would end a C
        // string early.
        EXPECT_EQ(DvbNameText(QByteArrayView(reinterpret_cast<const char*>(c.raw.data()), qsizetype(c.raw.size()))),
                  want) << c.table;

        // The same raw bytes serve as provider and as service name, each behind its length, so the
        // table byte must be honoured separately in both.
        Bytes payload = {0x01, uint8_t(c.raw.size())};
        payload.insert(payload.end(), c.raw.begin(), c.raw.end());
        payload.push_back(uint8_t(c.raw.size()));
        payload.insert(payload.end(), c.raw.begin(), c.raw.end());
        Desc service(0x48, payload);
        QString serviceName, providerName;
        int type = 0;
        ASSERT_TRUE(DecodeServiceDescriptor(service.d, serviceName, providerName, type)) << c.table;
        EXPECT_EQ(serviceName, want) << c.table;
        EXPECT_EQ(providerName, want) << c.table;

        // A network name has no length byte of its own: the whole payload is the name.
        Desc network(0x40, c.raw);
        EXPECT_EQ(DescriptorToText(network.d), want) << c.table;
    }
}

TEST(RawViews, HexAndTextOfThePayloadInUse) {
    // 0x0A selects a table only as the first byte; at the end of the name it stays a line feed.
    Desc d(0x40, {'N', 'e', 't', 0x0A});
    d.d->payload[4] = 'X'; // beyond descriptor_length: not shown
    EXPECT_EQ(DescriptorToHex(d.d), "4E65740A");
    EXPECT_EQ(DescriptorToText(d.d), "Net\n");
    EXPECT_EQ(DescriptorToHex(nullptr), "");
    EXPECT_EQ(DescriptorToText(nullptr), "");
}

// ------------------------------------------------------------ CA descriptor

TEST(CaDescriptor, SplitSetAndPid) {
    // The PID is the low 13 bits of the second pair of bytes, so E1 00 reads as 0100. What follows
    // the first four bytes is private data.
    Desc ca(0x09, {0x0B, 0x00, 0xE1, 0x00, 0x12, 0x34});
    QString id, pid, priv;
    ASSERT_TRUE(SplitCaDescriptor(ca.d, id, pid, priv));
    EXPECT_EQ(id, "0B00");
    EXPECT_EQ(pid, "0100");
    EXPECT_EQ(priv, "1234");
    EXPECT_EQ(CaDescriptorPidHex(ca.d), "0100");

    // Three bytes cannot hold both id and PID. The descriptor after it is long enough but has
    // another tag, so it is refused for the tag alone.
    Desc three(0x09, {0x0B, 0x00, 0xE1});
    EXPECT_EQ(CaDescriptorPidHex(three.d), "");
    EXPECT_FALSE(SplitCaDescriptor(three.d, id, pid, priv));
    Desc notCa(0x0A, {0x0B, 0x00, 0xE1, 0x00});
    EXPECT_EQ(CaDescriptorPidHex(notCa.d), "");
    EXPECT_EQ(CaDescriptorPidHex(nullptr), "");

    ASSERT_TRUE(SetCaDescriptorData(ca.d, "4a02", "1FFE", "00ff"));
    EXPECT_EQ(ca.hex(), "4A021FFE00FF");
    // Short values are padded on the left, B00 to 0B00, and empty private data shrinks the
    // descriptor to four bytes.
    ASSERT_TRUE(SetCaDescriptorData(ca.d, "B00", "100", ""));
    EXPECT_EQ(ca.hex(), "0B000100");

    struct Bad { const char* id; const char* pid; const char* priv; };
    // Too many id digits, a PID above 1FFF, an odd number of private digits, a character that is
    // not hex, an empty id, and blanks among the private digits.
    const Bad bad[] = {{"0B000", "0100", ""}, {"0B00", "2000", ""}, {"0B00", "0100", "123"},
                       {"0B00", "01G0", ""}, {"", "0100", ""}, {"0B00", "0100", "1 2 "}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(SetCaDescriptorData(ca.d, b.id, b.pid, b.priv)) << b.id << "/" << b.pid << "/" << b.priv;
        EXPECT_EQ(ca.hex(), "0B000100");
    }
    // Two digits make a byte: 252 private bytes after the four fixed ones would need 256, while
    // 251 give exactly 255.
    EXPECT_FALSE(SetCaDescriptorData(ca.d, "0B00", "0100", QString(2 * 252, '1')));
    EXPECT_TRUE(SetCaDescriptorData(ca.d, "0B00", "0100", QString(2 * 251, '1')));
    EXPECT_EQ(ca.d->descriptor_length, 255);

    // This setter takes the two raw bytes, upper bits included; reading back masks them, so E1 23
    // shows as 0123.
    ASSERT_TRUE(SetCaDescriptorPid(ca.d, 0xE1, 0x23));
    EXPECT_EQ(CaDescriptorPidHex(ca.d), "0123");
    EXPECT_FALSE(SetCaDescriptorPid(three.d, 0xE1, 0x23));
}

// ------------------------------------------------------------ names

TEST(Names, DescriptorTags) {
    // The tag is an int so that 0x100, beyond a byte, can be tried too. Rows sit on both sides of
    // the points where the name changes, such as 0x0E and 0x0F, or 0x7F and 0x80. The spelling of
    // the names is part of what is compared.
    struct Case { int tag; const char* name; };
    const Case cases[] = {
        {0x00, "Reserved_Descriptor"}, {0x01, "Reserved_Descriptor"}, {0x02, "Video_Descriptor"},
        {0x09, "CA_Descriptor"}, {0x0E, "Max_Bit_Rate_Descriptor"}, {0x0F, "User_Descriptor"},
        {0x10, "Unknow_Descriptor"}, {0x3F, "Unknow_Descriptor"},
        {0x40, "Network_Name_Descriptor"}, {0x41, "Service_List_Descriptor"},
        {0x48, "Service_Descriptor"}, {0x5A, "Terrestrial_Delivery_System_Descriptor"},
        {0x6E, "Announcement_Support_Descriptor"}, {0x6F, "Reserved_Descriptor"},
        {0x7F, "Reserved_Descriptor"}, {0x80, "User_Descriptor"},
        {0x81, "Logical_Channel_Descriptor"}, {0x83, "Logical_Channel_Descriptor"},
        {0x87, "Logical_Channel_Descriptor"}, {0x82, "User_Descriptor"},
        {0xFE, "User_Descriptor"}, {0xFF, "Unknow_Descriptor"}, {0x100, "Unknow_Descriptor"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescriptorTagName(c.tag), c.name) << c.tag;
}

TEST(Names, StreamTypes) {
    // 0x05 and 0xFF check the fallback name, and 0x84 and 0x87 that two types may share one name.
    struct Case { int type; const char* name; };
    const Case cases[] = {
        {0x01, "MPEG-1 Video"}, {0x02, "MPEG-2 Video"}, {0x05, "Unknow"}, {0x06, "PES_PRIVATE"},
        {0x1B, "H264 Video"}, {0x84, "E-AC3 Audio"}, {0x87, "E-AC3 Audio"},
        {0x83, "TrueHD/AC3 interweaved Audio"}, {0xEA, "VC-1 Video"}, {0xFF, "Unknow"},
    };
    for (const Case& c : cases) EXPECT_EQ(StreamTypeName(c.type), c.name) << c.type;
}

} // namespace
