// The CA settings, access criteria, QAM parameter and time-table pages of
// the scrambling multiplexer and the IP-to-QAM unit, typed into as the user
// does, against a fake all-in-one multiplexer: what the device's registers
// show, what the pages send byte for byte, and the fields' checks.
#include "DeviceWindowFixture.h"

#include "common/IPEdit.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <type_traits>

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

QByteArray pagesIdentity(int model) {
    QByteArray data(65, char(0));
    data[1] = char(7);
    data[2] = char(model);
    return data;
}

QString zeros(int bytes) {
    return QString(2 * bytes, QLatin1Char('0'));
}

// One CA set's 280-byte record as hex.
struct CaRecord {
    int set = 0;
    int on = 0;
    QString ipHex = "00000000";
    int ecmgPort = 0;
    int ecmChannel = 0;
    QString superCasId = "00000000";
    int emmMode = 0;
    int emmgTcp = 0;
    int emmgUdp = 0;
    int emmPid = 0x1E01;
    QString descriptor;
    int ecmId = 0;
    QString hex() const {
        return hd::ToHex(set, 2) + hd::ToHex(on, 2) + ipHex + hd::ToHex(ecmgPort, 4) + hd::ToHex(ecmChannel, 4) +
               superCasId + hd::ToHex(emmMode, 2) + hd::ToHex(emmgTcp, 4) + hd::ToHex(emmgUdp, 4) +
               hd::ToHex(emmPid, 4) + hd::ToHex(descriptor.size() / 2, 2) + descriptor +
               zeros(256 - int(descriptor.size()) / 2) + hd::ToHex(ecmId, 4);
    }
};

// The scrambling multiplexer's CA sets as its page starts them (EMMG ports
// 6000 + k and 7000 + k, EMM PIDs 1E01 + k) and a key period of 10 s.
QByteArray defaultCaRegister() {
    QString hex;
    for (int k = 0; k < 4; ++k) {
        CaRecord r;
        r.set = k, r.emmgTcp = 6000 + k, r.emmgUdp = 7000 + k, r.emmPid = 0x1E01 + k;
        hex += r.hex();
    }
    return QByteArray::fromHex((hex + "000A").toLatin1());
}

// Types an address into the control, octet by octet.
void typeIp(TIPEdit* edit, const QString& text) {
    QTest::mouseClick(edit->Field(0), Qt::LeftButton);
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// A QAM register of `groups` groups: group records as given, channel k with
// its switch on for even k, attenuation k, overflow on channel 2, rate
// 10000 × (k + 1), data switch on for channel 1 only.
QString qamRegisterHex(const QStringList& groupRecords, bool withReported) {
    QString out = groupRecords.join(QString());
    const int channels = 4 * int(groupRecords.size());
    for (int k = 0; k < channels; ++k)
        out += QString(k % 2 == 0 ? "01" : "00") + hd::ToHex(k, 2) +
               (withReported ? QString(k == 1 ? "01" : "00") + hd::ToHex(10000 * (k + 1), 8) : zeros(5)) +
               (k == 0 ? "01" : "00");
    return out;
}

// The scrambling multiplexer's output pairs, which a device without inputs
// never sends, as a write names them left out.
const QString kPairsNotRead = "Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8";

// The QAM register of a device that holds what the page starts with (64QAM,
// 6875 kBaud, groups at 300 and 400 MHz in "Mode 5"): a field typed into the
// register goes out only once it came whole.
QByteArray qamRegister() {
    return QByteArray::fromHex(
        qamRegisterHex({"03" "1ADB" "00" "000493E0" "04" "00", "03" "1ADB" "00" "00061A80" "04" "00"}, false).toLatin1());
}

class ScramblingPages : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};

    template <class Window>
    Window* open(int model, int lag) {
        mux.SetRegister(0xFFF5, pagesIdentity(model));
        // The scrambling multiplexer's first read takes its access
        // criteria: an empty list unless the test gave one.
        if (model == 3 && mux.Register(0x1032).isEmpty())
            mux.SetRegister(0x1032, QByteArray(1036, char(0)));
        // And no CA association: one block of fillers.
        if (model == 3 && mux.Register(0x1033, QByteArray::fromHex("0000")).isEmpty())
            mux.SetRegister(0x1033, QByteArray::fromHex("0000"), QByteArray::fromHex("0100") + QByteArray(1400, char(0xFF)));
        auto* w = load<Window>(7, model, lag);
        EXPECT_NE(w, nullptr);
        showByTreeClick();
        EXPECT_TRUE(w->ContentBuilt());
        EXPECT_TRUE(drain());
        device.clearReceived();
        mux.ClearLog();
        return w;
    }
    // Every output's time-table register as the device holds it: output 1
    // with TDT and TOT on, the others off; output 1's item as `first` when
    // given (the device answering it short).
    void holdTimeTables(const QByteArray& first = {}) {
        for (int o = 0; o < 8; ++o) {
            const QByteArray flags = o == 0 ? QByteArray::fromHex("000101") : QByteArray(1, char(o)) + QByteArray(2, char(0));
            const QByteArray item = flags + QByteArray(376, char(0xFF));
            mux.SetRegister(0x1039, QByteArray(1, char(o)), o == 0 && !first.isNull() ? first : item);
        }
    }
    void again() {
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
    QString said(int lag, const char* chinese, const char* english) const {
        return lag == 1 ? QString::fromUtf8(chinese) : QString::fromLatin1(english);
    }
};

} // namespace

// ---- the frequency plan ----

TEST(QamFrequencyPlan, EachModeLeavesOneOfFiveSlotsFree) {
    struct Row {
        int mode;
        std::array<int, 4> mhz;
    };
    for (const Row& row : {Row{0, {308, 316, 324, 332}}, Row{1, {300, 316, 324, 332}}, Row{2, {300, 308, 324, 332}},
                           Row{3, {300, 308, 316, 332}}, Row{4, {300, 308, 316, 324}}}) {
        const auto f = QamChannelFrequencies(300000, row.mode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(f[size_t(k)], row.mhz[size_t(k)] * 1000) << row.mode << " " << k;
    }
    EXPECT_EQ(QamChannelFrequencies(847875, 4)[3], 871875);
}

// ---- the scrambling multiplexer end to end ----

TEST_F(ScramblingPages, ScramblingMuxShowsItsRegistersAndSavesTheWholeConfiguration) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        CaRecord r0{0, 1, "0A010203", 5000, 7, "12340000", 1, 6000, 7000, 0x1E01, "AB", 0x0102};
        CaRecord r1{1, 1, "0A010204", 5001, 8, "56780000", 0, 6001, 7001, 0x1E02, "", 0};
        CaRecord r2{2, 0, "00000000", 0, 0, "00000000", 0, 6002, 7002, 0x1E03, "", 0};
        CaRecord r3{3, 0, "00000000", 0, 0, "00000000", 0, 6003, 7003, 0x1E04, "", 0};
        mux.SetRegister(0x1030, QByteArray::fromHex((r0.hex() + r1.hex() + r2.hex() + r3.hex() + "0014").toLatin1()));
        mux.SetRegister(0x1035, QByteArray::fromHex("0100010100000000"));
        // Group 1 at 300 MHz in "Mode 1", group 2 at 400.125 MHz in "Mode 5".
        const QStringList groups = {"03" "1ADB" "00" "000493E0" "00" "00", "05" "1B58" "02" "00061AFD" "04" "00"};
        mux.SetRegister(0x1050, QByteArray::fromHex(qamRegisterHex(groups, true).toLatin1()));
        mux.SetRegister(0x1032, QByteArray::fromHex(("0001" "0000" "02" "01" "1234" + zeros(254) + "AB" + zeros(255) +
                                                     zeros(518)).toLatin1()));
        auto* w = open<TFrom_Scm8>(3, lag);
        TTSFormScm8* editor = w->TsClass->Editor();

        // The CA tabs and the editor's CA sets from the register.
        const TCaSetControls& s0 = w->CaTabs.sets[0];
        EXPECT_EQ(s0.caSwitch->Text(), "ON");
        EXPECT_EQ(s0.ecmgIp->GetIPString(), "10.1.2.3");
        EXPECT_EQ(s0.ecmgPort->Text(), "5000");
        EXPECT_EQ(s0.ecmChannelId->Text(), "7");
        EXPECT_EQ(s0.superCasId->Text(), "12340000");
        EXPECT_EQ(s0.emmMode->Text(), "TCP + UDP");
        EXPECT_EQ(s0.emmgTcpPort->Text(), "6000");
        EXPECT_EQ(s0.emmPid->Text(), "1E01");
        EXPECT_EQ(s0.emmDescriptor->Text(), "AB");
        EXPECT_EQ(s0.ecmId->Text(), "0102");
        EXPECT_EQ(w->CaTabs.sets[2].caSwitch->Text(), "OFF");
        EXPECT_EQ(w->Edit38->Text(), "20");
        EXPECT_TRUE(editor->CaSwitches[0] && editor->CaSwitches[1]);
        EXPECT_FALSE(editor->CaSwitches[2] || editor->CaSwitches[3]);
        EXPECT_EQ(editor->CaSetSystemId(1), 0x5678);
        EXPECT_EQ(editor->CaSetEmmPid(1), 0x1E02);
        EXPECT_EQ(editor->CaSets[0][4], 1);
        EXPECT_EQ(editor->CaSets[0][5], 0xAB);
        // The eight lamps: CA 1 ECMG green and EMMG red, CA 2 green, CA 3 and 4 red.
        const std::array<bool, 8> green = {true, false, true, true, false, false, false, false};
        for (int i = 0; i < 8; ++i) {
            const TCaSetControls& s = w->CaTabs.sets[size_t(i / 2)];
            EXPECT_EQ((i % 2 ? s.emmgLamp : s.ecmgLamp)->IsGreen(), green[size_t(i)]) << i;
        }
        // The access criteria and the editor's AC indexes.
        ASSERT_EQ(w->AcPage.ListView3->Items.Count(), 1);
        EXPECT_EQ(w->AcPage.ListView3->Items[0]->SubItems[0], "1234");
        EXPECT_EQ(w->AcPage.ListView3->Items[0]->SubItems[1], "AB");
        EXPECT_EQ(editor->AccessCriteriaList.size(), 1u);
        EXPECT_EQ(editor->AcIndexLists[0]->Items.Count(), 1);
        // The QAM page: "Mode 1" shown as read, its list from 308 MHz; the
        // rate in Mbit/s; lamps red on overflow, else green.
        const TQamGroupControls& g0 = w->QamPage.groups[0];
        EXPECT_EQ(g0.startMhz->Text(), "300");
        EXPECT_EQ(g0.mode->Text(), "Mode 1");
        EXPECT_EQ(g0.frequencies->Items[0]->SubItems[0], "308000");
        EXPECT_EQ(w->QamPage.groups[1].startMhz->Text(), "400");
        EXPECT_EQ(w->QamPage.groups[1].khzPart->Text(), "125");
        EXPECT_EQ(w->QamPage.groups[1].frequencies->Items[3]->SubItems[0], "424125");
        EXPECT_EQ(g0.constellation->Text(), "64QAM");
        EXPECT_EQ(g0.symbolRate->Text(), "6875");
        EXPECT_EQ(w->QamPage.channels[0].rate->text(), "15.040");
        EXPECT_FALSE(w->QamPage.channels[1].overflow->IsGreen());
        EXPECT_TRUE(w->QamPage.channels[2].overflow->IsGreen());
        EXPECT_EQ(w->QamPage.channels[0].modulation->text(), "ON");
        EXPECT_EQ(w->QamPage.channels[1].modulation->text(), "OFF");

        // Typed as the user does, then "保存配置" on the main window.
        w->PageControl1->SetActivePage(w->TabSheet2);
        w->CaTabs.pages->SetActivePage(s0.tab);
        plat::processMessages();
        typeIp(s0.ecmgIp, "192.168.5.9");
        fixtures::TypeInto(s0.ecmgPort, "6100");
        fixtures::TypeInto(s0.ecmChannelId, "3");
        fixtures::TypeInto(s0.emmgUdpPort, "7100");
        fixtures::TypeInto(s0.superCasId, "4a02");
        fixtures::TypeInto(s0.emmDescriptor, "123");
        EXPECT_EQ(s0.superCasId->Text(), "4A020000");
        EXPECT_EQ(editor->CaSetSystemId(0), 0x4A02);
        EXPECT_EQ(s0.emmDescriptor->Text(), "0123");
        w->PageControl1->SetActivePage(w->TabSheet1);
        plat::processMessages();
        // Typed and not left: the save sends it as it stands, below the
        // range that leaving the field checks.
        w->Edit38->selectAll();
        QTest::keyClicks(w->Edit38, "3");
        // Typed into CA 2's SuperCASId and not left: the save pads it on
        // the left (leaving the field pads it on the right).
        w->PageControl1->SetActivePage(w->TabSheet2);
        w->CaTabs.pages->SetActivePage(w->CaTabs.sets[1].tab);
        plat::processMessages();
        w->CaTabs.sets[1].superCasId->setFocus();
        w->CaTabs.sets[1].superCasId->selectAll();
        QTest::keyClicks(w->CaTabs.sets[1].superCasId, "4b03");

        ScriptedDialogs none;
        const int lines = int(logTexts().size());
        form->ToolButton10->click();
        EXPECT_GT(w->OutstandingCount, 3);
        EXPECT_FALSE(w->AcPage.Button12->isEnabled());
        EXPECT_FALSE(w->Button26->isEnabled());
        ASSERT_TRUE(drain());
        r0.ipHex = "C0A80509";
        r0.ecmgPort = 6100;
        r0.ecmChannel = 3;
        r0.emmgUdp = 7100;
        r0.superCasId = "4A020000";
        r0.descriptor = "0123";
        r1.superCasId = "00004B03";
        const QString ca = "0101046610300462" + r0.hex() + r1.hex() + r2.hex() + r3.hex() + "0003";
        const QString ac = "010104101032040C" "0001" "0000" "02" "01" "1234" + zeros(254) + "AB" + zeros(255) + zeros(518);
        const QString qam = "0101005810500054" + qamRegisterHex(groups, false);
        // The outputs' writes (tested with the output tables) go between
        // the access criteria and the QAM parameters.
        const QStringList sent = mux.Commands();
        ASSERT_GT(sent.size(), 3);
        EXPECT_EQ((QStringList{sent[0], sent[1], sent.last()}), (QStringList{ca, ac, qam}));
        for (const QString& c : sent.mid(2, sent.size() - 3))
            EXPECT_FALSE(c.mid(8, 4) == "1030" || c.mid(8, 4) == "1032" || c.mid(8, 4) == "1050") << c.left(20).toStdString();
        EXPECT_TRUE(mux.Flagged().isEmpty()) << mux.Flagged().join(' ').toStdString();
        // Byte for byte where it matters: the descriptor's length and bytes,
        // the CA_system_id, the key period.
        EXPECT_EQ(ca.mid(2 * (8 + 21), 2 * 3), "020123");
        EXPECT_EQ(ca.mid(2 * (8 + 10), 8), "4A020000");
        EXPECT_TRUE(ca.endsWith("0003"));
        EXPECT_EQ(w->CaTabs.sets[1].superCasId->Text(), "4B030000");
        EXPECT_EQ(editor->CaSetSystemId(1), 0x4B03);
        EXPECT_EQ(logTexts().mid(lines).count(said(lag, "操作完成!", "Operate  Success!")), 1);
        EXPECT_EQ(logTexts().last(), said(lag, "操作完成!", "Operate  Success!"));
        EXPECT_TRUE(w->AcPage.Button12->isEnabled());
        EXPECT_TRUE(w->Button26->isEnabled());
        again();
    }
}

TEST_F(ScramblingPages, AWriteWithAFieldThatCannotGoQueuesNothing) {
    struct Row {
        const char* what;
        // Spoils a field and presses "保存配置" (the address edit reports
        // its bad octet only while it tells of it).
        std::function<void(TFrom_Scm8*, const std::function<void()>& save)> spoilAndSave;
        const char* box;
    };
    const std::vector<Row> rows = {
        {"an ECMG address with an invalid octet",
         [](TFrom_Scm8* w, const std::function<void()>& save) {
             w->PageControl1->SetActivePage(w->TabSheet2);
             w->CaTabs.pages->SetActivePage(w->CaTabs.sets[2].tab);
             plat::processMessages();
             w->CaTabs.sets[2].ecmgIp->OnError = [save](TIPEdit*, int) { save(); };
             w->CaTabs.sets[2].ecmgIp->Field(1)->setFocus();
             w->CaTabs.sets[2].ecmgIp->Field(1)->selectAll();
             QTest::keyClicks(w->CaTabs.sets[2].ecmgIp->Field(1), "300");
         },
         "please input correct value !"},
        {"a key period past 65535 s typed and not left",
         [](TFrom_Scm8* w, const std::function<void()>& save) {
             w->Edit38->selectAll();
             QTest::keyClicks(w->Edit38, "70000");
             save();
         },
         "Please enter the correct integer !"},
    };
    mux.SetRegister(0x1030, defaultCaRegister());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto* w = open<TFrom_Scm8>(3, 2);
        w->PageControl1->SetActivePage(w->TabSheet6);
        plat::processMessages();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        row.spoilAndSave(w, [this] { form->ToolButton10->click(); });
        EXPECT_TRUE(boxes.texts().contains(QString::fromUtf8(row.box))) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        EXPECT_EQ(w->OutstandingCount, 0);
        EXPECT_TRUE(w->Button26->isEnabled());
        again();
    }
}

// A write whose QAM check fails still sends the CA settings, the access
// criteria and what it may of the outputs (their pairs, which a device
// without inputs never sent, stay out), and ends with "saveok" once they
// complete.
TEST_F(ScramblingPages, AWriteWhoseQamCheckFailsStillSendsTheRest) {
    mux.SetRegister(0x1030, defaultCaRegister());
    mux.SetRegister(0x1050, qamRegister());
    auto* w = open<TFrom_Scm8>(3, 2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    fixtures::TypeInto(w->QamPage.groups[1].startMhz, "324");
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        EXPECT_EQ(boxes.texts(), (QStringList{"Not read whole from the device, left out: " + kPairsNotRead,
                                              "CH4 frequencie and CH5 frequency reuse!"}));
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    const QStringList sent = mux.Commands();
    ASSERT_GT(sent.size(), 2);
    EXPECT_EQ(sent[0].mid(8, 4), "1030");
    EXPECT_EQ(sent[1].mid(8, 4), "1032");
    for (const QString& c : sent)
        EXPECT_NE(c.mid(8, 4), "1050");
    EXPECT_TRUE(sent.last().startsWith("0101") && sent.last().mid(8, 4) == "1033") << sent.last().left(20).toStdString();
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    EXPECT_TRUE(w->Button26->isEnabled());
}

TEST_F(ScramblingPages, CaFieldChecks) {
    auto* w = open<TFrom_Scm8>(3, 2);
    TTSFormScm8* editor = w->TsClass->Editor();
    w->PageControl1->SetActivePage(w->TabSheet2);
    const TCaSetControls& s0 = w->CaTabs.sets[0];
    w->CaTabs.pages->SetActivePage(s0.tab);
    plat::processMessages();
    struct Row {
        plat::TEdit* edit;
        const char* typed;
        const char* shown;
        const char* box; // "" for none
        int editorPid;   // CA 1's EMM PID in the editor afterwards
    };
    const Row rows[] = {
        {s0.emmPid, "1e2", "01E2", "", 0x01E2},
        {s0.emmPid, "1FFF", "01E2", "Please enter the correct Pid!", 0x01E2},
        {s0.emmPid, "1f", "01E2", "Please enter the correct Pid!", 0x01E2},
        // CA 2's EMM PID is taken.
        {s0.emmPid, "1E02", "01E2", "Pid you entered has been repeated!", 0x01E2},
        {s0.emmPid, "", "0020", "", 0x0020},
        {s0.ecmgPort, "070", "70", "", 0x0020},
        {s0.ecmgPort, "65536", "0", "Please enter the correct integer !", 0x0020},
        {s0.ecmgPort, "", "0", "", 0x0020},
        // The EMMG ports stay distinct in the scrambling multiplexer.
        {s0.emmgUdpPort, "6001", "0", "Port has been repeated!", 0x0020},
        {s0.emmgUdpPort, "7009", "7009", "", 0x0020},
        {s0.ecmId, "1f", "001F", "", 0x0020},
        {s0.ecmId, "", "0000", "", 0x0020},
        {s0.superCasId, "4a02", "4A020000", "", 0x0020},
        {s0.superCasId, "", "00000000", "", 0x0020},
        {s0.emmDescriptor, "abc", "0ABC", "", 0x0020},
        // Pasted past the digit filter: a "$" number is its value.
        {s0.ecmgPort, "$1770", "6000", "", 0x0020},
        {s0.emmgTcpPort, "$1771", "0", "Port has been repeated!", 0x0020},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.edit->objectName().toLatin1()) + " " + row.typed);
        ScriptedDialogs boxes;
        if (row.typed[0] == '$')
            fixtures::PasteInto(row.edit, row.typed, w->CaTabs.sets[0].caSwitch);
        else
            fixtures::TypeInto(row.edit, row.typed, w->CaTabs.sets[0].caSwitch);
        EXPECT_EQ(boxes.texts(), *row.box ? QStringList{row.box} : QStringList{});
        EXPECT_EQ(row.edit->Text(), row.shown);
        EXPECT_EQ(editor->CaSetEmmPid(0), row.editorPid);
        EXPECT_EQ(editor->CaSetEmmPid(1), 0x1E02);
    }
    EXPECT_EQ(editor->CaSets[0][4], 2);
    EXPECT_EQ(editor->CaSets[0][5], 0x0A);
    EXPECT_EQ(editor->CaSets[0][6], 0xBC);
    // Hex fields take hex keys only, decimal fields digits only.
    s0.ecmId->SetText("");
    s0.ecmId->setFocus();
    QTest::keyClicks(s0.ecmId, "g1-z");
    EXPECT_EQ(s0.ecmId->Text(), "1");
    s0.ecmgPort->SetText("");
    s0.ecmgPort->setFocus();
    QTest::keyClicks(s0.ecmgPort, "8a1");
    EXPECT_EQ(s0.ecmgPort->Text(), "81");
    again();

    // The IP-to-QAM unit checks the range only. Its CA sets read whole
    // first, so the fields typed send them.
    mux.SetRegister(0x1030, defaultCaRegister().left(4 * 280));
    auto* q = open<TForm_12_IP_QAM>(2, 2);
    q->PageControl1->SetActivePage(q->TabSheet2);
    plat::processMessages();
    QTest::mouseClick(q->CaTabs.sets[0].read, Qt::LeftButton);
    ASSERT_TRUE(drain());
    for (plat::TEdit* e : {q->CaTabs.sets[0].emmgTcpPort, q->CaTabs.sets[1].emmgTcpPort}) {
        ScriptedDialogs boxes;
        q->CaTabs.pages->SetActivePage(q->CaTabs.sets[e == q->CaTabs.sets[0].emmgTcpPort ? 0 : 1].tab);
        plat::processMessages();
        fixtures::TypeInto(e, "6001");
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(e->Text(), "6001");
    }
    ScriptedDialogs boxes;
    fixtures::TypeInto(q->CaTabs.sets[1].ecmgPort, "070");
    EXPECT_EQ(q->CaTabs.sets[1].ecmgPort->Text(), "070");
    // A pasted "$" number stands as pasted and goes out as its value.
    fixtures::PasteInto(q->CaTabs.sets[1].ecmChannelId, "$1F", q->CaTabs.sets[1].ecmgPort);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(q->CaTabs.sets[1].ecmChannelId->Text(), "$1F");
    device.clearReceived();
    mux.ClearLog();
    QTest::mouseClick(q->CaTabs.sets[1].save, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(boxes.count(), 0u);
    ASSERT_EQ(mux.Commands().size(), 1);
    // CA 2's record: index, switch, address, ECMG port 70, ECM channel id 1F.
    EXPECT_EQ(mux.Commands()[0].mid(16 + 2 * 280, 20), "0100000000000046001F");
}

TEST_F(ScramblingPages, SwitchingACaSetOffAsksWhileItScramblesAndDropsItsAssociations) {
    auto* w = open<TFrom_Scm8>(3, 2);
    TTSFormScm8* editor = w->TsClass->Editor();
    w->PageControl1->SetActivePage(w->TabSheet2);
    plat::processMessages();
    plat::TComboBox* sw = w->CaTabs.sets[1].caSwitch;
    w->CaTabs.pages->SetActivePage(w->CaTabs.sets[1].tab);
    plat::processMessages();
    const auto pick = [&](int index) {
        sw->setFocus();
        QTest::keyClick(sw, index == 0 ? Qt::Key_Up : Qt::Key_Down);
    };
    pick(1);
    EXPECT_TRUE(editor->CaSwitches[1]);
    editor->AddCaAssociation("0100", "0200", 0, 1, 0, "0001");
    editor->AddCaAssociation("0101", "0201", 0, 0, 0, "0001");
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        pick(0);
        EXPECT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Question);
        EXPECT_EQ(sw->Text(), "ON");
        EXPECT_TRUE(editor->CaSwitches[1]);
        EXPECT_EQ(editor->CaAssociations.size(), 2u);
    }
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        pick(0);
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_FALSE(editor->CaSwitches[1]);
        ASSERT_EQ(editor->CaAssociations.size(), 1u);
        EXPECT_EQ(editor->CaAssociations[0][5], 0);
    }
    // Off with no association of any set: nothing asked.
    editor->CaAssociations.clear();
    pick(1);
    {
        ScriptedDialogs none;
        pick(0);
        EXPECT_EQ(none.count(), 0u);
    }
    // A register whose CA 1 record is off drops CA 1's associations unasked.
    pick(1);
    editor->AddCaAssociation("0101", "0201", 0, 0, 0, "0001");
    editor->AddCaAssociation("0102", "0202", 0, 1, 0, "0001");
    ScriptedDialogs none;
    w->WalkReply("01030470" "10300462" + zeros(1122), w->OutstandingCount, w->PollSkipCount);
    ASSERT_EQ(editor->CaAssociations.size(), 0u);
    EXPECT_EQ(none.count(), 0u);
}

TEST_F(ScramblingPages, IpToQamCaTabsReadRefreshAndSaveWithTheirButtons) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        CaRecord r0{0, 1, "0A000001", 1, 2, "4A020000", 1, 3, 4, 0x0100, "0A0B", 0xFFFF};
        const CaRecord r1{1, 0, "00000000", 0, 0, "00000000", 0, 0, 0, 0x1E02, "", 0};
        const CaRecord r2{2, 0, "00000000", 0, 0, "00000000", 0, 0, 0, 0x1E03, "", 0};
        const CaRecord r3{3, 0, "00000000", 0, 0, "00000000", 0, 0, 0, 0x1E04, "", 0};
        mux.SetRegister(0x1030, QByteArray::fromHex((r0.hex() + r1.hex() + r2.hex() + r3.hex()).toLatin1()));
        mux.SetRegister(0x1035, QByteArray::fromHex("0101000000000001"));
        auto* w = open<TForm_12_IP_QAM>(2, lag);
        w->PageControl1->SetActivePage(w->TabSheet2);
        plat::processMessages();
        const TCaSetControls& s0 = w->CaTabs.sets[0];
        EXPECT_EQ(s0.emmgTcpPort->Text(), "0");
        EXPECT_TRUE(s0.read->isVisible());
        QTest::mouseClick(s0.read, Qt::LeftButton);
        ASSERT_TRUE(drain());
        QTest::mouseClick(s0.refresh, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(s0.ecmgIp->GetIPString(), "10.0.0.1");
        EXPECT_EQ(s0.emmDescriptor->Text(), "0A0B");
        EXPECT_EQ(w->TsClass->Editor()->CaSetSystemId(0), 0x4A02);
        EXPECT_TRUE(s0.ecmgLamp->IsGreen() && s0.emmgLamp->IsGreen());
        EXPECT_TRUE(w->CaTabs.sets[3].emmgLamp->IsGreen());
        EXPECT_FALSE(w->CaTabs.sets[3].ecmgLamp->IsGreen());
        QTest::mouseClick(s0.save, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), (QStringList{"0102000410300000", "010200021035",
                                               "0101046410300460" + r0.hex() + r1.hex() + r2.hex() + r3.hex()}));
        EXPECT_TRUE(mux.Flagged().isEmpty());
        // Busy: read and save refused with nothing queued.
        w->OutstandingCount = 1;
        ScriptedDialogs boxes;
        QTest::mouseClick(s0.read, Qt::LeftButton);
        QTest::mouseClick(s0.save, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList(2, said(lag, "有其它操作正在进行，请稍后。。。",
                                                    "Other Operation is in Progress, Please hold on...")));
        EXPECT_EQ(w->CommandQueue.Count(), 0);
        w->OutstandingCount = 0;
        // "CAOFF" has an English text here too.
        w->TsClass->Editor()->AddCaAssociation("0100", "0200", 0, 0, 128, "0001");
        w->WindowTexts.setLanguage(2);
        ScriptedDialogs ask;
        ask.answer(plat::MsgResult::No);
        s0.caSwitch->setFocus();
        QTest::keyClick(s0.caSwitch, Qt::Key_Up);
        EXPECT_TRUE(ask.last().text.startsWith("Note: Close the current CA channel"));
        EXPECT_EQ(s0.caSwitch->Text(), "ON");
        again();
    }
}

// ---- access criteria ----

TEST_F(ScramblingPages, AccessCriteriaAreAddedCheckedAndDeleted) {
    struct Row {
        int model;
        int most;
    };
    for (const Row& row : {Row{3, 256}, Row{2, 16}}) {
        SCOPED_TRACE(row.model);
        TRegisterFrame* frame = row.model == 3 ? static_cast<TRegisterFrame*>(open<TFrom_Scm8>(3, 2))
                                               : static_cast<TRegisterFrame*>(open<TForm_12_IP_QAM>(2, 2));
        auto* scm = dynamic_cast<TFrom_Scm8*>(frame);
        auto* qam = dynamic_cast<TForm_12_IP_QAM*>(frame);
        TAccessCriteriaPage& page = scm ? scm->AcPage : qam->AcPage;
        TChannelTsForm* editor = scm ? static_cast<TChannelTsForm*>(scm->TsClass->Editor())
                                     : static_cast<TChannelTsForm*>(qam->TsClass->Editor());
        frame->PageControl1->SetActivePage(scm ? scm->TabSheet3 : qam->TabSheet6);
        plat::processMessages();
        const auto add = [&](const QString& ac, const QString& ecm) {
            fixtures::TypeInto(page.Edit45, ac, page.Edit51);
            fixtures::TypeInto(page.Edit51, ecm, page.Edit45);
            QTest::mouseClick(page.Button12, Qt::LeftButton);
        };
        struct Case {
            QString ac, ecm;
            const char* box;
            int rows;
            const char* acShown;
        };
        const QString b200 = QString(400, 'A');
        const std::vector<Case> cases = {
            {"ABC", "", "", 1, "0ABC"},
            {"", "12", "", 1, ""},
            {b200, QString(102, '1'), "", 2, ""},
            {b200, QString(104, '1'), "AC data and ECM private description together may not be longer than 251 bytes.", 2,
             ""},
        };
        for (const Case& c : cases) {
            ScriptedDialogs boxes;
            add(c.ac, c.ecm);
            EXPECT_EQ(boxes.texts(), *c.box ? QStringList{c.box} : QStringList{}) << c.ac.size();
            EXPECT_EQ(page.ListView3->Items.Count(), c.rows);
            if (*c.acShown)
                EXPECT_EQ(page.Edit45->Text(), c.acShown);
        }
        EXPECT_EQ(page.ListView3->Items[0]->SubItems[0], "0ABC");
        EXPECT_EQ(page.ListView3->Items[1]->SubItems[1], QString(102, '1'));
        ASSERT_EQ(editor->AccessCriteriaList.size(), 2u);
        EXPECT_EQ(editor->AccessCriteriaList[0][0], 2);
        EXPECT_EQ(editor->AccessCriteriaList[1][257], 51);
        add("ABCD", "");
        EXPECT_EQ(editor->AcIndexLists[2]->Items.Count(), 3);

        // Deleting row 1: rows renumbered, the new row 1 selected, and an
        // association on AC index 2 falls back to 0 with the editor's box.
        editor->AddCaAssociation("0100", "0200", 2, 0, editor->InputCount, "0001");
        page.ListView3->SetSelected(page.ListView3->Items[1]);
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(page.Button13, Qt::LeftButton);
            EXPECT_EQ(boxes.count(), 1u);
        }
        ASSERT_EQ(page.ListView3->Items.Count(), 2);
        EXPECT_EQ(page.ListView3->Items[1]->Caption(), "1");
        EXPECT_EQ(page.ListView3->Items[1]->SubItems[0], "ABCD");
        EXPECT_EQ(page.ListView3->Selected(), page.ListView3->Items[1]);
        EXPECT_EQ(editor->AssociationAcIndex(editor->CaAssociations[0]), 0);
        EXPECT_EQ(editor->AccessCriteriaList.size(), 2u);
        // Filled to the most; one more is refused.
        while (page.ListView3->Items.Count() < row.most)
            add("01", "");
        ScriptedDialogs boxes;
        add("02", "");
        EXPECT_EQ(boxes.texts(), QStringList{"More than the system maximum!"});
        EXPECT_EQ(page.ListView3->Items.Count(), row.most);
        again();
    }
}

TEST_F(ScramblingPages, AccessCriteriaTravelInEachWindowsEntryForm) {
    const auto entry = [](int width, int n, int k, const QString& ac, const QString& ecm) {
        return hd::ToHex(n, width) + hd::ToHex(k, width) + hd::ToHex(ac.size() / 2, 2) + hd::ToHex(ecm.size() / 2, 2) +
               ac + zeros(256 - int(ac.size()) / 2) + ecm + zeros(256 - int(ecm.size()) / 2);
    };
    // The scrambling multiplexer: two rows a command, the odd last with a
    // zero entry; an FF FF reply empties the list.
    {
        auto* w = open<TFrom_Scm8>(3, 2);
        w->PageControl1->SetActivePage(w->TabSheet3);
        plat::processMessages();
        EXPECT_FALSE(w->AcPage.Button37->isVisible());
        EXPECT_EQ(w->AcPage.SaveCommands(), QStringList{"010104101032040C" + zeros(1036)});
        for (const char* ac : {"11", "22", "33"}) {
            fixtures::TypeInto(w->AcPage.Edit45, ac, w->AcPage.Edit51);
            QTest::mouseClick(w->AcPage.Button12, Qt::LeftButton);
        }
        const QStringList saved = w->AcPage.SaveCommands();
        EXPECT_EQ(saved, (QStringList{"010104101032040C" + entry(4, 3, 0, "11", "") + entry(4, 3, 1, "22", ""),
                                      "010104101032040C" + entry(4, 3, 2, "33", "") + zeros(518)}));
        // Read back as sent, behind the rows typed: the zero entry is
        // skipped, and an entry whose index a row already holds takes no
        // other place.
        ScriptedDialogs none;
        for (const QString& c : saved)
            w->WalkReply("01030410" "1032040C" + c.mid(16), w->OutstandingCount, w->PollSkipCount);
        EXPECT_EQ(w->AcPage.ListView3->Items.Count(), 3);
        w->WalkReply("01030410" "1032040C" "FFFF" + zeros(1034), w->OutstandingCount, w->PollSkipCount);
        EXPECT_EQ(w->AcPage.ListView3->Items.Count(), 0);
        EXPECT_TRUE(w->TsClass->Editor()->AccessCriteriaList.empty());
        again();
    }
    // The IP-to-QAM unit: one entry a command; read with its button.
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    // The device's empty list read, then saved back.
    QTest::mouseClick(w->AcPage.Button36, Qt::LeftButton);
    ASSERT_TRUE(drain());
    mux.ClearLog();
    QTest::mouseClick(w->AcPage.Button37, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(mux.Commands(), QStringList{"010102081032020400000000" + zeros(512)});
    mux.SetRegister(0x1032, QByteArray::fromHex(entry(2, 3, 0, "AA", "01").toLatin1()));
    mux.ScriptItems(0x1032, FakeAllInOneMux::Item(0x1032, QByteArray::fromHex(entry(2, 3, 1, "BB", "").toLatin1())) +
                                FakeAllInOneMux::Item(0x1032, QByteArray::fromHex(entry(2, 3, 2, "CC", "").toLatin1())));
    mux.ClearLog();
    QTest::mouseClick(w->AcPage.Button36, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(mux.Commands(), QStringList{"0102000410320000"});
    ASSERT_EQ(w->AcPage.ListView3->Items.Count(), 3);
    EXPECT_EQ(w->AcPage.ListView3->Items[2]->SubItems[0], "CC");
    EXPECT_EQ(w->TsClass->Editor()->AcIndexLists[0]->Items.Count(), 3);
    // Selecting a row fills the AC field only.
    w->AcPage.Edit51->SetText("");
    w->AcPage.ListView3->SetSelected(w->AcPage.ListView3->Items[0]);
    EXPECT_EQ(w->AcPage.Edit45->Text(), "AA");
    EXPECT_EQ(w->AcPage.Edit51->Text(), "");
    mux.ClearLog();
    QTest::mouseClick(w->AcPage.Button37, Qt::LeftButton);
    EXPECT_EQ(w->OutstandingCount, 3);
    ASSERT_TRUE(drain());
    EXPECT_EQ(mux.Commands(),
              (QStringList{"0101020810320204" + entry(2, 3, 0, "AA", "01"), "0101020810320204" + entry(2, 3, 1, "BB", ""),
                           "0101020810320204" + entry(2, 3, 2, "CC", "")}));
    EXPECT_TRUE(mux.Flagged().isEmpty());
}

// ---- QAM parameters ----

TEST_F(ScramblingPages, QamStartFrequencyAndSymbolRateChecks) {
    auto* w = open<TFrom_Scm8>(3, 2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    TQamGroupControls& g = w->QamPage.groups[0];
    EXPECT_EQ(g.frequencies->Items[0]->SubItems[0], "300000");
    EXPECT_EQ(g.frequencies->Items[3]->SubItems[0], "324000");
    EXPECT_EQ(w->QamPage.groups[1].frequencies->Items[0]->SubItems[0], "400000");
    // Typed MHz (left with its field) or a kHz part picked with the keys.
    struct Row {
        const char* mhz; // null: pick khz
        int khz;
        const char* box;
        const char* shownMhz;
        const char* firstKhz;
    };
    const Row rows[] = {
        {"848", 0, "", "848", "848000"},
        {nullptr, 1, "please input correct value !", "848", "848000"},
        {"847", 0, "", "847", "847000"},
        {nullptr, 7, "", "847", "847875"},
        {"47", 7, "please input correct value !", "847", "847875"},
        {nullptr, 0, "", "847", "847000"},
        {"048", 0, "", "48", "48000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mhz ? row.mhz : "pick") + " " + std::to_string(row.khz));
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        if (row.mhz) {
            fixtures::TypeInto(g.startMhz, row.mhz, g.mode);
        } else {
            g.khzPart->setFocus();
            for (int n = 0; n < 8 && g.khzPart->ItemIndex() != row.khz; ++n) {
                const int before = g.khzPart->ItemIndex();
                QTest::keyClick(g.khzPart, before < row.khz ? Qt::Key_Down : Qt::Key_Up);
                if (g.khzPart->ItemIndex() == before)
                    break;
            }
        }
        EXPECT_TRUE(*row.box ? boxes.texts().contains(row.box) : boxes.count() == 0)
            << boxes.texts().join('|').toStdString();
        EXPECT_EQ(g.startMhz->Text(), row.shownMhz);
        EXPECT_EQ(g.frequencies->Items[0]->SubItems[0], row.firstKhz);
    }
    // Modes from a start of 300 MHz.
    fixtures::TypeInto(g.startMhz, "300", g.mode);
    g.mode->setFocus();
    QTest::keyClick(g.mode, Qt::Key_Home);
    EXPECT_EQ(g.frequencies->Items[0]->SubItems[0], "308000");
    EXPECT_EQ(g.frequencies->Items[3]->SubItems[0], "332000");
    EXPECT_EQ(g.frequencies->Items[3]->Caption(), "CH4");
    EXPECT_EQ(w->QamPage.groups[1].frequencies->Items[0]->Caption(), "CH5");
    // Symbol rate 2500-7000.
    for (const auto& [typed, shown, boxed] : {std::tuple{"2500", "2500", false}, std::tuple{"7001", "6875", true},
                                              std::tuple{"7000", "7000", false}, std::tuple{"", "6875", true}}) {
        ScriptedDialogs boxes;
        fixtures::TypeInto(g.symbolRate, typed, g.mode);
        EXPECT_EQ(g.symbolRate->Text(), shown) << typed;
        EXPECT_EQ(boxes.count(), boxed ? 1u : 0u) << typed;
    }
    // A switch's caption follows its box.
    QTest::mouseClick(w->QamPage.channels[3].data, Qt::LeftButton);
    EXPECT_EQ(w->QamPage.channels[3].data->text(), "ON");
}

TEST_F(ScramblingPages, IpToQamQamPagesReadAndSaveWithTheirOwnRules) {
    // Group 1 at 300 MHz in "Mode 1" (shown as 292), groups 2 and 3 as read.
    const QStringList groups = {"01" "09C4" "28" "000493E0" "00" "00", "05" "1B58" "00" "00061A80" "04" "00",
                                "03" "1ADB" "01" "0007A120" "02" "00"};
    QString reg = qamRegisterHex(groups, true);
    mux.SetRegister(0x1040, QByteArray::fromHex(reg.toLatin1()));
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    QTest::mouseClick(w->QamPage.ReadButton2, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(mux.Commands(), QStringList{"010200051040000100"});
    const TQamGroupControls& g0 = w->QamPage.groups[0];
    EXPECT_EQ(g0.startMhz->Text(), "292");
    EXPECT_EQ(g0.frequencies->Items[0]->SubItems[0], "300000");
    EXPECT_EQ(g0.totalAttenuation->Text(), "20.0  dB");
    EXPECT_EQ(g0.constellation->Text(), "16QAM");
    EXPECT_EQ(w->QamPage.channels[1].rate->text(), "020.000");
    EXPECT_EQ(w->QamPage.channels[11].attenuation->Text(), "5.5");
    for (const TQamChannelControls& c : w->QamPage.channels)
        EXPECT_NE(c.overflow->BrushColor(), w->palette().color(QPalette::Button));

    // Only CH10's data switch on: 01 in the last byte of its record alone.
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    QTest::mouseClick(w->QamPage.channels[0].data, Qt::LeftButton);
    QTest::mouseClick(w->QamPage.channels[9].data, Qt::LeftButton);
    mux.ClearLog();
    ScriptedDialogs none;
    QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(mux.Commands().size(), 1);
    const QString sent = mux.Commands()[0];
    EXPECT_TRUE(sent.startsWith("010100821040007E"));
    EXPECT_EQ(sent.size(), 16 + 252);
    // The start goes back as it was read, not as shown: 300 MHz.
    EXPECT_EQ(sent.mid(16 + 8, 8), "000493E0");
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(sent.mid(16 + 60 + 16 * k + 14, 2), k == 9 ? "01" : "00") << k;
    EXPECT_TRUE(mux.Flagged().isEmpty());

    // A constellation byte outside the list, untouched: it goes as the
    // device sent it.
    reg.replace(0, 2, "09");
    w->WalkReply("01030082" "1040007E" + reg, w->OutstandingCount, w->PollSkipCount);
    EXPECT_EQ(g0.constellation->ItemIndex(), -1);
    {
        ScriptedDialogs none;
        w->CommandQueue.Clear();
        QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
        ASSERT_EQ(w->CommandQueue.Count(), 1);
        EXPECT_EQ(w->CommandQueue.Get(0).mid(16, 2), "09");
        w->CommandQueue.Clear();
        w->OutstandingCount = 0;
    }
    // Duplicate frequencies come before the busy test here.
    g0.constellation->SetItemIndex(0);
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    fixtures::TypeInto(w->QamPage.groups[1].startMhz, "324", g0.mode);
    fixtures::TypeInto(g0.startMhz, "300", g0.mode);
    g0.mode->setFocus();
    QTest::keyClick(g0.mode, Qt::Key_End);
    w->OutstandingCount = 2;
    ScriptedDialogs boxes;
    QTest::mouseClick(w->QamPage.SaveButton2, Qt::LeftButton);
    // Its box speaks Chinese in both languages.
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("CH4频率和CH5频率重复！")});
    EXPECT_EQ(w->CommandQueue.Count(), 0);
}

// A read and a save with no edit in between send each group's start as it
// came, whatever the page shows (a "Mode 1" start is shown 8 MHz lower); a
// start the user typed goes as typed.
TEST_F(ScramblingPages, IpToQamStartsGoBackAsReadUnlessEdited) {
    struct Case {
        const char* name;
        QString start;
        QString mode;
        QString shown;
    };
    const Case cases[] = {
        {"Mode 1 at 300000", "000493E0", "00", "292"},
        {"Mode 1 at 48125", "0000BBFD", "00", "40"},
        {"Mode 5 at 300000", "000493E0", "04", "300"},
        {"Mode 3 at 500125", "0007A19D", "02", "500"},
    };
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    TQamGroupControls& g0 = w->QamPage.groups[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList groups = {"01" "1AE8" "00" + c.start + c.mode + "00", "01" "1AE8" "00" "00061A80" "04" "00",
                                    "01" "1AE8" "00" "0007A120" "04" "00"};
        mux.SetRegister(0x1040, QByteArray::fromHex(qamRegisterHex(groups, true).toLatin1()));
        QTest::mouseClick(w->QamPage.ReadButton2, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(g0.startMhz->Text(), c.shown);
        for (int i = 0; i < 2; ++i) {
            mux.ClearLog();
            ScriptedDialogs none;
            QTest::mouseClick(w->QamPage.SaveButton2, Qt::LeftButton);
            ASSERT_TRUE(drain());
            ASSERT_EQ(mux.Commands().size(), 1);
            EXPECT_EQ(mux.Commands()[0].mid(16 + 8, 8), c.start) << i;
        }
    }
    // Typed: the start goes as the fields show it (300 MHz and the 125 kHz read).
    mux.ClearLog();
    fixtures::TypeInto(g0.startMhz, "300", g0.mode);
    ScriptedDialogs none;
    QTest::mouseClick(w->QamPage.SaveButton2, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(mux.Commands().size(), 1);
    EXPECT_EQ(mux.Commands()[0].mid(16 + 8, 8), "0004945D");
}

// A mode chosen alone marks the mode byte and leaves the start the device
// sent as it came: on the IP-to-QAM unit, whose "Mode 1" shows the MHz 8
// lower (a read cut before a group's mode byte shows it so too), and on the
// scrambling multiplexer, whose steps of 125 kHz would round a start down.
TEST_F(ScramblingPages, AModeChosenAloneLeavesTheStartTheDeviceSent) {
    struct Row {
        const char* name;
        QString lastGroup;
        int cutAt; // data bytes the device sends, -1: all
        const char* shown;
        QString start;
    };
    const Row rows[] = {
        {"read whole, Mode 1 at 300000", "01" "1AE8" "00" "000493E0" "00" "00", -1, "292", "000493E0"},
        {"cut before the mode byte", "01" "1AE8" "00" "000493E0" "01" "00", 28, "292", "000493E0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList groups = {"01" "1AE8" "00" "00061A80" "04" "00", "01" "1AE8" "00" "0007A120" "04" "00",
                                    row.lastGroup};
        const QByteArray reg = QByteArray::fromHex(qamRegisterHex(groups, true).toLatin1());
        mux.SetRegister(0x1040, row.cutAt < 0 ? reg : reg.left(row.cutAt));
        auto* w = open<TForm_12_IP_QAM>(2, 2);
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        const qsizetype logAt = logTexts().size();
        QTest::mouseClick(w->QamPage.ReadButton2, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(logTexts().mid(logAt), QStringList{row.cutAt < 0 ? "Operate  Success!" : "Read Failed!"});
        TQamGroupControls& g2 = w->QamPage.groups[2];
        EXPECT_EQ(g2.startMhz->Text(), row.shown);
        EXPECT_EQ(g2.mode->Text(), "Mode 1");
        g2.mode->setFocus();
        QTest::keyClick(g2.mode, Qt::Key_Down);
        EXPECT_EQ(g2.mode->Text(), "Mode 2");
        // Every channel's switch, attenuation and data switch set.
        w->PageControl1->SetActivePage(w->TabSheet5);
        plat::processMessages();
        for (TQamChannelControls& c : w->QamPage.channels) {
            QTest::mouseClick(c.modulation, Qt::LeftButton);
            c.attenuation->setFocus();
            QTest::keyClick(c.attenuation, Qt::Key_Down);
            QTest::mouseClick(c.data, Qt::LeftButton);
        }
        mux.ClearLog();
        ScriptedDialogs none;
        QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_EQ(mux.Commands().size(), 1);
        const QString sent = mux.Commands()[0];
        EXPECT_EQ(sent.mid(16 + 2 * 24, 8), row.start);
        EXPECT_EQ(sent.mid(16 + 2 * 28, 2), "01");
        EXPECT_EQ(sent.mid(16 + 2 * 4, 8), "00061A80");
        again();
    }

    // The scrambling multiplexer: a start 60 kHz past the steps, "Mode 5".
    mux.SetRegister(0x1050, QByteArray::fromHex(qamRegisterHex({"03" "1ADB" "00" "0004941C" "04" "00",
                                                                "03" "1ADB" "00" "00061A80" "04" "00"},
                                                               false)
                                                    .toLatin1()));
    auto* w = open<TFrom_Scm8>(3, 2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    TQamGroupControls& g0 = w->QamPage.groups[0];
    EXPECT_EQ(g0.startMhz->Text(), "300");
    EXPECT_EQ(g0.khzPart->Text(), "000");
    g0.mode->setFocus();
    QTest::keyClick(g0.mode, Qt::Key_Up);
    EXPECT_EQ(g0.mode->Text(), "Mode 4");
    ScriptedDialogs none;
    QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(mux.Commands().size(), 1);
    EXPECT_EQ(mux.Commands()[0].mid(16 + 8, 10), "0004941C03");
    // Its MHz set: the start goes with that MHz, the kHz it came with
    // (60, which the list cannot show) kept.
    mux.ClearLog();
    fixtures::TypeInto(g0.startMhz, "301", g0.mode);
    QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    ASSERT_EQ(mux.Commands().size(), 1);
    EXPECT_EQ(mux.Commands()[0].mid(16 + 8, 10), "0004980403");
}

// A start the device holds anywhere in its 32 bits: the list shows it
// unwrapped in kHz, and an untouched save sends it back as read; on both
// windows' parameter register.
TEST_F(ScramblingPages, AStartFrequencyIsHeldWhole) {
    const qint64 starts[] = {0, 848000, 0x7FFFFFFF, 0x80000000, 0x7FFFFFFF - 16000, 0xFFFFFFFF};
    for (bool scrambler : {true, false}) {
        for (qint64 start : starts) {
            SCOPED_TRACE(std::string(scrambler ? "scrambling multiplexer " : "IP-to-QAM ") + std::to_string(start));
            // Group 1 in "Mode 5" from the start, the others at 300 and 400 MHz.
            QStringList groups = {"03" "1ADB" "00" + hd::ToHex(start, 8) + "04" "00",
                                  "03" "1ADB" "00" "000493E0" "04" "00", "03" "1ADB" "00" "00061A80" "04" "00"};
            if (scrambler)
                groups.removeLast();
            mux.SetRegister(scrambler ? 0x1050 : 0x1040, QByteArray::fromHex(qamRegisterHex(groups, true).toLatin1()));
            TQamParamsPage* page = nullptr;
            if (scrambler) {
                auto* scm = open<TFrom_Scm8>(3, 2);
                scm->PageControl1->SetActivePage(scm->TabSheet6);
                page = &scm->QamPage;
            } else {
                auto* qam = open<TForm_12_IP_QAM>(2, 2);
                qam->PageControl1->SetActivePage(qam->TabSheet4);
                plat::processMessages();
                QTest::mouseClick(qam->QamPage.ReadButton2, Qt::LeftButton);
                ASSERT_TRUE(drain());
                page = &qam->QamPage;
            }
            plat::processMessages();
            const TQamGroupControls& g = page->groups[0];
            EXPECT_EQ(g.startMhz->Text(), QString::number(start / 1000));
            const qint64 first = start / 1000 * 1000 + 125 * (start % 1000 / 125);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(g.frequencies->Items[k]->SubItems[0], QString::number(first + 8000 * k)) << k;
            mux.ClearLog();
            ScriptedDialogs none;
            QTest::mouseClick(scrambler ? page->SaveButton : page->SaveButton2, Qt::LeftButton);
            ASSERT_TRUE(drain());
            ASSERT_EQ(mux.Commands().size(), 1);
            EXPECT_EQ(mux.Commands()[0].mid(16 + 8, 10), hd::ToHex(start, 8) + "04");
            again();
        }
    }
}

// A start the page refuses and puts back leaves its MHz and kHz unmarked:
// a register cut before the last group's start goes only once both were set
// and kept.
TEST_F(ScramblingPages, ARefusedStartIsNotASetStart) {
    struct Row {
        const char* name;
        const char* mhz;
        const char* saveBox; // the save's box (the start's refusals come before it)
        QString start;       // what goes out (empty: nothing)
    };
    const Row rows[] = {
        {"refused", "900", "Not read whole from the device, left out: 1040", {}},
        {"kept", "300", nullptr, "0004945D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList groups = {"01" "1AE8" "00" "00061A80" "04" "00", "01" "1AE8" "00" "0007A120" "04" "00",
                                    "01" "1AE8" "00" "000493E0" "04" "00"};
        mux.SetRegister(0x1040, QByteArray::fromHex(qamRegisterHex(groups, true).toLatin1()).left(24));
        auto* w = open<TForm_12_IP_QAM>(2, 2);
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        QTest::mouseClick(w->QamPage.ReadButton2, Qt::LeftButton);
        ASSERT_TRUE(drain());
        TQamGroupControls& g2 = w->QamPage.groups[2];
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        fixtures::TypeInto(g2.startMhz, row.mhz, g2.mode);
        g2.khzPart->setFocus();
        QTest::keyClick(g2.khzPart, Qt::Key_Down);
        g2.mode->setFocus();
        QTest::keyClick(g2.mode, Qt::Key_Down);
        w->PageControl1->SetActivePage(w->TabSheet5);
        plat::processMessages();
        for (TQamChannelControls& c : w->QamPage.channels) {
            QTest::mouseClick(c.modulation, Qt::LeftButton);
            c.attenuation->setFocus();
            QTest::keyClick(c.attenuation, Qt::Key_Down);
            QTest::mouseClick(c.data, Qt::LeftButton);
        }
        mux.ClearLog();
        QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        if (row.saveBox) {
            ASSERT_FALSE(boxes.texts().isEmpty());
            EXPECT_TRUE(boxes.texts().contains("please input correct value !"));
            EXPECT_EQ(boxes.texts().last(), row.saveBox);
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{});
        }
        if (row.start.isEmpty()) {
            EXPECT_EQ(mux.Commands(), QStringList{});
        } else {
            ASSERT_EQ(mux.Commands().size(), 1);
            EXPECT_EQ(mux.Commands()[0].mid(16 + 2 * 24, 8), row.start);
        }
        again();
    }
}

// Each window's QAM page in its own words: the scrambling multiplexer's in
// two languages, the IP-to-QAM unit's the same in both.
TEST_F(ScramblingPages, EachWindowsQamPageSpeaksItsOwnTexts) {
    const auto captions = [&](auto* w) {
        const TQamGroupControls& g = w->QamPage.groups[0];
        QStringList texts;
        for (QWidget* field : std::initializer_list<QWidget*>{g.constellation, g.totalAttenuation})
            texts << w->template findChild<QLabel*>("Label_" + field->objectName())->text();
        texts << w->template findChild<QLabel*>("Label_Qam4")->text();
        again();
        return texts;
    };
    const QString dataSwitch = QString::fromUtf8("调制数据开关");
    EXPECT_EQ(captions(open<TFrom_Scm8>(3, 1)),
              (QStringList{QString::fromUtf8("星座"), QString::fromUtf8("输出衰减"), dataSwitch}));
    EXPECT_EQ(captions(open<TFrom_Scm8>(3, 2)),
              (QStringList{"Constellation", "Output attenuation", "Modulation Data Switch"}));
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        EXPECT_EQ(captions(open<TForm_12_IP_QAM>(2, lag)),
                  (QStringList{"Constellation", "Total output attenuation", dataSwitch}));
    }
}

// ---- time tables ----

namespace {

// A TDT/TOT time field (MJD, BCD hh mm ss) as a local date and time.
QDateTime timeOfField(uint64_t field) {
    const int mjd = int(field >> 24);
    const auto bcd = [](int v) { return (v >> 4) * 10 + (v & 15); };
    const QDate date = QDate(1858, 11, 17).addDays(mjd);
    return QDateTime(date, QTime(bcd(int(field >> 16) & 0xFF), bcd(int(field >> 8) & 0xFF), bcd(int(field) & 0xFF)));
}

} // namespace

TEST_F(ScramblingPages, TimeTablesAreInsertedOnEveryTickUntilAnotherOperation) {
    auto* w = open<TFrom_Scm8>(3, 2);
    // The outputs' flags read from the device: only what came goes back.
    holdTimeTables();
    for (int o = 0; o < 8; ++o) {
        ++w->OutstandingCount;
        w->CommandQueue.Add("0102000510390001" + hd::ToHex(o, 2));
    }
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    const QDateTime local(QDate(2026, 12, 15), QTime(21, 7, 9));
    w->Clock = [&] { return local; };
    TTSFormScm8* editor = w->TsClass->Editor();
    ASSERT_GE(editor->InsertTdtFlags.size(), 8u);
    editor->InsertTdtFlags[0] = true;
    editor->InsertTotFlags[0] = true;
    editor->InsertTotFlags[3] = true;
    dat.ini().writeInteger("Setting", "DateDif", 5);
    EXPECT_EQ(w->Button26->text(), "Open of TDT, TOT, insert");
    w->Timer1->SetInterval(5);
    QTest::mouseClick(w->Button26, Qt::LeftButton);
    EXPECT_EQ(w->Button26->text(), "Close of TDT, TOT, insert");
    EXPECT_TRUE(w->Timer1->Enabled());
    EXPECT_EQ(logTexts().last(), "Open of TDT, TOT, insert");
    ASSERT_TRUE(plat::pumpUntil([&] { return w->CommandQueue.Count() >= 8; }, 2000));
    w->SetTimeTableInsertion(false);
    const QStringList tick = w->CommandQueue.Snapshot().mid(0, 8);
    EXPECT_GE(w->OutstandingCount, 8);
    EXPECT_EQ(w->OutstandingCount % 8, 0);
    EXPECT_EQ(logTexts().at(logTexts().size() - 2), "Insert TDT,TOT .... Please do not exit the program.");
    ASSERT_TRUE(drain());
    EXPECT_TRUE(mux.Flagged().isEmpty());
    EXPECT_EQ(logTexts().last(), "Operate  Success!");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tick[i].left(18), "0101017F1039017B" + hd::ToHex(i, 2)) << i;
        EXPECT_EQ(tick[i].size(), 2 * (8 + 379)) << i;
    }
    EXPECT_EQ(tick[1].mid(18, 4), "0000");
    EXPECT_EQ(tick[1].mid(22, 8), "471FFF10");
    EXPECT_EQ(tick[3].mid(18, 4), "0001");
    // Output 0: TDT with counter c, TOT with c + 1, on PID 0x0014, written to
    // a transport stream file and decoded from it.
    EXPECT_EQ(tick[0].mid(16, 6), "000101");
    const QString tdt = tick[0].mid(22, 376);
    const QString tot = tick[0].mid(22 + 376, 376);
    const int c = hd::ParseHex(tdt.mid(7, 1), 1).value_or(99);
    EXPECT_EQ(tdt.left(7), "4740141");
    EXPECT_EQ(tot.left(8), "4740141" + hd::ToHex((c + 1) % 16, 1));
    QTemporaryDir dir;
    QFile ts(dir.filePath("time.ts"));
    ASSERT_TRUE(ts.open(QIODevice::WriteOnly));
    ts.write(QByteArray::fromHex((tdt + tot).toLatin1()));
    ts.close();
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    const QByteArray bytes = ts.readAll();
    const std::vector<uint8_t> packets(bytes.begin(), bytes.end());
    const auto sections = fixtures::SectionsFromPackets(packets, 0x14);
    ASSERT_EQ(sections.size(), 2u);
    const auto decodedTdt = fixtures::DecodeTot({sections[0]});
    const auto decodedTot = fixtures::DecodeTot({sections[1]});
    ASSERT_TRUE(decodedTdt && decodedTot);
    EXPECT_EQ(decodedTdt->tableId, 0x70);
    EXPECT_EQ(decodedTot->tableId, 0x73);
    EXPECT_EQ(timeOfField(decodedTdt->utcTime), local.addSecs(-5 * 3600)) << "local time less the stored difference";

    // Sixteen packets of one output count on modulo 16.
    editor->InsertTotFlags[0] = false;
    w->OutstandingCount = 0;
    std::vector<int> counters;
    for (int n = 0; n < 17; ++n) {
        w->CommandQueue.Clear();
        w->Timer1Timer();
        counters.push_back(int(hd::ParseHex(w->CommandQueue.Snapshot()[0].mid(22 + 7, 1), 1).value_or(99)));
    }
    w->CommandQueue.Clear();
    w->OutstandingCount = 0;
    for (int n = 1; n < 17; ++n)
        EXPECT_EQ(counters[size_t(n)], (counters[size_t(n - 1)] + 1) % 16) << n;

    // Every other operation switches insertion off (no tick meanwhile).
    w->Timer1->SetInterval(25000);
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"read", [&] { form->ToolButton9->click(); }},
        {"write", [&] { form->ToolButton10->click(); }},
        // Two QAM channels on one frequency: the QAM settings stay back,
        // the rest of the write goes, and insertion stops all the same.
        {"write whose QAM check fails",
         [&] {
             w->PageControl1->SetActivePage(w->TabSheet6);
             plat::processMessages();
             fixtures::TypeInto(w->QamPage.groups[1].startMhz, "324");
             form->ToolButton10->click();
         }},
        {"disconnection", [&] { device.dropConnections(); }},
    };
    for (const auto& [what, stop] : stops) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(drain());
        QTest::mouseClick(w->Button26, Qt::LeftButton);
        ASSERT_TRUE(w->Timer1->Enabled());
        ScriptedDialogs any;
        any.allowUnusedAnswers();
        stop();
        turnUntil([&] { return !w->Timer1->Enabled(); }, 50);
        EXPECT_FALSE(w->Timer1->Enabled());
        EXPECT_EQ(w->Button26->text(), "Open of TDT, TOT, insert");
    }
}

// A time-table register read for output 1 stores its flags and ticks the
// editor's boxes while the selection is on output 1's node or below it.
TEST_F(ScramblingPages, AnOutputsTimeTableFlagsShowWhileItsNodeIsSelected) {
    struct Row {
        const char* what;
        std::function<plat::TTreeNode*(TTSFormScm8*)> node;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"output 1", [](TTSFormScm8* e) { return e->OutputRoot()->Item(0); }, true},
        {"a table group of output 1", [](TTSFormScm8* e) { return e->OutputRoot()->Item(0)->Item(0); }, true},
        {"output 2", [](TTSFormScm8* e) { return e->OutputRoot()->Item(1); }, false},
        {"the output root", [](TTSFormScm8* e) { return e->OutputRoot(); }, false},
    };
    QByteArray flags = QByteArray::fromHex("000101") + QByteArray(376, char(0xFF));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto* w = open<TFrom_Scm8>(3, 2);
        mux.SetRegister(0x1039, QByteArray(1, char(0)), flags);
        TTSFormScm8* editor = w->TsClass->Editor();
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        plat::TTreeNode* node = row.node(editor);
        ASSERT_NE(node, nullptr);
        node->MakeVisible();
        plat::processMessages();
        fixtures::ClickNode(editor->TSTreeView, node);
        ASSERT_EQ(editor->TSTreeView->Selected(), node);
        ASSERT_FALSE(editor->CheckBox10->Checked());
        ASSERT_FALSE(editor->CheckBox9->Checked());
        ++w->OutstandingCount;
        w->CommandQueue.Add("010200051039000100");
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        EXPECT_TRUE(receivedHex().contains("010200051039000100"));
        EXPECT_TRUE(editor->InsertTdtFlags[0]);
        EXPECT_TRUE(editor->InsertTotFlags[0]);
        EXPECT_FALSE(editor->InsertTdtFlags[1]);
        EXPECT_EQ(editor->CheckBox10->Checked(), row.shown);
        EXPECT_EQ(editor->CheckBox9->Checked(), row.shown);
        again();
    }
}

// A time-table register read whose reply goes wrong once, output 1
// selected: nothing is stored from the broken reply and the boxes stay; the
// get goes again when its wait ends and its whole answer shows. A rest in
// time makes the reply whole; a closed link ends the read; a completion
// alone ends it too, not sent again.
TEST_F(ScramblingPages, ATimeTableReadWhoseReplyGoesWrongStoresNothingFromIt) {
    using testsupport::ReplyFault;
    const QByteArray flags = QByteArray::fromHex("000101") + QByteArray(376, char(0xFF));
    for (const ReplyFault fault : testsupport::registerFaults()) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        auto* w = open<TFrom_Scm8>(3, 2);
        mux.SetRegister(0x1039, QByteArray(1, char(0)), flags);
        device.rules().setFault(testsupport::FaultSwitch{fault, QByteArray::fromHex("0102000510390001"), 1500, 1});
        TTSFormScm8* editor = w->TsClass->Editor();
        w->PageControl1->SetActivePage(w->TabSheet4);
        plat::processMessages();
        plat::TTreeNode* node = editor->OutputRoot()->Item(0);
        node->MakeVisible();
        plat::processMessages();
        fixtures::ClickNode(editor->TSTreeView, node);
        ASSERT_EQ(editor->TSTreeView->Selected(), node);
        ++w->OutstandingCount;
        w->CommandQueue.Add("010200051039000100");
        const bool late = fault == ReplyFault::CutRestLate;
        turnUntil([&] { return w->OutstandingCount == 0 || !channel->Connected(); }, late ? 40 : 5);
        const bool whole = late;
        EXPECT_EQ(editor->InsertTdtFlags[0], whole);
        EXPECT_EQ(editor->CheckBox10->Checked(), whole);
        EXPECT_EQ(editor->CheckBox9->Checked(), whole);
        EXPECT_EQ(device.rules().spoiledCount(), 1);
        if (fault == ReplyFault::CompletionOnly) {
            EXPECT_EQ(w->OutstandingCount, 0);
            channel->ReadTimeoutMs = 0;
            for (int i = 0; i <= TSendThread::ResendMs / TSendThread::TurnMs; ++i)
                channel->RunTurn();
            EXPECT_EQ(receivedHex().count("010200051039000100"), 1);
            EXPECT_FALSE(editor->InsertTdtFlags[0]);
            EXPECT_FALSE(editor->CheckBox10->Checked());
        } else if (!late && fault != ReplyFault::ClosedMidReply) {
            EXPECT_EQ(w->OutstandingCount, 1);
            // The get goes again when its wait ends.
            channel->ReadTimeoutMs = 0;
            for (int i = 0; i <= TSendThread::ResendMs / TSendThread::TurnMs; ++i)
                channel->RunTurn();
            ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
            EXPECT_EQ(receivedHex().count("010200051039000100"), 2);
            EXPECT_TRUE(editor->InsertTdtFlags[0]);
            EXPECT_TRUE(editor->CheckBox10->Checked());
            EXPECT_TRUE(editor->CheckBox9->Checked());
        }
        device.rules().setFault(ReplyFault::None);
        again();
    }
}

TEST_F(ScramblingPages, KeyPeriodAndTimeDifferenceChecks) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        dat.ini().writeInteger("Setting", "DateDif", 3);
        auto* w = open<TFrom_Scm8>(3, lag);
        EXPECT_EQ(w->Edit39->Text(), "3");
        EXPECT_EQ(w->Button26->text(), said(lag, "开启TDT,TOT插入", "Open of TDT, TOT, insert"));
        struct Row {
            plat::TEdit* edit;
            const char* typed;
            const char* shown;
            bool refused;
            int stored;
        };
        const Row rows[] = {
            {w->Edit38, "3", "10", true, 3},    {w->Edit38, "0", "0", false, 3},
            {w->Edit38, "65535", "65535", false, 3}, {w->Edit38, "65536", "10", true, 3},
            {w->Edit38, "", "10", false, 3},    {w->Edit39, "-24", "-24", false, -24},
            {w->Edit39, "25", "-24", true, -24}, {w->Edit39, "24", "24", false, 24},
            {w->Edit39, "", "24", false, 24},   {w->Edit39, "-", "24", true, 24},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            ScriptedDialogs boxes;
            fixtures::TypeInto(row.edit, row.typed, w->Button26);
            EXPECT_EQ(row.edit->Text(), row.shown);
            EXPECT_EQ(boxes.count(), row.refused ? 1u : 0u);
            if (row.refused)
                EXPECT_EQ(boxes.last().text, said(lag, "请输入正确的整数 ！", "Please enter the correct integer !"));
            EXPECT_EQ(dat.ini().readInteger("Setting", "DateDif", 99), row.stored);
        }
        again();
    }
}

// A number pasted past the digit filters in the "$" form the integer check
// takes is its value: the fields keep it, and the write sends that value.
TEST_F(ScramblingPages, DollarNumbersInTheQamAndTimeFieldsAreTheirValues) {
    dat.ini().writeInteger("Setting", "DateDif", 3);
    // Read whole, so the typed fields send their registers.
    mux.SetRegister(0x1030, defaultCaRegister());
    mux.SetRegister(0x1050, qamRegister());
    auto* w = open<TFrom_Scm8>(3, 2);
    w->PageControl1->SetActivePage(w->TabSheet6);
    plat::processMessages();
    TQamGroupControls& g = w->QamPage.groups[0];
    struct Row {
        plat::TEdit* edit;
        const char* pasted;
        const char* shown;
    };
    const Row rows[] = {
        {g.startMhz, "$FA", "250"},
        {g.symbolRate, "$1B58", "$1B58"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pasted);
        ScriptedDialogs boxes;
        fixtures::PasteInto(row.edit, row.pasted, g.mode);
        EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(row.edit->Text(), row.shown);
    }
    EXPECT_EQ(g.frequencies->Items[0]->SubItems[0], "250000");
    w->PageControl1->SetActivePage(w->TabSheet1);
    plat::processMessages();
    for (const Row& row : {Row{w->Edit38, "$14", "$14"}, Row{w->Edit39, "$2", "$2"}}) {
        SCOPED_TRACE(row.pasted);
        ScriptedDialogs boxes;
        fixtures::PasteInto(row.edit, row.pasted, w->Button26);
        EXPECT_EQ(boxes.count(), 0u) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(row.edit->Text(), row.shown);
    }
    EXPECT_EQ(dat.ini().readInteger("Setting", "DateDif", 99), 2);

    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        form->ToolButton10->click();
    }
    ASSERT_TRUE(drain(2000));
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
    QString ca, qam;
    for (const QString& c : mux.Commands()) {
        if (c.mid(8, 4) == "1030")
            ca = c;
        if (c.mid(8, 4) == "1050")
            qam = c;
    }
    // The key period closes the CA settings; group 1 carries 7000 kBaud
    // from 250 MHz.
    EXPECT_EQ(ca.right(4), "0014");
    ASSERT_EQ(qam.size(), 16 + 168);
    EXPECT_EQ(qam.mid(18, 4), "1B58");
    EXPECT_EQ(qam.mid(24, 8), hd::ToHex(250000, 8));
}

// ---- a read after a quiet spell ----

// A minute without a command, then "读取配置" on the main window: each
// register is asked for once, in order, and the access criteria the device
// holds are on the page.
TEST_F(ScramblingPages, AfterAQuietMinuteTheReadAsksEachRegisterOnce) {
    mux.SetRegister(0x1032, QByteArray::fromHex(("0001" "0000" "02" "01" "1234" + zeros(254) + "AB" + zeros(255) +
                                                 zeros(518)).toLatin1()));
    auto* w = open<TFrom_Scm8>(3, 2);
    runChannelOnTestClock();
    // Monitoring off: nothing goes out while the user waits.
    form->ToolButton15->click();
    mux.ClearLog();

    ASSERT_TRUE(letTimePass(60000));
    form->ToolButton9->click();
    ASSERT_TRUE(plat::pumpUntil([&] { return w->OutstandingCount <= 0 && channelIdle() && w->Button1->isEnabled(); },
                                15000));
    EXPECT_EQ(mux.Commands().mid(0, 10),
              (QStringList{"01020002FFF0", "01020002FFF5", "0102000410300000", "01020006103300020000", "010200021350",
                           "010200021360", "010200021310", "010200021035", "0102000510500000", "0102000410320000"}));
    ASSERT_EQ(w->AcPage.ListView3->Items.Count(), 1);
    EXPECT_EQ(w->AcPage.ListView3->Items[0]->SubItems[0], "1234");
}

// ---- SuperCASId on save ----

// A SuperCASId typed and never left goes out padded on the left; leaving
// the field pads it on the right first.
TEST_F(ScramblingPages, TheSuperCasIdGoesOutLeftPaddedUnlessTheFieldWasLeft) {
    // Read whole: the one field typed sends the CA sets.
    mux.SetRegister(0x1030, defaultCaRegister());
    // "4a02" typed into CA 1's field, then saved; the SuperCASId sent.
    const auto sent = [&](auto* w, bool byTabButton) {
        w->PageControl1->SetActivePage(w->TabSheet2);
        w->CaTabs.pages->SetActivePage(w->CaTabs.sets[0].tab);
        plat::processMessages();
        if (byTabButton) {
            // This window reads its CA sets by the tab's button.
            QTest::mouseClick(w->CaTabs.sets[0].read, Qt::LeftButton);
            EXPECT_TRUE(drain());
        }
        plat::TEdit* id = w->CaTabs.sets[0].superCasId;
        id->setFocus(Qt::OtherFocusReason);
        id->selectAll();
        QTest::keyClick(id, Qt::Key_Backspace);
        QTest::keyClicks(id, "4a02");
        {
            // The device holds no QAM parameters: the save names them left out.
            ScriptedDialogs boxes;
            if (byTabButton)
                QTest::mouseClick(w->CaTabs.sets[0].save, Qt::LeftButton);
            else
                form->ToolButton10->click(); // takes no focus
            EXPECT_TRUE(drain());
            EXPECT_EQ(boxes.texts(), byTabButton ? QStringList{}
                                                 : QStringList{"Not read whole from the device, left out: 1050, " +
                                                               kPairsNotRead});
        }
        QString command;
        for (const QString& c : mux.Commands())
            if (c.mid(8, 4) == "1030")
                command = c;
        again();
        // Behind the head (9 bytes), switch, address, port and channel id.
        return command.mid(18 + 18, 8);
    };
    EXPECT_EQ(sent(open<TFrom_Scm8>(3, 2), false), "00004A02");
    EXPECT_EQ(sent(open<TForm_12_IP_QAM>(2, 2), true), "4A020000");
}

// The scrambling multiplexer's access criteria, two entries an item: AA,
// BB in item 0 and CC with the empty second entry in item 1 (odd counts
// end so). The device's bytes past each entry's data, and its empty
// entry's, are no row's. An untouched Save All sends each item as the
// device sent it; a row the user adds is laid on the device's items with
// the new count. An item that never came, or came cut, goes only once the
// user set its rows: the empty entry beside an odd list's last row is the
// write's, never the user's to set.
TEST_F(ScramblingPages, AccessCriteriaItemsGoBackAsTheDeviceSentThem) {
    // Entry `index` of `count` with one byte of AC data and a byte past it.
    const auto entry = [](int count, int index, char ac) {
        QByteArray e(518, char(0));
        e[1] = char(count), e[3] = char(index), e[4] = 1;
        e[6] = ac;
        e[6 + 40] = char(0x77);
        return e;
    };
    const QByteArray padding = QByteArray(4, char(0)) + QByteArray(514, char(0xEE));
    const QByteArray odd0 = entry(3, 0, char(0xAA)) + entry(3, 1, char(0xBB));
    const QByteArray odd1 = entry(3, 2, char(0xCC)) + padding;
    const QByteArray even0 = entry(4, 0, char(0xAA)) + entry(4, 1, char(0xBB));
    const QByteArray even1 = entry(4, 2, char(0xCC)) + entry(4, 3, char(0xDD));
    const QByteArray empty = QByteArray::fromHex("FFFF") + QByteArray(1034, char(0xEE));
    // Entry `index` of `count` as a row added on the page holds it.
    const auto added = [](int count, int index, char ac) {
        QByteArray e(518, char(0));
        e[1] = char(count), e[3] = char(index), e[4] = 1;
        e[6] = ac;
        return e;
    };
    // The device's item with the count laid on each of its entries that is a row.
    const auto recounted = [](QByteArray item, int count, int rows) {
        for (int e = 0; e < rows; ++e)
            item[518 * e + 1] = char(count);
        return item;
    };
    struct Row {
        const char* what;
        QByteArray first;
        // The items the device sends behind the first (cut or none).
        QByteArray behind;
        // A row the user adds before the save (0: none).
        char add;
        // The items sent; none when 0x1032 is left out and named.
        QList<QByteArray> sent;
    };
    const auto item = [](const QByteArray& data) { return testsupport::FakeAllInOneMux::Item(0x1032, data); };
    const std::vector<Row> rows = {
        {"odd, whole, untouched", odd0, item(odd1), 0, {odd0, odd1}},
        {"odd, whole, a row added", odd0, item(odd1), char(0xDD),
         {recounted(odd0, 4, 2), recounted(odd1.left(518), 4, 1) + added(4, 3, char(0xDD))}},
        {"odd, the last item never came, untouched", odd0, {}, 0, {}},
        {"odd, the last item never came, its row added", odd0, {}, char(0xDD),
         {odd0, added(3, 2, char(0xDD)) + QByteArray(518, char(0))}},
        {"odd, the last item cut, its row added", odd0, item(odd1.left(300)), char(0xDD),
         {odd0, added(3, 2, char(0xDD)) + QByteArray(518, char(0))}},
        {"even, the last item never came, one of its rows added", even0, {}, char(0xDD), {}},
        {"even, whole, untouched", even0, item(even1), 0, {even0, even1}},
        {"empty, untouched", empty, {}, 0, {empty}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mux.SetRegister(0x1032, row.first);
        const QByteArray behind = row.behind;
        mux.Respond(0x1032, [behind](const QByteArray& frame) {
            return frame.startsWith(QByteArray::fromHex("0102")) ? behind : QByteArray();
        });
        auto* w = open<TFrom_Scm8>(3, 2);
        if (row.add) {
            w->PageControl1->SetActivePage(w->TabSheet3);
            plat::processMessages();
            fixtures::TypeInto(w->AcPage.Edit45, QString(QByteArray(1, row.add).toHex()));
            QTest::mouseClick(w->AcPage.Button12, Qt::LeftButton);
        }
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        form->ToolButton10->click();
        ASSERT_TRUE(drain());
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
        QStringList sent;
        for (const QString& c : mux.Commands())
            if (c.startsWith("0101") && c.mid(8, 4) == "1032")
                sent << c;
        QStringList expected;
        for (const QByteArray& data : row.sent)
            expected << "010104101032040C" + hd::BytesToHex(data);
        EXPECT_EQ(sent, expected);
        const QStringList named = boxes.texts().filter("Not read whole");
        EXPECT_EQ(named.size() == 1 && named[0].contains("1032"), row.sent.isEmpty()) << named.join('|').toStdString();
        again();
    }

    // The IP-to-QAM unit, one entry an item, read and saved by its page's
    // buttons: each entry back as the device sent it, the bytes past its
    // data too, unless the user set its row.
    QByteArray narrow;
    for (int k = 0; k < 2; ++k) {
        QByteArray d(516, char(0));
        d[0] = 2, d[1] = char(k), d[2] = 1;
        d[4] = char(0xAA + 0x11 * k);
        d[4 + 30] = char(0x77);
        narrow += item(d);
    }
    for (const bool add : {false, true}) {
        SCOPED_TRACE(add ? "IP-to-QAM, a row added" : "IP-to-QAM, untouched");
        // The entries come from the responder alone.
        mux.SetRegister(0x1032, {});
        mux.Respond(0x1032, [narrow](const QByteArray& frame) {
            return frame.startsWith(QByteArray::fromHex("0102")) ? narrow : QByteArray();
        });
        auto* q = open<TForm_12_IP_QAM>(2, 2);
        q->PageControl1->SetActivePage(q->TabSheet6);
        plat::processMessages();
        QTest::mouseClick(q->AcPage.Button36, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_EQ(q->AcPage.ListView3->Items.Count(), 2);
        if (add) {
            fixtures::TypeInto(q->AcPage.Edit45, "CC");
            QTest::mouseClick(q->AcPage.Button12, Qt::LeftButton);
        }
        mux.ClearLog();
        ScriptedDialogs none;
        QTest::mouseClick(q->AcPage.Button37, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(none.count(), 0u);
        QStringList expected;
        for (int k = 0; k < 2; ++k) {
            QByteArray d = narrow.mid(4 + 520 * k, 516);
            if (add)
                d[0] = 3;
            expected << "0101020810320204" + hd::BytesToHex(d);
        }
        if (add)
            expected << "0101020810320204" "03020100CC" + QString(2 * 511, QLatin1Char('0'));
        EXPECT_EQ(mux.Commands().filter(QRegularExpression("^0101020810320204")), expected);
        again();
    }
}

// Every field the CA tabs tie to the register (the page's own rows), in
// both windows: the device holds values the controls show, then values
// none shows (a switch or EMM mode byte past its list, an EMM PID out of
// range, a descriptor longer than its edit takes, bytes past its length).
// An untouched save sends the register as the device holds it; then each
// field typed in turn goes as typed, every other as the device holds it.
TEST_F(ScramblingPages, CaSetsGoBackAsTheDeviceSentThemUnlessTyped) {
    // The device's four records (and key period) of `fill`: a value each
    // control shows, or all FF.
    const auto deviceCaSets = [](bool shown, bool keyPeriod) {
        QString hex;
        for (int k = 0; k < 4; ++k) {
            CaRecord r{k, 0, hd::ToHex(0x0A000001 + k, 8), 5000 + k, 10 + k, "12345678", 0, 6000 + k, 7000 + k,
                       0x1E01 + k, "A1B2", 0x0200 + k};
            hex += shown ? r.hex() : hd::ToHex(k, 2) + QString(2 * 279, QLatin1Char('F'));
        }
        if (keyPeriod)
            hex += shown ? "0014" : "FFFF";
        QByteArray data = QByteArray::fromHex(hex.toLatin1());
        // Bytes past the descriptor's length: no edit shows them.
        if (shown)
            data[21 + 1 + 2 + 100] = char(0x5A);
        return data;
    };
    struct Typing {
        std::function<void()> type;
        QByteArray bytes;
    };
    const auto run = [&](auto* w, bool scm8, bool shown) {
        SCOPED_TRACE(std::string(scm8 ? "7/3" : "7/2") + (shown ? ", values the page shows" : ", all FF"));
        w->PageControl1->SetActivePage(w->TabSheet2);
        plat::processMessages();
        if (!scm8) {
            // This window reads its CA sets by the tab's button.
            QTest::mouseClick(w->CaTabs.sets[0].read, Qt::LeftButton);
            ASSERT_TRUE(drain());
        }
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        const auto saved = [&](int set) {
            mux.ClearLog();
            boxes.clear();
            if (scm8)
                form->ToolButton10->click();
            else
                QTest::mouseClick(w->CaTabs.sets[size_t(set)].save, Qt::LeftButton);
            EXPECT_TRUE(drain());
            EXPECT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }));
            for (const QString& box : boxes.texts())
                EXPECT_FALSE(box.contains("1030") || box.contains("correct")) << box.toStdString();
            QByteArray sent;
            for (const QString& c : mux.Commands())
                if (c.mid(8, 4) == "1030")
                    sent = QByteArray::fromHex(c.mid(16).toLatin1());
            return sent;
        };
        QByteArray expected = QByteArray::fromHex(mux.Register(0x1030).toHex());
        EXPECT_EQ(saved(0).toHex().toStdString(), expected.toHex().toStdString()) << "untouched";

        // What the user types into each field, and the bytes it stands for.
        std::map<QWidget*, Typing> typings;
        const auto pick = [](plat::TComboBox* combo) {
            return [combo] {
                combo->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(combo, Qt::Key_End);
            };
        };
        const auto typeText = [](plat::TEdit* edit, const QString& text) {
            return [edit, text] { fixtures::TypeInto(edit, text); };
        };
        for (int k = 0; k < 4; ++k) {
            const TCaSetControls& s = w->CaTabs.sets[size_t(k)];
            const auto word = [](int v) { return QByteArray::fromHex(hd::ToHex(v, 4).toLatin1()); };
            typings[s.caSwitch] = {pick(s.caSwitch), QByteArray(1, char(1))};
            typings[s.emmMode] = {pick(s.emmMode), QByteArray(1, char(1))};
            typings[s.ecmgIp] = {[ip = s.ecmgIp, k] { typeIp(ip, QString("192.168.7.%1").arg(k + 1)); },
                                 QByteArray::fromHex(hd::ToHex(0xC0A80701 + k, 8).toLatin1())};
            int port = 100 + 10 * k;
            for (plat::TEdit* e : {s.ecmgPort, s.ecmChannelId, s.emmgTcpPort, s.emmgUdpPort}) {
                typings[e] = {typeText(e, QString::number(port)), word(port)};
                ++port;
            }
            typings[s.superCasId] = {typeText(s.superCasId, "4a02"), QByteArray::fromHex("4A020000")};
            typings[s.emmPid] = {typeText(s.emmPid, hd::ToHex(0x0100 + k, 4)), word(0x0100 + k)};
            typings[s.emmDescriptor] = {typeText(s.emmDescriptor, "abc"),
                                        QByteArray::fromHex("020ABC") + QByteArray(254, char(0))};
            typings[s.ecmId] = {typeText(s.ecmId, "1f"), word(0x001F)};
        }
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(w)>, TFrom_Scm8>)
            typings[w->Edit38] = {[w] {
                                      w->PageControl1->SetActivePage(w->TabSheet1);
                                      plat::processMessages();
                                      fixtures::TypeInto(w->Edit38, "30");
                                  },
                                  QByteArray::fromHex("001E")};
        std::set<QWidget*> done;
        int fields = 0;
        for (const TBaseForm::TTypedField& field : w->TypedFields()) {
            if (field.id != TCaSettingsPage::Register || !done.insert(field.control).second)
                continue;
            const std::string name = field.control->objectName().toStdString();
            const auto typing = typings.find(field.control);
            ASSERT_NE(typing, typings.end()) << name << ": a field of the register no row types";
            ASSERT_EQ(typing->second.bytes.size(), field.width) << name;
            const int set = w->CaTabs.SetOf(field.control);
            if (set >= 0) {
                w->PageControl1->SetActivePage(w->TabSheet2);
                w->CaTabs.pages->SetActivePage(w->CaTabs.sets[size_t(set)].tab);
                plat::processMessages();
            }
            typing->second.type();
            expected.replace(field.at, field.width, typing->second.bytes);
            EXPECT_EQ(saved(std::max(set, 0)).toHex().toStdString(), expected.toHex().toStdString())
                << name << " typed";
            ++fields;
        }
        EXPECT_EQ(fields, scm8 ? 45 : 44);
    };
    for (const bool shown : {true, false}) {
        mux.SetRegister(0x1030, deviceCaSets(shown, true));
        run(open<TFrom_Scm8>(3, 2), true, shown);
        again();
        mux.SetRegister(0x1030, deviceCaSets(shown, false));
        run(open<TForm_12_IP_QAM>(2, 2), false, shown);
        again();
    }
}
