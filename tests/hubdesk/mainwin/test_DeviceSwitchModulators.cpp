// Two DVB-T modulators, and two QAM modulators 4 in 1, of one file, each
// fake marking its values with its own signature: after the user read A's
// parameters, programs and NITs and clicked B, whose read brings a value
// outside a list (or after A was deleted and B clicked), nothing of A shows
// on the page and no send of B's page carries A's values to B.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/support/DvbPsiEncoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTabBar>
#include <QTest>

namespace modulatorswitch {

using fakemod::FakeModulator;
using fakemod::hexBytes;
using testsupport::ScriptedDialogs;

// An input of one program on address a, its service named, and a NIT of
// its own; an output NIT in the device's packet area.
void giveDevice(FakeModulator& mod, uint8_t a, int program, int pmt, const QByteArray& name, int networkId) {
    mod.give(a, 0x00, 0, 0x00, 0, 0, 0, fixtures::MakePatSection(5, 1, {{program, pmt}}));
    mod.give(a, 0x08, pmt, 0x02, 0, program, 0,
             fixtures::MakePmtSection(program, 1, pmt + 1, {}, {{2, pmt + 1, {}}, {4, pmt + 2, {}}}));
    mod.give(a, 0x07, 0x0011, 0x42, 5, 0, 0,
             fakemod::sdtSection(5, 0, 0, {{program, fakemod::serviceDescriptor(1, "P", "SVC-" + name)}}));
    mod.give(a, 0x05, 0x0010, 0x40, 0, 0, 0,
             fakemod::nitSection(networkId + 8, 0, 0, fakemod::descriptor(0x40, "IN-" + name), {{networkId + 9, {}}}));
    mod.setNitArea(a, fakemod::nitPackets({fakemod::nitSection(networkId, 0, 0, fakemod::descriptor(0x40, "NET-" + name),
                                                               {{networkId + 1, {}}})}));
}

class ModulatorSwitchTest : public MainWindowFixture {
protected:
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }
    static void clickTab(plat::TPageControl* tabs, int index) {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static void clickButton(QWidget* w) {
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // The first node of the tree below its top nodes, clicked: its grid
    // shows it.
    static void clickFirstEntry(plat::TTreeView* tree) {
        tree->FullExpand();
        plat::TTreeNode* n = tree->Items.GetFirstNode()->getFirstChild();
        ASSERT_NE(n, nullptr);
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
    }
    void openOn(const char* kind, FakeModulator& a, FakeModulator& b) {
        a.dev.start();
        b.dev.start();
        writeTree({"F", QString("\t") + kind, "\t\tA", "\t\tB"});
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("A", "IP Address", a.dev.address());
        set("B", "IP Address", b.dev.address());
    }
    static QList<QByteArray> sets(FakeModulator& m) {
        QList<QByteArray> out;
        for (const QByteArray& f : m.frames())
            if (f.startsWith(hexBytes("01 01")))
                out << f;
        return out;
    }
    // Each mark among the page's values.
    static void expectShown(const QWidget* page, const QStringList& marks) {
        for (const QString& mark : marks)
            EXPECT_FALSE(testsupport::ValuesWith(page, {mark}).isEmpty()) << mark.toStdString();
    }
    // "Send Setting" untouched writes the device's own item, which no item
    // shows (`items` first), then the user's item once chosen (second), each
    // with the device's `own` bytes; nothing of `other` either way.
    void sendUntouchedThenChosen(FakeModulator& m, plat::TComboBox* list, int item, const std::array<const char*, 2>& items,
                                 const char* own, const QList<QByteArray>& other) {
        for (const bool chosen : {false, true}) {
            SCOPED_TRACE(chosen);
            if (chosen)
                list->SetItemIndex(item);
            m.clearFrames();
            ScriptedDialogs dialogs;
            frm->frame.SendButton->trigger();
            EXPECT_EQ(dialogs.texts(), QStringList{"Finish"});
            const QList<QByteArray> sent = sets(m);
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_TRUE(sent[0].contains(hexBytes(items[chosen ? 1 : 0])));
            EXPECT_TRUE(sent[0].contains(hexBytes(own)));
            EXPECT_EQ(testsupport::FramesWith(sent, other).join('\n'), "");
        }
    }
    // A read in full, then left by a click on B or deleted before B is clicked.
    void dvbtLeftForB(bool deleteA);
    void qam4LeftForB(bool deleteA);
};

void ModulatorSwitchTest::dvbtLeftForB(bool deleteA) {
    FakeModulator a(0x0D), b(0x0D);
    // A: every value its own; B: a constellation outside the list and its
    // NIT output off.
    a.setIdentity({.constellation = 2, .codeRate = 3, .rf = 161250, .gain = 35, .lock = 1,
                   .inRate = 161161, .outRate = 161162});
    b.setIdentity({.constellation = 5, .codeRate = 1, .rf = 178250, .gain = 40, .lock = 1,
                   .inRate = 178178, .outRate = 178179});
    b.setNitState(0xFF);
    giveDevice(a, 1, 0xA101, 0x0A11, "A1", 0xA1A1);
    giveDevice(b, 1, 0xB201, 0x0B21, "B2", 0xB2B1);
    const QStringList shownA{"161250", "161161", "161162", "A1A1", "A1A2", "41377", "41378", "NET-A1", "IN-A1",
                             "41217",  "0A11",   "0A12",   "SVC-A1"};
    const QList<QByteArray> bytesA{hexBytes("00 02 75 E2"), hexBytes("A1 A1"), hexBytes("A1 A9"), "NET-A1", "IN-A1"};
    openOn("DVB-T Modulator", a, b);
    DvbtModulatorPage& page = pages().dvbtPage();
    NitEditors& nit = frm->parts.nit();
    QWidget* tab = frm->frame.Pages.at("TabSheet76");
    ScriptedDialogs dialogs;

    // A: "Read Setting" of the click (parameters, the output NIT), its input
    // NIT, its programs, a node of each NIT tree shown in its grid.
    clickNode("A");
    ASSERT_EQ(page.TT1->Text(), "QAM64");
    ASSERT_EQ(page.TT8->Text(), "161250");
    nit.Treadinnit->trigger();
    clickTab(page.PageControl21, 1);
    clickButton(page.Treadpg);
    ASSERT_EQ(page.lv1->Items.Count(), 1);
    clickTab(page.PageControl21, 2);
    for (int t : {0, 1}) {
        clickTab(nit.DvbtNitPages, t);
        clickFirstEntry(t == 0 ? nit.tv1 : nit.tv2);
    }
    expectShown(tab, {"NET-A1", "IN-A1", "SVC-A1"});

    if (deleteA)
        deleteShownDevice("A", {&a.dev, &b.dev});
    clickNode("B");
    ASSERT_EQ(frm->tree.ShownDeviceName, "B");
    EXPECT_EQ(page.TT8->Text(), "178250");
    // The device's constellation is in no item: none is chosen.
    EXPECT_EQ(page.TT1->ItemIndex(), -1);
    EXPECT_EQ(testsupport::ValuesWith(tab, shownA).join('\n'), "");
    for (int t : {0, 1})
        clickTab(nit.DvbtNitPages, t);
    clickTab(page.PageControl21, 0);
    EXPECT_EQ(testsupport::ValuesWith(tab, shownA).join('\n'), "");

    // B's RF frequency goes with its constellation.
    sendUntouchedThenChosen(b, page.TT1, 0, {"00 00 00 01 05", "00 00 00 01 00"}, "00 02 B8 4A", bytesA);
}

TEST_F(ModulatorSwitchTest, DvbtModulator) {
    dvbtLeftForB(false);
}

TEST_F(ModulatorSwitchTest, DvbtModulatorDeleted) {
    dvbtLeftForB(true);
}

void ModulatorSwitchTest::qam4LeftForB(bool deleteA) {
    FakeModulator a(0x0E), b(0x0E);
    // A: every value its own; B: a constellation code outside the list.
    modreplies::Channels channelsA{}, channelsB{};
    for (modreplies::Channel& c : channelsA)
        c.rate1 = c.rate1b = 161;
    for (modreplies::Channel& c : channelsB)
        c.rate1 = c.rate1b = 178;
    a.setOutputValues({.mhz = 816, .mhzFraction = 161, .constellation = 4, .mbaud = 6, .thousandths = 161});
    a.setChannels(channelsA);
    b.setOutputValues({.mhz = 824, .mhzFraction = 178, .constellation = 3, .mbaud = 6, .thousandths = 178});
    b.setChannels(channelsB);
    giveDevice(a, 1, 0xA101, 0x0A11, "A1", 0xA1A1);
    giveDevice(b, 1, 0xB201, 0x0B21, "B2", 0xB2B1);
    const QStringList shownA{"816.161", "6.161", "161.161", "A1A1", "A1A2", "41377", "41378", "NET-A1", "IN-A1",
                             "41217",   "0A11",  "0A12",    "SVC-A1"};
    const QList<QByteArray> bytesA{hexBytes("03 30 00 A1"), hexBytes("A1 A1"), "NET-A1"};
    openOn("QAM Modulator(4in1)", a, b);
    Qam4ModulatorPage& page = pages().qam4Page();
    NitEditors& nit = frm->parts.nit();
    QWidget* tab = frm->frame.Pages.at("TabSheet78");
    ScriptedDialogs dialogs;

    // A: "Read Setting" of the click (the "Output" tab), CH1's programs,
    // then both NIT trees read and a node of each shown in its grid.
    clickNode("A");
    ASSERT_EQ(page.qam4o1->Text(), "816.161");
    ASSERT_EQ(page.qam4o2->Text(), "64 QAM");
    clickTab(page.PageControl18, 0);
    clickButton(page.ProgramInfoButtons[0]);
    ASSERT_EQ(page.ListView15_22[0]->Items.Count(), 1);
    clickTab(page.PageControl17, 1);
    for (int t : {0, 1}) {
        clickTab(nit.PageControl20, t);
        frm->frame.ReadButton->trigger();
        clickFirstEntry(t == 0 ? nit.TreeView11 : nit.TreeView12);
    }
    expectShown(tab, {"NET-A1", "IN-A1", "SVC-A1"});

    if (deleteA)
        deleteShownDevice("A", {&a.dev, &b.dev});
    clickNode("B");
    ASSERT_EQ(frm->tree.ShownDeviceName, "B");
    EXPECT_EQ(page.qam4o1->Text(), "824.178");
    EXPECT_EQ(page.qam4o2->ItemIndex(), -1);
    EXPECT_EQ(testsupport::ValuesWith(tab, shownA).join('\n'), "");
    // The programs of channel 1 are gone with their rows.
    EXPECT_EQ(page.ProgramTexts[0].Count(), 0);

    // B's start frequency goes with its constellation.
    sendUntouchedThenChosen(b, page.qam4o2, 2, {"00 01 00 01 03", "00 01 00 01 04"}, "03 38 00 B2", bytesA);
}

TEST_F(ModulatorSwitchTest, Qam4Modulator) {
    qam4LeftForB(false);
}

TEST_F(ModulatorSwitchTest, Qam4ModulatorDeleted) {
    qam4LeftForB(true);
}

} // namespace modulatorswitch
