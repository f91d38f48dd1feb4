// The encoder windows' rules: the restart request when embedded,
// short and overlong items, key filters, Enter, the enable rule, the
// configuration send's changed channels, the identity edits and the mono rule.
#include "EncoderWindowFixture.h"

#include <QApplication>

using devmgrtest::EncoderWindow;
using testsupport::ScriptedDialogs;

namespace {
class EncoderEdits : public EncoderWindow {};
} // namespace

// Embedded in a host, a device with more channels than the window holds
// disconnects every device and closes the main window, and nothing is
// started again.
TEST_P(EncoderEdits, EmbeddedARestartRequestDisconnectsEveryDeviceAndClosesTheWindow) {
    testsupport::FakeTcpDevice other;
    other.start();
    otherDevices = {"Other|" + other.address() + "|8192|5|1"};
    ASSERT_TRUE(open(0x01));
    TSendThread* otherChannel = Glob->Devices.at(1)->SendThread;
    ASSERT_TRUE(plat::pumpUntil([&] { return otherChannel->LoggedIn.load(); }, 3000));
    const struct Hosted {
        Hosted() { HostedMode = 1; }
        ~Hosted() { HostedMode = 0; }
    } hosted;
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    deviceSends(0xFFF0, version + char(0x11));
    EXPECT_EQ(w->ChanelList->Items.Count(), 1);
    EXPECT_TRUE(form->isVisible());
    deviceSends(0xFFF0, version + char(0x14));
    EXPECT_EQ(RestartFlag, 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(channel->Connected());
    EXPECT_FALSE(otherChannel->Connected());
    EXPECT_TRUE(plat::pumpUntil([&] { return device.openConnections() == 0 && other.openConnections() == 0; }, 3000));
}

TEST_P(EncoderEdits, ShortAndOverlongItemsShowNothingOfThem) {
    ASSERT_TRUE(open(0x01));
    selectChannel(1);
    // Two bytes where the rate takes four: kept, zero-filled, no effect.
    deviceSends(0x0911, QByteArray::fromHex("1234"));
    EXPECT_EQ(w->ItemCopies.Data(0x0911), QByteArray::fromHex("12340000"));
    EXPECT_EQ(w->ItemCopies.Length(0x0911), 2);
    EXPECT_EQ(w->Edit1->Text(), "5000");
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::VideoRate, 4), 5000u);
    // An item longer than its reply ends the walk; the completion behind
    // still counts, but a reply cut inside its data is no success. Counted
    // once nothing of the window is out (a completion of its own still on
    // its way would end the count first), and turned once the device has
    // written the reply whole.
    ASSERT_TRUE(turnUntil([&] { return w->CommandQueue.Count() == 0 && channel->ReadyToSend && w->PendingAcks <= 0; }));
    ASSERT_TRUE(device.settle());
    w->PendingAcks = 1;
    device.push(QByteArray::fromHex("01030008091100200000232801080000"));
    ASSERT_TRUE(device.settle());
    ASSERT_TRUE(turnUntil([&] { return w->PendingAcks == 0; }));
    EXPECT_EQ(w->Edit1->Text(), "5000");
    EXPECT_EQ(logTexts().last(), tr("读取失败！", "Read Failed!"));
}

TEST_P(EncoderEdits, KeysEnterAndTheEnableRule) {
    ASSERT_TRUE(open(0x01));
    selectChannel(1);
    w->activateWindow();
    w->Edit1->setFocus(Qt::OtherFocusReason);
    w->Edit1->selectAll();
    QTest::keyClicks(w->Edit1, "7a-.000");
    EXPECT_EQ(w->Edit1->Text(), "7000");
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::VideoRate, 4), 7000u);
    EXPECT_EQ(QApplication::focusWidget(), w->ComboBox1);
    w->Edit3->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w->Edit3, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Edit2);
    w->Edit2->setFocus(Qt::OtherFocusReason);
    w->Edit2->selectAll();
    QTest::keyClicks(w->Edit2, "1g2Z");
    EXPECT_EQ(w->Edit2->Text(), "12");
    fixtures::TypeInto(w->Edit2, "0200", w->ComboBox2);

    // Channel 2 not locked: its settings, the choice and the send are off.
    deviceSends(0x09A9, QByteArray::fromHex("0100010101"));
    EXPECT_FALSE(w->Edit1->isEnabled());
    EXPECT_FALSE(w->RadioButton1->isEnabled());
    EXPECT_FALSE(w->Button8->isEnabled());
    EXPECT_EQ(w->ChannelNodes[1]->ImageIndex(), 1);
    EXPECT_EQ(w->ChannelNodes[0]->ImageIndex(), 0);
    EXPECT_EQ(w->TsChannelNodes[2]->ImageIndex(), 0);
    EXPECT_EQ(w->TsInputRoot->ImageIndex(), 0);
    // Locked but not carried: only the choice and the send.
    deviceSends(0x09A9, QByteArray::fromHex("0101010101"));
    EXPECT_TRUE(w->Edit1->isEnabled());
    QTest::mouseClick(w->RadioButton2, Qt::LeftButton);
    EXPECT_FALSE(w->Edit1->isEnabled());
    EXPECT_TRUE(w->RadioButton1->isEnabled());
    EXPECT_TRUE(w->Button8->isEnabled());
    EXPECT_EQ(w->TsChannelNodes[1]->StateIndex(), int(plat::csUnchecked));
    EXPECT_EQ(w->ChannelParams[1][enc::rec::Carried], 0);

    // The channel's command carries the output flags 0x0D now, and a
    // configuration send finds nothing else to queue.
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(fake->sets().size(), 11); // and the PSI upload
    EXPECT_TRUE(fake->sets()[0].contains("09AC00010D"));
    EXPECT_EQ(w->QueueChangedChannels(), 0);
    // A changed channel is queued, the H.264 one without its picture item.
    selectChannel(2);
    fixtures::TypeInto(w->Edit1, "7000", w->ComboBox2);
    EXPECT_EQ(w->QueueChangedChannels(), 1);
    const QString queued = w->CommandQueue.Snapshot().value(0);
    EXPECT_TRUE(queued.startsWith(h264() ? "01010035" : "01010045")) << queued.toStdString();
    EXPECT_TRUE(queued.contains("0912000400001B58"));
}

TEST_P(EncoderEdits, TsIdentityEditsAndRatesThatCannotGo) {
    ASSERT_TRUE(open(0x01));
    w->PageControl1->SetActivePage(w->TabSheet2);
    w->activateWindow();
    ScriptedDialogs boxes;
    fixtures::TypeInto(w->Edit9, "ab", w->Edit10);
    EXPECT_EQ(w->Edit9->Text(), "00AB");
    EXPECT_EQ(w->OutputTsId, 0x00AB);
    fixtures::TypeInto(w->Edit9, "1-2", w->Edit10);
    EXPECT_EQ(boxes.texts(), QStringList{tr("请输入正确的Pid！", "Please enter the correct Pid!")});
    EXPECT_EQ(w->Edit9->Text(), "00AB");
    fixtures::TypeInto(w->Edit9, "   ", w->Edit10);
    EXPECT_EQ(w->Edit9->Text(), "00AB");
    fixtures::TypeInto(w->Edit10, "5", w->Edit15);
    EXPECT_EQ(w->OutputOnid, 5);
    fixtures::TypeInto(w->Edit10, "   ", w->Edit15);
    EXPECT_EQ(w->OutputOnid, 0);
    fixtures::TypeInto(w->Edit15, "", w->Edit9);
    EXPECT_EQ(w->Edit15->Text(), "38014");
    // Save logs first. A rate that is no number fails in its conversion (the
    // application's error box), one the item cannot hold gets "isint";
    // nothing is queued either way.
    const QString isint = tr("请输入正确的整数 ！", "Please enter the correct integer !");
    const struct {
        const char* typed;
        QString box;
    } rates[] = {{"-", "'-' is not a valid integer value"},
                 {"+", "'+' is not a valid integer value"},
                 {"4294967296", isint},
                 {"-1", isint}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.typed);
        w->Edit9->setFocus(Qt::OtherFocusReason);
        w->Edit15->SetText(QString::fromLatin1(r.typed));
        const int lines = int(logTexts().size());
        const int acks = w->PendingAcks;
        ScriptedDialogs rateBoxes;
        QTest::mouseClick(w->Button14, Qt::LeftButton);
        EXPECT_EQ(rateBoxes.texts(), QStringList{r.box});
        EXPECT_EQ(rateBoxes.last().icon, plat::MsgIcon::Error);
        ASSERT_EQ(int(logTexts().size()), lines + 1);
        EXPECT_EQ(logTexts().last(), tr("参数设置...", "Parameter Settings..."));
        EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());
        EXPECT_EQ(w->PendingAcks, acks);
    }
}

TEST_P(EncoderEdits, AMonoChannelRunsAt128) {
    if (h264())
        GTEST_SKIP() << "no audio mode selector";
    ASSERT_TRUE(open(0x01));
    selectChannel(0);
    QTest::keyClick(w->ComboBox36, Qt::Key_End);
    EXPECT_EQ(w->ComboBox36->Text(), tr("单声道", "SINGLE CHANNEL"));
    EXPECT_EQ(w->ComboBox1->Text(), "128");
    QTest::keyClick(w->ComboBox1, Qt::Key_Down);
    QTest::keyClick(w->ComboBox1, Qt::Key_Down);
    QTest::keyClick(w->ComboBox1, Qt::Key_Down);
    QTest::keyClick(w->ComboBox1, Qt::Key_Down);
    EXPECT_EQ(w->ComboBox1->Text(), "256");
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(fake->sets().size(), 11);
    EXPECT_TRUE(fake->sets()[0].contains("0920000103"));
    EXPECT_EQ(w->ComboBox1->Text(), "128");
}

INSTANTIATE_TEST_SUITE_P(Both, EncoderEdits, devmgrtest::kEncoderCases, devmgrtest::caseName);
