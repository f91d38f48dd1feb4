/*
 * Writes a small equipment tree into the settings, opens the main window on it, clicks nodes and
 * checks what the window makes of the click. A click ends in device pages, enabled buttons, popup
 * entries, information rows and reset program keys, and the tests read each of these back from the
 * window's parts or from the settings. Where a connection matters, a fake TCP device answers,
 * refuses or counts the connections. Several tests depend on what an earlier click left behind,
 * such as the shown device's name or the remembered tables device, so the order of their clicks is
 * part of the test.
 */
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/QtPrinters.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::ScriptedDialogs;
using testsupport::hexBytes;

class DeviceSelectionTest : public MainWindowFixture {
protected:
    // Selects the node and calls the click handler directly, without a mouse event. The tests that
    // call openShown() use the fixture's clickNode() instead.
    void click(const QString& text) {
        select(text);
        frm->tree.TreeView1Click();
    }
    // Object names of the visible device tabs.
    QStringList visibleTabs() const {
        // The pages are taken in index order, and the tests compare whole lists, so an extra tab
        // fails as surely as a missing or misplaced one.
        QStringList out;
        for (int i = 0; i < frm->frame.PageControl1->PageCount(); ++i)
            if (frm->frame.PageControl1->TabVisible(frm->frame.PageControl1->Pages(i)))
                out << frm->frame.PageControl1->Pages(i)->objectName();
        return out;
    }
    // Reads the action's own flag, so a popup entry can be checked without opening the popup.
    bool visible(QAction* a) const { return a->isVisible(); }
};

// Goes through kinds whose click needs no answering device. Each row opens a fresh window on a
// tree with one device of the kind, so no row inherits the page or menus of the row before.
TEST_F(DeviceSelectionTest, EachKindShowsItsTabsAndButtons) {
    struct Case {
        const char* kind;
        QStringList tabs;
        bool readSend; // "Read Setting" and "Send Setting" enabled
        bool mac;      // "Edit MAC Address" shown
    } cases[] = {
        {"mpeg-2 Encoder(4 in 1)", {"TabSheet1", "TabSheet6", "TabSheet7", "TabSheet8", "TabSheet9"}, true, false},
        {"单路编码器", {"TabSheet5"}, true, false},
        {"Two Separate Outputs Mux", {"TabSheet2"}, false, true},
        {"QAM Modulator", {"TabSheet3"}, true, false},
        {"QPSK Demodulator-4", {"TabSheet17"}, false, true},
        {"QPSK码流解调器(6 in 1)", {"TabSheet18"}, false, true},
        {"QPSK Demodulator(7 in 1)", {"TabSheet25"}, false, false},
        {"Stand Alone Scrambler(Mux)", {"TabSheet36"}, true, false},
        {"Low Rate Encoder(4 in 1)", {"TabSheet52"}, true, false},
        {"DVB-T modulator", {"TabSheet76"}, true, false},
        {"QAM Modulator(4in1)", {"TabSheet78"}, true, false},
        // Another spelling of the seven-channel kind changes no page.
        {"qpsk demodulator(7 in 1)", {"TabSheet35"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The old settings go first, so keys stored for the last row's "Dev" cannot reach this
        // one, which uses the same name.
        QFile::remove(settingsPath());
        // The leading tabs give the depth in the tree: none for the frequency point, one for the
        // kind, two for the device.
        writeTree({"F", QString("\t") + c.kind, "\t\tDev"});
        open();
        click("Dev");
        EXPECT_EQ(visibleTabs(), c.tabs);
        EXPECT_EQ(frm->tree.ShownDeviceName, "Dev");
        EXPECT_EQ(frm->parts.demod().DemodDeviceName, "Dev");
        // isVisibleTo() tells whether the panel would show once its ancestor does, so the check
        // does not need the window on the screen.
        EXPECT_TRUE(frm->frame.RzSizePanel1->isVisibleTo(frm.get()));
        EXPECT_TRUE(frm->frame.BitBtn1->isEnabled());
        EXPECT_EQ(frm->frame.ReadButton->isEnabled(), c.readSend);
        EXPECT_EQ(frm->frame.SendButton->isEnabled(), c.readSend);
        EXPECT_EQ(visible(frm->frame.MAC1), c.mac);
        // Device node popup.
        EXPECT_FALSE(visible(frm->frame.N3));
        // "Add Equipment" (N3) is hidden on a device while N7 and PopRead show. On a kind node it
        // is the other way round, as KindAndFrequencyPointNodesOnlySetMenus checks.
        EXPECT_TRUE(visible(frm->frame.N7));
        EXPECT_TRUE(visible(frm->frame.PopRead));
        EXPECT_FALSE(frm->parts.devPages().h264Page().MaskEdit1->isEnabled());
        // The window is destroyed before the next round removes and rewrites the settings file it
        // was opened on.
        frm.reset();
    }
}

// The kinds whose click connects, probes or opens a window of its own: each
// still gets its page, tools and popup from its kind's row.
TEST_F(DeviceSelectionTest, EveryOtherKindShowsItsPageAndTools) {
    struct Case {
        const char* kind;
        // "Dev" for a click on the device; the kind's own text where the kind node itself is
        // clicked, as in the last three rows.
        const char* node; // the clicked node
        QStringList tabs;
        bool connect, read, send;
        bool infoPanel;
        bool addEquipment; // "Add Equipment" on the popup
    } cases[] = {
        {"H.264 HD Encoder", "Dev", {"TabSheet46"}, true, true, true, true, false},
        {"single channel Mux", "Dev", {"TabSheet32"}, false, false, true, true, false},
        {"复用器(单输出)", "Dev", {"TabSheet32"}, false, false, true, true, false},
        // Without an address the modulator's page waits for its connection.
        {"QPSK Modulator(67-73M)", "Dev", {"TabSheet35"}, true, true, true, true, false},
        {"Stand Alone Scrambler", "Stand Alone Scrambler", {"jrj"}, false, false, false, false, false},
        {"Other equipment", "Other equipment", {"h264"}, true, true, true, false, false},
        // A kind node itself is no device: the empty page, its popup adds.
        {"Two Separate Outputs Mux", "Two Separate Outputs Mux", {"TabSheet35"}, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QFile::remove(settingsPath());
        writeTree({"F", QString("\t") + c.kind, "\t\tDev"});
        open();
        ScriptedDialogs dialogs;
        click(c.node);
        EXPECT_EQ(visibleTabs(), c.tabs);
        EXPECT_EQ(frm->frame.BitBtn1->isEnabled(), c.connect);
        EXPECT_EQ(frm->frame.ReadButton->isEnabled(), c.read);
        EXPECT_EQ(frm->frame.SendButton->isEnabled(), c.send);
        EXPECT_EQ(frm->frame.RzSizePanel1->isVisibleTo(frm.get()), c.infoPanel);
        EXPECT_EQ(visible(frm->frame.N3), c.addEquipment);
        frm.reset();
    }
}

// Every page kind shows its own tabs alone, the first one active; the two
// windows of their own hide the information panel.
TEST_F(DeviceSelectionTest, EveryPageKindShowsItsTabs) {
    using K = DeviceKind;
    // The one kind here with several tabs. The first, TabSheet1, must also be the active one.
    const QStringList encoder4{"TabSheet1", "TabSheet6", "TabSheet7", "TabSheet8", "TabSheet9"};
    const struct {
        K kind;
        QStringList tabs;
        bool infoPanel;
    } cases[] = {
        {K::None, {"TabSheet35"}, true},          {K::Mpeg2Encoder4, encoder4, true},
        {K::Mpeg2Encoder, {"TabSheet5"}, true},     {K::TwoOutputMux, {"TabSheet2"}, true},
        {K::SingleMux, {"TabSheet32"}, true},       {K::QamModulator, {"TabSheet3"}, true},
        {K::QpskModulator250, {"TabSheet4"}, true}, {K::QpskModulator450, {"TabSheet4"}, true},
        {K::QpskModulator950, {"TabSheet4"}, true}, {K::QpskModulator67, {"TabSheet4"}, true},
        {K::QpskModulator1700, {"TabSheet4"}, true}, {K::QpskDemodulator4, {"TabSheet17"}, true},
        {K::QpskDemodulator6, {"TabSheet18"}, true}, {K::QpskDemodulator7, {"TabSheet25"}, true},
        {K::Scrambler, {"jrj"}, false},             {K::ScramblerMux, {"TabSheet36"}, true},
        {K::H264Encoder, {"TabSheet46"}, true},     {K::LowRateEncoderMux, {"TabSheet52"}, true},
        {K::DvbtModulator, {"TabSheet76"}, true},   {K::Qam4Modulator, {"TabSheet78"}, true},
        {K::OtherEquipment, {"h264"}, false},
    };
    open();
    // One window serves all rows, so each call must also undo the last one: after the five tabs of
    // Mpeg2Encoder4, the next row expects TabSheet5 alone. Likewise Scrambler hides the
    // information panel and ScramblerMux, right after it, expects it back.
    for (const auto& c : cases) {
        SCOPED_TRACE(devkind::Code(c.kind).toStdString());
        // Called directly, with no node clicked and no device behind it, so only the choice of
        // pages by kind is tested.
        frm->frame.ShowDevicePages(c.kind);
        EXPECT_EQ(visibleTabs(), c.tabs);
        EXPECT_EQ(frm->frame.PageControl1->ActivePage()->objectName(), c.tabs.front());
        EXPECT_EQ(frm->frame.RzSizePanel1->isVisibleTo(frm.get()), c.infoPanel);
    }
}

// Counts connections to tell a click that does its work from one that is ignored. The shown device
// is left alone until "DisConnect", after which the same click connects again.
TEST_F(DeviceSelectionTest, ClickingTheShownDeviceAgainDoesNothingUntilDisconnected) {
    FakeTcpDevice hd;
    hd.setGreeting(hexBytes("01 06 00 00"));
    // "Read Setting" of the click reads the encoder's parameter block.
    hd.addRule(FakeRule::exact(frames::H264BlockRequest(),
                               hexBytes("01 06 00 00") + QByteArray(8 + frames::kH264BlockBytes, '\0')));
    hd.start();
    writeTree({"F", "\tH.264 HD Encoder", "\t\tHD"});
    set("HD", "IP Address", hd.address());
    open();
    click("HD");
    EXPECT_EQ(visibleTabs(), QStringList{"TabSheet46"});
    EXPECT_TRUE(hd.waitForConnections(1, 2000));
    // Taken as a base rather than a fixed number, because the first click may connect more than
    // once. The later checks only compare against it.
    const int first = hd.connectionCount(); // the click's and "Read Setting"'s
    click("HD");
    click("HD");
    EXPECT_EQ(hd.connectionCount(), first);
    shell().ToolButton2Click(); // "DisConnect"
    click("HD");
    // Waits for the count to rise, since the fake device may notice the new connection a little
    // after the click returns.
    EXPECT_TRUE(hd.waitForConnections(first + 1, 2000));
}

// A failed connection must leave no device name behind: with the name kept, the next click would
// count as one on the shown device and do nothing. The second half starts a real answer for the
// same modulator and clicks it again.
TEST_F(DeviceSelectionTest, FailedConnectionKeepsThePreviousPageAndRetriesNextClick) {
    FakeTcpDevice refusing;
    writeTree({"F", "\tQAM Modulator", "\t\tQam", "\tQPSK Modulator(950-2150M)", "\t\tQpsk", "\tH.264 Encoder",
               "\t\tHD"});
    set("Qpsk", "IP Address", refusing.address());
    set("HD", "IP Address", refusing.address());
    open();
    click("Qam");
    for (const char* dev : {"Qpsk", "HD"}) {
        click(dev);
        EXPECT_EQ(frm->tree.ShownDeviceName, "") << dev;
    }
    EXPECT_EQ(visibleTabs(), QStringList{"TabSheet46"}); // HD shows its tab before it connects
    // One alarm row for each of the two failed clicks; the click on "Qam" adds none.
    ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 2);

    // The QPSK modulator's page waits for its connection.
    FakeTcpDevice qpsk;
    qpsk.setGreeting(hexBytes("01 06 00 00"));
    // A register block of hardware version 184.
    QByteArray block(31, '\0');
    // Bytes 28 and 29 hold the version as hex digits: 01 and 84 read together give the "184"
    // expected below.
    block[28] = char(1);
    block[29] = char(0x84);
    // The answer is the four-byte header followed by the 31 bytes of the block, given only to this
    // exact request.
    qpsk.addRule(FakeRule::exact(hexBytes("01 02 00 04 04 FF 00 00"), hexBytes("01 06 00 00") + block));
    qpsk.start();
    set("Qpsk", "IP Address", qpsk.address());
    // Going through "Qam" first puts another page up, so the TabSheet4 seen next can only come
    // from the click on "Qpsk".
    click("Qam");
    click("Qpsk");
    EXPECT_EQ(visibleTabs(), QStringList{"TabSheet4"});
    // Band 3 belongs to the 950-2150M kind. The four modulator bands share TabSheet4, so the tab
    // alone would not show that the right one was chosen.
    EXPECT_EQ(frm->parts.devPages().qpskPage().QpskModulatorBand, 3);
    EXPECT_EQ(frm->tree.HardwareVersionText, "184");
    EXPECT_FALSE(frm->parts.devPages().qpskPage().Label10M->isVisibleTo(frm.get())); // below 185
    EXPECT_TRUE(frm->frame.ReadButton->isEnabled());
}

// Simulates an exchange in progress by setting the busy flag and the index of the device being
// read, then clicks another device. The selection must return to A and B must not become the shown
// device.
TEST_F(DeviceSelectionTest, AClickDuringAnExchangePutsTheSelectionBack) {
    writeTree({"F", "\tQAM Modulator", "\t\tA", "\t\tB"});
    open();
    click("A");
    frm->link.DeviceBusy = 1;
    // Names the node the selection goes back to, here A. It is an absolute index in the tree, not
    // a name.
    frm->tree.ReadingDeviceIndex = node("A")->AbsoluteIndex();
    click("B");
    EXPECT_EQ(frm->tree.SelectedNodeText(), "A");
    EXPECT_EQ(frm->tree.ShownDeviceName, "A");
    // The popup is left as on a kind node, with "Add Equipment" shown and PopRead hidden, although
    // the selection is back on a device.
    EXPECT_TRUE(visible(frm->frame.N3));
    EXPECT_FALSE(visible(frm->frame.PopRead));
    // The click is over: nothing of it runs when the exchange ends.
    frm->link.DeviceBusy = 0;
    // Several rounds, because an event handled in one round may post another. A click that had
    // only been put off would show up here as B selected or shown.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(frm->tree.SelectedNodeText(), "A");
    EXPECT_EQ(frm->tree.ShownDeviceName, "A");
}

// Deletes the clicked device from inside its own click, at the point where the click waits and
// lets queued events run. What follows the wait must cope with a node that no longer exists.
TEST_F(DeviceSelectionTest, ANodeDeletedWhileTheClickLetsQueuedInputRunIsNotUsed) {
    writeTree({"F", "	QAM Modulator", "		A", "		B"});
    set("A", "IP Address", "10.0.0.1");
    open();
    bool deleted = false;
    frm->link.OnWaitMs = [&](int ms) {
        // Reacts to the first 1 ms wait only; other waits pass untouched.
        if (ms != 1 || deleted)
            return;
        // Set before the deletion is queued, so a further wait cannot queue a second one, which
        // would act on whatever node is selected by then.
        deleted = true;
        // "Delete Equipment" on the clicked device, queued before the click.
        QTimer::singleShot(0, frm.get(), [this] { shell().N4Click(); });
    };
    click("A");
    // Makes sure the wait was reached at all; otherwise the checks below would say nothing about a
    // deletion during the click.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(node("A"), nullptr);
    // The fallback "missing" comes back only if the key is gone, so the deletion must have taken
    // the stored settings with it.
    EXPECT_EQ(value("A", "IP Address", "missing"), "missing");
    EXPECT_NE(frm->tree.ShownDeviceName, "A");
}

// Before each device a multiplexer that reports a version is clicked, so a version row left over
// from it would show in the next device's panel.
TEST_F(DeviceSelectionTest, EveryClickedDeviceShowsItsOwnInformationRows) {
    // Kinds whose page reads nothing more when clicked, and one whose
    // connection fails.
    const char* kinds[] = {"mpeg-2 Encoder(4 in 1)", "mpeg-2 Encoder",           "QAM Modulator",
                           "DVB-T modulator",        "QAM Modulator(4in1)",      "Low Rate Encoder(4 in 1)",
                           "Stand Alone Scrambler(Mux)", "QPSK Demodulator(7 in 1)", "H.264 HD Encoder"};
    FakeTcpDevice mux;
    startTwoOutputMux(mux, "02 03");
    FakeTcpDevice refusing; // never started
    QStringList tree{"F", "\tTwo Separate Outputs Mux", "\t\tMux"};
    for (int i = 0; i < int(std::size(kinds)); ++i)
        tree << QString("\t") + kinds[i] << QString("\t\tDev%1").arg(i);
    writeTree(tree);
    openShown();
    set("Mux", "IP Address", mux.address());
    for (int i = 0; i < int(std::size(kinds)); ++i)
        set(QString("Dev%1").arg(i), "IP Address", i == 8 ? refusing.address() : QString("10.0.0.%1").arg(i + 1));
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        SCOPED_TRACE(kinds[i]);
        clickNode("Mux"); // a device that fills the panel with its version
        EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 2.03");
        clickNode(QString("Dev%1").arg(i));
        // The whole list is compared, five rows in all. The multiplexer's version stood at index
        // 5, so a leftover would make a sixth row.
        EXPECT_EQ(infoPanel(), (QStringList{"", QString("  Equipment Type:") + kinds[i], "",
                                            "  IPAddress:" + value(QString("Dev%1").arg(i), "IP Address"), ""}));
    }
}

// A kind node and a frequency point change the popup but neither the page nor the shown device, so
// the user can open a menu there without losing the device on view.
TEST_F(DeviceSelectionTest, KindAndFrequencyPointNodesOnlySetMenus) {
    writeTree({"F", "\tQAM Modulator", "\t\tA"});
    open();
    click("A");
    click("QAM Modulator");
    EXPECT_EQ(visibleTabs(), QStringList{"TabSheet3"}); // the page stays
    EXPECT_EQ(frm->tree.ShownDeviceName, "A");
    EXPECT_TRUE(visible(frm->frame.N3));
    EXPECT_TRUE(visible(frm->frame.N4));
    EXPECT_FALSE(visible(frm->frame.N7));
    EXPECT_FALSE(visible(frm->frame.PopRead));

    // The click before has already hidden PopRead. Showing it by hand makes sure that the click on
    // "F" hides it itself.
    frm->frame.PopRead->setVisible(true);
    click("F");
    EXPECT_FALSE(visible(frm->frame.PopRead));
    EXPECT_FALSE(visible(frm->frame.MAC1));
    EXPECT_TRUE(visible(frm->frame.N3));
}

// One multiplexer answers and one refuses. Both must have their program keys reset, so the reset
// cannot depend on the connection; only the version needs an answer.
TEST_F(DeviceSelectionTest, TwoOutputMuxGetsItsProgramKeysResetAndItsIdentity) {
    FakeTcpDevice mux;
    startTwoOutputMux(mux, "02 03");
    FakeTcpDevice refusing;
    writeTree({"F", "\t复用器", "\t\tM", "\t\tGone"});
    set("M", "IP Address", mux.address());
    set("Gone", "IP Address", refusing.address());
    // A value that is no reset state, so the 480 zeros checked below must have been written by the
    // click.
    for (const char* dev : {"M", "Gone"})
        set(dev, "o_mux_info", "1");
    open();
    click("M");
    // The version bytes 02 03 appear twice in different forms: "203" as the stored text and "V
    // 2.03" in the information row.
    EXPECT_EQ(frm->tree.HardwareVersionText, "203");
    EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 2.03");
    click("Gone");
    EXPECT_EQ(infoPanel().size(), 5); // no version
    // 29 commas part 30 empty fields and the backslash closes the group. The keys checked against
    // it hold two such groups.
    const QString slots29 = QString(29, ',') + "\\";
    for (const char* dev : {"M", "Gone"}) {
        SCOPED_TRACE(dev);
        EXPECT_EQ(value(dev, "iprogram_id"), QString(8, '\\'));
        EXPECT_EQ(value(dev, "pass_pid"), QString(8, '\\'));
        EXPECT_EQ(value(dev, "o_emm_pid_count"), QString(8, '\\'));
        EXPECT_EQ(value(dev, "o_i_td"), slots29 + slots29);
        EXPECT_EQ(value(dev, "o_program_provider_name"), slots29 + slots29);
        EXPECT_EQ(value(dev, "o_pid"), "\\\\");
        EXPECT_EQ(value(dev, "o_mux_info"), QString(480, '0'));
        EXPECT_EQ(value(dev, "out"), "1");
        EXPECT_EQ(value(dev, "input"), "1");
    }
    // A double click resets them again.
    set("M", "o_mux_info", "1");
    // The reset does not need another device in between: M is reset even though its keys were
    // reset earlier in this test.
    select("M");
    frm->tree.TreeView1DblClick();
    EXPECT_EQ(value("M", "o_mux_info"), QString(480, '0'));
}

// The empty lists have one backslash per channel: four, six or seven by kind. The flags grow
// alike, with 70 zeros per channel: 420 for six and 490 for seven.
TEST_F(DeviceSelectionTest, DemodulatorsGetEmptyProgramKeys) {
    writeTree({"F", "\tQPSK Demodulator-4", "\t\tD4", "\tQPSK Demodulator-6(6B)", "\t\tD6",
               "\tQPSK Demodulator(7 in 1)", "\t\tD7"});
    open();
    click("D4");
    // Eight characters in the source are four backslashes in the value, because each is escaped.
    EXPECT_EQ(value("D4", "iprogram_id"), "\\\\\\\\");
    EXPECT_EQ(value("D4", "i_audio_pid"), "\\\\\\\\");
    EXPECT_TRUE(frm->parts.demod().CH1->isChecked());
    click("D6");
    EXPECT_EQ(value("D6", "Pro_Name"), QString(6, '\\'));
    EXPECT_EQ(value("D6", "pass_pid"), QString(6, '\\'));
    EXPECT_EQ(value("D6", "o_mux_info"), QString(420, '0'));
    // The read-out that follows lists no output program.
    EXPECT_EQ(value("D6", "o_i_pg"), QString());
    EXPECT_TRUE(frm->parts.demod().ch61->isChecked());
    click("D7");
    EXPECT_EQ(value("D7", "N_EMM_PID"), QString(7, '\\'));
    EXPECT_EQ(value("D7", "o_mux_info"), QString(490, '0'));
    // 30 commas are left here, while the six-channel device above ends with an empty value because
    // its read-out rewrites the key.
    EXPECT_EQ(value("D7", "o_i_pg"), QString(30, ','));
    EXPECT_TRUE(frm->parts.demod().ch71->isChecked());
}

// The window remembers one device as owner of the tables, and what a click empties depends on who
// that was. The clicks therefore form one chain: S1, Scr, S2, S1, Q4, and reordering them changes
// the expected values.
TEST_F(DeviceSelectionTest, TablesDevicesHandOverTheirTables) {
    writeTree({"F", "\tsingle channel Mux", "\t\tS1", "\t\tS2", "\tStand Alone Scrambler(Mux)", "\t\tScr",
               "\tQAM Modulator(4in1)", "\t\tQ4"});
    set("S1", "IP Address", "");
    open();
    // The first single-channel multiplexer after start is not remembered.
    click("S1");
    EXPECT_EQ(frm->tree.TablesDeviceName, "");
    EXPECT_EQ(visibleTabs(), QStringList{"TabSheet32"});
    EXPECT_FALSE(frm->frame.ReadButton->isEnabled());
    EXPECT_TRUE(frm->frame.SendButton->isEnabled());
    EXPECT_FALSE(visible(frm->frame.PopRead));
    EXPECT_TRUE(visible(frm->frame.N7));
    EXPECT_EQ(infoPanel().value(5), "  Hardware Version:V 2.03");

    click("Scr");
    EXPECT_EQ(frm->tree.TablesDeviceName, "Scr");
    // 140 zeros, which the hand-over to S2 below must leave as they are.
    EXPECT_EQ(value("Scr", "o_mux_info"), QString(140, '0'));
    EXPECT_FALSE(frm->frame.PopRead->isEnabled());

    // A single-channel multiplexer takes the tables over; the scrambling
    // multiplexer's lists keep their own shapes.
    click("S2");
    EXPECT_EQ(frm->tree.TablesDeviceName, "S2");
    EXPECT_EQ(value("Scr", "o_mux_info"), QString(140, '0'));
    EXPECT_EQ(value("Scr", "in_net_id"), "\\\\");

    // The next single-channel multiplexer empties the remembered one's NIT
    // and SDT values and its own selection flags.
    const QString c40 = QString(40, ','), c80 = QString(80, ','), bs = "\\";
    // Marks keys of the remembered device before the hand-over. Those that lose "old" are the ones
    // the next click empties; cofdm_rf, net_lcn_des, O_Pro_Name and o_mux_info must keep it.
    for (const char* key : {"qam_rf", "cofdm_rf", "net_lcn_des", "o_mux_info", "O_Pro_Name", "in_net_id"})
        set("S2", key, "old");
    set("S1", "o_mux_info", "1");
    set("Mux_Descriptor", "Descriptor", "old");
    click("S1");
    EXPECT_EQ(frm->tree.TablesDeviceName, "S1");
    // Two shapes of empty value: qam_rf is 40 commas followed by four backslashes, while in_qam_rf
    // repeats 40 commas and a backslash eight times. The flags are reset on S1, the device
    // clicked, and not on S2.
    expectValues({
        {"S2", "qam_rf", c40 + bs.repeated(4)},
        {"S2", "in_qam_rf", (c40 + bs).repeated(8)},
        {"S2", "in_service_list", (c80 + bs).repeated(8)},
        {"S2", "private_des", c80 + bs.repeated(4)},
        {"S2", "in_net_id", bs.repeated(8)},
        {"S2", "OUT_SDT_INFO", "1,0001,"},
        {"S2", "cofdm_rf", "old"},
        {"S2", "net_lcn_des", "old"},
        {"S2", "O_Pro_Name", "old"},
        {"S2", "o_mux_info", "old"},
        {"S1", "o_mux_info", QString(560, '0')},
        {"Mux_Descriptor", "Descriptor", ""},
    });

    // QAM 4 in 1: a new device empties the page's lists and counters.
    frm->parts.devPages().qam4Page().ListView15_22[3]->Items.Add()->SetCaption("old");
    // Set to values other than zero, so the zeros below prove a reset.
    frm->state.NextTsIdQam4 = {1, 2, 3, 4};
    click("Q4");
    EXPECT_EQ(frm->tree.TablesDeviceName, "Q4");
    EXPECT_EQ(frm->parts.devPages().qam4Page().ListView15_22[3]->Items.Count(), 0);
    EXPECT_EQ(frm->state.NextTsIdQam4, (std::array<int, 4>{0, 0, 0, 0}));
    // Without the disconnect the next click would be one on the shown device and do nothing, and
    // the kept row would prove nothing about the tables.
    shell().ToolButton2Click();
    frm->parts.devPages().qam4Page().ListView15_22[3]->Items.Add()->SetCaption("kept");
    click("Q4"); // the same tables device: its lists stay
    EXPECT_EQ(frm->parts.devPages().qam4Page().ListView15_22[3]->Items.Count(), 1);
}

// A click on this kind node puts a separate window inside the page. The test follows it through
// creation, resizing and a second visit, then checks that the main window still closes.
TEST_F(DeviceSelectionTest, OtherEquipmentEmbedsTheDeviceManagementWindow) {
    writeTree({"F", "\tQAM Modulator", "\t\tA", "\tOther equipment"});
    open();
    frm->window.show();
    click("A");
    click("Other equipment");
    EXPECT_EQ(visibleTabs(), QStringList{"h264"});
    EXPECT_FALSE(frm->frame.RzSizePanel1->isVisibleTo(frm.get()));
    EXPECT_EQ(frm->frame.ListView7->Items.Count(), 0);
    // With no device shown, a later click on A is a full one and brings its page back.
    EXPECT_EQ(frm->tree.ShownDeviceName, "");
    EXPECT_EQ(host().EmbeddedWindowShown, 1);
    // Only "Delete Equipment" on the kind node of the embedded window.
    EXPECT_FALSE(visible(frm->frame.N3));
    EXPECT_TRUE(visible(frm->frame.N4));

    QWidget* page = frm->frame.Pages.at("h264");
    // Direct children only: the embedded window's own widgets would otherwise be counted too.
    const QList<QWidget*> embedded = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(embedded.size(), 1);
    EXPECT_TRUE(embedded[0]->isVisibleTo(page));
    EXPECT_EQ(embedded[0]->geometry(), QRect(QPoint(0, 0), page->size()));
    // English host: the library is told language 2.
    EXPECT_EQ(QSettings(dir.filePath("Hubdesk.Dat"), QSettings::IniFormat).value("Setting/Lag").toString(), "2");

    // It follows the page's size, and a second visit makes no second window.
    page->resize(640, 480);
    // Checked straight after the resize, with no turn of the event loop between.
    EXPECT_EQ(embedded[0]->geometry(), QRect(0, 0, 640, 480));
    click("A");
    click("Other equipment");
    EXPECT_EQ(page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);

    // A screen too small for it turns the main window into a 1322 x 800 pop-up.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Either side being too small is enough: a screen 1280 wide takes this branch whatever its
    // height, while one of 1920 x 1080 skips it.
    if (screen.width() < 1322 || screen.height() < 800) {
        // The offscreen platform may still apply the old window's 2-pixel
        // frame when the frameless flag lands while it is busy.
        const QSize size = frm->window.geometry().size();
        EXPECT_EQ(size.width(), 1322);
        EXPECT_GE(size.height(), 800);
        EXPECT_LE(size.height(), 802);
        EXPECT_TRUE(frm->window.windowFlags() & Qt::FramelessWindowHint);
    }
    // close() returns true only if the close was accepted, so the embedded window must not hold
    // the main window open.
    EXPECT_TRUE(frm->window.close());
}

} // namespace
