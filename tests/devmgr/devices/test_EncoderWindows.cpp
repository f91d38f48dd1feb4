// The encoder windows: the read at the first show, a channel and the TS
// parameters sent, refusals, status, version and the write-all.
#include "EncoderWindowFixture.h"

using devmgrtest::EncoderWindow;
using testsupport::ScriptedDialogs;

// The window reads the device by itself when first shown, so `open` is enough to start the
// exchange that the test then looks back on. The frames are compared from the front, since others
// may follow the 58.
TEST_P(EncoderWindow, FirstShowReadsEverythingOnceAndShowsTheDevicesValues) {
    ASSERT_TRUE(open(0x01));
    const QStringList reads = enc::ReadAllCommands(w->Model);
    ASSERT_GE(fake->frames().size(), 58);
    EXPECT_EQ(fake->frames().mid(0, 58), reads);
    const QString done = tr("参数读取完成!", "Read Complete!");
    const QString channels = tr("读取通道参数...", "Read Channel Programs.");
    EXPECT_EQ(countLog(done), 1);
    EXPECT_EQ(countLog(channels), 1);
    // The line about the programs must come directly after the one that ends the parameters: the
    // same exchange goes on into the program read, and nothing may be logged between the two.
    EXPECT_EQ(logTexts().indexOf(channels), logTexts().indexOf(done) + 1);
    // The read's own text comes first, not a program read's progress.
    const QString reading = tr("参数读取中...", "Reading Parameter ...");
    EXPECT_EQ(countLog(reading), 1);
    EXPECT_LT(logTexts().indexOf(reading), logTexts().indexOf(done));
    // A placeholder left in the log would mean a progress text was written without its number.
    EXPECT_FALSE(logTexts().join('\n').contains("%d"));
    // -1 means that no count of replies is running; a lost link sets the same value.
    EXPECT_EQ(w->PendingAcks, -1);
    const QString version = h264() ? "1.01.5.14" : "2.01.5.14";
    EXPECT_EQ(w->Label79->text(), version);
    EXPECT_EQ(form->Label8->text(), version);
    EXPECT_TRUE(w->TSTreeView->isEnabled());
    // Channels are selected by index, so 1 is the second channel, with program 2 and PMT PID 0200.
    selectChannel(1);
    EXPECT_EQ(w->Edit1->Text(), "5000");
    EXPECT_EQ(w->Edit2->Text(), "0200");
    EXPECT_EQ(w->Edit8->Text(), "2");
    EXPECT_EQ(w->ComboBox1->Text(), h264() ? "112" : "160");
    EXPECT_EQ(w->Label41->text(), "PAL");
    EXPECT_EQ(w->Label10->text(), "CVBS");
    EXPECT_TRUE(w->Edit1->isEnabled());
    EXPECT_EQ(w->Edit15->Text(), "38014");
    EXPECT_EQ(w->Label24->text(), "38014");
    EXPECT_EQ(w->TsOutputRoot->Text(), tr("TS流输出  38.014/Mbps", "TS Out  38.014/Mbps"));
    EXPECT_EQ(w->TsInputRoot->Text(), tr("TS流输入  12.5/Mbps", "TS Input  12.5/Mbps"));
    // Read again: the same list, counted again.
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(fake->frames().mid(0, 58), reads);
    // The log is not cleared between the reads as the frames are, so the second read brings the
    // count to 2.
    EXPECT_EQ(countLog(done), 2) << logTexts().join(" | ").toStdString();
}

// Typing alone does not send anything: leaving the field takes the value into the channel's
// record, and Button8 builds the command from it. Hence the Tab before the click, here and for the
// PID below.
TEST_P(EncoderWindow, AChannelTypedAndSentArrivesByteForByte) {
    ASSERT_TRUE(open(0x01));
    selectChannel(1);
    fixtures::TypeInto(w->Edit1, "9000");
    QTest::keyClick(w->Edit1, Qt::Key_Tab);
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(drain());
    const QString picture = h264() ? "09710003" "8A7B80" : "0981000C" "020001026091890000000000";
    // The items end in 1 because the second channel has index 1, while its program number is 2.
    // The typed 9000 is 2328 in hex. The frame lengths differ by the picture item: 16 bytes for
    // MPEG-2 and 7 for H.264, 69 - 60 = 9.
    const QString expected = QString(h264() ? "0101003C" : "01010045") + "0901000100" "091100040000" "2328" "09210001" +
                             (h264() ? "02" : "04") + "093100020200" "094100020202" "095100020203" "096100020204" +
                             picture + "09AC00010F" "099100020002";
    // The PSI upload goes with it: PID map, seven blocks, table, bitmap.
    ASSERT_EQ(fake->sets().size(), 11);
    // The channel's own command goes first; the ten sets of the upload follow it, 1 + 1 + 7 + 1 +
    // 1 = 11 in all.
    EXPECT_EQ(fake->sets().first(), expected);
    const QStringList log = logTexts();
    const int sending = int(log.indexOf(tr("正在发送 通道2 配置...", "Sending Channel 2 Config...")));
    ASSERT_GE(sending, 0);
    EXPECT_EQ(log.at(sending + 1), tr("复用信息参数...", "Multiplexing Parameters..."));
    // One success line closes the channel and the upload together, so it stands two lines after
    // the first text and not between them.
    EXPECT_EQ(log.indexOf(tr("保存成功!", "Save Success!"), sending), sending + 2);

    // A PID typed into Edit2 goes the same way.
    fixtures::TypeInto(w->Edit2, "250");
    QTest::keyClick(w->Edit2, Qt::Key_Tab);
    // PID fields are hex without a prefix, and leaving one fills it up to four digits.
    EXPECT_EQ(w->Edit2->Text(), "0250");
    fake->clearFrames();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(fake->sets().size(), 11);
    EXPECT_TRUE(fake->sets()[0].contains("093100020250"));
    EXPECT_EQ(fake->param(0x0931), QByteArray::fromHex("0250"));
}

// The TS parameters are sent the way a channel is: one command of their own, then the ten sets of
// the PSI upload, with a single success line at the end.
TEST_P(EncoderWindow, TsParametersSaveAndTheIpPageLimit) {
    ASSERT_TRUE(open(0x01));
    w->PageControl1->SetActivePage(w->TabSheet2);
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(fake->sets().size(), 11);
    EXPECT_EQ(fake->sets().first(), "0101001009A100040000947E09A20002000109A300020000");
    const QStringList log = logTexts();
    // The last match is taken, since the log still holds what was written before this save.
    const int saving = int(log.lastIndexOf(tr("参数设置...", "Parameter Settings...")));
    ASSERT_GE(saving, 0);
    EXPECT_EQ(log.at(saving + 1), tr("复用信息参数...", "Multiplexing Parameters..."));
    EXPECT_EQ(log.at(saving + 2), tr("保存成功!", "Save Success!"));
    // Hidden IP page: 95000 goes as it is.
    fixtures::TypeInto(w->Edit15, "95000", w->Edit9);
    fake->clearFrames();
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    // Digits 16 to 23 are the rate: four digits each of type, length, item id and item length come
    // before it. 95000 is 17318 in hex.
    EXPECT_EQ(fake->sets()[0].mid(16, 8), "00017318");
    // The "$" form the rate check takes goes as its value.
    fixtures::TypeInto(w->Edit15, "$9470", w->Edit9);
    fake->clearFrames();
    QTest::mouseClick(w->Button14, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_FALSE(fake->sets().isEmpty());
    // "$" marks a hex number, so $9470 is sent as 38000 and its digits appear unchanged in the
    // frame.
    EXPECT_EQ(fake->sets()[0].mid(16, 8), "00009470");
}

// Two kinds of refusal are told apart: a value the rules reject puts a usable value back, except
// for the program number out of range, and text that is no number at all raises the conversion's
// message and stays as padded. Neither changes the channel's record.
TEST_P(EncoderWindow, RefusedValuesShowTheBoxAndTheStoredValue) {
    ASSERT_TRUE(open(0x01));
    selectChannel(1);
    // One entry: what is typed where, the box expected in each language, and what the field shows
    // afterwards. An empty text means the value is taken without a box.
    struct Refusal {
        plat::TEdit* edit;
        const char* typed;
        const char* zh;
        const char* en; // "" when taken
        const char* shown;
    };
    const bool mpeg2 = !h264();
    // The rows run in order in one window and build on each other. "20" has to come after the
    // other Edit2 rows: it is stored, and a later refusal would bring back 0020 instead of 0200. A
    // refused rate shows 8000, even after 16000 was taken.
    const Refusal cases[] = {
        {w->Edit1, "16000", mpeg2 ? "请输入正确的整数 ！" : "", mpeg2 ? "Please enter the correct integer !" : "",
         mpeg2 ? "8000" : "16000"},
        {w->Edit1, "300", "请输入正确的整数 ！", "Please enter the correct integer !", "8000"},
        {w->Edit2, "1FFF", "请输入正确的Pid！", "Please enter the correct Pid!", "0200"},
        // No hex number: the conversion fails, the application's box.
        {w->Edit2, "-", "'$000-' is not a valid integer value", "'$000-' is not a valid integer value", "000-"},
        {w->Edit3, "+20", "'$0+20' is not a valid integer value", "'$0+20' is not a valid integer value", "0+20"},
        {w->Edit2, "102", "您输入的Pid已经重复！", "Pid you entered has been repeated!", "0200"},
        {w->Edit2, "", "请输入正确的Pid！", "Please enter the correct Pid!", "0200"},
        {w->Edit2, "20", "", "", "0020"},
        {w->Edit8, "1", "您输入的节目号已经重复！", "Program No you entered has been repeated!", "2"},
        // Out of range: the text stays, and so does the focus.
        {w->Edit8, "70000", "请输入正确的整数 ！", "Please enter the correct integer !", "70000"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedDialogs boxes;
        // The third argument is where the focus goes next; leaving the field is what starts its
        // check.
        fixtures::TypeInto(c.edit, c.typed, w->ComboBox2);
        const QString text = chinese() ? QString::fromUtf8(c.zh) : QString::fromUtf8(c.en);
        if (text.isEmpty()) {
            EXPECT_EQ(boxes.count(), 0u);
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{text});
            // A failed EXPECT does not end the test, so the icon is read only when there was a
            // box.
            if (boxes.count()) {
                EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            }
        }
        EXPECT_EQ(c.edit->Text(), c.shown);
    }
    // The row before left 70000 in the field and the focus with it. A valid number must be typed
    // before another field can be used.
    fixtures::TypeInto(w->Edit8, "2", w->ComboBox2);
    // The records after all the rows: "+20" left the PCR PID at 0204, and of the PMT PIDs typed
    // only 20 was stored.
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::PcrPid, 2), 0x0204u);
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::PmtPid, 2), 0x0020u);
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::ProgramNumber, 2), 2u);
    // Leaving the rate once more stores the 8000 it shows.
    fixtures::TypeInto(w->Edit1, "8000", w->ComboBox2);
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::VideoRate, 4), 8000u);
    // The "$" form the integer check takes is stored as its value.
    ScriptedDialogs none;
    fixtures::TypeInto(w->Edit1, "$2000", w->ComboBox2);
    // $2000 is 8192, within the rate's range for both models, so the value shows that the text was
    // read as hex and not as 2000.
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::VideoRate, 4), 0x2000u);
    fixtures::TypeInto(w->Edit8, "$10", w->ComboBox2);
    EXPECT_EQ(enc::Get(w->ChannelParams[1], enc::rec::ProgramNumber, 2), 0x10u);
    EXPECT_EQ(none.count(), 0u);
}

// The device reports these items unasked. Rate and alarm arrive separately, so the tile must put
// its text together from the latest of both, whichever came last.
TEST_P(EncoderWindow, StatusOnTheTileAndTheTreeAndThePidMap) {
    // A full PID map of 1024 bytes with FF in the unused rows. The two pairs written into it give
    // one row in the list, 0021 to 0100.
    QByteArray map(1024, char(0xFF));
    map.replace(0, 8, QByteArray::fromHex("A021A10000210100"));
    ASSERT_TRUE(open(0x01));
    deviceSends(0x09AB, QByteArray::fromHex("0000947E"));
    EXPECT_EQ(record->StateTile->StatusText, tr("38.014/Mbps  状态正常", "38.014/Mbps  Status:Normal"));
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);
    deviceSends(0x09AA, QByteArray::fromHex("01"));
    // The alarm replaces only the state part of the text; the rate received before it, 947E =
    // 38014, stays.
    EXPECT_EQ(record->StateTile->StatusText, tr("38.014/Mbps  TS 码流溢出!", "38.014/Mbps  TS Stream Overflow "));
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
    EXPECT_EQ(w->TsOutputRoot->Text(), tr("TS流输出  38.014/Mbps", "TS Out  38.014/Mbps"));
    // Shown on the overview, the red tile blinks.
    form->ShowOverview();
    plat::processMessages();
    // Draws the tile at once instead of at some later turn of the event loop, so the timer can be
    // checked on the next line.
    record->StateTile->repaint();
    EXPECT_TRUE(record->StateTile->Timer1.Enabled());
    deviceSends(0x09AA, QByteArray::fromHex("03"));
    // Another alarm value than 01 keeps the alarm colour as well.
    EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
    // The H.264 encoder's rate is signed.
    deviceSends(0x09AB, QByteArray::fromHex("FFFFFFFE"));
    // The same four bytes read in two ways: signed they are -2, unsigned 2^32 - 2 = 4294967294.
    EXPECT_EQ(w->Label24->text(), h264() ? "-2" : "4294967294");
    deviceSends(0x09D5, map);
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    EXPECT_EQ(w->ListView1->Items[0]->Caption(), "0021");
    EXPECT_EQ(w->ListView1->Items[0]->SubItems[0], "0100");
}

// Replies still awaited will not come once the link is gone, so the window has to give up its
// counts and lock its controls, and a new login has to unlock them.
TEST_P(EncoderWindow, ALostLinkStopsTheCountsAndANewLoginAsksForTheEdition) {
    ASSERT_TRUE(open(0x01));
    // Set by hand to look like an exchange with three replies outstanding.
    w->PendingAcks = 3;
    device.dropConnections();
    // The window learns of the loss through the event loop, so the test has to turn it until the
    // count falls to -1.
    ASSERT_TRUE(turnUntil([&] { return w->PendingAcks == -1; }));
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_FALSE(w->TSTreeView->isEnabled());
    EXPECT_FALSE(w->ChanelList->isEnabled());
    EXPECT_FALSE(w->Button15->isEnabled());
    EXPECT_EQ(logTexts().last(), tr("连接中断！", "Connection  failed!"));
    fake->clearFrames();
    form->ToolButton6Click();
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    ASSERT_TRUE(drain());
    EXPECT_TRUE(w->ChanelList->isEnabled());
    const QStringList asked = h264() ? QStringList{"0102000209A6", "0102000209A4"} : QStringList{"0102000209A6"};
    // Only the start is compared, as more may follow. The read of everything begins with FFF0, so
    // these frames also show that a new login does not start with it.
    EXPECT_EQ(fake->frames().mid(0, asked.size()), asked);
}

// The last version byte gives the channel count: 12 means two, 14 four. Going down is done in the
// open window by removing nodes; going up is not, so the flag is set and the form closes.
TEST_P(EncoderWindow, VersionRemovesChannelsAndAskesForARestartForMore) {
    ASSERT_TRUE(open(0x01));
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    deviceSends(0xFFF0, version + char(0x12));
    EXPECT_EQ(w->ChannelCount, 2);
    EXPECT_EQ(w->ChanelList->Items.GetFirstNode()->getNextSibling()->getNextSibling(), nullptr);
    // Pointers to removed nodes are cleared in both trees, so code that walks the four channels
    // must expect null here.
    EXPECT_EQ(w->ChannelNodes[2], nullptr);
    EXPECT_EQ(w->TsChannelNodes[3], nullptr);
    EXPECT_EQ(RestartFlag, 0);
    EXPECT_TRUE(form->isVisible());
    deviceSends(0xFFF0, version + char(0x14));
    EXPECT_EQ(RestartFlag, 1);
    EXPECT_FALSE(form->isVisible());
    // The flag is global and outlives the window; left at 1 it would reach the tests that follow.
    RestartFlag = 0;
}

TEST_P(EncoderWindow, AnUnknownChannelCountKeepsTheChannelsAndALaterCountRestarts) {
    ASSERT_TRUE(open(0x01));
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    // 20 is not one of the known counts 11 to 14, so the count becomes 0. That means unknown, not
    // none: the four nodes stay.
    deviceSends(0xFFF0, version + char(0x20));
    EXPECT_EQ(w->ChannelCount, 0);
    EXPECT_NE(w->ChannelNodes[3], nullptr);
    EXPECT_EQ(RestartFlag, 0);
    EXPECT_TRUE(form->isVisible());
    // Even a count the window still shows asks for the program to start again.
    deviceSends(0xFFF0, version + char(0x12));
    // The stored count is 0, so 2 is a rise, although four channels are on show.
    EXPECT_EQ(RestartFlag, 1);
    EXPECT_EQ(w->ChannelCount, 2);
    EXPECT_FALSE(form->isVisible());
    RestartFlag = 0;
}

// The two channels, the TS parameters and the PSI upload go one after the other, each step
// starting when the one before is finished: 2 + 1 + 10 = 13 sets.
TEST_P(EncoderWindow, SaveAllConfigurationSendsStepByStep) {
    ASSERT_TRUE(open(0x01));
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    deviceSends(0xFFF0, version + char(0x12));
    // Whatever the version reply set off must be over before the frames are cleared, or it would
    // be counted with the save.
    ASSERT_TRUE(drain());
    fake->clearFrames();
    ScriptedDialogs none;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    const QStringList sets = fake->sets();
    ASSERT_EQ(sets.size(), 13);
    EXPECT_TRUE(sets[0].contains("099000020001"));
    EXPECT_TRUE(sets[1].contains("099100020002"));
    EXPECT_TRUE(sets[2].startsWith("0101001009A1"));
    // Step 6, the PSI upload.
    EXPECT_TRUE(sets[3].startsWith("0101040409D50400"));
    EXPECT_TRUE(sets[12].startsWith("0101000A09B20006"));
    // One for each of the two channels, one for the TS parameters, one for the upload. The IP
    // output step adds none, since edition 01 has no IP output.
    EXPECT_EQ(countLog(tr("保存成功!", "Save Success!")), 4);
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_TRUE(w->ChanelList->isEnabled());
}

// The conversion of the rate fails in the middle of the sequence. The sequence must then end for
// good: a step left standing would keep the window locked.
TEST_P(EncoderWindow, SaveAllEndsAtARateThatIsNoNumber) {
    ASSERT_TRUE(open(0x01));
    const QByteArray version = QByteArray::fromHex(h264() ? "010105" : "020105");
    deviceSends(0xFFF0, version + char(0x12));
    ASSERT_TRUE(drain());
    // Set directly rather than typed, so the check on leaving the field does not catch it first
    // and the save itself meets the bad text.
    w->Edit15->SetText(QStringLiteral("-"));
    fake->clearFrames();
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(drain());
    // Both channels went; the TS parameters and what follows did not.
    const QStringList sets = fake->sets();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_TRUE(sets[1].contains("099100020002"));
    EXPECT_EQ(boxes.texts(), QStringList{"'-' is not a valid integer value"});
    const QStringList log = logTexts();
    const int saving = int(log.lastIndexOf(tr("参数设置...", "Parameter Settings...")));
    ASSERT_GE(saving, 0);
    // One line follows the start of the TS parameters and nothing after it: the IP output and PSI
    // steps were not begun.
    EXPECT_EQ(log.size(), saving + 2);
    // The window is usable again.
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_TRUE(w->ChanelList->isEnabled());
    EXPECT_TRUE(w->TSTreeView->isEnabled());
}

// Follows the service names from the channel's page to the SDT in the packets the device stored,
// decoded again from those packets.
TEST_P(EncoderWindow, ChannelsGoOutAsDtvServicesNamedByTheirNumber) {
    ASSERT_TRUE(open(0x01));
    ScriptedDialogs none;
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->PageControl1->indexOf(w->TabSheet3)).center());
    // The channel's own page shows the service the upload will carry.
    plat::TTreeNode* second = w->TsChannelNodes[1];
    // The node must be scrolled into view first, because the click goes to a point in the
    // viewport.
    second->MakeVisible();
    QTest::mouseClick(w->TSTreeView->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(w->TSTreeView, second));
    EXPECT_EQ(w->Edit54->Text(), "2");
    EXPECT_EQ(w->Edit55->Text(), "DTV");
    QTest::mouseClick(w->Button11, Qt::LeftButton);
    // The upload has to be finished before the stored packets are read. An empty queue is not
    // enough: the last command may still wait for its reply, which is why the channel and the
    // count are asked too.
    ASSERT_TRUE(turnUntil(
        [&] { return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0 && channel->ReadyToSend && w->PendingAcks <= 0; },
        1500));
    const QByteArray packets = fake->storedPackets();
    // 0x0011 is the PID on which DVB carries the SDT.
    const auto sdt = fixtures::DecodeSdt(
        fixtures::SectionsFromPackets(std::vector<uint8_t>(packets.begin(), packets.end()), 0x0011));
    ASSERT_TRUE(sdt);
    ASSERT_EQ(sdt->services.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const auto& service = sdt->services[size_t(k)];
        EXPECT_EQ(service.serviceId, k + 1);
        EXPECT_EQ(service.runningStatus, 4);
        ASSERT_EQ(service.descriptors.size(), 1u);
        EXPECT_EQ(service.descriptors[0].tag, 0x48);
        // The body of a service descriptor (tag 0x48): type 01, then provider and service name,
        // each behind its length. The name is the channel's number, '1' for k = 0; one digit is
        // enough for four channels.
        const std::vector<uint8_t> payload = {0x01, 3, 'D', 'T', 'V', 1, uint8_t('1' + k)};
        EXPECT_EQ(service.descriptors[0].data, payload) << "channel " << k + 1;
    }
}

// The first show must not depend on the version reply: the input group appears without it, while
// the picture group waits for it.
TEST_P(EncoderWindow, AVideoInputChannelShownBeforeTheVersionReply) {
    // The device leaves its version empty: the read-all goes on without it.
    fake = std::make_unique<FakeEncoder>(device, h264(), 0x01);
    // Must be set before the window is loaded and shown, since the first show already asks for the
    // version.
    fake->setParam(0xFFF0, QByteArray());
    w = h264() ? static_cast<TEncoderForm*>(load<TEncoder2644in1Form>(1, 4, GetParam().lag))
               : static_cast<TEncoderForm*>(load<TForm_Mpeg2>(1, 6, GetParam().lag));
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    selectChannel(0);
    EXPECT_EQ(w->Label10->text(), "CVBS");
    // Asks for the control's own hidden flag, which does not depend on whether its parents are on
    // show, unlike isVisible.
    EXPECT_FALSE(w->ScrollBars[0]->isHidden());
    // No version yet: its bytes count as 0, the picture group stays hidden.
    EXPECT_FALSE(w->GroupBox24->isVisible());
    deviceSends(0xFFF0, QByteArray::fromHex(h264() ? "01010614" : "02010514"));
    // Goes to the other channel and back, so that channel 1's page is filled again, now with the
    // version known.
    selectChannel(1);
    selectChannel(0);
    EXPECT_TRUE(w->GroupBox24->isVisible());
}

// Each test above runs once for every entry of kEncoderCases, so expectations that differ between
// the models are chosen inside the tests through h264().
INSTANTIATE_TEST_SUITE_P(Both, EncoderWindow, devmgrtest::kEncoderCases, devmgrtest::caseName);
