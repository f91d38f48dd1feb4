// The multiplexer-scrambler's exchanges against replies that go wrong, one
// row per fault: the first-show read, the configuration read, the program
// search, the save with its association and NIT writes, and the
// pass-through lists' get and set.
#include "ReplyFaultRows.h"
#include "ScramblerWindowFixture.h"

#include "devmgr/devices/ScramblerBlocks.h"

#include <QToolButton>

using devmgrtest::FaultExchange;

namespace {

class ScramblerFaults : public devmgrtest::ReplyFaultTestOf<devmgrtest::ScramblerWindowTest> {
protected:
    TForm_JRJ* w = nullptr;
};

} // namespace

TEST_F(ScramblerFaults, RepliesThatGoWrongAreFailedExchanges) {
    const auto request = [](const QString& hex) { return QByteArray::fromHex(hex.toLatin1()); };
    const auto programs = [&](int channel) {
        plat::TTreeNode* group = pmt(w, channel);
        return group ? group->Count() : 0;
    };
    const QStringList done = {"Read Complete!", "Save Success!", "Operate  Success!", "Finish!"};
    QStringList nitBefore;
    const std::vector<FaultExchange> rows = {
        {"first-show read", request(scrambler::GetProgramCommand(0x10, 0)), {},
         [&] {
             form.reset();
             w = load<TForm_JRJ>(4, 1);
             showByTreeClick();
         },
         [&] { EXPECT_EQ(programs(0x10), 0); }, [&] { EXPECT_EQ(programs(0x10), 2); }, done, true, true, 1,
         {"Read Failed!"},
         // The first program never came: at most the other one is shown.
         [&] { EXPECT_LT(programs(0x10), 2); }},
        {"configuration read", request(scrambler::GetProgramCommand(0x10, 0)), {},
         [&] { form->ToolButton9->click(); }, {}, [&] { EXPECT_EQ(programs(0x10), 2); }, done},
        // The output NIT's subtree stays as it was until a whole reply.
        {"output NIT read", request(scrambler::GetNitCommand(scrambler::Output)),
         [&] {
             nitBefore = devmgrtest::SubtreeTexts(w->NitNodeOf(scrambler::Output));
             fake.with([](devmgrtest::FakeScrambler::State& s) { s.nits[2] = devmgrtest::OutputNitArea(); });
         },
         [&] { form->ToolButton9->click(); },
         [&] { EXPECT_EQ(devmgrtest::SubtreeTexts(w->NitNodeOf(scrambler::Output)), nitBefore); },
         [&] { EXPECT_EQ(devmgrtest::SubtreeTexts(w->NitNodeOf(scrambler::Output)), devmgrtest::OutputNitAreaTexts()); },
         done},
        {"program search", request(scrambler::SearchProgramsCommand(0x11)), {},
         [&] {
             w->PageControl1->SetActivePage(w->TabSheets[1]);
             click(w->InPutList, w->ChannelRoot(0x11));
             QTest::mouseClick(w->Button8, Qt::LeftButton);
         },
         [&] { EXPECT_FALSE(w->InPutList->isEnabled()); },
         [&] {
             EXPECT_TRUE(w->InPutList->isEnabled());
             EXPECT_EQ(programs(0x11), 3);
         },
         done, false, true, 1, {"Read Failed!"},
         // The search ended.
         [&] { EXPECT_TRUE(w->InPutList->isEnabled()); }},
        {"save", request(scrambler::StartProgramWriteCommand()), {}, [&] { form->ToolButton10->click(); }, {}, {},
         done},
        // Steps of the save: the first association block, and the NIT.
        {"association write", request("010101F20AFF01EE000A1000"), {}, [&] { form->ToolButton10->click(); }, {}, {},
         done},
        {"NIT write", request("010104070AFF0403000400"), {}, [&] { form->ToolButton10->click(); }, {}, {}, done},
        // The lists of the device's pass-through blocks (the page shows them
        // as read; a broken reply adds no row).
        {"pass-through get", request(scrambler::GetPassThroughCommand(scrambler::Input1)),
         [&] { w->ListView1->Items.Clear(); }, [&] { QTest::mouseClick(w->Button29, Qt::LeftButton); },
         [&] { EXPECT_EQ(w->ListView1->Items.Count(), 0); }, {}, done},
        {"pass-through set", request("010100470AFF0043000510"), {},
         [&] { QTest::mouseClick(w->Button30, Qt::LeftButton); }, {}, {}, done},
    };
    runFaultRows(
        [&] {
            form.reset();
            w = open();
        },
        rows, [&] { return w->OutstandingCount <= 0; });
}
