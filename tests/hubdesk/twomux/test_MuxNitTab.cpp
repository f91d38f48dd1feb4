// The "NIT Parameters" tab as the user drives it: entering the tab, the
// output and slot choices, Delete and Clear on the shared keys, "Send" and
// "Disable" with the frames on the wire decoded, their refusals and
// failures, and the time difference box.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageHost.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/TimeTableSender.h"
#include "platform/EventLoop.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QTabBar>

#include <atomic>
#include <thread>

namespace {

using testsupport::ScriptedDialogs;
using testsupport::ReplyFault;

class MuxNitTabTest : public TwoMuxFixture {
protected:
    void SetUp() override {
        TwoMuxFixture::SetUp();
        for (const auto& [k, v] :
             {std::pair{"net_id", "7"}, std::pair{"net_name", "DTV"}, std::pair{"pgver", "3"},
              std::pair{"time_difference", "8"}, std::pair{"qam_ts_id_1", "1,"}, std::pair{"qam_net_id_1", "1,"},
              std::pair{"qam_rf_1", "474,"}, std::pair{"qam_symbol_rate_1", "6.875,"},
              std::pair{"qam_parameter_1", "64QAM,"}, std::pair{"qpsk_ts_id_1", "2,"}, std::pair{"qpsk_net_id_1", "3,"},
              std::pair{"qpsk_rf_1", "12.5,"}, std::pair{"qpsk_symbol_rate_1", "27.5,"},
              std::pair{"qpsk_parameter_1", "repetition_right,"}, std::pair{"qpsk_ts_id_2", "4,5,"},
              std::pair{"qpsk_net_id_2", "1,1,"}, std::pair{"qpsk_rf_2", "11.9,12.1,"},
              std::pair{"qpsk_symbol_rate_2", "27.5,27.5,"},
              std::pair{"qpsk_parameter_2", "linearity-plane,linearity-plumb,"}})
            set("system", k, v);
    }
    // The page and its "NIT Parameters" tab, entered by a click.
    void enterTab() {
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet2"));
        clickTab(3);
    }
    void clickTab(int index) {
        QTabBar* bar = two().PageControl2->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(two().PageControl2->ActivePageIndex(), index);
    }
    // On the indicator: a radio button or check box takes clicks there.
    static void clickBox(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    static void clickRow(plat::TListView* v, int row) {
        v->scrollToItem(v->Items.Item(row));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualItemRect(v->Items.Item(row)).center(), 1000);
    }
    static void type(plat::TEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    static std::vector<uint8_t> packets(const QByteArray& frame) {
        const QByteArray p = frame.mid(8) + QByteArray(4, char(0xFF));
        return std::vector<uint8_t>(p.begin(), p.end());
    }
    QString sys(const QString& k) const { return value("system", k); }
    // One turn of the time-table sender on a thread of its own, its pauses
    // skipped, the window serving its events meanwhile.
    void senderTurn() {
        host().sendTdt().Sleep = [](int) {};
        std::atomic<bool> done{false};
        std::thread t([&] {
            host().sendTdt().Turn();
            done = true;
        });
        const bool ended = plat::pumpUntil([&] { return done.load(); }, 20000);
        t.join();
        ASSERT_TRUE(ended);
        QCoreApplication::processEvents();
    }
};

TEST_F(MuxNitTabTest, EnteringTheTabShowsTheKeysAndTheSlotChoice) {
    const struct {
        const char* tdt1;    // missing when null
        const char* disNit1; // missing when null
        const char* snit;
        bool insertTdt, send, disable, muxT, sameNit;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, true, true, false, true},
        {"0", "1", "1", true, false, false, true, false},
        {"1", "0", "0", false, true, false, false, true},
    };
    openOnDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tdt1 ? c.tdt1 : "-") << (c.disNit1 ? c.disNit1 : "-"));
        for (const auto& [k, v] : {std::pair{"TDT1", c.tdt1}, std::pair{"disNIT1", c.disNit1}, std::pair{"snit", c.snit}})
            if (v)
                set("Mux", k, v);
        if (two().PageControl2->ActivePageIndex() == 3) {
            clickBox(two().Radiobutton9); // the tab opens on "CH1" again
            clickTab(0);
        }
        enterTab();
        EXPECT_TRUE(frm->frame.Nit1->isVisible());
        EXPECT_TRUE(two().td1->Checked());
        EXPECT_EQ(two().TDT1->Checked(), c.insertTdt);
        EXPECT_EQ(two().TDT2->Checked(), !c.insertTdt);
        EXPECT_EQ(two().BitBtn24->isEnabled(), c.send);
        EXPECT_EQ(two().disNIT->isEnabled(), c.disable);
        EXPECT_EQ(frm->frame.mux_t->isEnabled(), c.muxT);
        EXPECT_EQ(two().snit->Checked(), c.sameNit);
        EXPECT_EQ(frm->frame.mux_t->Text(), "8");
        EXPECT_EQ(two().pgver->Text(), "3");
        EXPECT_EQ(two().net_id->Text(), "7");
        EXPECT_EQ(listRows(two().ListView4), QStringList{"2 3 12.5 27.5 repetition_right"});
    }
    // "CH2" shows output 2's entries.
    clickBox(two().Radiobutton9);
    EXPECT_EQ(listRows(two().ListView4), (QStringList{"4 1 11.9 27.5 linearity-plane", "5 1 12.1 27.5 linearity-plumb"}));
    EXPECT_TRUE(listRows(two().ListView3).isEmpty());
    // Leaving for "CH Data" hides the NIT file items.
    clickTab(0);
    EXPECT_FALSE(frm->frame.Nit1->isVisible());
}

TEST_F(MuxNitTabTest, SendPutsTheChosenNitIntoItsSlots) {
    const struct {
        const char* what;
        bool ch2, same;
        const char* pgver;
        QList<int> registers; // slot registers written, in order
        int entries;          // streams of the NIT sent
        const char* stored;   // pgver stored
    } cases[] = {
        {"CH1", false, false, "300", {0x2E}, 2, "254"},
        {"CH2", true, false, "-5", {0x2F}, 2, "0"},
        {"CH2, same NIT", true, true, "12", {0x2F}, 2, "12"},
        // An empty box converts to no number: nothing goes, nothing is said.
        {"CH1, same NIT, no version", false, true, "", {}, 2, "12"},
        {"CH1, same NIT", false, true, "7", {0x2E, 0x2F}, 2, "7"},
    };
    openOnDevice();
    enterTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clickBox(c.ch2 ? two().Radiobutton9 : two().td1);
        if (two().snit->Checked() != c.same)
            clickBox(two().snit);
        type(two().pgver, c.pgver);
        set("Mux", "disNIT1", "0");
        set("Mux", "disNIT2", "0");
        fake.ClearLog();
        ScriptedDialogs boxes;
        clickButton(two().BitBtn24);
        EXPECT_EQ(boxes.texts(), c.registers.isEmpty() ? QStringList{} : QStringList{"Finish!"});
        EXPECT_EQ(sys("pgver"), c.stored);
        EXPECT_EQ(value("Mux", "snit"), c.same ? "0" : "1");
        const QList<QByteArray> sets = fake.Sets();
        ASSERT_EQ(sets.size(), c.registers.size());
        for (int i = 0; i < sets.size(); ++i) {
            ASSERT_EQ(sets[i].size(), 1132);
            EXPECT_EQ(uint8_t(sets[i][5]), c.registers[i]);
            const auto nit = fixtures::DecodeNit(fixtures::SectionsFromPackets(packets(sets[i]), 0x10));
            ASSERT_TRUE(nit.has_value());
            EXPECT_EQ(nit->networkId, 7);
            EXPECT_EQ(nit->descriptors.at(0).data, std::vector<uint8_t>({'D', 'T', 'V'}));
            ASSERT_EQ(int(nit->streams.size()), c.entries);
            // Output 1's entries: a cable then a satellite stream; output 2's two satellites.
            const bool firstOutput = !c.ch2 || c.same;
            EXPECT_EQ(nit->streams[0].descriptors.at(0).tag, firstOutput ? 0x44 : 0x43);
            EXPECT_EQ(nit->streams[0].tsId, firstOutput ? 1 : 4);
            EXPECT_EQ(value("Mux", c.registers[i] == 0x2E ? "disNIT1" : "disNIT2"), "1");
        }
        EXPECT_EQ(two().disNIT->isEnabled(), !c.registers.isEmpty());
        EXPECT_TRUE(two().BitBtn24->isEnabled());
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }
    EXPECT_EQ(sys("nit_var_1"), "4"); // CH1, same NIT on CH2 (1), CH1 + same (2)
    EXPECT_EQ(sys("nit_var_2"), "1");
}

TEST_F(MuxNitTabTest, SendRefusesOrCarriesOnAsTheDeviceTakesTheFrames) {
    // A multiplexer beside, for the key toward it.
    FakeTcpDevice beside;
    beside.setGreeting(hexBytes("01 06 00 00"));
    beside.start();
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "IP Address", beside.address());
    enterTab();
    const QString versions = sys("nit_var_1");
    const QString finish = QStringLiteral("Finish!");
    const struct {
        const char* what;
        bool same;                     // "same NIT" ticked, output 1 chosen
        std::function<void()> prepare;
        QStringList boxes;
        int sets;                      // slot frames that reached the device
        const char* disNit1;           // afterwards
        const char* disNit2;
    } cases[] = {
        // Ends the click at once: nothing stored, nothing sent, nothing said.
        {"pgver no number", false, [&] { type(two().pgver, "1.5"); }, {}, 0, "0", "0"},
        {"pgver with a sign only", false, [&] { type(two().pgver, "-"); }, {}, 0, "0", "0"},
        {"pgver empty", true, [&] { type(two().pgver, ""); }, {}, 0, "0", "0"},
        {"entry outside its list", false, [&] { set("system", "qam_parameter_1", "99QAM,"); },
         {"\"99QAM\" of qam_parameter_1 is not in its list: delete the entry and add it again."}, 0, "0", "0"},
        // Frames the device took without answering count as sent.
        {"no reply at all", false, [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::Silent); }, {finish}, 1,
         "1", "0"},
        {"no second reply", false, [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::NoCompletion); }, {finish}, 1,
         "1", "0"},
        {"no reply to output 1, same NIT", true, [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::Silent); },
         {finish}, 2, "1", "1"},
        // Output 1's frame taken, then the link gone: output 2's cannot be written.
        {"link dropped after output 1, same NIT", true,
         [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::Drop); },
         {"Sending failed: the device could not be reached."}, 1, "1", "0"},
    };
    const auto runCase = [&](const auto& c) {
        SCOPED_TRACE(c.what);
        if (two().snit->Checked() != c.same)
            clickBox(two().snit);
        type(two().pgver, "3");
        set("system", "qam_parameter_1", "64QAM,");
        set("Mux", "disNIT1", "0");
        set("Mux", "disNIT2", "0");
        clickBox(two().Radiobutton9);
        clickBox(two().td1); // "Disable" as the keys now say
        ASSERT_FALSE(two().disNIT->isEnabled());
        c.prepare();
        fake.ClearLog();
        frm->alarms.Timer1->SetEnabled(false);
        const QByteArray before = readBytes(settingsPath());
        ScriptedDialogs boxes;
        clickButton(two().BitBtn24);
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(fake.Sets().size(), c.sets);
        EXPECT_EQ(value("Mux", "disNIT1"), c.disNit1);
        EXPECT_EQ(value("Mux", "disNIT2"), c.disNit2);
        EXPECT_EQ(two().disNIT->isEnabled(), c.boxes == QStringList{finish});
        EXPECT_TRUE(two().BitBtn24->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        if (c.boxes.isEmpty()) {
            EXPECT_EQ(readBytes(settingsPath()), before);
            EXPECT_EQ(sys("nit_var_1"), versions);
            EXPECT_FALSE(frm->alarms.Timer1->Enabled()); // the poll was never stopped nor started
        } else {
            EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        }
    };
    for (const auto& c : cases)
        runCase(c);
    // The key column: output 1's frame unanswered with the same NIT, and a
    // key toward Mux2 at the send's first wait.
    {
        SCOPED_TRACE("a key toward Mux2");
        beside.clearReceived();
        const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
        selectionmoves::RunWithKeyToward(frm->link, frm->tree.TreeView1, settingsPath(), "Mux2",
                                         selectionmoves::Move::Letter, selected, {}, [&] { runCase(cases[6]); });
        EXPECT_TRUE(beside.received().isEmpty());
    }
    // No entries: told, nothing sent.
    clickButton(two().BitBtn22); // Clear
    fake.ClearLog();
    ScriptedDialogs boxes;
    clickButton(two().BitBtn24);
    EXPECT_EQ(boxes.texts(), QStringList{"There is no Data!"});
    EXPECT_TRUE(fake.Sets().isEmpty());
}

TEST_F(MuxNitTabTest, DisableBlanksTheChosenSlot) {
    // A multiplexer beside, for the key toward it.
    FakeTcpDevice beside;
    beside.setGreeting(hexBytes("01 06 00 00"));
    beside.start();
    openOnDevice(false, {"\t\tMux2"});
    set("Mux2", "IP Address", beside.address());
    enterTab();
    clickBox(two().Radiobutton9);
    ASSERT_TRUE(two().disNIT->isEnabled());
    ScriptedDialogs boxes;
    clickButton(two().disNIT);
    EXPECT_EQ(boxes.texts(), QStringList{"Finish!"});
    QByteArray nulls;
    for (int i = 0; i < 6; ++i)
        nulls += hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF));
    QByteArray blank = hexBytes("01 01 04 6C 03 2F 04 68") + nulls.left(1124);
    EXPECT_EQ(fake.Sets(), QList<QByteArray>{blank});
    EXPECT_EQ(value("Mux", "disNIT2"), "0");
    EXPECT_FALSE(two().disNIT->isEnabled());

    // A device that took the null packets, whatever became of its replies:
    // the slot is blank, "Finish!", the key "0" and the button disabled.
    clickBox(two().td1);
    blank[5] = char(0x2E);
    struct Row {
        std::string what;
        std::function<void()> spoil;
    };
    std::vector<Row> rows = {
        {"no reply", [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::Silent); }},
        {"no second reply", [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::NoCompletion); }},
        {"link dropped", [&] { fake.FailSet(0x2E, 1, FakeTwoOutputMux::Fault::Drop); }},
    };
    for (const ReplyFault fault : testsupport::replyFaults())
        rows.push_back({testsupport::replyFaultName(fault), [this, fault] {
                            dev.rules().setFault(testsupport::FaultSwitch{fault, hexBytes("01 01 04 6C 03 2E"), 300, 1});
                        }});
    const auto runRow = [&](const Row& row) {
        SCOPED_TRACE(row.what);
        set("Mux", "disNIT1", "1");
        clickBox(two().Radiobutton9);
        clickBox(two().td1);
        ASSERT_TRUE(two().disNIT->isEnabled());
        fake.ClearLog();
        row.spoil();
        boxes.clear();
        clickButton(two().disNIT);
        dev.rules().setFault(ReplyFault::None);
        EXPECT_EQ(boxes.texts(), QStringList{"Finish!"});
        EXPECT_EQ(fake.Sets(), QList<QByteArray>{blank});
        EXPECT_EQ(value("Mux", "disNIT1"), "0");
        EXPECT_FALSE(two().disNIT->isEnabled());
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    };
    for (const Row& row : rows)
        runRow(row);
    // The key column: the reply cut, and a key toward Mux2 at the
    // blanking's first wait (it waits for nothing after its reply).
    SCOPED_TRACE("a key toward Mux2");
    beside.clearReceived();
    const QString selected = selectionmoves::SelectedText(frm->tree.TreeView1);
    selectionmoves::RunWithKeyToward(
        frm->link, frm->tree.TreeView1, settingsPath(), "Mux2", selectionmoves::Move::Down, selected, {},
        [&] {
            runRow({"cut", [this] {
                        dev.rules().setFault(
                            testsupport::FaultSwitch{ReplyFault::Cut, hexBytes("01 01 04 6C 03 2E"), 300, 1});
                    }});
        });
    EXPECT_TRUE(beside.received().isEmpty());
}

TEST_F(MuxNitTabTest, TimeTableChoiceRebuildsTheSendersTargets) {
    openOnDevice();
    enterTab();
    clickBox(two().TDT1);
    EXPECT_EQ(value("Mux", "TDT1"), "0");
    EXPECT_EQ(host().TdtTargetList(), dev.address() + ",0,1,;");
    EXPECT_FALSE(two().BitBtn24->isEnabled());
    EXPECT_FALSE(two().disNIT->isEnabled());
    EXPECT_TRUE(frm->frame.mux_t->isEnabled());
    // The sender's next turn writes the time table into output 1's slot.
    fake.ClearLog();
    senderTurn();
    const QList<QByteArray> sets = fake.Sets();
    ASSERT_EQ(sets.size(), 1);
    ASSERT_EQ(sets[0].size(), 1132);
    EXPECT_EQ(uint8_t(sets[0][5]), 0x2E);
    const QByteArray p = sets[0].mid(8) + QByteArray(4, char(0xFF));
    EXPECT_TRUE(fixtures::DecodeTot(fixtures::SectionsFromPackets(std::vector<uint8_t>(p.begin(), p.end()), 0x14)));
    // Output 2 has its own choice.
    clickBox(two().Radiobutton9);
    EXPECT_TRUE(two().TDT2->Checked());
    EXPECT_TRUE(two().BitBtn24->isEnabled());
    clickBox(two().td1);
    clickBox(two().TDT2);
    EXPECT_EQ(value("Mux", "TDT1"), "1");
    EXPECT_EQ(host().TdtTargetList(), dev.address() + ",1,1,;");
    EXPECT_FALSE(frm->frame.mux_t->isEnabled());
    fake.ClearLog();
    senderTurn();
    EXPECT_TRUE(fake.Sets().isEmpty());

    // "same NIT" is a key of the device.
    clickBox(two().snit);
    EXPECT_EQ(value("Mux", "snit"), "1");
    clickBox(two().snit);
    EXPECT_EQ(value("Mux", "snit"), "0");
}

TEST_F(MuxNitTabTest, DeleteClearAndEditOnTheSharedKeys) {
    openOnDevice();
    enterTab();
    ScriptedDialogs boxes;
    clickButton(two().BitBtn21);
    EXPECT_EQ(boxes.texts(), QStringList{"Please choose node needing to be deleted!"});
    // Satellite row 1 of output 2.
    clickBox(two().Radiobutton9);
    clickRow(two().ListView4, 0);
    clickButton(two().BitBtn21);
    expectValues({{"system", "qpsk_ts_id_2", "5,"},
                  {"system", "qpsk_net_id_2", "1,"},
                  {"system", "qpsk_rf_2", "12.1,"},
                  {"system", "qpsk_symbol_rate_2", "27.5,"},
                  {"system", "qpsk_parameter_2", "linearity-plumb,"},
                  {"system", "qpsk_ts_id_1", "2,"},
                  {"system", "net_id", "7"}});
    EXPECT_EQ(listRows(two().ListView4), QStringList{"5 1 12.1 27.5 linearity-plumb"});

    // Edit of output 1's satellite entry preselects its polarisation.
    clickBox(two().td1);
    clickRow(two().ListView4, 0);
    clickButton(two().BitBtn20);
    TForm8* d = shell().equipmentDialogs().Form8;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ComboBox1->ItemIndex(), 3);
    EXPECT_EQ(d->Edit1->Text(), "2");
    d->close();

    clickButton(two().BitBtn22);
    for (const QString& k : nitedit::AllEntryKeys())
        EXPECT_EQ(sys(k), "") << k.toStdString();
    EXPECT_TRUE(listRows(two().ListView3).isEmpty());
    EXPECT_TRUE(listRows(two().ListView4).isEmpty());
    EXPECT_EQ(sys("net_name"), "DTV");
}

TEST_F(MuxNitTabTest, TimeDifferenceKeepsWhatWasTyped) {
    openOnDevice();
    enterTab();
    clickBox(two().TDT1);
    type(frm->frame.mux_t, "-5x");
    EXPECT_EQ(frm->frame.mux_t->Text(), "-5");
    // Not whole hours: kept as typed; the sender passes the output by quietly.
    type(frm->frame.mux_t, "1.5");
    ScriptedDialogs boxes;
    QTest::keyClick(frm->frame.mux_t, Qt::Key_Return);
    two().PageControl2->setFocus();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(frm->frame.mux_t->Text(), "1.5");
    fake.ClearLog();
    senderTurn();
    EXPECT_TRUE(fake.Sets().isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(frm->frame.mux_t->Text(), "1.5");
    // Whole hours again: the next turn writes the time tables.
    type(frm->frame.mux_t, "-5");
    QTest::keyClick(frm->frame.mux_t, Qt::Key_Return);
    senderTurn();
    ASSERT_EQ(fake.Sets().size(), 1);
    EXPECT_EQ(uint8_t(fake.Sets()[0][5]), 0x2E);
    EXPECT_EQ(value("System", "time_difference"), "-5");
}

} // namespace
