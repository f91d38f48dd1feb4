// Two QPSK demodulators of each kind in one file: A's tuner, TS data,
// programs and pass-through PIDs on the page, then a click on B, which does
// not answer. Nothing of A shows on B's page, and B's "Set" buttons send none
// of A's values.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/demod/Demod4Page.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/Demod7Page.h"
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/support/FakeDemodulator.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTest>

#include <functional>

namespace demodswitch {

using testsupport::FakeDemodulator;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// A's values: on the page and as the bytes of a tuner or TS data frame.
const QStringList kShownA{"11161", "27161", "10161", "A1A1", "A1A2", "16161", "PROG-A1", "0A5A", "0A6A"};
const QList<QByteArray> kBytesA{hexBytes("2B 99"), hexBytes("6A 19"), hexBytes("27 B1"), hexBytes("A1 A1")};

class DemodSwitchTest : public MainWindowFixture {
protected:
    DemodPages& demod() const { return frm->parts.demod(); }
    static void click(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    static void type(plat::TEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // The device A (answering) and B (greeting, then silent) under the kind.
    void openOn(const char* kind, FakeTcpDevice& a, FakeTcpDevice& b) {
        a.start();
        b.setGreeting(hexBytes("01 06 00 00"));
        b.start();
        writeTree({"F", QString("\t") + kind, "\t\tA", "\t\tB"});
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("A", "IP Address", a.address());
        set("B", "IP Address", b.address());
    }
    static FakeDemodulator::Tuner tunerA() {
        FakeDemodulator::Tuner t;
        t.frequency = 11161, t.symbolRate = 27161, t.local = 10161, t.lock = 245, t.power = 61, t.quality = 61;
        return t;
    }
};

TEST_F(DemodSwitchTest, NothingOfTheLastDeviceShowsOrIsSet) {
    struct Case {
        const char* kind;
        const char* tab;
        // A's own values onto the page, after the click on A.
        std::function<void()> fillA;
        // "Set" of the tuner and of the TS data, each on its tab.
        std::function<void()> setAll;
        plat::TEdit* (*frequency)(DemodPages&);
        // The receiving power and quality, which only the device fills.
        QStringList readOnly;
    } cases[] = {
        {"QPSK Demodulator-4", "TabSheet17",
         [this] { click(demod().page4().BitBtn29); }, // "Program Info" of CH1

         [this] { click(demod().page4().BitBtn4); },
         [](DemodPages& d) { return d.page4().Frequency; },
         {"Power", "quality"}},
        {"QPSK Demodulator-6(6B)", "TabSheet18",
         [this] {
             // The pass-through PIDs the keys hold, on the "PID" tab.
             set("A", "pass_pid", "0A5A0A6A\\" + QString(5, '\\'));
             demod().PageControl4->setCurrentIndex(4);
             demod().PageControl4->setCurrentIndex(0);
         },
         [this] {
             click(demod().page6().BitBtn34);
             demod().PageControl4->setCurrentIndex(2);
             click(demod().page6().BitBtn50);
         },
         [](DemodPages& d) { return d.page6().Frequency6; },
         {"Power6", "quality6"}},
        {"QPSK Demodulator(7 in 1)", "TabSheet25",
         [this] {
             // The device reports nothing: the user's values for it.
             Demod7Page& p = demod().page7();
             type(p.Frequency7, "11161");
             type(p.rate7, "27161");
             type(p.Local7, "10161");
             demod().PageControl5->setCurrentIndex(2);
             type(p.Edit44, "A1A1");
             type(p.Edit45, "A1A2");
             type(p.Edit46, "16161");
             set("A", "pass_pid", "0A5A0A6A\\" + QString(6, '\\'));
             demod().PageControl5->setCurrentIndex(4);
             demod().PageControl5->setCurrentIndex(0);
         },
         [this] {
             click(demod().page7().BitBtn52);
             demod().PageControl5->setCurrentIndex(2);
             click(demod().page7().BitBtn60);
         },
         [](DemodPages& d) { return d.page7().Frequency7; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeTcpDevice a, b;
        const bool four = QString(c.kind).contains("-4");
        FakeDemodulator fake(a, four ? demod::FourChannel : demod::SixChannel);
        fake.SetStatusVersion(2);
        fake.SetVersionCode(26);
        fake.SetTsData(0xA1A1, 0xA1A2, 16161);
        for (int n = 1; n <= 6; ++n)
            fake.SetTuner(n, tunerA());
        QByteArray programs(25, '\0');
        programs.replace(0, 7, "PROG-A1");
        programs[15] = char(0x0A), programs[16] = char(0x5A), programs[17] = char(0x0A), programs[18] = char(0x6A);
        fake.SetDemod4Programs(1, programs);
        openOn(c.kind, a, b);
        QWidget* page = frm->frame.Pages.at(c.tab);
        ScriptedDialogs dialogs;

        clickNode("A");
        c.fillA();
        ASSERT_EQ(c.frequency(demod())->Text(), "11161");
        ASSERT_GT(testsupport::ValuesWith(page, kShownA).size(), 3);

        clickNode("B");
        ASSERT_EQ(frm->tree.ShownDeviceName, "B");
        EXPECT_EQ(testsupport::ValuesWith(page, kShownA).join('\n'), "");
        // No lamp says "locked", no power or quality is shown.
        EXPECT_EQ(testsupport::ValuesWith(page, {QColor(0, 128, 0).name()}).join('\n'), "");
        for (const QString& name : c.readOnly)
            EXPECT_EQ(page->findChild<plat::TEdit*>(name)->Text(), "") << name.toStdString();
        b.clearReceived();
        c.setAll();
        EXPECT_EQ(testsupport::FramesWith(b.requests(), kBytesA).join('\n'), "");
        EXPECT_EQ(testsupport::ValuesWith(page, kShownA).join('\n'), "");
        frm.reset();
    }
}

} // namespace demodswitch
