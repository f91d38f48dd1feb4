// The "PID" tab of the two-output multiplexer's page: the pass-through
// PIDs deleted, cleared, read back from the device's PID tables
// ("Acquire") and written to it alone ("FreeSend").
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/twomux/TwoMuxPidDialog.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::ScriptedDialogs;
using PassFault = FakeTwoOutputMux::Fault;

class PassPidTabTest : public TwoMuxFixture {
protected:
    // The tab entered after an output read-back ("FreeSend" usable).
    void openPidTab() {
        openOnDevice();
        setKey("input", "0");
        two().PageControl2->setCurrentIndex(4);
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < two().ListView2->Items.Count(); ++i) {
            plat::TListItem* row = two().ListView2->Items.Item(i);
            QStringList cells{row->Caption()};
            for (int k = 0; k < row->SubItems.Count(); ++k)
                cells << row->SubItems.Strings(k);
            out << cells.join('|');
        }
        return out;
    }
    void clickRow(int index) const {
        plat::TListItem* row = two().ListView2->Items.Item(index);
        ASSERT_NE(row, nullptr);
        const QRect r = two().ListView2->visualItemRect(row);
        QTest::mouseClick(two().ListView2->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(two().ListView2->Selected(), row);
    }
    void expectPageBack() const {
        for (QWidget* b : {static_cast<QWidget*>(two().BitBtn28), static_cast<QWidget*>(two().Button25)})
            EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_EQ(two().Bar3->Position(), 0);
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    }
    // A PID table of 256 records, these first, then empty ones; the second
    // table carries 60 more words.
    static QByteArray table(const QStringList& records, bool second) {
        QByteArray out = QByteArray::fromHex(records.join("").toLatin1());
        return out + QByteArray((second ? 1144 : 1024) - out.size(), char(0xFF));
    }
    static QByteArray selection(uint32_t mask1, uint32_t mask2) {
        QByteArray d(40, '\0');
        for (int i = 0; i < 4; ++i) {
            d[1 + i] = char((mask1 >> (24 - 8 * i)) & 0xFF);
            d[5 + i] = char((mask2 >> (24 - 8 * i)) & 0xFF);
        }
        return d;
    }
};

TEST_F(PassPidTabTest, DeleteAndClear) {
    openPidTab();
    // CH1 and CH2 each hold A, B, A; CH3 an item passed into output 2 only.
    const QString a = "030003010302", b = "031003110312";
    setKey("pass_pid", a + b + a + "\\" + a + b + a + "\\0100FFFF0200\\\\\\\\\\\\");
    setKey("o_pid", "0301,0311,0301,0301,0311,0301,0500,\\0302,0312,0302,0302,0312,0302,0200,0500,\\");
    two().ShowPassPids();
    ASSERT_EQ(rows(), (QStringList{"1|0300|0301|0302", "1|0310|0311|0312", "1|0300|0301|0302", "2|0300|0301|0302",
                                   "2|0310|0311|0312", "2|0300|0301|0302", "3|0100||0200"}));
    // Output 2 only: only its PID leaves output 2's list.
    clickRow(6);
    clickButton(two().BitBtn26);
    expectValues({
        {"Mux", "pass_pid", a + b + a + "\\" + a + b + a + "\\\\\\\\\\\\\\"},
        {"Mux", "o_pid", "0301,0311,0301,0301,0311,0301,0500,\\0302,0312,0302,0302,0312,0302,0500,\\"},
    });
    EXPECT_EQ(rows().size(), 6);
    // CH1 loses its first A, CH2 its last.
    clickRow(0);
    clickButton(two().BitBtn26);
    clickRow(4);
    clickButton(two().BitBtn26);
    EXPECT_EQ(key("pass_pid"), b + a + "\\" + a + b + "\\\\\\\\\\\\\\");
    EXPECT_EQ(key("o_pid"), "0311,0311,0500,\\0312,0312,0500,\\");
    // No row selected: nothing.
    two().ListView2->SetSelected(nullptr);
    const QByteArray before = readBytes(settingsPath());
    clickButton(two().BitBtn26);
    EXPECT_EQ(readBytes(settingsPath()), before);
    // "Clear": every row and its output PIDs.
    clickButton(two().BitBtn27);
    EXPECT_EQ(key("pass_pid"), QString(8, '\\'));
    EXPECT_EQ(key("o_pid"), "0500,\\0500,\\");
    EXPECT_TRUE(rows().isEmpty());
}

// An entry stored as typed, "not passed" in lower case: its cell shows
// empty and "Delete" takes the entry and its output PID out.
TEST_F(PassPidTabTest, AnEntryTypedInLowerCaseShowsAndDeletesAsAnyOther) {
    openPidTab();
    setKey("pass_pid", "\\\\0a00ffff0b00\\\\\\\\\\\\");
    setKey("o_pid", "\\0b00,\\");
    two().ShowPassPids();
    ASSERT_EQ(rows(), QStringList{"3|0a00||0b00"});
    clickRow(0);
    clickButton(two().BitBtn26);
    EXPECT_EQ(key("pass_pid"), QString(8, '\\'));
    EXPECT_EQ(key("o_pid"), "\\\\");
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(PassPidTabTest, FreeSendWritesTheSixteenTables) {
    openPidTab();
    setKey("pass_pid", "\\\\0100FFFF0200\\\\\\\\\\\\");
    ScriptedDialogs dialogs;
    clickButton(two().Button25);
    ASSERT_EQ(fake.Sets().size(), 16);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    QStringList codes;
    for (const QByteArray& f : fake.Sets())
        codes << QString::number(uint8_t(f.at(5)), 16).toUpper();
    const QStringList order{"18", "20", "19", "21", "1A", "22", "1B", "23",
                            "1C", "24", "1D", "25", "1E", "26", "1F", "27"};
    EXPECT_EQ(codes, order);
    // CH3's second table: its pass-through record first.
    EXPECT_EQ(fake.Sets()[5].mid(8, 4).toHex(' '), hexBytes("FF FF 02 00").toHex(' '));
    expectPageBack();
    // A write not completed: the series goes on, and only that write's step
    // of the bar is left out.
    two().MuxAckTryLimit = 3;
    fake.ClearLog();
    fake.FailSet(0x19, 1, PassFault::NoCompletion);
    ScriptedDialogs failed;
    int top = 0;
    QObject::connect(two().Bar3, &plat::TProgressBar::valueChanged, frm.get(), [&](int v) { top = std::max(top, v); });
    clickButton(two().Button25);
    EXPECT_EQ(fake.Sets().size(), 16);
    EXPECT_TRUE(failed.texts().isEmpty());
    EXPECT_EQ(top, 16); // one step before the series, fifteen for the completed writes
    expectPageBack();
}

// A "FreeSend" that waited its turn may run while the PID dialog is open:
// the main window stays disabled for the dialog, so the tree cannot move the
// dialog onto another device; its OK gives the window back.
TEST_F(PassPidTabTest, FreeSendLeavesTheWindowToAnOpenPidDialog) {
    openPidTab();
    clickButton(two().BitBtn25);
    TForm6* dialog = frm->frame.equipmentDialogs().Form6;
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(frm->window.isEnabled());
    ScriptedDialogs dialogs;
    two().Button25Click();
    EXPECT_EQ(fake.Sets().size(), 16);
    EXPECT_FALSE(frm->window.isEnabled());
    EXPECT_TRUE(frm->alarms.Timer1->Enabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    dialog->Edit1->SetText("2");
    dialog->Edit2->SetText("0100");
    dialog->Edit3->SetText("0200");
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(key("pass_pid"), "\\01000200FFFF\\\\\\\\\\\\\\");
    EXPECT_TRUE(frm->window.isEnabled());
    EXPECT_TRUE(two().Button25->isEnabled());
}

// A delete of the device that waited its turn and ran while the dialog was
// open: its OK writes nothing, neither into a section without a device nor
// into the device the tree shows next.
TEST_F(PassPidTabTest, ThePidDialogOfADeletedDeviceWritesNowhere) {
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "pass_pid", "\\\\\\\\");
    two().PageControl2->setCurrentIndex(4);
    clickButton(two().BitBtn25);
    TForm6* dialog = frm->frame.equipmentDialogs().Form6;
    ASSERT_NE(dialog, nullptr);
    shell().N4Click();
    ASSERT_EQ(node(device), nullptr);
    const QString mux2 = value("Mux2", "pass_pid");
    dialog->Edit1->SetText("2");
    dialog->Edit2->SetText("0100");
    dialog->Edit3->SetText("0200");
    ScriptedDialogs boxes;
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(value("Mux2", "pass_pid"), mux2);
    EXPECT_EQ(value(frm->tree.SelectedNodeText(), "pass_pid", "missing"), "missing");
    EXPECT_EQ(value(device, "pass_pid", "missing"), "missing");
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(PassPidTabTest, AcquireReadsThePassedPidsBack) {
    openPidTab();
    // CH3: program 1 (2 audio, 1 CA, scrambled) in output 1, 2 EMM PIDs:
    // k = 2 + 1 + 2 + 2 = 7 program records before the passed ones.
    setKey("out", "0");
    setKey("i_audio_number", "\\\\2,\\\\\\\\\\\\");
    setKey("i_ca_number", "\\\\1,\\\\\\\\\\\\");
    setKey("iprogram_name_ca_state", "\\\\1,\\\\\\\\\\\\");
    setKey("i_emm_pid_count", "0\\0\\2\\0\\0\\0\\0\\0\\");
    setKey("o_pid", "0050,\\0050,\\");
    for (int c = 0; c < 8; ++c) {
        fake.SetRegister(0x10 + c, selection(c == 2 ? 1 : 0, 0));
        fake.SetRegister(0x18 + c, table({}, false));
        fake.SetRegister(0x20 + c, table({}, true));
    }
    const QStringList programRecords(7, "00020101");
    fake.SetRegister(0x1A, table(programRecords + QStringList{"00020500", "00020501"}, false));
    fake.SetRegister(0x22, table(programRecords + QStringList{"06000601", "FFFF0602"}, true));
    // CH5 has nothing selected and a second table shorter than its first.
    fake.SetRegister(0x1C, table({"00040700", "00040701"}, false));
    fake.SetRegister(0x24, table({"07100711"}, true));
    ScriptedDialogs dialogs;
    clickButton(two().BitBtn28);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    expectValues({
        {"Mux", "pass_pid", "\\\\050006000601" "0501FFFF0602\\\\\\\\\\\\"},
        {"Mux", "o_pid", "0050,0600,0710,\\0050,0601,0602,0711,\\"},
        {"Mux", "o_mux_info", QString(120, '0') + "1" + QString(359, '0')},
    });
    EXPECT_EQ(rows(), (QStringList{"3|0500|0600|0601", "3|0501||0602"}));
    expectPageBack();

    // CH3's program records counted past the tables' 256: none of its
    // entries is taken as a passed PID, and nothing is refused.
    setKey("i_audio_number", "\\\\300,\\\\\\\\\\\\");
    fake.ClearLog();
    ScriptedDialogs past;
    clickButton(two().BitBtn28);
    EXPECT_TRUE(past.texts().isEmpty());
    EXPECT_EQ(key("pass_pid"), QString(8, '\\'));
    expectPageBack();
    setKey("i_audio_number", "\\\\2,\\\\\\\\\\\\");

    // A lost link half-way: nothing written, said in the window's language.
    frm->text.LanguageFlag = 1;
    fake.ClearLog();
    fake.FailGet(0x24, 1, PassFault::Drop);
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs failed;
    clickButton(two().BitBtn28);
    EXPECT_EQ(failed.texts(), QStringList{"读取透传PID失败！"});
    EXPECT_EQ(readBytes(settingsPath()), before);
    expectPageBack();

    // Inputs not read: refused before anything is asked.
    frm->text.LanguageFlag = 0;
    setKey("out", "1");
    fake.ClearLog();
    ScriptedDialogs refused;
    clickButton(two().BitBtn28);
    EXPECT_EQ(refused.texts(), QStringList{"Please refresh input program firstly!"});
    EXPECT_TRUE(fake.Gets().isEmpty());
}

} // namespace
