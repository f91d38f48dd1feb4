// The gigabit gateway's exchanges against replies that go wrong, one row per
// fault: the first-show read, "Get", the channel table's send and the
// gigabit port's save.
#include "FakeRegisterDevice.h"
#include "ReplyFaultRows.h"

#include "devmgr/devices/GatewayPorts.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "platform/MaskEdit.h"

#include <QTest>

using devmgrtest::FaultExchange;

namespace {

// Registers are filled in SetUp, before any window exists, because showing the window is what
// sends the first read. showAnew stops once that read is started, so a row can fault it; open also
// drains it, leaving a settled window for the other exchanges.
class GatewayFaults : public devmgrtest::ReplyFaultTest {
protected:
    devmgrtest::FakeRegisterDevice fake{device};
    TFrom_Net_GateWay* w = nullptr;

    void SetUp() override {
        devmgrtest::ReplyFaultTest::SetUp();
        devmgrtest::SetGatewayPortsAndRows(fake);
        fake.set(0x0300, QByteArray(12, char(1)));
        // Twelve lock bytes, twelve overflow bytes and twelve three-byte rates make the 60.
        fake.set(0x0400, QByteArray(60, char(0)));
    }
    void showAnew() {
        form.reset();
        w = load<TFrom_Net_GateWay>(6, 1);
        showByTreeClick();
    }
    void open() {
        showAnew();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(drain());
    }
};

} // namespace

TEST_F(GatewayFaults, RepliesThatGoWrongAreFailedExchanges) {
    // Each row has the device report another gigabit port MAC.
    int last = 0x10;
    // Each call gives a MAC not used before, the first ending in 11, so a value left from an
    // earlier reply cannot satisfy shown.
    const auto newMac = [&] {
        ++last;
        fake.set(0x0110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E") + char(last));
    };
    const auto shown = [&] {
        // The number is not zero-padded; starting above 0x10 keeps it at two digits.
        return w->Ports->MaskEdit2->Text() == "0A-0B-0C-0D-0E-" + QString::number(last, 16).toUpper();
    };
    const QStringList done = {"Read Complete!", "Save Success!"};
    // A write's length word counts the register, size and data: 0x94 is 4 plus 0x90, twelve rows
    // of twelve bytes. The two writes change nothing on screen, so their display checks stay
    // empty.
    const std::vector<FaultExchange> rows = {
        {"first-show read", QByteArray::fromHex("010200020110"), newMac, [&] { showAnew(); },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done, true},
        {"Get", QByteArray::fromHex("010200020110"), newMac, [&] { QTest::mouseClick(w->GetButton, Qt::LeftButton); },
         [&] { EXPECT_FALSE(shown()); }, [&] { EXPECT_TRUE(shown()); }, done},
        {"channel table send", QByteArray::fromHex("0101009402000090"), {},
         [&] { QTest::mouseClick(w->SendButton, Qt::LeftButton); }, {}, {}, done},
        {"gigabit port save", QByteArray::fromHex("0101000E0110000A"), {},
         [&] { QTest::mouseClick(w->Button2, Qt::LeftButton); }, {}, {}, done},
    };
    // The count can drop below zero when replies arrive that were not counted, so idle is tested
    // with <= 0.
    runFaultRows([&] { open(); }, rows, [&] { return w->OutstandingCount <= 0; });
}
