// The start-up pass visits every device of the tree in turn: whichever way
// the selection is moved at its first, a middle or its last wait, every
// device's section ends as a pass without the move leaves it, and the pass
// ends on the device and with the link it would. The probes' tries report
// their waits without serving the window: a move posted at one is served
// where the pass serves it next.
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/mainwin/ExchangeWalk.h"

namespace exchangewalkstartup {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

class ExchangeWalkStartup : public MainWindowFixture {
protected:
    FakeTcpDevice jay, kay, zed;
};

TEST_F(ExchangeWalkStartup, ThePassEndsAsItWouldWhereverTheSelectionIsMoved) {
    const QByteArray header = hexBytes("01 06 00 00");
    QByteArray qam(23, '\0');
    qam[0] = 1;
    for (FakeTcpDevice* d : {&jay, &kay, &zed}) {
        d->setGreeting(header);
        d->addRule(FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), header + qam));
        d->start();
    }
    writeTree({"F", "\tQAM Modulator", "\t\tJay", "\t\tKay", "\tDVB-T Modulator", "\t\tZed"});
    set("Jay", "IP Address", jay.address());
    set("Kay", "IP Address", kay.address());
    set("Zed", "IP Address", zed.address());
    open();
    frm->link.IdTCPClient.setReadTimeout(300);
    frm->tree.TreeView1->expandAll();
    const QStringList devices{"Jay", "Kay", "Zed"};
    const auto pass = [this] {
        testsupport::ScriptedDialogs dialogs;
        dialogs.allowUnusedAnswers();
        shell().FormShow();
        plat::pumpUntil([&] { return frm->link.DeviceBusy.load() == 0; }, 5000);
    };
    pass();
    const QString ends = frm->tree.SelectedNodeText();
    std::vector<QByteArray> sections;
    for (const QString& d : devices)
        sections.push_back(selectionmoves::SectionBytes(settingsPath(), d));
    const int waits = selectionmoves::CountWaits(frm->link, pass);
    ASSERT_GT(waits, 0);
    const std::vector<int> points = selectionmoves::WaitPoints(waits);
    int rows = 0;
    for (std::size_t point = 0; point < points.size(); ++point) {
        for (const auto& [move, other] : exchangewalk::ExchangeWalkFixture::MovesAt(int(point), int(points.size()))) {
            const QString target = other == 0 ? QStringLiteral("Kay") : QStringLiteral("Zed");
            const std::string what = selectionmoves::Name(move) + " toward " + target.toStdString() + " at wait " +
                                     std::to_string(points[point]) + " of " + std::to_string(waits);
            const selectionmoves::MoveRun run =
                selectionmoves::RunWithMove(frm->link, frm->tree.TreeView1, move, target, points[point], pass, false);
            if (!run.moved)
                continue;
            ++rows;
            for (int i = 0; i < devices.size(); ++i)
                EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), devices[i]), sections[std::size_t(i)])
                    << what << ": " << devices[i].toStdString();
            if (run.duringHold)
                EXPECT_EQ(frm->tree.SelectedNodeText(), ends) << what;
            EXPECT_EQ(frm->link.DeviceBusy.load(), 0) << what;
        }
    }
    EXPECT_GT(rows, 0);
    std::cout << "[ exchanges ] start-up pass: " << waits << " waits, " << rows << " rows" << std::endl;
}

} // namespace exchangewalkstartup
