// The encoder windows' IP output: the basic board's page and the IPTV
// board's embedded Tsgate window with its "Send".
#include "EncoderWindowFixture.h"

using devmgrtest::EncoderWindow;
using testsupport::ScriptedDialogs;

namespace {
class EncoderIpOutput : public EncoderWindow {
protected:
    // The user opens the IP output page: the embedded library's window.
    QWidget* openIpPage() {
        w->PageControl1->show();
        QTabBar* tabs = w->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet5)).center());
        return w->TabSheet5->findChild<QWidget*>(QStringLiteral("TS_Main"));
    }
};
} // namespace

namespace {

template <class T = QWidget>
T* child(QWidget* in, const char* name) {
    auto* c = in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void clickItem(QTreeWidget* tree, int row) {
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// The user types 192.168.7.77 into the four fields of an address edit.
void typeAddress(QWidget* edit) {
    const QList<QLineEdit*> fields = edit->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 4);
    const char* octets[4] = {"192", "168", "7", "77"};
    for (int i = 0; i < 4; ++i) {
        fields[i]->setFocus(Qt::OtherFocusReason);
        fields[i]->selectAll();
        QTest::keyClicks(fields[i], octets[i]);
    }
}

QByteArray bytesOf(const QString& hex) {
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

TEST_P(EncoderIpOutput, IptvBoardEmbedsTsgateAndItsSendCarriesTheOutputsPats) {
    ASSERT_TRUE(open(0x15));
    const QStringList frames = fake->frames();
    const int edition = int(frames.indexOf("0102000209A6"));
    ASSERT_GE(edition, 0);
    EXPECT_EQ(frames.at(edition + 1), "0102000409F20000");
    // One more acknowledgement counted for the IP output's read.
    EXPECT_EQ(countLog(tr("参数读取完成!", "Read Complete!")), 1);
    EXPECT_EQ(countLog(tr("读取通道参数...", "Read Channel Programs.")), 1);
    QWidget* tsgate = w->TabSheet5->findChild<QWidget*>(QStringLiteral("TS_Main"));
    ASSERT_NE(tsgate, nullptr);
    EXPECT_TRUE(w->Button17->isHidden());
    EXPECT_TRUE(w->IPEdit1->isHidden());

    // The user opens the page: the channels go to the library's program list.
    w->PageControl1->show();
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet5)).center());
    ASSERT_EQ(w->PageControl1->ActivePage(), w->TabSheet5);
    EXPECT_TRUE(tsgate->isVisible());
    EXPECT_EQ(child<QLineEdit>(tsgate, "MaskEdit2")->text(), "10-11-12-13-14-15");
    auto* programs = child<QTreeWidget>(tsgate, "ChanelList");
    ASSERT_EQ(programs->topLevelItemCount(), 4);
    EXPECT_EQ(programs->topLevelItem(0)->text(0), tr("通道1", "Channel 1"));

    // Output 1 takes channel 1 and a destination, then "Send".
    clickItem(child<QTreeWidget>(tsgate, "SelectList"), 0);
    clickItem(programs, 0);
    QTest::keyClick(programs, Qt::Key_Space);
    EXPECT_EQ(programs->topLevelItemCount() ? child<QTreeWidget>(tsgate, "PIDList")->topLevelItemCount() : 0, 4);
    typeAddress(child(tsgate, "IPEdit2"));
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(child<QAbstractButton>(tsgate, "Button3"), Qt::LeftButton);
    EXPECT_EQ(w->PendingAcks, 2);
    ASSERT_TRUE(drain());
    const QStringList sets = fake->sets();
    ASSERT_EQ(sets.size(), 2);
    const QByteArray a = bytesOf(sets[0]);
    ASSERT_EQ(a.size(), 4 + 1320);
    EXPECT_EQ(a.left(4), QByteArray::fromHex("01010528"));
    EXPECT_EQ(a.mid(4 + 6, 4), QByteArray::fromHex("C0A8074D"));
    const QByteArray b = bytesOf(sets[1]);
    ASSERT_EQ(b.size(), 4 + 1320);
    EXPECT_EQ(b.left(8), QByteArray::fromHex("0101052809F30524"));
    const QByteArray first = b.mid(8, 188);
    const int length = ((uint8_t(first[6]) & 0x0F) << 8) | uint8_t(first[7]);
    const auto pat = fixtures::DecodePat(
        {std::vector<uint8_t>(first.constData() + 5, first.constData() + 5 + 3 + length)});
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{1, 0x0100}}));
    const QByteArray null = QByteArray::fromHex("471FFF10") + QByteArray(184, char(0xFF));
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(b.mid(8 + 188 * i, 188), null) << i;
    const QStringList log = logTexts();
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{tr("TS_IP参数设置...", "TS_IP Parameters..."), tr("保存成功!", "Save Success!")}));

    // While the IP page is shown the TS output rate stops at 90000.
    fixtures::TypeInto(w->Edit15, "95000", w->Edit9);
    fake->clearFrames();
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(fake->sets()[0].mid(16, 8), "00015F90");
    EXPECT_EQ(w->Edit15->Text(), "90000");
}

TEST_P(EncoderIpOutput, SaveAllWithTheIpOutputAndItsSendRefusals) {
    ASSERT_TRUE(open(0x15));
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    deviceSends(0xFFF0, version + char(0x12));
    ASSERT_TRUE(drain());
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    const QStringList sets = fake->sets();
    ASSERT_EQ(sets.size(), 14);
    EXPECT_TRUE(sets[0].contains("099000020001"));
    EXPECT_TRUE(sets[1].contains("099100020002"));
    EXPECT_TRUE(sets[2].startsWith("0101001009A1"));
    EXPECT_TRUE(sets[3].startsWith("0101052809F20524"));
    EXPECT_TRUE(sets[4].startsWith("0101040409D50400"));
    EXPECT_EQ(countLog(tr("保存成功!", "Save Success!")), 5);
    EXPECT_EQ(w->WriteStep, -1);

    // A busy window refuses the library's "Send".
    QWidget* tsgate = w->TabSheet5->findChild<QWidget*>(QStringLiteral("TS_Main"));
    ASSERT_NE(tsgate, nullptr);
    w->PendingAcks = 1;
    {
        ScriptedDialogs boxes;
        TEncoderForm::IpOutputSendHandler();
        EXPECT_EQ(boxes.texts(), QStringList{tr("有其它操作正在进行，请稍后。。。",
                                                "Other Operation is in Progress, Please hold on...")});
    }
    w->PendingAcks = -1;
    // A PAT that needs two packets is left out alone: one box names its
    // output, which gets a null packet, and both commands go.
    std::vector<TPatInfo> pats(60);
    std::vector<TPmtInfo> pmts(60);
    for (int i = 0; i < 60; ++i) {
        PsiSet16(pats[size_t(i)].program_number, uint16_t(0x100 + i));
        PsiSet16(pats[size_t(i)].pid, 0x0100);
        PsiSet16(pmts[size_t(i)].pcr_pid, 0x0104);
        w->OutputPatList.push_back(&pats[size_t(i)]);
        w->OutputPmtList.push_back(&pmts[size_t(i)]);
    }
    QByteArray block = QByteArray::fromHex("09F20524") + fake->param(0x09F2);
    block[6 + 12] = 2;
    block[6 + 13] = 0x01;
    block[6 + 14] = 0x00;
    block[6 + 15] = 0x01;
    block[6 + 16] = 0x04;
    GetPar(w->DeviceKey(), reinterpret_cast<const uint8_t*>(block.constData()));
    fake->clearFrames();
    {
        ScriptedDialogs boxes;
        TEncoderForm::IpOutputSendHandler();
        EXPECT_EQ(boxes.texts(), QStringList{tr("IP输出1的PAT超过一个包，未发送。",
                                                "The PAT of IP output 1 needs more than one packet; it was not sent.")});
    }
    EXPECT_EQ(w->PendingAcks, 2);
    ASSERT_TRUE(drain());
    const QStringList sent = fake->sets();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith("0101052809F20524"));
    ASSERT_TRUE(sent[1].startsWith("0101052809F30524"));
    const QString nullPacket = "471FFF10" + QString(368, 'F');
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sent[1].mid(16 + 376 * i, 376), nullPacket) << i;
    w->OutputPatList.clear();
    w->OutputPmtList.clear();
    // With the overview's node selected, "Send" reaches no window.
    form->ListTreeView->SetSelected(record->Node->Parent());
    TEncoderForm::IpOutputSendHandler();
    EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());
}

// The output's TS id came short: the library's "Send" sends the IPTV block
// alone, naming the TS id; the outputs' PATs, which carry it, go once it is
// typed.
TEST_P(EncoderIpOutput, TheIptvPatsWaitForATsIdTheDeviceSentWhole) {
    ASSERT_TRUE(open(0x15));
    ASSERT_TRUE(drain());
    deviceSends(0x09A2, QByteArray::fromHex("02"));
    fake->clearFrames();
    {
        ScriptedDialogs boxes;
        TEncoderForm::IpOutputSendHandler();
        EXPECT_EQ(boxes.texts(), QStringList{tr("以下参数未从设备完整读取，未发送：",
                                                "Not read whole from the device, left out: ") +
                                             "09A2"});
    }
    ASSERT_TRUE(drain());
    QStringList sent = fake->sets();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith("0101052809F20524"));
    w->PageControl1->SetActivePage(w->TabSheet2);
    fixtures::TypeInto(w->Edit9, "123", w->Edit10);
    fake->clearFrames();
    ScriptedDialogs none;
    TEncoderForm::IpOutputSendHandler();
    ASSERT_TRUE(drain());
    EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
    sent = fake->sets();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1].startsWith("0101052809F30524"));
}

// The IPTV block came short: the library's "Send" leaves it out, naming it,
// until the user has changed something in the library's window; then the
// block goes with what the user typed.
// The IPTV block came short, so the library's window shows none of it: its
// "Send" leaves the block out, naming it, until the user has changed
// something in that window; then the send goes on to its own checks.
TEST_P(EncoderIpOutput, AnIptvBlockThatCameShortIsLeftOutUntilTheUserEditsIt) {
    ASSERT_TRUE(open(0x15, [](FakeEncoder& f) { f.setParam(0x09F2, f.param(0x09F2).left(1310)); }));
    QWidget* tsgate = openIpPage();
    ASSERT_NE(tsgate, nullptr);
    auto* send = child<QAbstractButton>(tsgate, "Button3");
    const auto sendClicked = [&] {
        fake->clearFrames();
        ScriptedDialogs boxes;
        QTest::mouseClick(send, Qt::LeftButton);
        EXPECT_TRUE(drain());
        EXPECT_TRUE(fake->sets().isEmpty());
        return boxes.texts();
    };
    EXPECT_EQ(sendClicked(), QStringList{tr("以下参数未从设备完整读取，未发送：09F2",
                                            "Not read whole from the device, left out: 09F2")});

    // The board gets an address of the user's; the source MAC the window
    // holds is still none.
    typeAddress(child(tsgate, "IPEdit1"));
    EXPECT_EQ(sendClicked(), QStringList{tr("MAC地址不能全部为0！", "MAC Address Can Not Set All 0 !")});
}

TEST_P(EncoderIpOutput, BasicIpBoardReadFirstAndItsMacCheck) {
    ASSERT_TRUE(open(0x05));
    const QStringList frames = fake->frames();
    const int edition = int(frames.indexOf("0102000209A6"));
    ASSERT_GE(edition, 0);
    EXPECT_EQ(frames.at(edition + 1), "0102000409F00000");
    EXPECT_TRUE(w->PageControl1->TabVisible(w->TabSheet5));
    EXPECT_EQ(w->Edit30->Text(), "5000");
    EXPECT_EQ(w->MaskEdit2->Text(), "01-02-03-04-05-0A");
    w->PageControl1->SetActivePage(w->TabSheet5);
    w->MaskEdit1->SetText("00-00-00-00-00-00");
    fake->clearFrames();
    ScriptedDialogs boxes;
    QTest::mouseClick(w->Button17, Qt::LeftButton);
    ASSERT_TRUE(drain());
    if (h264()) {
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(fake->sets(), QStringList{"0101002009F0001EC0A80164C0A80102C0A80101FFFFFF001388"
                                            "00000000000001020304050A"});
    } else {
        EXPECT_EQ(boxes.texts(), QStringList{tr("MAC地址不能全部为0！", "MAC Address Can Not Set All 0 !")});
        EXPECT_TRUE(fake->sets().isEmpty());
    }
    // A port the item cannot hold is refused before anything goes.
    fixtures::TypeInto(w->Edit30, "70000", w->Edit9);
    boxes.clear();
    fake->clearFrames();
    QTest::mouseClick(w->Button17, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{tr("请输入正确的整数 ！", "Please enter the correct integer !")});
    EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());
    // A port that is no number fails in its conversion: the program's
    // error box, nothing queued.
    w->MaskEdit1->SetText("00-11-22-33-44-55");
    w->Edit9->setFocus(Qt::OtherFocusReason);
    w->Edit30->SetText("50a0");
    boxes.clear();
    QTest::mouseClick(w->Button17, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"'50a0' is not a valid integer value"});
    EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());
    // The "$" form the port check takes goes as its value.
    fixtures::TypeInto(w->Edit30, "$BB8", w->Edit9);
    boxes.clear();
    fake->clearFrames();
    QTest::mouseClick(w->Button17, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_EQ(fake->sets().size(), 1);
    EXPECT_EQ(fake->sets()[0].mid(16 + 32, 4), "0BB8");
}

// Open flags the box cannot show (neither 0 nor 1) go back as the device
// sent them while the operator only selects outputs; a click on the box
// stores what it then shows.
TEST_P(EncoderIpOutput, AnOpenFlagGoesAsTheDeviceSentItUntilTheBoxIsClicked) {
    struct Row {
        uint8_t flag;
        bool clicked;
        uint8_t sent;
    };
    // Outputs 1..6 hold these flags; the box of the first four is clicked
    // in the second send.
    const std::vector<uint8_t> flags{0x00, 0x01, 0x02, 0xFF, 0x02, 0xFF};
    const std::vector<Row> rows{{0x00, false, 0x00}, {0x01, false, 0x01}, {0x02, false, 0x02},
                                {0xFF, false, 0xFF}, {0x00, true, 0x01},  {0x01, true, 0x00},
                                {0x02, true, 0x01},  {0xFF, true, 0x01}};
    ASSERT_TRUE(open(0x15, [&](FakeEncoder& f) {
        QByteArray data = f.param(0x09F2);
        for (int i = 0; i < 6; ++i)
            data[1280 + i] = char(flags[size_t(i)]);
        f.setParam(0x09F2, data);
    }));
    QWidget* tsgate = openIpPage();
    ASSERT_NE(tsgate, nullptr);
    auto* outputs = child<QTreeWidget>(tsgate, "SelectList");
    auto* box = child<QAbstractButton>(tsgate, "CheckBox1");
    const auto sentFlags = [&] {
        fake->clearFrames();
        ScriptedDialogs none;
        QTest::mouseClick(child<QAbstractButton>(tsgate, "Button3"), Qt::LeftButton);
        EXPECT_TRUE(drain());
        const QStringList sets = fake->sets();
        EXPECT_FALSE(sets.isEmpty());
        const QByteArray frame = sets.isEmpty() ? QByteArray() : bytesOf(sets[0]);
        EXPECT_EQ(frame.left(8), QByteArray::fromHex("0101052809F20524"));
        return frame.mid(4 + 1284, 6);
    };
    for (bool clicking : {false, true}) {
        SCOPED_TRACE(clicking ? "boxes clicked" : "outputs selected");
        for (int i = 0; i < 6; ++i) {
            clickItem(outputs, i);
            EXPECT_EQ(child<QLabel>(tsgate, "Label2")->text(), flags[size_t(i)] == 1 ? "ON" : "OFF") << i;
            if (clicking && i < 4)
                QTest::mouseClick(box, Qt::LeftButton);
        }
        clickItem(outputs, 0);
        const QByteArray sent = sentFlags();
        ASSERT_EQ(sent.size(), 6);
        for (int i = 0; i < 4; ++i) {
            const Row& row = rows[size_t(i + (clicking ? 4 : 0))];
            ASSERT_EQ(row.flag, flags[size_t(i)]);
            EXPECT_EQ(uint8_t(sent[i]), row.sent) << "output " << i + 1;
        }
        for (int i = 4; i < 6; ++i)
            EXPECT_EQ(uint8_t(sent[i]), flags[size_t(i)]) << "output " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, EncoderIpOutput, devmgrtest::kEncoderCases, devmgrtest::caseName);
