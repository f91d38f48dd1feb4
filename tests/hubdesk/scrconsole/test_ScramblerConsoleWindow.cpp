// The standalone scrambler console, opened from the equipment tree, against a
// fake scrambler on port 2007 of its own loopback address.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/scrconsole/AcTableDialogs.h"
#include "hubdesk/scrconsole/EquipmentList.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "common/IPEdit.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/FileDialogs.h"
#include "platform/Modal.h"
#include "platform/Registry.h"
#include "platform/Timer.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/scrconsole/ConsoleFixture.h"
#include "tests/support/FakeUdpPeer.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/hubdesk/scrconsole/ScramblerReplies.h"
#include "tests/devmgr/devices/TreeRightClick.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QtEndian>

using testsupport::FakeRule;
using testsupport::FakeUdpPeer;
using testsupport::LoopbackAddress;
using testsupport::ScriptedDialogs;

namespace {

const int kOffsets[4] = {3, 123, 283, 403};

QByteArray programList() {
    return QByteArray::fromHex("004002000101") + entry(0x12, {{0x02, 0x101}, {0x00, 0x102}, {0x04, 0x103}}, "News") +
           entry(0x13, {{0x02, 0x201}, {0x03, 0x202}}, "Sport");
}

QByteArray acList() {
    return QByteArray::fromHex("004005000000") + QByteArray::fromHex("0104") + "Gold" + QByteArray::fromHex("020A0B") +
           QByteArray::fromHex("0206") + "Silver" + QByteArray::fromHex("010C") + QByteArray::fromHex("00FF");
}

class ScramblerConsoleWindow : public ConsoleFixture {
protected:
    FakeUdpPeer scrambler{LoopbackAddress::next(), 2007};

    void SetUp() override {
        ConsoleFixture::SetUp();
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("47400300"), configReply()));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("474002"), programList()));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("474005"), acList()));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("474007"), QByteArray::fromHex("0040076784")));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("4709"), QByteArray::fromHex("0009")));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("4715"), QByteArray::fromHex("0015")));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("4795"), QByteArray::fromHex("009500020A000D00")));
        scrambler.start();
        EquipmentFile list;
        list.entries = {{QStringLiteral("Head end"), scrambler.address()}, {QStringLiteral("备用"), "10.9.9.9"}};
        ASSERT_TRUE(WriteEquipmentFile(list));
    }
    QList<QByteArray> sent() const {
        QList<QByteArray> out;
        for (const auto& d : scrambler.received())
            out << d.data.toHex();
        return out;
    }
    bool loaded() {
        return plat::pumpUntil([&] { return console->c_rate->Text() == "38.02" && console->AcChoices[0]->count() == 2 &&
                                            console->RzCheckTree1->Items.Count() > 0 && !console->ChannelList.empty(); },
                               5000);
    }
    void retype(plat::TEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The program nodes' texts, in tree order.
    QStringList programNames() const {
        QStringList names;
        for (plat::TTreeNode* n : console->RzCheckTree1->Items)
            if (!n->Parent())
                names << n->Text();
        return names;
    }
    plat::TTreeNode* programNode(int p) const {
        int seen = -1;
        for (plat::TTreeNode* n : console->RzCheckTree1->Items)
            if (!n->Parent() && ++seen == p)
                return n;
        return nullptr;
    }
};

} // namespace

TEST_F(ScramblerConsoleWindow, SelectingAScramblerReadsItAndFillsTheConsole) {
    openConsole();
    EXPECT_TRUE(frm->frame.Pages.at("jrj")->isAncestorOf(console));
    EXPECT_FALSE(frm->frame.RzSizePanel1->isVisible());
    EXPECT_FALSE(console->AdvPanel2->isEnabled());
    ASSERT_EQ(console->RzTreeView1->Items.Count(), 2);
    EXPECT_EQ(console->RzTreeView1->Items.Item(1)->Text(), "备用");
    // Nothing goes out before a scrambler is chosen.
    console->Timer2Timer();
    console->Timer2Timer();
    EXPECT_TRUE(scrambler.received().isEmpty());

    clickScrambler(0);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(sent().mid(0, 4), (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));
    EXPECT_TRUE(console->AdvPanel2->isEnabled());
    EXPECT_EQ(console->edtIP->Text(), scrambler.address());
    EXPECT_EQ(console->RzTreeView1->Items.Item(0)->StateIndex(), 1);
    EXPECT_EQ(console->edtzqi->Text(), "60");
    EXPECT_EQ(console->edtmlv->Text(), "38.500");

    // Channels: each its own record; mode "05" shows UDP.
    const auto& ch2 = console->Channels[1];
    EXPECT_EQ(ch2.Ip->Text(), "192.168.1.11");
    EXPECT_EQ(ch2.EcmgPort->Text(), "6001");
    EXPECT_EQ(ch2.CasId->Text(), "4ADE0001");
    EXPECT_EQ(ch2.EmmPid->Text(), "1FF1");
    EXPECT_EQ(ch2.EcmChannelId->Text(), "301");
    EXPECT_EQ(ch2.Mode->Text(), "UDP");
    EXPECT_EQ(ch2.UdpPort->Text(), "7001");
    EXPECT_FALSE(ch2.TcpPort->isEnabled());
    EXPECT_EQ(console->Channels[0].TcpPort->Text(), "7000");
    EXPECT_EQ(console->Channels[3].Mode->Text(), "UDP");
    EXPECT_FALSE(console->Channels[2].Enable->Checked());
    EXPECT_EQ(console->Channels[2].Tag, 1);

    // Programs with their streams ticked by the scramble bits.
    plat::TTreeNode* news = programNode(0);
    plat::TTreeNode* sport = programNode(1);
    ASSERT_TRUE(news && sport);
    EXPECT_EQ(news->Text(), "Name:News");
    ASSERT_EQ(news->Count(), 5);
    EXPECT_EQ(news->Item(0)->Text(), "Number:0012");
    EXPECT_EQ(news->Item(0)->StateIndex(), plat::csNoBox);
    EXPECT_EQ(news->Item(3)->Text(), "VideoPid:0x0101");
    EXPECT_EQ(news->Item(4)->Text(), "AudioPid:0x0103");
    EXPECT_EQ(news->StateIndex(), plat::csChecked);
    EXPECT_EQ(sport->StateIndex(), plat::csPartlyChecked);
    EXPECT_EQ(sport->Item(3)->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(sport->Item(4)->StateIndex(), plat::csChecked);

    // The program panel: AC by number (0 is not in the list), ECM PIDs.
    console->RzCheckTree1->SetSelected(sport);
    EXPECT_EQ(console->RzEdit13->Text(), "Sport");
    EXPECT_EQ(console->AcChoices[0]->Text(), "Gold");
    EXPECT_EQ(console->AcChoices[1]->Text(), "Silver");
    EXPECT_EQ(console->AcChoices[2]->ItemIndex(), -1);
    EXPECT_EQ(console->EcmPidFields[1]->Text(), "1A11");
    EXPECT_FALSE(console->AcChoices[2]->isEnabled()); // channel 3 off
}

TEST_F(ScramblerConsoleWindow, ProgramNodesHaveTheirKindsAndTheTreeTakesFocusOnHover) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    // Number, PMT and PCR are kinds 0 to 2, every stream kind 3.
    for (int p = 0; p < 2; ++p) {
        plat::TTreeNode* program = programNode(p);
        ASSERT_NE(program, nullptr);
        QList<int> kinds;
        for (int i = 0; i < program->Count(); ++i) {
            kinds << program->Item(i)->ImageIndex();
            EXPECT_EQ(program->Item(i)->SelectedIndex(), program->Item(i)->ImageIndex());
        }
        QList<int> expected{0, 1, 2};
        while (expected.size() < program->Count())
            expected << 3;
        EXPECT_EQ(kinds, expected) << p;
    }

    // The mouse over the program tree gives it the focus: the ECM PID typed
    // before is stored as the field is left.
    console->RzCheckTree1->SetSelected(programNode(1));
    plat::TEdit* ecm = console->EcmPidFields[1];
    retype(ecm, "abc");
    ASSERT_TRUE(ecm->hasFocus());
    QTest::mouseMove(console->RzCheckTree1->viewport(), QPoint(10, 10));
    ASSERT_TRUE(plat::pumpUntil([&] { return console->RzCheckTree1->hasFocus(); }, 2000));
    EXPECT_EQ(console->ChannelList[1].ECMPID_LIST.value(1), "0ABC");
}

TEST(ScramblerConsoleScreens, TheWindowFollowsTheScreenUnlessItIsADesignSize) {
    const struct {
        QSize screen;
        bool scales;
    } rows[] = {
        {{1024, 768}, false}, {{1440, 900}, false}, {{1440, 1080}, false}, {{1600, 900}, false},
        {{1024, 600}, false}, {{1280, 1024}, true}, {{800, 600}, true},    {{1920, 1080}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TJrjFormMain::ScalesWithScreen(r.screen), r.scales) << r.screen.width() << "x" << r.screen.height();
}

TEST_F(ScramblerConsoleWindow, TheConsoleIsScaledToTheScreenWhenCreated) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int design = QApplication::font().pointSize();
    openConsole();
    const int expected = TJrjFormMain::ScalesWithScreen(screen) ? std::max(1, design * screen.width() / 1024) : design;
    EXPECT_EQ(console->font().pointSize(), expected);
    EXPECT_EQ(console->RzCheckTree1->font().pointSize(), expected);
    EXPECT_EQ(console->edtIP->font().pointSize(), expected);
}

TEST_F(ScramblerConsoleWindow, ApplyWritesTheEditedConfigurationByteForByte) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    // Typed on channel 2's page, a stream unticked, an ECM PID typed.
    console->AdvOfficePager1->SetActivePageIndex(1);
    retype(console->Channels[1].EcmgPort, "6100");
    retype(console->Channels[1].CasId, "abcd0001");
    console->Channels[1].UdpPort->setFocus();
    plat::TTreeNode* news = programNode(0);
    news->setExpanded(true);
    QTest::mouseClick(console->RzCheckTree1->viewport(), Qt::LeftButton, {},
                      console->RzCheckTree1->StateImageRect(news->Item(4)).center());
    EXPECT_EQ(news->StateIndex(), plat::csPartlyChecked);
    console->RzCheckTree1->SetSelected(news);
    retype(console->EcmPidFields[0], "1b");
    const qsizetype before = scrambler.received().size();
    QTest::mouseClick(console->AdvGlowButton2, Qt::LeftButton);
    ASSERT_TRUE(plat::pumpUntil([&] { return scrambler.received().size() >= before + 5; }, 5000));
    const QByteArray written = scrambler.received().at(before).data;

    QByteArray expected = configReply();
    expected[0] = char(0x47);
    expected[1] = char(0x40);
    expected[2] = char(0x04);
    for (int at : kOffsets) {
        expected[at + 20] = char(expected[at + 20] ? 1 : 0);
        expected[at + 21] = char(expected[at + 21] ? 1 : 0);
    }
    qToLittleEndian(quint16(6100), expected.data() + kOffsets[1] + 8);
    qToLittleEndian(quint32(0xABCD0001u), expected.data() + kOffsets[1] + 4);
    qToLittleEndian(quint16(0x001B), expected.data() + kOffsets[0] + 22);
    expected[243] = char(0x01);
    EXPECT_EQ(written.toHex(), expected.toHex());
    // Then the console refreshes.
    EXPECT_EQ(sent().mid(before + 1, 4), (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));
}

TEST_F(ScramblerConsoleWindow, FieldsTheWireWouldCutAreRefused) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    ScriptedDialogs boxes;
    // A port of 70000 is refused on leaving the field; the record keeps 6000.
    retype(console->Channels[0].EcmgPort, "70000");
    console->Channels[0].CasId->setFocus();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().text, "Channel 1 ECMG port is not a value that can be sent: 70000");
    EXPECT_EQ(console->ChannelList[0].ECMG_PORT, 6000);
    // EMM PID: the key after 2000 turns it into 1FFF.
    retype(console->Channels[0].EmmPid, "2000");
    EXPECT_EQ(console->Channels[0].EmmPid->Text(), "2000");
    QTest::keyClick(console->Channels[0].EmmPid, Qt::Key_1);
    EXPECT_EQ(console->Channels[0].EmmPid->Text().left(4), "1FFF");
}

TEST_F(ScramblerConsoleWindow, AnApplyOfATextThatIsNoNumberSendsNothingAndShowsNothing) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    console->AdvOfficePager1->SetActivePageIndex(0);
    // Past the key filter, as a paste puts it there.
    const auto paste = [](plat::TEdit* field, const QString& text) {
        field->setFocus();
        field->SetText(text);
    };
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* box; // nullptr: none
    } cases[] = {
        {"key period that is no number", [&] { retype(console->edtzqi, "abc"); }, nullptr},
        {"output rate that is no number", [&] { retype(console->edtmlv, "fast"); }, nullptr},
        {"ECMG port that is no number", [&] { paste(console->Channels[0].EcmgPort, "6x"); }, nullptr},
        {"ECM channel id that is no number", [&] { paste(console->Channels[0].EcmChannelId, "x"); }, nullptr},
        {"Super_CAS_ID that is no number", [&] { paste(console->Channels[0].CasId, "0B0Z"); }, nullptr},
        // A key period of 300 would go out as 44.
        {"key period too large for its byte", [&] { retype(console->edtzqi, "300"); },
         "crypto period is not a value that can be sent: 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scrambler's values back in every field first.
        QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
        ASSERT_TRUE(loaded());
        // Every request of that refresh has reached the scrambler (the
        // fields may show the last refresh's replies before it has).
        ASSERT_TRUE(scrambler.waitIdle(5000));
        ScriptedDialogs boxes;
        c.edit();
        const qsizetype before = scrambler.received().size();
        QTest::mouseClick(console->AdvGlowButton2, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), c.box ? QStringList{c.box} : QStringList{});
        // What goes out next is the refresh's first request: no configuration.
        QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
        ASSERT_TRUE(plat::pumpUntil([&] { return scrambler.received().size() >= before + 4; }, 5000));
        EXPECT_EQ(sent().at(before), "47400300");
    }

    // AC rows of a file: a number that is no number stops the send with
    // nothing shown, one too large for its byte with the box.
    const struct {
        const char* number;
        const char* box;
    } rows[] = {{"x", nullptr}, {"256", "Row 1 AC number is not a value that can be sent: 256"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        ASSERT_TRUE(loaded());
        const QString tod = dir.filePath("rows.tod");
        writeBytes(tod, EncodeTodFile({{r.number, "Gold", "0A0B"}}));
        plat::ScriptedFileDialogService files;
        files.answer(tod);
        ScriptedDialogs boxes;
        bool stayedOpen = false;
        plat::setModalRunner([&](QDialog& d) {
            auto& list = dynamic_cast<TFrmACTable&>(d);
            QTest::mouseClick(list.AdvGlowButton6, Qt::LeftButton); // load
            QTest::mouseClick(list.AdvGlowButton2, Qt::LeftButton); // send
            stayedOpen = list.result() == 0;
            QTest::mouseClick(list.AdvGlowButton1, Qt::LeftButton);
            return int(list.result());
        });
        const qsizetype before = scrambler.received().size();
        QTest::mouseClick(console->AdvGlowButton4, Qt::LeftButton);
        plat::setModalRunner({});
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(boxes.texts(), r.box ? QStringList{r.box} : QStringList{});
        // The closing dialog's refresh is all that went out.
        ASSERT_TRUE(plat::pumpUntil([&] { return scrambler.received().size() >= before + 4; }, 5000));
        EXPECT_EQ(sent().at(before), "47400300");
    }
}

TEST_F(ScramblerConsoleWindow, AlarmsRestartAndSaveAreLoggedInBothLanguages) {
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese);
        openConsole(chinese);
        clickScrambler(0);
        ASSERT_TRUE(loaded());
        console->Timer2Timer();
        console->Timer2Timer(); // the even tick asks for alarms
        ASSERT_TRUE(plat::pumpUntil([&] { return console->TodoList1->Items.Count() == 2; }, 5000));
        QStringList texts;
        for (int i = 0; i < 2; ++i)
            texts << console->TodoList1->Items.Item(i)->SubItems.Strings(1);
        const QStringList alarmTexts = chinese ? QStringList{"通道1的ECMG连接失败!", "通道2的EMMG未连接!"}
                                               : QStringList{"Channel 1 ECMG Connection Failed!", "Channel 2 EMMG Unconnected!"};
        EXPECT_EQ(texts, alarmTexts);
        EXPECT_EQ(console->TodoList1->Items.Item(0)->Caption(), scrambler.address());
        EXPECT_EQ(console->EcmgFailFlags, (QStringList{"1", "0", "0", "0"}));
        EXPECT_EQ(console->EmmgFailFlags, (QStringList{"0", "1", "0", "0"}));
        EXPECT_FALSE(console->AdvReflectionImage1->property("linkUp").toBool());
        EXPECT_TRUE(console->AdvReflectionImage2->property("linkUp").toBool());
        console->AdvOfficePager1->SetActivePageIndex(1);
        console->AdvOfficePager1Change();
        EXPECT_EQ(console->Label48->text(), "EMMG2");
        EXPECT_TRUE(console->AdvReflectionImage1->property("linkUp").toBool());
        EXPECT_FALSE(console->AdvReflectionImage2->property("linkUp").toBool());

        // Restart: "down", then the next rate reply means "up"; again while
        // pending only logs.
        console->N22Click();
        console->AdvToolBarButton6Click();
        EXPECT_TRUE(console->RebootPending);
        EXPECT_TRUE(console->Timer1->Enabled());
        console->AdvToolBarButton6Click();
        ASSERT_TRUE(plat::pumpUntil([&] { return console->TodoList1->Items.Count() == 2; }, 5000));
        console->Timer1Timer();
        ASSERT_TRUE(plat::pumpUntil([&] { return !console->RebootPending; }, 5000));
        texts.clear();
        for (int i = 0; i < console->TodoList1->Items.Count(); ++i)
            texts << console->TodoList1->Items.Item(i)->SubItems.Strings(1);
        const QStringList restartTexts = chinese ? QStringList{"当前设备重启失败!", "设备下线", "设备上线"}
                                                 : QStringList{"Restart Current Equipment Faile!", "Off Line", "On Line"};
        EXPECT_EQ(texts, restartTexts);
        frm.reset();
    }
}

TEST_F(ScramblerConsoleWindow, RepliesFromAnotherSenderAreDropped) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    FakeUdpPeer intruder{LoopbackAddress::next(), 2007};
    intruder.start();
    intruder.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("0040070000"));
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("00400702B9")); // 697
    ASSERT_TRUE(plat::pumpUntil([&] { return console->c_rate->Text() == "1"; }, 5000));
    // A configuration reply cut short changes nothing shown.
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, configReply().left(300));
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("0040070000"));
    ASSERT_TRUE(plat::pumpUntil([&] { return console->c_rate->Text() == "0"; }, 5000));
    EXPECT_EQ(console->Channels[1].EcmgPort->Text(), "6001");
}

// A configuration whose EMMG mode changed since the last one: the port goes
// to the field of the new mode, and the field of the other mode is only
// disabled, its text as it stood.
TEST_F(ScramblerConsoleWindow, AModeChangedOnTheScramblerMovesThePortAndLeavesTheOtherField) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    const auto& ch2 = console->Channels[1];
    ASSERT_EQ(ch2.UdpPort->Text(), "7001");
    QByteArray tcp = configReply();
    tcp[kOffsets[1] + 20] = 0;
    qToLittleEndian(quint16(7101), tcp.data() + kOffsets[1] + 14);
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, tcp);
    ASSERT_TRUE(plat::pumpUntil([&] { return ch2.TcpPort->Text() == "7101"; }, 5000));
    EXPECT_TRUE(ch2.TcpPort->isEnabled());
    EXPECT_EQ(ch2.Mode->Text(), "TCP");
    EXPECT_FALSE(ch2.UdpPort->isEnabled());
    EXPECT_EQ(ch2.UdpPort->Text(), "7001");
    // The port stored and written is the one of the mode read.
    EXPECT_EQ(console->ChannelList[1].EMMG_PORT, 7101);
    EXPECT_EQ(console->ChannelList[1].EMMG_MODE, "00");
}

TEST_F(ScramblerConsoleWindow, AnAddressWrittenWithLeadingZerosIsTheSameScrambler) {
    // "127.a.b.c" written as three digits a part: each part is decimal, so
    // requests go to the scrambler and its replies are its own.
    QStringList padded;
    for (const QString& part : scrambler.address().split('.'))
        padded << part.rightJustified(3, '0');
    EquipmentFile list;
    list.entries = {{QStringLiteral("Head end"), padded.join('.')}};
    ASSERT_TRUE(WriteEquipmentFile(list));
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(console->edtIP->Text(), padded.join('.'));
    EXPECT_EQ(sent().mid(0, 4), (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));
    EXPECT_EQ(console->RzTreeView1->Items.Item(0)->StateIndex(), 1);
    // A save is logged with the sender's address.
    console->AdvToolBarButton5Click();
    ASSERT_TRUE(plat::pumpUntil([&] { return console->TodoList1->Items.Count() > 0; }, 5000));
    EXPECT_EQ(console->TodoList1->Items.Item(0)->Caption(), scrambler.address());
}

TEST_F(ScramblerConsoleWindow, WhileAnalyseWaitsForItsProgramListAClickOnTheSameScramblerSendsNothing) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    // "解析" to a scrambler that does not answer it: the busy cursor stays.
    QTest::mouseClick(console->AdvGlowButton3, Qt::LeftButton);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(scrambler.waitForDatagrams(6, 5000));
    scrambler.clearReceived();
    clickScrambler(0);
    QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // "读取设置" asks whatever the cursor; the program list ends the wait.
    // Its three requests are all the scrambler got: the click sent nothing.
    console->AdvToolBarButton4->trigger();
    ASSERT_TRUE(plat::pumpUntil([&] { return QGuiApplication::overrideCursor() == nullptr; }, 5000));
    EXPECT_EQ(sent(), (QList<QByteArray>{"47400300", "474002", "474005"}));
}

TEST_F(ScramblerConsoleWindow, AnotherScramblerSelectedWhileAnalyseWaitsIsReadAndTheFirstOnesListEndsNoWait) {
    // B answers every read with programs of its own and never "解析".
    FakeUdpPeer b{LoopbackAddress::next(), 2007};
    const QByteArray bList = QByteArray::fromHex("004002000101") + entry(0x51, {{0x02, 0x501}}, "Movie");
    b.addRule(FakeRule::exact(QByteArray::fromHex("47400300"), configReply()));
    b.addRule(FakeRule::exact(QByteArray::fromHex("474002"), bList));
    b.addRule(FakeRule::exact(QByteArray::fromHex("474005"), acList()));
    b.addRule(FakeRule::exact(QByteArray::fromHex("474007"), QByteArray::fromHex("0040070100")));
    b.start();
    EquipmentFile list;
    list.entries = {{QStringLiteral("A"), scrambler.address()}, {QStringLiteral("B"), b.address()}};
    ASSERT_TRUE(WriteEquipmentFile(list));
    const QByteArray aAnalysed = QByteArray::fromHex("004001000101") + entry(0x77, {{0x02, 0x701}}, "FromA");

    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    // A analysing (it answers later), then B selected.
    QTest::mouseClick(console->AdvGlowButton3, Qt::LeftButton);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    clickScrambler(1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(console->edtIP->Text(), b.address());
    ASSERT_TRUE(b.waitForDatagrams(4, 5000));
    QList<QByteArray> toB;
    for (const auto& d : b.received())
        toB << d.data.toHex();
    EXPECT_EQ(toB, (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));
    ASSERT_TRUE(plat::pumpUntil([&] { return programNames() == QStringList{"Name:Movie"}; }, 5000));

    // A's list arrives: dropped; B's rate reply after it shows it was read.
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, aAnalysed);
    b.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("0040070203"));
    ASSERT_TRUE(plat::pumpUntil([&] { return console->c_rate->Text() == "0.738"; }, 5000));
    EXPECT_EQ(programNames(), QStringList{"Name:Movie"});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // B analysing, and a list from A (no longer selected) comes first: the
    // wait ends, B's programs stay and refresh reads B again.
    b.clearReceived();
    QTest::mouseClick(console->AdvGlowButton3, Qt::LeftButton);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(b.waitForDatagrams(2, 5000));
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, aAnalysed);
    ASSERT_TRUE(plat::pumpUntil([&] { return QGuiApplication::overrideCursor() == nullptr; }, 5000));
    EXPECT_EQ(programNames(), QStringList{"Name:Movie"});
    b.clearReceived();
    QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
    ASSERT_TRUE(b.waitForDatagrams(4, 5000));
    EXPECT_EQ(b.received().at(1).data.toHex(), "474002");
}

// "读取设置" asks again without emptying anything: a reply that goes wrong
// is as if it had not come, and the console keeps what it showed.
TEST_F(ScramblerConsoleWindow, RepliesThatGoWrongLeaveWhatTheConsoleShows) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    const auto shown = [&] {
        QStringList out;
        for (plat::TTreeNode* n : console->RzCheckTree1->Items)
            out << n->Text();
        for (int i = 0; i < console->AcChoices[0]->count(); ++i)
            out << console->AcChoices[0]->itemText(i);
        const auto& ch2 = console->Channels[1];
        out << ch2.Ip->Text() << ch2.CasId->Text() << ch2.EmmPid->Text() << console->edtzqi->Text()
            << QString::number(console->ChannelList.size()) << QString::number(console->AcList.size());
        return out;
    };
    const QStringList before = shown();
    for (const char* request : {"47400300", "474002", "474005"})
        for (const testsupport::ReplyFault fault : testsupport::replyFaults()) {
            SCOPED_TRACE(testing::Message() << request << " " << testsupport::replyFaultName(fault));
            // The rest of a cut reply comes as a datagram of its own.
            scrambler.rules().setFault(testsupport::FaultSwitch{fault, QByteArray::fromHex(request), 200});
            scrambler.clearReceived();
            console->AdvToolBarButton4->trigger();
            ASSERT_TRUE(scrambler.waitForDatagrams(3, 5000));
            ASSERT_TRUE(scrambler.waitIdle(5000));
            EXPECT_EQ(scrambler.rules().spoiledCount(), 1);
            // A rate sent after the replies: once it shows, they were read.
            console->c_rate->SetText(QString());
            scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("0040070203"));
            ASSERT_TRUE(plat::pumpUntil([&] { return console->c_rate->Text() == "0.738"; }, 5000));
            EXPECT_EQ(shown(), before);
        }
}

// A list in two datagrams whose boundary falls inside an entry is judged
// whole once joined; a joined list that ends inside its last entry is as if
// it had not come.
TEST_F(ScramblerConsoleWindow, AProgramListIsJudgedWholeOnceItsPartsAreJoined) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    const QByteArray entries = entry(0x21, {{0x02, 0x211}}, "First") + entry(0x22, {{0x02, 0x221}}, "Second") +
                               entry(0x23, {{0x04, 0x231}}, "Third");
    const auto answerInTwo = [&](const QByteArray& listed) {
        // The first datagram ends 24 bytes into the second entry.
        scrambler.rules().clear();
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("47400300"), configReply()));
        scrambler.addRule(FakeRule::exact(QByteArray::fromHex("474005"), acList()));
        scrambler.addRule(FakeRule::exact(
            QByteArray::fromHex("474002"),
            {{QByteArray::fromHex("004002000102") + listed.left(70), 0},
             {QByteArray::fromHex("004002000202") + listed.mid(70), 0}}));
    };
    answerInTwo(entries);
    console->AdvToolBarButton4->trigger();
    ASSERT_TRUE(plat::pumpUntil([&] { return programNames().size() == 3; }, 5000));
    EXPECT_EQ(programNames(), (QStringList{"Name:First", "Name:Second", "Name:Third"}));
    plat::TTreeNode* third = programNode(2);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->Count(), 4);
    EXPECT_EQ(third->Item(0)->Text(), "Number:0023");
    EXPECT_EQ(third->Item(3)->Text(), "AudioPid:0x0231");

    // The same list cut 10 bytes inside its last entry.
    answerInTwo(entries.left(entries.size() - 10));
    scrambler.clearReceived();
    console->AdvToolBarButton4->trigger();
    ASSERT_TRUE(scrambler.waitForDatagrams(3, 5000));
    ASSERT_TRUE(scrambler.waitIdle(5000));
    // A rate sent after the replies: once it shows, they were read.
    console->c_rate->SetText(QString());
    scrambler.sendTo(TJrjFormMain::SocketBindAddress, 2007, QByteArray::fromHex("0040070203"));
    ASSERT_TRUE(plat::pumpUntil([&] { return console->c_rate->Text() == "0.738"; }, 5000));
    EXPECT_EQ(programNames(), (QStringList{"Name:First", "Name:Second", "Name:Third"}));
    EXPECT_EQ(programNode(2)->Count(), 4);
}

// The list "解析" waits for comes cut inside its last entry: it is dropped,
// the tree keeps what it showed, and the wait is over all the same.
TEST_F(ScramblerConsoleWindow, ACutListAnsweringAnalyseEndsTheWaitAndKeepsTheTree) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    const QByteArray analysed = QByteArray::fromHex("004001000101") + entry(0x31, {{0x02, 0x311}}, "Cut");
    scrambler.addRule(FakeRule::exact(QByteArray::fromHex("474001"), analysed.left(analysed.size() - 10)));
    scrambler.clearReceived();
    QTest::mouseClick(console->AdvGlowButton3, Qt::LeftButton);
    ASSERT_TRUE(scrambler.waitForDatagrams(2, 5000));
    EXPECT_EQ(sent(), (QList<QByteArray>{"47400300", "474001"}));
    ASSERT_TRUE(plat::pumpUntil([&] { return QGuiApplication::overrideCursor() == nullptr; }, 5000));
    EXPECT_EQ(programNames(), (QStringList{"Name:News", "Name:Sport"}));
    // "刷新" is no longer held back.
    scrambler.clearReceived();
    QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
    ASSERT_TRUE(scrambler.waitForDatagrams(4, 5000));
    EXPECT_EQ(sent().mid(0, 4), (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));
}

TEST_F(ScramblerConsoleWindow, TheScramblerListIsKeptInEquipmentXml) {
    openConsole();
    ScriptedDialogs boxes;
    struct Step {
        QString name, ip;
    };
    QList<Step> steps;
    plat::setModalRunner([&](QDialog& d) {
        auto& dialog = static_cast<TFrmEqu&>(d);
        for (const Step& s : steps) {
            dialog.EdtName->setFocus();
            dialog.EdtName->selectAll();
            // Chinese comes through the input method, as it is typed.
            QInputMethodEvent commit;
            commit.setCommitString(s.name);
            if (s.name.isEmpty())
                QTest::keyClick(dialog.EdtName, Qt::Key_Backspace);
            else
                QCoreApplication::sendEvent(dialog.EdtName, &commit);
            dialog.EdtIP->SetIPString(s.ip);
            QTest::mouseClick(dialog.AdvGlowButton2, Qt::LeftButton);
        }
        QTest::mouseClick(dialog.AdvGlowButton1, Qt::LeftButton);
        return 0;
    });
    // Add: a Chinese name kept; a known IP refused.
    steps = {{"新加扰机", "10.1.2.3"}, {"Dup", scrambler.address()}};
    console->AddEquExecute();
    EXPECT_EQ(boxes.texts(), (QStringList{"Current equipment info saved!",
                                          "An equipment with this IP address exists already!"}));
    EXPECT_TRUE(console->Timer2->Enabled());
    ASSERT_EQ(console->RzTreeView1->Items.Count(), 3);
    EXPECT_EQ(console->RzTreeView1->Items.Item(2)->Text(), "新加扰机");
    EXPECT_EQ(ReadEquipmentFile().entries.last(), (EquipmentEntry{"新加扰机", "10.1.2.3"}));
    EXPECT_TRUE(readBytes(dir.filePath("Equipment.xml")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Modify: the IP another scrambler has is taken as typed, and so is a
    // blank name.
    boxes.clear();
    console->RzTreeView1->SetSelected(console->RzTreeView1->Items.Item(2));
    steps = {{"Moved", "10.9.9.9"}};
    console->modifyequExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Current equipment info saved!"});
    EXPECT_EQ(ReadEquipmentFile().entries.last(), (EquipmentEntry{"Moved", "10.9.9.9"}));
    ASSERT_EQ(console->RzTreeView1->Items.Count(), 3);
    EXPECT_EQ(console->RzTreeView1->Items.Item(2)->Text(), "Moved");
    // Two scramblers of one IP: a modify acts on the first of them.
    boxes.clear();
    console->RzTreeView1->SetSelected(console->RzTreeView1->Items.Item(2));
    steps = {{"", "10.1.2.4"}};
    console->modifyequExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Current equipment info saved!"});
    EXPECT_EQ(ReadEquipmentFile().entries,
              (QList<EquipmentEntry>{{"Head end", scrambler.address()}, {"", "10.1.2.4"}, {"Moved", "10.9.9.9"}}));

    // Delete the selected one.
    boxes.clear();
    console->RzTreeView1->SetSelected(console->RzTreeView1->Items.Item(1));
    console->DeleteequExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Delete Current Equipment Successfully! "});
    EXPECT_EQ(ReadEquipmentFile().entries,
              (QList<EquipmentEntry>{{"Head end", scrambler.address()}, {"Moved", "10.9.9.9"}}));
    EXPECT_EQ(console->RzTreeView1->Items.Count(), 2);

    // A broken file is kept as it is.
    boxes.clear();
    writeBytes(dir.filePath("Equipment.xml"), "<Equipments><Name IP=\"1.1.1.1\">A</Nam");
    steps = {{"X", "10.7.7.7"}};
    console->AddEquExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Equipment.xml cannot be read; nothing was changed."});
    EXPECT_EQ(readBytes(dir.filePath("Equipment.xml")), QByteArray("<Equipments><Name IP=\"1.1.1.1\">A</Nam"));
    plat::setModalRunner({});
}

// Deleting the scrambler the console shows leaves nothing of it to show or
// send, and no other scrambler looks selected in its place.
TEST_F(ScramblerConsoleWindow, DeletingTheShownScramblerLeavesNothingOfIt) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    ScriptedDialogs boxes;
    console->DeleteequExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Delete Current Equipment Successfully! "});
    ASSERT_EQ(console->RzTreeView1->Items.Count(), 1);
    EXPECT_EQ(console->RzTreeView1->Selected(), nullptr);
    EXPECT_TRUE(console->RzTreeView1->selectedItems().isEmpty());
    EXPECT_EQ(console->edtIP->Text(), "");
    EXPECT_EQ(console->Channels[0].Ip->Text(), "");
    EXPECT_EQ(console->RzCheckTree1->Items.Count(), 0);
    EXPECT_EQ(console->AcChoices[0]->count(), 0);
    EXPECT_EQ(console->c_rate->Text(), "");
    scrambler.clearReceived();
    QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
    QTest::mouseClick(console->AdvGlowButton2, Qt::LeftButton);
    console->AdvToolBarButton5Click();
    console->Timer2Timer();
    console->Timer2Timer();
    EXPECT_TRUE(sent().isEmpty());
}

// The delete's box serves the window: the list drawn again from its file
// meanwhile (as an add or a modify ends) frees the node the delete took, and
// the delete then frees nothing twice; the scrambler is gone from the file
// and the tree all the same.
TEST_F(ScramblerConsoleWindow, TheListDrawnAgainDuringTheDeletesBoxFreesNothingTwice) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    ScriptedDialogs boxes;
    bool drawn = false;
    boxes.service().onShown = [&](const ScriptedDialogs::Shown&) {
        if (!std::exchange(drawn, true))
            console->LoadEquipmentTree();
    };
    console->DeleteequExecute();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(boxes.texts(), QStringList{"Delete Current Equipment Successfully! "});
    ASSERT_EQ(console->RzTreeView1->Items.Count(), 1);
    EXPECT_EQ(console->RzTreeView1->Items.Item(0)->Text(), QStringLiteral("备用"));
    EXPECT_EQ(console->edtIP->Text(), "");
    scrambler.clearReceived();
    console->Timer2Timer();
    console->Timer2Timer();
    EXPECT_TRUE(sent().isEmpty());
}

// The list's folder gone (a share unplugged): the scrambler typed into the
// dialog cannot be kept, and the operator is told so once.
TEST_F(ScramblerConsoleWindow, AScramblerListThatCannotBeSavedIsSaidOnce) {
    openConsole();
    ScriptedDialogs boxes;
    plat::setModalRunner([&](QDialog& d) {
        auto& dialog = static_cast<TFrmEqu&>(d);
        dialog.EdtName->setFocus();
        QTest::keyClicks(dialog.EdtName, "Spare");
        dialog.EdtIP->SetIPString("10.1.2.3");
        QTest::mouseClick(dialog.AdvGlowButton2, Qt::LeftButton);
        QTest::mouseClick(dialog.AdvGlowButton1, Qt::LeftButton);
        return 0;
    });
    ASSERT_TRUE(QDir(dir.path()).mkdir("share"));
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("share")));
    ASSERT_TRUE(QDir(dir.path()).rmdir("share"));
    console->AddEquExecute();
    EXPECT_EQ(boxes.texts(), QStringList{"Equipment.xml cannot be written; nothing was changed."});
    EXPECT_EQ(console->RzTreeView1->Items.Count(), 0);
    plat::setModalRunner({});
}

// A right click on every kind of node of the console's two trees, filled by
// a read of the fake scrambler: the scrambler list offers its three actions
// (also below its nodes), the program tree has no menu.
TEST_F(ScramblerConsoleWindow, RightClicksOnEveryNodeOfTheConsolesTrees) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    const auto rightClick = [](plat::TTreeView* tree, plat::TTreeNode* node) {
        return node ? devmgrtest::RightClickNode(tree, node)
                    : devmgrtest::RightClickAt(tree, QPoint(5, tree->viewport()->height() - 5));
    };
    const QStringList actions{"AddEqu", "modifyequ", "Deleteequ"};
    plat::TTreeNode* news = programNode(0);
    ASSERT_NE(news, nullptr);
    ASSERT_EQ(news->Count(), 5);
    struct Row {
        const char* what;
        plat::TTreeView* tree;
        plat::TTreeNode* node;
        QStringList items;
    };
    const Row rows[] = {
        {"scrambler", console->RzTreeView1, console->RzTreeView1->Items.Item(0), actions},
        {"another scrambler", console->RzTreeView1, console->RzTreeView1->Items.Item(1), actions},
        {"below the scramblers", console->RzTreeView1, nullptr, actions},
        {"program", console->RzCheckTree1, news, {}},
        {"number", console->RzCheckTree1, news->Item(0), {}},
        {"PMT PID", console->RzCheckTree1, news->Item(1), {}},
        {"PCR PID", console->RzCheckTree1, news->Item(2), {}},
        {"stream", console->RzCheckTree1, news->Item(3), {}},
        {"below the programs", console->RzCheckTree1, nullptr, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rightClick(row.tree, row.node), row.items) << row.what;
    // Nothing changed and the console goes on reading its scrambler.
    EXPECT_EQ(console->RzTreeView1->Items.Count(), 2);
    EXPECT_EQ(ReadEquipmentFile().entries.size(), 2);
    scrambler.clearReceived();
    QTest::mouseClick(console->AdvGlowButton1, Qt::LeftButton);
    ASSERT_TRUE(loaded());
}

// The log's popup offers its one item on a row, below the rows and on an
// empty log; the item empties the log.
TEST_F(ScramblerConsoleWindow, ARightClickAnywhereOnTheLogOffersToEmptyIt) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    plat::TListView* log = console->TodoList1;
    const auto below = [log] { return QPoint(5, log->viewport()->height() - 5); };
    console->Timer2Timer();
    console->Timer2Timer(); // the even tick asks for alarms
    ASSERT_TRUE(plat::pumpUntil([&] { return log->Items.Count() == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(devmgrtest::RightClickAt(log, log->visualItemRect(log->Items.Item(1)).center()), QStringList{"N22"});
    EXPECT_EQ(devmgrtest::RightClickAt(log, below()), QStringList{"N22"});
    EXPECT_EQ(log->Items.Count(), 2);
    console->N22->trigger();
    EXPECT_EQ(log->Items.Count(), 0);
    EXPECT_EQ(devmgrtest::RightClickAt(log, below()), QStringList{"N22"}) << "an empty log";
}

TEST(EquipmentFile, OldFilesInCodePage936AndMissingFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Equipment.xml");
    EXPECT_EQ(ReadEquipmentFile(path).state, EquipmentFile::State::Missing);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Equipments><Name IP=\"192.168.1.10\">" +
            plat::toCp936(QStringLiteral("前端")) + "</Name><name IP=\"192.168.001.010\">B</name></Equipments>");
    f.close();
    const EquipmentFile file = ReadEquipmentFile(path);
    ASSERT_EQ(file.state, EquipmentFile::State::Read);
    EXPECT_EQ(file.entries, (QList<EquipmentEntry>{{"前端", "192.168.1.10"}, {"B", "192.168.001.010"}}));
    // Textual comparison: a differently written address is another scrambler.
    EXPECT_EQ(file.find("192.168.1.10"), 0);
    EXPECT_EQ(file.find("192.168.001.010"), 1);
}

TEST_F(ScramblerConsoleWindow, TheLanguageIsKeptInTheRegistryAndTheMainWindowsWinsOnShowing) {
    plat::Registry::writeString(TJrjFormMain::RegistryKey, "AppLan", "2");
    openConsole(true);
    EXPECT_EQ(console->Language(), 1); // the main window's Chinese
    EXPECT_EQ(console->AdvGlowButton1->text(), "刷新");
    console->English1->trigger();
    EXPECT_EQ(console->AdvGlowButton1->text(), "Refresh");
    console->N9->trigger();
    EXPECT_FALSE(console->isVisible());
    EXPECT_EQ(plat::Registry::readString(TJrjFormMain::RegistryKey, "AppLan"), "2");
}

TEST_F(ScramblerConsoleWindow, TheAcTableIsEditedKeptInAFileAndSentWhole) {
    openConsole();
    clickScrambler(0);
    ASSERT_TRUE(loaded());
    ScriptedDialogs boxes;
    plat::ScriptedFileDialogService files;
    const QString tod = dir.filePath("list"); // saved as list.tod
    files.answer(tod);
    files.answer(tod + ".tod");
    QList<scr::AcEntry> shownAtOpening, afterEdits, afterLoad;
    QList<QPair<QString, QString>> typed;
    const auto select = [](TFrmACTable& list, int row) {
        list.TodoList1->SetSelected(list.TodoList1->Items.Item(row));
    };
    plat::setModalRunner([&](QDialog& d) {
        if (auto* row = dynamic_cast<TFrmEditAC*>(&d)) {
            const auto [index, value] = typed.takeFirst();
            row->EditIndex->setFocus();
            QTest::keyClicks(row->EditIndex, index);
            row->EdtAC->setFocus();
            row->EdtAC->selectAll();
            QTest::keyClicks(row->EdtAC, value + "xyz"); // letters past F are dropped
            QTest::mouseClick(row->AdvGlowButton2, Qt::LeftButton);
            return int(row->result());
        }
        auto& list = dynamic_cast<TFrmACTable&>(d);
        shownAtOpening = list.Rows();
        select(list, 0);
        QTest::mouseClick(list.AdvGlowButton5, Qt::LeftButton);
        select(list, 0);
        QTest::mouseClick(list.AdvGlowButton5, Qt::LeftButton);
        typed = {{"AC-1", "0A0B0"}, {"Two", "FF"}, {"Three", "01"}};
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(list.AdvGlowButton3, Qt::LeftButton);
        select(list, 1);
        QTest::mouseClick(list.AdvGlowButton5, Qt::LeftButton);
        afterEdits = list.Rows();
        QTest::mouseClick(list.AdvGlowButton7, Qt::LeftButton); // save
        list.SetRows({});
        QTest::mouseClick(list.AdvGlowButton6, Qt::LeftButton); // load
        afterLoad = list.Rows();
        QTest::mouseClick(list.AdvGlowButton2, Qt::LeftButton); // send
        return int(list.result());
    });
    const qsizetype before = scrambler.received().size();
    QTest::mouseClick(console->AdvGlowButton4, Qt::LeftButton);
    plat::setModalRunner({});
    EXPECT_EQ(shownAtOpening, (QList<scr::AcEntry>{{"1", "Gold", "0A0B"}, {"2", "Silver", "0C"}}));
    const QList<scr::AcEntry> rows{{"0", "AC-1", "0A0B0"}, {"1", "Three", "01"}};
    EXPECT_EQ(afterEdits, rows);
    EXPECT_EQ(afterLoad, rows);
    EXPECT_EQ(boxes.texts(), QStringList{"AC list saved to file!"});
    ASSERT_TRUE(plat::pumpUntil([&] { return scrambler.received().size() >= before + 5; }, 5000));
    const QByteArray records = QByteArray::fromHex("0004") + "AC-1" + QByteArray::fromHex("020A0B") +
                               QByteArray::fromHex("0105") + "Three" + QByteArray::fromHex("010100");
    EXPECT_EQ(scrambler.received().at(before).data,
              QByteArray::fromHex("474006000001") + records + QByteArray(1000 - records.size(), char(0xFF)));
    // The console reads the table back.
    EXPECT_EQ(sent().mid(before + 1, 4), (QList<QByteArray>{"47400300", "474002", "474005", "474007"}));

    // A file not in the layout leaves the rows as they are.
    writeBytes(dir.filePath("bad.tod"), "not a list");
    files.answer(dir.filePath("bad.tod"));
    boxes.clear();
    plat::setModalRunner([&](QDialog& d) {
        auto& list = dynamic_cast<TFrmACTable&>(d);
        shownAtOpening = list.Rows();
        QTest::mouseClick(list.AdvGlowButton6, Qt::LeftButton);
        afterLoad = list.Rows();
        QTest::mouseClick(list.AdvGlowButton1, Qt::LeftButton);
        return 0;
    });
    QTest::mouseClick(console->AdvGlowButton4, Qt::LeftButton);
    plat::setModalRunner({});
    EXPECT_EQ(afterLoad, shownAtOpening);
    EXPECT_EQ(boxes.texts(), QStringList{"This is not an AC list file; the list is unchanged."});
}
