// The DVB-T modulator's and the QAM modulator 4 in 1's exchanges against
// each way a reply goes wrong (cut and nothing after, cut with the rest
// late, garbled, the link closed mid-reply, no reply): the handler's
// failure path, nothing shown or stored from the broken reply, no success
// text for it, no frame to the other modulator, the window served.
#include "hubdesk/devpages/ModulatorTables.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/devpages/ModulatorFixture.h"
#include "tests/hubdesk/devpages/PageFaults.h"
#include "tests/support/QtPrinters.h"

#include <QAction>

#include <functional>
#include <map>

namespace modulatorfaults {

using fakemod::FakeModulator;
using testsupport::hexBytes;
using testsupport::ReplyFault;
using testsupport::withCrc;
using pagefaults::every;
using pagefaults::restHoldsNextBack;

QByteArray nitOf(int network) {
    using fakemod::descriptor;
    return fakemod::nitSection(network, 0, 0, descriptor(0x40, "Net"),
                               {{1, descriptor(0x44, hexBytes("03 12 00 00 FF F2 05 00 68 75 03"))}});
}

class ModulatorFaultsTest : public pagefaults::FaultRows<ModulatorPagesTest> {
protected:
    struct Exchange : pagefaults::Exchange {
        QStringList shown; // empty: as before the step
        // The step empties the stored input NIT before it asks the device.
        bool inputEmptied = false;
    };
    const QStringList readError{"Read error!"}, sendError{"send Error!"}, finish{"Finish"};
    // A set frame's reply is not examined: a header that came whole goes on
    // to "Finish"; one that did not come within the link's read time-out
    // ends the send on its handler's box, without an alarm row. A late rest
    // holds the device's next replies back beyond that time-out.
    const pagefaults::FaultTexts sendBoxes = {{ReplyFault::Cut, finish},
                                              {ReplyFault::CutRestLate, sendError},
                                              {ReplyFault::Garbled, finish},
                                              {ReplyFault::ClosedMidReply, sendError},
                                              {ReplyFault::NoReply, sendError}};
    // The last frame of a send: taken, whatever became of its completion.
    const pagefaults::FaultTexts lastBoxes = pagefaults::lastFrame(finish, sendError);

    void SetUp() override {
        ModulatorPagesTest::SetUp();
        dvbt.setNitArea(1, fakemod::nitPackets({nitOf(0x00A1)}));
        for (uint8_t a = 1; a <= 4; ++a)
            qam4.setNitArea(a, fakemod::nitPackets({nitOf(0x00B0 + a)}));
    }
    void openOn(const char* device) {
        openAt(device);
        shortenWaits(pagefaults::kAckTries);
    }
    // The settings file without the input NIT's lines.
    static QByteArray withoutInputKeys(const QByteArray& settings) {
        QByteArray out;
        for (const QByteArray& line : settings.split('\n'))
            if (!line.startsWith("in_"))
                out += line + '\n';
        return out;
    }
    // Each row: the device shown as read whole, the user's typing in
    // `typed`, then the step with the first reply to its request broken.
    void runTable(const char* device, FakeModulator& fake, FakeModulator& other, const std::vector<Exchange>& exchanges,
                  const std::function<void()>& typeIn, const std::function<QStringList()>& shown) {
        QStringList before;
        runRows<Exchange>(
            fake.dev, other.dev, exchanges,
            [&](const Exchange&) {
                // The device as the table started: its NIT sent out.
                fake.setNitState(0x00);
                frm->tree.ShownDeviceName.clear();
                clickNode(device);
                ASSERT_EQ(frm->tree.ShownDeviceName, device);
                typeIn();
                before = shown();
            },
            [&](const Exchange& x, ReplyFault, const QByteArray& settings) {
                EXPECT_EQ(shown(), x.shown.isEmpty() ? before : x.shown);
                if (x.inputEmptied) {
                    EXPECT_EQ(withoutInputKeys(readBytes(settingsPath())), withoutInputKeys(settings));
                    EXPECT_EQ(value(device, "in_net_id"), "\\\\\\\\");
                } else {
                    expectSettings(settings);
                }
            });
    }
};

TEST_F(ModulatorFaultsTest, DvbtRepliesThatGoWrongAreFailedExchanges) {
    openOn("T1");
    NitEditors& nit = frm->parts.nit();
    const QByteArray identity = frames::DeviceIdentityRequest();
    const QByteArray state = withCrc("01 02 00 07 0D 01 07");
    const QByteArray firstChunk = withCrc("01 02 00 07 0D 01 13");
    // A read that fails after the parameters came whole keeps what they showed.
    const QStringList afterIdentity{"474000", "2.3", "9"};
    // Every reply is read on the link's read time-out; a set's completion
    // has its own wait.
    const std::vector<Exchange> exchanges = pagefaults::onLinkTimeOut(pagefaults::onLinkTimeOut<Exchange>({
        // "Read Setting" empties the version text before it reads.
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting: identity", identity, [&] { frm->frame.ReadButton->trigger(); }, {}, every(readError)},
             {"500000", "", "9"}}),
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting: NIT output state", state, [&] { frm->frame.ReadButton->trigger(); }, {},
              every(readError)},
             afterIdentity}),
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting: NIT", firstChunk, [&] { frm->frame.ReadButton->trigger(); }, {}, every(readError)},
             afterIdentity}),
        // The replies are read on the link's read time-out: "Read Setting"
        // reports a failed read with its row, the other commands end
        // without one.
        pagefaults::headNotExamined<Exchange>({{"NIT Read", firstChunk, [&] { nit.Treadnit->trigger(); }, {}, {}}, {}}),
        restHoldsNextBack<Exchange>({{"Send Setting: parameters", hexBytes("01 01 00 38 0D"),
                                      [&] { frm->frame.SendButton->trigger(); }, sendBoxes, {}},
                                     {}}),
        {{"Send Setting: NIT output state", state, [&] { frm->frame.SendButton->trigger(); }, every(sendError), {}},
         {}},
        restHoldsNextBack<Exchange>(
            {{"Send Setting: NIT", hexBytes("01 01 04"), [&] { frm->frame.SendButton->trigger(); }, sendBoxes, {}}, {}}),
        // The tick stays as clicked, whatever became of the reply.
        {{"NIT enabled",
          modtables::NitPacketFrame(0x0D, 0x01, 0x07, 0x0001, QByteArray(1, '\0')).left(7),
          [&] { nit.Tenabled->trigger(); },
          {},
          {}},
         {}},
        pagefaults::headNotExamined<Exchange>(
            {{"input NIT Read: lock", frames::DvbtModulatorStatusRequest(), [&] { nit.Treadinnit->trigger(); }, {}, {}},
             {}}),
        // A lock reply that cannot be read ends the read without a word.
        pagefaults::headNotExamined<Exchange>(
            {{"Program Info: lock", frames::DvbtModulatorStatusRequest(), [&] { dvbtPage().Treadpg->click(); }, {}, {}},
             {}}),
    }, pagefaults::LinkTimeOut::Whole), pagefaults::LinkTimeOut::Head,
        {"Send Setting: parameters", "Send Setting: NIT output state", "Send Setting: NIT", "NIT enabled"});
    runTable(
        "T1", dvbt, qam4, exchanges, [&] { dvbtPage().TT8->SetText("500000"); },
        [&] {
            return QStringList{dvbtPage().TT8->Text(), frm->tree.HardwareVersionText,
                               QString::number(nit.tv2->Items.Count())};
        });
}

TEST_F(ModulatorFaultsTest, Qam4RepliesThatGoWrongAreFailedExchanges) {
    openOn("Q4");
    for (uint8_t a = 1; a <= 4; ++a)
        qam4.give(a, 0x05, 0x0010, 0x40, 0, 0, 0, nitOf(0x00C0 + a));
    const auto read = [&] { frm->frame.ReadButton->trigger(); };
    const auto send = [&] { frm->frame.SendButton->trigger(); };
    // The NIT tab's "Input" (0) or "Output" (1) shown for the step; the
    // parameters and "Input" shown again after it, so that a later "Send
    // Setting" sends the parameters alone.
    const auto nitTab = [&](int tab, const std::function<void()>& step) {
        return [&, tab, step] {
            clickTab(qam4Page().PageControl17, 1);
            clickTab(frm->parts.nit().PageControl20, tab);
            step();
            clickTab(frm->parts.nit().PageControl20, 0);
            clickTab(qam4Page().PageControl17, 0);
        };
    };
    const QStringList sent{"700.0", "2.3", "0"};
    // "Read Setting" empties the version text before it reads.
    const QStringList noVersion{"700.000", "", "0"};
    // Every reply is read on the link's read time-out; a set's completion
    // has its own wait.
    const std::vector<Exchange> exchanges = pagefaults::onLinkTimeOut(pagefaults::onLinkTimeOut<Exchange>({
        // "Read Setting" empties the version text before it reads.
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting: output values",
              modreplies::kGetOutput,
              [&] { frm->frame.ReadButton->trigger(); },
              {},
              every(readError)},
             {"700.000", "", "0"}}),
        pagefaults::headNotExamined<Exchange>(
            {{"Read Setting: channels",
              modreplies::kGetChannels,
              [&] { frm->frame.ReadButton->trigger(); },
              {},
              every(readError)},
             {"800.250", "2.3", "0"}}),
        // The send puts the edits in their form first.
        restHoldsNextBack<Exchange>({{"Send Setting: output values", hexBytes("01 01 00 2A 0E"),
                                      [&] { frm->frame.SendButton->trigger(); }, sendBoxes, {}},
                                     sent}),
        {{"Send Setting: channels", hexBytes("01 01 00 45 0E"), [&] { frm->frame.SendButton->trigger(); }, lastBoxes,
          {}},
         sent},
        // A channel reply that cannot be read ends the read without a word.
        pagefaults::headNotExamined<Exchange>(
            {{"Program Info: channels", modreplies::kGetChannels, [&] { qam4Page().ProgramInfoButtons[0]->click(); },
              {}, {}},
             {}}),
        // The output NIT: a channel whose packet area does not come whole
        // keeps its stored NIT, and no channel after a link that stops.
        pagefaults::headNotExamined<Exchange>(
            {{"NIT Read Setting: first half", withCrc("01 02 00 07 0E 01 09"), nitTab(1, read), {}, every(readError)},
             noVersion}),
        pagefaults::headNotExamined<Exchange>(
            {{"NIT Read Setting: second half", withCrc("01 02 00 07 0E 01 0A"), nitTab(1, read), {}, every(readError)},
             noVersion}),
        pagefaults::headNotExamined<Exchange>(
            {{"NIT Read Setting: last channel", withCrc("01 02 00 07 0E 04 0A"), nitTab(1, read), {},
              every(readError)},
             noVersion}),
        // The input NIT: the lamps, then each locked channel's table.
        pagefaults::headNotExamined<Exchange>(
            {{"input NIT Read Setting: lock lamps", modreplies::kGetChannels, nitTab(0, read), {}, every(readError)},
             noVersion,
             true}),
        pagefaults::headNotExamined<Exchange>(
            {{"input NIT Read Setting: table data", withCrc("01 02 00 07 0E 01 06"), nitTab(0, read), {},
              every(readError)},
             noVersion,
             true}),
        // The NIT download: a set frame's reply header is not examined; one
        // that does not come ends the send on its handler's box.
        restHoldsNextBack<Exchange>(
            {{"NIT Send Setting: first half", hexBytes("01 01 03 B5 0E 01 09"), nitTab(1, send), sendBoxes, {}}, {}}),
        restHoldsNextBack<Exchange>(
            {{"NIT Send Setting: closing", hexBytes("01 01 00 15 0E 01 0B"), nitTab(1, send), sendBoxes, {}}, {}}),
        {{"NIT Send Setting: last channel", hexBytes("01 01 00 15 0E 04 0B"), nitTab(1, send), lastBoxes, {}}, {}},
    }, pagefaults::LinkTimeOut::Whole), pagefaults::LinkTimeOut::Head,
        {"Send Setting: output values", "Send Setting: channels", "NIT Send Setting: first half",
         "NIT Send Setting: closing", "NIT Send Setting: last channel"});
    // The keys as the device holds them: a whole read first.
    for (const int tab : {0, 1})
        nitTab(tab, read)();
    ASSERT_TRUE(alarmTexts().isEmpty());
    runTable(
        "Q4", qam4, dvbt, exchanges, [&] { qam4Page().qam4o1->SetText("700.000"); },
        [&] {
            return QStringList{qam4Page().qam4o1->Text(), frm->tree.HardwareVersionText,
                               QString::number(qam4Page().ListView15_22[0]->Items.Count())};
        });
}

} // namespace modulatorfaults
