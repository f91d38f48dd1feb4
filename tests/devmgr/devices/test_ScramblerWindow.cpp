// The multiplexer-scrambler window against a fake scrambler: the read at the
// first show, the replies into the blocks, the tree and the CA pages, the
// checks of the parameter page, multiplexing and scrambling from the tree,
// the search and the whole write on the wire.
#include "ScramblerWindowFixture.h"

#include "common/IPEdit.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/From_JRJ_unit.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/FileDialogs.h"
#include "platform/IniFile.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using devmgrtest::ChildNamed;
using devmgrtest::FakeScrambler;
using devmgrtest::StoredLines;
using devmgrtest::SubtreeTexts;
using testsupport::ScriptedDialogs;

using ScramblerWindow = devmgrtest::ScramblerWindowTest;

TEST_F(ScramblerWindow, TheFirstShowReadsEverythingAndShowsWhatTheDeviceHolds) {
    TForm_JRJ* w = open();
    // The 23 reads, each channel's program reads right after its summary.
    QStringList expected = scrambler::ReadCommands();
    expected.insert(8, "010200080AFF000400031000");
    expected.insert(9, "010200080AFF000400031001");
    expected.insert(11, "010200080AFF000400031100");
    expected.insert(12, "010200080AFF000400031101");
    expected.insert(13, "010200080AFF000400031102");
    EXPECT_EQ(wire(), expected);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Programs....", "Read Complete!"}));
    EXPECT_TRUE(w->InPutList->isEnabled());

    EXPECT_EQ(w->ChannelRoot(0x10)->Text(), "Input Channel 1: 38.01 Mbps");
    EXPECT_EQ(w->ChannelRoot(0x11)->Text(), "Input Channel 2: 40 Mbps");
    EXPECT_EQ(w->ChannelRoot(0x99)->Text(), "Out Channel:50/Mbps");
    EXPECT_EQ(SubtreeTexts(w->ChannelRoot(0x10)),
              (QStringList{"CAT", "  0B00", "PMT", "  News:1", "    Video_PID:0110", "    Audio_PID:0111",
                           "    Audio_PID:0112", "  Sport:2", "    Video_PID:0210", "    Audio_PID:0211", "NIT"}));
    EXPECT_EQ(ChildNamed(w->ChannelRoot(0x10), "CAT")->Item(0)->ImageIndex(), 4);
    EXPECT_EQ(pmt(w, 0x11)->Count(), 3);
    EXPECT_EQ(pmt(w, 0x11)->Item(2)->Text(), "ChC:12");

    EXPECT_EQ(w->Edit1->Text(), "0001");
    EXPECT_EQ(w->Edit2->Text(), "0002");
    EXPECT_EQ(w->Edit3->Text(), "10");
    EXPECT_EQ(w->Edit4->Text(), "38000");
    EXPECT_TRUE(w->CheckBox1->Checked());
    EXPECT_FALSE(w->CheckBox2->Checked());
    EXPECT_EQ(w->Label79->text(), "2.1");
    EXPECT_EQ(w->CaPages[1].emmPid->Text(), "0021");
    EXPECT_EQ(w->CaPages[0].superCasId->Text(), "00000000");
    // Status 02 for CA1: ECMG green, EMMG red; 01 for CA2: the other way.
    EXPECT_TRUE(w->CaPages[0].ecmgLamp->IsGreen());
    EXPECT_FALSE(w->CaPages[0].emmgLamp->IsGreen());
    EXPECT_FALSE(w->CaPages[1].ecmgLamp->IsGreen());
    EXPECT_TRUE(w->CaPages[1].emmgLamp->IsGreen());

    // Selecting nodes shows their pages.
    QTest::mouseClick(w->PageControl1->tabBar(), Qt::LeftButton, {},
                      w->PageControl1->tabBar()->tabRect(1).center());
    ASSERT_EQ(w->PageControl1->ActivePage(), w->TabSheets[1]);
    click(w->InPutList, pmt(w, 0x10)->Item(0));
    EXPECT_EQ(w->PageControl3->ActivePage(), w->PmtPage);
    EXPECT_EQ(w->Edit45->Text(), "0100");
    EXPECT_EQ(w->Edit49->Text(), "News");
    EXPECT_EQ(w->OutputFlags[2]->Text(), "Running");
    EXPECT_EQ(w->OutputFlags[4]->Text(), "0x01=digital television service ");
    EXPECT_FALSE(w->Edit48->isEnabled());
    click(w->InPutList, pmt(w, 0x10)->Item(0)->Item(1));
    EXPECT_EQ(w->PageControl3->ActivePage(), w->StreamPage);
    EXPECT_EQ(w->Edit63->Text(), "0111");
    click(w->InPutList, ChildNamed(w->ChannelRoot(0x10), "CAT")->Item(0));
    EXPECT_EQ(w->PageControl3->ActivePage(), w->CatPage);
    EXPECT_EQ(w->Edit58->Text(), "0101");
    EXPECT_TRUE(w->Edit59->isEnabled());
    click(w->InPutList, pmt(w, 0x10));
    EXPECT_EQ(w->PageControl3->ActivePage(), w->AsiPage);
}

TEST_F(ScramblerWindow, RepliesAreCountedAndWalkedByTheirOwnRules) {
    TForm_JRJ* w = open();
    const auto walk = [w](const QString& text) { w->WalkReply(text, w->OutstandingCount, w->PollReplyCount); };
    // The replies walked here answer no get the channel sent.
    channel->SetLastCommand({});

    // A summary of channel 0x11 with 3 programs: its reads at the head.
    w->CommandQueue.Add("LATER");
    w->OutstandingCount = 1;
    const QString summary = hd::BytesToHex(FakeScrambler::dataFrame(
        0x0002, QByteArray::fromHex("110000000300000FA0") + QByteArray(62, '\0')));
    walk(summary);
    EXPECT_EQ(w->CommandQueue.Snapshot(), (QStringList{"010200080AFF000400031100", "010200080AFF000400031101",
                                                       "010200080AFF000400031102", "LATER"}));
    EXPECT_EQ(w->OutstandingCount, 3);
    EXPECT_EQ(pmt(w, 0x11)->Count(), 0);
    w->CommandQueue.Clear();

    // A poll answer counts against the poll, and still shows the status.
    w->PollReplyCount = 1;
    walk(hd::BytesToHex(FakeScrambler::dataFrame(0x000D, QByteArray::fromHex("0000000000000FA0"))));
    EXPECT_EQ(w->OutstandingCount, 3);
    EXPECT_EQ(w->PollReplyCount, 0);
    EXPECT_EQ(record->StateTile->StatusText, "40/Mbps");

    // A completion followed by a frame is two answers; an unknown
    // sub-parameter is skipped and the next item still taken; a length past
    // the frame ends the walk, and the read it ends did not come whole.
    walk("01080000" + hd::BytesToHex(QByteArray::fromHex("01030019" "0AFF00040004ABCD" "0AFF000D0009001E"
                                                           "000000000000000000")));
    EXPECT_EQ(w->OutstandingCount, 1);
    EXPECT_EQ(w->Edit3->Text(), "30");
    walk("010300100AFF00200009002D");
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(w->Edit3->Text(), "30");
    EXPECT_EQ(logTexts().last(), "Read Failed!");

    // The acknowledgement ending a write logs "saveok" and frees the trees;
    // so does a plain completion (the trees are never left disabled).
    for (const QString& last : {QStringLiteral("0103000B0AFF000768617372656365"), QStringLiteral("01080000")}) {
        w->OutstandingCount = 1;
        w->InPutList->setEnabled(false);
        walk(last);
        EXPECT_EQ(logTexts().last(), "Save Success!") << last.toStdString();
        EXPECT_TRUE(w->InPutList->isEnabled()) << last.toStdString();
    }

    // Busy: a read is refused; after a disconnection it is taken at once.
    w->OutstandingCount = 2;
    {
        ScriptedDialogs boxes;
        w->ReadConfig();
        EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
        EXPECT_EQ(w->CommandQueue.Count(), 0);
    }
    device.dropConnections();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
    w->ReadConfig();
    EXPECT_EQ(w->OutstandingCount, 23);
}

TEST_F(ScramblerWindow, ParameterEntriesAreCheckedAsTheUserLeavesThem) {
    TForm_JRJ* w = open();
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    struct Case {
        plat::TEdit* edit;
        const char* typed;
        const char* shown;
        const char* box;
    };
    const Case cases[] = {
        {w->Edit3, "3", "10", "Please enter the correct integer !"},
        {w->Edit3, "65536", "10", "Please enter the correct integer !"},
        {w->Edit3, "0", "0", nullptr},
        {w->Edit3, "5", "5", nullptr},
        {w->Edit4, "100000", "100000", nullptr},
        {w->Edit4, "100001", "38000", "Please enter the correct integer !"},
        {w->Edit1, "ab", "00AB", nullptr},
        {w->Edit5, "-24", "-24", nullptr},
        {w->Edit5, "24", "24", nullptr},
        {w->Edit5, "25", "24", "Please enter the correct integer !"},
        {w->CaPages[1].superCasId, "12ab", "12AB0000", nullptr},
        {w->CaPages[0].emmDescriptor, "abc", "0ABC", nullptr},
        {w->CaPages[2].ecmgPort, "65536", "0", "Please enter the correct integer !"},
        {w->CaPages[0].emmPid, "1fff", "0020", "Please enter the correct Pid!"},
        {w->CaPages[0].emmPid, "21", "0024", "Pid you entered has been repeated!"},
        {w->CaPages[0].emmPid, "30", "0030", nullptr},
    };
    for (const Case& c : cases) {
        for (const auto& page : w->CaPages)
            if (c.edit->parentWidget() == page.sheet)
                w->PageControl2->SetActivePage(page.sheet);
        ScriptedDialogs boxes;
        fixtures::TypeInto(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->Text(), c.shown) << c.typed;
        EXPECT_EQ(boxes.texts(), c.box ? QStringList{c.box} : QStringList{}) << c.typed;
    }
    // The time difference is kept in Hubdesk.Dat.
    EXPECT_EQ(Glob->GetDateDif(), 24);
    EXPECT_EQ(plat::IniFile(Glob->DatFile()).readString("Setting", "DateDif"), "24");
    // Keys the edits do not take are swallowed.
    fixtures::TypeInto(w->Edit3, "1x2");
    EXPECT_EQ(w->Edit3->Text(), "12");
}

TEST_F(ScramblerWindow, SaveSendsTheMarksAndSettingsInTheDevicesOrder) {
    TForm_JRJ* w = open(1);
    w->Clock = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 5)); };
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    fixtures::TypeInto(w->Edit5, "8");

    // CA 2 on, ECMG 10.0.0.2:6000, Super CAS id 12AB.
    w->PageControl2->SetActivePage(w->CaPages[1].sheet);
    w->CaPages[1].switchOn->setFocus();
    QTest::keyClick(w->CaPages[1].switchOn, Qt::Key_Down);
    EXPECT_EQ(w->CaPages[1].switchOn->Text(), "ON");
    QTest::mouseClick(w->CaPages[1].ecmgIp->Field(0), Qt::LeftButton);
    for (QChar c : QStringLiteral("10.0.0.2"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    fixtures::TypeInto(w->CaPages[1].ecmgPort, "6000");
    fixtures::TypeInto(w->CaPages[1].superCasId, "12AB");

    // Scramble one audio stream of News: it is multiplexed first.
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* news = pmt(w, 0x10)->Item(0);
    clickBox(w->InPutList, news->Item(1));
    EXPECT_EQ(news->ImageIndex(), 4);
    EXPECT_EQ(news->Item(1)->StateIndex(), plat::csChecked);
    EXPECT_EQ(news->StateIndex(), plat::csPartlyChecked);
    // Partly scrambled: no association entry.
    EXPECT_EQ(w->RzCheckTree1->topLevelItemCount(), 0);

    // Output PMT PID 0100 (its own already), then 0105; service type 0x16; a name.
    click(w->InPutList, news);
    fixtures::TypeInto(w->Edit48, "105");
    EXPECT_EQ(w->Edit48->Text(), "0105");
    w->OutputFlags[4]->setFocus();
    const int target = w->OutputFlags[4]->findText("0x16", Qt::MatchStartsWith);
    while (w->OutputFlags[4]->currentIndex() < target)
        QTest::keyClick(w->OutputFlags[4], Qt::Key_Down);
    typeText(w->Edit54, QString::fromUtf8("新闻"), w->InPutList);

    device.clearReceived();
    ScriptedDialogs none;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_FALSE(w->InPutList->isEnabled());
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(logTexts().last(), QString::fromUtf8("保存成功!"));
    EXPECT_TRUE(w->InPutList->isEnabled());

    const QStringList sent = wire();
    ASSERT_EQ(sent.size(), 2 + 1 + 4 + 8 + 1 + 2 + 1 + 1 + 1) << sent.join(" ").toStdString();
    EXPECT_EQ(sent[0], "010100080AFF00020008000A000000000000000000");
    EXPECT_EQ(sent[1], "0101001A0AFF00160006" "0001" "0002" "00009470" "0100" "313231333032303532303236");
    // The access-criteria list, empty here: cleared only.
    EXPECT_EQ(sent[2], "010100060AFF0002000B");
    EXPECT_EQ(sent[3].left(22), "0101002C0AFF0028000700");
    EXPECT_EQ(sent[4], "0101002C0AFF00280007" "01" "01" "0A000002" "1770" "0000" "12AB0000" "00" "0000" "0000" "0021"
                       "00" + QString(32, '0'));
    // No program is wholly scrambled: eight empty association blocks.
    for (int k = 0; k < 8; ++k) {
        const QString head = QStringLiteral("010101F20AFF01EE000A") + (k < 4 ? "10" : "11") + "0" + QString::number(k % 4);
        EXPECT_EQ(sent[7 + k], head + QString(980, '0'));
    }
    // The output has no NIT: FF F0 00 and stuffing.
    EXPECT_EQ(sent[15], "010104070AFF0403000400" "FFF000" + QString(2042, 'F'));
    EXPECT_EQ(sent[16], "010100060AFF00020010");
    EXPECT_EQ(sent[17], "010100310AFF002D0001" "10" "0101" + QString(36, '0') + "0101" + QString(36, '0') + "0001");
    const QByteArray program = QByteArray::fromHex(sent[18].toLatin1());
    ASSERT_EQ(program.size(), 8 + 254);
    EXPECT_EQ(sent[18].left(24), "010101020AFF00FE00021000");
    // Record bytes 8.. follow channel and index: record byte k is at k + 4.
    EXPECT_EQ(program.mid(32 + 4, 6), QByteArray::fromHex("D0C2CEC50000"));
    EXPECT_EQ(uint8_t(program[59 + 4]), 0x16);
    EXPECT_EQ(program.mid(91 + 4, 2), QByteArray::fromHex("0105"));
    EXPECT_EQ(uint8_t(program[103 + 4]), 1);                                 // video passed in clear
    EXPECT_EQ(program.mid(144 + 4, 4), QByteArray::fromHex("00000007")); // audio 0 scrambled, 1 clear
    EXPECT_EQ(program.mid(program.size() - 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(sent[19], "010100310AFF002D0001" "11" + QString(80, '0') + "0000");
    EXPECT_EQ(sent[20], "010100060AFF0002000E");
    EXPECT_EQ(fake.snapshot().tsTime, "121302052026");

    // A fresh read from the device shows the same tree.
    const QStringList before = programRows(w, 0x10);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(programRows(w, 0x10), before);
    EXPECT_EQ(w->CaPages[1].superCasId->Text(), "12AB0000");
    EXPECT_EQ(w->CaPages[1].ecmgIp->GetIPString(), "10.0.0.2");
}

TEST_F(ScramblerWindow, TheTreeMultiplexesScramblesAndKeepsTheAssociations) {
    TForm_JRJ* w = open();
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* news = pmt(w, 0x10)->Item(0);
    plat::TTreeNode* chA = pmt(w, 0x11)->Item(0);

    // The popup of an unmultiplexed program.
    w->InPutList->SetSelected(news);
    emit w->PopupMenu1->aboutToShow();
    EXPECT_EQ(fixtures::ShownItems(w->PopupMenu1), (QStringList{"N2", "S1"}));
    // Scrambling the whole program multiplexes it and adds its entry.
    w->S1->trigger();
    EXPECT_EQ(news->ImageIndex(), 4);
    EXPECT_EQ(news->StateIndex(), plat::csChecked);
    for (int i = 0; i < news->Count(); ++i)
        EXPECT_EQ(news->Item(i)->StateIndex(), plat::csChecked);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
    const auto* entry = w->AssociationOf(static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0)));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ecmPid, (std::array<int, 4>{0x1A01, 0x1B01, 0x1C01, 0x1D01}));
    emit w->PopupMenu1->aboutToShow();
    EXPECT_EQ(fixtures::ShownItems(w->PopupMenu1), (QStringList{"F1", "N4"}));

    // A program of the other channel with the same output program number
    // and a clashing PMT PID moves on; a second entry takes the next ECM PIDs.
    scrambler::TProgramRecord* a = w->ProgramOf(chA);
    a->SetOutputProgramNumber(1);
    a->SetOutputPid(scrambler::TStream::Pmt, 0, 0x0100);
    w->InPutList->SetSelected(chA);
    w->S1->trigger();
    EXPECT_EQ(a->OutputProgramNumber(), 2);
    // 0101 is the multiplexed CAT entry's EMM PID.
    EXPECT_EQ(a->OutputPid(scrambler::TStream::Pmt), 0x0102);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 2);
    const auto* second = w->AssociationOf(static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(1)));
    EXPECT_EQ(second->ecmPid[0], 0x1A02);

    // Unchecking one stream leaves the program partly checked: no entry.
    clickBox(w->InPutList, news->Item(0));
    EXPECT_EQ(news->StateIndex(), plat::csPartlyChecked);
    EXPECT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
    // Unmultiplexing a scrambled program clears it and its entry.
    w->InPutList->SetSelected(chA);
    w->F1->trigger();
    EXPECT_EQ(chA->ImageIndex(), 5);
    EXPECT_EQ(chA->StateIndex(), plat::csUnchecked);
    EXPECT_EQ(w->RzCheckTree1->topLevelItemCount(), 0);
    // Boxes of roots and groups never change.
    w->InPutList->ToggleByUser(pmt(w, 0x10));
    EXPECT_EQ(pmt(w, 0x10)->StateIndex(), plat::csNoBox);

    // Edits of the output column: a PID of the other channel is refused, a
    // PCR on the video PID moves the video PID with it.
    click(w->InPutList, news);
    {
        ScriptedDialogs boxes;
        fixtures::TypeInto(w->Edit48, "1f");
        EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct Pid!"});
        EXPECT_EQ(w->Edit48->Text(), "0100");
    }
    w->InPutList->SetSelected(chA);
    w->N2->trigger();
    click(w->InPutList, news);
    {
        ScriptedDialogs boxes;
        fixtures::TypeInto(w->Edit52, "0310");
        EXPECT_EQ(boxes.texts(), QStringList{"Pid you entered has been repeated!"});
        EXPECT_EQ(w->Edit52->Text(), "0110");
        fixtures::TypeInto(w->Edit52, "777");
        fixtures::TypeInto(w->Edit47, "0");
        EXPECT_EQ(boxes.texts().last(), "Please enter the correct integer !");
        fixtures::TypeInto(w->Edit47, "2");
        EXPECT_EQ(boxes.texts().last(), "Program No you entered has been repeated!");
        // A pasted "$" number passes the check and is stored as its value.
        w->Edit47->SetText("$1F");
        EXPECT_TRUE(w->Edit47Exit());
        EXPECT_EQ(w->ProgramOf(news)->OutputProgramNumber(), 0x1F);
        fixtures::TypeInto(w->Edit47, "65535");
        EXPECT_EQ(boxes.count(), 3u);
    }
    scrambler::TProgramRecord* n = w->ProgramOf(news);
    EXPECT_EQ(n->OutputPid(scrambler::TStream::Pcr), 0x0777);
    EXPECT_EQ(n->OutputPid(scrambler::TStream::Video), 0x0777);
    EXPECT_EQ(n->OutputProgramNumber(), 65535);
    // A name is cut whole at 24 bytes.
    typeText(w->Edit54, QString(23, 'x') + QString::fromUtf8("台"), w->InPutList);
    EXPECT_EQ(n->OutputServiceName(), QString(23, 'x'));
}

TEST_F(ScramblerWindow, SearchReadsTheChannelsThatHavePrograms) {
    TForm_JRJ* w = open();
    fake.with([](FakeScrambler::State& s) {
        s.channels[0].searchFinds = false;
        s.channels[1].programs.pop_back();
    });
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    click(w->InPutList, w->ChannelRoot(0x11));
    ASSERT_EQ(w->PageControl3->ActivePage(), w->AsiPage);
    device.clearReceived();
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 5);
    EXPECT_FALSE(w->InPutList->isEnabled());
    EXPECT_EQ(logTexts().last(), "Searching Programs...");
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(wire(), (QStringList{"010200070AFF0003000110", "010200080AFF000400051000", "010200070AFF0003000111",
                                   "010200080AFF000400051100", "010200080AFF000400059900", "010200070AFF0003000211",
                                   "010200080AFF000400031100", "010200080AFF000400031101", "010200060AFF0002000D"}));
    EXPECT_EQ(pmt(w, 0x11)->Count(), 2);
    EXPECT_EQ(pmt(w, 0x10)->Count(), 2);
    EXPECT_TRUE(w->InPutList->isEnabled());
    EXPECT_EQ(logTexts().last(), "Read Complete!");
}

// Program records that name no input channel (the output's root has no
// "PMT" node) are passed over; the read goes on and ends as usual.
TEST_F(ScramblerWindow, AProgramRecordNamingNoInputIsPassedOver) {
    fake.with([](FakeScrambler::State& s) {
        auto& programs = s.channels[1].programs;
        programs.pop_back();
        int index = 2;
        for (int channel : {0x12, 0x99, 0x0F}) {
            programs.push_back(FakeScrambler::program(channel, index, "Stray", 20 + index, 0x0400 + index,
                                                      0x0410 + index, 0x0410 + index, {}));
            ++index;
        }
        programs.push_back(FakeScrambler::program(0x11, index, "ChZ", 30, 0x0500, 0x0510, 0x0510, {0x0511}));
    });
    TForm_JRJ* w = open();
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    EXPECT_EQ(SubtreeTexts(pmt(w, 0x11)), (QStringList{"ChA:10", "  Video_PID:0310", "  Audio_PID:0320", "ChB:11",
                                                       "  Video_PID:0311", "  Audio_PID:0321", "ChZ:30",
                                                       "  Video_PID:0510", "  Audio_PID:0511"}));
    EXPECT_EQ(pmt(w, 0x10)->Count(), 2);
    EXPECT_EQ(SubtreeTexts(w->ChannelRoot(0x99)), QStringList{"NIT"});
}

TEST_F(ScramblerWindow, AnAssociationOutsideItsCaListStopsTheWrite) {
    TForm_JRJ* w = open();
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    w->InPutList->SetSelected(pmt(w, 0x10)->Item(0));
    w->S1->trigger();
    pick(w->CaPages[1].switchOn, 1);
    device.clearReceived();
    w->CommandQueue.Clear();
    ScriptedDialogs boxes;
    w->WriteConfig();
    EXPECT_EQ(boxes.texts(),
              QStringList{"There are programs the AC and programs associated configuration is incorrect!"});
    EXPECT_EQ(w->PageControl1->ActivePage(), w->TabSheets[4]);
    EXPECT_EQ(w->CommandQueue.Count(), 0);
    EXPECT_EQ(w->OutstandingCount, 0);

    // Values the user never confirmed (typed, the edit not left) go as they
    // stand: a key period of 3 s, then an EMM PID below 0020.
    pick(w->CaPages[1].switchOn, 0);
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    const auto typeStaying = [](plat::TEdit* edit, const char* text) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    typeStaying(w->Edit3, "3");
    // The device time takes the stored time difference, not one typed.
    const int dateDif = Glob->GetDateDif();
    w->Edit5->SetText(QString::number(dateDif + 3));
    boxes.clear();
    w->WriteConfig();
    EXPECT_EQ(Glob->GetDateDif(), dateDif);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    QStringList queued = w->CommandQueue.Snapshot();
    ASSERT_GE(queued.size(), 2);
    EXPECT_EQ(queued[0], "010100080AFF00020008" "0003" "000000000000000000");
    w->CommandQueue.Clear();
    w->OutstandingCount = 0;
    {
        // Leaving the key period refuses it.
        ScriptedDialogs refusal;
        typeStaying(w->CaPages[0].emmPid, "10");
    }
    boxes.clear();
    w->WriteConfig();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    queued = w->CommandQueue.Snapshot();
    const auto ca1 = std::find_if(queued.begin(), queued.end(),
                                  [](const QString& c) { return c.startsWith("0101002C0AFF0028000700"); });
    ASSERT_NE(ca1, queued.end());
    EXPECT_EQ(ca1->mid(58, 4), "0010");
    EXPECT_EQ(w->CaPages[0].emmPid->Text(), "10");

    // A key period past four hex digits cannot go: the write stops before
    // anything is queued.
    w->CommandQueue.Clear();
    w->OutstandingCount = 0;
    w->Edit3->SetText("70000");
    w->WriteConfig();
    EXPECT_EQ(boxes.texts(), QStringList{"Please enter the correct integer !"});
    EXPECT_EQ(w->CommandQueue.Count(), 0);
}

using devmgrtest::ClickRow;
using devmgrtest::ListRows;

TEST_F(ScramblerWindow, PassThroughListsAreCheckedAndGoBothWays) {
    fake.with([](FakeScrambler::State& s) {
        // 0100 → 1100, two entries not shown (a PID 0000 or FFFF), 0101 → 1101.
        s.passThrough[0].replace(0, 16, QByteArray::fromHex("01001100" "00000200" "0300FFFF" "01011101"));
    });
    TForm_JRJ* w = open(1);
    EXPECT_EQ(ListRows(w->ListView1), (QStringList{"0100 1100", "0101 1101"}));
    EXPECT_EQ(ListRows(w->ListView2), QStringList());
    QTest::mouseClick(w->PageControl1->tabBar(), Qt::LeftButton, {}, w->PageControl1->tabBar()->tabRect(2).center());
    ASSERT_EQ(w->PageControl1->ActivePage(), w->TabSheets[2]);
    EXPECT_EQ(w->PageControl1->tabText(2), QString::fromUtf8("PID 透传"));

    struct Row {
        int half;
        const char* oldPid;
        const char* newPid;
        const char* box; // Chinese, none when empty
        int emptied;     // 0 none, 1 the old PID edit, 2 the new PID edit
    };
    const Row rows[] = {
        {0, "1", "1200", "", 0},
        {0, "0", "1201", "请输入正确的Pid！", 1},
        {0, "1FFF", "1201", "请输入正确的Pid！", 1},
        {0, "20", "2G", "请输入正确的Pid！", 2},
        // Both are read as hex before either range is checked.
        {0, "0", "2G", "请输入正确的Pid！", 2},
        {1, "0100", "1100", "您输入的Pid已经重复！", 2}, // the other channel's new PID
        {1, "0100", "21", "您输入的Pid已经重复！", 2},   // CA 2's EMM PID
        {1, "0100", "0500", "", 0},
        {1, "0100", "0501", "", 0}, // an old PID may come twice
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.oldPid + std::string(" ") + r.newPid);
        const TForm_JRJ::TPassThroughHalf& h = w->PassThroughHalves[r.half];
        fixtures::TypeInto(h.oldPid, r.oldPid, h.newPid);
        fixtures::TypeInto(h.newPid, r.newPid, h.oldPid);
        const int before = h.list->Items.Count();
        ScriptedDialogs boxes;
        QTest::mouseClick(r.half == 0 ? w->Button1 : w->Button3, Qt::LeftButton);
        if (*r.box) {
            EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(r.box)});
            EXPECT_EQ(h.list->Items.Count(), before);
            plat::TEdit* emptied = r.emptied == 1 ? h.oldPid : h.newPid;
            EXPECT_EQ(emptied->Text(), "");
            EXPECT_TRUE(emptied->hasFocus());
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(h.list->Items.Count(), before + 1);
        }
    }
    EXPECT_EQ(ListRows(w->ListView1), (QStringList{"0100 1100", "0101 1101", "0001 1200"}));
    EXPECT_EQ(ListRows(w->ListView2), (QStringList{"0100 0500", "0100 0501"}));

    // A row to the edits; deleting it selects the first row.
    ClickRow(w->ListView1, 1);
    EXPECT_EQ(w->Edit30->Text(), "0101");
    EXPECT_EQ(w->Edit22->Text(), "1101");
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    EXPECT_EQ(ListRows(w->ListView1), (QStringList{"0100 1100", "0001 1200"}));
    EXPECT_EQ(w->ListView1->Selected(), w->ListView1->Items.Item(0));
    EXPECT_EQ(w->Edit30->Text(), "0100");

    // Saved: one command of 71 bytes a channel, the free entries FF; read back the same.
    device.clearReceived();
    QTest::mouseClick(w->Button30, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(wire(), (QStringList{"010100470AFF0043000510" "01001100" "00011200" + QString(14 * 8, 'F'),
                                   "010100470AFF0043000511" "01000500" "01000501" + QString(14 * 8, 'F')}));
    w->ListView1->Items.Clear();
    w->ListView2->Items.Clear();
    device.clearReceived();
    QTest::mouseClick(w->Button29, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(wire(), (QStringList{"010200070AFF0003000610", "010200070AFF0003000611"}));
    EXPECT_EQ(ListRows(w->ListView1), (QStringList{"0100 1100", "0001 1200"}));
    EXPECT_EQ(ListRows(w->ListView2), (QStringList{"0100 0500", "0100 0501"}));

    // Sixteen rows at most.
    for (int k = 0; k < 14; ++k) {
        fixtures::TypeInto(w->Edit10, "0100", w->Edit6);
        fixtures::TypeInto(w->Edit6, hd::ToHex(quint64(0x0600 + k), 4), w->Edit10);
        QTest::mouseClick(w->Button3, Qt::LeftButton);
    }
    ASSERT_EQ(w->ListView2->Items.Count(), 16);
    fixtures::TypeInto(w->Edit6, "0700", w->Edit10);
    ScriptedDialogs boxes;
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("已超过系统最大值！")});
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    EXPECT_EQ(w->ListView2->Items.Count(), 16);
    // A block of no input channel is left alone.
    w->WalkReply(hd::BytesToHex(FakeScrambler::dataFrame(0x0006, QByteArray(1, char(0x12)) + QByteArray(64, '\1'))),
                 w->OutstandingCount, w->PollReplyCount);
    EXPECT_EQ(w->ListView2->Items.Count(), 16);
    EXPECT_EQ(w->ListView1->Items.Count(), 2);
}

TEST_F(ScramblerWindow, AccessCriteriaAreReadOneByOneAndWrittenWithTheSettings) {
    fake.with([](FakeScrambler::State& s) {
        const auto ac = [](int index, const QByteArray& data, const QByteArray& description) {
            return QByteArray(1, char(index)) + char(data.size()) + char(description.size()) +
                   data.leftJustified(255, '\0') + description.leftJustified(16, '\0');
        };
        s.acInfos = {ac(3, QByteArray::fromHex("A1B2"), {}), ac(7, QByteArray::fromHex("01"), QByteArray::fromHex("FF"))};
    });
    TForm_JRJ* w = open();
    // Each listed criterion is read right after the list.
    const QStringList read = wire();
    const int list = int(read.indexOf("010200060AFF00020011"));
    ASSERT_GE(list, 0);
    EXPECT_EQ(read.mid(list + 1, 2), (QStringList{"010200070AFF0003000A03", "010200070AFF0003000A07"}));
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(ListRows(w->ListView3), (QStringList{"3 A1B2 ", "7 01 FF"}));
    EXPECT_EQ(w->AcLists[2]->Items.ToStringList(), (QStringList{"3", "7"}));

    w->PageControl1->SetActivePage(w->TabSheets[3]);
    struct Row {
        const char* index;
        const char* data;
        const char* description;
        const char* box; // none when empty
        plat::TEdit* TForm_JRJ::*emptied;
    };
    const Row rows[] = {
        {"5", "abc", "1", "", nullptr},
        {"005", "", "", "AC Index entered has been repeated!", &TForm_JRJ::Edit39},
        {"x", "", "", "Please enter the correct integer !", &TForm_JRJ::Edit39},
        {"256", "", "", "Please enter the correct integer !", &TForm_JRJ::Edit39},
        {"9", "XY", "", "Please enter the correct Pid!", &TForm_JRJ::Edit38},
        {"9", "", "G1", "Please enter the correct Pid!", &TForm_JRJ::Edit40},
        {"9", "", "", "", nullptr},
        // The "$" form is its value: 10 is taken by it, 0 is not.
        {"$0A", "", "", "", nullptr},
        {"10", "", "", "AC Index entered has been repeated!", &TForm_JRJ::Edit39},
        {"0", "", "", "", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        fixtures::TypeInto(w->Edit39, r.index, w->Edit38);
        fixtures::TypeInto(w->Edit38, r.data, w->Edit40);
        fixtures::TypeInto(w->Edit40, r.description, w->Edit39);
        const int before = w->ListView3->Items.Count();
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        if (*r.box) {
            EXPECT_EQ(boxes.texts(), QStringList{r.box});
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Error);
            EXPECT_EQ((w->*r.emptied)->Text(), "");
            EXPECT_EQ(w->ListView3->Items.Count(), before);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_EQ(w->ListView3->Items.Count(), before + 1);
        }
    }
    // Odd texts get a leading zero.
    EXPECT_EQ(ListRows(w->ListView3), (QStringList{"3 A1B2 ", "7 01 FF", "5 0ABC 01", "9  ", "$0A  ", "0  "}));
    EXPECT_EQ(w->AcLists[0]->Items.ToStringList(), (QStringList{"3", "7", "5", "9", "$0A", "0"}));
    ClickRow(w->ListView3, 1);
    EXPECT_EQ(w->Edit40->Text(), "FF");
    QTest::mouseClick(w->Button6, Qt::LeftButton);
    EXPECT_EQ(w->AcLists[3]->Items.ToStringList(), (QStringList{"3", "5", "9", "$0A", "0"}));
    EXPECT_EQ(w->Edit39->Text(), "3");

    // The write clears the device's list and sends each row after the TS parameters.
    device.clearReceived();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    const QStringList sent = wire();
    const int clear = int(sent.indexOf("010100060AFF0002000B"));
    ASSERT_GE(clear, 2);
    EXPECT_TRUE(sent[clear - 1].startsWith("0101001A0AFF00160006"));
    ASSERT_GE(sent.size(), clear + 6);
    const QString five = sent[clear + 2];
    EXPECT_EQ(five.size(), 2 * 284);
    EXPECT_EQ(five.left(34), "010101180AFF01140009" "05" "02" "01" "0ABC" "0000");
    EXPECT_EQ(five.mid(20 + 6 + 510, 4), "0100");
    EXPECT_EQ(sent[clear + 3].left(26), "010101180AFF01140009" "09" "00" "00");
    EXPECT_TRUE(sent[clear + 1].startsWith("010101180AFF01140009" "03" "02" "00" "A1B2"));
    EXPECT_EQ(sent[clear + 4].left(26), "010101180AFF01140009" "0A" "00" "00");
    EXPECT_EQ(sent[clear + 5].left(26), "010101180AFF01140009" "00" "00" "00");

    // Read again: the device's rows.
    w->ListView3->Items.Clear();
    w->ReadConfig();
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(ListRows(w->ListView3), (QStringList{"3 A1B2 ", "5 0ABC 01", "9  ", "10  ", "0  "}));
}

TEST_F(ScramblerWindow, AssociationsAreCheckedWrittenPerChannelAndCaSetAndReadBack) {
    const auto ac = [](int index) {
        return QByteArray(1, char(index)) + char(1) + char(0) + QByteArray(1, char(index)).leftJustified(255, '\0') +
               QByteArray(16, '\0');
    };
    fake.with([&](FakeScrambler::State& s) {
        s.channels[0].programs.push_back(
            FakeScrambler::program(0x10, 2, "Film", 0x0101, 0x0400, 0x0410, 0x0410, {0x0411}));
        s.acInfos = {ac(5), ac(6)};
    });
    TForm_JRJ* w = open(1);

    // CA 1 on under Super CAS id 7A3C9E10; Film wholly scrambled.
    w->PageControl2->SetActivePage(w->CaPages[0].sheet);
    w->CaPages[0].switchOn->setFocus();
    QTest::keyClick(w->CaPages[0].switchOn, Qt::Key_Down);
    fixtures::TypeInto(w->CaPages[0].superCasId, "7A3C9E10");
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* film = pmt(w, 0x10)->Item(2);
    clickBox(w->InPutList, film);
    ASSERT_EQ(film->StateIndex(), plat::csChecked);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);

    QTest::mouseClick(w->PageControl1->tabBar(), Qt::LeftButton, {}, w->PageControl1->tabBar()->tabRect(4).center());
    plat::TTreeNode* entry = static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0));
    click(w->RzCheckTree1, entry);
    // CA 1 shows the new entry: AC index 0 is no row, the first free ECM PID;
    // CA 2 is off: blank and disabled.
    EXPECT_TRUE(w->AcLists[0]->isEnabled());
    EXPECT_EQ(w->AcLists[0]->ItemIndex(), -1);
    EXPECT_EQ(w->AcLists[0]->Items.ToStringList(), (QStringList{"5", "6"}));
    EXPECT_EQ(w->EcmPidEdits[0]->Text(), "1A01");
    EXPECT_FALSE(w->AcLists[1]->isEnabled());
    EXPECT_FALSE(w->EcmPidEdits[1]->isEnabled());
    EXPECT_EQ(w->EcmPidEdits[1]->Text(), "");
    EXPECT_EQ(w->AcLists[1]->ItemIndex(), -1);
    w->AcLists[0]->setFocus();
    QTest::keyClick(w->AcLists[0], Qt::Key_Down);
    EXPECT_EQ(w->AcLists[0]->Text(), "5");

    struct Row {
        const char* typed;
        const char* box; // Chinese, none when empty
        const char* shown;
    };
    const Row rows[] = {
        {"", "请输入正确的Pid！", "1A01"},
        {"1fff", "请输入正确的Pid！", "1A01"},
        {"20", "您输入的Pid已经重复！", "1A01"},   // CA 1's EMM PID
        {"1b01", "您输入的Pid已经重复！", "1A01"}, // this entry's ECM PID of CA 2
        {"1a02", "", "1A02"},
        {"1A01", "", "1A01"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        ScriptedDialogs boxes;
        fixtures::TypeInto(w->EcmPidEdits[0], r.typed);
        if (*r.box) {
            EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(r.box)});
            EXPECT_TRUE(w->EcmPidEdits[0]->hasFocus());
            EXPECT_EQ(w->EcmPidEdits[0]->selectedText(), r.shown);
        } else {
            EXPECT_EQ(boxes.count(), 0u);
        }
        EXPECT_EQ(w->EcmPidEdits[0]->Text(), r.shown);
    }

    // The write: eight blocks before the program writes; Film's item under CA 1 of channel 1.
    device.clearReceived();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    const QStringList sent = wire();
    const int first = int(sent.indexOf(QRegularExpression("^010101F20AFF01EE000A.*")));
    ASSERT_GE(first, 0);
    ASSERT_EQ(sent.value(first + 8).left(22), "010104070AFF0403000400");
    ASSERT_EQ(sent.value(first + 9), "010100060AFF00020010");
    EXPECT_EQ(sent[first], "010101F20AFF01EE000A" "10" "00" "0101" "05" "7A3C" "1A01" + QString(69 * 14, '0'));
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(sent[first + k].mid(24), QString(980, '0')) << k;
    EXPECT_EQ(sent[first + 4].left(24), "010101F20AFF01EE000A1100");

    // Read back: the device's values come to the entry again.
    w->AcLists[0]->SetItemIndex(1);
    w->AcIndexChange(0);
    ASSERT_EQ(w->AssociationOf(entry)->acIndex[0], 6);
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
    entry = static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0));
    click(w->RzCheckTree1, entry);
    EXPECT_EQ(w->AssociationOf(entry)->acIndex[0], 5);
    EXPECT_EQ(w->AcLists[0]->Text(), "5");
    EXPECT_EQ(w->EcmPidEdits[0]->Text(), "1A01");

    // An AC row typed in the "$" form is that number wherever it is used:
    // chosen for the entry, shown again, and written with the settings.
    w->PageControl1->SetActivePage(w->TabSheets[3]);
    fixtures::TypeInto(w->Edit39, "$07", w->Edit38);
    fixtures::TypeInto(w->Edit38, "", w->Edit40);
    fixtures::TypeInto(w->Edit40, "", w->Edit39);
    QTest::mouseClick(w->Button5, Qt::LeftButton);
    w->PageControl1->SetActivePage(w->TabSheets[4]);
    click(w->RzCheckTree1, entry);
    w->AcLists[0]->setFocus();
    QTest::keyClick(w->AcLists[0], Qt::Key_End);
    EXPECT_EQ(w->AcLists[0]->Text(), "$07");
    EXPECT_EQ(w->AssociationOf(entry)->acIndex[0], 7);
    click(w->RzCheckTree1, entry);
    EXPECT_EQ(w->AcLists[0]->Text(), "$07");
    device.clearReceived();
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(none.count(), 0u);
    }
    const QStringList again = wire();
    EXPECT_GE(again.indexOf(QRegularExpression("^010101180AFF01140009" "07" "00" "00.*")), 0);
    const int block = int(again.indexOf(QRegularExpression("^010101F20AFF01EE000A.*")));
    ASSERT_GE(block, 0);
    EXPECT_EQ(again[block].mid(20, 14), "10" "00" "0101" "07" "7A3C");

    // The AC list read again without index 5: no selection, and the write stops.
    fake.with([&](FakeScrambler::State& s) { s.acInfos = {ac(6)}; });
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    click(w->RzCheckTree1, static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0)));
    EXPECT_EQ(w->AcLists[0]->ItemIndex(), -1);
    device.clearReceived();
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("有节目AC和节目关联配置不正确！")});
    EXPECT_EQ(w->CommandQueue.Count(), 0);
}

TEST_F(ScramblerWindow, MoreAssociationsThanABlockHoldsAreLeftOutAndTheRestIsWritten) {
    fake.with([](FakeScrambler::State& s) {
        FakeScrambler::Channel& in2 = s.channels[1];
        in2.programs.clear();
        for (int i = 0; i < 71; ++i)
            in2.programs.push_back(FakeScrambler::program(0x11, i, "P" + QByteArray::number(i), 100 + i, 0x0500 + 4 * i,
                                                          0x0501 + 4 * i, 0x0501 + 4 * i, {0x0502 + 4 * i}));
    });
    TForm_JRJ* w = open();
    w->Clock = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); };
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* group = pmt(w, 0x11);
    ASSERT_EQ(group->Count(), 71);
    for (int i = 0; i < 71; ++i)
        w->InPutList->ChangeState(group->Item(i), plat::csChecked);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 71);
    // Nothing switched on: nothing of the entries is sent, the write goes.
    device.clearReceived();
    w->WriteConfig();
    ASSERT_TRUE(settleWindow(w));
    EXPECT_FALSE(wire().isEmpty());
    // CA 3 on (AC index 0 listed): channel 0x11's block carries the first
    // 70 in tree order, one box names the 71st, and everything else goes.
    fake.with([](FakeScrambler::State& s) { s.acInfos = {QByteArray(274, '\0')}; });
    w->ReadConfig();
    ASSERT_TRUE(settleWindow(w));
    pick(w->CaPages[2].switchOn, 1);
    device.clearReceived();
    const QString over = "Input channel 2 has more than 70 scrambled programs, the device takes 70: the associations "
                         "of programs 170 were left out.";
    ScriptedDialogs boxes;
    w->WriteConfig();
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(boxes.texts(), QStringList{over});
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    EXPECT_EQ(w->OutstandingCount, 0);
    EXPECT_EQ(logTexts().last(), "Save Success!");
    const QStringList sent = wire().filter(QRegularExpression("^0101"));
    const QStringList blocks = sent.filter(QRegularExpression("^010101F20AFF01EE000A"));
    ASSERT_EQ(blocks.size(), 8);
    const QString ca3 = blocks[6];
    ASSERT_EQ(ca3.size(), 24 + 980);
    EXPECT_EQ(ca3.left(24), "010101F20AFF01EE000A1102");
    for (int k = 0; k < 70; ++k)
        EXPECT_EQ(ca3.mid(24 + 14 * k, 4), hd::ToHex(quint64(100 + k), 4)) << k;
    EXPECT_EQ(sent.filter(QRegularExpression("^010104070AFF0403000400")).size(), 1);
    EXPECT_TRUE(sent.contains("010100060AFF00020010"));
    EXPECT_EQ(sent.filter(QRegularExpression("^010101020AFF00FE000211")).size(), 71);
    EXPECT_EQ(sent.last(), "010100060AFF0002000E");

    // A save leaves the same out after the same box, and its file holds
    // the write's commands (the NIT's version raised again).
    plat::ScriptedFileDialogService files;
    const QString path = dat.dir.filePath("many.VQCon");
    files.answer(path);
    boxes.clear();
    QTest::mouseClick(form->ToolButton12, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), (QStringList{over, "Save success!"}));
    QStringList lines = StoredLines(path).mid(1);
    ASSERT_EQ(lines.size(), sent.size() + 2);
    EXPECT_EQ(lines.takeLast().left(22), "010100470AFF0043000511");
    EXPECT_EQ(lines.takeLast().left(22), "010100470AFF0043000510");
    lines.last() = lines.last().section('|', 0, 0);
    const auto withoutNit = [](QStringList commands) {
        commands.removeIf([](const QString& c) { return c.startsWith("010104070AFF0403000400"); });
        return commands;
    };
    // The file puts the CA sets before the AC list; from the association
    // blocks on, both keep one order.
    QStringList fileCommands = withoutNit(lines), wireCommands = withoutNit(sent);
    const qsizetype fileBlocks = fileCommands.indexOf(blocks[0]), wireBlocks = wireCommands.indexOf(blocks[0]);
    ASSERT_GE(fileBlocks, 0);
    EXPECT_EQ(fileCommands.mid(fileBlocks), wireCommands.mid(wireBlocks));
    fileCommands.sort();
    wireCommands.sort();
    EXPECT_EQ(fileCommands, wireCommands);
}

// The main window's log shows its newest line as lines come: the read's
// "Read Complete!" and the write's "Save Success!" are in view.
TEST_F(ScramblerWindow, TheLogScrollsToItsNewestLine) {
    TForm_JRJ* w = load<TForm_JRJ>(4, 1, 2);
    ASSERT_NE(w, nullptr);
    plat::TMemo* memo = form->Memo1;
    memo->setFixedHeight(memo->fontMetrics().height() * 2 + 8);
    // The newest line, where the caret is, lies within the memo's view.
    const auto newestInView = [memo](const QString& text) {
        const QRect caret = memo->cursorRect();
        return memo->textCursor().block().text().endsWith(text) && caret.top() >= 0 &&
               caret.bottom() <= memo->viewport()->height();
    };
    showByTreeClick();
    ASSERT_TRUE(settleWindow(w));
    plat::processMessages();
    QScrollBar* bar = memo->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(newestInView("Read Complete!"));
    bar->setValue(0);
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    plat::processMessages();
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(newestInView("Save Success!"));
}

// A clashing output PID steps by one also below 0x0020 (0010 to 0011);
// only past 0x1FFE does it wrap to 0x0020.
TEST_F(ScramblerWindow, AClashBelowThePidRangeStepsByOne) {
    TForm_JRJ* w = open();
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* news = pmt(w, 0x10)->Item(0);
    w->ProgramOf(news)->SetOutputPid(scrambler::TStream::Pmt, 0, 0x0010);
    w->InPutList->SetSelected(news);
    w->S1->trigger();
    ASSERT_EQ(w->ProgramOf(news)->OutputPid(scrambler::TStream::Pmt), 0x0010);
    const struct {
        int program;
        int outputPmt;
        int expected;
    } rows[] = {{0, 0x0010, 0x0011}, {1, 0x0011, 0x0012}, {2, 0x1FFE, 0x0024}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.program);
        plat::TTreeNode* node = pmt(w, 0x11)->Item(r.program);
        scrambler::TProgramRecord* p = w->ProgramOf(node);
        p->SetOutputPid(scrambler::TStream::Pmt, 0, r.outputPmt);
        if (r.outputPmt == 0x1FFE)
            w->ProgramOf(news)->SetOutputPid(scrambler::TStream::Pmt, 0, 0x1FFE);
        w->InPutList->SetSelected(node);
        w->S1->trigger();
        EXPECT_EQ(p->OutputPid(scrambler::TStream::Pmt), r.expected);
    }
}

namespace {

// A right click on the channel tree at the node (or beside every node): the
// items the popup offers; it opens exactly when it offers some, and is shut again.
QStringList rightClickItems(TForm_JRJ* w, plat::TTreeNode* node) {
    const QPoint at = node ? fixtures::NodePoint(w->InPutList, node)
                           : QPoint(5, w->InPutList->viewport()->height() - 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->InPutList->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(w->InPutList->viewport(), &click);
    if (node)
        EXPECT_EQ(w->InPutList->Selected(), node);
    const QStringList items = fixtures::ShownItems(w->PopupMenu1);
    EXPECT_EQ(w->PopupMenu1->isVisible(), !items.isEmpty());
    w->PopupMenu1->close();
    return items;
}

void takeItem(TForm_JRJ* w, plat::TTreeNode* node, const char* item) {
    ASSERT_TRUE(rightClickItems(w, node).contains(QLatin1String(item))) << item;
    w->PopupMenu1->findChild<QAction*>(QLatin1String(item))->trigger();
}

} // namespace

TEST_F(ScramblerWindow, ARightClickOnEveryKindOfNodeOffersItsItems) {
    fake.with([](FakeScrambler::State& s) {
        // Sport carries an ECM and a user stream; input 2 reports no program.
        QByteArray& sport = s.channels[0].programs[1];
        sport[212] = 0x02, sport[213] = 0x14, sport[232] = 0x02, sport[233] = 0x14;
        sport[148] = 0x02, sport[149] = 0x15, sport[168] = 0x02, sport[169] = 0x15;
        s.channels[1].programs.clear();
    });
    TForm_JRJ* w = open();
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    // An output NIT of the menu's making, sent, and reported back on input 1 and the output.
    plat::TTreeNode* outNit = w->NitNodeOf(0x99);
    takeItem(w, outNit, "N1");
    takeItem(w, outNit->Item(1), "Add2");
    takeItem(w, outNit->Item(2), "AddTSA1");
    takeItem(w, outNit->Item(2)->Item(0), "AddSatelliteDeliverySystemDescriptor1");
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    fake.with([](FakeScrambler::State& s) { s.nits[0] = s.nits[2]; });
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));

    plat::TTreeNode* in1 = w->ChannelRoot(0x10);
    plat::TTreeNode* in2 = w->ChannelRoot(0x11);
    plat::TTreeNode* out = w->ChannelRoot(0x99);
    plat::TTreeNode* news = pmt(w, 0x10)->Item(0);
    plat::TTreeNode* sport = pmt(w, 0x10)->Item(1);
    plat::TTreeNode* in1Nit = w->NitNodeOf(0x10);
    outNit = w->NitNodeOf(0x99);
    ASSERT_EQ(SubtreeTexts(sport), (QStringList{"Video_PID:0210", "Audio_PID:0211", "ECM_PID:0214",
                                                 "User_PID:0215"}));
    ASSERT_EQ(in1Nit->Count(), 3);
    ASSERT_EQ(outNit->Count(), 3);
    ASSERT_EQ(pmt(w, 0x11)->Count(), 0);
    const auto at = [](plat::TTreeNode* n, std::initializer_list<int> path) {
        for (int i : path)
            n = n ? n->Item(i) : nullptr;
        return n;
    };
    const QStringList tsItems = {"Add1", "AddServicelistdescriptor1", "N3", "AddLogical_Channel_Descriptor"};
    const struct {
        const char* what;
        plat::TTreeNode* node;
        QStringList items;
    } rows[] = {
        {"input 1 root", in1, {}},
        {"input 2 root", in2, {}},
        {"output root", out, {}},
        {"CAT group", ChildNamed(in1, "CAT"), {}},
        {"multiplexed CAT entry", ChildNamed(in1, "CAT")->Item(0), {"F1"}},
        {"PMT group with programs", pmt(w, 0x10), {"A2", "A1"}},
        {"PMT group without programs", pmt(w, 0x11), {}},
        {"program", sport, {"N2", "S1"}},
        {"video stream", at(sport, {0}), {"S1"}},
        {"audio stream", at(sport, {1}), {"S1"}},
        {"ECM stream", at(sport, {2}), {}},
        {"user stream", at(sport, {3}), {"S1"}},
        {"input NIT with a NIT", in1Nit, {"N2"}},
        {"input NIT without one", w->NitNodeOf(0x11), {}},
        {"input network id", at(in1Nit, {0}), {}},
        {"input network descriptors", at(in1Nit, {1}), {}},
        {"input network descriptor", at(in1Nit, {1, 0}), {}},
        {"input streams", at(in1Nit, {2}), {}},
        {"input stream", at(in1Nit, {2, 0}), {}},
        {"input stream descriptor", at(in1Nit, {2, 0, 0}), {}},
        {"output NIT", outNit, {"N3"}},
        {"output network id", at(outNit, {0}), {}},
        {"output network descriptors", at(outNit, {1}), {"Add1"}},
        {"output network descriptor", at(outNit, {1, 0}), {"N3"}},
        {"output streams", at(outNit, {2}), {"AddTSA1"}},
        {"output stream", at(outNit, {2, 0}), tsItems},
        {"output stream descriptor", at(outNit, {2, 0, 0}), {"N3"}},
        {"beside every node", nullptr, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.node || QLatin1String(r.what) == QLatin1String("beside every node"));
        EXPECT_EQ(rightClickItems(w, r.node), r.items);
    }
    // The other marks: a scrambled program and its streams, a CAT entry let go.
    takeItem(w, news, "S1");
    EXPECT_EQ(rightClickItems(w, news), (QStringList{"F1", "N4"}));
    EXPECT_EQ(rightClickItems(w, news->Item(0)), QStringList{"N4"});
    takeItem(w, ChildNamed(in1, "CAT")->Item(0), "F1");
    EXPECT_EQ(rightClickItems(w, ChildNamed(in1, "CAT")->Item(0)), QStringList{"N2"});
    EXPECT_EQ(rightClickItems(w, outNit), QStringList{"N3"});
}

TEST_F(ScramblerWindow, NumbersPastedInTheDollarFormAreTakenByTheirValue) {
    TForm_JRJ* w = open(1);
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    // No key of these edits gives "$": the text comes by the clipboard.
    const auto paste = [&](plat::TEdit* edit, const QString& text) {
        QApplication::clipboard()->setText(text);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->Text(), text);
        w->Edit1->setFocus(Qt::OtherFocusReason);
    };
    {
        ScriptedDialogs boxes;
        paste(w->Edit3, "$0A");
        paste(w->Edit4, "$64");
        paste(w->Edit5, "$8");
        w->PageControl2->SetActivePage(w->CaPages[0].sheet);
        paste(w->CaPages[0].ecmgPort, "$1F90");
        EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
    }
    EXPECT_EQ(Glob->GetDateDif(), 8);
    // Sent by their values: key period 10, rate 100 kbit/s, ECMG port 8080.
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    const QStringList sent = wire();
    EXPECT_TRUE(sent.contains("010100080AFF00020008000A000000000000000000")) << sent.join('\n').toStdString();
    const auto ts = std::find_if(sent.begin(), sent.end(), [](const QString& c) { return c.startsWith("0101001A"); });
    ASSERT_NE(ts, sent.end());
    EXPECT_EQ(ts->mid(28, 8), "00000064");
    const auto ca1 = std::find_if(sent.begin(), sent.end(),
                                  [](const QString& c) { return c.startsWith("0101002C0AFF0028000700"); });
    ASSERT_NE(ca1, sent.end());
    EXPECT_EQ(ca1->mid(32, 4), "1F90");
}

// A CAT flag of an entry the tree shows no node for (its CA system id 0)
// goes back as the device sent it; a flag the operator set goes as set.
TEST_F(ScramblerWindow, CatFlagsTheTreeCannotShowGoAsTheDeviceSentThem) {
    fake.with([](FakeScrambler::State& s) { s.channels[0].catFlags = 0x0003; });
    TForm_JRJ* w = open();
    plat::TTreeNode* cat = ChildNamed(w->ChannelRoot(0x10), "CAT");
    ASSERT_NE(cat, nullptr);
    ASSERT_EQ(cat->Count(), 1);
    const auto catFlagsSent = [&] { return writtenFrame(w, "010100310AFF002D000110").right(4); };
    EXPECT_EQ(catFlagsSent(), "0003");
    // The operator takes entry 0 out of the output: entry 1 keeps its flag.
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    w->InPutList->SetSelected(cat->Item(0));
    w->F1->trigger();
    EXPECT_EQ(catFlagsSent(), "0002");
}

// A multiplexed program nobody marked goes as its record came: a video mode
// and stream flags the tree shows otherwise stay; once the operator marks a
// stream, the program's flags are built from the tree.
TEST_F(ScramblerWindow, AProgramNobodyMarkedGoesAsItsRecordCame) {
    fake.with([](FakeScrambler::State& s) {
        QByteArray& news = s.channels[0].programs[0];
        news = FakeScrambler::program(0x10, 0, "News", 1, 0x0100, 0x0110, 0x0110, {0x0111, 0x0112}, true);
        news[103] = 2;
        news.replace(144, 4, QByteArray::fromHex("00000001"));
    });
    TForm_JRJ* w = open();
    // Record bytes 103 (video mode) and 144..147 (audio flags).
    const auto newsSent = [&] {
        const QString frame = writtenFrame(w, "010101020AFF00FE00021000");
        return frame.mid(24 + 2 * (103 - 8), 2) + " " + frame.mid(24 + 2 * (144 - 8), 8);
    };
    EXPECT_EQ(newsSent(), "02 00000001");
    plat::TTreeNode* news = pmt(w, 0x10)->Item(0);
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* audio = nullptr;
    for (int i = 0; i < news->Count(); ++i)
        if (news->Item(i)->Text() == "Audio_PID:0111")
            audio = news->Item(i);
    ASSERT_NE(audio, nullptr);
    clickBox(w->InPutList, audio);
    ASSERT_EQ(audio->StateIndex(), plat::csChecked);
    EXPECT_EQ(newsSent(), "01 00000007");
}
