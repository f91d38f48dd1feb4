// The "CH Data" tab end to end on one device: the inputs read, programs
// selected by mouse into both outputs, the configuration sent, and
// "Refresh Output" reading the same outputs back from what the device
// was sent; its failures write nothing.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "hubdesk/twomux/MuxFrames.h"

namespace {

using testsupport::ScriptedDialogs;
using ReadBackFault = FakeTwoOutputMux::Fault;

const QString rtGap27 = QString(27, ',');
const QString rtGap29 = QString(29, ',');

class OutputRoundTripTest : public TwoMuxFixture {
protected:
    // The device serves back what it is sent.
    void serveDevice() {
        serveAllInputs();
        fake.SetServeBack(true);
    }
    void expectPageBack() const {
        for (QWidget* b : {static_cast<QWidget*>(two().Button7), static_cast<QWidget*>(two().Button34)})
            EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(two().Bar2->Position(), 0);
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    }
    // CH1's programs 1 to 3 (names Alpha, Beta, Gamma) in output 1, as the
    // device reports them, its name records left to the caller.
    void serveThreeOutputPrograms() {
        auto hex4 = [](int v) { return QString::asprintf("%04X", v); };
        const QStringList names{"Alpha", "Beta", "Gamma"}, providers{"PA", "PB", "PC"};
        QList<InputProgram> inputs;
        for (int k = 1; k <= 3; ++k)
            inputs << InputProgram{hex4(k), names[k - 1], hex4(0x100 + k), hex4(0x200 + k), hex4(0x300 + k)};
        setInputPrograms(1, inputs);
        setKey("out", "0");
        setKey("o_emm_pid_Count", QString("0\\").repeated(8));
        fake.SetRegister(0x10, hexBytes("00 00 00 00 07 00 00 00 00"));
        for (int r = 0x11; r <= 0x17; ++r)
            fake.SetRegister(r, QByteArray(9, '\0'));
        const QByteArray none(900, char(0xFF));
        auto put16 = [](QByteArray& b, int at, int v) {
            b[at] = char(v >> 8);
            b[at + 1] = char(v & 0xFF);
        };
        QByteArray numbers(60, char(0xFF)), table(1144, char(0xFF));
        for (int k = 1; k <= 3; ++k) {
            put16(numbers, 2 * (k - 1), 0x100 + k);
            put16(table, 8 * (k - 1), 0x600 + k);
            put16(table, 8 * (k - 1) + 4, 0x700 + k);
            put16(table, 4 * (256 + k - 1), 0x800 + k);
        }
        fake.SetRegister(0x31, none);
        fake.SetRegister(0x70, numbers);
        fake.SetRegister(0x71, QByteArray(60, char(0xFF)));
        fake.SetRegister(0x20, table);
        for (int r = 0x21; r <= 0x27; ++r)
            fake.SetRegister(r, QByteArray(1144, char(0xFF)));
        for (int r = 0x18; r <= 0x1F; ++r)
            fake.SetRegister(r, QByteArray(1024, char(0xFF)));
    }
    // The read, four selections and "Send".
    void readSelectAndSend() {
        serveDevice();
        ScriptedDialogs dialogs;
        clickButton(two().BitBtn2);
        selectInto(3, 1, 1);
        selectInto(3, 2, 1);
        selectInto(3, 2, 2);
        selectInto(3, 3, 2);
        clickButton(two().Button34);
        ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        ASSERT_EQ(fake.Sets().size(), 30);
    }
    static const QStringList& outputKeys() {
        static const QStringList k{"o_i_td",       "o_i_pg",        "oprogram_id", "oprogram_name_ca_state",
                                   "o_pmt_pid",    "o_pcr_pid",     "o_video_pid", "o_audio_number",
                                   "o_audio_pid",  "o_ca_number",   "o_ecm_pid",   "oprogram_name",
                                   "o_mux_info"};
        return k;
    }
    QStringList outputValues() const {
        QStringList out;
        for (const QString& k : outputKeys())
            out << k + "=" + value("Mux", k);
        return out;
    }
};

TEST_F(OutputRoundTripTest, SelectSendAndReadBack) {
    openOnDevice();
    readSelectAndSend();
    // The selections as stored: CH3's programs moved by 16 × 2.
    expectValues({
        {"Mux", "o_i_td", "2,2," + rtGap27 + "\\2,2," + rtGap27 + "\\"},
        {"Mux", "o_i_pg", "0,1," + rtGap27 + "\\1,2," + rtGap27 + "\\"},
        {"Mux", "oprogram_id", "0085,0086," + rtGap27 + "\\0086,0087," + rtGap27 + "\\"},
        {"Mux", "o_pmt_pid", "0120,0130," + rtGap27 + "\\0130,0140," + rtGap27 + "\\"},
        {"Mux", "o_pcr_pid", "0121,0131," + rtGap27 + "\\0131,1FFF," + rtGap27 + "\\"},
        {"Mux", "o_video_pid", "0121,1FFF," + rtGap27 + "\\1FFF,1FFF," + rtGap27 + "\\"},
        {"Mux", "o_audio_number", "2,1," + rtGap27 + "\\1,0," + rtGap27 + "\\"},
        {"Mux", "o_audio_pid", "0122.0123.,0132.," + rtGap27 + "\\0132.,," + rtGap27 + "\\"},
        {"Mux", "o_ca_number", "0,2," + rtGap27 + "\\2,0," + rtGap27 + "\\"},
        {"Mux", "o_ca_system_id", ",0B00.0C00.," + rtGap27 + "\\0B00.0C00.,," + rtGap27 + "\\"},
        {"Mux", "o_ecm_pid", ",0221.0222.," + rtGap27 + "\\0221.0222.,," + rtGap27 + "\\"},
        {"Mux", "oprogram_name", "节目,B," + rtGap27 + "\\B,C," + rtGap27 + "\\"},
        {"Mux", "o_program_provider_name", ",Prov," + rtGap27 + "\\Prov,," + rtGap27 + "\\"},
        {"Mux", "oprogram_name_ca_state", "0,1," + rtGap27 + "\\1,0," + rtGap27 + "\\"},
        {"Mux", "o_pid",
         "0020,0120,0121,0121,0122,0123,0130,0131,1FFF,0132,0B00,0C00,0221,0222,\\"
         "0020,0130,0131,1FFF,0132,0B00,0C00,0221,0222,0140,1FFF,1FFF,\\"},
        {"Mux", "i_share_pid_1", "\\\\0101,\\\\\\\\\\\\"},
        {"Mux", "o_share_pid_1", "\\\\0121,\\\\\\\\\\\\"},
    });
    EXPECT_EQ(key("o_mux_info"), QString(120, '0') + "11" + QString(29, '0') + "11" + QString(327, '0'));
    // What the tree shows of the keys, before the device is asked.
    two().ShowOutputPrograms(0);
    const QStringList tree1 = nodes(two().TreeView3, 1), tree2 = nodes(two().TreeView3, 2);
    const QStringList before = outputValues();

    // Both outputs read back from what the device was sent.
    fake.ClearLog();
    setKey("oprogram_id", rtGap29 + "\\" + rtGap29 + "\\");
    setKey("o_pid", "\\\\");
    two().ClearOutputTree();
    ScriptedDialogs dialogs;
    clickButton(two().Button7);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(outputValues(), before);
    // An empty provider goes to the device as one blank and comes back so.
    auto trimmed = [](QStringList l) {
        for (QString& t : l)
            t = t.trimmed();
        return l;
    };
    // The read-back moves the CA system ids with the channel, as the PIDs.
    auto moved = [](QStringList l) {
        l.replaceInStrings("4:0B00", "4:0B20").replaceInStrings("4:0C00", "4:0C20");
        return l;
    };
    EXPECT_EQ(trimmed(nodes(two().TreeView3, 1)), moved(tree1));
    EXPECT_EQ(trimmed(nodes(two().TreeView3, 2)), moved(tree2));
    // Only CH3's PID table among the outputs' reads; "Acquire" reads all sixteen.
    QList<int> gets = fake.Gets();
    QList<int> expected{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x30, 0x30, 0x31, 0x31, 0x70, 0x71, 0x22,
                        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    for (int c = 0; c < 8; ++c)
        expected << 0x18 + c << 0x20 + c;
    EXPECT_EQ(gets, expected);
    // The order of a read-back PID list: EMM, CA system ids moved with the
    // channel, then per channel PCR, video, audio, ECM and the PMT PIDs.
    expectValues({
        {"Mux", "o_pid",
         "0020,0B20,0C20,0121,0121,0122,0123,0131,1FFF,0132,0221,0222,0120,0130,\\"
         "0020,0B20,0C20,0131,1FFF,0132,0221,0222,1FFF,1FFF,0130,0140,\\"},
        {"Mux", "o_ca_system_id", ",0B20.0C20.," + rtGap27 + "\\0B20.0C20.,," + rtGap27 + "\\"},
        {"Mux", "input", "0"},
        {"Mux", "pass_pid", "\\\\\\\\\\\\\\\\"},
    });
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(channelNode(two().TreeView2, 3, p)->Text().endsWith('*')) << p;
    expectPageBack();

    // A program out of output 1 and a PCR edited in output 2, then sent
    // again: the changed registers carry them.
    clickTree(two().TreeView3, channelNode(two().TreeView3, 1, 1));
    clickButton(two().BitBtn8);
    plat::TTreeNode* pcr = channelNode(two().TreeView3, 2, 1)->Item(4);
    ASSERT_EQ(pcr->Text(), "PCR_PID:0131");
    {
        ScriptedDialogs edit;
        edit.answerInput("0135");
        doubleClickTree(two().TreeView3, pcr);
        EXPECT_EQ(edit.count(), 1u);
    }
    fake.ClearLog();
    clickButton(two().Button34);
    const QList<QByteArray> frames = fake.Sets();
    ASSERT_EQ(frames.size(), 30);
    // "12": output 1 carries program 2 only, output 2 programs 2 and 3.
    EXPECT_EQ(frames[10].mid(8, 9).toHex(' '), hexBytes("02 00 00 00 02 00 00 00 06").toHex(' '));
    EXPECT_EQ(frames[28].mid(8, 4).toHex(' '), hexBytes("00 86 FF FF").toHex(' '));
    // "22": program 2's PCR pair, 0131 in output 1 and 0135 in output 2.
    EXPECT_EQ(frames[12].mid(8, 4).toHex(' '), hexBytes("01 31 01 35").toHex(' '));
}

// A device that carries 30 programs in output 1, one more than the page's
// slots: "Refresh Output" stores all 30 as the device reports them, the
// tree shows the 29 slots, one message names the 30th, and "Send" carries
// the 29 (selection, names, PID map and numbers alike).
TEST_F(OutputRoundTripTest, AnOutputOfThirtyProgramsIsStoredWholeAndSentAsItsSlots) {
    openOnDevice();
    auto hex4 = [](int v) { return QString::asprintf("%04X", v); };
    QList<InputProgram> inputs;
    for (int k = 1; k <= 30; ++k)
        inputs << InputProgram{hex4(k), QStringLiteral("P%1").arg(k), hex4(0x100 + k), hex4(0x200 + k),
                               hex4(0x300 + k)};
    setInputPrograms(1, inputs);
    setKey("out", "0");
    setKey("o_emm_pid_Count", QString("0\\").repeated(8));
    fake.SetRegister(0x10, hexBytes("00 3F FF FF FF 00 00 00 00"));
    for (int r = 0x11; r <= 0x17; ++r)
        fake.SetRegister(r, QByteArray(9, '\0'));
    const QByteArray none(900, char(0xFF));
    QByteArray names, numbers, table(1144, char(0xFF));
    auto put16 = [](QByteArray& b, int at, int v) {
        b[at] = char(v >> 8);
        b[at + 1] = char(v & 0xFF);
    };
    for (int k = 1; k <= 30; ++k) {
        const QByteArray name = QStringLiteral("P%1").arg(k).toLatin1();
        names += name + QByteArray(30 - name.size(), char(0xFF));
        numbers += QByteArray(2, '\0');
        put16(numbers, 2 * (k - 1), 0x100 + k);
        // PCR and video pairs (output 1 only), then the PMT pairs.
        put16(table, 8 * (k - 1), 0x600 + k);
        put16(table, 8 * (k - 1) + 4, 0x700 + k);
        put16(table, 4 * (256 + k - 1), 0x800 + k);
    }
    fake.SetRegisterSeries(0x30, {names, none});
    fake.SetRegisterSeries(0x31, {none, none});
    fake.SetRegister(0x70, numbers);
    fake.SetRegister(0x71, QByteArray(60, char(0xFF)));
    fake.SetRegister(0x20, table);
    for (int r = 0x21; r <= 0x27; ++r)
        fake.SetRegister(r, QByteArray(1144, char(0xFF)));
    for (int r = 0x18; r <= 0x1F; ++r)
        fake.SetRegister(r, QByteArray(1024, char(0xFF)));

    ScriptedDialogs dialogs;
    clickButton(two().Button7);
    EXPECT_EQ(dialogs.texts(), QStringList{"An output of the device holds more than 29 programs; the page shows and "
                                           "sends the first 29. Left out:\nCH1: program 30, number 011E, \"P30\""});
    auto output1 = [&](const char* k) { return twomux::Elements(key(k).section('\\', 0, 0), ','); };
    EXPECT_EQ(output1("oprogram_id").size(), 30);
    EXPECT_EQ(output1("oprogram_id").value(29), "011E");
    EXPECT_EQ(output1("oprogram_name").value(29), "P30");
    EXPECT_EQ(output1("o_i_pg").value(29), "29");
    EXPECT_EQ(output1("o_pcr_pid").value(29), "061E");
    EXPECT_EQ(output1("o_pmt_pid").value(29), "081E");
    EXPECT_EQ(key("o_mux_info").left(30), QString(30, '1'));
    ASSERT_EQ(channelNode(two().TreeView3, 1)->Count(), 29);
    EXPECT_EQ(channelNode(two().TreeView3, 1, 29)->Text(), "Program29  P29");
    expectPageBack();

    fake.ClearLog();
    dialogs.clear();
    clickButton(two().Button34);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    const QList<QByteArray> sets = fake.Sets();
    ASSERT_EQ(sets.size(), 30);
    // "30": 29 names, the 30th field empty.
    EXPECT_EQ(sets[0].mid(8 + 30 * 28, 3), QByteArray("P29"));
    EXPECT_EQ(sets[0].mid(8 + 30 * 29, 30), QByteArray(30, char(0xFF)));
    // "10": 29 programs in output 1, a PID count for each.
    EXPECT_EQ(sets[4].mid(9, 8).toHex(' '), hexBytes("1F FF FF FF 00 00 00 00").toHex(' '));
    EXPECT_EQ(sets[4].mid(17 + 28, 2).toHex(' '), hexBytes("02 00").toHex(' '));
    // "18": the PCR and video records of 29 programs.
    EXPECT_EQ(sets[5].mid(8 + 4 * 56, 8).toHex(' '), hexBytes("00 00 02 1D 00 00 03 1D").toHex(' '));
    EXPECT_EQ(sets[5].mid(8 + 4 * 58, 8), QByteArray(8, char(0xFF)));
    // "70": 29 numbers.
    EXPECT_EQ(sets[28].mid(8 + 56, 4).toHex(' '), hexBytes("01 1D FF FF").toHex(' '));
}

// The device's name and provider records of output 1: one of them empty,
// or holding bytes no key item holds as they came (a "," or "\", the keys'
// own delimiters; the text "FF"; a 0xFF byte inside; a byte the code page
// cannot decode). After "Refresh Output" each program node shows its own
// name and provider; "Send" untouched writes every record as the device
// sent it, on its own program, its length the bytes it carries (an empty
// one empty, length 0, as nobody typed it); a name typed afterwards goes
// alone as typed.
TEST_F(OutputRoundTripTest, NameRecordsGoBackAsTheDeviceSentThemEachOnItsOwnProgram) {
    openOnDevice();
    serveThreeOutputPrograms();
    auto hex4 = [](int v) { return QString::asprintf("%04X", v); };
    auto hex = [](const QByteArray& b) { return b.toHex(' ').toStdString(); };
    auto field = [](const QByteArray& b) { return b + QByteArray(30 - b.size(), char(0xFF)); };
    const QByteArray none(900, char(0xFF));
    struct Case {
        const char* what;
        QList<QByteArray> n, p;      // programs 1..3 as the device holds them
        QStringList shownN, shownP;  // as the nodes show them; empty: not checked
    } cases[] = {
        {"an empty name on program 1", {"", "Beta", "Gamma"}, {"PA", "PB", ""}, {"", "Beta", "Gamma"}, {"PA", "PB", ""}},
        {"an empty name on a middle program", {"Alpha", "", "Gamma"}, {"PA", "", "PC"}, {"Alpha", "", "Gamma"},
         {"PA", "", "PC"}},
        {"no empty record", {"Alpha", "Beta", "Gamma"}, {"PA", "PB", "PC"}, {"Alpha", "Beta", "Gamma"}, {"PA", "PB", "PC"}},
        {"a comma", {"Alpha,One", "Beta", "Gamma"}, {"PA", "CCTV,Beijing", "PC"}, {"AlphaOne", "Beta", "Gamma"},
         {"PA", "CCTVBeijing", "PC"}},
        {"a backslash", {"A\\B", "Beta", "Gamma"}, {"PA", "P\\Q", "PC"}, {"AB", "Beta", "Gamma"}, {"PA", "PQ", "PC"}},
        {"the text FF", {"FF", "Beta", "Gamma"}, {"PA", "FF", "PC"}, {"FF", "Beta", "Gamma"}, {"PA", "FF", "PC"}},
        {"a 0xFF byte inside", {"AB\xff" "C", "Beta", "Gamma"}, {"PA", "P\xff" "Q", "PC"}, {"ABC", "Beta", "Gamma"},
         {"PA", "PQ", "PC"}},
        {"a byte the code page cannot decode", {"A\x80", "Beta", "Gamma"}, {"PA", "\x81", "PC"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> n, p;
        for (int k = 0; k < 3; ++k) {
            n << field(c.n[k]);
            p << field(c.p[k]);
        }
        fake.SetRegisterSeries(0x30, {n.join() + QByteArray(810, char(0xFF)), p.join() + QByteArray(810, char(0xFF))});
        fake.SetRegisterSeries(0x31, {none, none});
        ScriptedDialogs dialogs;
        clickButton(two().Button7);
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        ASSERT_EQ(channelNode(two().TreeView3, 1)->Count(), 3);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            plat::TTreeNode* program = channelNode(two().TreeView3, 1, k);
            EXPECT_EQ(program->Item(1)->Text(), "Program No:" + hex4(0x100 + k));
            if (c.shownN.isEmpty() && k == 1)
                continue;
            const QString name = c.shownN.value(k - 1, QString::fromLatin1(c.n[k - 1]));
            EXPECT_EQ(program->Text(), QStringLiteral("Program%1  ").arg(k) + name);
            EXPECT_EQ(program->Item(0)->Text(), "Program Name:" + name);
            if (!c.shownP.isEmpty() || k != 2)
                EXPECT_EQ(program->Item(2)->Text(), "Provider:" + c.shownP.value(k - 1, QString::fromLatin1(c.p[k - 1])));
        }
        expectPageBack();

        fake.ClearLog();
        clickButton(two().Button34);
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        const QList<QByteArray> sets = fake.Sets();
        ASSERT_EQ(sets.size(), 30);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(hex(sets[0].mid(8 + 30 * (k - 1), 30)), hex(n[k - 1]));
            EXPECT_EQ(hex(sets[1].mid(8 + 30 * (k - 1), 30)), hex(p[k - 1]));
            EXPECT_EQ(int(sets[1][8 + 900 + k - 1]), 30 - n[k - 1].count(char(0xFF)));
            EXPECT_EQ(int(sets[1][8 + 930 + k - 1]), 30 - p[k - 1].count(char(0xFF)));
        }
        EXPECT_EQ(sets[0].mid(8 + 90, 30), QByteArray(30, char(0xFF)));

        // Program 1's name typed: only that record changes.
        fake.ClearLog();
        dialogs.answerInput("Typed");
        doubleClickTree(two().TreeView3, channelNode(two().TreeView3, 1, 1)->Item(0));
        clickButton(two().Button34);
        const QList<QByteArray> again = fake.Sets();
        ASSERT_EQ(again.size(), 30);
        EXPECT_EQ(hex(again[0].mid(8, 90)), hex(field("Typed") + n[1] + n[2]));
        EXPECT_EQ(hex(again[1].mid(8, 90)), hex(p.join()));
        EXPECT_EQ(int(again[1][8 + 900]), 5);
        for (int k = 2; k <= 3; ++k)
            EXPECT_EQ(int(again[1][8 + 900 + k - 1]), 30 - n[k - 1].count(char(0xFF)));
        fake.ClearLog();
    }
}

// Output 1 as a read-back of 30 programs leaves it: 29 free programs of CH1
// in its slots and, past them, CH2's scrambled program 2; CH2's free
// program 1 is in output 2. "Send" carries the slots only, so CH2's PID map
// is that of a channel without a scrambled program: its EMM PID gets no
// record, and its pass-through PID follows program 1's records, where the
// device (told by register "11" of program 1 alone) looks for it.
TEST_F(OutputRoundTripTest, AProgramPastTheSlotsBringsNoEmmRecordsIntoTheMapSent) {
    openOnDevice();
    auto hex4 = [](int v) { return QString::asprintf("%04X", v); };
    QList<InputProgram> ch1;
    for (int k = 1; k <= 29; ++k)
        ch1 << InputProgram{hex4(k), QStringLiteral("P%1").arg(k), hex4(0x100 + k), hex4(0x200 + k), hex4(0x300 + k)};
    setInputPrograms(1, ch1);
    InputProgram scrambled{"0042", "S", "0420", "0421", "0421", {}, {"0B00"}, {"0422"}};
    scrambled.state = "1";
    setInputPrograms(2, {InputProgram{"0041", "F", "0410", "0411", "0411"}, scrambled});
    setKey("out", "0");
    setKey("i_emm_pid", "\\0150,\\\\\\\\\\\\\\");
    setKey("o_emm_pid", "\\0030,\\\\\\\\\\\\\\");
    setKey("i_emm_pid_count", "0\\1\\0\\0\\0\\0\\0\\0\\");
    setKey("o_emm_pid_Count", "0\\1\\0\\0\\0\\0\\0\\0\\");
    setKey("pass_pid", "\\050005010502\\\\\\\\\\\\");
    setKey("o_mux_info", QString(29, '1') + QString(31, '0') + "01" + QString(28, '0') + "1" +
                             QString(29, '0') + QString(360, '0'));
    // Item k of output 1 (k 1..30) and item 1 of output 2.
    struct Item {
        QString td, pg, id, state, pmt, pcr, caNumber, caIds, ecm, name;
    };
    QList<Item> out1;
    for (int k = 1; k <= 29; ++k)
        out1 << Item{"0", QString::number(k - 1), hex4(k), "0", hex4(0x800 + k), hex4(0x600 + k), "0", "", "",
                     QStringLiteral("P%1").arg(k)};
    out1 << Item{"1", "1", "0042", "1", "0820", "0621", "1", "0B10.", "0622.", "S"};
    const Item out2{"1", "0", "0041", "0", "0910", "0911", "0", "", "", "F"};
    auto put = [&](const char* k, QString Item::*field) {
        QString entry1, entry2 = out2.*field + "," + QString(28, ',');
        for (const Item& i : out1)
            entry1 += i.*field + ",";
        setKey(k, entry1 + "\\" + entry2 + "\\");
    };
    put("o_i_td", &Item::td);
    put("o_i_pg", &Item::pg);
    put("oprogram_id", &Item::id);
    put("oprogram_name_ca_state", &Item::state);
    put("o_pmt_pid", &Item::pmt);
    put("o_pcr_pid", &Item::pcr);
    put("o_video_pid", &Item::pcr);
    put("o_ca_number", &Item::caNumber);
    put("o_ca_system_id", &Item::caIds);
    put("o_ecm_pid", &Item::ecm);
    put("oprogram_name", &Item::name);
    for (const char* k : {"o_audio_number", "o_audio_pid", "o_program_provider_name"}) {
        const QString none = QString(k) == "o_audio_number" ? "0," : ",";
        setKey(k, none.repeated(30) + "\\" + none + QString(28, ',') + "\\");
    }
    two().ShowOutputPrograms(0);

    ScriptedDialogs dialogs;
    clickButton(two().Button34);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    const QList<QByteArray> sets = fake.Sets();
    ASSERT_EQ(sets.size(), 30);
    // "11": program 1 in output 2, nothing of CH2 in output 1.
    ASSERT_EQ(uint8_t(sets[7].at(5)), 0x11);
    EXPECT_EQ(sets[7].mid(9, 8).toHex(' '), hexBytes("00 00 00 00 00 00 00 01").toHex(' '));
    // "19": program 1's PCR and video records, then the pass-through PID.
    ASSERT_EQ(uint8_t(sets[8].at(5)), 0x19);
    EXPECT_EQ(sets[8].mid(8, 16).toHex(' '),
              hexBytes("00 01 04 11 00 01 04 11 00 01 05 00 FF FF FF FF").toHex(' '));
    // "21": their PIDs in the outputs, then the PMT part.
    ASSERT_EQ(uint8_t(sets[9].at(5)), 0x21);
    EXPECT_EQ(sets[9].mid(8, 16).toHex(' '),
              hexBytes("FF FF 09 11 FF FF 09 11 05 01 05 02 FF FF FF FF").toHex(' '));
    EXPECT_EQ(sets[9].mid(8 + 1024, 8).toHex(' '), hexBytes("FF FF 09 10 FF FF FF FF").toHex(' '));
}

TEST_F(OutputRoundTripTest, RefreshFailuresWriteNothing) {
    openOnDevice();
    readSelectAndSend();
    two().ShowOutputPrograms(0);
    struct Case {
        const char* what;
        int reg;
        int nth;
        ReadBackFault fault;
        int language;
        const char* message;
    } cases[] = {
        {"a refused selection", 0x13, 1, ReadBackFault::WrongHeader, 0, "Refresh output failed!"},
        {"names refused", 0x31, 2, ReadBackFault::WrongHeader, 1, "刷新输出失败！"},
        {"the PID table lost", 0x22, 1, ReadBackFault::Drop, 0, "Refresh output failed!"},
        {"Acquire's second table refused", 0x25, 1, ReadBackFault::WrongHeader, 0, "Refresh output failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frm->text.LanguageFlag = c.language;
        fake.ClearLog();
        fake.FailGet(c.reg, c.nth, c.fault);
        const QByteArray before = readBytes(settingsPath());
        const QStringList tree = nodes(two().TreeView3, 1);
        ScriptedDialogs dialogs;
        clickButton(two().Button7);
        EXPECT_EQ(dialogs.texts(), QStringList{c.message});
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(nodes(two().TreeView3, 1), tree);
        expectPageBack();
        fake.FailGet(c.reg, 0, c.fault);
    }
    // A selection reply of more than 256 PID pairs for CH3.
    {
        frm->text.LanguageFlag = 0;
        fake.ClearLog();
        setKey("i_audio_number", "\\\\250,1,0,\\\\\\\\\\\\");
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs dialogs;
        clickButton(two().Button7);
        EXPECT_EQ(dialogs.texts(), QStringList{"Refresh output failed!"});
        EXPECT_EQ(readBytes(settingsPath()), before);
        expectPageBack();
    }
    // Inputs not read: refused before a register is read.
    setKey("out", "1");
    fake.ClearLog();
    ScriptedDialogs dialogs;
    clickButton(two().Button7);
    EXPECT_EQ(dialogs.texts(), QStringList{"Please refresh input program firstly!"});
    EXPECT_TRUE(fake.Gets().isEmpty());
    expectPageBack();
}

// The user turns Auto Register on during the pause before the PID tables
// are read, and a table is then refused: "Refresh Output" writes nothing of
// its own, and the user's setting stays in the file.
TEST_F(OutputRoundTripTest, AFailedReadBackKeepsWhatTheUserSetMeanwhile) {
    openOnDevice();
    readSelectAndSend();
    const QStringList before = outputValues();
    fake.ClearLog();
    fake.FailGet(0x25, 1, ReadBackFault::WrongHeader);
    clickAutoRegisterDuringAWait([](int ms) { return ms == 500; }, [&] { return !two().Button7->isEnabled(); });
    ScriptedDialogs dialogs;
    clickButton(two().Button7);
    EXPECT_EQ(dialogs.texts(), QStringList{"Refresh output failed!"});
    ASSERT_TRUE(clickedWhileRunning);
    EXPECT_EQ(value("system", "auto"), "0");
    EXPECT_EQ(outputValues(), before);
    expectPageBack();
}

// "Refresh Output" against each way a reply goes wrong (another head, or
// that head alone, included), on a selection read, the names, a PID table
// and the program numbers: "Refresh output
// failed!", nothing written, the tree as it was, nothing to the
// multiplexer beside it, nor when a key toward it comes while it waits.
TEST_F(OutputRoundTripTest, RefreshOutputAgainstRepliesThatGoWrong) {
    FakeTcpDevice otherDev;
    FakeTwoOutputMux other{otherDev};
    otherDev.start();
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "IP Address", otherDev.address());
    readSelectAndSend();
    frm->link.IdTCPClient.setReadTimeout(150);
    two().ShowOutputPrograms(0);
    int rowIndex = 0;
    for (const int reg : {0x12, 0x30, 0x22, 0x70}) {
        const auto runRow = [&](testsupport::ReplyFault fault) {
            SCOPED_TRACE(QString::number(reg, 16).toStdString() + " " + testsupport::replyFaultName(fault));
            const QByteArray before = readBytes(settingsPath());
            const QStringList tree1 = nodes(two().TreeView3, 1), tree2 = nodes(two().TreeView3, 2);
            otherDev.clearReceived();
            dev.rules().setFault(testsupport::FaultSwitch{fault, twomux::GetRequest(reg), 1500, 1});
            ScriptedDialogs dialogs;
            pagefaults::WindowHolds served(frm->link.IdTCPClient);
            clickButton(two().Button7);
            EXPECT_LE(served.longestMs(), pagefaults::kLongestHoldMs);
            const int spoiled = dev.rules().spoiledCount();
            dev.rules().setFault(testsupport::ReplyFault::None);
            EXPECT_EQ(spoiled, 1);
            EXPECT_EQ(dialogs.texts(), QStringList{"Refresh output failed!"});
            EXPECT_EQ(readBytes(settingsPath()), before);
            EXPECT_EQ(nodes(two().TreeView3, 1), tree1);
            EXPECT_EQ(nodes(two().TreeView3, 2), tree2);
            EXPECT_TRUE(otherDev.received().isEmpty());
            expectPageBack();
        };
        for (const testsupport::ReplyFault fault : testsupport::readFaults())
            runRow(fault);
        // The key column: a key toward Mux2 while the read-back waits.
        SCOPED_TRACE(QString::number(reg, 16).toStdString() + ", a key toward Mux2");
        selectionmoves::RunWithKeyToward(
            frm->link, frm->tree.TreeView1, settingsPath(), "Mux2",
            rowIndex++ % 2 == 0 ? selectionmoves::Move::Down : selectionmoves::Move::Letter, device,
            [this] { return dev.rules().spoiledCount() > 0; }, [&] { runRow(testsupport::ReplyFault::Cut); });
    }
    // The device whole again: the read-back goes through.
    ScriptedDialogs dialogs;
    clickButton(two().Button7);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

} // namespace
