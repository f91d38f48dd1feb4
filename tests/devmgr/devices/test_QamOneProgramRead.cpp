// The single QAM modulator's program read against a fake that captures the
// tables of the committed program-read stream: the chain of requests, the
// input tree, the editor's defaults, failed tables and two PMTs in one item.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"

#include "devmgr/devices/QAM_One.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/TreePopup.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include "common/Crc32Mpeg2.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

using devmgrtest::FakeQamOne;
using testsupport::ScriptedDialogs;

namespace {

QString captureRequest(const char* tenBytes) {
    return QStringLiteral("0101000C8020000A") + tenBytes;
}

using devmgrtest::SubtreeTexts;

class QamOneProgramRead : public devmgrtest::QamOneTest {
protected:
    void readPrograms() {
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return !w->ProgramReadRunning && w->CommandQueue.Count() == 0; }, 400));
    }
    plat::TTreeNode* group(const char* name) const { return devmgrtest::ChildNamed(w->InputRoot(0), name); }
};

const QString kName1 = "Hubdesk Programme One - a service name long enough to stretch the service description table "
                       "over more than one transport stream packet 0123456789 abcdefghijklmnopqrstuvwxyz "
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 end";

} // namespace

TEST_F(QamOneProgramRead, ReadsEveryTableIntoTheInputTreeAndTheNitEditor) {
    open();
    readPrograms();
    const QString wire = receivedHex();
    // PAT 0, SDT 1 (no resend time), CAT 2, NIT 3, the PMTs 4 and 5.
    for (const char* request : {"00000000000000000000", "01010011420000000000", "02010001010000000000",
                                "03000010400000000000", "04081000010000000100", "05081001010000000200"})
        EXPECT_TRUE(wire.contains(captureRequest(request))) << request;
    EXPECT_TRUE(wire.contains("010200058022000105"));
    EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());

    EXPECT_EQ(SubtreeTexts(group("PMT")).mid(0, 1),
              QStringList{"Program No.:1 " + kName1 + " PcrPid:0100"});
    EXPECT_EQ(SubtreeTexts(group("PMT")).at(1), "  MPEG-1 Audio PID:0100");
    EXPECT_TRUE(SubtreeTexts(group("PMT")).at(2).startsWith("Program No.:2 Hubdesk Programme Two"));
    EXPECT_EQ(reinterpret_cast<intptr_t>(group("PMT")->Item(1)->Data()), 2);
    EXPECT_EQ(SubtreeTexts(group("CAT")), QStringList{"CAS_SYS_ID=0B00 EMM_PID=0064"});
    EXPECT_EQ(SubtreeTexts(group("NIT")),
              (QStringList{"Network_id:3001", "Network_Descriptors", "  40:Network_Name_Descriptor",
                           "Transport_Stream_Descriptors", "  transport_stream_id:1",
                           "    44:Cable_Delivery_System_Descriptor", "    41:Service_List_Descriptor",
                           "    Logical_Channel_Descriptor"}));
    EXPECT_EQ(w->NitEditor->SdtNetworkIds[0], "3001");
    ASSERT_NE(w->NitEditor->ChannelNits[0], nullptr);
    EXPECT_EQ(PsiGet16(w->NitEditor->ChannelNits[0]->network_id), 0x3001);
    EXPECT_EQ(w->PmtRecords.size(), 2u);

    const QStringList logs = logTexts();
    const qsizetype total = logs.indexOf("Total 2 TV Programs.");
    ASSERT_GE(total, 0);
    EXPECT_EQ(logs.mid(total), (QStringList{"Total 2 TV Programs.", "Read PMT ...", "Searching Program  1/2  Finished .",
                                            "Searching Program  2/2  Finished .", "Read Complete!"}));
    EXPECT_TRUE(logs.contains("Read PAT ..."));
    EXPECT_TRUE(logs.contains("Read SDT ..."));
}

TEST_F(QamOneProgramRead, TwoPmtsInOneItemDropOnlyTheSecondsOwnCommands) {
    fake.with([](FakeQamOne::State& s) { s.twoPmtsInOne = true; });
    open();
    // Something of the user's waits behind the read: it stays.
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->PmtTotal == 2; }));
    w->CommandQueue.Add("010200028025");
    ASSERT_TRUE(turnUntil([&] { return !w->ProgramReadRunning; }, 400));
    // Until the last command is answered (the fake has it then).
    ASSERT_TRUE(drain());
    const QString wire = receivedHex();
    EXPECT_TRUE(wire.contains(captureRequest("04081000010000000100")));
    EXPECT_FALSE(wire.contains(captureRequest("05081001010000000200")));
    EXPECT_FALSE(wire.contains("010200058022000105"));
    EXPECT_TRUE(wire.endsWith("010200028025"));
    EXPECT_EQ(group("PMT")->Count(), 2);
    EXPECT_EQ(group("PMT")->Item(0)->Count(), 1);
    EXPECT_EQ(group("PMT")->Item(1)->Count(), 1);
    EXPECT_TRUE(group("PMT")->Item(1)->Text().endsWith("PcrPid:0101"));
    const QStringList logs = logTexts();
    EXPECT_EQ(logs.mid(logs.size() - 3), (QStringList{"Searching Program  1/2  Finished .",
                                                      "Searching Program  2/2  Finished .", "Read Complete!"}));

    // Read again, one PMT an item, and only the PAT before them: the
    // second PMT left behind the first in the kept item is no section of
    // this one, and its own read goes out (sequence 2 after three failed
    // tables).
    fake.with([](FakeQamOne::State& s) {
        s.twoPmtsInOne = false;
        s.failPids = {0x11, 0x01, 0x10};
    });
    device.clearReceived();
    readPrograms();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(receivedHex().contains(captureRequest("02081001010000000200")));
    EXPECT_TRUE(receivedHex().contains("010200058022000102"));
    EXPECT_EQ(group("PMT")->Count(), 2);
    EXPECT_EQ(group("PMT")->Item(0)->Count(), 1);
    EXPECT_EQ(group("PMT")->Item(1)->Count(), 1);
}

// The second PMT cut at the end of the first one's item has not arrived:
// its own request and read stay and bring it whole. A table cut inside its
// item is a table not read.
TEST_F(QamOneProgramRead, ASectionCutInItsItemHasNotArrived) {
    open();
    const int length = int(devmgrtest::ProgramReadSections().at(0x1001).front().size());
    for (const int keep : {3, 12, length - 1}) {
        SCOPED_TRACE(keep);
        fake.with([keep](FakeQamOne::State& s) {
            s.twoPmtsInOne = true;
            s.secondPmt = [keep](const QByteArray& pmt) { return pmt.left(keep); };
        });
        device.clearReceived();
        readPrograms();
        ASSERT_TRUE(drain());
        const QString wire = receivedHex();
        EXPECT_TRUE(wire.contains(captureRequest("05081001010000000200")));
        EXPECT_TRUE(wire.contains("010200058022000105"));
        ASSERT_EQ(w->PmtRecords.size(), 2u);
        EXPECT_NE(w->PmtRecords[0], nullptr);
        EXPECT_NE(w->PmtRecords[1], nullptr);
        ASSERT_EQ(group("PMT")->Count(), 2);
        EXPECT_EQ(group("PMT")->Item(1)->Count(), 1);
        EXPECT_TRUE(group("PMT")->Item(1)->Text().endsWith("PcrPid:0101"));
        const QStringList logs = logTexts();
        EXPECT_EQ(logs.mid(logs.size() - 3), (QStringList{"Searching Program  1/2  Finished .",
                                                          "Searching Program  2/2  Finished .", "Read Complete!"}));
    }

    // A PAT cut inside its item: no further request, and the read ends
    // failed.
    const QByteArray pat = devmgrtest::ProgramReadSections().at(0x0000).front();
    fake.replaceSections(0x0000, {pat.left(pat.size() - 1)});
    device.clearReceived();
    const qsizetype before = logTexts().size();
    readPrograms();
    const QStringList logs = logTexts().mid(before);
    EXPECT_EQ(logs.mid(logs.size() - 2), (QStringList{"Read PAT ...", "Read Failed!"}));
    EXPECT_FALSE(logs.contains("Read Complete!"));
    EXPECT_FALSE(receivedHex().contains("0101000C8020000A01"));
    EXPECT_FALSE(w->ProgramReadRunning);
}

TEST_F(QamOneProgramRead, FailedTablesHandTheirNumberOnAndAFailedPatEndsTheRead) {
    struct Row {
        const char* what;
        int failPid;
        QStringList requests; // sequence, kind and PID of each capture request after the PAT's
        bool patRead;
    };
    const std::vector<Row> rows = {
        {"SDT", 0x11, {"01010001", "02000010", "03081000", "04081001"}, true},
        {"CAT", 0x01, {"01010011", "02000010", "03081000", "04081001"}, true},
        {"PAT", 0x00, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fake.with([&](FakeQamOne::State& s) { s.failPids = {row.failPid}; });
        if (!w)
            open();
        device.clearReceived();
        readPrograms();
        const QString wire = receivedHex();
        for (const QString& r : row.requests)
            EXPECT_TRUE(wire.contains("0101000C8020000A" + r)) << r.toStdString();
        EXPECT_TRUE(logTexts().contains("Read Failed!"));
        // Without a PAT nothing else is asked for.
        EXPECT_EQ(wire.contains("0101000C8020000A01"), row.patRead);
        EXPECT_FALSE(w->ProgramReadRunning);
        // A read already running is refused; no selection asks for one.
        if (row.failPid == 0x11) {
            w->ProgramReadRunning = true;
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
            w->ProgramReadRunning = false;
            w->IN_TS_TreeView->SetSelected(nullptr);
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            EXPECT_EQ(boxes.last().text, "Please select the channel after the operation!");
            w->IN_TS_TreeView->SetSelected(w->InputRoot(0));
            ASSERT_TRUE(drain());
        }
    }
}

// A status item without its byte is a failed capture, not the status the
// last capture left: nothing is fetched for it.
TEST_F(QamOneProgramRead, AStatusWithoutItsByteIsAFailedCapture) {
    open();
    readPrograms();
    ASSERT_EQ(logTexts().last(), "Read Complete!");
    fake.with([](FakeQamOne::State& s) { s.cutTo[0x09D2] = 0; });
    device.clearReceived();
    readPrograms();
    EXPECT_FALSE(receivedHex().contains("0102000580220001"));
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    EXPECT_FALSE(w->ProgramReadRunning);
}

TEST_F(QamOneProgramRead, APatWithoutProgramsEndsTheRead) {
    // Program 0 alone.
    QByteArray pat = QByteArray::fromHex("00B00D0001C1000000" "00E010");
    const quint32 crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(pat.constData()), size_t(pat.size()));
    pat += FakeQamOne::be(crc, 4);
    open();
    fake.replaceSections(0x0000, {pat});
    readPrograms();
    EXPECT_FALSE(w->ProgramReadRunning);
    EXPECT_EQ(group("PMT")->Count(), 0);
    const QStringList logs = logTexts();
    EXPECT_EQ(logs.mid(logs.size() - 3), (QStringList{"Total 0 TV Programs.", "Read PMT ...", "Read Complete!"}));
    // Free again: a new read starts.
    QTest::mouseClick(w->Button8, Qt::LeftButton);
    EXPECT_TRUE(w->ProgramReadRunning);
}

TEST_F(QamOneProgramRead, ARightClickOnEveryNodeOfTheInputTreeSelectsItAndOpensNoMenu) {
    open();
    readPrograms();
    // Every kind of node a read gives: root, groups, programs, streams, CAT
    // entries and the NIT's nodes down to a transport stream's descriptors.
    const std::vector<plat::TTreeNode*> nodes = fixtures::EveryNode(w->IN_TS_TreeView);
    int deepest = 0;
    for (plat::TTreeNode* n : nodes)
        deepest = std::max(deepest, n->Level());
    ASSERT_EQ(deepest, 4);
    const QStringList before = SubtreeTexts(w->InputRoot(0));
    for (plat::TTreeNode* node : nodes) {
        SCOPED_TRACE(node->Text().toStdString());
        const QPoint at = fixtures::NodePoint(w->IN_TS_TreeView, node);
        QTest::mouseClick(w->IN_TS_TreeView->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->IN_TS_TreeView->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(w->IN_TS_TreeView->viewport(), &click);
        EXPECT_EQ(w->IN_TS_TreeView->Selected(), node);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_EQ(SubtreeTexts(w->InputRoot(0)), before);
    EXPECT_TRUE(w->CommandQueue.Snapshot().isEmpty());
}
