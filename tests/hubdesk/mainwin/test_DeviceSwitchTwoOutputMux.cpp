// Two two-output multiplexers of one file, each fake marking its values with
// its own signature: after the user read A's remote data and inputs, looked
// at a channel's EMM PIDs, the rates and the pass-through PIDs, and clicked
// B, nothing of A shows on the page and no set of B's page carries A's
// values to B.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Timer.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/support/FakeTwoOutputMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <memory>

namespace twomuxswitch {

using testsupport::FakeTcpDevice;
using testsupport::FakeTwoOutputMux;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// What one device holds; every value of A carries A1 (or 161), of B B2 (178).
struct Signature {
    const char* rate1; // registers 2C and 2D: 161000 / 162000, 178000 / 179000
    const char* rate2;
    const char* tsId1; // 28, 29, 2A, 2B
    const char* tsId2;
    const char* onId1;
    const char* onId2;
    int program, pmt, emm;
    const char* name;
    const char* passPid;
};

const Signature kA{"00 02 74 E8", "00 02 78 D0", "A1 A1", "A1 A2", "A1 A3", "A1 A4",
                   0xA101,        0x0A11,        0x1A11,  "PROG-A1", "0A5A"};
const Signature kB{"00 02 B7 50", "00 02 BB 38", "B2 B1", "B2 B2", "B2 B3", "B2 B4",
                   0xB201,        0x0B21,        0x1B21,  "PROG-B2", "0B5B"};

// A's values as the page shows them, and as bytes on the wire.
const QStringList kShownA{"A1A1", "A1A2", "A1A3", "A1A4", "161", "162", "PROG-A1", "A101", "0A11", "1A11", "0A5A"};
const QList<QByteArray> kBytesA{hexBytes("A1 A1"), hexBytes("A1 A2"), hexBytes("A1 A3"), hexBytes("A1 A4"),
                                hexBytes("00 02 74 E8"), hexBytes("00 02 78 D0"), hexBytes("0A 11"), hexBytes("1A 11")};

struct Device {
    FakeTcpDevice dev;
    FakeTwoOutputMux fake{dev};

    void serve(const Signature& s) {
        fake.SetRegister(0x80, hexBytes("01 82"));
        fake.SetRegister(0x2C, hexBytes(s.rate1));
        fake.SetRegister(0x2D, hexBytes(s.rate2));
        fake.SetRegister(0x28, hexBytes(s.tsId1));
        fake.SetRegister(0x29, hexBytes(s.tsId2));
        fake.SetRegister(0x2A, hexBytes(s.onId1));
        fake.SetRegister(0x2B, hexBytes(s.onId2));
        // No stuffing: the chart draws the set rate.
        fake.SetRegister(0x33, hexBytes("00 00 00 00"));
        fake.SetRegister(0x34, hexBytes("00 00 00 00"));
        ProgramRecord p;
        p.number = s.program;
        p.caState = 0;
        p.pmt = s.pmt;
        p.pcr = p.video = s.pmt + 1;
        p.name = QString::fromLatin1(s.name);
        p.audio = {s.pmt + 2};
        for (int r = 0x00; r <= 0x07; ++r)
            fake.SetRegisterSeries(r, {programReply(r == 0 ? QList<ProgramRecord>{p} : QList<ProgramRecord>{}),
                                       programReply({}), programReply({})});
        fake.SetRegister(0x08, channelInfo({s.emm}));
        for (int r = 0x09; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
        dev.start();
    }
};

class TwoMuxSwitchTest : public MainWindowFixture {
protected:
    Device a, b;

    TwoOutputMux& two() const { return frm->parts.twoMux(); }
    QWidget* button(const char* name) const { return frm->window.findChild<QWidget*>(QString::fromLatin1(name)); }
    static void clickButton(QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void clickTree(plat::TTreeView* tree, plat::TTreeNode* n) const {
        ASSERT_NE(n, nullptr);
        tree->FullExpand();
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
        ASSERT_EQ(tree->Selected(), n);
    }
    void tab(int index) const { two().PageControl2->setCurrentIndex(index); }
    QStringList shownOfA() const { return testsupport::ValuesWith(frm->frame.Pages.at("TabSheet2"), kShownA); }
    void leaveAForB(bool deleteA);
};

// A read in full, then left by a click on B or deleted before B is
// clicked: nothing of A shows, and no send or set of B's page carries A's bytes.
void TwoMuxSwitchTest::leaveAForB(bool deleteA) {
    a.serve(kA);
    b.serve(kB);
    writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tA", "\t\tB"});
    openShown();
    set("A", "IP Address", a.dev.address());
    set("B", "IP Address", b.dev.address());
    // A's outputs share one NIT, B's do not.
    set("A", "snit", "0");
    set("B", "snit", "1");

    clickNode("A");
    // "Remote Data": every value read.
    tab(1);
    for (const char* read : {"BitBtn3", "BitBtn13", "BitBtn9", "BitBtn15", "BitBtn11", "BitBtn17"})
        clickButton(button(read));
    ASSERT_EQ(two().Edit25->text(), "A1A1");
    ASSERT_EQ(two().Edit4->text(), "161");
    // "CH Data": the inputs read out, CH1's EMM PIDs shown.
    tab(0);
    clickButton(two().BitBtn2);
    clickTree(two().TreeView2, two().TreeView2->Items.GetFirstNode()->Item(0));
    ASSERT_EQ(two().ListView5->Items.Count(), 1);
    // "Real Time Data": one second of rates.
    tab(2);
    two().Timer3Timer();
    ASSERT_EQ(two().Edit30->text(), "Current TS:161");
    // "PID": the pass-through PIDs the keys hold.
    set("A", "pass_pid", QString(kA.passPid) + "FFFF0A6A\\" + QString(7, '\\'));
    tab(4);
    ASSERT_EQ(two().ListView2->Items.Count(), 1);
    // "NIT Parameters": A's shared NIT.
    tab(3);
    ASSERT_TRUE(two().snit->Checked());
    ASSERT_TRUE(shownOfA().size() > 5) << shownOfA().join('\n').toStdString();

    if (deleteA)
        deleteShownDevice("A", {&a.dev, &b.dev});
    clickNode("B");
    ASSERT_EQ(frm->tree.ShownDeviceName, "B");
    EXPECT_EQ(shownOfA().join('\n'), "");
    EXPECT_FALSE(two().snit->Checked());

    // B's own values read where the user asks for them, then every "Set"
    // of the page, and the whole configuration.
    tab(1);
    for (const char* read : {"BitBtn13", "BitBtn15", "BitBtn17"})
        clickButton(button(read));
    EXPECT_EQ(two().Edit26->text(), "B2B2");
    for (const char* setButton : {"BitBtn7", "BitBtn14", "BitBtn10", "BitBtn16", "BitBtn12", "BitBtn18"})
        clickButton(button(setButton));
    ScriptedDialogs dialogs;
    tab(0);
    clickButton(two().Button34);
    EXPECT_EQ(testsupport::FramesWith(b.fake.Sets(), kBytesA).join('\n'), "");
    EXPECT_EQ(b.fake.Sets().count(hexBytes("01 01 00 06 03 29 00 02 B2 B2")), 1);
    EXPECT_EQ(shownOfA().join('\n'), "");
}

TEST_F(TwoMuxSwitchTest, NothingOfTheLastDeviceShowsOrGoesToTheNext) {
    leaveAForB(false);
}

TEST_F(TwoMuxSwitchTest, NothingOfADeletedDeviceShowsOrGoesToTheNext) {
    leaveAForB(true);
}

} // namespace twomuxswitch
