// The six-channel demodulator's "Tuner Parameter" tab against a fake
// demodulator: the selection reads CH1 (TS data, then status), what each
// version code shows, the CH2..CH6 reads and "Set" with its frames and
// messages in both languages.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include "hubdesk/Hubdesk.h"
#include "platform/TreeView.h"

#include <QLabel>

namespace {

class Demod6TunerTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    FakeDemodulator fake{dev, demod::SixChannel};

    // Gives all six channels the same tuner values and sets the fake up before the window opens,
    // so the reads made on selection already see them.
    void open(int code, const FakeDemodulator::Tuner& t = {}, const char* language = "0") {
        fake.SetVersionCode(code);
        fake.SetTsData(0x1234, 0x00A2, 38000);
        for (int n = 1; n <= 6; ++n)
            fake.SetTuner(n, t);
        openOnDevice(dev, "QPSK Demodulator-6(6B)", language);
    }
    // The window started with the demodulator D of version 3.4 in its tree.
    void startWithDemodulator(const char* language) {
        // Unlike open(), this writes the tree and the device's keys before there is a window, so
        // the device is picked up by the start-up pass and not by a later click.
        fake.SetVersionCode(34);
        dev.start();
        writeTree({"F", "\tQPSK Demodulator-6(6B)", "\t\tD"});
        set("D", "IP Address", dev.address());
        set("D", "Pro_Name", "old");
        set("system", "language", language);
        // Qualified because the open() declared in this class hides the fixture's own.
        MainWindowFixture::open();
        // The client belongs to the window, so the timeout can be set only now, and it has to be
        // in place before FormShow starts its reads.
        frm->link.IdTCPClient.setReadTimeout(300);
        shell().FormShow();
    }
};

TEST_F(Demod6TunerTest, SelectingTheDeviceReadsChannelOneAndItsVersion) {
    FakeDemodulator::Tuner t;
    t.frequency = 11520, t.symbolRate = 27500, t.local = 10600, t.polarisation = 0, t.lnb = 1;
    t.lock = 245, t.power = 100, t.quality = 120;
    open(26, t);
    EXPECT_EQ(frm->tree.DeviceTypeCode, DeviceKind::QpskDemodulator6);
    const QList<QByteArray> frames = fake.Frames();
    // Further frames may follow; the ASSERT only makes the two indexed ones safe to look at.
    ASSERT_GE(frames.size(), 2);
    // The TS data comes before the CH1 status because it brings the version code, and the version
    // decides how the status values are shown.
    EXPECT_EQ(frames[0], hexBytes("01 02 00 05 06 FF 00 01 51"));
    EXPECT_EQ(frames[1], hexBytes("01 02 00 05 06 FF 00 01 01"));
    // Kept as the bare digits here; the info panel puts the point in and shows "V 2.6".
    EXPECT_EQ(frm->tree.HardwareVersionText, "26");
    Demod6Page& p = page6();
    EXPECT_EQ(p.Edit6->Text(), "1234");
    EXPECT_EQ(p.Edit32->Text(), "00A2");
    EXPECT_EQ(p.Edit34->Text(), "38000");
    EXPECT_EQ(p.Frequency6->Text(), "11520");
    EXPECT_EQ(p.rate6->Text(), "27500");
    EXPECT_EQ(p.Local6->Text(), "10600");
    EXPECT_EQ(p.mode6->ItemIndex(), 0);
    EXPECT_EQ(p.LBN6->ItemIndex(), 1);
    EXPECT_TRUE(p.Shape16->IsGreen());
    // Version 26 does not show the raw numbers: the fake's quality of 120 appears as 95 and its
    // power of 100 as 51.
    EXPECT_EQ(p.quality6->Text(), "95");
    EXPECT_EQ(p.Power6->Text(), "51");
    EXPECT_TRUE(infoPanel().join("|").contains("V 2.6")) << infoPanel().join("|").toStdString();
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

TEST_F(Demod6TunerTest, VersionCodesDecideLampFormsSixthChannelAnd22k) {
    // One device state per row: the raw lock, power and quality the fake reports, then what the
    // page must make of them under that version code.
    struct Row {
        int code;
        int lock, power, quality;
        bool green;
        const char* shownPower;
        const char* shownQuality;
        bool ch6Shown;
        bool row22k;
    };
    // A raw lock of 245 lights the lamp at codes 26 and 28 but not at 30 and 34, where 8 does.
    // Codes 26 and 28 convert power and quality, so a raw power of 100 shows as 51, while from 30
    // on both appear as sent. The sixth channel does not follow the size of the code: 28 and 36
    // lack it, 26, 30 and 34 have it.
    const Row rows[] = {
        {26, 245, 255, 90, true, "0", "90", true, false},
        {28, 245, 100, 120, true, "51", "95", false, false},
        {30, 245, 100, 120, false, "100", "120", true, false},
        {30, 8, 100, 40, true, "100", "40", true, false},
        {34, 245, 70, 60, false, "70", "60", true, true},
        {34, 8, 70, 60, true, "70", "60", true, true},
        {36, 12, 70, 60, true, "70", "60", false, true},
    };
    FakeDemodulator::Tuner t;
    open(26, t);
    for (const Row& r : rows) {
        t.lock = r.lock, t.power = r.power, t.quality = r.quality, t.tone = 1;
        for (int n = 1; n <= 6; ++n)
            fake.SetTuner(n, t);
        fake.SetVersionCode(r.code);
        // Going to another node and back selects the device again, which makes the page read the
        // new version and tuner values.
        clickNode("Q");
        clickNode("D");
        Demod6Page& p = page6();
        EXPECT_EQ(p.Shape16->IsGreen(), r.green) << r.code << " lock " << r.lock;
        EXPECT_EQ(p.Power6->Text(), r.shownPower) << r.code;
        EXPECT_EQ(p.quality6->Text(), r.shownQuality) << r.code;
        // Asks whether the widget is hidden in relation to its sheet, so the result holds even
        // when another tab or page is in front.
        EXPECT_EQ(p.ch6[5]->isVisibleTo(p.TabSheet19), r.ch6Shown) << r.code;
        EXPECT_EQ(p.sw226->isVisibleTo(p.TabSheet19), r.row22k) << r.code;
        EXPECT_EQ(p.Label423->isVisibleTo(p.TabSheet19), r.row22k) << r.code;
        // The fake's tone of 1 can be checked only where the version has the 22K row.
        if (r.row22k)
            EXPECT_EQ(p.sw226->ItemIndex(), 1);
        // Index 5 is the sixth child. Without a sixth channel the "TS" node moves up into that
        // place.
        plat::TTreeNode* sixth = p.TreeView261->Items.GetFirstNode()->Item(5);
        EXPECT_EQ(sixth->Text(), r.ch6Shown ? "CH6" : "TS") << r.code;
    }
}

TEST_F(Demod6TunerTest, ChannelClicksReadStatusThenVersion) {
    open(36);
    fake.ClearLog();
    page6().TabSheet19->isVisible();
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    // The buttons count from zero, so ch6[2] is CH3 and the status request ends in 03.
    click(page6().ch6[2]);
    const QList<QByteArray> frames = fake.Frames();
    // With the version known from the selection, the status is asked first and the TS data after
    // it, the reverse of the order on selecting the device.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], hexBytes("01 02 00 05 06 FF 00 01 03"));
    EXPECT_EQ(frames[1], hexBytes("01 02 00 05 06 FF 00 01 51"));
    // A code above 32: 12 status bytes, so the 22K field is read.
    EXPECT_TRUE(page6().sw226->isVisibleTo(page6().TabSheet19));

    // Without a version code the read takes the TS data first.
    frm->tree.HardwareVersionText.clear();
    // The version text is emptied to put the page in the state before any TS data was read.
    // BitBtn33 then reads the channel still chosen, CH3, and the count of three covers one more
    // request after it.
    fake.ClearLog();
    click(page6().BitBtn33);
    ASSERT_EQ(fake.Frames().size(), 3);
    EXPECT_EQ(fake.Frames()[0], hexBytes("01 02 00 05 06 FF 00 01 51"));
    EXPECT_EQ(fake.Frames()[1], hexBytes("01 02 00 05 06 FF 00 01 03"));
}

TEST_F(Demod6TunerTest, SetSendsFiveOrSixFieldsByVersion) {
    // Code 30 sends five tuner fields and code 36 six, the extra one being the 22K tone.
    for (int code : {30, 36}) {
        // Needed for the second pass, which does not go through open() and gets the new code by
        // selecting the device again.
        fake.SetVersionCode(code);
        if (!frm)
            open(code);
        else {
            clickNode("Q");
            clickNode("D");
        }
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        Demod6Page& p = page6();
        type(p.Frequency6, "12000");
        type(p.rate6, "27500");
        type(p.Local6, "10750");
        fake.ClearLog();
        ScriptedDialogs dialogs;
        click(p.BitBtn34);
        ASSERT_EQ(dialogs.texts(), QStringList{"Sending setting succeed!"}) << code;
        // The typed values go out as two bytes each, high byte first: 12000 is 2E E0, 27500 is 6B
        // 6C and 10750 is 29 FE. The polarisation and LNB bytes follow. The header is the same in
        // both forms; above code 32 only the tone byte is added at the end.
        const QByteArray expected = hexBytes("01 01 00 0D 06 FF 00 09 01 2E E0 6B 6C 29 FE 01 01") +
                                    (code > 32 ? hexBytes("01") : QByteArray());
        ASSERT_FALSE(fake.Frames().isEmpty());
        EXPECT_EQ(fake.Frames().last(), expected) << code;
        EXPECT_TRUE(p.BitBtn34->isEnabled());
        // Null means no override cursor is left set, so the handler has put back whatever it
        // changed.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(Demod6TunerTest, SetRefusesValuesOutOfRangeBeforeSending) {
    open(30);
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    Demod6Page& p = page6();
    struct Row {
        const char *frequency, *rate, *local, *message;
    };
    // The checks run in the order frequency, symbol rate, local frequency, and the first failure
    // ends the Set with one message. Frequencies 3000 and 20000 pass, as the later rows get as far
    // as the next check. The last row has two bad fields and reports only the symbol rate.
    const Row rows[] = {
        {"20001", "27500", "10750", "Down Frequency Overflow!"},
        {"2999", "27500", "10750", "Down Frequency Overflow!"},
        {"12x", "27500", "10750", "Down Frequency Overflow!"},
        {"20000", "999", "10750", "Symbol rate Overflow!"},
        {"3000", "45000", "15001", "Local Frequency Overflow!"},
        {"3000", "", "", "Symbol rate Overflow!"},
    };
    for (const Row& r : rows) {
        type(p.Frequency6, r.frequency);
        type(p.rate6, r.rate);
        type(p.Local6, r.local);
        fake.ClearLog();
        ScriptedDialogs dialogs;
        click(p.BitBtn34);
        EXPECT_EQ(dialogs.texts(), QStringList{r.message}) << r.frequency << " " << r.rate << " " << r.local;
        // A refused Set sends nothing and leaves the button and the cursor as they were, so the
        // operator can correct the value and try again.
        EXPECT_TRUE(fake.Frames().isEmpty());
        EXPECT_TRUE(p.BitBtn34->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// The device's own tuner values go back untouched, past the ranges and the
// lists as they may be; only a typed value meets the range checks.
TEST_F(Demod6TunerTest, AnUntouchedSetWritesTheDevicesTunerValues) {
    // Every value is outside what the page itself would accept or list: 25000 is above 20000, 999
    // below 1000, and polarisation 5 has no entry.
    open(36, {.frequency = 25000, .symbolRate = 999, .local = 0xFFFF, .polarisation = 5, .lnb = 7, .tone = 9});
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    Demod6Page& p = page6();
    // No entry is selected, so the value to send back cannot come from the list's index.
    EXPECT_EQ(p.mode6->ItemIndex(), -1);
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(p.BitBtn34);
    EXPECT_EQ(dialogs.texts(), QStringList{"Sending setting succeed!"});
    ASSERT_FALSE(fake.Frames().isEmpty());
    // The device's own values in order: 25000 is 61 A8, 999 is 03 E7, then FF FF and the three
    // bytes 05 07 09.
    EXPECT_EQ(fake.Frames().last(), hexBytes("01 01 00 0D 06 FF 00 09 01 61 A8 03 E7 FF FF 05 07 09"));

    // A polarisation picked goes; the rest stays the device's.
    pickItem(p.mode6, 0);
    fake.ClearLog();
    dialogs.clear();
    click(p.BitBtn34);
    ASSERT_FALSE(fake.Frames().isEmpty());
    // Only the polarisation byte changes, 05 to 00. What the operator touched is tracked field by
    // field, and one choice does not bring the other fields under the range checks.
    EXPECT_EQ(fake.Frames().last(), hexBytes("01 01 00 0D 06 FF 00 09 01 61 A8 03 E7 FF FF 00 07 09"));

    // The same frequency typed is the operator's, and refused.
    type(p.Frequency6, "25000");
    fake.ClearLog();
    dialogs.clear();
    click(p.BitBtn34);
    EXPECT_EQ(dialogs.texts(), QStringList{"Down Frequency Overflow!"});
    EXPECT_TRUE(fake.Frames().isEmpty());
}

TEST_F(Demod6TunerTest, SetOutcomesInBothLanguages) {
    struct Row {
        const char* language;
        QByteArray answer; // empty: no answer comes
        const char* message;
    };
    const Row rows[] = {
        {"0", hexBytes("01 01 4F 4B"), "Sending setting succeed!"},
        {"0", hexBytes("01 01 4E 4F"), "Sending setting failed!"},
        {"1", hexBytes("01 01 4F 4B"), "设置成功!"},
        {"1", hexBytes("01 01 4E 4F"), "设置失败!"},
        {"0", QByteArray(), "   Error!"},
        {"1", QByteArray(), "设置出错!"},
    };
    bool first = true;
    for (const Row& r : rows) {
        // Each row's script copies its own answer and touches the tuner Set alone; for other
        // frames it returns nullopt, so the reads on opening get the fake's normal replies.
        fake.SetScript([answer = r.answer](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
            // A tuner Set at code 30 is 17 bytes: 8 of header, the channel and 8 of values. The
            // length is tested first, so the indexing stays inside the frame. A channel byte above
            // 6, such as the 51 of the TS data, is passed over.
            if (f.size() < 17 || f[1] != 0x01 || uint8_t(f[3]) != 0x0D || uint8_t(f[8]) > 6)
                return std::nullopt;
            // Every row gets this first reply. The outcome comes as a second one, ending in ASCII
            // OK or NO; where the row has none, the command waits in vain and reports an error.
            testsupport::ComputedReply reply{0, {{hexBytes("01 01 00 00"), 0}}};
            if (!answer.isEmpty())
                reply.replies.push_back({answer, 0});
            return reply;
        });
        if (first) {
            open(30, {}, r.language);
            first = false;
        } else {
            // A new window is needed for each further row, as its language key is written while no
            // window exists.
            frm.reset();
            set("system", "language", r.language);
            openShown();
            clickNode("D");
        }
        // Set again for every window, because each has its own client. The short limit keeps the
        // rows without an outcome from waiting long.
        frm->link.IdTCPClient.setReadTimeout(100);
        ScriptedDialogs dialogs;
        click(page6().BitBtn34);
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(r.message)}) << r.message;
        if (QString::fromLatin1(r.language) == "1")
            EXPECT_EQ(dialogs.last().caption, QString::fromUtf8("提示")) << r.message;
        fake.SetScript({});
    }
}

} // namespace

namespace {

// At start-up with the device selected: fresh program keys, the CH1 read
// and the hardware version from one more TS data read.
TEST_F(Demod6TunerTest, StartUpOpensThePageWithTheVersion) {
    startWithDemodulator("0");
    EXPECT_EQ(frm->tree.DeviceTypeCode, DeviceKind::QpskDemodulator6);
    EXPECT_EQ(frm->tree.HardwareVersionText, "34");
    // The "old" written before the start is replaced by six empty groups.
    EXPECT_EQ(key("Pro_Name"), QString(6, '\\'));
    const QList<QByteArray> frames = fake.Frames();
    // Exactly three: nothing beyond the selection's reads and the one further TS data request may
    // go out.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[2], hexBytes("01 02 00 05 06 FF 00 01 51"));
    // Code 34 is above 32, so the visible 22K row shows that the version reached the page as well
    // as the tree.
    EXPECT_TRUE(page6().sw226->isVisibleTo(page6().TabSheet19));
    EXPECT_TRUE(infoPanel().join("|").contains("V 3.4")) << infoPanel().join("|").toStdString();
}

} // namespace

namespace {

// The first page after the start-up pass fills the panel with the pass's
// rows, the Chinese version prefix without a colon among them.
TEST_F(Demod6TunerTest, StartUpPanelInChineseHasThePassRows) {
    startWithDemodulator("1");
    EXPECT_EQ(infoPanel(), (QStringList{"", "  设备类型：QPSK Demodulator-6(6B)", "", "  IP地址：" + dev.address(), "",
                                        "  硬件版本V 3.4"}));
}

} // namespace
