// Two scrambling multiplexers of one file, each fake marking its values with
// its own signature: after the user read A (twice, and its programs, NITs, AC
// table and PID maps) and clicked B, nothing of A shows on the page and no
// send or set of the page carries A's bytes to B.
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "common/IPEdit.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

namespace scramblermuxswitch {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::KeptNitBlocks;
using testsupport::ScriptedDialogs;

using fakemod::be16;
using fakemod::kHeader;

// What one device holds; every value of A carries "A1" (or 0xA1), every
// value of B "B2".
struct Signature {
    int tsId, networkId, rate;
    QString ca[4]; // CA settings texts
    QByteArray net; // TS-over-IP block
    QByteArray networkName;
    QByteArray program;
    int programNumber, emmPid, caId, acIndex, acBytes, pidIn, pidOut;
};

const QString kCaUnused = "0;0.0.0.0;0;0;00000000;0;0;0;0000;;";

const Signature kA{0xA1A1,
                   0xA1A2,
                   41111,
                   {"1;10.161.1.1;5001;11;A1A10001;1;6001;6011;1A01;9FA1;",
                    "1;10.161.2.2;5002;12;A1A20002;0;6002;6012;1A02;;",
                    "1;10.161.3.3;5003;13;A1A30003;0;6003;6013;1A03;;",
                    "1;10.161.4.4;5004;14;A1A40004;0;6004;6014;1A04;;"},
                   hexBytes("0A A1 09 09 FF FF FF 00 0A A1 09 01 00 A1 A1 A1 A1 A1 EF A1 01 01 04 D2 01 00 5E A1 A1 A1 01"),
                   "NET-A1",
                   "PROG-A1",
                   0xA101,
                   0x1A11,
                   0xA1A1,
                   9,
                   0xA1A5,
                   0x1A61,
                   0x1A62};
// B has CA1 alone: its other CA tabs are what A's must not stand in for.
const Signature kB{0xB2B1,
                   0xB2B2,
                   52222,
                   {"1;10.178.1.1;5101;21;B2B10001;0;7001;7011;1B01;9FB2;", kCaUnused, kCaUnused, kCaUnused},
                   hexBytes("0A B2 09 09 FF FF FF 00 0A B2 09 01 00 B2 B2 B2 B2 B2 EF B2 01 01 04 D2 01 00 5E B2 B2 B2 01"),
                   "NET-B2",
                   "PROG-B2",
                   0xB201,
                   0x1B21,
                   0xB2B1,
                   7,
                   0xB2B5,
                   0x1B71,
                   0x1B72};

// A's marks as the page would show them, and as bytes on the wire.
const QStringList kAShown{"A1A", "10.161.", "NET-A1", "PROG-A1", "A101", "1A11", "A1A5", "1A61", "1A62",
                          "1A01", "1A02", "1A03", "1A04", "9FA1", "41111", "A1-A1"};
const QList<QByteArray> kABytes{hexBytes("A1 A1"), hexBytes("A1 A2"), hexBytes("A1 A3"), hexBytes("A1 A4"),
                                hexBytes("0A A1"), QByteArray("NET-A1"), QByteArray("PROG-A1"), hexBytes("A1 01"),
                                hexBytes("1A 11"), hexBytes("A1 A5"), hexBytes("1A 61"), hexBytes("1A 62"),
                                hexBytes("1A 01"), hexBytes("1A 02"), hexBytes("1A 03"), hexBytes("1A 04")};

class ScramblerMuxSwitchTest : public MainWindowFixture {
protected:
    FakeTcpDevice a, b;

    static void answer(FakeTcpDevice& d, const QByteArray& request, const QByteArray& data) {
        d.addRule(FakeRule::exact(request, kHeader + request + data));
    }
    static void serve(FakeTcpDevice& d, const Signature& s) {
        d.setGreeting(kHeader);
        answer(d, frames::ScramblerRateRequest(), QByteArray(4, '\0') + hexBytes("00 00 0F 0A"));
        answer(d, frames::ScramblerTsParametersRequest(),
               be16(s.tsId) + be16(s.networkId) + be16(s.rate >> 16) + be16(s.rate & 0xFFFF) + hexBytes("01 00 02 1E"));
        answer(d, frames::ScramblerCryptoPeriodRequest(), hexBytes("00 0A") + QByteArray(9, '\0'));
        answer(d, frames::ScramblerNetConfigRequest(), s.net);
        for (int ca = 0; ca < 4; ++ca)
            answer(d, frames::ScramblerCaSettingsRequest(ca), frames::CaSettingsBlock(s.ca[ca]));
        // One program on CH1, none on CH2.
        for (int c = 0; c < 2; ++c) {
            QByteArray info(frames::kChannelInfoBytes, '\0');
            info.replace(2, 2, be16(c == 0 ? 1 : 0));
            info.replace(4, 4, be16(0) + be16(3850));
            info.replace(8, 2, be16(s.caId));
            info.replace(28, 2, be16(s.emmPid + c));
            info.replace(68, 2, be16(3));
            answer(d, frames::ScramblerChannelInfoRequest(c, 0x02), info);
            for (int ca = 0; ca < 4; ++ca)
                answer(d, frames::ScramblerCaAssociationsRequest(c, ca), frames::AssociationsBlock(""));
            for (int sec = 0; sec < 2; ++sec)
                answer(d, frames::ScramblerNitRequest(uint8_t(0x10 + c), uint8_t(sec)), QByteArray(1024, char(0xFF)));
            QByteArray pids(4 * frames::kScramblerPidPairs, '\0');
            pids.replace(0, 4, be16(s.pidIn + c) + be16(s.pidOut + c));
            answer(d, frames::ScramblerPidMapRequest(c), pids);
        }
        QByteArray record(frames::kProgramRecordReadBytes, '\0');
        record.replace(0, s.program.size(), s.program);
        record.replace(24, s.program.size(), s.program);
        record.replace(77, 2, be16(s.programNumber));
        record.replace(250, 2, be16(1));
        answer(d, frames::ScramblerProgramRecordRequest(0, 0, 0x03), record);
        QByteArray indexes(frames::kAcIndexesBytes, '\0');
        indexes[0] = 1;
        indexes[1] = char(s.acIndex);
        answer(d, frames::ScramblerAcIndexesRequest(), indexes);
        QByteArray ac(frames::kAcRecordReadBytes, '\0');
        ac[0] = char(s.acIndex);
        ac[1] = 1;
        ac.replace(2, 2, be16(s.acBytes));
        answer(d, frames::ScramblerAcRecordRequest(uint8_t(s.acIndex)), ac);
        // The output NIT: the network's name and one stream.
        auto kept = std::make_shared<KeptNitBlocks>();
        const QByteArray nit = fakemod::nitSection(s.networkId, 0, 0, fakemod::descriptor(0x40, s.networkName),
                                                   {{s.tsId, QByteArray()}});
        kept->Put(KeptNitBlocks::kOutput, 0, nit + QByteArray(1024 - nit.size(), char(0xFF)));
        testsupport::ServeScramblerNit(d, kept);
        // Every other set acknowledged.
        d.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader + QByteArray(8, '\0') + "hasrece"));
        d.start();
    }

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tA", "\t\tB"});
        serve(a, kA);
        serve(b, kB);
        set("A", "IP Address", a.address());
        set("B", "IP Address", b.address());
    }
    ScramblerMuxPage& page() const { return frm->parts.devPages().scramblerMuxPage(); }
    QWidget* tab() const { return frm->frame.Pages.at("TabSheet36"); }
    QStringList leaks() const {
        QStringList out = testsupport::ValuesWith(tab(), kAShown);
        // The CA tabs hold their switches outside the page too.
        for (const auto& t : page().CaTabs)
            for (const QString& mark : kAShown)
                if (t.ecmgIp->IPString().contains(mark) || t.superCasId->Text().contains(mark))
                    out << t.ecmgIp->IPString() + " " + t.superCasId->Text();
        return out;
    }
    // B clicked after A: nothing of A shows, and every send and set of B's
    // page carries none of A's bytes.
    void expectNothingOfAOnB(ScriptedDialogs& boxes) {
        ASSERT_EQ(frm->tree.ShownDeviceName, "B");
        EXPECT_EQ(leaks(), QStringList());
        // CA2 to CA4 hold nothing of A: not sent until B's second read fills them.
        for (int n = 1; n < 4; ++n)
            EXPECT_EQ(page().CaTabs[std::size_t(n)].ecmgIp->IPString(), "0.0.0.0") << n;
        b.clearReceived();
        boxes.answer(plat::MsgResult::Yes); // "No program continue(Y/N)?"
        frm->frame.SendButton->trigger();
        QTest::mouseClick(frm->parts.mux().acset, Qt::LeftButton);
        QTest::mouseClick(page().pidset, Qt::LeftButton);
        EXPECT_FALSE(sets(b).isEmpty());
        EXPECT_EQ(testsupport::FramesWith(sets(b), kABytes), QStringList());
        EXPECT_EQ(leaks(), QStringList());
        EXPECT_EQ(sets(a), QList<QByteArray>());
    }
    // The user reads A twice and its programs, sees every tab and a
    // program in the property grids.
    void readA(ScriptedDialogs& boxes) {
        openShown();
        frm->link.IdTCPClient.setReadTimeout(300);
        MuxPrograms& mux = frm->parts.mux();
        clickNode("A"); // its first read: CA1
        frm->frame.ReadButton->trigger(); // the second: CA1 to CA4
        mux.Readjrj->trigger(); // programs, NITs, AC table, PID maps
        for (int i : {1, 2, 3, 4, 5, 6, 0})
            testsupport::ClickTab(mux.PageControl7, i);
        for (int i : {1, 2, 3, 0})
            testsupport::ClickTab(mux.PageControl8, i);
        for (plat::TTreeView* tree : {mux.TreeView8, static_cast<plat::TTreeView*>(mux.RzCheckTree1)})
            for (plat::TTreeNode* n : tree->Items)
                if (n->Text().contains("PROG-A1"))
                    tree->SetSelected(n);
        // The marks are A's own values on its page.
        const QStringList shownOfA = testsupport::ValuesWith(tab(), kAShown);
        for (const char* mark : {"A1A40004", "NET-A1", "PROG-A1", "1A61", "A1A5", "A1-A1"})
            EXPECT_FALSE(shownOfA.filter(mark).isEmpty()) << mark;
        boxes.clear();
        a.clearReceived();
    }
};

TEST_F(ScramblerMuxSwitchTest, NothingOfTheLastScramblerShowsOrGoesToTheNext) {
    ScriptedDialogs boxes;
    readA(boxes);
    clickNode("B"); // its first read
    expectNothingOfAOnB(boxes);
}

// "Delete Equipment" chosen while A's "Read Setting" runs waits for the read;
// then the window holds no device, and B, clicked, gets nothing of A.
TEST_F(ScramblerMuxSwitchTest, ADeletedScramblerLeavesNothingForTheNext) {
    ScriptedDialogs boxes;
    readA(boxes);
    bool asked = false;
    frm->link.OnWaitMs = [&](int) {
        if (asked || frm->link.DeviceBusy.load() == 0)
            return;
        asked = true;
        QTimer::singleShot(0, frm.get(), [this] { frm->frame.N4->trigger(); });
    };
    frm->frame.ReadButton->trigger();
    frm->link.OnWaitMs = nullptr;
    ASSERT_TRUE(asked);
    EXPECT_NE(node("A"), nullptr); // not during the read
    deleteShownDevice("A", {&a, &b});
    EXPECT_EQ(value("A", "IP Address", "erased"), "erased");
    EXPECT_EQ(frm->tree.TablesDeviceName, "");
    clickNode("B");
    expectNothingOfAOnB(boxes);
}
// A device that does not answer its click's read shows an empty page.
TEST_F(ScramblerMuxSwitchTest, ASilentDeviceShowsNothingOfTheLast) {
    FakeTcpDevice silent; // never started: its connection fails
    writeTree({"F", "\tStand Alone Scrambler(Mux)", "\t\tA", "\t\tC"});
    set("C", "IP Address", silent.address());
    ScriptedDialogs boxes;
    readA(boxes);
    clickNode("C");
    EXPECT_EQ(leaks(), QStringList());
}

} // namespace scramblermuxswitch

