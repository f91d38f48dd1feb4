// The single QAM modulator window against a fake modulator: the 19 reads of
// the first show and what their replies show, the standard write, the
// second kind's switch and write, the version and the model check.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"

#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/QAM_One.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QTest>

using devmgrtest::ChannelClock;
using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

const QStringList kFirstRead = {"0102000403FF0000", "01020002FFF5", "01020002FFF0", "010200028000",
                                "010200028001", "010200028002", "010200028006", "010200028023",
                                "010200028025", "010200028031", "010200028007", "010200058010000100",
                                "010200058010000101", "010200058010000102", "010200058010000103",
                                "010200058010000104", "010200058010000105", "010200058010000106",
                                "010200028024"};

class QamOneWindow : public devmgrtest::QamOneTest {
protected:
};

} // namespace

TEST_F(QamOneWindow, FirstShowReadsNineteenItemsAndShowsThemInControlsAndTile) {
    open();
    EXPECT_EQ(receivedHex(), kFirstRead.join(QString()));
    EXPECT_EQ(w->Edit3->Text(), "474");
    EXPECT_EQ(w->ComboBox1->Text(), "250");
    EXPECT_EQ(w->ComboBox2->Text(), "128QAM");
    EXPECT_EQ(w->Edit1->Text(), "6875");
    // 7.3 dB shows in 0.5 dB steps.
    EXPECT_EQ(w->ScrollBar1->Position(), 14);
    EXPECT_EQ(w->Label5->text(), "7 dB");
    EXPECT_EQ(w->Label16->text(), "38015");
    EXPECT_EQ(w->InputRoot(0)->Text(), "TS 1:38.015/Mbps");
    EXPECT_EQ(w->Label17->text(), "38100");
    EXPECT_EQ(record->StateTile->StatusText, "Data Overflow!");
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
    EXPECT_FALSE(w->Shape1->IsGreen());
    EXPECT_TRUE(w->Shape2->IsGreen());
    EXPECT_EQ(w->InputRoot(0)->ImageIndex(), 1);
    EXPECT_EQ(w->Label79->text(), "2.10.1.05");
    EXPECT_EQ(form->Label8->text(), "2.10.1.05");
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Programs...", "Read Complete!"}));
    EXPECT_FALSE(w->Reading);
    // Standard kind: three tabs, the channel's three polls.
    EXPECT_FALSE(w->PageControl1->TabVisible(w->TabSheet4));
    EXPECT_TRUE(w->PageControl1->TabVisible(w->TabSheet1));
    EXPECT_EQ(w->PollList.Snapshot(), (QStringList{"010200028023", "010200028025", "010200028031"}));

    // 474 MHz and "250" kHz go back as 474250 kHz, the attenuation the bar
    // cannot show (7.3 dB) as the device sent it; then the replacement
    // switch (off, no NIT), the PID table and the empty PSI memory.
    fixtures::TypeInto(w->Edit3, "474", w->Edit1);
    device.clearReceived();
    ScriptedDialogs none;
    w->WriteConfig();
    EXPECT_EQ(w->OutstandingCount, 16);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    const QString wire = receivedHex();
    EXPECT_TRUE(wire.startsWith("01020002FFF5"
                                "010100088000000400073C8A"
                                "010100058001000108"
                                "0101000880020004" "00001ADB"
                                "010100058006000149"
                                "010100058007000100"
                                "0101020280240200" +
                                QString("FF").repeated(512)))
        << wire.left(200).toStdString();
    const FakeQamOne::State s = fake.snapshot();
    EXPECT_EQ(s.slotTable, QByteArray(49, char(0)));
    EXPECT_EQ(s.bitmap, QByteArray(6, char(0)));
    EXPECT_EQ(s.blocks[6], FakeQamOne::nullPackets(7));
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // The "$" form the checks take goes as its value.
    w->Edit3->SetText("$1DA");
    w->Edit1->SetText("$1ADB");
    device.clearReceived();
    w->WriteConfig();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    EXPECT_EQ(none.count(), 0u);
    EXPECT_TRUE(receivedHex().startsWith("01020002FFF5"
                                         "010100088000000400073C8A"
                                         "010100058001000108"
                                         "0101000880020004" "00001ADB"));
}

TEST_F(QamOneWindow, SecondKindShowsItsOwnSheetAndDropsTheOtherReads) {
    fake.with([](FakeQamOne::State& s) {
        s.secondKind = true;
        s.secondBlock = QByteArray::fromHex("010017708CA00A073B90460F42400000");
    });
    open(1);
    // The answer to the first read ends the read at once: the 18 others
    // were never sent.
    EXPECT_EQ(receivedHex(), "0102000403FF0000");
    EXPECT_EQ(w->OutstandingCount, -1);
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("读取完成!"));
    EXPECT_TRUE(w->SecondSheetMode);
    for (QWidget* sheet : {w->TabSheet1, w->TabSheet2, w->TabSheet3})
        EXPECT_FALSE(w->PageControl1->TabVisible(sheet));
    EXPECT_TRUE(w->PageControl1->TabVisible(w->TabSheet4));
    EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheet4);
    EXPECT_TRUE(w->PollList.Snapshot().isEmpty());
    EXPECT_EQ(w->ComboBox6->Text(), "256QAM");
    EXPECT_EQ(w->Edit4->Text(), "6000");
    EXPECT_EQ(w->Label25->text(), "36000 KHz");
    EXPECT_EQ(w->ComboBox7->Text(), "SDI");
    EXPECT_EQ(w->Edit2->Text(), "474");
    EXPECT_EQ(w->Label23->text(), "7 db");
    EXPECT_EQ(w->Label18->text(), "8");
    // Later completions change neither the count nor the log.
    const int lines = int(logTexts().size());
    w->WalkReply("0108000001080000", w->OutstandingCount, w->PollReplyCount);
    EXPECT_EQ(w->OutstandingCount, -1);
    EXPECT_EQ(int(logTexts().size()), lines);

    // 3000 passes the toolbar's write but not the sheet's own Save.
    fixtures::TypeInto(w->Edit4, "3000", w->Edit2);
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("请输入正确的整数 ！")});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
        EXPECT_EQ(w->Edit4->Text(), "6875");
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    w->Edit4->SetText("3000");
    device.clearReceived();
    w->WriteConfig();
    EXPECT_EQ(w->OutstandingCount, 1);
    // Any reply completes it (here the completion counts once more: -1).
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0; }));
    EXPECT_EQ(receivedHex(), "0101000F03FF000B" "0100" "0BB8" "8CA0" "0A" "073B90" "46");
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("保存成功!"));
}

TEST_F(QamOneWindow, AWrongModelIsToldDisconnectedAndHidden) {
    fake.with([](FakeQamOne::State& s) {
        s.category = 0;
        s.model = 0;
    });
    ScriptedDialogs boxes;
    w = load<TFormQAM_One>(5, 1);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return boxes.count() > 0; }));
    EXPECT_EQ(boxes.last().text, "The current hardware version of the device is not paired to add the device, other "
                                 "products directory!This device model is UnKnow  !");
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
}

// A modulator that is switched off when its window is first shown: its
// read waits, the link is tried every 5 s and its failure logged once; the
// read goes out once when the device is back.
TEST_F(QamOneWindow, ASwitchedOffModulatorIsTriedEveryFiveSecondsAndLoggedOnce) {
    const QString failed = "Connection  failed!";
    dat.write(2);
    dat.writeDevices({"Dev|" + device.address() + "|8192|5|1"});
    form = std::make_unique<TFormMain>();
    form->show();
    QApplication::setActiveWindow(form.get());
    record = Glob->Devices.at(0);
    w = dynamic_cast<TFormQAM_One*>(record->DeviceForm);
    ASSERT_NE(w, nullptr);
    channel = record->SendThread;
    // The program's channel tried at the start; from here on the test's clock.
    ASSERT_TRUE(plat::pumpUntil([&] { return logTexts().contains(failed); }, 3000));
    channel->BeginStepping();
    clock.drive(*channel);
    channel->Resume();
    ASSERT_TRUE(ChannelClock::asleep(*channel));
    const int tried = channel->ConnectAttempts;

    showByTreeClick();
    ASSERT_EQ(w->CommandQueue.Count(), kFirstRead.size());
    long long at = 0;
    while (at < 15000) {
        at += TSendThread::TurnMs;
        ASSERT_TRUE(clock.moveTo(*channel, at));
    }
    EXPECT_EQ(channel->ConnectAttempts - tried, 3);
    EXPECT_EQ(logTexts().count(failed), 1);
    EXPECT_EQ(w->CommandQueue.Snapshot(), kFirstRead);

    device.start();
    while (device.connectionCount() == 0 && at < 20000) {
        at += TSendThread::TurnMs;
        ASSERT_TRUE(clock.moveTo(*channel, at));
    }
    ASSERT_TRUE(plat::pumpUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }, 5000));
    EXPECT_TRUE(receivedHex().startsWith(kFirstRead.join(QString()))) << receivedHex().toStdString();
    EXPECT_EQ(receivedHex().count("010200028024"), 1);
    EXPECT_EQ(logTexts().count(failed), 1);
    EXPECT_EQ(w->Edit3->Text(), "474");
}

TEST_F(QamOneWindow, VersionsAndEditRules) {
    open();
    struct Version {
        const char* bytes;
        const char* label;
    };
    for (const Version& v : {Version{"01020304", "1.02.3.04"}, Version{"0A000000", "1.02.3.04"},
                             Version{"02100105", "2.10.1.05"}}) {
        w->WalkReply(QStringLiteral("01030008FFF00004") + v.bytes, w->OutstandingCount, w->PollReplyCount);
        EXPECT_EQ(w->Label79->text(), v.label) << v.bytes;
    }
    struct Entry {
        plat::TEdit* edit;
        const char* text;
        const char* after; // the text the edit holds then
        bool refused;
    };
    for (const Entry& e : {Entry{w->Edit3, "47", "500", true}, Entry{w->Edit3, "881", "500", true},
                           Entry{w->Edit3, "880", "880", false}, Entry{w->Edit1, "2499", "6875", true},
                           Entry{w->Edit1, "7000", "7000", false}, Entry{w->Edit1, "", "6875", true}}) {
        ScriptedDialogs boxes;
        fixtures::TypeInto(e.edit, e.text);
        EXPECT_EQ(boxes.count(), e.refused ? 1u : 0u) << e.text;
        EXPECT_EQ(e.edit->Text(), e.after) << e.text;
    }
    // Digits only.
    w->Edit3->SetText("");
    w->Edit3->setFocus();
    QTest::keyClicks(w->Edit3, "4a7.4");
    EXPECT_EQ(w->Edit3->Text(), "474");
}
