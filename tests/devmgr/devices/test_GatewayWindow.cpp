// The gigabit gateway's window against a fake that keeps its registers:
// the first read, the rows and ports shown, the status lamps and rates, the
// channel table typed by the user and sent, the direction in the node's
// text, the checks before anything is queued, and the management address
// that moves the device to a second fake while the event loop turns.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"
#include "FakeChecksummedModulator.h"
#include "FakeRegisterDevice.h"

#include "common/IPEdit.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/core/HoverPanel.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "platform/Timer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <mutex>

using testsupport::ScriptedDialogs;

namespace {

using FakeGateway = devmgrtest::FakeRegisterDevice;

class GatewayWindow : public devmgrtest::DeviceWindowTest {
protected:
    FakeGateway fake{device};
    TFrom_Net_GateWay* w = nullptr;

    void SetUp() override {
        devmgrtest::SetGatewayPortsAndRows(fake);
        QByteArray enables(12, char(0));
        enables[0] = 1, enables[1] = 1, enables[2] = 2;
        fake.set(0x0300, enables);
        QByteArray status(60, char(0));
        status[0] = 1;       // channel 1 locked
        status[1] = 0;       // channel 2 not
        status[12 + 1] = 1;  // channel 2 overflows
        status[24] = 0x00, status[25] = char(0x94), status[26] = 0x7E; // channel 1: 38.014
        status[24 + 3 * 4 + 2] = 0x05;                                   // channel 5: 0.005
        fake.set(0x0400, status);
    }
    void open(int lag = 2) { openWindow(w, 6, 1, lag); }
    bool settle() { return settleWindow(w); }
    template <class T>
    T* row(const char* name, int n) const {
        return dynamic_cast<T*>(w->ChannelControl(QString::fromLatin1(name) + QString::number(n)));
    }
    static bool buttonFace(const plat::TShape* s) { return s->BrushColor() == QColor(0xF0, 0xF0, 0xF0); }

    // The gateway at this address and a second device (its [EquData] line)
    // loaded, both logged in, and the gateway's window shown and read.
    TREquClass* other = nullptr;
    TSendThread* channel2 = nullptr;
    void loadBeside(const QString& gatewayAddress, const QString& secondLine) {
        dat.write(2);
        dat.writeDevices({"Dev|" + gatewayAddress + "|8192|6|1", secondLine});
        form = std::make_unique<TFormMain>();
        form->show();
        QApplication::setActiveWindow(form.get());
        plat::processMessages();
        record = Glob->Devices.at(0);
        other = Glob->Devices.at(1);
        w = dynamic_cast<TFrom_Net_GateWay*>(record->DeviceForm);
        ASSERT_TRUE(w && other->DeviceForm);
        channel = record->SendThread;
        channel2 = other->SendThread;
        channel->BeginStepping();
        channel2->BeginStepping();
        ASSERT_TRUE(turnBoth([&] { return channel->LoggedIn.load() && channel2->LoggedIn.load(); }));
        showByTreeClick();
        ASSERT_TRUE(turnBoth([&] { return idle(w); }));
    }
    // Each turn waits for bytes only on a channel that owes a reply (or is
    // not logged in), and on the first one when neither does: a device
    // with nothing to say does not hold up the other's exchange.
    bool turnBoth(const std::function<bool()>& done) {
        const auto owes = [](const TSendThread* c) { return !c->LoggedIn || !c->ReadyToSend; };
        for (int i = 0; i < 400 && !done(); ++i) {
            const bool owes2 = owes(channel2);
            channel->ReadTimeoutMs = owes(channel) || !owes2 ? 100 : 0;
            channel->RunTurn();
            channel2->ReadTimeoutMs = owes2 ? 100 : 0;
            channel2->RunTurn();
        }
        channel->ReadTimeoutMs = 0;
        channel2->ReadTimeoutMs = 0;
        return done();
    }
    // Nothing outstanding or queued on a device window of that class.
    template <class Window = TFrom_Net_GateWay>
    static bool idle(const TBaseForm* form) {
        const auto* f = dynamic_cast<const Window*>(form);
        return f && f->OutstandingCount <= 0 && f->CommandQueue.Count() == 0;
    }
};

} // namespace

TEST_F(GatewayWindow, TheFirstShowReadsSixItemsAndShowsThem) {
    open();
    EXPECT_EQ(receivedHex(), "010200020120010200020110010200020100010200020200010200020300010200020400");
    EXPECT_EQ(w->PollList.Snapshot(), QStringList{"010200020400"});
    EXPECT_EQ(w->Label79->text(), "1.0.2.10");
    EXPECT_EQ(record->Node->Text(), "Dev( IP to ASI )");
    EXPECT_EQ(w->Label4->text(), " IP to ASI");
    EXPECT_EQ(w->Ports->ServiceIP->IPString(), "10.0.0.5");
    EXPECT_EQ(w->Ports->MaskEdit1->Text(), "00-11-22-33-44-55");
    EXPECT_EQ(w->Ports->IPEdit1->IPString(), "10.0.0.1");
    EXPECT_EQ(w->Ports->IPEdit3->IPString(), "255.255.255.0");
    EXPECT_EQ(w->Ports->IPEdit2->IPString(), "192.168.1.100");
    EXPECT_EQ(w->Ports->MaskEdit2->Text(), "0A-0B-0C-0D-0E-0F");
    EXPECT_FALSE(w->Ports->MaskEdit1->isEnabled());
    EXPECT_EQ(row<TIPEdit>("IPEdit", 12)->IPString(), "239.1.1.1");
    EXPECT_EQ(row<plat::TEdit>("edit", 12)->Text(), QString::number(0x04DC));
    EXPECT_EQ(row<plat::TMaskEdit>("mac", 3)->Text(), "01-00-5E-01-01-01");
    // Enables: 1 ticks, 2 (not 1) does not.
    EXPECT_TRUE(row<plat::TCheckBox>("CheckBox", 1)->Checked());
    EXPECT_TRUE(row<plat::TCheckBox>("CheckBox", 2)->Checked());
    EXPECT_FALSE(row<plat::TCheckBox>("CheckBox", 3)->Checked());
    EXPECT_TRUE(row<TIPEdit>("IPEdit", 1)->isEnabled());
    EXPECT_FALSE(row<TIPEdit>("IPEdit", 3)->isEnabled());
    // Lamps of ticked rows from the status, button face for the others;
    // every rate shown.
    EXPECT_TRUE(row<plat::TShape>("TSShape", 1)->IsGreen());
    EXPECT_TRUE(row<plat::TShape>("Overflow", 1)->IsGreen());
    EXPECT_FALSE(row<plat::TShape>("TSShape", 2)->IsGreen());
    EXPECT_FALSE(row<plat::TShape>("Overflow", 2)->IsGreen());
    EXPECT_TRUE(buttonFace(row<plat::TShape>("TSShape", 5)));
    EXPECT_TRUE(buttonFace(row<plat::TShape>("Overflow", 5)));
    EXPECT_EQ(row<QLabel>("bytes", 1)->text(), "38.014 M/S");
    EXPECT_EQ(row<QLabel>("bytes", 5)->text(), "0.005 M/S");
    EXPECT_EQ(row<QLabel>("bytes", 6)->text(), "0 M/S");
    EXPECT_EQ(record->StateTile->StatusText, "Data Overflow!");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Reading Parameter ...", "Read Complete!"}));

    // The version again: the node's text is not doubled; a version byte
    // with a hex letter leaves the label, and the reply's other items and
    // its completion still count.
    fake.set(0x0120, QByteArray::fromHex("010A0210"));
    fake.set(0x0110, QByteArray::fromHex("C0A80165" "0A0B0C0D0E0F"));
    QTest::mouseClick(w->GetButton, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w->Label79->text(), "1.0.2.10");
    EXPECT_EQ(w->Ports->IPEdit2->IPString(), "192.168.1.101");
    EXPECT_EQ(record->Node->Text(), "Dev( IP to ASI )");
    EXPECT_EQ(w->OutstandingCount, 0);
    fake.set(0x0120, QByteArray::fromHex("02000211"));
    QTest::mouseClick(w->GetButton, Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(record->Node->Text(), "Dev( ASI to IP )");
    EXPECT_EQ(w->Label4->text(), " ASI to IP");
}

TEST_F(GatewayWindow, ARowTypedByTheUserIsSentWithTheWholeTable) {
    open(1);
    QTest::mouseClick(row<plat::TCheckBox>("CheckBox", 3), Qt::LeftButton);
    ASSERT_TRUE(row<TIPEdit>("IPEdit", 3)->isEnabled());
    // The lamps of a row ticked by hand follow the last status.
    EXPECT_FALSE(buttonFace(row<plat::TShape>("TSShape", 3)));
    TIPEdit* ip = row<TIPEdit>("IPEdit", 3);
    ip->SetFocus();
    QTest::keyClicks(ip->Field(0), "225");
    for (int f = 1; f < 4; ++f) {
        ip->Field(f)->setFocus();
        ip->Field(f)->selectAll();
        QTest::keyClicks(ip->Field(f), f == 3 ? "9" : "0");
    }
    auto* port = row<plat::TEdit>("Edit", 3);
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, "12a.3-4");
    EXPECT_EQ(port->Text(), "1234");
    auto* mac = row<plat::TMaskEdit>("Mac", 3);
    mac->setFocus();
    mac->selectAll();
    QTest::keyClicks(mac, "0x2AbFfcdEe1122");
    EXPECT_EQ(mac->Text(), "02-Ab-Ff-cd-Ee-11");
    const qsizetype before = fake.frames().size();
    QTest::mouseClick(w->SendButton, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 3);
    ASSERT_TRUE(settle());
    const QStringList frames = fake.frames().mid(before);
    ASSERT_EQ(frames.size(), 3);
    ASSERT_EQ(frames[0].size(), 2 * 152);
    EXPECT_TRUE(frames[0].startsWith("0101009402000090"));
    EXPECT_EQ(frames[0].mid(16 + 2 * 12 * 2, 24), "E1000009" "04D2" "02ABFFCDEE11");
    EXPECT_EQ(frames[1], "010100100300000C" "010101" + QString(18, '0'));
    EXPECT_EQ(frames[2], "010200020400");
    EXPECT_EQ(fake.reg(0x0300).toHex(), "010101000000000000000000");
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("保存成功!"));
}

TEST_F(GatewayWindow, PortsMacsAndAddressesAreCheckedBeforeAnythingIsQueued) {
    open();
    struct PortCase {
        const char* text;
        bool ok;
    };
    auto* port = row<plat::TEdit>("Edit", 2);
    for (const PortCase& c : {PortCase{"65535", true}, PortCase{"0", true}, PortCase{"65536", false},
                              PortCase{"-1", false}, PortCase{"", false}}) {
        SCOPED_TRACE(c.text);
        port->SetText(c.text);
        ScriptedDialogs boxes;
        EXPECT_EQ(w->Ports->PortExit(port), c.ok);
        if (!c.ok)
            EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
        // The send checks every row first: a refused one queues nothing.
        ScriptedDialogs sendBoxes;
        QTest::mouseClick(w->SendButton, Qt::LeftButton);
        if (c.ok) {
            ASSERT_TRUE(settle());
        } else {
            // Leaving the port for the button checks it too; the send then
            // refuses a number past the field, and a text that is no number
            // fails in its conversion with the program's error box.
            ASSERT_GE(sendBoxes.count(), 1u);
            const QString refusal = *c.text ? QStringLiteral("Please enter the correct integer !")
                                            : QStringLiteral("'' is not a valid integer value");
            EXPECT_EQ(sendBoxes.texts().last(), refusal);
            for (const QString& text : sendBoxes.texts().mid(0, sendBoxes.count() - 1))
                EXPECT_EQ(text, "Please enter the correct integer !");
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            EXPECT_LE(w->OutstandingCount, 0);
        }
    }
    port->SetText("1");
    // The toolbar's save with a port that is no number: its conversion
    // error, nothing at all queued.
    row<plat::TEdit>("Edit", 11)->SetText("x");
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"'x' is not a valid integer value"});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        EXPECT_FALSE(w->Ports->IpChangePending);
    }
    row<plat::TEdit>("Edit", 11)->SetText("11");
    // A port's MAC of zeros is refused by its save.
    w->Ports->MaskEdit2->SetText("00-00-00-00-00-00");
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"MAC Address Can Not Set All 0 !"});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    // Keys of the MAC edits: "g" to "z" dropped.
    EXPECT_EQ(w->Ports->MaskEdit2->isEnabled(), false);
    auto* mac = row<plat::TMaskEdit>("mac", 1);
    mac->setFocus();
    mac->selectAll();
    QTest::keyClicks(mac, "xAf0102030405");
    EXPECT_EQ(mac->Text().left(2), "Af");
    // A login after the show reads both ports, counted down past 0 quietly.
    const int lines = int(logTexts().size());
    TMessage login;
    login.WParam = DeviceLoggedIn;
    w->HandleDeviceMessage(login);
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().mid(lines), QStringList{"Connection is Success!"});
    QTest::mouseClick(w->GetButton, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 6);
    ASSERT_TRUE(settle());
}

TEST_F(GatewayWindow, ANewManagementAddressMovesTheDeviceWhileTheWindowKeepsTurning) {
    testsupport::FakeTcpDevice second;
    FakeGateway secondFake{second};
    second.start();
    open();
    const QStringList address = second.address().split('.');
    devmgrtest::TypeAddress(w->Ports->ServiceIP, second.address());
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // A second save while the window waits is refused.
        if (ticks == 3) {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
        }
    });
    timer.start();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_TRUE(w->Ports->IpChangePending);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_TRUE(fake.reg(0x0100).startsWith(QByteArray::fromHex(
        (hd::ToHex(address[0].toUInt(), 2) + hd::ToHex(address[1].toUInt(), 2) + hd::ToHex(address[2].toUInt(), 2) +
         hd::ToHex(address[3].toUInt(), 2))
            .toLatin1())));
    // The follow-up runs once the reply is handled, the event loop turning.
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->Ports->IpChangePending; }, 5000));
    EXPECT_GE(ticks, 15);
    EXPECT_EQ(record->IP, second.address());
    EXPECT_TRUE(dat.devices().first().contains("|" + second.address() + "|"));
    channel->ReadTimeoutMs = 100;
    ASSERT_TRUE(turnUntil([&] { return second.connectionCount() > 0 && channel->LoggedIn.load(); }));
}

TEST_F(GatewayWindow, AManagementSaveKeepingTheAddressOnlyClearsTheFlag) {
    fake.set(0x0100, QByteArray::fromHex("0A000005" "000000000000" "0A000001" "FFFFFF00"));
    open();
    // Before any MAC came, the save is refused.
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"MAC Address Can Not Set All 0 !"});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    w->Ports->MaskEdit1->SetText("00-11-22-33-44-55");
    w->Ports->ServiceIP->SetIPString(device.address());
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->Ports->IpChangePending; }, 2000));
    EXPECT_EQ(record->IP, device.address());
    EXPECT_TRUE(channel->LoggedIn.load());
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// A port refused on one gateway stays with its window: once the user has
// shown another device, the next focus change (the toolbar takes it as the
// mouse comes over "Save All Configuration") runs no check of the hidden
// window, and the shown device's write goes out.
TEST_F(GatewayWindow, ARefusedFieldStaysWithItsWindowWhenAnotherDeviceIsShown) {
    testsupport::FakeTcpDevice second;
    FakeGateway secondFake{second};
    for (int id : {0x0100, 0x0110, 0x0120, 0x0200, 0x0300, 0x0400})
        secondFake.set(id, fake.reg(id));
    device.start();
    second.start();
    ASSERT_NO_FATAL_FAILURE(loadBeside(device.address(), "Dev2|" + second.address() + "|8192|6|1"));
    auto* w2 = dynamic_cast<TFrom_Net_GateWay*>(other->DeviceForm);
    ASSERT_TRUE(w2);

    // 65536 typed into the first gateway's port and Tab: refused, as it should.
    auto* port = row<plat::TEdit>("Edit", 1);
    {
        ScriptedDialogs boxes;
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, "65536");
        QTest::keyClick(port, Qt::Key_Tab);
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
    }
    // The other gateway shown by the user: the tree takes the focus, so the
    // port is left and checked once more, as any field the user leaves.
    {
        ScriptedDialogs leaving;
        devmgrtest::ShowByTreeClick(form->ListTreeView, other->Node);
        EXPECT_LE(leaving.count(), 1u);
    }
    ASSERT_TRUE(turnBoth([&] { return idle(w2); }));
    ASSERT_TRUE(w2->isVisible());
    ASSERT_FALSE(w->isVisible());
    // From now on the hidden window's check stays with it: the toolbar
    // takes the focus and the shown device's write goes out.
    ScriptedDialogs boxes;
    const qsizetype before = secondFake.frames().size();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(form->ToolButton10, &enter);
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
    ASSERT_TRUE(turnBoth([&] { return idle(w2); }));
    const QStringList sent = secondFake.frames().mid(before);
    EXPECT_FALSE(sent.filter(QRegularExpression("^01010[0-9A-F]{3}0200")).isEmpty()) << sent.join(' ').toStdString();
    // Back on the first gateway, its port still holds what the check left.
    devmgrtest::ShowByTreeClick(form->ListTreeView, record->Node);
    EXPECT_EQ(boxes.count(), 0u);
}

namespace {

// Each box is a modal window of its own while it is open, as in the
// program: it takes the activation and runs its own event loop, and the main
// window is active again once the window system says so.
void BoxesTakeTheActivation(ScriptedDialogs& boxes, QWidget* main) {
    boxes.service().onShown = [main](const ScriptedDialogs::Shown&) {
        QDialog box(main);
        QTimer::singleShot(0, &box, &QDialog::accept);
        box.exec();
        QTimer::singleShot(0, main, [main] { QApplication::setActiveWindow(main); });
    };
}

void MouseCrosses(QWidget* panel, bool entering) {
    if (entering) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(panel, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(panel, &leave);
    }
    plat::processMessages();
}

} // namespace

// A port refused on the gateway, then another device clicked in the tree and
// its window shown for the first time on "Parameter settings": the hidden
// gateway's check does not come back over it, its first-show read and
// "Load All" each go out once, and only its window is visible.
TEST_F(GatewayWindow, ARefusedPortDoesNotComeBackOverAWindowShownForTheFirstTime) {
    struct Row {
        const char* what;
        int category, model;
    };
    for (const Row& c : {Row{"scrambling multiplexer", 7, 3}, Row{"DVB-T modulator", 5, 6}}) {
        SCOPED_TRACE(c.what);
        testsupport::FakeTcpDevice gateway;
        FakeGateway gatewayFake{gateway};
        for (int id : {0x0100, 0x0110, 0x0120, 0x0200, 0x0300, 0x0400})
            gatewayFake.set(id, fake.reg(id));
        testsupport::FakeTcpDevice second;
        std::unique_ptr<devmgrtest::FakeAllInOneMux> mux;
        std::unique_ptr<devmgrtest::CaptureFake> capture;
        std::unique_ptr<devmgrtest::FakeChecksummedModulator> modulator;
        std::function<QStringList()> commands;
        // The multiplexer's read also reads the programs of its inputs.
        const std::function<bool()> shownIdle = [&] {
            if (c.category != 7)
                return idle<TFromDVB_T>(other->DeviceForm);
            return idle<TFrom_Scm8>(other->DeviceForm) && static_cast<TFrom_Scm8*>(other->DeviceForm)->Button1->isEnabled();
        };
        if (c.category == 7) {
            mux = std::make_unique<devmgrtest::FakeAllInOneMux>(second);
            capture = std::make_unique<devmgrtest::CaptureFake>(*mux);
            devmgrtest::SetAllInOneInputs(*mux, c.model, "0100010000000000", "01000000");
            commands = [&] { return mux->Commands(); };
        } else {
            modulator = std::make_unique<devmgrtest::FakeChecksummedModulator>(second,
                                                                                devmgrtest::FakeChecksummedModulator::Dvbt);
            for (int id : {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0008, 0x000C, 0x0101, 0x0102, 0x0107})
                modulator->set(id, QByteArray(1, char(1)));
            for (int id : {0x0006, 0x0007, 0x0103, 0x0104})
                modulator->set(id, QByteArray::fromHex("000088B8"));
            commands = [&] { return modulator->framesSince(0); };
        }
        gateway.start();
        second.start();
        ASSERT_NO_FATAL_FAILURE(loadBeside(gateway.address(), "Dev2|" + second.address() + "|8192|" +
                                                                  QString::number(c.category) + "|" +
                                                                  QString::number(c.model)));
        TBaseForm* shown = other->DeviceForm;

        auto* port = row<plat::TEdit>("Edit", 2);
        {
            ScriptedDialogs boxes;
            BoxesTakeTheActivation(boxes, form.get());
            port->setFocus();
            port->selectAll();
            QTest::keyClicks(port, "65536");
            QTest::keyClick(port, Qt::Key_Tab);
            plat::processMessages();
            EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
        }
        // The operator leaves the port for "Equipment Overview": the port is
        // left and checked once more.
        QTabBar* tabs = form->PageControl1->tabBar();
        {
            ScriptedDialogs leaving;
            BoxesTakeTheActivation(leaving, form.get());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
            plat::processMessages();
            EXPECT_LE(leaving.count(), 1u);
        }
        // The mouse comes to the tree and clicks the other device, leaves
        // the tree and opens "Parameter settings".
        ScriptedDialogs boxes;
        BoxesTakeTheActivation(boxes, form.get());
        MouseCrosses(form->LeftPanel, true);
        other->Node->MakeVisible();
        plat::processMessages();
        QTest::mouseClick(form->ListTreeView->viewport(), Qt::LeftButton, {},
                          form->ListTreeView->visualItemRect(other->Node).center());
        plat::processMessages();
        MouseCrosses(form->LeftPanel, false);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        plat::processMessages();
        ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
        // The focus is nowhere in the hidden window, nor would it come back to it.
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(focus && w->isAncestorOf(focus)) << focus->objectName().toStdString();
        EXPECT_EQ(w->focusWidget(), nullptr);
        ASSERT_TRUE(turnBoth([&] { plat::processMessages(); return shownIdle(); }));
        // Each read goes out once: "Load All" sends what the first show sent.
        const QStringList firstShow = commands();
        ASSERT_FALSE(firstShow.isEmpty());
        EXPECT_EQ(firstShow.count(firstShow.first()), 1) << firstShow.join(' ').toStdString();
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(turnBoth([&] { plat::processMessages(); return shownIdle(); }));
        EXPECT_EQ(commands().mid(firstShow.size()), firstShow);
        EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_FALSE(w->isVisible());
        TearDown();
        // The fakes answer through objects of this row: their threads end first.
        gateway.stop();
        second.stop();
    }
}

// Enable bytes the boxes cannot show (neither 0 nor 1) go back as the
// device sent them while their boxes are not clicked, by the toolbar's save
// and by the page's "Send"; a clicked box writes 01 or 00.
TEST_F(GatewayWindow, AnEnableByteGoesAsTheDeviceSentItUntilItsBoxIsClicked) {
    struct Row {
        uint8_t device;
        bool clicked;
        uint8_t sent;
    };
    // Channels 1..8 in this order; 9..12 hold 02.
    const std::vector<Row> rows{{0x00, false, 0x00}, {0x01, false, 0x01}, {0x02, false, 0x02},
                                {0xFF, false, 0xFF}, {0x00, true, 0x01},  {0x01, true, 0x00},
                                {0x02, true, 0x01},  {0xFF, true, 0x01}};
    QByteArray enables(12, char(2));
    for (size_t n = 0; n < rows.size(); ++n)
        enables[qsizetype(n)] = char(rows[n].device);
    fake.set(0x0300, enables);
    open();
    const auto sent = [&](QAbstractButton* button) {
        fake.set(0x0300, enables);
        const qsizetype before = fake.frames().size();
        ScriptedDialogs boxes;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(settle());
        EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('\n').toStdString();
        for (const QString& frame : fake.frames().mid(before))
            if (frame.startsWith("010100100300000C"))
                return QByteArray::fromHex(frame.mid(16).toLatin1());
        ADD_FAILURE() << "no enables frame";
        return QByteArray();
    };
    for (bool clicking : {false, true}) {
        SCOPED_TRACE(clicking ? "boxes clicked" : "untouched");
        if (clicking)
            for (size_t n = 0; n < rows.size(); ++n)
                if (rows[n].clicked)
                    QTest::mouseClick(row<plat::TCheckBox>("CheckBox", int(n) + 1), Qt::LeftButton);
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(form->ToolButton10),
                                        static_cast<QAbstractButton*>(w->SendButton)}) {
            const QByteArray out = sent(button);
            ASSERT_EQ(out.size(), 12);
            for (size_t n = 0; n < rows.size(); ++n)
                EXPECT_EQ(uint8_t(out[qsizetype(n)]), clicking && rows[n].clicked ? rows[n].sent : rows[n].device)
                    << "channel " << n + 1;
            EXPECT_EQ(out.mid(8), QByteArray(4, char(2)));
            EXPECT_EQ(fake.reg(0x0300), out);
        }
    }
}
