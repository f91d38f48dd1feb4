// Two low-rate encoders (4 in 1) of one file, each fake marking its values
// with its own signature: after the user read A (its settings, programs, PID
// map and NIT) and clicked B, nothing of A shows on the page and no send or
// set of the page carries A's bytes to B.
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/devpages/EncoderMuxFake.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/support/FakeNitMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

namespace lowrateswitch {

using testsupport::hexBytes;
using testsupport::KeptNitBlocks;
using testsupport::ScriptedDialogs;

// Channel n's values carrying the device's mark m ("A1" or "B2"): its name,
// provider, program number and PIDs (1A4n .. 1A6n for A).
QString channelText(const QString& m, int n) {
    const QString d = QString::number(n);
    const QString pid = "1" + m.left(1);
    return "5;0;16;1;1;3;3;128;64;32;0;2;9;ENC-" + m + d + ";PRV-" + m + ";" + m + "0" + d + ";" + pid + "4" + d + ";" +
           pid + "5" + d + ";" + pid + "5" + d + ";" + pid + "6" + d + ";1;";
}

struct Encoder {
    encmuxfake::Device d;
    std::shared_ptr<KeptNitBlocks> kept = std::make_shared<KeptNitBlocks>();

    Encoder(const QString& m, int caId, const QByteArray& ts, const QByteArray& net, const QByteArray& pidMap) {
        for (int n = 1; n <= 4; ++n)
            d.channels[std::size_t(n - 1)] = channelText(m, n);
        d.tsConfig = ts;
        d.netConfig = net;
        encmuxfake::Program p{"PROG-" + m, "PRV-" + m};
        p.output = 1;
        d.programs = {p};
        d.programCount = 1;
        d.caIds = {caId};
        const QByteArray request = frames::EncoderMuxPidMapRequest();
        d.dev.addRule(testsupport::FakeRule::exact(request, encmuxfake::kHeader + request + pidMap));
        encmuxfake::recordSets(d.dev, d.m, d.setFrames, {{"01 01 00 05 0B FF 00 05", 29}}, [](const QByteArray&) {
            return std::vector<testsupport::ReplyPiece>{
                {encmuxfake::kHeader + encmuxfake::kHeader + hexBytes("01 08 00 00"), 0}};
        });
        const QByteArray nit = fakemod::nitSection(0x0001, 0, 0, fakemod::descriptor(0x40, "NET-" + m.toLatin1()),
                                                   {{0x0001, QByteArray()}});
        kept->Put(0, 0, nit + QByteArray(1024 - nit.size(), char(0xFF)));
        testsupport::ServeEncoderMuxNit(d.dev, kept);
        d.start();
    }
};

const QStringList kAShown{"A1", "10.161.", "1A6", "1A5", "1A4", "41111"};
const QList<QByteArray> kABytes{hexBytes("A1 A1"), hexBytes("A1 A2"), hexBytes("0A A1"), QByteArray("NET-A1"),
                                QByteArray("PROG-A1"), QByteArray("ENC-A1"), QByteArray("PRV-A1"),
                                hexBytes("1A 61"), hexBytes("1A 62"), hexBytes("1A 63"), hexBytes("1A 64")};

class LowRateSwitchTest : public MainWindowFixture {
protected:
    Encoder a{"A1", 0xA1A3, hexBytes("A1 A1 A1 A2 00 A0 97 09 02 03"),
              hexBytes("0A A1 01 0A FF FF FF 00 0A A1 01 01 00 A1 A1 A1 A1 A1 EF A1 02 03 04 D2 00 A1 A1 A1 A1 A1"),
              hexBytes("1A 61 1A 62 1A 63 1A 64 FF FF FF FF FF FF FF FF FF FF FF FF")};
    Encoder b{"B2", 0xB2B3, hexBytes("B2 B1 B2 B2 00 CB FE 08 02 03"),
              hexBytes("0A B2 01 0A FF FF FF 00 0A B2 01 01 00 B2 B2 B2 B2 B2 EF B2 02 03 04 D2 00 B2 B2 B2 B2 B2"),
              hexBytes("1B 71 1B 72 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF")};

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tLow Rate Encoder(4 in 1)", "\t\tA", "\t\tB", "\t\tC"});
    }
    LowRateEncoderPage& page() const { return frm->parts.devPages().lowRatePage(); }
    EncoderMuxPage& muxPage() const { return frm->parts.devPages().encoderMuxPage(); }
    QWidget* tab() const { return frm->frame.Pages.at("TabSheet52"); }
    QStringList leaks() const { return testsupport::ValuesWith(tab(), kAShown); }
    // The user reads A, its programs, PID map and NIT, and sees every tab.
    void readA(ScriptedDialogs& boxes) {
        openShown();
        set("A", "IP Address", a.d.dev.address());
        set("B", "IP Address", b.d.dev.address());
        set("C", "IP Address", silent.address());
        frm->link.IdTCPClient.setReadTimeout(300);
        clickNode("A");
        for (int i = 0; i < page().PageControl10->count(); ++i)
            testsupport::ClickTab(page().PageControl10, i);
        QTest::mouseClick(frm->parts.mux().BitBtn72, Qt::LeftButton); // "Read" the programs
        for (int i = 0; i < muxPage().PageControl12->count(); ++i)
            testsupport::ClickTab(muxPage().PageControl12, i);
        QTest::mouseClick(muxPage().BitBtn80, Qt::LeftButton); // "get" the PID map
        frm->parts.nit().N13->trigger();                       // "Read" the NIT
        const QStringList shownOfA = testsupport::ValuesWith(tab(), kAShown);
        for (const char* mark : {"ENC-A13", "PROG-A1", "NET-A1", "1A61", "A1A1", "10.161.1.10"})
            EXPECT_FALSE(shownOfA.filter(mark).isEmpty()) << mark;
        boxes.clear();
        a.d.clearSets();
        a.d.dev.clearReceived();
    }
    // B clicked after A: nothing of A shows, and every send and set of B's
    // page carries none of A's bytes.
    void expectNothingOfAOnB() {
        clickNode("B");
        ASSERT_EQ(frm->tree.ShownDeviceName, "B");
        EXPECT_EQ(leaks().join("\n"), "");
        EXPECT_EQ(frm->state.PidMapText.toStdString(), "");

        // Every send and set of B's page.
        b.d.dev.clearReceived();
        frm->frame.SendButton->trigger();
        QTest::mouseClick(muxPage().BitBtn81, Qt::LeftButton); // "set" the PID map
        frm->parts.nit().g4send->trigger();                    // "send" the NIT
        QTest::mouseClick(frm->parts.mux().BitBtn75, Qt::LeftButton); // "Send" the programs
        EXPECT_FALSE(sets(b.d.dev).isEmpty());
        EXPECT_EQ(testsupport::FramesWith(sets(b.d.dev), kABytes).join("\n"), "");
        EXPECT_EQ(leaks().join("\n"), "");
        EXPECT_EQ(sets(a.d.dev), QList<QByteArray>());
    }
    testsupport::FakeTcpDevice silent; // never started
};

TEST_F(LowRateSwitchTest, NothingOfTheLastEncoderShowsOrGoesToTheNext) {
    ScriptedDialogs boxes;
    readA(boxes);
    expectNothingOfAOnB();
}

TEST_F(LowRateSwitchTest, NothingOfADeletedEncoderShowsOrGoesToTheNext) {
    ScriptedDialogs boxes;
    readA(boxes);
    deleteShownDevice("A", {&a.d.dev, &b.d.dev});
    expectNothingOfAOnB();
}

TEST_F(LowRateSwitchTest, ASilentEncoderShowsNothingOfTheLast) {
    ScriptedDialogs boxes;
    readA(boxes);
    clickNode("C");
    EXPECT_EQ(leaks().join("\n"), "");
    EXPECT_EQ(frm->state.PidMapText.toStdString(), "");
}

} // namespace lowrateswitch
