// "Send Setting" from the tool button against fake modulators: the common
// flow, the QAM modulator and the QPSK modulators, and how a run ends.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include "platform/EventLoop.h"

#include <QGuiApplication>
#include <QTimer>

#include <array>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");

// A QPSK modulator's register reply for version 1.84 or 1.85.
QByteArray registerReply(bool v185) {
    QByteArray r(v185 ? 32 : 31, '\0');
    r[28] = 1;
    r[29] = char(v185 ? 0x85 : 0x84);
    return kHeader + r;
}

// The parameter block the tests' QAM modulator reports.
QByteArray qamBlock() {
    QByteArray block(23, '\0');
    block[0] = 1;
    block[9] = 64;
    block[10] = 0x1A;
    block[11] = char(0xDB);
    block[12] = char(0x8D);
    block[13] = 0x1D;
    return block;
}

class SendSettingTest : public MainWindowFixture {
protected:
    std::vector<int> waits;

    void openWith(const QStringList& tree) {
        writeTree(tree);
        open();
        frm->link.IdTCPClient.setReadTimeout(200);
        frm->link.OnWaitMs = [this](int ms) {
            if (ms >= 1000)
                waits.push_back(ms);
        };
    }
    // The user clicks the device, then "Send Setting" on the tool bar.
    void clickDevice(const QString& name) {
        select(name);
        frm->tree.TreeView1Click();
    }
    void send() {
        waits.clear();
        ASSERT_TRUE(frm->frame.SendButton->isEnabled());
        frm->frame.SendButton->trigger();
    }
    // The program reads a set's reply for a short while only and goes on
    // without it: the device's thread may take the frame later. A hang
    // guard only.
    static bool waitForSets(const FakeTcpDevice& d, int n) { return d.waitForRequests(n, hexBytes("01 01"), 10000); }
};

TEST_F(SendSettingTest, QpskChecksComeInOrderAndRefuseBeforeAnyWrite) {
    FakeTcpDevice q4;
    q4.setGreeting(kHeader);
    q4.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(), registerReply(false)));
    q4.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
    q4.start();
    openWith({"F", "\tQPSK Modulator(67-73M)", "\t\tQ4"});
    set("Q4", "IP Address", q4.address());
    clickDevice("Q4");
    struct Case {
        const char* rf;
        const char* symbolRate;
        const char* attenuation;
        const char* message; // nullptr: sent
        const char* attenuationAfter;
    } cases[] = {
        {"70.000003", "27500", "3", "RF rate step value:0.000005", "3"},
        {"70.0000051", "27500", "3", "RF rate step value:0.000005", "3"},
        {"70.000005", "27500", "3", nullptr, "3"},
        {"74", "27500", "3", "RF rate Overflow!", "3"},
        {"67", "27500", "3.7", "Level Attenuator step value:0.5", "3.0"},
        {"67", "999", "3", "Symbol rate Overflow!", "3"},
        {"73", "45000", "20.5", "Level Attenuator Overflow!", "20.5"},
        {"73", "45000", "20", nullptr, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rf) + " " + c.symbolRate + " " + c.attenuation);
        frm->parts.devPages().qpskPage().qpsk1->SetText(c.rf);
        frm->parts.devPages().qpskPage().qpsk2->SetText(c.symbolRate);
        frm->parts.devPages().qpskPage().qpsk3->SetText(c.attenuation);
        q4.clearReceived();
        ScriptedDialogs dialogs;
        send();
        if (!c.message)
            EXPECT_TRUE(waitForSets(q4, 1));
        EXPECT_EQ(dialogs.texts(), c.message ? QStringList{c.message} : QStringList{});
        EXPECT_EQ(sets(q4).size(), c.message ? 0 : 1);
        EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk3->Text(), c.attenuationAfter);
        EXPECT_EQ(waits, c.message ? std::vector<int>{} : std::vector<int>{3000});
        expectButtonsOn();
    }
}

TEST_F(SendSettingTest, QpskRegistersReachTheDeviceThenTheInterfaceFromVersion185) {
    for (bool v185 : {true, false}) {
        SCOPED_TRACE(v185 ? "version 185" : "version 184");
        FakeTcpDevice q3;
        q3.setGreeting(kHeader);
        q3.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(), registerReply(v185)));
        q3.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
        q3.start();
        openWith({"F", "\tQPSK Modulator(950-2150M)", "\t\tQ3"});
        set("Q3", "IP Address", q3.address());
        clickDevice("Q3");
        DeviceParameterPages& p = frm->parts.devPages();
        p.qpskPage().qpsk1->SetText("950.000000");
        p.qpskPage().qpsk2->SetText("27500");
        p.qpskPage().qpsk3->SetText("3.0");
        p.qpskPage().qpsk4->SetItemIndex(2); // "3/4"
        p.qpskPage().qpsk5->SetItemIndex(0); // "ON"
        p.qpskPage().ComboBoxIO->SetItemIndex(1);
        // The interface register goes only after the wait.
        int setsBeforeWait = -1;
        frm->link.OnWaitMs = [&](int ms) {
            if (ms >= 1000) {
                waits.push_back(ms);
                EXPECT_TRUE(waitForSets(q3, 1));
                setsBeforeWait = int(sets(q3).size());
            }
        };
        q3.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_TRUE(waitForSets(q3, v185 ? 2 : 1));
        QList<QByteArray> frames = sets(q3);
        ASSERT_EQ(frames.size(), v185 ? 2 : 1);
        EXPECT_EQ(frames[0].toHex(' '), "01 01 00 28 04 00 00 04 38 9f d9 80 04 04 00 04 00 00 6b 6c 04 08 00 04 00 00 "
                                        "00 1e 04 0c 00 04 00 00 00 02 04 10 00 04 00 00 00 01");
        if (v185) {
            EXPECT_EQ(frames[1].toHex(' '), "01 01 00 05 04 1a 00 01 01");
        }
        EXPECT_EQ(setsBeforeWait, 1);
        EXPECT_EQ(waits, std::vector<int>{3000});
        EXPECT_EQ(dialogs.count(), 0u);
        expectButtonsOn();
        frm.reset();
    }
}

// Registers 0x00 to 0x10 and the 10M interface (0x1A) as the device holds
// them, shown or not: a code rate past the list shows none, an RF out or
// interface value but 1 shows the other item, a frequency, rate or
// attenuation off its step or range is no check's business while untouched.
TEST_F(SendSettingTest, AnUntouchedQpskSendWritesTheRegistersAsTheDeviceHoldsThem) {
    struct Row {
        const char* name;
        std::array<uint32_t, 5> registers;
        uint8_t io;
        int codeRateShown; // the item qpsk4 shows
    } rows[] = {
        {"on the lists", {300'000'000, 27500, 25, 3, 1}, 1, 3},
        {"past them", {0xFFFFFFFF, 0, 7, 7, 2}, 0xFF, -1},
        {"zero", {0, 0, 0, 0, 0}, 0, 0},
    };
    FakeTcpDevice q;
    q.setGreeting(kHeader);
    q.start();
    openWith({"F", "\tQPSK Modulator(250-750M)", "\t\tQ"});
    set("Q", "IP Address", q.address());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray block = registerReply(true);
        QByteArray items;
        const uint8_t numbers[] = {0x00, 0x04, 0x08, 0x0C, 0x10};
        for (int i = 0; i < 5; ++i) {
            QByteArray be(4, '\0');
            for (int b = 0; b < 4; ++b)
                be[b] = char(r.registers[std::size_t(i)] >> (24 - 8 * b));
            block.replace(4 + 8 + 4 * i, 4, be);
            items += hexBytes("04") + char(numbers[i]) + hexBytes("00 04") + be;
        }
        block[4 + 31] = char(r.io);
        q.rules().clear();
        q.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(), block));
        q.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
        frm->tree.ShownDeviceName.clear();
        clickDevice("Q");
        frm->frame.ReadButton->trigger();
        EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk4->ItemIndex(), r.codeRateShown);
        q.clearReceived();
        ScriptedDialogs dialogs;
        send();
        EXPECT_TRUE(waitForSets(q, 2));
        const QList<QByteArray> frames = sets(q);
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].toHex(' '), (hexBytes("01 01 00 28") + items).toHex(' '));
        EXPECT_EQ(frames[1].toHex(' '), (hexBytes("01 01 00 05 04 1a 00 01") + char(r.io)).toHex(' '));
        EXPECT_EQ(dialogs.count(), 0u) << dialogs.texts().join('|').toStdString();
        expectButtonsOn();
    }
}

TEST_F(SendSettingTest, TheQamModulatorReceivesItsSetFrame) {
    FakeTcpDevice qam;
    qam.setGreeting(kHeader);
    qam.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + qamBlock()));
    // Within the link's read time-out (200 ms here).
    qam.addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), {ReplyPiece{kHeader, 150}}));
    qam.start();
    openWith({"F", "\tQAM Modulator", "\t\tQam"});
    set("Qam", "IP Address", qam.address());
    clickDevice("Qam");
    frm->parts.devPages().qamPage().Edit33->SetText("474.125");
    // A second send while the first waits for its reply waits its turn.
    QTimer::singleShot(50, frm.get(), [this] { frm->frame.PopSend->trigger(); });
    ScriptedDialogs dialogs;
    send();
    QList<QByteArray> frames = sets(qam);
    ASSERT_EQ(frames.size(), 1);
    // The port byte the device sent (00, shown as "SPI") goes back as it came.
    EXPECT_EQ(frames[0].toHex(' ').toStdString(), "01 01 00 0f 03 ff 00 0b 00 40 1a db 8d 1d 00 07 3c 0d 00");
    plat::pumpUntil([&] { return sets(qam).size() == 2; }, 10000); // a hang guard only
    frames = sets(qam);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(dialogs.count(), 0u) << dialogs.texts().join('|').toStdString();
    expectButtonsOn();
}

// The QAM order as the device holds it, whatever the list shows (the item of
// a read before, of another device, or none); the operator's item once
// chosen.
TEST_F(SendSettingTest, TheQamOrderGoesOutAsTheDeviceSentItUnlessAnItemWasChosen) {
    const auto blockWith = [](uint16_t order) {
        QByteArray b = qamBlock();
        b[8] = char(order >> 8);
        b[9] = char(order & 0xFF);
        return b;
    };
    struct Row {
        const char* name;
        const char* before; // the device clicked before B, if any
        bool readAgain;     // B read at 64QAM, then "Read Setting" at the device's order
        uint16_t order;
        int shown; // the item WQABox shows
    } rows[] = {
        {"on the list", nullptr, false, 0x0040, 3},
        {"off the list after a read of 64QAM", nullptr, true, 0x0200, 3},
        {"off the list after another device's read", "A", false, 0x0200, -1},
        {"off the list on a fresh page", nullptr, false, 0x0200, -1},
        {"all ones", nullptr, false, 0xFFFF, -1},
    };
    for (const Row& r : rows) {
        for (const int chosen : {-1, 1}) {
            SCOPED_TRACE(std::string(r.name) + (chosen < 0 ? ", untouched" : ", chosen"));
            FakeTcpDevice a, b;
            for (FakeTcpDevice* d : {&a, &b}) {
                d->setGreeting(kHeader);
                d->addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), kHeader));
            }
            a.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + blockWith(0x0040)));
            b.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"),
                                      kHeader + blockWith(r.readAgain ? 0x0040 : r.order)));
            a.start();
            b.start();
            openWith({"F", "\tQAM Modulator", "\t\tA", "\t\tB"});
            set("A", "IP Address", a.address());
            set("B", "IP Address", b.address());
            if (r.before)
                clickDevice(r.before);
            clickDevice("B");
            if (r.readAgain) {
                b.rules().clear();
                b.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + blockWith(r.order)));
                b.addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), kHeader));
                frm->frame.ReadButton->trigger();
            }
            plat::TComboBox* box = frm->parts.devPages().qamPage().WQABox;
            EXPECT_EQ(box->ItemIndex(), r.shown);
            if (chosen >= 0) {
                pickItem(box, chosen);
                ASSERT_EQ(box->ItemIndex(), chosen);
            }
            b.clearReceived();
            ScriptedDialogs dialogs;
            send();
            EXPECT_TRUE(waitForSets(b, 1));
            const QList<QByteArray> frames = sets(b);
            ASSERT_EQ(frames.size(), 1);
            const uint16_t sent = chosen < 0 ? r.order : 16;
            EXPECT_EQ(frames[0].mid(8, 2).toHex(' '), blockWith(sent).mid(8, 2).toHex(' '));
            // The rest of the block as B sent it.
            EXPECT_EQ(frames[0].mid(10, 9).toHex(' '), qamBlock().mid(10, 9).toHex(' '));
            EXPECT_EQ(dialogs.count(), 0u) << dialogs.texts().join('|').toStdString();
            EXPECT_EQ(sets(a).size(), 0);
            frm.reset();
        }
    }
}

TEST_F(SendSettingTest, ASendDuringTheAlarmPollGoesOutAfterIt) {
    // A multiplexer that answers the poll slowly, and the QAM modulator on
    // the page.
    FakeTcpDevice mux;
    mux.setGreeting(kHeader);
    QByteArray alarms(12, '\0');
    alarms[10] = 0x03;
    alarms[11] = char(0xFC); // every input has a signal: no row
    mux.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 32 00 00"), {ReplyPiece{kHeader + alarms, 150}}));
    mux.start();
    FakeTcpDevice qam;
    qam.setGreeting(kHeader);
    // One byte more for the poll, whose byte 22 says an input is there.
    QByteArray block = qamBlock() + '\0';
    block[22] = 1;
    qam.addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + block));
    qam.addRule(FakeRule::prefix(hexBytes("01 01 00 0F"), kHeader));
    qam.start();
    openWith({"F", "\tMultiplexer", "\t\tMux", "\tQAM Modulator", "\t\tQam"});
    set("Mux", "IP Address", mux.address());
    set("Qam", "IP Address", qam.address());
    clickDevice("Qam");
    frm->parts.devPages().qamPage().Edit33->SetText("474.125");

    // "Send Setting" is clicked while the poll waits for the multiplexer.
    bool clicked = false, waitCursor = false, busy = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, frm.get(), [&] {
        if (clicked || !mux.received().contains(hexBytes("01 02 00 04 03 32 00 00")))
            return;
        clicked = true;
        busy = frm->link.DeviceBusy.load() == 1;
        frm->frame.SendButton->trigger();
        waitCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    watch.start(1);
    ScriptedDialogs dialogs;
    frm->text.Guarded([this] { frm->alarms.Timer1Timer(); });
    watch.stop();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(waitCursor);
    // Nothing was sent during the poll; the send runs once it has ended.
    EXPECT_TRUE(sets(qam).isEmpty());
    plat::pumpUntil([&] { return !sets(qam).isEmpty(); }, 10000); // a hang guard only
    ASSERT_EQ(sets(qam).size(), 1);
    EXPECT_TRUE(sets(mux).isEmpty());
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    expectButtonsOn();
}

TEST_F(SendSettingTest, CommonFlowAndFailures) {
    // An empty tree: nothing at all.
    openWith({});
    {
        ScriptedDialogs dialogs;
        frm->parts.devPages().N5Click();
        EXPECT_EQ(dialogs.count(), 0u);
    }
    frm.reset();

    FakeTcpDevice dropping;
    dropping.setGreeting(kHeader);
    dropping.addRule(FakeRule::drop(hexBytes("01 01 00 0F"), FakeRule::Match::Prefix));
    dropping.start();
    FakeTcpDevice refusing; // never started
    openWith({"F", "\tQAM Modulator", "\t\tDrops", "\t\tRefuses"});
    set("Drops", "IP Address", dropping.address());
    set("Refuses", "IP Address", refusing.address());
    frm->state.NextTsId = 7;
    for (const char* language : {"0", "1"}) {
        frm->text.LanguageFlag = QString(language).toInt();
        select("F");
        ScriptedDialogs dialogs;
        frm->parts.devPages().N5Click();
        EXPECT_EQ(dialogs.texts(), QStringList{"Please Choose Equipment"});
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::None);
    }
    EXPECT_EQ(frm->state.NextTsId, 7);
    frm->text.LanguageFlag = 0;

    // A refused connection: the connection's alarm row only.
    select("Refuses");
    frm->tree.MapDeviceTypeCode(node("Refuses"));
    frm->frame.SetToolButtons(true, true, true, true);
    {
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.count(), 0u);
    }
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 1);
    EXPECT_EQ(alarmRow(0).value(2), "Equipment Connecting failed!");
    EXPECT_EQ(frm->state.NextTsId, 0);
    expectButtonsOn();

    // A device that drops the link in the middle of the send.
    select("Drops");
    frm->tree.HardwareVersionText = "20";
    frm->parts.devPages().qamPage().WSREdit->SetText("6875");
    frm->parts.devPages().qamPage().Edit33->SetText("474");
    {
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), QStringList{"send Error!"});
    }
    expectButtonsOn();
}

} // namespace
