// The three all-in-one multiplexer windows (IP-output multiplexer,
// scrambling multiplexer, IP-to-QAM unit) on their register frame, against
// a fake all-in-one multiplexer: the first reads on the wire, versions, the
// management network with the address take-over, the data ports, the model
// check, the reply walk, connection events, refusals and the write plan.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"

#include "common/IPEdit.h"
#include "common/UploadPlan.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tests/devmgr/devices/ChannelUploadRows.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

using testsupport::FakeAllInOneMux;
using testsupport::FakeTcpDevice;
using testsupport::ScriptedDialogs;

namespace {

const QStringList kIpm128Reads = {"01020002FFF0", "01020002FFF5", "01020002FFF2", "010200021040",
                                  "010200021350", "010200021360", "010200021310", "01020006104200020000",
                                  "01020006104200020001", "0102000210440000"};
const QStringList kScm8Reads = {"01020002FFF0", "01020002FFF5", "0102000410300000", "01020006103300020000",
                                "010200021350", "010200021360", "010200021310", "010200021035",
                                "0102000510500000", "0102000410320000"};
// With no input enabled the chained program read ends at once with the
// read-back of the output channels (all four while the device names none
// switched on).
QStringList ipm128GroupReads() {
    QStringList out;
    for (int k = 0; k < 4; ++k) {
        out << "01010005110000010" + QString::number(k);
        for (int b = 0; b < 7; ++b)
            out << "0102000511100001" + hd::ToHex(b, 2);
    }
    return out;
}
// With no input enabled the chained program read ends at once with the
// output tables' reads.
QString scm8FinalReads() {
    QString out = "010200051036000100" "010200051036000101" "010200051036000102" "010200051036000103";
    for (int o = 0; o < 8; ++o)
        out += "0102000510370001" + hd::ToHex(o, 2) + "01020007103400030000" + hd::ToHex(o, 2);
    return out;
}

QByteArray identity(int category, int model) {
    QByteArray data(65, char(0));
    data[1] = char(category);
    data[2] = char(model);
    return data;
}

QByteArray address(const QString& dotted) {
    QByteArray out;
    for (const QString& part : dotted.split('.'))
        out += char(part.toInt());
    return out;
}

// Clicks into the edit's first octet and types the address.
void typeAddress(TIPEdit* edit, const QString& text) {
    QTest::mouseClick(edit->Field(0), Qt::LeftButton);
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

class AllInOneWindow : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};
    bool ipm128Defaults = false;
    // The registers the test gave none of hold the window's own bytes
    // before any item came, keyed ones with the asked key first.
    bool windowDefaults = false;

    void SetUp() override {
        TBaseForm::AddressFollowUpWaitMs = 150;
        mux.SetRegister(0xFFF0, QByteArray::fromHex("0102030405"));
        mux.SetRegister(0xFFF2, address("10.0.0.2") + address("255.255.255.0") + address("10.0.0.1"));
        mux.SetRegister(0x1040, address("255.255.0.0") + address("192.168.1.1") + QByteArray::fromHex("2000") +
                                    address("192.168.1.10"));
    }
    void TearDown() override {
        TBaseForm::AddressFollowUpWaitMs = 1000;
        DeviceWindowTest::TearDown();
    }

    // The device of this model, opened by a click in the tree, its first
    // read done.
    template <class Window>
    Window* open(int model, int lag) {
        mux.SetRegister(0xFFF5, identity(7, model));
        auto* w = load<Window>(7, model, lag);
        EXPECT_NE(w, nullptr);
        // The IP-output multiplexer's registers the test gave none of hold
        // what it sends with no input, no output switched off and an
        // empty IP output table.
        if (w && model == 4 && ipm128Defaults) {
            for (const int id : {0x1350, 0x1310, 0x1044})
                if (mux.Register(id).isEmpty())
                    mux.SetRegister(id, QByteArray(w->RegisterImage.RowOf(id)->keptSize, char(0)));
            if (mux.Register(0x1360).isEmpty())
                mux.SetRegister(0x1360, QByteArray(4, char(1)));
            for (const char half : {0, 1})
                mux.SetRegister(0x1042, QByteArray(1, char(0)) + half, QByteArray(1, char(2)) + half + QByteArray(896, char(0)));
        }
        if (w && windowDefaults)
            devmgrtest::AnswerWindowDefaults(mux, device, *w, model);
        device.clearReceived();
        mux.ClearLog();
        showByTreeClick();
        EXPECT_TRUE(w->ContentBuilt());
        EXPECT_TRUE(drain());
        return w;
    }
    QString said(const char* chinese, const char* english, int lag) const {
        return lag == 1 ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
    }
};

// Output o read back from the device without sections (blocks 0 and 1 of
// null packets, an empty program table): a save sends the slots and table
// of an output that came whole.
void readQamOutputEmpty(TForm_12_IP_QAM* qam, int o) {
    QString items;
    for (int b = 0; b < 2; ++b)
        items += "10210526" + hd::ToHex(o, 2) + hd::ToHex(b, 2) + psi::NullPacketHex().repeated(7);
    // Its PID remap table and program table, empty.
    items += "10230001" + hd::ToHex(o, 2);
    items += "101301F7" + hd::ToHex(o, 2) + QString(2 * 502, QLatin1Char('0'));
    qam->WalkReply("0103" + hd::ToHex(items.size() / 2, 4) + items, qam->OutstandingCount, qam->PollSkipCount);
}

} // namespace

TEST_F(AllInOneWindow, IpOutputMuxReadsTenRegistersAtTheFirstShowAndShowsThem) {
    ipm128Defaults = true;
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        // Items of their own before a completion: one the window does not
        // know, dropped, and a later version.
        mux.ScriptItems(0x1360, FakeAllInOneMux::Item(0x7777, QByteArray::fromHex("AB")) +
                                    FakeAllInOneMux::Item(0xFFF0, QByteArray::fromHex("0A0B0C0D0E")));
        auto* w = open<TForm_Ipm128>(4, lag);
        EXPECT_EQ(receivedHex(), (kIpm128Reads + ipm128GroupReads()).join(QString()));
        EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
        // No IP output row to read: the read ends idle at -1.
        EXPECT_EQ(w->OutstandingCount, -1);
        EXPECT_EQ(w->Label79->text(), "HW:0C.0D.0E   SW:0A.0B");
        EXPECT_EQ(form->Label8->text(), "HW:0C.0D.0E   SW:0A.0B");
        w->WalkReply("01030009FFF000050102030405", w->OutstandingCount, w->PollSkipCount);
        EXPECT_EQ(w->Label79->text(), "HW:03.04.05   SW:01.02");
        EXPECT_EQ(form->Label8->text(), "HW:03.04.05   SW:01.02");
        EXPECT_EQ(w->ServiceIP->GetIPString(), "10.0.0.2");
        EXPECT_EQ(w->IPEdit3->GetIPString(), "255.255.255.0");
        EXPECT_EQ(w->IPEdit1->GetIPString(), "10.0.0.1");
        EXPECT_EQ(w->GigabitSub->GetIPString(), "255.255.0.0");
        EXPECT_EQ(w->GigabitGateway->GetIPString(), "192.168.1.1");
        EXPECT_EQ(w->Edit23->Text(), "8192");
        EXPECT_EQ(w->GigabitIP->GetIPString(), "192.168.1.10");
        const QStringList log = logTexts();
        EXPECT_EQ(log.mid(log.size() - 10, 2),
                  (QStringList{said("参数读取中...", "Reading Parameter ...", lag),
                               said("参数读取完成!", "Read Complete!", lag)}));
        EXPECT_EQ(log.mid(log.size() - 2), (QStringList{said("读取输出4通道参数...", "Read Output 4 Channel Programs.", lag),
                                                        said("参数读取完成!", "Read Complete!", lag)}));
        EXPECT_FALSE(w->Reading);
        EXPECT_EQ(w->PollList.Snapshot(), (QStringList{"010200021044", "010200021310"}));
        // Pages in their order; TabSheet2 without its tab; the editor's
        // detail pages without tabs, on "ASI".
        EXPECT_EQ(w->PageControl1->PageCount(), 7);
        EXPECT_EQ(w->PageControl1->tabText(0), said("输入通道", "Input Channel", lag));
        EXPECT_EQ(w->PageControl1->tabText(6), said("IP参数", "IP Parameter", lag));
        EXPECT_FALSE(w->PageControl1->TabVisible(w->TabSheet2));
        EXPECT_TRUE(w->PageControl1->TabVisible(w->TabSheet6));
        EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheet1);
        EXPECT_FALSE(w->ASIPageControl->tabBar()->isVisibleTo(w->ASIPageControl));
        EXPECT_EQ(w->ASIPageControl->ActivePage(), w->ASITab);
        // Captions follow the language.
        w->WindowTexts.setLanguage(lag == 1 ? 2 : 1);
        EXPECT_EQ(w->PageControl1->tabText(5), said("PID Passby", "PID透传", lag));
        EXPECT_EQ(w->GroupBox3->title(), said("The Gigabit IP Settings", "千兆网口IP参数", lag));
        TearDown();
        SetUp();
    }
}

TEST_F(AllInOneWindow, ScramblingMuxReadsTenRegistersAndItsManagementNetwork) {
    windowDefaults = true;
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        // A device with no input or no output switched on is dropped when
        // it says so whole: input 1 and output pair 1 are on, input 1's
        // stream carries no PAT.
        mux.SetRegister(0x1350, QByteArray::fromHex("0100000000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
        mux.SetRegister(0x1230, QByteArray::fromHex("FF"));
        auto* w = open<TFrom_Scm8>(3, lag);
        // The ten, input 1's remap block behind the status, the outputs'
        // time tables, input 1's program read, then the output tables.
        QStringList reads = kScm8Reads;
        reads.insert(reads.indexOf("010200021310") + 1, "0102000612A000020000");
        for (int o = 0; o < 8; ++o)
            reads << "0102000510390001" + hd::ToHex(o, 2);
        reads << "010100051200000100" << "010200051230000100";
        EXPECT_EQ(receivedHex(), reads.join(QString()) + scm8FinalReads());
        EXPECT_EQ(w->OutstandingCount, 0);
        EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
        EXPECT_EQ(w->Label79->text(), "HW:03.04.05   SW:01.02");
        EXPECT_EQ(logTexts().last(), said("参数读取完成!", "Read Parameter Complete!", lag));
        EXPECT_EQ(w->PageControl1->PageCount(), 6);
        EXPECT_EQ(w->PageControl1->tabText(1), said("CA设置", "CA Settings", lag));
        EXPECT_EQ(w->CaTabs.pages->tabText(3), said("4号CA", "CA 4", lag));
        EXPECT_FALSE(w->Button7->isVisibleTo(w->TabSheet5));
        EXPECT_TRUE(w->Edit30->isVisibleTo(w->TabSheet5));
        EXPECT_EQ(w->Edit30->Text(), "100000");
        EXPECT_FALSE(w->Timer1->Enabled());
        EXPECT_TRUE(w->PollList.Snapshot().isEmpty());

        // The management network: read on its own, then written as typed.
        mux.SetRegister(0xFFF2, address(device.address()) + address("255.0.0.0") + address("10.0.0.254"));
        device.clearReceived();
        w->PageControl1->SetActivePage(w->TabSheet5);
        QTest::mouseClick(w->Button20, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), "01020002FFF2");
        EXPECT_EQ(w->ServiceIP->GetIPString(), device.address());
        EXPECT_EQ(logTexts().last(), said("操作完成!", "Operate  Success!", lag));
        typeAddress(w->IPEdit1, "10.9.8.1");
        device.clearReceived();
        QTest::mouseClick(w->Button9, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(),
                  "01010010FFF2000C" + hd::BytesToHex(address(device.address())) + "FF000000" "0A090801");
        // The device keeps its address: nothing to take over.
        EXPECT_FALSE(w->NetworkChangePending);
        EXPECT_EQ(record->TreeDate->IP(), device.address());
        TearDown();
        SetUp();
    }
}

// The scrambling multiplexer's management network read and write wait for
// the program read button whether the device is connected or not; the
// configuration read does not while the device is away.
TEST_F(AllInOneWindow, ScramblingMuxManagementNetworkIsRefusedWhileTheProgramReadButtonIsOff) {
    auto* w = open<TFrom_Scm8>(3, 2);
    device.dropConnections();
    ASSERT_TRUE(turnUntil([&] { return !channel->LoggedIn.load() && w->OutstandingCount == -1; }));
    EXPECT_FALSE(w->Button1->isEnabled());
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    ASSERT_TRUE(w->Button20->isVisible());
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button20, Qt::LeftButton);
        QTest::mouseClick(w->Button9, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList(2, "Other Operation is in Progress, Please hold on..."));
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        EXPECT_FALSE(w->NetworkChangePending);
    }
    ScriptedDialogs none;
    form->ToolButton9->click();
    EXPECT_EQ(w->OutstandingCount, 10);
    EXPECT_EQ(none.count(), 0u);
}

TEST_F(AllInOneWindow, ANewManagementAddressIsFollowedToASecondDevice) {
    FakeTcpDevice moved;
    FakeAllInOneMux movedMux(moved);
    moved.start();
    auto* w = open<TForm_Ipm128>(4, 1);
    w->PageControl1->SetActivePage(w->TabSheet7);
    plat::processMessages();

    // The same address first: "saveok", nothing taken over.
    const int connections = device.connectionCount();
    mux.SetRegister(0xFFF2, address(device.address()) + address("255.0.0.0") + address("127.0.0.1"));
    QTest::mouseClick(w->Button23, Qt::LeftButton);
    ASSERT_TRUE(drain());
    QTest::mouseClick(w->Button16, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("操作完成!"));
    EXPECT_FALSE(w->NetworkChangePending);
    EXPECT_EQ(device.connectionCount(), connections);
    EXPECT_EQ(record->TreeDate->IP(), device.address());

    typeAddress(w->ServiceIP, moved.address());
    device.clearReceived();
    // A timer due during the wait still fires, inside the wait.
    bool firedWhileFollowing = false;
    QTimer::singleShot(20, w, [&] { firedWhileFollowing = w->FollowingAddress(); });
    {
        ScriptedDialogs none;
        QTest::mouseClick(w->Button16, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(turnUntil([&] { return record->TreeDate->IP() == moved.address(); }));
    }
    EXPECT_EQ(receivedHex(), "01010010FFF2000C" + hd::BytesToHex(address(moved.address())) + "FF0000007F000001");
    EXPECT_TRUE(firedWhileFollowing);
    EXPECT_FALSE(w->FollowingAddress());
    EXPECT_FALSE(w->NetworkChangePending);
    EXPECT_TRUE(logTexts().contains(QString::fromUtf8("操作完成!")));
    EXPECT_EQ(dat.devices(), QStringList{"Dev|" + moved.address() + "|8192|7|4"});
    // The channel greets the device on its new address.
    ASSERT_TRUE(turnUntil([&] { return moved.connectionCount() > 0 && channel->LoggedIn.load(); }));
    EXPECT_TRUE(drain());
    EXPECT_EQ(movedMux.Commands(), (QStringList{"01020002FFF0", "01020002FFF5"}));
}

TEST_F(AllInOneWindow, IpOutputMuxGigabitPortAndItsPortCheck) {
    auto* w = open<TForm_Ipm128>(4, 2);
    w->PageControl1->SetActivePage(w->TabSheet7);
    plat::processMessages();
    typeAddress(w->GigabitIP, "192.168.2.20");
    typeAddress(w->GigabitSub, "255.255.255.0");
    typeAddress(w->GigabitGateway, "192.168.2.1");
    device.clearReceived();
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), "010100121040000E" "FFFFFF00" "C0A80201" "2000" "C0A80214");
    EXPECT_TRUE(mux.Flagged().isEmpty());

    struct Entry {
        const char* text;
        const char* box; // "" for none
        const char* after;
    };
    for (const Entry& e : {Entry{"0", "Port range is 1-65535 !", "8192"}, Entry{"65536", "Port range is 1-65535 !", "8192"},
                           Entry{"65535", "", "65535"}, Entry{"", "", "8192"}, Entry{"1", "", "1"}}) {
        ScriptedDialogs boxes;
        fixtures::TypeInto(w->Edit23, e.text, w->Button21);
        EXPECT_EQ(boxes.texts(), *e.box ? QStringList{e.box} : QStringList{}) << e.text;
        if (*e.box) {
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
        }
        EXPECT_EQ(w->Edit23->Text(), e.after) << e.text;
    }
    // Keys other than digits do not get in.
    w->Edit23->SetText("");
    w->Edit23->setFocus();
    QTest::keyClicks(w->Edit23, "8a1-9 2");
    EXPECT_EQ(w->Edit23->Text(), "8192");
    // Pasted texts pass the key filter; the check takes only decimal and
    // "$" numbers.
    for (const Entry& e :
         {Entry{"0x10", "Please enter the correct integer !", "8192"}, Entry{"abc", "Please enter the correct integer !", "8192"}}) {
        ScriptedDialogs boxes;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(e.text));
        w->Edit23->setFocus(Qt::OtherFocusReason);
        w->Edit23->selectAll();
        QTest::keyClick(w->Edit23, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(w->Edit23->Text(), QString::fromLatin1(e.text));
        w->Button21->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(boxes.texts(), *e.box ? QStringList{e.box} : QStringList{}) << e.text;
        if (*e.box) {
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        }
        EXPECT_EQ(w->Edit23->Text(), e.after) << e.text;
    }
    // A "$" number is checked and sent as its value.
    for (const Entry& e : {Entry{"$0", "Port range is 1-65535 !", "8192"}, Entry{"$1F90", "", "$1F90"}}) {
        ScriptedDialogs boxes;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(e.text));
        w->Edit23->setFocus(Qt::OtherFocusReason);
        w->Edit23->selectAll();
        QTest::keyClick(w->Edit23, Qt::Key_V, Qt::ControlModifier);
        w->Button21->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(boxes.texts(), *e.box ? QStringList{e.box} : QStringList{}) << e.text;
        EXPECT_EQ(w->Edit23->Text(), e.after) << e.text;
    }
    device.clearReceived();
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), "010100121040000E" "FFFFFF00" "C0A80201" "1F90" "C0A80214");
}

TEST_F(AllInOneWindow, IpToQamReadsAndWritesItsDataPortWithItsButtonsOnly) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        mux.SetRegister(0x1001, address("172.16.0.5") + address("255.255.0.0") + address("172.16.0.1"));
        mux.SetRegister(0x1002, QByteArray::fromHex("001122AABBCC"));
        auto* w = open<TForm_12_IP_QAM>(2, lag);
        // The first show reads nothing; neither do the toolbar's buttons.
        EXPECT_EQ(receivedHex(), "");
        ScriptedDialogs none;
        form->ToolButton9->click();
        form->ToolButton10->click();
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        EXPECT_LE(w->OutstandingCount, 0);

        QTest::mouseClick(w->Button21, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 2);
        const int lines = int(logTexts().size());
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), "0102000410010000" "0102000410020000");
        EXPECT_EQ(logTexts().mid(lines), QStringList{said("操作完成!", "Operate  Success!", lag)});
        EXPECT_EQ(w->GigabitIP->GetIPString(), "172.16.0.5");
        EXPECT_EQ(w->GigabitSub->GetIPString(), "255.255.0.0");
        EXPECT_EQ(w->GigabitGateway->GetIPString(), "172.16.0.1");
        EXPECT_EQ(w->GigabitMAC->Text(), "00-11-22-AA-BB-CC");
        EXPECT_FALSE(w->GigabitMAC->isEnabled());
        EXPECT_EQ(w->Button1->text(), said("开始搜索IP参数", "Start IP Search", lag));
        EXPECT_EQ(w->PageControl1->tabText(0), lag == 1 ? "Network Parameter" : "Channel Parameter");

        typeAddress(w->GigabitIP, "172.16.9.9");
        typeAddress(w->GigabitGateway, "172.16.9.1");
        device.clearReceived();
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), "010100101001000C" "AC100909" "FFFF0000" "AC100901");
        EXPECT_TRUE(mux.Flagged().isEmpty());
        TearDown();
        SetUp();
    }
}

TEST_F(AllInOneWindow, ADeviceOfAnotherModelIsRefusedByTheIpOutputMuxOnly) {
    struct Row {
        int lag;
        QByteArray identity;
        const char* model; // in the message; "" for no message
        bool scm8;
    };
    const Row rows[] = {
        {2, identity(7, 3), "\"All-in-one Platform---All-in-one Platform model 3\"", false},
        {1, identity(0, 0), "未知", false},
        {2, identity(0, 0), "UnKnow ", false},
        {2, identity(0, 0), "", true},
        // A short identity item is a failed read, not another model.
        {2, identity(7, 3).left(2), "", false},
        {2, identity(0, 0).left(3), "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        ScriptedDialogs boxes;
        TBaseForm* w = nullptr;
        if (row.scm8)
            w = load<TFrom_Scm8>(7, 3, row.lag);
        else
            w = load<TForm_Ipm128>(7, 4, row.lag);
        mux.SetRegister(0xFFF5, row.identity);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return boxes.count() > 0 || w->CommandQueue.Count() == 0; }));
        if (!*row.model) {
            EXPECT_TRUE(drain());
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(channel->LoggedIn.load());
        } else {
            ASSERT_EQ(boxes.count(), 1u);
            const QString text = row.lag == 1
                                     ? QString::fromUtf8("当前硬件版本于设备不配对，请在其他产品目录下添加该设备！该设备是%1！")
                                           .arg(QString::fromUtf8(row.model))
                                     : QStringLiteral("The current hardware version of the device is not paired to add "
                                                      "the device, other products directory!This device model is %1 !")
                                           .arg(QString::fromUtf8(row.model));
            EXPECT_EQ(boxes.last().text, text);
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            EXPECT_EQ(w->CommandQueue.Count(), 0);
            EXPECT_FALSE(w->isVisible());
            ASSERT_TRUE(turnUntil([&] { return !channel->LoggedIn.load(); }));
            EXPECT_EQ(logTexts().last(), row.lag == 1 ? QString::fromUtf8("连接中断！") : "Connection  failed!");
        }
        TearDown();
        SetUp();
    }
}

TEST_F(AllInOneWindow, RepliesAreWalkedByTheFrameRules) {
    auto* ipm = open<TForm_Ipm128>(4, 2);
    auto* qam = new TForm_12_IP_QAM;
    qam->setParent(ipm);
    struct Row {
        const char* what;
        TRegisterFrame* w;
        const char* text;
        int before, skipBefore;
        int after, skipAfter;
    };
    const Row rows[] = {
        {"two completions in one text", ipm, "0108000001080000", 5, 0, 3, 0},
        {"data then completion", ipm, "01030009FFF00005010203040501080000", 4, 0, 3, 0},
        {"a completion while two polls are due", ipm, "01080000", 3, 2, 3, 1},
        {"a completion at -1", ipm, "01080000", -1, 0, -1, 0},
        {"a foreign text ending in a completion: dropped", ipm, "AB1201080000", 2, 0, 2, 0},
        {"the same in the IP-to-QAM window: counted", qam, "AB1201080000", 2, 0, 1, 0},
        {"a foreign 8 characters alone", qam, "AB120108", 2, 0, 2, 0},
        {"a malformed item, then the completion", ipm, "01030009FFF0000501Z2030405" "01080000", 2, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.w->OutstandingCount = row.before;
        row.w->PollSkipCount = row.skipBefore;
        const int lines = int(logTexts().size());
        row.w->WalkReply(row.text, row.w->OutstandingCount, row.w->PollSkipCount);
        EXPECT_EQ(row.w->OutstandingCount, row.after);
        EXPECT_EQ(row.w->PollSkipCount, row.skipAfter);
        EXPECT_EQ(int(logTexts().size()), lines);
    }
    // A short item after a long one: zeros behind it, not the long one's bytes.
    ipm->OutstandingCount = 0;
    ipm->WalkReply("01030018" "FFF2000C" "0A0000020A0000030A000004" "FFF20004" "0B000001", ipm->OutstandingCount,
                   ipm->PollSkipCount);
    EXPECT_EQ(ipm->RegisterImage.Item(0xFFF2).toHex().toUpper(), "FFF200040B000001" "0000000000000000");
    EXPECT_EQ(ipm->IPEdit3->GetIPString(), "0.0.0.0");
    // The IP-to-QAM input tables and PID lists share ids, told apart by
    // their first byte.
    qam->WalkReply("01030010" "10100004" "01AABBCC" "10100004" "00DDEEFF", qam->OutstandingCount, qam->PollSkipCount);
    EXPECT_EQ(qam->RegisterImage.Data(0x1010).left(4).toHex().toUpper(), "01AABBCC");
    EXPECT_EQ(qam->RegisterImage.Data(TForm_12_IP_QAM::PidListImage | 0x1010).left(4).toHex().toUpper(), "00DDEEFF");
    EXPECT_EQ(qam->RegisterImage.Item(TForm_12_IP_QAM::PidListImage | 0x1010).left(2).toHex(), "1010");
}

TEST_F(AllInOneWindow, ALostConnectionFreesEachWindowAndHidesOnlyTheIpOutputMuxPages) {
    struct Row {
        int model;
        bool pagesHidden;
    };
    for (const Row& row : {Row{4, true}, Row{3, false}, Row{2, false}}) {
        SCOPED_TRACE(row.model);
        TRegisterFrame* w = nullptr;
        if (row.model == 4)
            w = open<TForm_Ipm128>(4, 2);
        else if (row.model == 3)
            w = open<TFrom_Scm8>(3, 2);
        else
            w = open<TForm_12_IP_QAM>(2, 2);
        w->OutstandingCount = 3;
        device.dropConnections();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
        // The scrambling multiplexer also stops its time-table insertion.
        const QStringList log = logTexts();
        const QStringList expected = row.model == 3 ? QStringList{"Connection  failed!", "Close of TDT, TOT, insert"}
                                                    : QStringList{"Connection  failed!"};
        EXPECT_EQ(log.mid(log.size() - expected.size()), expected);
        EXPECT_EQ(record->StateTile->LampColour, TFormStates::LampOffline);
        EXPECT_EQ(record->StateTile->StatusColour, TFormStates::NormalColour);
        EXPECT_EQ(record->Node->ImageIndex(), 0);
        EXPECT_EQ(w->PageControl1->isHidden(), row.pagesHidden);
        if (auto* qam = dynamic_cast<TForm_12_IP_QAM*>(w)) {
            EXPECT_EQ(qam->Button1->text(), "Start IP Search");
            continue;
        }
        // Not refused while disconnected: the read makes the channel connect.
        ScriptedDialogs none;
        w->ReadConfig();
        EXPECT_EQ(w->OutstandingCount, 10);
        ASSERT_TRUE(drain());
        EXPECT_FALSE(w->PageControl1->isHidden());
        EXPECT_EQ(logTexts().last().startsWith("Read"), true);
        TearDown();
        SetUp();
    }
}

TEST_F(AllInOneWindow, AReadRightAfterALogInEndsAfterItsOwnCompletions) {
    ipm128Defaults = true;
    auto* w = open<TForm_Ipm128>(4, 2);
    device.dropConnections();
    ASSERT_TRUE(turnUntil([&] { return !channel->LoggedIn.load() && w->OutstandingCount == -1; }));
    // The log-in queues the identity reads uncounted; the read follows.
    mux.ClearLog();
    w->ConnectChannel();
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    EXPECT_EQ(w->UncountedPending, 2);
    w->ReadConfig();
    EXPECT_EQ(w->OutstandingCount, 10);
    ASSERT_TRUE(turnUntil([&] {
        return logTexts().last() == "Read Complete!" && logTexts().contains("Read Output 4 Channel Programs.");
    }));
    EXPECT_EQ(mux.Commands(), (QStringList{"01020002FFF0", "01020002FFF5"} + kIpm128Reads + ipm128GroupReads()));
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->OutstandingCount, -1);
}

TEST_F(AllInOneWindow, EachWindowRefusesByItsOwnRule) {
    struct Row {
        const char* what;
        int model;
        std::function<void(TRegisterFrame*)> state;
        bool refused;
    };
    const std::vector<Row> rows = {
        {"IP output: commands outstanding", 4, [](TRegisterFrame* w) { w->OutstandingCount = 1; }, true},
        {"IP output: idle", 4, [](TRegisterFrame* w) { w->OutstandingCount = 0; }, false},
        {"IP output: a search runs (reads go ahead)", 4,
         [](TRegisterFrame* w) { static_cast<TForm_Ipm128*>(w)->SearchRunning = true; }, false},
        {"scrambling: connected and busy", 3, [](TRegisterFrame* w) { w->OutstandingCount = 2; }, true},
        {"scrambling: connected, a program read runs", 3,
         [](TRegisterFrame* w) { static_cast<TFrom_Scm8*>(w)->Button1->setEnabled(false); }, true},
        {"scrambling: busy but not connected", 3,
         [](TRegisterFrame* w) {
             w->OutstandingCount = 2;
             w->TreeNode->SetImageIndex(0);
         },
         false},
        {"IP-to-QAM: a program search runs", 2,
         [](TRegisterFrame* w) { static_cast<TForm_12_IP_QAM*>(w)->ProgramSearchRunning = true; }, true},
        {"IP-to-QAM: busy", 2, [](TRegisterFrame* w) { w->OutstandingCount = 1; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TRegisterFrame* w = row.model == 4   ? static_cast<TRegisterFrame*>(open<TForm_Ipm128>(4, 2))
                            : row.model == 3 ? static_cast<TRegisterFrame*>(open<TFrom_Scm8>(3, 2))
                                             : static_cast<TRegisterFrame*>(open<TForm_12_IP_QAM>(2, 2));
        row.state(w);
        const int before = w->OutstandingCount;
        ScriptedDialogs boxes;
        if (auto* qam = dynamic_cast<TForm_12_IP_QAM*>(w))
            qam->Button21Click();
        else
            w->ReadConfig();
        EXPECT_EQ(boxes.texts(),
                  row.refused ? QStringList{"Other Operation is in Progress, Please hold on..."} : QStringList{});
        EXPECT_EQ(w->OutstandingCount, row.refused ? before : (row.model == 2 ? 2 : 10));
        // The IP output mux's network writes are refused during a search.
        if (auto* ipm = dynamic_cast<TForm_Ipm128*>(w); ipm && ipm->SearchRunning) {
            ipm->OutstandingCount = 0;
            ScriptedDialogs write;
            ipm->Button16->Click();
            ipm->Button14Click();
            EXPECT_EQ(write.count(), 2u);
            EXPECT_EQ(ipm->OutstandingCount, 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(AllInOneWindow, AnAddressWithABadOctetIsRefusedWithNothingQueued) {
    auto* w = open<TForm_Ipm128>(4, 2);
    w->PageControl1->SetActivePage(w->TabSheet7);
    plat::processMessages();
    ScriptedDialogs boxes;
    // The edit reports "255" alone while a field holds a bad text.
    w->IPEdit3->OnError = [&](TIPEdit*, int) { w->Button16->Click(); };
    w->IPEdit3->Field(2)->setText("x");
    EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_LE(w->OutstandingCount, 0);
    EXPECT_FALSE(w->NetworkChangePending);
    EXPECT_TRUE(w->IPEdit3->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(AllInOneWindow, AWriteIsQueuedWholeOrNotAtAll) {
    auto* w = open<TForm_Ipm128>(4, 2);
    // Nothing to send: the version moves on, nothing is disabled or shown.
    w->TableVersion = 31;
    ScriptedDialogs none;
    w->WriteConfig();
    EXPECT_EQ(w->TableVersion, 0);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->ProgressBar1->isHidden());

    // A step that refuses after another built its commands: nothing queued,
    // no flag cleared, no version raised, the connection kept.
    bool flag = true;
    w->WriteSteps.push_back([&](TWritePlan& plan) {
        plan.commands << "0101000610470002AAAA" << "0101000610470002BBBB" << "0101000610470002CCCC";
        plan.commits.push_back([&] { flag = false; });
        return true;
    });
    bool refuse = true;
    w->WriteSteps.push_back([&](TWritePlan&) {
        if (refuse)
            w->Tell("touchuanpid", plat::MsgIcon::Error);
        return !refuse;
    });
    {
        ScriptedDialogs boxes;
        w->WriteConfig();
        EXPECT_EQ(boxes.texts(), QStringList{"PID Passby  has been repeated!"});
    }
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(w->TableVersion, 0);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(channel->LoggedIn.load());

    // Built whole: queued, the progress on "ASI", the window disabled until
    // the last completion.
    refuse = false;
    device.clearReceived();
    w->WriteConfig();
    EXPECT_FALSE(flag);
    EXPECT_EQ(w->TableVersion, 1);
    EXPECT_EQ(w->OutstandingCount, 3);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheet4);
    EXPECT_FALSE(w->ProgressBar1->isHidden());
    EXPECT_EQ(w->Label7->text(), "0/3");
    QStringList progress;
    ASSERT_TRUE(turnUntil([&] {
        if (progress.isEmpty() || progress.last() != w->Label7->text())
            progress << w->Label7->text();
        return w->OutstandingCount == 0;
    }));
    EXPECT_TRUE(progress.contains("1/3") || progress.contains("2/3"));
    EXPECT_EQ(receivedHex(), "0101000610470002AAAA0101000610470002BBBB0101000610470002CCCC");
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->ProgressBar1->isHidden());
}

TEST_F(AllInOneWindow, TheWindowServesItsEventsWhileTheDeviceHoldsACompletionBack) {
    auto* w = open<TForm_Ipm128>(4, 2);
    w->PageControl1->SetActivePage(w->TabSheet7);
    plat::processMessages();
    mux.WithholdCompletion(0xFFF2);
    QTest::mouseClick(w->Button23, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->ServiceIP->GetIPString() == "10.0.0.2" && w->CommandQueue.Count() == 0; }));
    for (int i = 0; i < 3; ++i)
        channel->RunTurn();
    EXPECT_EQ(w->OutstandingCount, 1);
    bool fired = false;
    QTimer::singleShot(0, w, [&] { fired = true; });
    EXPECT_TRUE(plat::pumpUntil([&] { return fired; }, 100));
    mux.ReleaseCompletion();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
}

TEST_F(AllInOneWindow, TheScramblingMuxShowsItselfOnlyWhileItsDeviceIsSelected) {
    auto* w = open<TFrom_Scm8>(3, 2);
    // Another node selected: the window is hidden and stays so.
    form->ListTreeView->SetSelected(record->Node->Parent());
    w->hide();
    device.dropConnections();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_FALSE(w->isVisible());
    // Its own node selected: the connection event shows it again.
    form->ListTreeView->SetSelected(record->Node);
    w->hide();
    w->ConnectChannel();
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AllInOneWindow, CaAssociationsAreReadIntoTheEditorAndWrittenInTheWindowsBlockForms) {
    // Two associations and the device's fillers in the scrambling
    // multiplexer's block; one filler carries an AC index.
    const QByteArray first = QByteArray::fromHex("01010200000100020003");
    const QByteArray second = QByteArray::fromHex("01020200010200010004");
    QByteArray block = QByteArray::fromHex("0100") + first + second + QByteArray::fromHex("FFFFFFFFFFFF0001FFFF") +
                       QByteArray(137 * 10, char(0xFF));
    mux.SetRegister(0x1033, QByteArray::fromHex("0000"), block);
    auto* scm = open<TFrom_Scm8>(3, 2);
    const auto& read = scm->TsClass->Editor()->CaAssociations;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read[1].data()), 10), second);
    // Written back: the same block, the fillers all 0xFF.
    const QStringList commands = scm->SendCaAssociations();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0], "0101057E1033057A0100" + hd::BytesToHex(first + second) + QString(1380 * 2, 'F'));
    TearDown();
    SetUp();

    // The IP-to-QAM unit sends nine bytes and a 0 an entry, only the
    // entries, and nothing for an empty list; each block counted.
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    auto& list = qam->TsClass->Editor()->CaAssociations;
    qam->SendCaAssociations();
    EXPECT_EQ(qam->CommandQueue.Count(), 0);
    for (const QByteArray& bytes : {first, second}) {
        TCaAssociation a{};
        std::copy(bytes.begin(), bytes.end(), a.begin());
        list.push_back(a);
    }
    device.clearReceived();
    qam->SendCaAssociations();
    EXPECT_EQ(qam->OutstandingCount, 1);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), "0101001A103300160100" "01010200000100020000" "01020200010200010000");
}

TEST_F(AllInOneWindow, IpToQamPidTablesReadBackFillItsEditor) {
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    TTSForm12* editor = qam->TsClass->Editor();
    // Input 4's PID list (PIDs 0000, 0007, 0010) and output 3's remap table
    // of two entries, as the device replies; the list twice.
    const QString bitmap = "810001" + QString(2 * 1021, '0');
    const QString reply = "01030415" "10120402" "0003" + bitmap + "1023000B" "02" "0101000200" "0001010300";
    for (int k = 0; k < 2; ++k)
        qam->WalkReply(reply, qam->OutstandingCount, qam->PollSkipCount);
    EXPECT_EQ(editor->PidLists[3], (QStringList{"0000", "0007", "0010"}));
    plat::TTreeNode* list = editor->TableNode(3, TTableKind::PidList, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 3);
    ASSERT_GE(editor->PidMaps.size(), 3u);
    QStringList map;
    for (const TPID& e : editor->PidMaps[2])
        map << QStringLiteral("%1:%2->%3/%4")
                   .arg(e.InputChannel)
                   .arg(hd::ToHex(PsiGet16(e.InputPid), 4))
                   .arg(hd::ToHex(PsiGet16(e.OutputPid), 4))
                   .arg(e.Kind);
    EXPECT_EQ(map, (QStringList{"1:0100->0200/39", "0:0101->0300/39"}));
}

TEST_F(AllInOneWindow, IpToQamOutputUploadSendsSlotsPidMapProgramTableAndAssociations) {
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    TTSForm12* editor = qam->TsClass->Editor();
    const int first = editor->InputCount;
    const auto packets = [](const QString& command, int skip) {
        const QByteArray b = QByteArray::fromHex(command.toLatin1()).mid(skip, 7 * 188);
        return std::vector<uint8_t>(b.begin(), b.end());
    };

    // An empty output: seven blocks of null packets, a zero table and
    // occupancy, an empty remap table and program table.
    readQamOutputEmpty(qam, 0);
    mux.ClearLog();
    ASSERT_TRUE(qam->BuildQamOutputUpload(first));
    EXPECT_EQ(qam->OutstandingCount, 10);
    ASSERT_TRUE(drain());
    QStringList commands = mux.Commands();
    ASSERT_EQ(commands.size(), 10);
    for (int b = 0; b < 7; ++b) {
        EXPECT_TRUE(commands[b].startsWith("0101052A1021052600" + hd::ToHex(b, 2))) << b;
        const std::vector<uint8_t> p = packets(commands[b], 10);
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(hd::BytesToHex(QByteArrayView(p.data() + 188 * s, 4)), "471FFF10");
    }
    EXPECT_EQ(commands[7], "010100671022006300" + QString(4 * 49, '0'));
    EXPECT_EQ(commands[8], "010100051023000100");
    EXPECT_EQ(commands[9], "010101FB101301F700" + QString(2 * 502, '0'));
    EXPECT_TRUE(logTexts().contains("Sending Output Channel 1 Config..."));

    // The device's output 2 came whole, empty; then three programs of
    // input 1 on it, one association.
    readQamOutputEmpty(qam, 1);
    TPatInfo* pat = fixtures::patList({{1, 0x101}, {2, 0x102}, {3, 0x103}});
    std::vector<TPmtInfo*> pmts;
    TServiceInfo* services = nullptr;
    for (int p = 3; p >= 1; --p) {
        pmts.insert(pmts.begin(), fixtures::pmt(uint16_t(p), uint16_t(0x800 + p), nullptr,
                                                fixtures::stream(0x02, uint16_t(0x800 + p))));
        services = fixtures::service(uint16_t(p), 0, 0, 4, 0, nullptr, services);
    }
    TSdtInfo* sdt = fixtures::sdt(1, 1, services);
    editor->PatLists[0] = {pat};
    editor->PatTsIds[0] = {1};
    editor->PmtLists[0] = pmts;
    editor->SdtActual[0] = {sdt};
    editor->ShowChannelTables(0);
    TPatInfo* entry = pat;
    TServiceInfo* service = services;
    for (int p = 0; p < 3; ++p, entry = entry->next, service = service->next)
        editor->AddProgramToOutput(entry, pmts[size_t(p)], first + 1, 0, service);
    TCaAssociation a{};
    const QByteArray association = QByteArray::fromHex("08010200000100020001");
    std::copy(association.begin(), association.end(), a.begin());
    // The device's association list came whole, empty.
    qam->WalkReply("010300061033000201" "00", qam->OutstandingCount, qam->PollSkipCount);
    editor->CaAssociations.push_back(a);

    mux.ClearLog();
    ASSERT_TRUE(qam->BuildQamOutputUpload(first + 1));
    qam->SendCaAssociations();
    ASSERT_TRUE(drain());
    commands = mux.Commands();
    ASSERT_EQ(commands.size(), 11);
    EXPECT_EQ(mux.Flagged(), QStringList{});
    std::vector<uint8_t> stream;
    for (int b = 0; b < 7; ++b) {
        ASSERT_TRUE(commands[b].startsWith("0101052A1021052601" + hd::ToHex(b, 2))) << b;
        const std::vector<uint8_t> p = packets(commands[b], 10);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // PAT, SDT and three PMTs in slots 0-4: occupancy bytes 3-7 set.
    EXPECT_EQ(commands[7].mid(18, 98), "1010101010" + QString(88, '0'));
    EXPECT_EQ(commands[7].mid(116), "0000000101010101" + QString(82, '0'));
    const auto decodedPat = fixtures::DecodePat(fixtures::SectionsFromPackets(stream, 0));
    ASSERT_TRUE(decodedPat);
    // The three programs and the network entry.
    EXPECT_EQ(decodedPat->programs.size(), 4u);
    for (const auto& [number, pid] : decodedPat->programs) {
        if (number == 0)
            continue;
        const auto decoded = fixtures::DecodePmt(fixtures::SectionsFromPackets(stream, pid), number);
        ASSERT_TRUE(decoded) << number;
        EXPECT_EQ(decoded->streams.size(), 1u);
    }
    const auto decodedSdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(stream, 0x11));
    ASSERT_TRUE(decodedSdt);
    EXPECT_EQ(decodedSdt->services.size(), 3u);
    // The output's remap entries and program table as the editor stores them.
    const TPIDS& map = editor->PidMaps[1];
    ASSERT_FALSE(map.empty());
    EXPECT_TRUE(commands[8].startsWith("0101" + hd::ToHex(int(map.size()) * 5 + 5, 4) + "1023" +
                                       hd::ToHex(int(map.size()) * 5 + 1, 4) + "01"));
    EXPECT_EQ(commands[8].size(), 2 * (9 + 5 * int(map.size())));
    EXPECT_EQ(commands[9], "010101FB101301F701" +
                               hd::BytesToHex(QByteArrayView(editor->ProgramMaps[1].data(), ProgramMapSize)));
    EXPECT_EQ(ProgramMapCount(editor->ProgramMaps[1]), 3);
    EXPECT_EQ(commands[10], "010100101033000C0100" "08010200000100020000");

    // The blocks read back into the third output, twice: parsed when
    // block 1 is in and again with the last, each section once, each parse
    // replacing the one before.
    const int third = first + 2;
    for (int read = 0; read < 2; ++read) {
        for (int b = 0; b < 7; ++b) {
            const QString item = "1021" "0526" "02" + hd::ToHex(b, 2) + commands[b].mid(20);
            qam->WalkReply("0103" + hd::ToHex(item.size() / 2, 4) + item, qam->OutstandingCount, qam->PollSkipCount);
            if (read == 0)
                EXPECT_EQ(editor->PmtLists[size_t(third)].size(), b == 0 ? 0u : 3u) << b;
        }
        SCOPED_TRACE(read);
        ASSERT_EQ(editor->PatLists[size_t(third)].size(), 1u);
        EXPECT_EQ(editor->PatTsIds[size_t(third)].size(), 1u);
        EXPECT_EQ(editor->PmtLists[size_t(third)].size(), 3u);
        EXPECT_EQ(editor->SdtActual[size_t(third)].size(), 1u);
        int programs = 0;
        for (const TPatInfo* e = editor->PatLists[size_t(third)].front(); e; e = e->next)
            programs += PsiGet16(e->program_number) != 0;
        EXPECT_EQ(programs, 3);
    }

    editor->PatLists[0].clear();
    editor->PmtLists[0].clear();
    editor->SdtActual[0].clear();
    FreePatList(pat);
    for (TPmtInfo* p : pmts)
        FreePmt(p);
    FreeSdt(sdt);
}


// An output whose PID remap table did not come whole: the table stays as
// the device holds it, and a program the editor routes through it stays
// out of the output's tables with it (named); one the table does not
// route goes. With the table whole both go.
TEST_F(AllInOneWindow, IpToQamProgramRoutedByAPidMapLeftOutStaysOutWithIt) {
    for (const bool mapWhole : {true, false}) {
        SCOPED_TRACE(mapWhole ? "map whole" : "map never came");
        auto* qam = open<TForm_12_IP_QAM>(2, 2);
        TTSForm12* editor = qam->TsClass->Editor();
        const int first = editor->InputCount;
        QString items;
        for (int b = 0; b < 2; ++b)
            items += "10210526" "00" + hd::ToHex(b, 2) + psi::NullPacketHex().repeated(7);
        if (mapWhole)
            items += "10230001" "00";
        items += "101301F7" "00" + QString(2 * 502, QLatin1Char('0'));
        qam->WalkReply("0103" + hd::ToHex(items.size() / 2, 4) + items, qam->OutstandingCount, qam->PollSkipCount);
        // Program 1 on PID 0801, routed from input 1; program 2 on 0802, not.
        TPatInfo* pat = fixtures::patList({{1, 0x101}, {2, 0x102}});
        editor->PatLists[size_t(first)] = {pat};
        editor->PatTsIds[size_t(first)] = {1};
        for (uint16_t p : {1, 2})
            editor->PmtLists[size_t(first)].push_back(
                fixtures::pmt(p, uint16_t(0x800 + p), nullptr, fixtures::stream(0x02, uint16_t(0x800 + p))));
        TPID routed;
        routed.InputChannel = 0;
        routed.InputPid[0] = routed.OutputPid[0] = 0x08;
        routed.InputPid[1] = routed.OutputPid[1] = 0x01;
        routed.Kind = PidKindStream;
        editor->PidMaps[0] = {routed};
        mux.ClearLog();
        tsedit::TProgramsLeftOut leftOut;
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            qam->QamOutputsNotRead({first});
            ASSERT_TRUE(qam->BuildQamOutputUpload(first, &leftOut));
            const QString texts = boxes.texts().join('\n');
            EXPECT_EQ(texts.contains("Out1 (1023)"), !mapWhole) << texts.toStdString();
            EXPECT_EQ(texts.contains(hd::ProgramsLeftOutMessage({"1"}, 1).english), !mapWhole) << texts.toStdString();
        }
        EXPECT_EQ(leftOut[0], mapWhole ? std::set<uint16_t>{} : std::set<uint16_t>{1});
        ASSERT_TRUE(drain());
        const QStringList commands = mux.Commands();
        EXPECT_EQ(commands.filter(QRegularExpression("^0101....1023")).size(), mapWhole ? 1 : 0);
        // The slots carry program 2's PMT whichever; program 1's only with the map.
        QByteArray packets;
        for (const QString& c : commands.filter(QRegularExpression("^0101052A1021")))
            packets += QByteArray::fromHex(c.toLatin1()).mid(10);
        const auto carriesPmt = [&packets](uint16_t pid) {
            for (int at = 0; at + 188 <= packets.size(); at += 188)
                if (uint8_t(packets[at]) == 0x47 && ((uint8_t(packets[at + 1]) & 0x1F) << 8 | uint8_t(packets[at + 2])) == pid &&
                    (uint8_t(packets[at + 1]) & 0x40))
                    return true;
            return false;
        };
        EXPECT_TRUE(carriesPmt(0x102));
        EXPECT_EQ(carriesPmt(0x101), mapWhole);
        for (TPmtInfo*& p : editor->PmtLists[size_t(first)])
            FreePmt(p);
        editor->PmtLists[size_t(first)].clear();
        FreePatList(pat);
        editor->PatLists[size_t(first)].clear();
        TearDown();
        SetUp();
    }
}
// A program the output's 49 slots cannot take leaves the association table
// with its PMT; the program that goes, and the same number on another
// output, keep theirs.
TEST_F(AllInOneWindow, IpToQamProgramLeftOutOfAnOutputLeavesTheAssociationTableToo) {
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    TTSForm12* editor = qam->TsClass->Editor();
    const int first = editor->InputCount;
    readQamOutputEmpty(qam, 0);
    readQamOutputEmpty(qam, 1);
    qam->WalkReply("010300061033000201" "00", qam->OutstandingCount, qam->PollSkipCount);
    // Programs 1..27 of 120 streams each on output 1: not all fit.
    TPatInfo* pat = nullptr;
    TPatInfo** tail = &pat;
    for (int p = 1; p <= 27; ++p) {
        *tail = new TPatInfo{};
        PsiSet16((*tail)->program_number, uint16_t(p));
        PsiSet16((*tail)->pid, uint16_t(0x0100 + p));
        tail = &(*tail)->next;
        auto* pmt = new TPmtInfo{};
        PsiSet16(pmt->program_number, uint16_t(p));
        PsiSet16(pmt->pcr_pid, 0x1FFF);
        TStreamInfo** s = &pmt->streams;
        for (int k = 0; k < 120; ++k) {
            *s = new TStreamInfo{};
            (*s)->stream_type = 0x06;
            PsiSet16((*s)->elementary_pid, uint16_t(0x0200 + k));
            s = &(*s)->next;
        }
        editor->PmtLists[size_t(first)].push_back(pmt);
    }
    editor->PatLists[size_t(first)] = {pat};
    editor->PatTsIds[size_t(first)] = {1};
    ASSERT_TRUE(editor->AddAccessCriteria("0102", "0304"));
    // Streams the programs do not carry: the PMTs stay as they are.
    editor->AddCaAssociation("0300", "0400", 0, 0, 0, "001B");
    editor->AddCaAssociation("0301", "0401", 0, 0, 0, "0001");
    editor->AddCaAssociation("0302", "0402", 0, 0, 1, "001B");
    ASSERT_EQ(editor->CaAssociations.size(), 3u);
    std::vector<QByteArray> expected;
    for (const TCaAssociation& a : editor->CaAssociations)
        if (!(a[4] == 0 && editor->AssociationProgramNumber(a) == 27)) {
            QByteArray e(reinterpret_cast<const char*>(a.data()), 10);
            e[9] = 0;
            expected.push_back(e);
        }
    ASSERT_EQ(expected.size(), 2u);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        tsedit::TProgramsLeftOut leftOut;
        ASSERT_TRUE(qam->BuildQamOutputUpload(first, &leftOut));
        qam->SendCaAssociations(leftOut);
        ASSERT_EQ(leftOut.size(), 1u);
        EXPECT_TRUE(leftOut[0].count(27));
        EXPECT_FALSE(leftOut[0].count(1));
        EXPECT_TRUE(boxes.texts().join('\n').contains(hd::ProgramsLeftOutMessage({"27"}, 1).english.section(':', 0, 0)))
            << boxes.texts().join('\n').toStdString();
    }
    ASSERT_TRUE(drain(2000));
    const QStringList blocks = mux.Commands().filter(QRegularExpression("^0101....1033"));
    ASSERT_EQ(blocks.size(), 1);
    const QByteArray data = QByteArray::fromHex(blocks[0].toLatin1()).mid(8);
    EXPECT_EQ(data.left(2), QByteArray::fromHex("0100"));
    std::vector<QByteArray> entries;
    for (int k = 0; 2 + 10 * k < data.size(); ++k)
        entries.push_back(data.mid(2 + 10 * k, 10));
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(editor->CaAssociations.size(), 3u);
    for (TPmtInfo*& p : editor->PmtLists[size_t(first)])
        FreePmt(p);
    for (TPatInfo*& p : editor->PatLists[size_t(first)])
        FreePatList(p);
    editor->PmtLists[size_t(first)].clear();
    editor->PatLists[size_t(first)].clear();
}

// The device's remap table holds 256 entries: the first 256 go, and one box
// names those left out; the output's slots and program table go as ever.
TEST_F(AllInOneWindow, IpToQamPidMapPastItsTableSendsTheFirst256) {
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    TTSForm12* editor = qam->TsClass->Editor();
    const int first = editor->InputCount;
    TPIDS& map = editor->PidMaps[0];
    map.clear();
    for (int k = 0; k < 258; ++k) {
        TPID e;
        e.InputChannel = 1;
        e.InputPid[0] = uint8_t((0x0400 + k) >> 8), e.InputPid[1] = uint8_t(0x0400 + k);
        e.OutputPid[0] = uint8_t((0x0800 + k) >> 8), e.OutputPid[1] = uint8_t(0x0800 + k);
        map.push_back(e);
    }
    readQamOutputEmpty(qam, 0);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        ASSERT_TRUE(qam->BuildQamOutputUpload(first));
        EXPECT_EQ(boxes.texts(),
                  QStringList{"Output channel 1 maps 256 PIDs at most; these were left out: 2:0500->0900, 2:0501->0901"});
    }
    ASSERT_TRUE(drain());
    const QStringList commands = mux.Commands();
    ASSERT_EQ(commands.size(), 10);
    EXPECT_TRUE(commands[8].startsWith("0101" + hd::ToHex(256 * 5 + 5, 4) + "1023" + hd::ToHex(256 * 5 + 1, 4) + "00" +
                                       "0104000800"));
    EXPECT_EQ(commands[8].size(), 2 * (9 + 5 * 256));
    EXPECT_TRUE(commands[8].endsWith("0104FF08FF"));
    map.clear();
}

// The IP-to-QAM unit's output upload goes by its plan: a program whose PMT
// cannot be built, or finds no slot, is in no PAT, SDT, remap or program
// table entry of that upload; the others keep their order; one box names
// each program left out.
TEST_F(AllInOneWindow, IpToQamOutputUploadLeavesOutWholeWhatItsPlanLeavesOut) {
    auto* qam = open<TForm_12_IP_QAM>(2, 2);
    TTSForm12* editor = qam->TsClass->Editor();
    const int out = editor->InputCount + 1;
    const QString slotOver = qam->WindowTexts.text("SlotOver").arg("2", "PMT 8, PMT 9");
    for (const channelrows::TRow& row : channelrows::Rows(9, 7, slotOver)) {
        SCOPED_TRACE(row.name.toStdString());
        // The device's output 2 came whole, empty: what goes is the plan's.
        readQamOutputEmpty(qam, 1);
        const auto input = channelrows::Start(editor, out, row);
        mux.ClearLog();
        ScriptedDialogs boxes;
        tsedit::TProgramsLeftOut leftOut;
        ASSERT_TRUE(qam->BuildQamOutputUpload(out, &leftOut));
        ASSERT_TRUE(drain());
        const QStringList commands = mux.Commands();
        ASSERT_EQ(commands.size(), 10);
        std::vector<uint8_t> stream;
        for (int b = 0; b < 7; ++b) {
            const QByteArray p = QByteArray::fromHex(commands[b].toLatin1()).mid(10, 7 * 188);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        const fixtures::DecodedPrograms wire = fixtures::DecodePrograms(stream);
        EXPECT_EQ(wire.pat, row.kept);
        EXPECT_EQ(wire.withPmt, row.kept);
        EXPECT_EQ(wire.sdt, row.kept);
        channelrows::ExpectBox(boxes.texts(), row, editor, out, channelrows::LeftOut(row));
        // The remap table routes the PIDs of the programs sent, and only those.
        const QByteArray map = QByteArray::fromHex(commands[8].toLatin1()).mid(9);
        std::set<int> mapped;
        for (qsizetype at = 0; at + 5 <= map.size(); at += 5)
            mapped.insert(((uint8_t(map[at + 3]) << 8) | uint8_t(map[at + 4])) & 0x1FFF);
        EXPECT_EQ(mapped, wire.pids);
        // The program table names them in their order.
        EXPECT_EQ(channelrows::ProgramTableNumbers(QByteArray::fromHex(commands[9].toLatin1()).mid(9)), row.kept);
        // The associations of the programs left out stay out with them.
        mux.ClearLog();
        qam->SendCaAssociations(leftOut);
        ASSERT_TRUE(drain());
        for (const int program : channelrows::AssociatedPrograms(editor, mux.Commands(), 1))
            EXPECT_NE(std::find(row.kept.begin(), row.kept.end(), program), row.kept.end()) << program;
        editor->ClearChannelTables(out);
        input->free(editor);
    }
    channelrows::Reset(editor, out);
}
