// Pages of the scrambling and the IP-output multiplexer against replies that
// go wrong, one row per fault: the scrambling multiplexer's access criteria
// read and saved with the configuration; the IP-output multiplexer's
// management network and gigabit port read and save, its input read and
// search, and its PID pass-through maps read with the configuration.
#include "AllInOneFaults.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "platform/Controls.h"

#include <QTest>

using devmgrtest::FaultExchange;

namespace {

const QStringList kDone = {"Operate  Success!", "Save Success!", "Read Complete!"};

class Scm8PageFaults : public devmgrtest::AllInOneFaults<TFrom_Scm8, 3> {};

} // namespace

TEST_F(Scm8PageFaults, AccessCriteriaRepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another access criterion.
    int ac = 0x10;
    const auto newAc = [&] {
        QByteArray entries(2 * 518, char(0));
        entries[1] = 1, entries[4] = 1, entries[6] = char(++ac);
        mux.SetRegister(0x1032, entries);
    };
    const auto acShown = [&] {
        return w->AcPage.ListView3->Items.Count() == 1 &&
               w->AcPage.ListView3->Items[0]->SubItems[0] == hd::ToHex(ac, 2);
    };
    const std::vector<FaultExchange> rows = {
        {"access criteria read", QByteArray::fromHex("0102000410320000"), newAc, [&] { form->ToolButton9->click(); },
         [&] { EXPECT_FALSE(acShown()); }, [&] { EXPECT_TRUE(acShown()); }, kDone, false, false},
        {"access criteria save", QByteArray::fromHex("01010410103204"), {}, [&] { form->ToolButton10->click(); }, {},
         {}, kDone},
    };
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}

namespace {

using Ipm128PageFaults = devmgrtest::IpOutputMuxFaults;

} // namespace

TEST_F(Ipm128PageFaults, PageRepliesThatGoWrongAreFailedExchanges) {
    // The management network keeps the device's own address (a save follows
    // it); each row has the device report another gateway.
    const QByteArray own = QByteArray::fromHex(hd::IpAddressHex(device.address()).value_or("").toLatin1());
    int gateway = 1;
    const auto newGateway = [&] {
        mux.SetRegister(0xFFF2, own + QByteArray::fromHex("FFFFFF000A0000") + char(++gateway));
    };
    const auto gatewayShown = [&] { return w->IPEdit1->GetIPString() == "10.0.0." + QString::number(gateway); };
    newGateway();
    // Each row has the device report another gigabit address.
    int last = 10;
    const auto newGigabit = [&] {
        mux.SetRegister(0x1040, QByteArray::fromHex("FFFF0000C0A801012000C0A801") + char(++last));
    };
    const auto gigabitShown = [&] { return w->GigabitIP->GetIPString() == "192.168.1." + QString::number(last); };
    newGigabit();
    const std::vector<FaultExchange> rows = {
        {"management read", QByteArray::fromHex("01020002FFF2"), newGateway,
         [&] { clickOnPage(w->TabSheet7, w->Button23); },
         [&] { EXPECT_FALSE(gatewayShown()); }, [&] { EXPECT_TRUE(gatewayShown()); }, kDone},
        {"management save", QByteArray::fromHex("01010010FFF2000C"), {},
         [&] { clickOnPage(w->TabSheet7, w->Button16); },
         {}, {}, kDone},
        {"gigabit port read", QByteArray::fromHex("010200021040"), newGigabit,
         [&] { clickOnPage(w->TabSheet7, w->Button21); },
         [&] { EXPECT_FALSE(gigabitShown()); }, [&] { EXPECT_TRUE(gigabitShown()); }, kDone},
        {"gigabit port save", QByteArray::fromHex("010100121040000E"), {},
         [&] { clickOnPage(w->TabSheet7, w->Button14); },
         {}, {}, kDone},
        {"input read", QByteArray::fromHex("010200051230000100"), {},
         [&] {
             selectInput(0);
             QTest::mouseClick(w->Button1, Qt::LeftButton);
         },
         {}, {}, kDone, false, false},
        {"input search", QByteArray::fromHex("0101000413900000"), {},
         [&] {
             selectInput(0);
             QTest::mouseClick(w->Button2, Qt::LeftButton);
         },
         {}, [&] { EXPECT_FALSE(w->SearchRunning); }, kDone, false, false},
        {"pass-through maps read", QByteArray::fromHex("0102000612A00002"), {}, [&] { form->ToolButton9->click(); },
         {}, {}, kDone, false, false, 2},
    };
    runFaultRows([&] { open(); }, rows, [&] { return idle(); });
}
