// The demodulators' command loops against a device that closes the
// connection while they poll for its answer: the loop ends at once and the
// handler with it, without a box, the button usable again.
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/demod/DemodFixture.h"

#include <algorithm>
#include <functional>

namespace {

// Has no device of its own: the rows need different device classes, so the test builds a device
// and a fake for each.
class DemodCommandsTest : public DemodFixture {};

TEST_F(DemodCommandsTest, ALinkLostMidPollEndsTheCommandWithoutABox) {
    struct Row {
        const char* what;
        int deviceClass;
        const char* kindNode;
        const char* tab;
        QByteArray dropAfter; // the frame (its start) answered, then the link closed
        QByteArray answer;
        // A function and not a pointer, because the row's window and its buttons do not exist yet
        // when the table is built.
        std::function<QAbstractButton*()> button;
        bool confirms; // the button asks Yes/No first
    };
    const Row rows[] = {
        {"four-channel Set", demod::FourChannel, "QPSK Demodulator-4", "TabSheet17",
         hexBytes("01 01 00 0D 05 FF 00 09"), hexBytes("01 01 00 00"),
         [this] { return page4().BitBtn4; }, false},
        {"four-channel Program Info", demod::FourChannel, "QPSK Demodulator-4", "TabSheet17",
         hexBytes("01 02 00 05 05 FF 00 01 05"), hexBytes("01 06 00 00"),
         [this] { return page4().BitBtn29; }, false},
        {"six-channel Set", demod::SixChannel, "QPSK Demodulator-6(6B)", "TabSheet18",
         hexBytes("01 01 00 0D 06 FF 00 09"), hexBytes("01 01 00 00"),
         [this] { return page6().BitBtn34; }, false},
        {"six-channel Search", demod::SixChannel, "QPSK Demodulator-6(6B)", "TabSheet18",
         hexBytes("01 02 00 05 06 FF 00 01 10"), hexBytes("01 06 00 00"),
         [this] { return page6().BitBtn40; }, true},
        {"six-channel Send", demod::SixChannel, "QPSK Demodulator-6(6B)", "TabSheet18", demod::BeginChannelFrame(0),
         hexBytes("01 01 00 00"), [this] { return page6().BitBtn38; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FakeTcpDevice dev;
        FakeDemodulator fake{dev, r.deviceClass};
        fake.SetStatusVersion(2);
        fake.SetVersionCode(26);
        // Takes down any window still open before the new device is opened.
        frm.reset();
        openOnDevice(dev, r.kindNode);
        frm->frame.PageControl1->SetActivePage(frm->frame.Pages.at(r.tab));
        if (r.deviceClass == demod::SixChannel) {
            Demod6Page& p = page6();
            // Of the six-channel rows only Set is on the tuner sheet. Search and Send are on the
            // program sheet, where the root node is clicked first.
            const bool programs = r.button() != p.BitBtn34;
            p.PageControl4->SetActivePage(programs ? p.TabSheet20 : p.TabSheet19);
            if (programs)
                clickTreeNode(p.TreeView261, p.TreeView261->Items.GetFirstNode());
        }
        const QByteArray start = r.dropAfter, answer = r.answer;
        fake.SetScript([start, answer](const QByteArray& f) -> std::optional<testsupport::ComputedReply> {
            if (!f.startsWith(start))
                return std::nullopt;
            // Sends the first reply and then closes the link. The command has its acknowledgement
            // and is polling for the rest when the connection goes.
            return testsupport::ComputedReply{0, {{answer, 0}}, true};
        });
        ScriptedDialogs dialogs;
        if (r.confirms)
            dialogs.answer(plat::MsgResult::Yes);
        QAbstractButton* button = r.button();
        click(button);
        // Search may show its own question and nothing after it; the other commands show no box at
        // all.
        const QStringList want = r.confirms ? QStringList{"If Continue,All Setting will be Clear(Y/N)?"} : QStringList{};
        EXPECT_EQ(dialogs.texts(), want);
        const QList<QByteArray> frames = fake.Frames();
        // Makes sure the command got as far as the frame that loses the link. Without this, a
        // click that did nothing would also pass for lack of a box.
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const QByteArray& f) { return f.startsWith(start); }));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        fake.SetScript(nullptr);
        // The window belongs to the fixture, while dev and fake end with this pass of the loop, so
        // it is closed while they still exist.
        frm.reset();
    }
}

} // namespace
