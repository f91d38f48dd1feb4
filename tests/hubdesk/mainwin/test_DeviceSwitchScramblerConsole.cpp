// The scrambler console's channel pages: two scramblers of its list, A's
// configuration marked with its own addresses, ids and PIDs; after the user
// chose A and then B, which has not answered its configuration read, the
// console shows nothing of A and "apply" sends B nothing of A's.
#include "hubdesk/scrconsole/EquipmentList.h"
#include "tests/hubdesk/scrconsole/ConsoleFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/scrconsole/ScramblerReplies.h"
#include "tests/support/FakeUdpPeer.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

namespace scramblerconsoleswitch {

using testsupport::FakeRule;
using testsupport::FakeUdpPeer;
using testsupport::LoopbackAddress;

// A's configuration: every channel's ECMG at 10.161.c.x, its CA id A1A1000c,
// EMM PID 1A6c; key period 61, rate 41.111 Mbit/s.
QByteArray markedConfig() {
    QByteArray d = configReply();
    const int offsets[4] = {3, 123, 283, 403};
    for (int c = 0; c < 4; ++c) {
        const int at = offsets[c];
        d[at] = char(10);
        d[at + 1] = char(161);
        qToLittleEndian(quint32(0xA1A10000u + c), d.data() + at + 4);
        qToLittleEndian(quint16(0x1A60 + c), d.data() + at + 12);
    }
    qToLittleEndian(quint32(41111), d.data() + 275);
    qToLittleEndian(quint32(61), d.data() + 279);
    return d;
}

class ScramblerConsoleSwitchTest : public ConsoleFixture {
protected:
    FakeUdpPeer a{LoopbackAddress::next(), 2007}, b{LoopbackAddress::next(), 2007};

    void SetUp() override {
        ConsoleFixture::SetUp();
        a.addRule(FakeRule::exact(QByteArray::fromHex("47400300"), markedConfig()));
        a.addRule(FakeRule::exact(QByteArray::fromHex("474007"), QByteArray::fromHex("0040076784")));
        // Alarms: every link up.
        a.addRule(FakeRule::exact(QByteArray::fromHex("4795"), QByteArray::fromHex("009500000000000000")));
        a.start();
        b.start(); // answers nothing
        EquipmentFile list;
        list.entries = {{QStringLiteral("A"), a.address()}, {QStringLiteral("B"), b.address()}};
        ASSERT_TRUE(WriteEquipmentFile(list));
    }
};

TEST_F(ScramblerConsoleSwitchTest, AnotherScramblerShowsNothingOfTheLast) {
    const QStringList marks{"10.161.", "A1A1", "1A6", "41.111"};
    openConsole();

    clickScrambler(0);
    ASSERT_TRUE(plat::pumpUntil([&] { return console->Channels[1].CasId->Text() == "A1A10001" &&
                                             !console->c_rate->Text().isEmpty(); },
                                5000))
        << console->Channels[1].CasId->Text().toStdString() << " rate " << console->c_rate->Text().toStdString();
    console->Timer2Timer(); // every second tick reads the alarms: A's links up
    console->Timer2Timer();
    ASSERT_TRUE(plat::pumpUntil([&] { return console->AdvReflectionImage1->property("linkUp").toBool(); }, 5000));
    EXPECT_FALSE(testsupport::ValuesWith(console, marks).isEmpty());

    clickScrambler(1);
    ASSERT_EQ(console->edtIP->Text(), b.address());
    plat::pumpUntil([] { return false; }, 100); // any late reply of A meanwhile
    EXPECT_EQ(testsupport::ValuesWith(console, marks).join("\n").toStdString(), "");
    EXPECT_EQ(console->c_rate->Text(), "");
    for (const auto& page : console->Channels)
        EXPECT_EQ(page.Tag, 1);
    EXPECT_FALSE(console->AdvReflectionImage1->property("linkUp").toBool());
    EXPECT_FALSE(console->AdvReflectionImage2->property("linkUp").toBool());

    // "apply": nothing of A goes to B.
    b.clearReceived();
    testsupport::ScriptedDialogs boxes;
    QTest::mouseClick(console->AdvGlowButton2, Qt::LeftButton);
    for (const auto& d : b.received())
        for (const QByteArray& mark : {QByteArray::fromHex("0AA1"), QByteArray::fromHex("0100A1A1")})
            EXPECT_FALSE(d.data.contains(mark)) << d.data.toHex().toStdString();
}

} // namespace scramblerconsoleswitch
