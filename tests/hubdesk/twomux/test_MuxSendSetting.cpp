// "Send Setting" of a two-output multiplexer from the tool button: the
// register writes on the wire, the progress bar, the input chosen in the
// input tree and the failure row.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "platform/EventLoop.h"

#include <set>
#include <vector>

namespace {

using testsupport::ScriptedDialogs;

const QString kSlots29 = QString(29, ',') + "\\";
const QStringList kOutputCodes{"30", "30", "31", "31"};

QStringList allInputCodes() {
    QStringList out = kOutputCodes;
    for (int k = 0; k < 8; ++k)
        for (int group : {0x10, 0x18, 0x20})
            out << QString::number(group + k, 16).toUpper();
    return out;
}

class MuxSendSettingTest : public TwoMuxFixture {
protected:
    // Bar2 at each change: its position, the frames the device had then and
    // whether the completion wait of the last of them had begun.
    struct Step {
        int position;
        int frames;
        bool afterWait;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    std::set<qsizetype> waitsBegun; // frame counts at which a completion wait began
    bool sendButtonOffWhileSending = true;

    void openAndRecord(bool chinese = false) {
        openOnDevice(chinese);
        // The EMM counts an input read leaves: none in each input.
        setKey("o_emm_pid_Count", QString("0\\").repeated(8));
        frm->link.OnWaitMs = [this](int ms) {
            if (ms == 1000)
                waitsBegun.insert(fake.Sets().size());
        };
        QObject::connect(two().Bar2, &QProgressBar::valueChanged, two().Bar2, [this](int position) {
            const qsizetype frames = fake.Sets().size();
            steps.push_back({position, int(frames), waitsBegun.count(frames) > 0});
            if (position > 0)
                sendButtonOffWhileSending = sendButtonOffWhileSending && !frm->frame.SendButton->isEnabled();
        });
    }
    // "Send Setting": a click on this kind's node leaves the tool button
    // off, so the first send calls the handler the button and the menu
    // call; the branch leaves the button on, and later sends may use it.
    void send(bool toolButton = false) {
        steps.clear();
        waitsBegun.clear();
        fake.ClearLog();
        if (toolButton) {
            ASSERT_TRUE(frm->frame.SendButton->isEnabled());
            frm->frame.SendButton->trigger();
        } else {
            frm->parts.devPages().N5Click();
        }
    }
    // The register code of every frame the device received.
    QStringList codes() const {
        QStringList out;
        for (const QByteArray& f : fake.Sets())
            out << QString::number(uint8_t(f.at(5)), 16).toUpper().rightJustified(2, '0');
        return out;
    }
    plat::TTreeNode* inputNode(const QString& text) const {
        for (plat::TTreeNode* n : two().TreeView2->Items)
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // The user clicks the node of the input tree.
    void clickInput(const QString& text) {
        plat::TTreeView* tree = two().TreeView2;
        plat::TTreeNode* n = inputNode(text);
        ASSERT_NE(n, nullptr) << text.toStdString();
        tree->FullExpand();
        tree->scrollToItem(n);
        const QRect r = tree->visualItemRect(n);
        ASSERT_TRUE(r.isValid()) << text.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(tree->Selected(), n) << text.toStdString();
    }
    void expectEndedCleanly() const {
        EXPECT_EQ(two().Bar2->Position(), 0);
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        // The popup item as the tree click left it.
        EXPECT_FALSE(frm->frame.PopSend->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
    }

    // With the input root selected: every input's tables after the
    // outputs', byte for byte as the register layer builds them.
    void allInputsInLanguage(bool chinese) {
        openAndRecord(chinese);
        // Names in output 1, a selection and a PID in input 3.
        setKey("o_i_td", "2,2," + QString(27, ',') + "\\" + kSlots29);
        setKey("o_i_pg", "0,1," + QString(27, ',') + "\\" + kSlots29);
        setKey("oprogram_id", "0001,0002," + QString(27, ',') + "\\" + kSlots29);
        setKey("oprogram_name", "One,Two," + QString(27, ',') + "\\" + kSlots29);
        QString flags(480, '0');
        flags[120] = flags[121] = '1'; // input 3, programs 1 and 2, output 1
        setKey("o_mux_info", flags);
        setKey("i_audio_number", "\\\\1,1,\\\\\\\\\\\\");
        setKey("i_ca_number", "\\\\0,0,\\\\\\\\\\\\");
        clickInput(chinese ? QStringLiteral("输入节目信息") : QStringLiteral("Input Programs Information"));

        EXPECT_FALSE(frm->frame.SendButton->isEnabled());
        ScriptedDialogs dialogs;
        send();
        EXPECT_TRUE(dialogs.texts().isEmpty());
        EXPECT_EQ(codes(), allInputCodes());
        const QList<QByteArray> frames = fake.Sets();
        ASSERT_EQ(frames.size(), 28);
        EXPECT_EQ(frames[0].left(8).toHex(' '), hexBytes("01 01 03 88 03 30 03 84").toHex(' '));
        EXPECT_EQ(frames[0].mid(8, 6), QByteArray("One") + QByteArray(3, char(0xFF)));

        // The same writes, one by one, as the register layer makes them.
        fake.ClearLog();
        const QStringList all = allInputCodes();
        for (int i = 0; i < all.size(); ++i) {
            ASSERT_TRUE(two().MuxCommand(all[i], i < 4 ? 1 + i % 2 : 0)) << all[i].toStdString();
            ASSERT_EQ(two().WaitMuxAck(), 1);
        }
        EXPECT_EQ(fake.Sets(), frames);

        // The four output rows step before their completion wait, the
        // others after it; one more step at the end, then 0.
        std::vector<Step> expected;
        for (int k = 1; k <= 28; ++k)
            expected.push_back({k, k, k > 4});
        expected.push_back({29, 28, true});
        expected.push_back({0, 28, true});
        EXPECT_EQ(steps, expected);
        EXPECT_TRUE(sendButtonOffWhileSending);
        expectEndedCleanly();
    }
};

TEST_F(MuxSendSettingTest, AllInputsInOrderWithTheBarSteppingAroundTheWaits) {
    allInputsInLanguage(false);
}

TEST_F(MuxSendSettingTest, AllInputsInChinese) {
    allInputsInLanguage(true);
}

TEST_F(MuxSendSettingTest, TheInputOfTheSelectedNodeOrAll) {
    openAndRecord();
    readChannel3();
    const QStringList input3 = kOutputCodes + QStringList{"12", "1A", "22"};
    struct Case {
        const char* node; // nullptr: no node selected
        QStringList codes;
    } cases[] = {
        {"CH3", input3},
        // Under CH3 the second program stands for input 3, not input 2.
        {"Program2  B", input3},
        {"PMT_PID:0110", input3},
        {"CH8", kOutputCodes + QStringList{"17", "1F", "27"}},
        {"Input Programs Information", allInputCodes()},
        {nullptr, allInputCodes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "no node");
        if (c.node)
            clickInput(c.node);
        else
            two().TreeView2->SetSelected(nullptr);
        ScriptedDialogs dialogs;
        send(&c != &cases[0]);
        EXPECT_EQ(codes(), c.codes);
        EXPECT_TRUE(dialogs.texts().isEmpty());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.size(), std::size_t(c.codes.size() + 2));
        EXPECT_EQ(steps.back().position, 0);
        expectEndedCleanly();
    }
}

TEST_F(MuxSendSettingTest, AMissingCompletionIsToldAndTheNextRegisterFollows) {
    openAndRecord();
    two().MuxAckTryLimit = 3;
    clickInput("Input Programs Information");
    using F = FakeTwoOutputMux::Fault;
    struct Case {
        int language;
        int reg;
        F fault;
        int frames; // the frames the device received
        QStringList texts;
    } cases[] = {
        // The fifth write's completion never comes: the other 23 follow.
        {0, 0x10, F::NoCompletion, 28, {"Sending Setting failed!"}},
        {1, 0x10, F::NoCompletion, 28, {"Sending Setting failed!"}},
        // The link drops on the sixth write: nothing can follow.
        {1, 0x18, F::Drop, 6, {"Sending Setting failed!"}},
        {0, 0x18, F::Drop, 6, {"Sending Setting failed!"}},
        // The first write is answered with a wrong header and no completion.
        {0, 0x30, F::WrongHeader, 28, {"Sending Setting failed!"}},
        // The device refuses input 2's selection and never completes it.
        {1, 0x11, F::WrongHeader, 28, {"Message Error!", "Sending Setting failed!"}},
        // It refuses input 3's selection and completes it all the same.
        {0, 0x12, F::Refused, 28, {"Message Error!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.reg, 16).toStdString() + " language " + std::to_string(c.language));
        frm->text.LanguageFlag = c.language;
        fake.ClearLog();
        fake.FailSet(c.reg, 1, c.fault);
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(dialogs.texts(), c.texts);
        for (const auto& shown : dialogs.shown())
            EXPECT_EQ(shown.icon, plat::MsgIcon::None);
        EXPECT_EQ(codes(), allInputCodes().mid(0, c.frames));
        EXPECT_EQ(dev.openConnections(), c.fault == F::Drop ? 0 : 1);
        expectEndedCleanly();
        fake.FailSet(c.reg, 0, c.fault); // the 0th write never comes: off again
    }
}

TEST_F(MuxSendSettingTest, AStoredKeyThatIsNoNumberEndsTheSendAndAValueOutOfRangeIsLeftOut) {
    openAndRecord();
    struct Case {
        const char* what;
        const char* input; // the input tree's node
        const char* key;
        QString value;
        QStringList codes; // the frames the device received
        int boxes;         // "Sending Setting failed!" shown
    } cases[] = {
        // Input 1's selection cannot be built: one box, nothing after it.
        {"EMM count of input 1 no number", "CH1", "o_emm_pid_Count", "x\\" + QString("0\\").repeated(7), kOutputCodes, 1},
        // Input 3's: inputs 1 and 2 went out before it.
        {"EMM count of input 3 no number", "Input Programs Information", "o_emm_pid_Count",
         "0\\0\\x\\" + QString("0\\").repeated(5), kOutputCodes + QStringList{"10", "18", "20", "11", "19", "21"}, 1},
        // Every output name and PID table reads the source input of each
        // output program: the first row stops the send.
        {"source input of an output program no number", "Input Programs Information", "o_i_td",
         "x," + QString(28, ',') + "\\" + kSlots29, {}, 1},
        // A source outside the eight inputs: each register it concerns is
        // left out with its box, and the others follow.
        {"source input 9", "CH3", "o_i_td", "9," + QString(28, ',') + "\\" + kSlots29, {"12"}, 6},
    };
    const QByteArray saved = readBytes(settingsPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(settingsPath(), saved);
        setKey("o_i_pg", "0," + QString(28, ',') + "\\" + kSlots29);
        setKey(c.key, c.value);
        clickInput(c.input);
        ScriptedDialogs dialogs;
        send();
        EXPECT_EQ(codes(), c.codes);
        EXPECT_EQ(dialogs.texts(), QStringList(c.boxes, "Sending Setting failed!"));
        expectEndedCleanly();
    }
}

TEST_F(MuxSendSettingTest, AnOverfullPidMapSendsItsFirst256RecordsAndNamesTheOthers) {
    openAndRecord();
    clickInput("CH1");
    // 260 pass-through records on input 1: the last four are left out.
    QString pass;
    for (int i = 0; i < 260; ++i)
        pass += QStringLiteral("%1%1FFFF").arg(0x100 + i, 4, 16, QChar('0')).toUpper();
    setKey("pass_pid", pass + QString(8, '\\'));
    ScriptedDialogs dialogs;
    send();
    EXPECT_EQ(codes(), kOutputCodes + QStringList({"10", "18", "20"}));
    EXPECT_EQ(dialogs.texts(), QStringList{"A PID map holds 256 records; the records of these input PIDs were left out:\n"
                                           "CH1: 0200, 0201, 0202, 0203"});
    QByteArray first, second;
    for (const QByteArray& f : fake.Sets()) {
        if (uint8_t(f.at(5)) == 0x18)
            first = f;
        if (uint8_t(f.at(5)) == 0x20)
            second = f;
    }
    ASSERT_EQ(first.size(), 8 + 1024);
    EXPECT_EQ(first.mid(8 + 4 * 255).toHex(' '), hexBytes("00 00 01 FF").toHex(' '));
    ASSERT_EQ(second.size(), 8 + 1024);
    EXPECT_EQ(second.mid(8 + 4 * 255).toHex(' '), hexBytes("01 FF FF FF").toHex(' '));
    expectEndedCleanly();
}

TEST_F(MuxSendSettingTest, NothingWhileAnotherExchangeHoldsTheLink) {
    openAndRecord();
    frm->link.DeviceBusy = 1;
    ScriptedDialogs dialogs;
    send();
    EXPECT_TRUE(fake.Sets().isEmpty());
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(frm->link.DeviceBusy.load(), 1);
    frm->link.DeviceBusy = 0;
}

} // namespace

namespace {

// The page's "Send": the whole configuration, clicked on the "CH Data" tab.
class PageSendTest : public MuxSendSettingTest {
protected:
    void clickSend() {
        steps.clear();
        waitsBegun.clear();
        fake.ClearLog();
        ASSERT_TRUE(two().Button34->isVisible());
        ASSERT_TRUE(two().Button34->isEnabled());
        QTest::mouseClick(two().Button34, Qt::LeftButton);
    }
    void expectPageBack() const {
        EXPECT_TRUE(two().Button34->isEnabled());
        EXPECT_EQ(two().Bar2->Position(), 0);
        EXPECT_TRUE(frm->alarms.Timer1->Enabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
};

TEST_F(PageSendTest, ThirtyWritesInTheTablesOrderByteForByte) {
    openAndRecord();
    setKey("o_i_td", "2,2," + QString(27, ',') + "\\" + kSlots29);
    setKey("o_i_pg", "0,1," + QString(27, ',') + "\\" + kSlots29);
    setKey("oprogram_id", "0001,0002," + QString(27, ',') + "\\" + kSlots29);
    setKey("oprogram_name", "One,Two," + QString(27, ',') + "\\" + kSlots29);
    clickInput("CH3"); // the page sends every input whatever is selected
    ScriptedDialogs dialogs;
    clickSend();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    const QStringList table = allInputCodes() + QStringList{"70", "71"};
    EXPECT_EQ(codes(), table);
    const QList<QByteArray> frames = fake.Sets();
    ASSERT_EQ(frames.size(), 30);
    EXPECT_EQ(frames[28].toHex(' '), (hexBytes("01 01 00 40 03 70 00 3C 00 01 00 02") + QByteArray(56, char(0xFF))).toHex(' '));

    fake.ClearLog();
    for (int i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(two().MuxCommand(table[i], i < 4 ? 1 + i % 2 : 0)) << table[i].toStdString();
        ASSERT_EQ(two().WaitMuxAck(), 1);
    }
    EXPECT_EQ(fake.Sets(), frames);

    // Rows 1-4, 29 and 30 step before their wait, the others after it, "26"
    // once more; past 29 the bar starts again from 0.
    std::vector<Step> expected;
    for (int k = 1; k <= 25; ++k)
        expected.push_back({k, k, k > 4});
    expected.push_back({26, 25, true});
    for (int k = 26; k <= 28; ++k)
        expected.push_back({k + 1, k, true});
    expected.push_back({0, 29, false});
    expected.push_back({1, 30, false});
    expected.push_back({0, 30, true});
    EXPECT_EQ(steps, expected);
    expectPageBack();
}

TEST_F(PageSendTest, FailuresAndRefusals) {
    openAndRecord();
    two().MuxAckTryLimit = 3;
    using F = FakeTwoOutputMux::Fault;
    // The first write never completed: one message, nothing more sent, and
    // "Send Setting" usable again.
    {
        fake.FailSet(0x30, 1, F::NoCompletion);
        ScriptedDialogs dialogs;
        EXPECT_FALSE(frm->frame.SendButton->isEnabled());
        clickSend();
        EXPECT_EQ(dialogs.texts(), QStringList{"Sending setting failed!"});
        EXPECT_EQ(codes(), QStringList{"30"});
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        expectPageBack();
        fake.FailSet(0x30, 0, F::NoCompletion);
    }
    // The link lost at the 29th write.
    {
        fake.FailSet(0x70, 1, F::Drop);
        ScriptedDialogs dialogs;
        clickSend();
        EXPECT_EQ(dialogs.texts(), QStringList{"Sending setting failed!"});
        EXPECT_EQ(codes().size(), 29);
        expectPageBack();
        fake.FailSet(0x70, 0, F::Drop);
    }
    // A refused selection: "Message Error!", then its completion and the
    // writes after it.
    {
        fake.FailSet(0x12, 1, F::Refused);
        ScriptedDialogs dialogs;
        clickSend();
        EXPECT_EQ(dialogs.texts(), QStringList{"Message Error!"});
        EXPECT_EQ(codes(), allInputCodes() + QStringList({"70", "71"}));
        expectPageBack();
        fake.FailSet(0x12, 0, F::Refused);
    }
    // The time-table sender holds the multiplexer: the send waits its turn
    // with the window served and nothing said, and runs once the sender
    // lets go.
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        frm->text.LanguageFlag = language;
        frm->link.TwoMuxBusy = 1;
        ScriptedDialogs dialogs;
        clickSend();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(fake.Sets().isEmpty());
        EXPECT_EQ(dialogs.count(), 0u);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 1);
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr); // waiting
        frm->link.ReleaseTwoMuxBusy();
        // The pump only guards against a hang.
        plat::pumpUntil([&] { return fake.Sets().size() == 30 && two().Button34->isEnabled(); }, 10000);
        EXPECT_EQ(codes(), allInputCodes() + QStringList({"70", "71"}));
        EXPECT_EQ(dialogs.count(), 0u);
        expectPageBack();
    }
    frm->text.LanguageFlag = 0;
    // No device node selected while the page is shown.
    {
        select("F");
        const int connects = dev.connectionCount();
        ScriptedDialogs dialogs;
        clickSend();
        EXPECT_EQ(dialogs.texts(), QStringList{"Please choose equipment!"});
        EXPECT_EQ(dev.connectionCount(), connects);
        expectPageBack();
    }
}

} // namespace
