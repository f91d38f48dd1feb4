// The CA association table as the device keeps it (register 0x1033), in the
// scrambling multiplexer's and the IP-to-QAM unit's forms: blocks of 140
// entries written, and read back into the editor's list.
#include "devmgr/tseditors/CaAssociationBlocks.h"

#include "common/HexText.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using tsedit::CaAssociationCommands;
using tsedit::ReadCaAssociationBlock;
using tsedit::TCaBlockLayout;

namespace {

const TCaBlockLayout kScrambler{true, false, true};
const TCaBlockLayout kIpQam{false, true, false};

// Entry k: ES PID 0100+k, ECM PID 0200, output k%8, CA set 1, the rest k.
TCaAssociation entry(int k) {
    TCaAssociation a{};
    a[0] = uint8_t(0x01 + (k >> 8)), a[1] = uint8_t(k);
    a[2] = 0x02, a[3] = 0x00;
    a[4] = uint8_t(k % 8), a[5] = 1;
    a[6] = 0, a[7] = uint8_t(k), a[8] = 0, a[9] = uint8_t(k + 1);
    return a;
}

std::vector<TCaAssociation> entries(int n) {
    std::vector<TCaAssociation> list;
    for (int k = 0; k < n; ++k)
        list.push_back(entry(k));
    return list;
}

QByteArray bytesOf(const QString& command) {
    return QByteArray::fromHex(command.toLatin1());
}

} // namespace

TEST(CaAssociationBlocks, WrittenInBlocksOf140) {
    struct Case {
        const char* what;
        TCaBlockLayout layout;
        int entries;
        QStringList heads; // the first ten bytes of each command
        int lastEntries;   // entries of the last block, fillers not counted
    };
    const Case cases[] = {
        {"scrambler, empty", kScrambler, 0, {"0101057E1033057A0100"}, 0},
        {"scrambler, 140", kScrambler, 140, {"0101057E1033057A0100"}, 140},
        {"scrambler, 141", kScrambler, 141, {"0101057E1033057A0200", "0101057E1033057A0201"}, 1},
        {"IP-to-QAM, empty", kIpQam, 0, {}, 0},
        {"IP-to-QAM, 3", kIpQam, 3, {"010100241033002001 00"}, 3},
        {"IP-to-QAM, 141", kIpQam, 141, {"0101057E1033057A0200", "01010010103300 0C0201"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList commands = CaAssociationCommands(entries(c.entries), c.layout);
        ASSERT_EQ(commands.size(), c.heads.size());
        for (int b = 0; b < commands.size(); ++b)
            EXPECT_EQ(commands[b].left(20), QString(c.heads[b]).remove(' '));
        if (commands.isEmpty())
            continue;
        const QByteArray last = bytesOf(commands.last());
        const QByteArray body = last.mid(10);
        const int first = (int(commands.size()) - 1) * 140;
        for (int k = 0; k < c.lastEntries; ++k) {
            QByteArray expected(reinterpret_cast<const char*>(entry(first + k).data()), 10);
            if (c.layout.NineBytesAndZero)
                expected[9] = 0;
            EXPECT_EQ(body.mid(10 * k, 10), expected) << k;
        }
        // The scrambling multiplexer fills the block up with 0xFF entries.
        EXPECT_EQ(body.size(), c.layout.FilledBlocks ? 1400 : 10 * c.lastEntries);
        EXPECT_EQ(body.mid(10 * c.lastEntries), QByteArray(body.size() - 10 * c.lastEntries, char(0xFF)));
    }
}

TEST(CaAssociationBlocks, ReadBackSkipsFillersAndRepeats) {
    // Written and read again: the same list, in both forms.
    for (const TCaBlockLayout& layout : {kScrambler, kIpQam}) {
        const auto list = entries(141);
        std::vector<TCaAssociation> read = {entry(300)};
        for (const QString& command : CaAssociationCommands(list, layout)) {
            const QByteArray item = bytesOf(command);
            ReadCaAssociationBlock(item.mid(8), (uint8_t(item[6]) << 8) | uint8_t(item[7]), layout, read);
        }
        ASSERT_EQ(read.size(), list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            TCaAssociation expected = list[k];
            if (layout.NineBytesAndZero)
                expected[9] = 0;
            EXPECT_EQ(read[k], expected) << k;
        }
    }
    struct Case {
        const char* what;
        QByteArray data;
        int length;
        size_t kept; // of a list that held one entry before
    };
    QByteArray two = QByteArray::fromHex("0100") + QByteArray(reinterpret_cast<const char*>(entry(1).data()), 10) +
                     QByteArray(reinterpret_cast<const char*>(entry(1).data()), 10);
    // A filler's AC index may hold anything.
    QByteArray filler = QByteArray::fromHex("FFFFFFFFFFFF0000FFFF");
    const Case cases[] = {
        {"block 0 empties the list; a repeat is added once", two, 22, 1},
        {"a filler with an AC index", QByteArray::fromHex("0100") + filler, 12, 0},
        {"block 1 adds", QByteArray::fromHex("0201") + filler + two.mid(2, 10), 22, 2},
        {"a register never written", QByteArray(1402, 0), 1402, 1},
        {"a length past the data", QByteArray::fromHex("0100") + two.mid(2, 10), 1402, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TCaAssociation> list = {entry(7)};
        ReadCaAssociationBlock(c.data, c.length, kScrambler, list);
        EXPECT_EQ(list.size(), c.kept);
    }
}

// The programs an upload leaves out of an output take their associations
// out of the table it sends, in both layouts; the same number on another
// output keeps its own, and the order stays. An output left on the device
// sends the device's own.
TEST(CaAssociationBlocks, AProgramLeftOutTakesItsAssociationsAlong) {
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "scrambler" : "IP-to-QAM");
        TTsEditorData editor;
        editor.Layout.WideAcIndex = wide;
        // Program 5 on outputs 1 and 2, program 6 on output 1.
        const auto association = [wide](int esPid, int output, int program) {
            TCaAssociation a{};
            a[0] = uint8_t(esPid >> 8), a[1] = uint8_t(esPid);
            a[4] = uint8_t(output);
            const int at = wide ? 8 : 7;
            a[size_t(at)] = uint8_t(program >> 8), a[size_t(at + 1)] = uint8_t(program);
            return a;
        };
        editor.CaAssociations = {association(0x100, 1, 5), association(0x101, 1, 6), association(0x102, 2, 5),
                                 association(0x103, 1, 5)};
        tsedit::TCaAssociationList list{{true, !wide, wide}};
        EXPECT_EQ(list.Going(editor, {}, {}), editor.CaAssociations);
        EXPECT_EQ(list.Going(editor, {{1, {5}}}, {}),
                  (std::vector<TCaAssociation>{association(0x101, 1, 6), association(0x102, 2, 5)}));
        EXPECT_EQ(list.Going(editor, {{2, {5, 6}}, {1, {}}}, {}),
                  (std::vector<TCaAssociation>{association(0x100, 1, 5), association(0x101, 1, 6),
                                               association(0x103, 1, 5)}));
        // What the device holds: an output whose slots stay keeps its own,
        // and a program whose associations differ from the device's is not
        // held, on either side.
        // It holds a write once the device answered every block of it.
        const std::vector<TCaAssociation> held = {association(0x100, 1, 5), association(0x200, 2, 7)};
        list.Sending(held, {"0101AA", "0101BB"});
        list.Answered("0101AA");
        EXPECT_EQ(list.Going(editor, {}, {2}),
                  (std::vector<TCaAssociation>{association(0x100, 1, 5), association(0x101, 1, 6),
                                               association(0x103, 1, 5)}));
        list.Answered("0101bb|3000");
        EXPECT_EQ(list.Going(editor, {}, {2}),
                  (std::vector<TCaAssociation>{association(0x100, 1, 5), association(0x101, 1, 6),
                                               association(0x103, 1, 5), association(0x200, 2, 7)}));
        EXPECT_EQ(list.ProgramsNotHeld(editor, 1), (std::set<uint16_t>{5, 6}));
        EXPECT_EQ(list.ProgramsNotHeld(editor, 2), (std::set<uint16_t>{5, 7}));
        editor.CaAssociations = {association(0x100, 1, 5), association(0x200, 2, 7)};
        EXPECT_TRUE(list.ProgramsNotHeld(editor, 1).empty());
        // A write left unanswered: the device may hold either list, and
        // of one in several blocks any part of both.
        list.Sending({association(0x100, 1, 5), association(0x101, 1, 6)}, {"0101CC"});
        EXPECT_EQ(list.ProgramsNotHeld(editor, 1), (std::set<uint16_t>{6}));
        EXPECT_EQ(list.ProgramsNotHeld(editor, 2), (std::set<uint16_t>{7}));
        list.Sending({association(0x100, 1, 5), association(0x101, 1, 6)}, {"0101CC", "0101DD"});
        EXPECT_EQ(list.ProgramsNotHeld(editor, 1), (std::set<uint16_t>{5, 6}));
    }
}
