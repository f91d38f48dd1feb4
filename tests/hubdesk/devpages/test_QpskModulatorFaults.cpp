// The QPSK modulator's exchanges against each way a reply goes wrong (cut
// and nothing after, cut with the rest late, garbled, the link closed
// mid-reply, no reply): the handler's failure path, nothing shown from the
// broken reply, no frame to the device beside it, the window served.
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "platform/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <map>

namespace qpskfaults {

using testsupport::FakeRule;
using testsupport::hexBytes;
using testsupport::ReplyFault;

using pagefaults::kHeader;

// Version 1.85: the block's 32nd byte is the 10M interface (1: input).
QByteArray registers() {
    QByteArray r(32, '\0');
    r[11] = 0x40; // register 0: 64 Hz
    r[14] = 0x6B; // register 1: 27500
    r[15] = 0x6C;
    r[19] = 25;   // register 2: 2.5 dB
    r[23] = 3;    // register 3: "5/6"
    r[27] = 1;    // register 4: "ON"
    r[28] = 1;
    r[29] = char(0x85);
    r[31] = 1;
    return kHeader + r;
}

class QpskModulatorFaultsTest : public pagefaults::PageFaultsFixture {
protected:
    void SetUp() override {
        PageFaultsFixture::SetUp();
        serve({FakeRule::exact(frames::ModulatorRegisterReadRequest(), registers()),
               FakeRule::prefix(hexBytes("01 01"), kHeader)});
        openOn("QPSK Modulator(250-750M)");
    }
    QpskModulatorPage& page() const { return frm->parts.devPages().qpskPage(); }
    QStringList shown() const {
        return {page().qpsk1->Text(), page().qpsk2->Text(), page().qpsk3->Text(), page().qpsk4->Text(),
                page().qpsk5->Text(), page().ComboBoxIO->Text()};
    }
    // The page as the user left it after typing.
    void typed() const {
        page().qpsk1->SetText("300.000000");
        page().qpsk2->SetText("1000");
        page().qpsk3->SetText("1.0");
        page().qpsk4->SetItemIndex(0);
        page().qpsk5->SetItemIndex(1);
        page().ComboBoxIO->SetItemIndex(0);
    }
};

TEST_F(QpskModulatorFaultsTest, RepliesThatGoWrongAreFailedExchanges) {
    const QStringList typedValues{"300.000000", "1000", "1.0", "1/2", "OFF", "Output"};
    const QStringList empty{"", "", "", "", "", ""};
    const QStringList readError{"Read error!"};
    const QByteArray read = frames::ModulatorRegisterReadRequest();
    struct Exchange : pagefaults::Exchange {
        QStringList page; // what the page shows after it
    };
    // The replies are read on the link's read time-out: one that does not
    // come whole raises to the handler, and a garbled version (no number)
    // fails the read the same way. The click ends without a word; "Read
    // Setting" reports the failed read with its row.
    const pagefaults::FaultTexts readFailed = pagefaults::every(readError);
    // A whole reply read without judging it (a header not examined) is the
    // device's answer; one that does not come whole fails the send.
    const pagefaults::FaultTexts sendFailed = pagefaults::notWhole({"send Error!"});
    const std::vector<Exchange> exchanges = pagefaults::onLinkTimeOut<Exchange>({
        // The click reads the version and the interface; the page starts empty.
        pagefaults::headNotExamined<Exchange>({{"tree click",
                                                read,
                                                [&] {
                                                    frm->tree.ShownDeviceName.clear();
                                                    clickNode("D");
                                                },
                                                {},
                                                {}},
                                               empty}),
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting", read, [&] { frm->frame.ReadButton->trigger(); }, {}, readFailed}, typedValues}),
        {{"Send Setting: registers", hexBytes("01 01 00 28"), [&] { frm->frame.SendButton->trigger(); }, sendFailed,
          {}},
         typedValues},
        {{"Send Setting: interface", hexBytes("01 01 00 05 04 1A"), [&] { frm->frame.SendButton->trigger(); },
          sendFailed, {}},
         typedValues},
    }, pagefaults::LinkTimeOut::Whole);
    runPageRows<Exchange>(
        exchanges,
        [&](const Exchange&) {
            // A click whose read failed keeps the device shown, without its version.
            if (frm->tree.HardwareVersionText != "185")
                frm->tree.ShownDeviceName.clear();
            showDevice("185");
            typed();
            dev.clearReceived();
        },
        [&](const Exchange& x, ReplyFault, const QByteArray& settings) {
            expectSettings(settings);
            EXPECT_EQ(shown(), x.page);
            EXPECT_EQ(frm->tree.ShownDeviceName, alarmTexts().isEmpty() ? "D" : "");
        });
}

// The MAC dialog's frame (F1 on the modulator): its reply is read on the
// link's read time-out and judged; one that does not come whole ends the
// handler without a word or a row, a garbled one is "anything else".
// Neither says "succeed!", and what came late is not the head of the next
// Confirm's reply.
TEST_F(QpskModulatorFaultsTest, MacFrameRepliesThatGoWrongAreFailedExchanges) {
    const QByteArray mac = hexBytes("01 01 00 0A 04 14 00 06 0A 1B 2C 3D 4E 5F");
    clickNode("D");
    TForm4* d = nullptr;
    {
        testsupport::ScriptedDialogs password;
        password.answerInput("90619072");
        QTest::keyClick(frm->tree.TreeView1, Qt::Key_F1);
        d = shell().equipmentDialogs().Form4;
    }
    ASSERT_NE(d, nullptr);
    const auto confirm = [&] {
        d->Edit1->selectAll();
        QTest::keyClicks(d->Edit1, "0a-1b-2c-3d-4e-5f");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    };
    // The frame went out whatever became of its reply; the dialog stays.
    const std::vector<pagefaults::Exchange> rows = pagefaults::onLinkTimeOut<pagefaults::Exchange>(
        {{"Confirm", mac.left(6), confirm, {{ReplyFault::Garbled, {"Error!"}}}, {}}}, pagefaults::LinkTimeOut::Whole);
    runPageRows<pagefaults::Exchange>(
        rows, [&](const pagefaults::Exchange&) { dev.clearReceived(); },
        [&](const pagefaults::Exchange&, ReplyFault fault, const QByteArray& settings) {
            expectSettings(settings);
            EXPECT_TRUE(dev.received().startsWith(mac));
            EXPECT_TRUE(d->isVisible());
            // The rest of a reply cut short has come by the next Confirm.
            if (fault == ReplyFault::CutRestLate) {
                const std::size_t head = std::size_t(kHeader.size());
                plat::pumpUntil([&] { return frm->link.IdTCPClient.pullArrived() >= head; }, 5000);
            }
            testsupport::ScriptedDialogs again;
            confirm();
            EXPECT_EQ(again.texts(), QStringList{"succeed!"});
        });
}

} // namespace qpskfaults
