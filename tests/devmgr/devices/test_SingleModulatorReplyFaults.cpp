// The single QAM and the QPSK modulators' exchanges against replies that go
// wrong, one row per fault: the first-show read, the configuration read and
// write, the single QAM's replacement NIT and PID table reads and its
// program read.
#include "FakeQamOne.h"
#include "ReplyFaultRows.h"

#include "devmgr/devices/QAM_One.h"
#include "devmgr/devices/QPSK_250_2150.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QTest>
#include <QToolButton>

using devmgrtest::FakeQamOne;
using devmgrtest::FaultExchange;
using testsupport::FakeRule;
using testsupport::hexBytes;

namespace {

// Fixture for the category 5, model 1 window against a simulated device. The rows reach the window
// through w at the moment they run, so a row that resets the form and loads again must assign w
// before anything else uses it.
class QamOneFaults : public devmgrtest::ReplyFaultTest {
protected:
    FakeQamOne fake{device};
    TFormQAM_One* w = nullptr;

    // Starts from a fresh window whose first-show read is over. Without the wait, requests still
    // outstanding from that read could mix with the exchange a row is about to fault.
    void open() {
        form.reset();
        w = load<TFormQAM_One>(5, 1);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && linkIdle(); }));
    }
};

} // namespace

TEST_F(QamOneFaults, RepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another frequency.
    int mhz = 400;
    // Moves the expected and the reported value together: the first call makes mhz 401 and the
    // device report 401000 kHz. The window still holds the older number, so shown() turns true
    // only once a reply has been taken in.
    const auto newFrequency = [&] {
        ++mhz;
        fake.with([&](FakeQamOne::State& s) { s.frequencyKhz = quint32(mhz) * 1000; });
    };
    const auto shown = [&] { return w->Edit3->Text() == QString::number(mhz); };
    // Looked up at each call, because the first-show row replaces the window and a kept node would
    // belong to the old one.
    const auto nitRoot = [&] { return w->NitEditor->ChannelRoot(0); };
    const auto programs = [&] { return devmgrtest::ChildNamed(w->InputRoot(0), "PMT"); };
    int programsBefore = 0;
    const QStringList done = {"Read Complete!", "Save Success!", "Operate  Success!"};
    // The first two rows fault the same request bytes and differ in what sends them: showing a
    // newly loaded window, or the read button. Rows with empty checks have no window state of
    // their own to compare.
    const std::vector<FaultExchange> rows = {
        {"first-show read", QByteArray::fromHex("010200028000"), newFrequency,
         [&] {
             form.reset();
             w = load<TFormQAM_One>(5, 1);
             showByTreeClick();
         },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done, true},
        {"configuration read", QByteArray::fromHex("010200028000"), newFrequency, [&] { form->ToolButton9->click(); },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done},
        {"configuration write", QByteArray::fromHex("010100088000"), {}, [&] { form->ToolButton10->click(); }, {}, {},
         done},
        {"NIT read", QByteArray::fromHex("010200028007"),
         [&] {
             fake.with([](FakeQamOne::State& s) { s.nitSwitch = 0; });
             nitRoot()->SetStateIndex(plat::csUnchecked);
         },
         [&] { QTest::mouseClick(w->NitEditor->Button1, Qt::LeftButton); },
         [&] { EXPECT_EQ(nitRoot()->StateIndex(), plat::csUnchecked); }, {}, done},
        {"PID table read", QByteArray::fromHex("010200028024"), {},
         [&] { QTest::mouseClick(w->Button4, Qt::LeftButton); }, {}, {}, done},
        // The programs of an earlier read stay until a PAT comes.
        {"program read", QByteArray::fromHex("0101000C8020000A00"), [&] { programsBefore = programs()->Count(); },
         [&] { QTest::mouseClick(w->Button8, Qt::LeftButton); },
         [&] { EXPECT_EQ(programs()->Count(), programsBefore); },
         [&] { EXPECT_EQ(programs()->Count(), 2); }, done},
    };
    // A program read has its own running flag, so the count of outstanding requests alone does not
    // show that a row has ended.
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0 && !w->ProgramReadRunning; });
}

namespace {

// Item 0x04FF as a reply: the frequency in Hz and the rest of the block.
QByteArray qpskReply(quint32 hz) {
    QByteArray data;
    // Five words, high byte first: 500 MHz is 500000000 Hz and goes out as 1D CD 65 00. They take
    // 20 bytes and the zeros below 8, giving the 28 (00 1C) in the header; with the 4 bytes of
    // item and length that makes 32 (00 20).
    for (quint32 v : {hz, quint32(27500), quint32(0), quint32(2), quint32(1)})
        for (int i = 3; i >= 0; --i)
            data += char(v >> (8 * i));
    data += QByteArray(8, char(0));
    return hexBytes("01 03 00 20 04 FF 00 1C") + data + hexBytes("01 08 00 00");
}

class QpskFaults : public devmgrtest::ReplyFaultTest {
protected:
    TForm_QPSK* w = nullptr;
    void answer(quint32 hz) {
        // Rules add up, so the one holding the previous frequency must go before the same request
        // gets a new answer.
        device.rules().clear();
        device.addRule(FakeRule::exact(hexBytes("01 02 00 04 04 FF 00 00"), qpskReply(hz)));
        // Matched by its first two bytes only, so a save is acknowledged whatever values it
        // carries.
        device.addRule(FakeRule::prefix(hexBytes("01 01"), hexBytes("01 08 00 00")));
    }
    void open() {
        form.reset();
        w = load<TForm_QPSK>(5, 2);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && linkIdle(); }));
    }
};

} // namespace

TEST_F(QpskFaults, RepliesThatGoWrongAreFailedExchanges) {
    int mhz = 500;
    // Raises mhz before answering, so the first call serves 501000000 Hz and shown() then expects
    // "501".
    const auto newFrequency = [&] { answer(quint32(++mhz) * 1000000); };
    const auto shown = [&] { return w->Edit3->Text() == QString::number(mhz); };
    // The read needs an answer before the first open(), which waits for the first-show exchange to
    // finish.
    answer(quint32(mhz) * 1000000);
    const QStringList done = {"Read Complete!", "Save Success!", "Operate  Success!"};
    const std::vector<FaultExchange> rows = {
        {"first-show read", hexBytes("01 02 00 04 04 FF 00 00"), newFrequency,
         [&] {
             form.reset();
             w = load<TForm_QPSK>(5, 2);
             showByTreeClick();
         },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done, true},
        {"Read", hexBytes("01 02 00 04 04 FF 00 00"), newFrequency,
         [&] { QTest::mouseClick(w->Button4, Qt::LeftButton); }, [&] { EXPECT_FALSE(shown()); },
         [&] { EXPECT_TRUE(shown()); }, done},
        {"Save", hexBytes("01 01 00 28 04 00"), {}, [&] { QTest::mouseClick(w->Button3, Qt::LeftButton); }, {}, {},
         done},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}
