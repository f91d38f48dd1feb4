#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/EditBarCases.h"
#include "tests/support/ScriptedDialogs.h"

#include <QFrame>
#include <QGroupBox>
#include <QTest>

namespace {

using testsupport::ScriptedDialogs;

class EncoderPagesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"Head-end", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc", "\tmpeg-2 Encoder", "\t\tOne"});
    }
    template <class W = QWidget>
    W* ctl(const QString& name) const {
        W* w = frm->window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    plat::TEdit* edit(const QString& name) const { return ctl<plat::TEdit>(name); }
    plat::TScrollBar* bar(const QString& name) const { return ctl<plat::TScrollBar>(name); }
    plat::TRadioButton* radio(const QString& name) const { return ctl<plat::TRadioButton>(name); }
    // The user replaces the edit's whole text by typing.
    void type(const QString& name, const QString& keys) const {
        plat::TEdit* e = edit(name);
        e->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, keys);
    }
    // Shows the sheet and clicks the button as the user does.
    void click(const QString& name) const {
        plat::TRadioButton* b = radio(name);
        for (auto& [pageName, page] : frm->frame.Pages)
            if (page->isAncestorOf(b)) {
                frm->frame.PageControl1->SetTabVisible(page, true);
                frm->frame.PageControl1->SetActivePage(page);
            }
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    QString tabText(const char* sheet) const {
        return frm->frame.PageControl1->tabText(frm->frame.PageControl1->indexOf(frm->frame.Pages.at(sheet)));
    }
};

// Names on each page, by the sheet that holds them.
QStringList channelNames(int c) {
    const QString n = c == 0 ? QString() : QString::number(c);
    QStringList out;
    for (const char* stem : {"chan__ts_rate", "luminance", "contrast", "chroma", "hue", "resolution", "pmt_pid", "v_pid",
                             "au_pid", "pcr_pid", "provide", "p_name", "Program_id"})
        out << QString::fromLatin1(stem) + n;
    const QString standard = c == 0 ? QStringLiteral("v_standard") : QStringLiteral("v%1_standard").arg(c);
    for (int i = 0; i < 4; ++i)
        out << standard + QString::number(i) << "gop" + n + QString::number(i) << "audio_mode" + n + QString::number(i);
    for (int i = 0; i < 3; ++i)
        out << "audio_rate" + n + QString::number(i) << "audio_samp_rate" + n + QString::number(i);
    for (int i = 0; i < 2; ++i) {
        out << "aud_lay" + n + QString::number(i);
        if (c != 0)
            out << "v_r" + n + QString::number(i);
    }
    return out;
}

TEST_F(EncoderPagesTest, EveryPageHoldsItsNamedControlsAndCaptions) {
    open();
    struct Page {
        const char* sheet;
        QStringList names;
    };
    std::vector<Page> pages = {
        {"TabSheet1",
         {"TS_ID", "org_net_id", "std_in0", "std_in1", "mux_ts_rate", "mux_select10", "mux_select11", "mux_select20",
          "mux_select21", "mux_select30", "mux_select31", "mux_select40", "mux_select41"}},
        {"TabSheet6", channelNames(1) + QStringList{"Panel4", "Panel5", "Panel6", "RadioButton30", "RadioButton31", "RadioButton32",
                                                    "ScrollBar10", "ScrollBar11", "ScrollBar12", "ScrollBar13", "ScrollBar14"}},
        {"TabSheet7", channelNames(2) + QStringList{"Panel7", "Panel9", "Panel8", "RadioButton44", "RadioButton45", "RadioButton46",
                                                    "ScrollBar15", "ScrollBar16", "ScrollBar17", "ScrollBar18", "ScrollBar19"}},
        {"TabSheet8", channelNames(3) + QStringList{"Panel10", "Panel12", "Panel11", "RadioButton63", "RadioButton64",
                                                    "RadioButton65", "ScrollBar20", "ScrollBar21", "ScrollBar22", "ScrollBar23",
                                                    "ScrollBar24"}},
        {"TabSheet9", channelNames(4) + QStringList{"Panel14", "Panel13", "Panel15", "RadioButton82", "RadioButton83",
                                                    "RadioButton84", "ScrollBar25", "ScrollBar26", "ScrollBar27", "ScrollBar28",
                                                    "ScrollBar29"}},
        {"TabSheet5", channelNames(0) + QStringList{"Panel27", "Panel28", "Panel29", "RadioButton41", "RadioButton42",
                                                    "RadioButton43", "ScrollBar30", "ScrollBar31", "ScrollBar32", "ScrollBar33",
                                                    "ScrollBar34", "d_TS_ID", "d_org_net_id", "d_std_in0", "d_std_in1",
                                                    "d_mux_ts_rate"}},
    };
    for (const Page& p : pages) {
        QWidget* sheet = frm->frame.Pages.at(p.sheet);
        for (const QString& name : p.names) {
            const QList<QWidget*> found = frm->window.findChildren<QWidget*>(name);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            EXPECT_TRUE(sheet->isAncestorOf(found[0])) << name.toStdString() << " on " << p.sheet;
        }
    }

    // Initial values.
    EXPECT_EQ(edit("chan__ts_rate3")->Text(), "1000");
    EXPECT_EQ(bar("ScrollBar24")->Position(), 1000);
    EXPECT_EQ(edit("hue")->Text(), "0");
    EXPECT_EQ(bar("ScrollBar33")->Min(), -127);
    EXPECT_EQ(bar("ScrollBar33")->Max(), 128);
    EXPECT_EQ(edit("pcr_pid2")->Text(), "0");
    EXPECT_EQ(edit("org_net_id")->Text(), "0");
    for (const char* checked : {"aud_lay20", "audio_rate20", "audio_mode20", "aud_lay0", "audio_rate0", "audio_mode0",
                                "RadioButton44", "RadioButton41"})
        EXPECT_TRUE(radio(checked)->Checked()) << checked;
    EXPECT_TRUE(radio("audio_rate20")->Enabled());
    EXPECT_FALSE(ctl("Panel7")->isHidden());
    EXPECT_TRUE(ctl("Panel9")->isHidden());
    EXPECT_TRUE(ctl("Panel29")->isHidden());
    // The original network id waits for a newer encoder.
    EXPECT_TRUE(ctl("OrgNetIdGroup")->isHidden());
    EXPECT_TRUE(ctl("DOrgNetIdGroup")->isHidden());
    EXPECT_EQ(ctl<QAbstractButton>("audio_mode11")->text(), "Dual Audio");
    EXPECT_EQ(ctl<QAbstractButton>("RadioButton43")->text(), "System Patameters");
    EXPECT_EQ(ctl<QGroupBox>("OrgNetIdGroup")->title(), "Original_Network_Id");

    const char* english[] = {"public Parameters", "CH1", "CH2", "CH3", "CH4", "mpeg-2 Encoder"};
    const char* sheets[] = {"TabSheet1", "TabSheet6", "TabSheet7", "TabSheet8", "TabSheet9", "TabSheet5"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tabText(sheets[i]), english[i]);

    // In Chinese the tabs switch; the controls keep their English captions.
    frm.reset();
    set("system", "language", "1");
    open();
    const char* chinese[] = {"公共参数", "通道1", "通道2", "通道3", "通道4", "单路编码器"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tabText(sheets[i]), QString::fromUtf8(chinese[i]));
    EXPECT_EQ(ctl<QAbstractButton>("RadioButton30")->text(), "Video Parameters");
    EXPECT_EQ(ctl<QAbstractButton>("aud_lay11")->text(), "Layer2");
}

TEST_F(EncoderPagesTest, ViewButtonsShowTheirPanelOnTheirSheetOnly) {
    open();
    frm->window.show();
    struct Case {
        const char* button;
        std::array<const char*, 3> shownHidden; // shown, then the two hidden
    } cases[] = {
        {"RadioButton45", {"Panel9", "Panel7", "Panel8"}},
        {"RadioButton45", {"Panel9", "Panel7", "Panel8"}}, // already checked
        {"RadioButton46", {"Panel8", "Panel7", "Panel9"}},
        {"RadioButton44", {"Panel7", "Panel9", "Panel8"}},
        {"RadioButton84", {"Panel15", "Panel14", "Panel13"}},
        {"RadioButton42", {"Panel28", "Panel27", "Panel29"}},
        {"RadioButton43", {"Panel29", "Panel27", "Panel28"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(c.button);
        EXPECT_TRUE(radio(c.button)->Checked());
        EXPECT_FALSE(ctl(c.shownHidden[0])->isHidden());
        EXPECT_TRUE(ctl(c.shownHidden[1])->isHidden());
        EXPECT_TRUE(ctl(c.shownHidden[2])->isHidden());
    }
    // The other sheets kept their video view.
    for (const char* panel : {"Panel4", "Panel10"})
        EXPECT_FALSE(ctl(panel)->isHidden()) << panel;
    for (const char* panel : {"Panel5", "Panel6", "Panel11", "Panel12"})
        EXPECT_TRUE(ctl(panel)->isHidden()) << panel;
}

TEST_F(EncoderPagesTest, EditsAndBarsFollowEachOtherWithinTheirLimits) {
    open();
    expectEditBarCases(frm.get(), {
        {"chan__ts_rate2", "16000", "15000", "ScrollBar19", 15000},
        {"chan__ts_rate2", "500", "500", "ScrollBar19", 1000},
        {"chan__ts_rate2", "", "1000", "ScrollBar19", 1000},
        {"chan__ts_rate", "", "1000", "ScrollBar34", 1000},
        {"chan__ts_rate", "9000", "9000", "ScrollBar34", 9000},
        {"luminance3", "77", "77", "ScrollBar20", 77},
        {"luminance3", "", "0", "ScrollBar20", 0},
        // The four-channel page keeps the typed picture value, its bar at the end.
        {"luminance1", "300", "300", "ScrollBar10", 255},
        {"contrast4", "256", "256", "ScrollBar26", 255},
        {"chroma3", "-5", "-5", "ScrollBar22", 0},
        {"chroma2", "255", "255", "ScrollBar17", 255},
        // The single page caps brightness, contrast and saturation.
        {"luminance", "300", "255", "ScrollBar30", 255},
        {"chroma", "256", "255", "ScrollBar32", 255},
        // The channel hue is a 4-byte register: the text stays, the bar stops at its end.
        {"hue1", "300", "300", "ScrollBar13", 128},
        {"hue1", "-200", "-200", "ScrollBar13", -127},
        {"hue", "300", "128", "ScrollBar33", 128},
        {"hue", "-5", "-5", "ScrollBar33", -5},
        // Single page filters: letters never arrive.
        {"contrast", "1x2", "12", "ScrollBar31", 12},
    }, [this](plat::TEdit* e, const QString& keys) { type(e->objectName(), keys); });

    // A text that is no number leaves the bar where it was, silently.
    type("luminance2", "40");
    type("luminance2", "4a");
    EXPECT_EQ(edit("luminance2")->Text(), "4a");
    EXPECT_EQ(bar("ScrollBar15")->Position(), 4);
    type("hue", "-");
    EXPECT_EQ(bar("ScrollBar33")->Position(), -5);
    type("luminance2", "41");
    EXPECT_EQ(bar("ScrollBar15")->Position(), 41);

    // The user's scroll shows in the edit.
    QTest::keyClick(bar("ScrollBar19"), Qt::Key_End);
    EXPECT_EQ(edit("chan__ts_rate2")->Text(), "15000");
    QTest::keyClick(bar("ScrollBar13"), Qt::Key_Home);
    EXPECT_EQ(edit("hue1")->Text(), "-127");
}

// An arrow key moves the tree's selection onto another encoder without
// showing it: the shown page's numbers are still checked against its own
// device's stored numbers.
TEST_F(EncoderPagesTest, ProgramNumberCheckKeepsToTheShownEncoderAfterAKeyMovesTheSelection) {
    writeTree({"Head-end", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc", "\t\tEnc2"});
    set("Enc", "Program_id1", "0005");
    set("Enc", "Program_id3", "00A1");
    set("Enc2", "Program_id1", "0007");
    open();
    ScriptedDialogs dialogs;
    dialogs.allowUnusedAnswers();
    clickNode("Enc");
    QCoreApplication::processEvents();
    const qsizetype before = dialogs.count();
    frm->tree.TreeView1->setFocus();
    QTest::keyClick(frm->tree.TreeView1, Qt::Key_Down);
    ASSERT_EQ(frm->tree.SelectedNodeText(), "Enc2");
    type("Program_id1", "00A");
    QTest::keyClicks(edit("Program_id1"), "1");
    ASSERT_EQ(dialogs.count(), before + 1);
    EXPECT_EQ(dialogs.texts().last(), "Program No Repeat!");
    EXPECT_EQ(edit("Program_id1")->Text(), "0005");
}

TEST_F(EncoderPagesTest, KeyFiltersOfThePidAndNumberEdits) {
    open();
    struct Case {
        const char* edit;
        const char* typed;
        const char* text;
    } cases[] = {
        {"pmt_pid4", "g", "0"},       {"pmt_pid4", "f", "f"},       {"v_pid1", "1aB-", "1aB"},
        {"pcr_pid", "z9", "9"},       {"org_net_id", "0x12", "012"}, {"d_org_net_id", "FfFf", "FfFf"},
        {"au_pid3", "123456", "1234"}, {"luminance", "a-7", "7"},     {"hue", "-x3", "-3"},
        {"chan__ts_rate", "1.5e3", "153"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
        type(c.edit, c.typed);
        EXPECT_EQ(edit(c.edit)->Text(), c.text);
    }
    type("pmt_pid4", "12");
    QTest::keyClick(edit("pmt_pid4"), Qt::Key_Backspace);
    EXPECT_EQ(edit("pmt_pid4")->Text(), "1");
}

TEST_F(EncoderPagesTest, ProgramNumberRepeatsAndZeroRestoreTheStoredNumber) {
    set("Enc", "Program_id1", "0005");
    set("Enc", "Program_id2", "0002");
    set("Enc", "Program_id3", "00A1");
    set("Enc", "Program_id4", "0004");
    set("One", "Program_id", "0009");
    set("One", "Program_id1", "00A1"); // not the single page's concern
    open();
    ScriptedDialogs dialogs;

    select("Enc");
    type("Program_id1", "00A");
    EXPECT_EQ(dialogs.count(), 0u);
    QTest::keyClicks(edit("Program_id1"), "1");
    EXPECT_EQ(dialogs.texts(), QStringList{"Program No Repeat!"});
    EXPECT_EQ(edit("Program_id1")->Text(), "0005");
    // Typed in another letter case it is the same number.
    type("Program_id1", "00a");
    QTest::keyClicks(edit("Program_id1"), "1");
    EXPECT_EQ(dialogs.texts().last(), "Program No Repeat!");
    EXPECT_EQ(edit("Program_id1")->Text(), "0005");

    // Lower case is compared upper case; a channel's own number is no repeat.
    type("Program_id3", "00a");
    QTest::keyClicks(edit("Program_id3"), "1");
    EXPECT_EQ(edit("Program_id3")->Text(), "00a1");
    type("Program_id4", "000");
    QTest::keyClicks(edit("Program_id4"), "2");
    EXPECT_EQ(edit("Program_id4")->Text(), "0004");
    EXPECT_EQ(dialogs.texts().last(), "Program No Repeat!");

    type("Program_id2", "000");
    QTest::keyClicks(edit("Program_id2"), "0");
    EXPECT_EQ(dialogs.texts().last(), "Program No cannot equal zero!");
    EXPECT_EQ(edit("Program_id2")->Text(), "0002");

    // A dropped key checks nothing; a fourth character passes.
    type("Program_id2", "00A");
    QTest::keyClicks(edit("Program_id2"), "g");
    EXPECT_EQ(edit("Program_id2")->Text(), "00A");
    QTest::keyClicks(edit("Program_id2"), "7");
    EXPECT_EQ(edit("Program_id2")->Text(), "00A7");
    EXPECT_EQ(dialogs.count(), 4u);

    // The single page checks zero only.
    select("One");
    type("Program_id", "00A");
    QTest::keyClicks(edit("Program_id"), "1");
    EXPECT_EQ(edit("Program_id")->Text(), "00A1");
    type("Program_id", "000");
    QTest::keyClicks(edit("Program_id"), "0");
    EXPECT_EQ(edit("Program_id")->Text(), "0009");
    EXPECT_EQ(dialogs.texts().last(), "Program No cannot equal zero!");
    EXPECT_EQ(dialogs.count(), 5u);
}

TEST_F(EncoderPagesTest, AudioChoicesLockEachOther) {
    open();
    frm->window.show();
    // Buttons clicked in turn on a fresh page (Layer1, 128Kbps, Single
    // Audio), then the buttons checked and whether 128Kbps is enabled.
    struct Case {
        const char* what;
        QStringList clicks;
        QStringList checked;
        bool rate128Enabled;
    } cases[] = {
        {"384 with Layer1 and Single", {"audio_rate12"}, {"aud_lay10", "audio_rate11", "audio_mode11"}, false},
        {"384 with Layer2 and Single", {"aud_lay11", "audio_rate12"}, {"aud_lay11", "audio_rate12", "audio_mode11"}, true},
        {"Single after Layer1 disabled 128",
         {"audio_rate12", "audio_mode10"},
         {"aud_lay10", "audio_rate10", "audio_mode10"},
         false},
        {"Layer2 enables 128 again", {"audio_rate12", "aud_lay11"}, {"aud_lay11", "audio_rate11", "audio_mode11"}, true},
        {"Stereo with Layer1", {"audio_mode12"}, {"aud_lay10", "audio_rate11", "audio_mode12"}, false},
        {"Combine Stereo with Layer2", {"aud_lay11", "audio_mode13"}, {"aud_lay11", "audio_rate10", "audio_mode13"}, true},
        {"Layer1 while Dual", {"aud_lay11", "audio_mode11", "aud_lay10"}, {"aud_lay10", "audio_rate11", "audio_mode11"}, false},
        {"Layer1 while Single", {"aud_lay11", "aud_lay10"}, {"aud_lay10", "audio_rate10", "audio_mode10"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frm.reset();
        open();
        frm->window.show();
        for (const QString& b : c.clicks)
            click(b);
        for (const QString& b : c.checked)
            EXPECT_TRUE(radio(b)->Checked()) << b.toStdString();
        EXPECT_EQ(radio("audio_rate10")->Enabled(), c.rate128Enabled);
        // The other channels and the single page did not move.
        EXPECT_TRUE(radio("audio_rate20")->Checked());
        EXPECT_TRUE(radio("audio_rate0")->Checked());
    }
    // The single page's buttons follow the same rules.
    click("audio_rate2");
    EXPECT_TRUE(radio("audio_mode1")->Checked());
    EXPECT_TRUE(radio("audio_rate1")->Checked());
    EXPECT_FALSE(radio("audio_rate0")->Enabled());
}

// Every channel's controls, reached from a tree click: each bar shows its
// position in its own edit and each edit moves its own bar, each PID edit
// filters its keys, and each channel's audio buttons lock that channel's.
TEST_F(EncoderPagesTest, EveryChannelsControlsRunTheirOwnHandlers) {
    openShown();
    struct Value {
        const char* stem;
        const char* end; // the edit's text with the bar at its right end
        const char* typed;
    } values[] = {{"chan__ts_rate", "15000", "4000"}, {"luminance", "255", "17"}, {"contrast", "255", "18"},
                  {"chroma", "255", "19"},            {"hue", "128", "-20"}};
    struct Page {
        const char* device;
        int channel; // 0 the single page
        std::array<int, 5> bars; // in the order of `values`
    } pages[] = {{"Enc", 1, {14, 10, 11, 12, 13}}, {"Enc", 2, {19, 15, 16, 17, 18}}, {"Enc", 3, {24, 20, 21, 22, 23}},
                 {"Enc", 4, {29, 25, 26, 27, 28}}, {"One", 0, {34, 30, 31, 32, 33}}};
    for (const Page& p : pages) {
        const QString n = p.channel == 0 ? QString() : QString::number(p.channel);
        SCOPED_TRACE("channel " + n.toStdString());
        clickNode(p.device);
        for (std::size_t v = 0; v < 5; ++v) {
            const QString name = QString::fromLatin1(values[v].stem) + n;
            plat::TScrollBar* b = bar(QStringLiteral("ScrollBar%1").arg(p.bars[v]));
            QTest::keyClick(b, Qt::Key_End);
            EXPECT_EQ(edit(name)->Text(), values[v].end) << name.toStdString();
            type(name, values[v].typed);
            EXPECT_EQ(b->Position(), QString::fromLatin1(values[v].typed).toInt()) << name.toStdString();
        }
        for (const char* stem : {"pmt_pid", "v_pid", "au_pid", "pcr_pid"}) {
            const QString name = QString::fromLatin1(stem) + n;
            type(name, "g1f");
            EXPECT_EQ(edit(name)->Text(), "1f") << name.toStdString();
        }
        // The device click left no audio choice: Single Audio and Layer1 first.
        click("audio_mode" + n + "0");
        EXPECT_TRUE(radio("audio_rate" + n + "0")->Checked());
        click("aud_lay" + n + "0");
        click("audio_rate" + n + "2");
        EXPECT_TRUE(radio("audio_mode" + n + "1")->Checked());
        EXPECT_TRUE(radio("audio_rate" + n + "1")->Checked());
        EXPECT_FALSE(radio("audio_rate" + n + "0")->Enabled());
        click("aud_lay" + n + "1");
        EXPECT_TRUE(radio("audio_rate" + n + "0")->Enabled());
        click("audio_rate" + n + "0");
        click("aud_lay" + n + "0"); // Layer1 with Dual Audio: off 128Kbps
        EXPECT_TRUE(radio("audio_rate" + n + "1")->Checked());
        EXPECT_FALSE(radio("audio_rate" + n + "0")->Enabled());
    }
}

} // namespace

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

// A status block of `length` bytes (336 or 334) whose hardware version
// bytes sit where that length puts them.
QByteArray statusBlock(int length, const char* version) {
    QByteArray b(length, '\0');
    auto put = [&b](int at, const QByteArray& bytes) { b.replace(at, bytes.size(), bytes); };
    put(136, QByteArray("CH1 Name").leftJustified(20, ' '));
    put(156, QByteArray("Twenty Byte Name 123"));
    put(222, QByteArray(" Prov1").leftJustified(20, ' '));
    put(242, QByteArray("Provider Two").leftJustified(20, '\0'));
    put(72, hexBytes("00 00 01 00 00 00 02 00")); // PMT PIDs of channels 1 and 2
    put(88, hexBytes("00 00 01 01"));
    put(104, hexBytes("00 00 01 02"));
    put(120, hexBytes("00 00 1F FE"));
    put(24, hexBytes("FF FF FF 80"));              // channel 1 hue
    put(12, hexBytes("C8 0A"));                    // brightness 200, 10
    put(52, hexBytes("00 00 3E 80 00 00 0F A0")); // rates 16000, 4000
    b[40] = 3;                                     // channel 1 resolution 2/3D1
    b[44] = 1;                                     // channel 1 Layer2, 128, Stereo
    b[68] = 0;
    b[46] = 1;                                     // channel 3 Layer2, 256, Single Audio
    b[50] = 1;
    b[70] = 3;
    b[1] = 2;                                      // channel 2 NTSC
    b[3] = 4;                                      // channel 4: no such standard
    b[216] = 1;                                    // SDT not inserted
    put(217, hexBytes("00 00 9C 40"));
    b[221] = 5;
    put(321, hexBytes("00 2A 00 01 00 02 00 03 00 04 12 34"));
    put(length - 3, hexBytes(version));
    return b;
}

QByteArray statusReply(const QByteArray& block) {
    return hexBytes("01 06 00 00 00 00 00 00 00 00") + QByteArray(1, char(block.size() >> 8)) +
           QByteArray(1, char(block.size() & 0xFF)) + block;
}

class EncoderStoreTest : public EncoderPagesTest {
protected:
    FakeTcpDevice encoder;

    void startEncoder(const QByteArray& block, FakeTcpDevice* device = nullptr) {
        FakeTcpDevice& d = device ? *device : encoder;
        d.setGreeting(hexBytes("01 06 00 00"));
        d.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"), statusReply(block)));
        d.start();
        set("Enc", "IP Address", d.address());
    }
    void connect(FakeTcpDevice* device = nullptr) {
        FakeTcpDevice& d = device ? *device : encoder;
        frm->link.IdTCPClient.setHost(d.address());
        frm->link.IdTCPClient.setPort(d.port());
        frm->link.IdTCPClient.connect(1000);
        frm->link.IdTCPClient.read(4);
    }
    // Each row: a control's text and the key written from it.
    void expectEdits(const char* section, std::initializer_list<std::pair<const char*, const char*>> rows) {
        for (const auto& [name, text] : rows) {
            EXPECT_EQ(edit(name)->Text(), text) << name;
            EXPECT_EQ(value(section, name, "missing"), text) << name;
        }
    }
};

TEST_F(EncoderStoreTest, StartUpShowsTheFourChannelStatusAndStoresWhatTheControlsHold) {
    startEncoder(statusBlock(336, "01 25 00"));
    set("system", "auto", "1");
    open();
    shell().FormShow();
    expectEdits("Enc", {{"p_name1", "CH1 Name"},
                        {"p_name2", "Twenty Byte Name 123"}, // longer than the edit lets the user type
                        {"provide1", "Prov1"},
                        {"provide2", "Provider Two"},
                        {"Program_id1", "0001"},
                        {"Program_id4", "0004"},
                        {"TS_ID", "002A"},
                        {"org_net_id", "1234"},
                        {"mux_ts_rate", "40000"},
                        {"luminance1", "200"},
                        {"luminance2", "10"},
                        {"hue1", "-128"},
                        {"hue2", "0"},
                        {"chan__ts_rate1", "15000"}, // the edit's limit wins
                        {"chan__ts_rate2", "4000"},
                        {"pmt_pid1", "0100"},
                        {"pmt_pid2", "0200"},
                        {"v_pid1", "0101"},
                        {"au_pid1", "0102"},
                        {"pcr_pid1", "1FFE"}});
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[0], "0100");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[1], "0200");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[4], "0101");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[8], "0102");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[12], "1FFE");
    EXPECT_EQ(bar("ScrollBar13")->Position(), -127);
    EXPECT_EQ(bar("ScrollBar14")->Position(), 15000);
    EXPECT_EQ(bar("ScrollBar10")->Position(), 200);
    EXPECT_EQ(ctl<plat::TTrackBar>("resolution1")->Position(), 3);
    EXPECT_FALSE(ctl("OrgNetIdGroup")->isHidden());

    expectValues({{"Enc", "std_in", "1"},
                  {"Enc", "mux_select", "5"},
                  {"Enc", "resolution1", "3"},
                  {"Enc", "aud_lay1", "1"},
                  {"Enc", "audio_rate1", "0"},
                  {"Enc", "audio_mode1", "0"},
                  {"Enc", "v2_standard", "2"},
                  {"Enc", "v4_standard", "missing"},
                  // Channel 3's page shows what the device holds, interlocks or not.
                  {"Enc", "aud_lay3", "1"},
                  {"Enc", "audio_rate3", "1"},
                  {"Enc", "audio_mode3", "3"}});
    for (const char* checked : {"std_in1", "mux_select10", "mux_select21", "mux_select30", "mux_select41", "audio_mode12",
                                "aud_lay11", "audio_rate10", "v2_standard2", "v4_standard0", "aud_lay31", "audio_mode30",
                                "audio_rate31"})
        EXPECT_TRUE(radio(checked)->Checked()) << checked;
    EXPECT_TRUE(radio("audio_rate30")->Enabled());
}

TEST_F(EncoderStoreTest, TheOriginalNetworkIdComesWithVersion125) {
    struct Case {
        int length;
        const char* version;
        const char* text;
        int enabled;
        const char* orgNetId;
    } cases[] = {
        {336, "01 24 00", "124", 0, "missing"},
        {336, "01 25 00", "125", 1, "1234"},
        // A 334-byte block keeps the version where the id would be.
        {334, "01 25 00", "125", 1, "0125"},
        {334, "01 24 00", "124", 0, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.version);
        FakeTcpDevice device;
        frm.reset();
        QFile::remove(settingsPath());
        startEncoder(statusBlock(c.length, c.version), &device);
        open();
        connect(&device);
        frm->parts.devPages().mpeg2Page().StoreEncoder4Status(1, "Enc");
        EXPECT_EQ(frm->tree.HardwareVersionText, c.text);
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().OrgNetIdEnabled, c.enabled);
        EXPECT_EQ(ctl("OrgNetIdGroup")->isHidden(), c.enabled == 0);
        EXPECT_EQ(value("Enc", "org_net_id", "missing"), c.orgNetId);
        EXPECT_EQ(edit("org_net_id")->Text(), c.enabled ? c.orgNetId : "0");
        EXPECT_EQ(value("Enc", "TS_ID"), "002A");
    }
}

TEST_F(EncoderStoreTest, TheSingleEncoderTakesItsNamesFromSlotOneAndTheRestFromSlotTwo) {
    startEncoder(statusBlock(336, "01 25 00"));
    open();
    connect();
    frm->parts.devPages().mpeg2Page().StoreEncoderStatus(1, "One");
    expectEdits("One", {{"p_name", "CH1 Name"},
                        {"provide", "Prov1"},
                        {"Program_id", "0002"},
                        {"luminance", "10"},
                        {"hue", "0"},
                        {"chan__ts_rate", "4000"},
                        {"pmt_pid", "0200"},
                        {"v_pid", "0000"}});
    EXPECT_EQ(edit("d_TS_ID")->Text(), "002A");
    EXPECT_EQ(value("One", "TS_ID"), "002A");
    EXPECT_EQ(value("One", "mux_ts_rate"), "40000");
    EXPECT_EQ(edit("d_mux_ts_rate")->Text(), "40000");
    EXPECT_EQ(value("One", "org_net_id"), "1234");
    EXPECT_EQ(edit("d_org_net_id")->Text(), "1234");
    EXPECT_FALSE(ctl("DOrgNetIdGroup")->isHidden());
    EXPECT_EQ(frm->tree.HardwareVersionText, "125");
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().EncoderPidsRead[0], "0200");
    expectValues({{"One", "v_standard", "2"}, {"One", "std_in", "1"}, {"One", "aud_lay", "0"}, {"One", "audio_mode", "0"}});
    EXPECT_TRUE(radio("audio_mode2")->Checked());
    EXPECT_TRUE(radio("v_standard2")->Checked());
    EXPECT_TRUE(radio("d_std_in1")->Checked());

    // The field steps alone answer from the block already read.
    const auto requests = encoder.requests().size();
    edit("luminance")->SetText("99");
    set("One", "luminance", "99");
    frm->parts.devPages().mpeg2Page().StoreEncoderFields("One");
    EXPECT_EQ(edit("luminance")->Text(), "10");
    EXPECT_EQ(value("One", "luminance"), "10");
    EXPECT_EQ(encoder.requests().size(), requests);
}

} // namespace
