// The six-channel demodulator's "Program" tab against a fake demodulator:
// "Read" fills the program keys and the input tree, "Select" moves input
// programs into the output with new numbers and PIDs, the output is
// edited, deleted and sent byte for byte, and the send's waits end at a
// lost link while the window keeps serving its events.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/demod/DemodFixture.h"
#include "tests/hubdesk/SelectionMoves.h"

#include "hubdesk/demod/DemodText.h"
#include "platform/Codepage.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QTimer>

#include <atomic>

namespace {

QString entries(const QStringList& six) {
    return six.join('\\') + '\\';
}

class Demod6ProgramsTest : public DemodFixture {
protected:
    FakeTcpDevice dev;
    FakeDemodulator fake{dev, demod::SixChannel};
    QByteArray alpha, beta, gamma;

    // Channel 1: Alpha and Beta sharing their PCR, Alpha in the device's
    // output; channel 3: Gamma, scrambled. Channel 2 passes 0050 as 0060.
    void SetUp() override {
        DemodFixture::SetUp();
        fake.SetVersionCode(26);
        alpha = programRecord({"Alpha", "P1", "1", "0", "", "0001", "0001", "0100", "0100", "0101", "0101", "0101", "0101",
                        "0102.", "0102.", "", "", "", ""},
                       true);
        beta = programRecord({"Beta", "P1", "1", "0", "", "0002", "0002", "0200", "0200", "0101", "0101", "0201", "0201",
                       "0202.0203.", "0202.0203.", "", "", "", ""},
                      false);
        gamma = programRecord({"Gamma", "P3", "1", "2", "0604.", "0001", "0001", "0100", "0100", "0101", "0101", "0101",
                        "0101", "0102.", "0102.", "", "", "0300.", "0300."},
                       false);
        fake.SetChannelBlock(0, FakeDemodulator::Block(2, {0x0604}, {0x0100}, {0x0100}));
        fake.SetChannelBlock(2, FakeDemodulator::Block(1, {0x0604}, {0x0200}, {0x0220}));
        fake.SetProgram(0, 0, alpha);
        fake.SetProgram(0, 1, beta);
        fake.SetProgram(2, 0, gamma);
        QByteArray pass(49, '\0');
        pass.replace(9, 4, hexBytes("00 50 00 60"));
        fake.SetPassReply(1, pass);
        openPage();
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
        page6().PageControl4->SetActivePage(page6().TabSheet20);
    }
    // The demodulator D clicked in the tree.
    virtual void openPage() { openOnDevice(dev, "QPSK Demodulator-6(6B)"); }
    void read() {
        fake.ClearLog();
        click(page6().BitBtn35);
    }
    plat::TTreeNode* inputProgram(int c, int p) const {
        return page6().TreeView261->Items.GetFirstNode()->Item(c - 1)->Item(p - 1);
    }
    void selectProgram(int c, int p) {
        clickTreeNode(page6().TreeView261, inputProgram(c, p));
        click(page6().BitBtn36);
    }
    QStringList outputShape() const {
        QStringList out = shape(page6().TreeView361);
        out.removeFirst();
        return out;
    }
};

TEST_F(Demod6ProgramsTest, ReadFillsTheKeysAndTheInputTree) {
    read();
    QList<QByteArray> expected;
    const int counts[6] = {2, 0, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        expected << demod::GetRequest(6, 0x20 + i);
        for (int j = 0; j < counts[i]; ++j)
            expected << demod::ProgramRequest(i, j);
    }
    for (int i = 0; i < 6; ++i)
        expected << demod::PassPidRequest(i);
    // The read-out after the read sends nothing.
    EXPECT_EQ(fake.Frames(), expected);

    expectValues({
        {"D", "Pro_Name", entries({"Alpha,Beta,", "", "Gamma,", "", "", ""})},
        {"D", "CA_State", entries({"0,0,", "", "2,", "", "", ""})},
        {"D", "CA_Sys_ID", entries({",,", "", "0604.,", "", "", ""})},
        {"D", "O_audio_pid", entries({"0102.,0202.0203.,", "", "0102.,", "", "", ""})},
        {"D", "N_video_pid", entries({"0101,0201,", "", "0101,", "", "", ""})},
        {"D", "CA_ID", entries({"0604,", "", "0604,", "", "", ""})},
        {"D", "O_EMM_PID", entries({"0100,", "", "0200,", "", "", ""})},
        {"D", "N_EMM_PID", entries({"0100,", "", "0220,", "", "", ""})},
        {"D", "pass_pid", entries({"", "00500060", "", "", "", ""})},
    });
    // Alpha is in the device's output: flagged, in the output tree with its
    // PIDs in the channel's output list.
    EXPECT_EQ(key("o_mux_info"), "1" + QString(419, '0'));
    EXPECT_EQ(key("o_i_td"), "0,");
    EXPECT_EQ(key("o_i_pg"), "0,");
    EXPECT_EQ(key("o_pid"), entries({"0100,0101,0102,", "0060,", "0220,", "", "", ""}));

    EXPECT_EQ(shape(page6().TreeView261).mid(0, 25),
              (QStringList{"0:Input Programs Information", "1:CH1", "2:Program1  Alpha*", "3:Program No:0001",
                           "3:Program Name:Alpha", "3:Provider:P1", "3:Encrypt:No", "3:PMT_PID:0100", "3:PCR_PID:0101",
                           "3:Video_PID:0101", "3:Audio_PID", "4:0102", "2:Program2  Beta", "3:Program No:0002",
                           "3:Program Name:Beta", "3:Provider:P1", "3:Encrypt:No", "3:PMT_PID:0200",
                           "3:PCR_PID:0101", "3:Video_PID:0201", "3:Audio_PID", "4:0202", "4:0203", "1:CH2", "1:CH3"}));
    EXPECT_EQ(shape(page6().TreeView261).mid(25, 12),
              (QStringList{"2:Program1  Gamma", "3:Program No:0001", "3:Program Name:Gamma", "3:Provider:P3",
                           "3:Encrypt:Yes", "3:PMT_PID:0100", "3:PCR_PID:0101", "3:Video_PID:0101", "3:Audio_PID",
                           "4:0102", "3:CA_SYSTEM_ID", "4:0604"}));
    EXPECT_EQ(outputShape().mid(0, 8),
              (QStringList{"1:Program1  Alpha", "2:Program No:0001", "2:Program Name:Alpha", "2:Provider:P1",
                           "2:PMT_PID:0100", "2:PCR_PID:0101", "2:Video_PID:0101", "2:Audio_PID"}));

    // A click on CH3 shows its EMM PIDs, old and new.
    clickTreeNode(page6().TreeView261, page6().TreeView261->Items.GetFirstNode()->Item(2));
    ASSERT_EQ(page6().ListView661->Items.Count(), 1);
    EXPECT_EQ(page6().ListView561->Items.Item(0)->SubItems.Strings(1), "0200");
    EXPECT_EQ(page6().ListView661->Items.Item(0)->SubItems.Strings(1), "0220");
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    EXPECT_TRUE(page6().BitBtn35->isEnabled());
}

TEST_F(Demod6ProgramsTest, SendWritesEveryChannelAndTheRecordsAsRead) {
    read();
    fake.ClearLog();
    click(page6().BitBtn38);
    QList<QByteArray> expected;
    for (int i = 0; i < 6; ++i) {
        expected << demod::BeginChannelFrame(i);
        expected << demod::EmmPidFrame(i, i == 0 ? "0100," : i == 2 ? "0200," : "");
        if (i == 0) {
            QByteArray sent = alpha;
            sent[150] = 1;
            expected << hexBytes("01 01 00 06 06 FF 00 02 30 00") + sent;
        }
        expected << demod::EndChannelFrame();
    }
    expected << demod::ApplyOutputFrame();
    EXPECT_EQ(fake.Frames(), expected);
    EXPECT_EQ(fake.Frames()[2].size(), 161);
    EXPECT_EQ(fake.Frames()[5], hexBytes("01 01 00 05 06 FF 00 01 21") + QByteArray(40, '\0'));
    EXPECT_TRUE(page6().BitBtn38->isEnabled());
    EXPECT_EQ(page6().ProgressBar3->Position(), 0);
}

TEST_F(Demod6ProgramsTest, SelectGivesFreeNumbersAndPids) {
    read();
    // Gamma, channel 3: number and PIDs moved by 0x20.
    selectProgram(3, 1);
    EXPECT_EQ(inputProgram(3, 1)->Text(), "Program1  Gamma*");
    EXPECT_EQ(key("o_i_td"), "0,2,");
    EXPECT_EQ(key("o_i_pg"), "0,0,");
    expectValues({
        {"D", "N_Pro_No", entries({"0001,0002,", "", "0021,", "", "", ""})},
        {"D", "N_pmt_pid", entries({"0100,0200,", "", "0120,", "", "", ""})},
        {"D", "N_pcr_pid", entries({"0101,0101,", "", "0121,", "", "", ""})},
        {"D", "N_video_pid", entries({"0101,0201,", "", "0121,", "", "", ""})},
        {"D", "N_audio_pid", entries({"0102.,0202.0203.,", "", "0122.,", "", "", ""})},
        {"D", "N_ECM_PID", entries({",,", "", "0320.,", "", "", ""})},
    });
    EXPECT_EQ(key("o_mux_info").mid(140, 1), "1");
    EXPECT_EQ(key("o_pid"), entries({"0100,0101,0102,", "0060,", "0220,0120,0121,0122,0320,", "", "", ""}));
    EXPECT_EQ(outputShape().mid(8),
              (QStringList{"3:0102", "1:Program2 Gamma", "2:Program No:0021", "2:Program Name:Gamma",
                           "2:Provider:P3", "2:PMT_PID:0120", "2:PCR_PID:0121", "2:Video_PID:0121", "2:Audio_PID",
                           "3:0122", "2:CA_SYSTEM_ID", "3:0604", "2:ECM_PID", "3:0320"}));

    // Beta shares Alpha's input PCR: it takes Alpha's output PCR, no search.
    selectProgram(1, 2);
    expectValues({
        {"D", "N_Pro_No", entries({"0001,0002,", "", "0021,", "", "", ""})},
        {"D", "N_pcr_pid", entries({"0101,0101,", "", "0121,", "", "", ""})},
        {"D", "N_pmt_pid", entries({"0100,0200,", "", "0120,", "", "", ""})},
        {"D", "N_audio_pid", entries({"0102.,0202.0203.,", "", "0122.,", "", "", ""})},
    });
    EXPECT_EQ(key("o_i_td"), "0,2,0,");
    EXPECT_EQ(key("o_i_pg"), "0,0,1,");

    // The same program again, and a click on a channel node, are refused.
    ScriptedDialogs dialogs;
    selectProgram(1, 2);
    clickTreeNode(page6().TreeView261, page6().TreeView261->Items.GetFirstNode()->Item(0));
    click(page6().BitBtn36);
    EXPECT_EQ(dialogs.texts(), (QStringList{"program repeat!", "You haven＇t Choosed program!"}));
    EXPECT_EQ(key("o_i_td"), "0,2,0,");
}

TEST_F(Demod6ProgramsTest, FirstProgramsPmtComesLastAndNumbersMoveOnUntilFree) {
    // Nothing in the output yet: Beta first.
    alpha[150] = 0;
    fake.SetProgram(0, 0, alpha);
    read();
    selectProgram(1, 2);
    // PCR 0101, video 0201, audio 0202 0203 are taken first; the PMT then
    // skips the channel's EMM output PID 0100 and those.
    expectValues({
        {"D", "N_pmt_pid", entries({"0100,0200,", "", "0100,", "", "", ""})},
        {"D", "N_pcr_pid", entries({"0101,0101,", "", "0101,", "", "", ""})},
    });
    EXPECT_EQ(outputShape().mid(0, 5), (QStringList{"1:Program1 Beta", "2:Program No:0002", "2:Program Name:Beta",
                                                    "2:Provider:P1", "2:PMT_PID:0200"}));
    EXPECT_TRUE(page6().TreeView361->Items.GetFirstNode()->Item(0)->Selected());

    // Alpha's number 0001 is free; a program numbered like an output
    // program moves on past every number given.
    selectProgram(1, 1);
    EXPECT_EQ(key("N_Pro_No"), entries({"0001,0002,", "", "0001,", "", "", ""}));
}

TEST_F(Demod6ProgramsTest, EditsCheckTheirValuesAndFollowSharedPids) {
    read();
    selectProgram(3, 1);
    plat::TTreeView* out = page6().TreeView361;
    ScriptedDialogs dialogs;
    const auto ok = plat::MsgResult::OK;
    dialogs.answerInput("1fff").answer(ok).answerInput("0100").answer(ok).answerInput("0130");
    clickTreeNode(out, find(out, "PCR_PID:0121"), true);
    clickTreeNode(out, find(out, "PCR_PID:0121"), true);
    clickTreeNode(out, find(out, "PCR_PID:0121"), true);
    EXPECT_EQ(dialogs.texts(), (QStringList{"Input new parameter", "Please input hex No.(from 0020 to 1FFE)",
                                            "Input new parameter", "PID Repeat,please set other value!",
                                            "Input new parameter"}));
    EXPECT_EQ(dialogs.shown()[0].caption, "Parameter revise");
    EXPECT_EQ(dialogs.shown()[0].defaultText, "0121");
    // Gamma's video shares the input PID of its PCR: both become 0130.
    EXPECT_EQ(key("N_pcr_pid"), entries({"0101,0101,", "", "0130,", "", "", ""}));
    EXPECT_EQ(key("N_video_pid"), entries({"0101,0201,", "", "0130,", "", "", ""}));
    EXPECT_NE(find(out, "PCR_PID:0130"), nullptr);
    EXPECT_NE(find(out, "Video_PID:0130"), nullptr);
    EXPECT_FALSE(key("o_pid").contains("0121"));
    EXPECT_TRUE(key("o_pid").contains("0130,"));

    dialogs.clear();
    dialogs.answerInput(QString(21, 'N')).answer(ok).answerInput("News3").answerInput("12G4").answer(ok);
    dialogs.answerInput("0001").answer(ok);
    clickTreeNode(out, find(out, "Program Name:Gamma"), true);
    clickTreeNode(out, find(out, "Program Name:Gamma"), true);
    clickTreeNode(out, find(out, "Program No:0021"), true);
    clickTreeNode(out, find(out, "Program No:0021"), true);
    EXPECT_EQ(dialogs.texts(), (QStringList{"Input new parameter", "Input word within 20", "Input new parameter",
                                            "Input new parameter", "Format:\"xxxx\"", "Input new parameter",
                                            "Program No Repeat!"}));
    EXPECT_EQ(key("Pro_Name"), entries({"Alpha,Beta,", "", "News3,", "", "", ""}));
    EXPECT_NE(find(out, "Program2 News3"), nullptr);
    EXPECT_EQ(key("N_Pro_No"), entries({"0001,0002,", "", "0021,", "", "", ""}));
}

// Numbers and PIDs are stored and shown as typed, and a number is a repeat
// by its value: "00a1" beside a program numbered "00A1" would give the
// device two programs of one number.
TEST_F(Demod6ProgramsTest, TypedNumbersAndPidsStayAsTypedAndRepeatsGoByValue) {
    read();
    selectProgram(1, 2); // Program2 Beta, number 0002
    selectProgram(3, 1); // Program3 Gamma, number 0021
    plat::TTreeView* out = page6().TreeView361;
    auto numberOf = [&](int n) { return out->Items.GetFirstNode()->Item(n - 1)->Item(0); };
    struct Row {
        const char* what;
        int program;         // output program whose node is edited; 0: the PID node named
        const char* node;    // a PID node's text
        const char* typed;
        const char* refusal; // nullptr: taken
        const char* shown;   // the node afterwards
        const char* key;
        QString stored;      // the key afterwards
    };
    const Row rows[] = {
        {"a number in upper case", 2, nullptr, "00A1", nullptr, "Program No:00A1", "N_Pro_No",
         entries({"0001,00A1,", "", "0021,", "", "", ""})},
        {"the same number in lower case on another program", 1, nullptr, "00a1", "Program No Repeat!",
         "Program No:0001", "N_Pro_No", entries({"0001,00A1,", "", "0021,", "", "", ""})},
        {"a lower-case number stored as typed", 1, nullptr, "00b2", nullptr, "Program No:00b2", "N_Pro_No",
         entries({"00b2,00A1,", "", "0021,", "", "", ""})},
        {"its upper-case form on another program", 3, nullptr, "00B2", "Program No Repeat!", "Program No:0021",
         "N_Pro_No", entries({"00b2,00A1,", "", "0021,", "", "", ""})},
        {"a program's own number retyped", 2, nullptr, "00A1", nullptr, "Program No:00A1", "N_Pro_No",
         entries({"00b2,00A1,", "", "0021,", "", "", ""})},
        {"its own number in another case", 2, nullptr, "00a1", nullptr, "Program No:00a1", "N_Pro_No",
         entries({"00b2,00a1,", "", "0021,", "", "", ""})},
        {"a free number", 3, nullptr, "00A2", nullptr, "Program No:00A2", "N_Pro_No",
         entries({"00b2,00a1,", "", "00A2,", "", "", ""})},
        {"a PCR in lower case", 0, "PCR_PID:0121", "01a0", nullptr, "PCR_PID:01a0", "N_pcr_pid",
         entries({"0101,0101,", "", "01a0,", "", "", ""})},
        {"an audio PID in lower case", 0, "0122", "0a2b", nullptr, "0a2b", "N_audio_pid",
         entries({"0102.,0202.0203.,", "", "0a2b.,", "", "", ""})},
        {"a PID another channel has, in another case", 0, "PMT_PID:0100", "01A0",
         "PID Repeat,please set other value!", "PMT_PID:0100", "N_pmt_pid",
         entries({"0100,0200,", "", "0120,", "", "", ""})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::TTreeNode* node = r.program ? numberOf(r.program) : find(out, QString::fromLatin1(r.node));
        ASSERT_NE(node, nullptr);
        ScriptedDialogs dialogs;
        dialogs.answerInput(QString::fromLatin1(r.typed));
        if (r.refusal)
            dialogs.answer(plat::MsgResult::OK);
        clickTreeNode(out, node, true);
        const QStringList want = r.refusal ? QStringList{"Input new parameter", r.refusal}
                                           : QStringList{"Input new parameter"};
        EXPECT_EQ(dialogs.texts(), want);
        EXPECT_EQ(node->Text(), QString::fromLatin1(r.shown));
        EXPECT_EQ(key(r.key), r.stored);
    }
    // The output lists hold the PIDs as typed, the old ones out.
    EXPECT_EQ(demod::Entry(key("o_pid"), 3), "0220,0120,0320,01a0,0a2b,");
    EXPECT_NE(find(out, "Video_PID:01a0"), nullptr); // Gamma's video shares its input PID

    // "Select" passes over a number an output program has in another case:
    // Delta's 0091 moved by 0x10 is 00A1, which Beta has as "00a1", and
    // 00A2 is Gamma's.
    const QMap<QString, QString> delta{{"Pro_Name", "Delta"}, {"O_Pro_No", "0091"}, {"O_pmt_pid", "0400"},
                                       {"O_pcr_pid", "0401"}, {"Pro_Type", "1"}, {"CA_State", "0"}};
    for (const QString& k : Demod6Page::ProgramKeys())
        set("D", k.toLatin1().constData(), demod::WithEntry(key(k.toLatin1().constData()), 2, delta.value(k) + ","));
    page6().ShowDemodPrograms();
    page6().BitBtn37Click();
    selectProgram(2, 1);
    EXPECT_EQ(demod::Entry(key("N_Pro_No"), 2), "00A3,");
}

TEST_F(Demod6ProgramsTest, NamesAreMeasuredInTheDevicesBytes) {
    read();
    selectProgram(3, 1);
    plat::TTreeView* out = page6().TreeView361;
    // The device's name fields hold 20 bytes of code page 936: a Chinese
    // character takes two of them.
    const QString ten = QString::fromUtf8("中文节目名称中文节目");
    struct Row {
        const char* label;
        QString value;
        bool accepted;
    };
    const Row rows[] = {
        {"Program Name", ten + QString::fromUtf8("名"), false}, // 11 characters, 22 bytes
        {"Program Name", QString(19, 'A') + QString::fromUtf8("中"), false}, // 20 characters, 21 bytes
        {"Provider", QString(21, 'P'), false},
        {"Program Name", ten, true},
        {"Provider", QString::fromUtf8("提供商") + QString(14, 'P'), true}, // 20 bytes
    };
    for (const Row& r : rows) {
        plat::TTreeNode* node = nullptr;
        for (plat::TTreeNode* n : out->Items)
            if (n->Level() == 2 && n->Text().startsWith(QString::fromLatin1(r.label) + ':'))
                node = n;
        ASSERT_NE(node, nullptr) << r.label;
        const QString before = node->Text();
        ScriptedDialogs dialogs;
        dialogs.answerInput(r.value);
        if (!r.accepted)
            dialogs.answer(plat::MsgResult::OK);
        clickTreeNode(out, node, true);
        if (r.accepted) {
            EXPECT_EQ(dialogs.texts(), QStringList{"Input new parameter"}) << r.value.toStdString();
            EXPECT_EQ(node->Text(), QString::fromLatin1(r.label) + ':' + r.value);
        } else {
            EXPECT_EQ(dialogs.texts(), (QStringList{"Input new parameter", "Input word within 20"})) << r.value.toStdString();
            EXPECT_EQ(node->Text(), before);
        }
    }
    EXPECT_EQ(key("Pro_Name"), entries({"Alpha,Beta,", "", ten + ",", "", "", ""}));

    // Both go out whole in Gamma's record.
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(page6().BitBtn38);
    QByteArray sent;
    for (const QByteArray& f : fake.Frames())
        if (f.size() == 161 && f.mid(10, 5) != QByteArray("Alpha"))
            sent = f.mid(10);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.mid(0, 20), plat::toCp936(ten));
    EXPECT_EQ(sent.mid(20, 20), plat::toCp936(QString::fromUtf8("提供商") + QString(14, 'P')));
}

// Channel 1 holds Alpha, Beta and Delta, channel 2 Eps; the device has
// Alpha, Delta and Eps in its output.
class Demod6GoneProgramsTest : public Demod6ProgramsTest {
protected:
    void SetUp() override {
        Demod6ProgramsTest::SetUp();
        fake.SetChannelBlock(0, FakeDemodulator::Block(3, {0x0604}, {0x0100}, {0x0100}));
        fake.SetProgram(0, 2, programRecord({"Delta", "P1", "1", "0", "", "0003", "0003", "0300", "0300", "0301", "0301",
                                      "0301", "0301", "0302.", "0302.", "", "", "", ""},
                                     true));
        fake.SetChannelBlock(1, FakeDemodulator::Block(1, {}, {}, {}));
        fake.SetProgram(1, 0, programRecord({"Eps", "P2", "1", "0", "", "0005", "0015", "0500", "0510", "0501", "0511",
                                      "0501", "0511", "0502.", "0512.", "", "", "", ""},
                                     true));
    }
    QStringList outputPrograms() const {
        QStringList out;
        for (plat::TTreeNode* n : page6().TreeView361->Items)
            if (n->Level() == 1)
                out << n->Text();
        return out;
    }
    QString flags(QList<int> at) const {
        QString out;
        for (int i : at)
            out += key("o_mux_info").mid(i, 1);
        return out;
    }
    void deleteOutput(const QString& text) {
        plat::TTreeView* out = page6().TreeView361;
        clickTreeNode(out, find(out, text));
        click(page6().BitBtn39);
    }
};

// A program the channel no longer has at the next "Read" leaves the
// output: the output shows, deletes and sends what the channels hold.
TEST_F(Demod6GoneProgramsTest, AProgramGoneAtTheNextReadLeavesTheOutput) {
    read();
    ASSERT_EQ(outputPrograms(), (QStringList{"Program1  Alpha", "Program2  Delta", "Program3  Eps"}));
    // The device now serves two programs on channel 1.
    fake.SetChannelBlock(0, FakeDemodulator::Block(2, {0x0604}, {0x0100}, {0x0100}));
    read();
    EXPECT_EQ(flags({0, 1, 2, 70}), "1001");
    EXPECT_EQ(outputPrograms(), (QStringList{"Program1  Alpha", "Program2  Eps"}));
    EXPECT_EQ(key("o_i_td"), "0,1,");
    EXPECT_EQ(key("o_i_pg"), "0,0,");

    // "Send" sends what is shown.
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(page6().BitBtn38);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    QList<QByteArray> programs;
    for (const QByteArray& f : fake.Frames())
        if (f.size() == 161)
            programs << f.mid(8, 2);
    EXPECT_EQ(programs, (QList<QByteArray>{hexBytes("30 00"), hexBytes("31 00")}));

    // "Delete" on each removes that program.
    deleteOutput("Program2  Eps");
    EXPECT_EQ(flags({0, 70}), "10");
    EXPECT_EQ(outputPrograms(), QStringList{"Program1  Alpha"});
    EXPECT_EQ(demod::Entry(key("o_pid"), 2), "0060,");
    EXPECT_EQ(inputProgram(2, 1)->Text(), "Program1  Eps");
    deleteOutput("Program1  Alpha");
    EXPECT_EQ(key("o_mux_info"), QString(420, '0'));
    EXPECT_TRUE(outputPrograms().isEmpty());
    EXPECT_EQ(key("o_i_td"), "");
}

// An output program node acts on its own program when a node is missing
// before it: a flag without a program (no name, no keys) or a channel whose
// programs have no input nodes.
TEST_F(Demod6GoneProgramsTest, OutputNodesActOnTheirOwnProgramWhateverStandsBeforeThem) {
    const QString names = entries({"Alpha,Beta,Delta,", "Eps,", "Gamma,", "", "", ""});
    struct Row {
        const char* what;
        std::function<void()> spoil;
        QStringList shown; // the output programs before the edits
    };
    const Row rows[] = {
        {"every program with its node", [] {}, {"Program1  Alpha", "Program2  Delta", "Program3  Eps"}},
        {"a flag without a program before it",
         [&] {
             QString f = key("o_mux_info");
             f[5] = '1';
             set("D", "o_mux_info", f);
         },
         {"Program1  Alpha", "Program2  Delta", "Program3  ", "Program4  Eps"}},
        {"channel 1 without input nodes", [&] { set("D", "O_Pro_No", entries({"", "0005,", "0001,", "", "", ""})); },
         {"Program1  Alpha", "Program2  Delta", "Program3  Eps"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clickNode("Q");
        clickNode("D");
        read();
        row.spoil();
        page6().ShowDemodPrograms();
        page6().BitBtn37Click();
        ASSERT_EQ(outputPrograms(), row.shown);
        const QString before = key("o_mux_info");
        const QString last = row.shown.last();

        // The name edit on Eps's node writes Eps's item.
        plat::TTreeView* out = page6().TreeView361;
        ScriptedDialogs dialogs;
        dialogs.answerInput("Eps2");
        clickTreeNode(out, find(out, "Program Name:Eps"), true);
        EXPECT_EQ(key("Pro_Name"), entries({"Alpha,Beta,Delta,", "Eps2,", "Gamma,", "", "", ""}));
        set("D", "Pro_Name", names);
        page6().BitBtn37Click();

        // A PID edit on Eps's PCR writes Eps's item and channel 2's list.
        dialogs.answerInput("0599");
        clickTreeNode(out, find(out, "PCR_PID:0511"), true);
        EXPECT_EQ(key("N_pcr_pid"), entries({"0101,0101,0301,", "0599,", "0101,", "", "", ""}));
        EXPECT_TRUE(demod::Entry(key("o_pid"), 2).contains("0599,"));

        // "Delete" on the last output node takes Eps (channel 2) out, and
        // nothing else.
        deleteOutput(last);
        QString want = before;
        want[70] = '0';
        EXPECT_EQ(key("o_mux_info"), want);
        EXPECT_FALSE(outputPrograms().contains(last));
        EXPECT_EQ(outputPrograms().size(), row.shown.size() - 1);
        EXPECT_FALSE(demod::Entry(key("o_pid"), 2).contains("0599"));
        EXPECT_TRUE(demod::Entry(key("o_pid"), 1).contains("0300,"));
    }
}

// A "Read" that fails in a later channel leaves the channels read before it
// written: "Error!", channel 1 holds the new read, channel 3 the old one.
TEST_F(Demod6ProgramsTest, AReadFailingInALaterChannelKeepsTheChannelsReadBeforeIt) {
    const auto runRow = [&](ReplyFault fault) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        fake.SetProgram(0, 0, alpha);
        fake.SetProgram(2, 0, gamma);
        read();
        ASSERT_EQ(key("Pro_Name"), entries({"Alpha,Beta,", "", "Gamma,", "", "", ""}));
        const QString caIds = key("CA_ID"), pass = key("pass_pid");
        // The device renamed its programs; Gamma's record goes wrong.
        QByteArray alpha2 = alpha, gamma2 = gamma;
        alpha2.replace(0, 6, QByteArray("Alpha2"));
        gamma2.replace(0, 6, QByteArray("Gamma2"));
        fake.SetProgram(0, 0, alpha2);
        fake.SetProgram(2, 0, gamma2);
        fake.SetChannelBlock(2, FakeDemodulator::Block(1, {0x0605}, {0x0201}, {0x0221}));
        const SpoiledStep step = runSpoiled(dev, fault, demod::ProgramRequest(2, 0), 1500, [&] { click(page6().BitBtn35); });
        EXPECT_TRUE(step.spoiled);
        EXPECT_EQ(step.boxes, QStringList{"Error!"});
        EXPECT_EQ(key("Pro_Name"), entries({"Alpha2,Beta,", "", "Gamma,", "", "", ""}));
        EXPECT_EQ(key("CA_ID"), caIds);
        EXPECT_EQ(key("pass_pid"), pass);
        EXPECT_TRUE(page6().BitBtn35->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        fake.SetChannelBlock(2, FakeDemodulator::Block(1, {0x0604}, {0x0200}, {0x0220}));
    };
    for (const ReplyFault fault : testsupport::replyFaults())
        runRow(fault);
    // A key toward the modulator below while the read waits.
    SCOPED_TRACE("a key toward Q");
    keyToward(dev, 1, "D", [&] { runRow(ReplyFault::Cut); }, "Q");
}

// A program's output flag is written as its record comes: a later record of
// the same channel that goes wrong leaves it written, the channel's keys not.
TEST_F(Demod6ProgramsTest, AnOutputFlagStaysWrittenWhenALaterRecordOfItsChannelFails) {
    read();
    const QString names = key("Pro_Name");
    ASSERT_EQ(key("o_mux_info").left(2), "10");
    const auto runRow = [&](ReplyFault fault) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        set("D", "o_mux_info", QString(420, '0'));
        const SpoiledStep step = runSpoiled(dev, fault, demod::ProgramRequest(0, 1), 1500, [&] { read(); });
        EXPECT_TRUE(step.spoiled);
        EXPECT_EQ(step.boxes, QStringList{"Error!"});
        EXPECT_EQ(key("o_mux_info"), "1" + QString(419, '0'));
        EXPECT_EQ(key("Pro_Name"), names);
    };
    for (const ReplyFault fault : testsupport::replyFaults())
        runRow(fault);
    SCOPED_TRACE("a key toward Q");
    keyToward(dev, 0, "D", [&] { runRow(ReplyFault::Cut); }, "Q");
}

TEST_F(Demod6ProgramsTest, DeleteKeepsPidsOthersStillUse) {
    read();
    selectProgram(1, 2); // Beta shares Alpha's PCR 0101
    ScriptedDialogs dialogs;
    click(page6().BitBtn39);
    EXPECT_EQ(dialogs.texts(), QStringList{"You haven＇t Choosed program!"});
    plat::TTreeView* out = page6().TreeView361;
    clickTreeNode(out, find(out, "Program2 Beta"));
    click(page6().BitBtn39);
    EXPECT_EQ(key("o_mux_info"), "1" + QString(419, '0'));
    EXPECT_EQ(inputProgram(1, 2)->Text(), "Program2  Beta");
    // 0101 stays: Alpha's PCR and video.
    EXPECT_EQ(demod::Entry(key("o_pid"), 1), "0100,0101,0102,");
    EXPECT_EQ(key("o_i_td"), "0,");
    EXPECT_EQ(outputShape().first(), "1:Program1  Alpha");
}

// The program tab's edits after arrow keys, a letter, a right-button press
// or a call moved the selection off the shown demodulator, onto another
// demodulator or a device of another kind: "Select", an edit of a name and
// of a PID, and "Delete" store into the shown demodulator's section only.
class Demod6EditsAfterAMoveTest : public Demod6ProgramsTest {
protected:
    void openPage() override {
        // No kind node begins with the other devices' letters.
        openOnDevices({"F", "\tQAM Modulator", "\t\tKam", "\tQPSK Demodulator-6(6B)", "\t\tAnt", "\t\tD", "\t\tEd",
                       "\tDVB-T Modulator", "\t\tZed"},
                      {{"D", &dev}});
        for (const char* d : {"Kam", "Ant", "Ed", "Zed"})
            for (const char* k : {"Pro_Name", "N_Pro_No", "N_pcr_pid", "o_mux_info", "o_i_td", "o_i_pg", "o_pid"})
                set(d, k, QStringLiteral("%1 of %2").arg(QLatin1String(k), QLatin1String(d)));
    }
};

TEST_F(Demod6EditsAfterAMoveTest, StoreIntoTheShownDemodulator) {
    read();
    selectProgram(1, 2);
    ScriptedDialogs dialogs;
    dialogs.allowUnusedAnswers();
    plat::TTreeView* out = page6().TreeView361;
    // Each run starts from the same file: both trees drawn again from it.
    auto trees = [&] {
        page6().ShowDemodPrograms();
        page6().BitBtn37Click();
    };
    auto edit = [&](const char* node, const char* answer) {
        return [&, node, answer] {
            dialogs.answerInput(QString::fromLatin1(answer));
            clickTreeNode(out, find(out, QString::fromLatin1(node)), true);
        };
    };
    const std::vector<selectionmoves::PageEdit> edits{
        {"Select", trees, [&] { selectProgram(3, 1); }},
        {"program name", trees, edit("Program Name:Beta", "News3")},
        {"PCR PID", trees, edit("PCR_PID:0101", "0130")},
        {"Delete", trees,
         [&] {
             clickTreeNode(out, find(out, "Program2  Beta"));
             click(page6().BitBtn39);
         }},
    };
    ASSERT_EQ(frm->tree.PageDeviceName, "D");
    // Onto the devices around it, a kind node or the frequency point: the
    // page's device still, no section of another device or of the node's text.
    selectionmoves::RunPageEditsAround(frm->tree.TreeView1, settingsPath(), "D", "Ed", "QPSK Demodulator-6(6B)",
                                       [this] { return frm->tree.PageDeviceName; }, edits);
}

// "Delete" lets pending messages run before it takes the program: what
// they do (a second click on Delete, a click on another device) must not
// leave it working on a node that is gone or on the other device's keys.
TEST_F(Demod6ProgramsTest, DeleteStopsWhenPendingMessagesTookItsProgramAway) {
    enum class Meanwhile { SecondDelete, OtherDevice, TreeRebuilt };
    struct Row {
        const char* what;
        Meanwhile meanwhile;
    };
    for (const Row& row : {Row{"a second Delete", Meanwhile::SecondDelete},
                           Row{"a click on another device", Meanwhile::OtherDevice},
                           Row{"the output tree rebuilt", Meanwhile::TreeRebuilt}}) {
        SCOPED_TRACE(row.what);
        clickNode("D");
        read();
        selectProgram(1, 2);
        plat::TTreeView* out = page6().TreeView361;
        clickTreeNode(out, find(out, "Program2 Beta"));
        ScriptedDialogs dialogs;
        QTimer::singleShot(0, [&] {
            if (row.meanwhile == Meanwhile::OtherDevice)
                clickNode("Q");
            else if (row.meanwhile == Meanwhile::TreeRebuilt)
                page6().BitBtn37Click(); // "Read Out"
            else
                page6().BitBtn39->click();
        });
        click(page6().BitBtn39);
        // Beta left the output once (the second Delete), or not at all (D is
        // no longer the device shown, or its node went); Alpha stays either way.
        const bool kept = row.meanwhile != Meanwhile::SecondDelete;
        EXPECT_EQ(key("o_mux_info"), (kept ? "11" : "10") + QString(418, '0'));
        EXPECT_EQ(key("o_i_td"), kept ? "0,0," : "0,");
        EXPECT_EQ(dialogs.texts(), QStringList{});
    }
}

// An output value's input box serves the window: what runs meanwhile (the
// output tree rebuilt, a click on another device) takes the node away or
// the device with it, and the edit then stores nothing, in either device.
TEST_F(Demod6ProgramsTest, AnEditWhoseNodeOrDeviceWentDuringItsBoxStoresNothing) {
    enum class Meanwhile { Nothing, TreeRebuilt, OtherDevice };
    struct Row {
        const char* what;
        Meanwhile meanwhile;
    };
    for (const Row& row : {Row{"nothing", Meanwhile::Nothing}, Row{"the output tree rebuilt", Meanwhile::TreeRebuilt},
                           Row{"a click on another device", Meanwhile::OtherDevice}}) {
        SCOPED_TRACE(row.what);
        clickNode("D");
        read();
        plat::TTreeView* out = page6().TreeView361;
        if (!find(out, "Program Name:Beta")) // the selection a row before is kept
            selectProgram(1, 2);
        const QString names = key("Pro_Name");
        ScriptedDialogs dialogs;
        bool acted = false;
        dialogs.whileNextInputShown([&] {
            acted = true;
            if (row.meanwhile == Meanwhile::OtherDevice)
                clickNode("Q");
            else if (row.meanwhile == Meanwhile::TreeRebuilt)
                page6().BitBtn37Click(); // "Read Out"
        });
        dialogs.answerInput("Bravo");
        clickTreeNode(out, find(out, "Program Name:Beta"), true);
        ASSERT_TRUE(acted);
        EXPECT_EQ(dialogs.texts(), QStringList{"Input new parameter"});
        EXPECT_EQ(key("Pro_Name"),
                  row.meanwhile == Meanwhile::Nothing ? entries({"Alpha,Bravo,", "", "Gamma,", "", "", ""}) : names);
        EXPECT_EQ(value("Q", "Pro_Name"), "");
    }
}

TEST_F(Demod6ProgramsTest, ALostLinkEndsTheApplyWaitAtOnceAndTheWindowServesMeanwhile) {
    read();
    // The apply is never acknowledged; a timer of the window keeps firing
    // through its wait, and at the third firing the device drops the link.
    std::atomic<bool> applying{false};
    fake.SetScript([&](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
        if (f != demod::ApplyOutputFrame())
            return std::nullopt;
        applying = true;
        return testsupport::ComputedReply{0, {{hexBytes("01 01 00 00"), 0}}, false};
    });
    int fired = 0, waits = 0, waitsAtDrop = -1;
    bool guardDropped = false;
    const auto drop = [&] {
        waitsAtDrop = waits;
        dev.dropConnections();
        ASSERT_TRUE(plat::pumpUntil([&] { return dev.openConnections() == 0; }, 5000));
    };
    frm->link.OnWaitMs = [&](int) {
        // A window that stopped serving would wait through all its polls.
        if (++waits == 500 && waitsAtDrop < 0) {
            guardDropped = true;
            drop();
        }
    };
    auto* timer = new QTimer(frm.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (applying && ++fired == 3 && waitsAtDrop < 0)
            drop();
    });
    ScriptedDialogs dialogs;
    timer->start();
    click(page6().BitBtn38);
    timer->stop();
    frm->link.OnWaitMs = nullptr;
    fake.SetScript(nullptr);
    // A lost link ends the send without a box.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(guardDropped);
    EXPECT_GE(fired, 3);
    // The wait ended at the drop, without another poll.
    EXPECT_EQ(waits, waitsAtDrop);
    EXPECT_TRUE(page6().BitBtn38->isEnabled());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
}

// A send or a read that ends early leaves its progress bar at the channels
// it got through: the user sees how far it came.
TEST_F(Demod6ProgramsTest, AnEndedSendOrReadLeavesItsProgressWhereItStopped) {
    read();
    const QByteArray refusal = hexBytes("01 03 00 06 06 FF 00 02 6E 6F");
    struct Row {
        const char* what;
        QByteArray frame; // the step that fails
        bool drop;        // the link is lost instead of a refusal
        QStringList boxes;
        int position;
    };
    const Row rows[] = {
        {"channel 3's begin refused", demod::BeginChannelFrame(2), false, {"Error!"}, 2},
        {"channel 2's end refused", demod::EndChannelFrame(), false, {"Error!"}, 1},
        {"the link lost at channel 4's begin", demod::BeginChannelFrame(3), true, {}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        page6().ProgressBar3->SetPosition(0);
        int ends = 0;
        fake.SetScript([&](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
            if (f != row.frame || (f == demod::EndChannelFrame() && ++ends < 2))
                return std::nullopt;
            if (row.drop)
                return testsupport::ComputedReply{0, {}, true};
            return testsupport::ComputedReply{0, {{hexBytes("01 01 00 00"), 0}, {refusal, 0}}, false};
        });
        ScriptedDialogs dialogs;
        click(page6().BitBtn38);
        fake.SetScript(nullptr);
        EXPECT_EQ(dialogs.texts(), row.boxes);
        EXPECT_EQ(page6().ProgressBar3->Position(), row.position);
        EXPECT_TRUE(page6().BitBtn38->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
    }

    // Channel 3's block comes without its data header: its program count is
    // no number, and the read ends after two channels.
    fake.SetScript([&](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
        if (f != demod::GetRequest(6, 0x22))
            return std::nullopt;
        return testsupport::ComputedReply{0, {{hexBytes("01 06 00 01"), 0}}, false};
    });
    ScriptedDialogs dialogs;
    click(page6().BitBtn35);
    fake.SetScript(nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{"Error!"});
    EXPECT_EQ(page6().ProgressBar2->Position(), 2);
    EXPECT_TRUE(page6().BitBtn35->isEnabled());
}

TEST_F(Demod6ProgramsTest, AKeyValueNotInItsFormSendsNothing) {
    read();
    set("D", "N_pcr_pid", entries({"01G1,0101,", "", "0101,", "", "", ""}));
    fake.ClearLog();
    ScriptedDialogs dialogs;
    click(page6().BitBtn38);
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error!"));
    EXPECT_TRUE(dialogs.last().text.contains("N_pcr_pid"));
    EXPECT_TRUE(fake.Frames().isEmpty());
}

} // namespace

namespace {

TEST_F(Demod6ProgramsTest, TreesTakeTheWindowsLanguage) {
    frm.reset();
    set("system", "language", "1");
    openShown();
    clickNode("D");
    frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at("TabSheet18"));
    page6().PageControl4->SetActivePage(page6().TabSheet20);
    read();
    EXPECT_NE(find(page6().TreeView261, QString::fromUtf8("节目1  Alpha*")), nullptr);
    EXPECT_NE(find(page6().TreeView261, QString::fromUtf8("加密:否")), nullptr);
    EXPECT_NE(find(page6().TreeView261, QString::fromUtf8("加密:是")), nullptr);
    EXPECT_NE(find(page6().TreeView361, QString::fromUtf8("节目号:0001")), nullptr);
    EXPECT_NE(find(page6().TreeView361, QString::fromUtf8("视频PID:0101")), nullptr);
}

TEST_F(Demod6ProgramsTest, SearchClearsTheKeysSearchesAndReads) {
    read();
    // With a program node selected nothing happens.
    clickTreeNode(page6().TreeView261, inputProgram(1, 1));
    fake.ClearLog();
    click(page6().BitBtn40);
    EXPECT_TRUE(fake.Frames().isEmpty());

    // Channel 3 selected: after Yes only that channel is searched, then read.
    clickTreeNode(page6().TreeView261, page6().TreeView261->Items.GetFirstNode()->Item(2));
    ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::Yes);
    click(page6().BitBtn40);
    EXPECT_EQ(dialogs.texts(), QStringList{"If Continue,All Setting will be Clear(Y/N)?"});
    EXPECT_EQ(dialogs.last().buttons, plat::MsgButtons::YesNo);
    ASSERT_GE(fake.Frames().size(), 2);
    EXPECT_EQ(fake.Frames()[0], hexBytes("01 02 00 05 06 FF 00 01 12"));
    EXPECT_EQ(fake.Frames()[1], hexBytes("01 02 00 05 06 FF 00 01 20"));
    // The flags were cleared, then Alpha's came back from the read.
    EXPECT_EQ(key("o_mux_info"), "1" + QString(419, '0'));
    EXPECT_TRUE(page6().BitBtn40->isEnabled());

    // No: nothing is cleared or sent.
    set("D", "o_mux_info", QString(420, '1'));
    fake.ClearLog();
    dialogs.answer(plat::MsgResult::No);
    clickTreeNode(page6().TreeView261, page6().TreeView261->Items.GetFirstNode());
    click(page6().BitBtn40);
    EXPECT_TRUE(fake.Frames().isEmpty());
    EXPECT_EQ(key("o_mux_info"), QString(420, '1'));
}

} // namespace

namespace {

// Channel 2's program with PIDs near the top and a number near FFFF: the
// PID candidates wrap to 0x0030 and up, the number keeps its value.
class Demod6SelectionEdgesTest : public Demod6ProgramsTest {};

TEST_F(Demod6SelectionEdgesTest, CandidatesPastTheTopWrapAndNumbersStayInSixteenBits) {
    fake.SetChannelBlock(1, FakeDemodulator::Block(1, {}, {}, {}));
    fake.SetProgram(1, 0, programRecord({"Delta", "P2", "1", "0", "", "FFF5", "FFF5", "1FF0", "1FF0", "1FF1", "1FF1", "",
                                  "", "", "", "", "", "", ""},
                                 false));
    read();
    selectProgram(2, 1);
    EXPECT_EQ(demod::Entry(key("N_Pro_No"), 2), "FFF5,");
    // 1FF0 + 0x10 and 1FF1 + 0x10 are above 1FFE: from 0x0030 on, the PMT
    // first (Alpha is in the output already).
    EXPECT_EQ(demod::Entry(key("N_pmt_pid"), 2), "0030,");
    EXPECT_EQ(demod::Entry(key("N_pcr_pid"), 2), "0031,");
    EXPECT_EQ(demod::Entry(key("N_video_pid"), 2), ",");
    EXPECT_EQ(demod::Entry(key("o_pid"), 2), "0060,0030,0031,");
    EXPECT_NE(find(page6().TreeView361, "Video_PID:"), nullptr);
}

} // namespace
