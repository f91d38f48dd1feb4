// Frames built and replies parsed without a device.
#include "hubdesk/devpages/DeviceFrames.h"
#include "common/Crc32Mpeg2.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testsupport::ChecksummedReply;
using testsupport::hexBytes;

QByteArray hex(const char* text) {
    return hexBytes(text);
}

// In the register frames the head's length counts what follows it: five items of eight bytes give
// 0028 (40). In the checksummed requests it counts the whole request with head and CRC, so 37
// bytes give 0025 and 11 give 000B.
TEST(DeviceFrames, RequestsByteForByte) {
    struct Case {
        const char* what;
        // A refused batch becomes the text "refused" here, so it shows up as a mismatch in its
        // row. Batch channels count from 1 and the tag from 0: channel 1 is 02 00, channel 3 is 02
        // 02 and channel 256 is 02 FF.
        QByteArray built;
        QByteArray expected;
    } cases[] = {
        {"modulator registers, mode 255", frames::ModulatorRegisterFrame(255, {950000000, 27500, 30, 2, 1}),
         hex("01 01 00 28"
             " 04 00 00 04 38 9F D9 80  04 04 00 04 00 00 6B 6C  04 08 00 04 00 00 00 1E"
             " 04 0C 00 04 00 00 00 02  04 10 00 04 00 00 00 01")},
        {"modulator registers, mode 255, negative value as two's complement",
         frames::ModulatorRegisterFrame(255, {-1, 0, 0, 0, 0}).mid(4, 8), hex("04 00 00 04 FF FF FF FF")},
        {"interface direction, mode 0", frames::ModulatorRegisterFrame(0, {1, 0, 0, 0, 0}),
         hex("01 01 00 05 04 1A 00 01 01")},
        {"mode 0 takes the low byte", frames::ModulatorRegisterFrame(0, {0x1234, 0, 0, 0, 0}),
         hex("01 01 00 05 04 1A 00 01 34")},
        {"any other mode", frames::ModulatorRegisterFrame(7, {1, 2, 3, 4, 5}), hex("01 01 00 00")},
        {"register read", frames::ModulatorRegisterReadRequest(), hex("01 02 00 04 04 FF 00 00")},
        {"identity read", frames::DeviceIdentityRequest(),
         hex("01 02 00 25 0D 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 0C"
             " 01 01 01 02 01 03 01 04  0E 5F A9 A2")},
        {"DVB-T status read", frames::DvbtModulatorStatusRequest(), hex("01 02 00 0B 0D 01 02 B2 7A 11 D2")},
        {"register batch of two", frames::EncoderRegisterBatchFrame({"1\\FF\\", "3\\12ab\\"}).value_or("refused"),
         hex("01 01 00 10 02 00 00 04 00 00 00 FF 02 02 00 04 00 00 12 AB")},
        {"batch channel 256 and the widest value", frames::EncoderRegisterBatchFrame({"256\\FFFFFFFF\\"}).value_or("refused"),
         hex("01 01 00 08 02 FF 00 04 FF FF FF FF")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built.toHex(' '), c.expected.toHex(' ')) << c.what;

    // A checksummed request ends with its own CRC: the CRC over it all is 0.
    const QByteArray identity = frames::DeviceIdentityRequest();
    EXPECT_EQ(identity.size(), 37);
    // This CRC has no final inversion, so running it on over its own four bytes, high byte first,
    // ends at 0. The request can thus be checked without naming the CRC value.
    EXPECT_EQ(hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(identity.constData()), std::size_t(identity.size())), 0u);
}

// The good first entry shows that one bad entry refuses the whole batch. Channels run from 1 to
// 256, so 0 and 257 are out, and 123456789 needs more than 32 bits.
TEST(DeviceFrames, BatchEntriesOfAnotherFormAreRefused) {
    for (const char* entry : {"1\\FF", "\\FF\\", "1\\\\", "0\\FF\\", "257\\FF\\", "x\\FF\\", "1\\FG\\",
                              "1\\FF\\2\\", "-1\\FF\\", "1\\123456789\\", "1 \\FF\\"}) {
        EXPECT_FALSE(frames::EncoderRegisterBatchFrame({"2\\01\\", entry})) << entry;
    }
    // Leading zeros carry no value.
    EXPECT_TRUE(frames::EncoderRegisterBatchFrame({"01\\000000001\\"}));
}

TEST(DeviceFrames, ChecksummedReplyChecks) {
    const QByteArray good = ChecksummedReply(0x0D).item8(0x0102, 1).block(); // 6 data bytes + CRC
    QByteArray badCrc = good;
    // Offset 9 is the last data byte, behind four bytes of head and five of data. The CRC itself
    // stays as it was and no longer matches.
    badCrc[9] = char(badCrc[9] ^ 0x01);
    QByteArray longLen = good;
    longLen[2] = char(0x07);
    longLen[3] = char(0xD0); // 2000
    // The length field still counts the byte that is cut off.
    QByteArray cut = good.left(good.size() - 1);
    // In a reply the length counts what follows the head: the class byte, the data and four bytes
    // of CRC. Five less than the limit therefore gives exactly the limit, and one byte more
    // exceeds it.
    const QByteArray largest = ChecksummedReply(0x0D).data(QByteArray(frames::kMaxReplyLen - 5, '\0')).block();
    const QByteArray tooLarge = ChecksummedReply(0x0D).data(QByteArray(frames::kMaxReplyLen - 4, '\0')).block();

    struct Case {
        const char* what;
        QByteArray block;
        // How many bytes the reader wants to take. The CRC is not among them, so 6 of the good
        // reply's 10 counted bytes are available and asking for 7 is Short.
        int dataBytes;
        frames::ReplyFault fault;
    } cases[] = {
        {"good", good, 6, frames::ReplyFault::None},
        {"reader takes one byte more than there is", good, 7, frames::ReplyFault::Short},
        {"CRC does not check", badCrc, 6, frames::ReplyFault::Crc},
        {"LEN of 2000", longLen, 6, frames::ReplyFault::Length},
        {"fewer bytes than LEN", cut, 6, frames::ReplyFault::Length},
        {"no whole head", good.left(3), 0, frames::ReplyFault::Length},
        {"LEN 1396 fills the buffer", largest, 6, frames::ReplyFault::None},
        {"LEN 1397", tooLarge, 6, frames::ReplyFault::Length},
        {"LEN below the CRC", hex("01 02 00 02 AA BB"), 0, frames::ReplyFault::Short},
    };
    // The faults are compared as numbers, which a failure message can show.
    for (const Case& c : cases)
        EXPECT_EQ(int(frames::CheckChecksummedReply(c.block, c.dataBytes)), int(c.fault)) << c.what;
    EXPECT_EQ(frames::ChecksummedReplyLen(largest), 1396);
}

TEST(DeviceFrames, IdentityText) {
    const QByteArray block = ChecksummedReply(0x0D)
                                 .item8(0x0000, 0)
                                 .item8(0x0001, 1)
                                 .item8(0x0002, 2)
                                 .item8(0x0003, 3)
                                 .item8(0x0004, 4)
                                 .item8(0x0005, 255)
                                 .item32(0x0006, 0xFFFFFFFF)
                                 .item32(0x0007, 31668000)
                                 .item8(0x0008, 8)
                                 .item8(0x000C, 0x23)
                                 .item8(0x0101, 11)
                                 .item8(0x0102, 12)
                                 .item32(0x0103, 0x01020304)
                                 .item32(0x0104, 7)
                                 .block();
    // The text is only read from a block that passed the check, the same order a caller has to
    // keep.
    ASSERT_EQ(frames::CheckChecksummedReply(block, frames::DeviceIdentityDataBytes()), frames::ReplyFault::None);
    // The four bytes of head are removed first, so the text reader starts at the class byte.
    // 01020304 hex reads as 16909060.
    EXPECT_EQ(frames::DeviceIdentityText(block.mid(4)),
              "0;1;2;3;4;255;4294967295;31668000;8;2.3;11;12;16909060;7;");
}

TEST(DeviceFrames, ModulatorBlockFields) {
    QByteArray r(32, '\0');
    // Writes the high byte first, as the block holds its registers.
    auto put32 = [&r](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + i] = char(v >> (24 - 8 * i));
    };
    put32(8, 0xFFFFFFFF);
    put32(12, 27500);
    put32(16, 30);
    put32(20, 2);
    put32(24, 1);
    r[28] = char(1);
    r[29] = char(0x85);
    // Above 127, so the status must be read as unsigned to give 254.
    r[30] = char(0xFE);
    r[31] = char(1);
    // Field numbers do not follow the bytes after the registers: field 5 is the status at offset
    // 30, field 6 the version from offsets 28 and 29, and field 7 the direction at offset 31.
    const char* expected[] = {"4294967295", "27500", "30", "2", "1", "254", "185", "1"};
    for (int field = 0; field < 8; ++field)
        EXPECT_EQ(frames::ModulatorFieldText(r, field), expected[field]) << field;
    // A block without the 32nd byte gives an empty text for field 7.
    EXPECT_EQ(frames::ModulatorFieldText(r.left(31), 7), "");
    r[28] = char(2);
    r[29] = char(0x0A);
    // The first byte loses its leading zero and the second keeps two digits: 02 and 0A give "20A".
    EXPECT_EQ(frames::ModulatorVersionText(r), "20A");
}

// The three checks share one hex reader, which answers FFFFFFFF for text it cannot read. A real
// FFFFFFFF therefore counts as not hex too. Empty text reads as 0, which is valid hex but no valid
// PID.
TEST(ValueChecks, Table) {
    struct Case {
        const char* text;
        // Shorter values are filled to four digits in upper case; longer ones are not cut, so
        // 12345 stays five digits.
        const char* hex4;
        bool notHex;
        // The accepted PIDs run from 0020 to 1FFE, both included.
        bool pidOut;
    } cases[] = {
        {"", "0000", false, true},
        {"1f", "001F", false, true},
        {"001F", "001F", false, true},
        {"0020", "0020", false, false},
        {"1ffe", "1FFE", false, false},
        {"1FFF", "1FFF", false, true},
        {"12345", "12345", false, true},
        // All ones is the hex reader's error value.
        {"FFFFFFFF", "FFFFFFFF", true, true},
        {"1000000020", "0020", false, false}, // only the last eight digits count
        {"G0", "FFFFFFFF", true, true},
        {"-20", "FFFFFFFF", true, true},
        {" 20", "FFFFFFFF", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexTo4Digits(c.text), c.hex4);
        EXPECT_EQ(IsNotHexText(c.text), c.notHex);
        EXPECT_EQ(IsPidOutOfRange(c.text), c.pidOut);
    }
}

// Both limits belong to the range: 100 and 200 are in, 99 and 201 are out.
TEST(ValueChecks, OutOfRange) {
    struct Case {
        const char* value;
        bool out;
    } cases[] = {{"99", true}, {"100", false}, {"200", false}, {"201", true}, {"-5", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOutOfRange(c.value, "100", "200"), c.out) << c.value;
    // Text that is not a whole decimal number throws, so it cannot be taken for a value in or out
    // of range.
    for (const char* bad : {"", "1.5", "12a", "0x10"})
        EXPECT_THROW(IsOutOfRange(bad, "100", "200"), std::invalid_argument) << bad;
    // The limits are read as strictly as the value.
    EXPECT_THROW(IsOutOfRange("150", "", "200"), std::invalid_argument);
}

// Values are kept as whole numbers scaled by a power of ten, so no rounding enters: 474.125 with
// three decimals is 474125.
TEST(ValueChecks, DecimalTextsInExactArithmetic) {
    struct Shown {
        qint64 value;
        int decimals;
        // Without closing zeros, and without the point when nothing follows it; the fixed form
        // keeps all its decimals, so 0 with one decimal is "0" here and "0.0" there.
        const char* shortest;
        const char* fixed;
    } shown[] = {
        {474000, 3, "474", "474.000"},   {474125, 3, "474.125", "474.125"}, {25, 1, "2.5", "2.5"},
        {0, 1, "0", "0.0"},              {-5, 1, "-0.5", "-0.5"},           {450000005, 6, "450.000005", "450.000005"},
        {30412000, 6, "30.412", "30.412000"}, {7, 0, "7", "7"},
    };
    for (const Shown& c : shown) {
        EXPECT_EQ(ShortestDecimal(c.value, c.decimals), c.shortest) << c.value;
        EXPECT_EQ(FixedDecimal(c.value, c.decimals), c.fixed) << c.value;
    }
    struct Read {
        const char* text;
        int decimals;
        // No value when digits would be lost: "474.0005" does not fit three decimals, while
        // "474.1250" does because its last digit is zero. A missing part on one side of the point
        // counts as zero, but a point alone is refused.
        std::optional<qint64> value;
    } reads[] = {
        {"474.125", 3, 474125}, {" 474 ", 3, 474000}, {"474.1250", 3, 474125}, {".5", 1, 5},
        {"5.", 1, 50},          {"-0.5", 1, -5},      {"+2", 0, 2},           {"474.0005", 3, std::nullopt},
        {"", 0, std::nullopt},  {".", 1, std::nullopt}, {"1.2.3", 1, std::nullopt}, {"1e3", 0, std::nullopt},
        {"12a", 0, std::nullopt}, {"9999999999999", 0, std::nullopt},
    };
    for (const Read& c : reads)
        EXPECT_EQ(ScaledDecimal(c.text, c.decimals), c.value) << c.text;
}

TEST(QamFrames, TheParameterBlockBothWays) {
    EXPECT_EQ(frames::QamParameterRequest(), hex("01 02 00 04 03 FF 00 00"));
    // 23 bytes with the high byte first: 01 00 is order 256, 1A DB is 6875, 8D 1D is 36125 and the
    // three bytes 07 3C 0D are 474125.
    const QByteArray block = hex("01 00 FF FF FF FF FF FF 01 00 1A DB 8D 1D 0A 07 3C 0D 19 FF 3A 01 98");
    const frames::QamParameters p = frames::DecodeQamParameters(block);
    EXPECT_EQ(p.versionCode, 1);
    EXPECT_EQ(p.order, 256);
    EXPECT_EQ(p.symbolRate, 6875);
    EXPECT_EQ(p.ifKhz, 36125);
    EXPECT_EQ(p.port, 0x0A);
    EXPECT_EQ(p.rfKhz, 474125u);
    EXPECT_EQ(p.attenuation, 25);
    EXPECT_EQ(p.tsRate, 0x3A0198u);
    // Only the eleven bytes from the order to the attenuation are sent back, hence the lengths
    // 000B and 000F. The version code and the TS rate are read but not written.
    EXPECT_EQ(frames::QamParameterFrame(p), hex("01 01 00 0F 03 FF 00 0B 01 00 1A DB 8D 1D 0A 07 3C 0D 19"));
    // One byte short of the full block is refused rather than decoded in part.
    EXPECT_THROW(frames::DecodeQamParameters(block.left(22)), std::invalid_argument);
}

} // namespace
