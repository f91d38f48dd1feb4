// The standalone scrambler's datagrams, byte for byte.
#include "hubdesk/scrconsole/ScramblerProtocol.h"
#include "tests/hubdesk/scrconsole/ScramblerReplies.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace scr;

namespace {

// Builds a program list datagram with a six-byte header: 00 40 01, a zero, the part number at
// offset 4 and the part count at offset 5. The entries follow with no separator, so a cut entry
// can be passed in to make a part that ends midway.
QByteArray programListPart(int part, int count, const QList<QByteArray>& entries) {
    QByteArray d = QByteArray::fromHex("004001") + char(0) + char(part) + char(count);
    for (const QByteArray& e : entries)
        d += e;
    return d;
}

} // namespace

// Compares whole datagrams, so the length counts too: ReadConfiguration carries a fourth byte, 00,
// and SaveToFlash, RebootDevice and ReadAlarms are two bytes long, without the 40 the other
// requests have.
TEST(ScramblerProtocol, RequestsAreTheDevicesBytes) {
    const QList<QPair<ScramblerCommand, QByteArray>> cases = {
        {ScramblerCommand::AnalyseInput, "474001"},     {ScramblerCommand::ReadProgramList, "474002"},
        {ScramblerCommand::ReadConfiguration, "47400300"}, {ScramblerCommand::ReadAcList, "474005"},
        {ScramblerCommand::ReadOutputRate, "474007"},   {ScramblerCommand::SaveToFlash, "4709"},
        {ScramblerCommand::RebootDevice, "4715"},       {ScramblerCommand::ReadAlarms, "4795"},
    };
    for (const auto& [command, bytes] : cases)
        EXPECT_EQ(Request(command).toHex(), bytes);
}

// An address is rewritten only when it has four numeric parts of up to three digits, none above
// 255. Any other text comes back as it was, so a half-typed address is not altered.
TEST(ScramblerProtocol, AddressesAreDottedDecimal) {
    // Leading zeros are dropped and the digits stay decimal: 010 gives 10, where an octal reading
    // would give 8. 0010 is left alone because it has four digits, although its value would fit.
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.001.010", "192.168.1.10"}, {" 10.0.0.1 ", "10.0.0.1"}, {"010.000.000.008", "10.0.0.8"},
        {"1.2.3", "1.2.3"},                  {"256.1.1.1", "256.1.1.1"}, {"0010.1.1.1", "0010.1.1.1"},
        {"1..2.3", "1..2.3"},                {"a.b.c.d", "a.b.c.d"},    {"", ""},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(ScramblerAddress(QString::fromLatin1(text)), QString::fromLatin1(address)) << text;
}

// The leading bytes pick the kind, then a minimum length decides between that kind and Ignored:
// six bytes for a program list, five for the output rate, 523 for the configuration. The pairs one
// byte short pin those limits.
TEST(ScramblerProtocol, RepliesAreToldApartAndShortOnesDropped) {
    const QList<QPair<QByteArray, ReplyKind>> cases = {
        {QByteArray::fromHex("0009"), ReplyKind::Saved},
        {QByteArray::fromHex("0015"), ReplyKind::Rebooting},
        {QByteArray::fromHex("00950000"), ReplyKind::Alarms},
        {QByteArray::fromHex("004001000101"), ReplyKind::ProgramList},
        {QByteArray::fromHex("004002000101"), ReplyKind::ProgramList},
        {QByteArray::fromHex("004002000101") + QByteArray(46, '\0'), ReplyKind::ProgramList},
        // A part is told by its kind: its entries may go on in the next part.
        {QByteArray::fromHex("004002000101") + QByteArray(45, '\0'), ReplyKind::ProgramList},
        {QByteArray::fromHex("004001000102") + QByteArray(47, '\0'), ReplyKind::ProgramList},
        {QByteArray::fromHex("0040020001"), ReplyKind::Ignored},
        {configReply(), ReplyKind::Configuration},
        {configReply().left(522), ReplyKind::Ignored},
        {QByteArray::fromHex("004005000000"), ReplyKind::AcList},
        {QByteArray::fromHex("0040076784"), ReplyKind::OutputRate},
        {QByteArray::fromHex("00400767"), ReplyKind::Ignored},
        {QByteArray::fromHex("004008"), ReplyKind::Ignored},
        {QByteArray::fromHex("0041"), ReplyKind::Ignored},
        {QByteArray::fromHex("00"), ReplyKind::Ignored},
    };
    for (const auto& [datagram, kind] : cases)
        EXPECT_EQ(ClassifyReply(datagram), kind) << datagram.toHex().toStdString();
}

// The rate is the big-endian 16-bit value at offset 3 divided by 697. Here 0x6784 is 26500, and
// 26500 / 697 = 38.0200..., shown as 38.02 because trailing zeros are dropped.
TEST(ScramblerProtocol, OutputRateIsCutToThreeDecimals) {
    EXPECT_EQ(ScramblerRateText(QByteArray::fromHex("0040076784")), "38.02");
    // 697 gives exactly 1 and shows no decimal point; 698 / 697 = 1.0014... gives 1.001. The
    // largest value, 65535, gives 94.024.
    const QList<QPair<quint16, QString>> cases = {{697, "1"}, {0, "0"}, {698, "1.001"}, {1394, "2"}, {65535, "94.024"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(RateTextOfValue(value), text) << value;
}

// The text is read as a decimal number and scaled by 1000, with either a point or a comma. Digits
// past the third decimal are cut, so 38.1234 gives 38123. Blanks around the number are accepted,
// but one inside it is not.
TEST(ScramblerProtocol, RateTextsAsKbps) {
    const QList<QPair<QString, std::optional<quint32>>> cases = {
        {"38.5", 38500}, {"38,5", 38500}, {"38", 38000}, {"38.", 38000}, {"38.1234", 38123}, {" 12.34 ", 12340},
        {"abc", std::nullopt}, {"", 0}, {"3 8", std::nullopt}, {".5", 500},
    };
    // Empty text yields 0, not nullopt, so a caller cannot use the missing value to detect an
    // empty field.
    for (const auto& [text, kbps] : cases)
        EXPECT_EQ(ParseRateText(text), kbps) << text.toStdString();
}

// Two entries are followed by 45 filler bytes, too few for another entry, and the parser must stop
// there without making up a third.
TEST(ScramblerProtocol, ProgramEntriesListTheirStreams) {
    const auto list = ParseProgramList(
        programListPart(1, 1, {entry(0x12, {{0x02, 0x101}, {0x00, 0x102}, {0x04, 0x103}}, "News"),
                               entry(0xAB, {{0x05, 0x1}, {0x06, 0x2}, {0x1B, 0x1FFE}, {0x03, 0x44}},
                                     QByteArray("Sixteen chars!!!Tail"))}) +
        QByteArray(45, 'x'));
    // ASSERT rather than EXPECT, since the lines below index the list and would read past its end
    // if an entry were missing.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].NumberText(), "Number:0012");
    EXPECT_EQ(list[0].PmtText(), "PMT PID:0x0112");
    EXPECT_EQ(list[0].PcrText(), "PCR PID:0x0212");
    EXPECT_EQ(list[0].NameText(), "Name:News");
    // The stream of type 0x00 on PID 0x102 is left out of the texts; types 0x02 and 0x04 give
    // video and audio.
    EXPECT_EQ(list[0].StreamTexts(), (QStringList{"VideoPid:0x0101", "AudioPid:0x0103"}));
    EXPECT_EQ(list[1].Name, "Sixteen chars!!!");
    // A type without a name of its own is shown as its number and PID, as 0x1B is here. Type 0x03
    // counts as audio just like 0x04.
    EXPECT_EQ(list[1].StreamTexts(), (QStringList{"Private sections:0x0001", "Pes Private:0x0002",
                                                  "Type:0x1B:1FFE", "AudioPid:0x0044"}));
}

// Feeds parts to one assembler at a time and checks when it hands out a list. Each block has its
// own assembler, so a half-collected run cannot leak into the next case.
TEST(ScramblerProtocol, ProgramListPartsJoinOnlyInOrder) {
    const QByteArray e1 = entry(1, {{2, 0x100}}, "A"), e2 = entry(2, {{2, 0x200}}, "B"), e3 = entry(3, {{2, 0x300}}, "C");
    {
        ProgramListAssembler a;
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(1, 3, {e1})));
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(2, 3, {e2})));
        const auto whole = a.AppendProgramListPart(programListPart(3, 3, {e3}));
        ASSERT_TRUE(whole);
        // The joined list keeps the header of part 1, count 3 included, and drops the headers of
        // the later parts. A header left in the middle would shift every entry after it.
        EXPECT_EQ(*whole, programListPart(1, 3, {e1, e2, e3}));
        // The joined datagram still says "part 1 of 3", yet all three entries are parsed: the
        // parser goes by the bytes present, not by the count.
        const auto list = ParseProgramList(*whole);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2].Number, 3);
    }
    {
        // Part 2 lost: part 3 yields nothing, and the next complete run is taken.
        ProgramListAssembler a;
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(1, 3, {e1})));
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(3, 3, {e3})));
        // Part 2 coming after part 3 does not complete the run either; parts are not sorted or
        // held back for later.
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(2, 3, {e2})));
        // Part 1 starts a fresh run with its own count. The e1 collected earlier must not stay in
        // it, or the list below would hold three entries instead of two.
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(1, 2, {e1})));
        const auto whole = a.AppendProgramListPart(programListPart(2, 2, {e2}));
        ASSERT_TRUE(whole);
        EXPECT_EQ(ParseProgramList(*whole).size(), 2u);
    }
    {
        // A count of 1 (or 0) is one whole list whatever its part number.
        ProgramListAssembler a;
        // Leaves a run open on purpose, so that the single list after it shows that pending
        // entries are not put in front: its first entry is number 2, not 1.
        EXPECT_FALSE(a.AppendProgramListPart(programListPart(1, 3, {e1})));
        const auto single = a.AppendProgramListPart(programListPart(4, 1, {e2}));
        ASSERT_TRUE(single);
        EXPECT_EQ(ParseProgramList(*single)[0].Number, 2);
        // A list without entries is still a result: the returned optional holds the bare header,
        // which differs from "not complete yet".
        EXPECT_TRUE(a.AppendProgramListPart(programListPart(0, 0, {})));
    }
}

// Parts are cut by bytes, not by entries, so wholeness can only be judged after joining.
// EntriesWhole tells whether the bytes after the header divide into complete entries.
TEST(ScramblerProtocol, AJoinedListIsWholeWhenItEndsAtTheEndOfAnEntry) {
    const QByteArray e1 = entry(1, {{2, 0x100}}, "A"), e2 = entry(2, {{2, 0x200}}, "B");
    // The boundary between the parts falls inside e1.
    ProgramListAssembler a;
    // The first 20 bytes of e1 end part 1, and the rest opens part 2 right after its header. Only
    // if the join adds nothing between them do both entries parse.
    EXPECT_FALSE(a.AppendProgramListPart(programListPart(1, 2, {e1.left(20)})));
    const auto joined = a.AppendProgramListPart(programListPart(2, 2, {e1.mid(20), e2}));
    ASSERT_TRUE(joined);
    EXPECT_TRUE(EntriesWhole(*joined));
    const auto list = ParseProgramList(*joined);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].NameText(), "Name:A");
    EXPECT_EQ(list[1].Number, 2);
    // A bare header counts as whole, being an empty list. One cut entry, one surplus byte or a
    // header of only five bytes each make it not whole.
    const QList<QPair<QByteArray, bool>> cases = {
        {programListPart(1, 1, {}), true},
        {programListPart(1, 1, {e1, e2}), true},
        {programListPart(1, 1, {e1, e2.left(45)}), false},
        {programListPart(1, 1, {e1}) + 'x', false},
        {QByteArray::fromHex("0040010001"), false},
    };
    for (const auto& [list, whole] : cases)
        EXPECT_EQ(EntriesWhole(list), whole) << list.size();
}

TEST(ScramblerProtocol, ConfigurationIsReadFieldByField) {
    const auto config = ParseChannelConfig(configReply());
    ASSERT_TRUE(config);
    // Channels is indexed from 0, so index 1 is the second channel.
    const TCH& ch2 = config->Channels[1];
    EXPECT_EQ(ch2.ECMG_IP, "192.168.1.11");
    EXPECT_EQ(ch2.SUPER_CAS_ID, "4ADE0001");
    EXPECT_EQ(ch2.ECMG_PORT, 6001);
    EXPECT_EQ(ch2.ECM_CHANNEL_ID, "301");
    EXPECT_EQ(ch2.EMM_PID, "1FF1");
    EXPECT_EQ(ch2.EMMG_PORT, 7001);
    EXPECT_EQ(ch2.EMMG_MODE, "01");
    EXPECT_TRUE(ch2.ENABLED);
    EXPECT_EQ(ch2.ECMPID_LIST[31], "1A2F");
    EXPECT_EQ(ch2.AC_LIST[31], "32");
    // The mode is kept as read, here 05. Writing reduces it to 1, so this byte does not survive a
    // round trip unchanged.
    EXPECT_EQ(config->Channels[3].EMMG_MODE, "05");
    EXPECT_FALSE(config->Channels[2].ENABLED);
    // Scramble bits are held as eight characters, highest bit first: 00000011 is 3, as
    // BinTextToInt confirms.
    EXPECT_EQ(config->ProgramScrambleBits[0], "00000011");
    EXPECT_EQ(config->ProgramScrambleBits[1], "00000010");
    EXPECT_EQ(BinTextToInt(config->ProgramScrambleBits[0]), 3);
    EXPECT_EQ(config->OutputRateKbps, 38500u);
    EXPECT_EQ(config->KeyPeriod, 60u);
    EXPECT_FALSE(ParseChannelConfig(configReply().left(522)));
}

// Reads a reply, writes it back without edits and expects the same 523 bytes, apart from the three
// header bytes and the flags that are normalised on writing.
TEST(ScramblerProtocol, AnUneditedConfigurationIsWrittenBackAsRead) {
    const QByteArray reply = configReply();
    const auto config = ParseChannelConfig(reply);
    ASSERT_TRUE(config);
    // The bits are read as text but written as bytes, so each one is converted back before the
    // write.
    std::vector<quint8> programBytes;
    for (const QString& bits : config->ProgramScrambleBits)
        programBytes.push_back(quint8(BinTextToInt(bits)));
    // Rate and period are passed as typed text; 38.5 and 60 match the 38500 kbps and the 60 held
    // in the reply, so their bytes must not change.
    const ConfigWrite w = BuildWriteConfiguration(config->Channels, programBytes, "38.5", "60");
    ASSERT_FALSE(w.refusal);
    ASSERT_EQ(w.datagram.size(), 523);
    EXPECT_EQ(w.datagram.left(3).toHex(), "474004");
    QByteArray expected = reply;
    expected[0] = char(0x47);
    expected[2] = char(0x04);
    expected[1] = char(0x40);
    // Mode and enabled bytes other than 0 become 1.
    const int offsets[4] = {3, 123, 283, 403};
    for (int at : offsets) {
        expected[at + 20] = char(expected[at + 20] ? 1 : 0);
        expected[at + 21] = char(expected[at + 21] ? 1 : 0);
    }
    EXPECT_EQ(w.datagram.toHex(), expected.toHex());
}

// A value that does not fit its field must stop the whole write instead of being truncated. Each
// case spoils one field and expects the refusal to name it, its channel and the reason.
TEST(ScramblerProtocol, FieldsTheWireWouldCutRefuseTheWrite) {
    const auto config = ParseChannelConfig(configReply());
    ASSERT_TRUE(config);
    struct Case {
        const char* what;
        std::function<void(std::array<TCH, 4>&)> edit;
        QString rate, period;
        WriteRefusal::Field field;
        // Counted from 1, unlike the array index used in the edit; 0 marks a field of the whole
        // device, such as the rate or key period.
        int channel;
        bool notNumber = false; // else a number too large for its field
    };
    // The limits follow the field widths: 65536 is the first value past 16 bits, and 4294968 times
    // 1000 is past 32 bits while 4294967 would fit. A key period of -1 is a number out of range,
    // so notNumber stays false; an empty one is not a number.
    const std::vector<Case> cases = {
        {"port 70000", [](auto& c) { c[1].ECMG_PORT = 70000; }, "38", "60", WriteRefusal::EcmgPort, 2},
        {"EMMG port", [](auto& c) { c[3].EMMG_PORT = 65536; }, "38", "60", WriteRefusal::EmmgPort, 4},
        {"ECM channel", [](auto& c) { c[0].ECM_CHANNEL_ID = "70000"; }, "38", "60", WriteRefusal::EcmChannelId, 1},
        {"ECM channel text", [](auto& c) { c[0].ECM_CHANNEL_ID = "x"; }, "38", "60", WriteRefusal::EcmChannelId, 1,
         true},
        {"key period 300", [](auto&) {}, "38", "300", WriteRefusal::KeyPeriod, 0},
        {"key period -1", [](auto&) {}, "38", "-1", WriteRefusal::KeyPeriod, 0},
        {"key period text", [](auto&) {}, "38", "abc", WriteRefusal::KeyPeriod, 0, true},
        {"key period empty", [](auto&) {}, "38", "", WriteRefusal::KeyPeriod, 0, true},
        {"rate text", [](auto&) {}, "fast", "60", WriteRefusal::OutputRate, 0, true},
        {"rate past 32 bits", [](auto&) {}, "4294968", "60", WriteRefusal::OutputRate, 0},
        {"AC 256", [](auto& c) { c[2].AC_LIST[5] = "256"; }, "38", "60", WriteRefusal::AcNumber, 3},
        {"IP octet", [](auto& c) { c[0].ECMG_IP = "10.0.0.300"; }, "38", "60", WriteRefusal::EcmgIp, 1},
        {"IP of three parts", [](auto& c) { c[0].ECMG_IP = "10.0.0"; }, "38", "60", WriteRefusal::EcmgIp, 1, true},
        {"CAS id", [](auto& c) { c[1].SUPER_CAS_ID = "123456789"; }, "38", "60", WriteRefusal::SuperCasId, 2},
        {"EMM PID", [](auto& c) { c[1].EMM_PID = "G000"; }, "38", "60", WriteRefusal::EmmPid, 2, true},
        {"EMM PID past 16 bits", [](auto& c) { c[1].EMM_PID = "10000"; }, "38", "60", WriteRefusal::EmmPid, 2},
        {"ECM PID", [](auto& c) { c[1].ECMPID_LIST[0] = ""; }, "38", "60", WriteRefusal::EcmPid, 2, true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that an edit from one case cannot cause the refusal in
        // the next.
        auto channels = config->Channels;
        c.edit(channels);
        const ConfigWrite w = BuildWriteConfiguration(channels, {}, c.rate, c.period);
        ASSERT_TRUE(w.refusal) << c.what;
        EXPECT_EQ(w.refusal->field, c.field) << c.what;
        EXPECT_EQ(w.refusal->channel, c.channel) << c.what;
        EXPECT_EQ(w.refusal->notNumber, c.notNumber) << c.what;
        EXPECT_TRUE(w.datagram.isEmpty()) << c.what;
    }
}

// A record is a number byte, a length and the index text, then a length and the value bytes. A 00
// where the next number would stand closes the list. A list may also end cleanly between records,
// but one that stops inside a record gives nullopt.
TEST(ScramblerProtocol, AcListsAreReadUntilTheClosingByte) {
    // A list with no rows is an empty list, not nullopt, which is kept for data that cannot be
    // read.
    EXPECT_EQ(ParseAcList(QByteArray::fromHex("004005000000")), QList<AcEntry>());
    const QList<AcEntry> rows = {{"1", "Gold", "0A0B"}, {"7", "", ""}, {"255", "大", "FF"}};
    const AcTableWrite w = WriteAcTable(rows);
    ASSERT_FALSE(w.refusal);
    ASSERT_EQ(w.datagram.size(), 1006);
    // The three records take 9, 3 and 6 bytes, then comes the closing 00. The character 大 is sent
    // as the two bytes B4 F3, so its length byte is 2, not 1.
    const QByteArray records = QByteArray::fromHex("01" "04") + "Gold" + QByteArray::fromHex("020A0B" "070000" "FF02B4F301FF" "00");
    EXPECT_EQ(w.datagram.left(6 + records.size()).toHex(), (QByteArray::fromHex("474006000001") + records).toHex());
    // The padding byte FF is also a valid row number, as in the third record; only the 00 before
    // the padding shows where the list ends.
    EXPECT_EQ(w.datagram.mid(6 + records.size()), QByteArray(1006 - 6 - records.size(), char(0xFF)));
    // What the table writes, the list reads back (the list reply has the same layout).
    EXPECT_EQ(ParseAcList(w.datagram), rows);
    // A list that ends after a record, without its closing byte.
    EXPECT_EQ(ParseAcList(w.datagram.left(6 + 9)), QList<AcEntry>{rows[0]});
    // A record cut inside its index or its value: the whole list is not taken.
    for (const int cut : {6 + 9 + 2, 6 + 9 + 3 + 4, 6 + 9 + 3 + 5})
        EXPECT_EQ(ParseAcList(w.datagram.left(cut)), std::nullopt) << cut;
}

TEST(ScramblerProtocol, AcTablesThatCannotBeSentAreRefused) {
    const AcTableWrite empty = WriteAcTable({});
    ASSERT_FALSE(empty.refusal);
    // Six header bytes, the closing 00 and 999 bytes of padding make up the fixed 1006.
    EXPECT_EQ(empty.datagram, QByteArray::fromHex("47400600000100") + QByteArray(999, char(0xFF)));
    // A lone last hex digit is dropped.
    EXPECT_EQ(WriteAcTable({{"2", "x", "ABC"}}).datagram.mid(6, 6).toHex(), "020178" "01ab00");

    struct Case {
        QList<AcEntry> rows;
        WriteRefusal::Field field;
        int row;
        bool notNumber = false;
    };
    // Each row takes 1 + 1 + 200 + 1 + 50 = 253 bytes. Three rows and the header come to 765, but
    // the fourth would reach 1018, past 1006, so row 4 is refused.
    QList<AcEntry> full;
    for (int i = 0; i < 4; ++i)
        full << AcEntry{"1", QString(200, 'i'), QString(100, 'A')};
    // Lengths are limited in encoded bytes: 128 characters of two bytes each make 256, one more
    // than a length byte holds, and so do 512 hex digits.
    const QList<Case> cases = {
        {{{"1", "a", "00"}, {"256", "b", "00"}}, WriteRefusal::AcRowNumber, 2},
        {{{"x", "a", "00"}}, WriteRefusal::AcRowNumber, 1, true},
        {{{"1", QString(256, 'i'), "00"}}, WriteRefusal::AcRowIndex, 1},
        {{{"1", QString(128, QChar(0x5927)), "00"}}, WriteRefusal::AcRowIndex, 1},
        {{{"1", "a", "0G"}}, WriteRefusal::AcRowValue, 1, true},
        {{{"1", "a", QString(512, 'A')}}, WriteRefusal::AcRowValue, 1},
        {full, WriteRefusal::AcTableFull, 4},
    };
    for (const Case& c : cases) {
        const AcTableWrite w = WriteAcTable(c.rows);
        ASSERT_TRUE(w.refusal);
        EXPECT_EQ(w.refusal->field, c.field);
        // For a table, the refusal's channel member carries the row, counted from 1.
        EXPECT_EQ(w.refusal->channel, c.row);
        EXPECT_EQ(w.refusal->notNumber, c.notNumber);
        EXPECT_TRUE(w.datagram.isEmpty());
    }
}

// The byte at offset 3 is the number of two-byte entries, and the first byte of each is the code.
// A trailing half entry is not used, even when the count claims more.
TEST(ScramblerProtocol, AlarmCodesMarkTheLinks) {
    // Three entries but only two marks: 0A is the first channel's ECMG, 0D the second's EMMG, and
    // 63 sets no flag and adds no log key.
    const AlarmState s = ParseAlarmReply(QByteArray::fromHex("0095" "00" "03" "0A00" "0D00" "6300"));
    EXPECT_EQ(s.EcmgFail, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(s.EmmgFail, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(s.LogKeys, (QList<QStringList>{{"ch1", "ecmg"}, {"ch2", "emmg"}}));
    // One code may mark several links: 09 sets both flags of the first two channels.
    const AlarmState all = ParseAlarmReply(QByteArray::fromHex("0095" "00" "01" "0900"));
    EXPECT_EQ(all.EcmgFail, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(all.EmmgFail, (std::array<bool, 4>{true, true, false, false}));
    // The count is trusted only as far as the datagram goes.
    EXPECT_EQ(ParseAlarmReply(QByteArray::fromHex("0095" "00" "09" "0B00" "0C")).LogKeys,
              (QList<QStringList>{{"ch2", "ecmg"}}));
}

// The setters trim their text. A blank address is ignored, so the earlier one stays.
TEST(ScramblerProtocol, ChannelRecordKeepsItsAddressOnBlank) {
    TCH ch;
    ch.SetEcmgIp("10.1.1.1");
    ch.SetEcmgIp("  ");
    EXPECT_EQ(ch.ECMG_IP, "10.1.1.1");
    ch.UPDATE_AC_LIST(3, " 12 ");
    ch.UPDATE_ECMPID_LIST(31, "1B00 ");
    // Index 32 is one past the last of the 32 slots; the call must change nothing and must not
    // lengthen the list.
    ch.UPDATE_AC_LIST(32, "9");
    EXPECT_EQ(ch.AC_LIST[3], "12");
    EXPECT_EQ(ch.ECMPID_LIST[31], "1B00");
    EXPECT_EQ(ch.AC_LIST.size(), 32);
}
