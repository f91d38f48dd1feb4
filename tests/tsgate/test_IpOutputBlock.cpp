// The IP output block and the parsers behind the window's commits, without
// a window.
#include "tsgate/IpOutputBlock.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tsgate;

// Checks named offsets against plain byte numbers. Output i starts at 6 + 213 * i; after six
// outputs come the open flags from 1284 on, the local IP at 1290 and the DVB port in the last two
// bytes, 1318 and 1319.
TEST(IpOutputBlock, FieldsSitWhereTheDeviceHasThem) {
    IpOutputBlock b;
    b.SetIp(off::LocalIp, {192, 168, 1, 10});
    b.SetMac(IpOutputBlock::OutputBase(5) + off::OutMac, {1, 2, 3, 4, 5, 6});
    b.SetPort(off::DvbPort, 0xFFFF);
    b.SetPort(IpOutputBlock::OutputBase(1) + off::OutPort, 4000);
    b.SetOpen(5, true);
    EXPECT_EQ(b.Bytes[1290], 192);
    EXPECT_EQ(b.Bytes[1293], 10);
    EXPECT_EQ(b.Bytes[6 + 5 * 213 + 4], 1);
    EXPECT_EQ(b.Bytes[6 + 5 * 213 + 9], 6);
    EXPECT_EQ(b.Bytes[1318], 0xFF);
    EXPECT_EQ(b.Bytes[1319], 0xFF);
    // 4000 is 0x0FA0, so the high byte 0x0F comes first. The 0xFFFF above can't show the order, as
    // its two bytes are equal.
    EXPECT_EQ(b.Bytes[6 + 213 + 10], 0x0F);
    EXPECT_EQ(b.Bytes[6 + 213 + 11], 0xA0);
    // The open flags stand together after the outputs, one byte each: 1284 + 5 = 1289.
    EXPECT_EQ(b.Bytes[1289], 1);
    EXPECT_TRUE(b.Open(5));
    EXPECT_FALSE(b.Open(4));
}

TEST(IpOutputBlock, PidSlotsStayInsideTheirOutput) {
    IpOutputBlock b;
    const int base = IpOutputBlock::OutputBase(2);
    // 0200 is added twice on purpose: a duplicate is stored in a slot of its own and not merged.
    for (uint16_t pid : {0x0100, 0x0200, 0x0300, 0x0200})
        ASSERT_TRUE(b.AddPid(2, pid));
    EXPECT_EQ(b.PidTexts(2), (QStringList{"0100", "0200", "0300", "0200"}));
    // The first stored copy goes; later slots move down.
    EXPECT_TRUE(b.RemovePid(2, "0200"));
    EXPECT_EQ(b.PidTexts(2), (QStringList{"0100", "0300", "0200"}));
    // A PID that isn't stored gives false and leaves the count as it was.
    EXPECT_FALSE(b.RemovePid(2, "0400"));
    EXPECT_EQ(b.PidCount(2), 3);

    // A full output takes no more: nothing is written past slot 99.
    IpOutputBlock full;
    // Fills slots 0 to 99 with 0x100 to 0x163, all different, so that a shift by one slot can be
    // seen.
    for (int i = 0; i < MaxPids; ++i)
        ASSERT_TRUE(full.AddPid(0, uint16_t(0x100 + i)));
    const auto before = full.Bytes;
    EXPECT_FALSE(full.AddPid(0, 0x1000));
    EXPECT_EQ(full.Bytes, before);
    // Removing from a full output leaves slot 99 as it was.
    EXPECT_TRUE(full.RemovePid(0, "0100"));
    // Slots 1 to 99 move down by one, so 0x163 is now in slot 98. Slot 99 lies past the new count
    // of 99 and keeps its old value, hence the same number twice.
    EXPECT_EQ(full.Pid(0, 98), 0x100 + 99);
    EXPECT_EQ(full.Pid(0, 99), 0x100 + 99);

    // A count from the device above 100 reads as 100; the next output's
    // bytes are never touched.
    IpOutputBlock wild;
    // 200 PIDs would need 400 bytes, but an output has only 200 bytes of slots. Following this
    // count would run into output 3, whose first byte is marked with 0xAB to show a write there.
    wild.Bytes[std::size_t(base + off::OutPidCount)] = 200;
    wild.Bytes[std::size_t(IpOutputBlock::OutputBase(3))] = 0xAB;
    EXPECT_EQ(wild.PidCount(2), 100);
    EXPECT_EQ(wild.PidTexts(2).size(), 100);
    // Read as 100, the count means a full output, so nothing can be added.
    EXPECT_FALSE(wild.AddPid(2, 0x100));
    EXPECT_FALSE(wild.RemovePid(2, "ABCD"));
    wild.ClearPids(2);
    EXPECT_EQ(wild.PidCount(2), 0);
    EXPECT_EQ(wild.Bytes[std::size_t(IpOutputBlock::OutputBase(3))], 0xAB);
}

// Each parser runs over a table of texts. A refused text gives no value at all, so a commit can't
// store half of an address.
TEST(IpOutputBlock, CommitParsersTakeTheWholeValueOrNothing) {
    struct IpRow {
        const char* text;
        bool ok;
    };
    // Four parts from 0 to 255 are needed. The lone "255" matters because it is what the IP edit
    // returns while one of its fields is flagged invalid.
    for (const IpRow& r : {IpRow{"192.168.1.10", true}, IpRow{"0.0.0.0", true}, IpRow{"255", false},
                           IpRow{"1.2.3", false}, IpRow{"1.2.3.256", false}, IpRow{"1.2.3.4.5", false},
                           IpRow{"1..3.4", false}, IpRow{"a.b.c.d", false}})
        EXPECT_EQ(ParseDottedIp(r.text).has_value(), r.ok) << r.text;
    EXPECT_EQ(ParseDottedIp("10.0.0.254"), (IpAddress{10, 0, 0, 254}));

    struct MacRow {
        const char* text;
        bool ok;
    };
    // Six groups of one or two hex digits in either case, with dashes between them. An empty last
    // group, a seventh group or a missing dash refuses the whole text.
    for (const MacRow& r : {MacRow{"01-00-5e-01-01-FF", true}, MacRow{"1-2-3-4-5-6", true},
                            MacRow{"01-02-03-04-05-", false}, MacRow{"01-02-03-04-05-0G", false},
                            MacRow{"01-02-03-04-05-06-07", false}, MacRow{"010203040506", false},
                            MacRow{"-----", false}, MacRow{"01-02-03-04-05-123", false}})
        EXPECT_EQ(ParseMac(r.text).has_value(), r.ok) << r.text;
    EXPECT_EQ(ParseMac("01-00-5e-01-01-FF"), (MacAddress{1, 0, 0x5E, 1, 1, 0xFF}));
    EXPECT_EQ(MacText({1, 0, 0x5E, 1, 1, 0xFF}), "01-00-5E-01-01-FF");

    struct PortRow {
        const char* text;
        PortEntry::Kind kind;
        int value;
    };
    // Empty is kept apart from Invalid because the window treats them differently: an emptied edit
    // gives no message, a wrong number does. Valid runs from 0 to 65535, and a plus sign is
    // accepted while a leading space is not.
    for (const PortRow& r : {PortRow{"", PortEntry::Empty, 0}, PortRow{"65535", PortEntry::Valid, 65535},
                             PortRow{"0", PortEntry::Valid, 0}, PortRow{"+80", PortEntry::Valid, 80},
                             PortRow{"65536", PortEntry::Invalid, 0}, PortRow{"70000", PortEntry::Invalid, 0},
                             PortRow{"-1", PortEntry::Invalid, 0}, PortRow{" 80", PortEntry::Invalid, 0},
                             PortRow{"8o", PortEntry::Invalid, 0},
                             PortRow{"99999999999999999999", PortEntry::Invalid, 0}}) {
        const PortEntry p = ParsePort(r.text);
        EXPECT_EQ(p.kind, r.kind) << r.text;
        EXPECT_EQ(p.value, r.value) << r.text;
    }

    struct PidRow {
        const char* typed;
        const char* padded;
        int value; // -1 refused
    };
    // The bounds show in the rows: 0x1F is refused and 0x20 taken, 0x1FFE taken and 0x1FFF
    // refused.
    for (const PidRow& r : {PidRow{"1f", "001f", -1}, PidRow{"20", "0020", 0x20}, PidRow{"abc", "0abc", 0xABC},
                            PidRow{"1FFF", "1FFF", -1}, PidRow{"1ffe", "1ffe", 0x1FFE}, PidRow{"", "0000", -1},
                            PidRow{" 100 ", "0100", 0x100}, PidRow{"1 0", "01 0", -1}}) {
        // Padding trims the ends and fills up with zeros on the left to four characters, keeping
        // the case. It doesn't judge the text: "1 0" becomes "01 0", and only the parser refuses
        // it.
        EXPECT_EQ(PadPidText(r.typed), r.padded) << r.typed;
        const auto pid = ParsePidToAdd(PadPidText(r.typed));
        EXPECT_EQ(pid ? int(*pid) : -1, r.value) << r.typed;
    }

    // Program PIDs must already be four hex digits, with no padding done for them, so "100" spoils
    // its whole list. No PIDs at all is a valid, empty result and not a refusal.
    EXPECT_EQ(ParseProgramPids({"0100", "01ab"}), (std::vector<uint16_t>{0x100, 0x1AB}));
    EXPECT_EQ(ParseProgramPids({}), std::vector<uint16_t>{});
    for (const QStringList& bad : {QStringList{"0100", "100"}, QStringList{"01G0"}, QStringList{"01000"},
                                   QStringList{"0100", " 100"}})
        EXPECT_FALSE(ParseProgramPids(bad)) << bad.join('|').toStdString();
}

TEST(IpOutputBlock, ProgramLines) {
    struct Row {
        const char* line;
        bool program;
        const char* name;
        QStringList pids;
    };
    // Spaces before the name are dropped and those after it kept, while PID fields are trimmed and
    // empty ones skipped. In a quoted name the bar is plain text, a doubled quote stands for one,
    // and what follows the closing quote up to the next bar is lost.
    const Row rows[] = {
        {"news|0100|0101|0102", true, "news", {"0100", "0101", "0102"}},
        {"movies", true, "movies", {}},
        {"|0100", true, "", {"0100"}},
        {"  \tsport | 0200|  |0201|", true, "sport ", {"0200", "0201"}},
        {"\"a|b\"|0100", true, "a|b", {"0100"}},
        {"\"say \"\"hi\"\"\"x|0300", true, "say \"hi\"", {"0300"}},
        {"CCTV 1|0100", true, "CCTV 1", {"0100"}},
        {"", false, "", {}},
        {"  \t ", false, "", {}},
    };
    for (const Row& r : rows) {
        const auto p = ParseProgramLine(QString::fromUtf8(r.line));
        // Must stop the test on a mismatch, since the lines below read the result whenever there
        // is one.
        ASSERT_EQ(p.has_value(), r.program) << r.line;
        if (p) {
            EXPECT_EQ(p->name, QString::fromUtf8(r.name)) << r.line;
            EXPECT_EQ(p->pids, r.pids) << r.line;
        }
    }
    // A program counts as checked when the output holds each of its PIDs, in any order and among
    // others. With no PIDs nothing can be missing, so such a program is checked even on an empty
    // output.
    EXPECT_TRUE(ProgramChecked({}, {}));
    EXPECT_TRUE(ProgramChecked({"0100", "0101"}, {"0101", "0200", "0100"}));
    EXPECT_FALSE(ProgramChecked({"0100", "0102"}, {"0100", "0101"}));
}
