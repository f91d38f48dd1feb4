// Reads whose items come short, window kind by window kind: the read ends
// with "Read Failed!", and the next "Save All" writes back only what the
// device sent whole or the user typed, naming the rest in one box. Whole
// items: "Read Complete!" and the usual frames.
#include "DeviceWindowFixture.h"
#include "FakeChecksummedModulator.h"
#include "FakeCapture.h"
#include "FakeEncoder4.h"
#include "FakeMultiFunMux.h"
#include "FakeQamOne.h"
#include "FakeRegisterDevice.h"
#include "ScramblerWindowFixture.h"

#include "common/IPEdit.h"
#include "devmgr/core/Main.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/Encoder2644in1.h"
#include "devmgr/devices/Encoder_4.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/From_JRJ_unit.h"
#include "devmgr/devices/GatewayPorts.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/devices/Mpeg2All.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/devices/QAM_One.h"
#include "devmgr/devices/QPSK_250_2150.h"
#include "devmgr/devices/QamParamsPage.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/NITForm.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeEncoder.h"
#include "tests/support/SectionDemux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QtEndian>

#include <array>
#include <atomic>
#include <memory>

using testsupport::ScriptedDialogs;

namespace {

// The items of a set frame ("0101", length, items) as id and data.
QList<std::pair<int, QByteArray>> SetItems(const QString& frame) {
    QList<std::pair<int, QByteArray>> items;
    const QByteArray bytes = QByteArray::fromHex(frame.toLatin1());
    int at = 4;
    while (at + 4 <= bytes.size()) {
        const int id = (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]);
        const int n = (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]);
        items.append({id, bytes.mid(at + 4, n)});
        at += 4 + n;
    }
    return items;
}

// The user picks the next item of a list with the keyboard.
void PickNext(QComboBox* combo) {
    combo->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(combo, Qt::Key_Down);
}

// The lines that end a read: the failure text or the window's own.
QStringList ReadEnds(const QStringList& log, const QString& complete) {
    QStringList ends;
    for (const QString& line : log)
        if (line == "Read Failed!" || line == complete)
            ends << line;
    return ends;
}

// The set commands among those the device received.
QStringList SetCommands(const QStringList& commands) {
    QStringList sets;
    for (const QString& command : commands)
        if (command.startsWith("0101"))
            sets << command;
    return sets;
}

QString IdList(const QList<int>& ids) {
    QStringList names;
    for (int id : ids)
        names << hd::ToHex(quint64(id), 4);
    return names.join(", ");
}

// The one box a save shows when it leaves these out (none for none).
QStringList LeftOutBox(const QString& names) {
    return names.isEmpty() ? QStringList{} : QStringList{"Not read whole from the device, left out: " + names};
}

// ---- the four-channel encoder: one item, 0x02FF, of 334 bytes ----

struct Encoder4Row {
    const char* name;
    int sent;            // bytes of the item the device sends
    bool typeLastNumber; // the user types channel 4's program number
    const char* readLog;
    QList<int> written;  // the write ids of the set frames
    QList<int> leftOut;  // named in the box
    // Channels whose tick the user clicks, in order (each click toggles;
    // the switch byte holds a bit per channel).
    QList<int> switchClicks;
};

class Encoder4ShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<Encoder4Row> {
protected:
    static QByteArray Block() {
        QByteArray b(enc4::kDataSize, char(0));
        for (int i = 0; i < b.size(); ++i)
            b[i] = char((i * 7 + 3) & 0x7F);
        b[216] = 1; // SDT not inserted: a value the buttons show
        return b;
    }
    bool idle() {
        return turnUntil(
            [&] { return w->OutstandingCount == -1 && w->CommandQueue.Count() == 0 && channel->ReadyToSend; }, 400);
    }
    std::unique_ptr<testsupport::FakeEncoder4> fake;
    TEncoder_4_Form* w = nullptr;
};

QList<int> Encoder4Ids(std::initializer_list<std::pair<int, int>> ranges) {
    QList<int> ids;
    for (const auto& [first, last] : ranges)
        for (int id = first; id <= last; ++id)
            ids << id;
    return ids;
}

// With 167 bytes: every field up to the second provider name came; the
// second to fourth provider names, SDT, rates, switches, names, TS id and
// program numbers did not.
const QList<int> kEncoder4HalfLeftOut =
    Encoder4Ids({{0x0241, 0x0246}, {0x0248, 0x024B}, {0x0247, 0x0247}, {0x0250, 0x0253}});

INSTANTIATE_TEST_SUITE_P(
    Items, Encoder4ShortReads,
    ::testing::Values(
        Encoder4Row{"Whole", enc4::kDataSize, false, "Read Complete!",
                    Encoder4Ids({{0x0240, 0x0244}, {0x0248, 0x024B}}), {}, {}},
        Encoder4Row{"Half", enc4::kDataSize / 2, false, "Read Failed!", {0x0240}, kEncoder4HalfLeftOut, {}},
        Encoder4Row{"HalfAndATypedNumber", enc4::kDataSize / 2, true, "Read Failed!", {0x0240, 0x0253},
                    kEncoder4HalfLeftOut.mid(0, kEncoder4HalfLeftOut.size() - 1), {}},
        // One channel's switch set: the other channels' bits never came.
        Encoder4Row{"HalfAndOneSwitchSet", enc4::kDataSize / 2, false, "Read Failed!", {0x0240},
                    kEncoder4HalfLeftOut, {1}},
        Encoder4Row{"HalfAndThreeSwitchesSet", enc4::kDataSize / 2, false, "Read Failed!", {0x0240},
                    kEncoder4HalfLeftOut, {0, 0, 1, 3, 3}},
        Encoder4Row{"HalfAndEverySwitchSet", enc4::kDataSize / 2, false, "Read Failed!", {0x0240, 0x0246},
                    Encoder4Ids({{0x0241, 0x0245}, {0x0248, 0x024B}, {0x0247, 0x0247}, {0x0250, 0x0253}}),
                    {0, 0, 1, 2, 2, 3, 3}},
        // Not one field came, or only fields nobody changed: the save sends
        // nothing and says no success.
        Encoder4Row{"Empty", 0, false, "Read Failed!", {},
                    Encoder4Ids({{0x0200, 0x0246}, {0x0248, 0x024B}, {0x0247, 0x0247}, {0x0250, 0x0253}}), {}},
        Encoder4Row{"UnchangedOnly", 60, false, "Read Failed!", {},
                    Encoder4Ids({{0x022A, 0x0246}, {0x0248, 0x024B}, {0x0247, 0x0247}, {0x0250, 0x0253}}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Encoder4ShortReads, ReadAndSaveAll) {
    const Encoder4Row& row = GetParam();
    const QByteArray block = Block();
    fake = std::make_unique<testsupport::FakeEncoder4>(device, block);
    fake->sendOnly(row.sent);
    w = load<TEncoder_4_Form>(1, 1, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(idle());
    EXPECT_EQ(logTexts().mid(logTexts().size() - 2), (QStringList{"Read Programs....", row.readLog}));
    EXPECT_FALSE(logTexts().contains("Read Complete!") && row.sent < enc4::kDataSize);
    // The bytes that came are shown: channel 1's PMT PID (offset 72).
    if (row.sent >= 76)
        EXPECT_EQ(w->Edit2->Text(), enc4::Hex4(qFromBigEndian<quint32>(block.constData() + 72)));

    if (row.typeLastNumber) {
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          fixtures::NodePoint(w->ChanelList, w->ChannelNodes[3]));
        w->Edit1->setFocus(Qt::OtherFocusReason);
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, "9");
        QTest::keyClick(w->Edit1, Qt::Key_Return);
    }
    uint8_t switches = uint8_t(w->EditedBlock.Value(enc4::Switches));
    for (const int c : row.switchClicks) {
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          w->ChanelList->StateImageRect(w->ChannelNodes[size_t(c)]).center());
        switches ^= uint8_t(1 << c);
        EXPECT_EQ(w->EditedBlock.Value(enc4::Switches), switches) << c;
    }
    fake->clearFrames();
    ScriptedDialogs boxes;
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(idle());
    if (row.leftOut.isEmpty())
        EXPECT_EQ(boxes.count(), 0u);
    else
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: " + IdList(row.leftOut)});

    const QStringList frames = fake->frames();
    if (row.written.isEmpty()) {
        EXPECT_TRUE(frames.isEmpty());
        EXPECT_EQ(fake->block(), block);
        EXPECT_FALSE(logTexts().contains("Save Success!"));
        return;
    }
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[2], "0102000202FF");
    QList<int> ids;
    for (const auto& [id, data] : SetItems(frames[0])) {
        ids << id;
        if (id == 0x0253) {
            EXPECT_EQ(hd::BytesToHex(data), "0009");
            continue;
        }
        if (id == 0x0246) {
            EXPECT_EQ(data, QByteArray(1, char(switches)));
            continue;
        }
        // What goes back is what the device sent.
        for (const testsupport::Encoder4Slot& s : testsupport::kEncoder4Slots) {
            if (id < s.firstId || id >= s.firstId + s.count)
                continue;
            const int at = s.offset + s.stride * (id - s.firstId);
            EXPECT_LE(at + s.size, row.sent) << Qt::hex << id;
            EXPECT_EQ(data, block.mid(at, s.size)) << Qt::hex << id;
        }
    }
    EXPECT_EQ(ids, row.written);
    QByteArray kept = block;
    if (row.typeLastNumber)
        kept.replace(329, 2, QByteArray::fromHex("0009"));
    if (row.written.contains(0x0246))
        kept[221] = char(switches);
    EXPECT_EQ(fake->block(), kept);
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// ---- the gigabit gateway: six registers, each written back whole ----

struct GatewayRow {
    const char* name;
    bool half;          // every register comes with half its bytes
    bool tickChannel3;  // the user ticks channel 3
    const char* readLog;
    QList<int> written; // the registers of the set frames, in order
    QList<int> leftOut;
    QList<int> bare = {}; // gets answered by the completion alone
};

class GatewayShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<GatewayRow> {
protected:
    void SetUp() override { TBaseForm::AddressFollowUpWaitMs = 20; }
    void TearDown() override {
        devmgrtest::DeviceWindowTest::TearDown();
        TBaseForm::AddressFollowUpWaitMs = 1000;
    }
    devmgrtest::FakeRegisterDevice fake{device};
    TFrom_Net_GateWay* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Registers, GatewayShortReads,
    ::testing::Values(GatewayRow{"Whole", false, false, "Read Complete!", {0x0110, 0x0200, 0x0300, 0x0100}, {}},
                      GatewayRow{"Half", true, false, "Read Failed!", {}, {0x0110, 0x0200, 0x0300, 0x0100}},
                      // The tick is inside the half that came: the enables the
                      // device did not send still stay out.
                      GatewayRow{"HalfAndATickedChannel", true, true, "Read Failed!", {}, {0x0110, 0x0200, 0x0300, 0x0100}},
                      // The channel table asked for never comes: nothing of
                      // it is the device's, and it stays out.
                      GatewayRow{"ChannelTableBare", false, false, "Read Failed!", {0x0110, 0x0300, 0x0100}, {0x0200},
                                 {0x0200}},
                      GatewayRow{"ChannelTableBareAndATickedChannel", false, true, "Read Failed!",
                                 {0x0110, 0x0300, 0x0100}, {0x0200}, {0x0200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(GatewayShortReads, ReadAndSaveAll) {
    const GatewayRow& row = GetParam();
    QByteArray table;
    for (int n = 1; n <= 12; ++n)
        table += QByteArray::fromHex("EF010101") + char(0x04) + char(0xD0 + n) + QByteArray::fromHex("01005E0101") + char(n);
    QByteArray enables(12, char(0));
    enables[0] = 1, enables[1] = 1, enables[7] = 1;
    const std::map<int, QByteArray> registers = {
        // Its own address: a save of the management port follows it there.
        {0x0100, QByteArray::fromHex(hd::IpAddressHex(device.address()).value_or("").toLatin1() +
                                     "00AABBCCDD01" "C0A80AFE" "FFFFFF00")},
        {0x0110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F")},
        {0x0120, QByteArray::fromHex("01000210")},
        {0x0200, table},
        {0x0300, enables},
        {0x0400, QByteArray(60, char(0))},
    };
    for (const auto& [id, data] : registers)
        fake.set(id, row.half ? data.left(data.size() / 2) : data);
    for (const int id : row.bare)
        fake.answerBare(id);
    openWindow(w, 6, 1, 2);
    EXPECT_TRUE(logTexts().contains(row.readLog));
    if (row.half || !row.bare.isEmpty())
        EXPECT_FALSE(logTexts().contains("Read Complete!"));
    // What came is shown: the gigabit port's address.
    EXPECT_EQ(w->Ports->IPEdit2->IPString(), "192.168.1.100");

    if (row.tickChannel3)
        QTest::mouseClick(dynamic_cast<plat::TCheckBox*>(w->ChannelControl("CheckBox3")), Qt::LeftButton);
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(IdList(row.leftOut)));
    }
    const QStringList frames = fake.frames().mid(before);
    QList<int> written;
    for (const QString& frame : frames) {
        ASSERT_TRUE(frame.startsWith("0101")) << frame.toStdString();
        written << frame.mid(8, 4).toInt(nullptr, 16);
    }
    EXPECT_EQ(written, row.written);
    // The device keeps what it had, but for the user's tick.
    for (const auto& [id, data] : registers) {
        QByteArray kept = row.half ? data.left(data.size() / 2) : data;
        if (id == 0x0300 && row.tickChannel3 && row.written.contains(0x0300)) {
            // The enables the device sent whole go back as sent, but for the tick.
            kept = row.half ? QByteArray::fromHex("010101000000000000000000") : data;
            kept[2] = 1;
        }
        EXPECT_EQ(fake.reg(id).toHex(), kept.toHex()) << Qt::hex << id;
    }
    if (!row.written.isEmpty())
        EXPECT_EQ(logTexts().last(), "Save Success!");
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->Ports->IpChangePending; }, 2000));
}

// ---- typed field by field: a short item goes only once every field it lacked was typed ----

struct GatewayTypedRow {
    const char* name;
    bool typeMissing;  // every field the cut table lacked: channel 6's MAC, channels 7-12
    bool skipLastMac;  // all of them but channel 12's MAC
    bool sent;         // the table goes
};

class GatewayTypedFields : public devmgrtest::DeviceWindowTest,
                           public ::testing::WithParamInterface<GatewayTypedRow> {
protected:
    void SetUp() override { TBaseForm::AddressFollowUpWaitMs = 20; }
    void TearDown() override {
        devmgrtest::DeviceWindowTest::TearDown();
        TBaseForm::AddressFollowUpWaitMs = 1000;
    }
    template <class T>
    T* field(const char* prefix, int n) {
        return dynamic_cast<T*>(w->ChannelControl(QString::fromLatin1(prefix) + QString::number(n)));
    }
    void typeIp(int n, const QStringList& octets) {
        TIPEdit* ip = field<TIPEdit>("IPEdit", n);
        for (int f = 0; f < 4; ++f) {
            ip->Field(f)->setFocus();
            ip->Field(f)->selectAll();
            QTest::keyClicks(ip->Field(f), octets[f]);
        }
    }
    void typeOver(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    devmgrtest::FakeRegisterDevice fake{device};
    TFrom_Net_GateWay* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Table, GatewayTypedFields,
    ::testing::Values(GatewayTypedRow{"OnePortTyped", false, false, false},
                      GatewayTypedRow{"AllButOneMissingFieldTyped", true, true, false},
                      GatewayTypedRow{"EveryMissingFieldTyped", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The channel table comes cut inside channel 6's MAC; channel 1's port is
// typed, then (by row) what never came.
TEST_P(GatewayTypedFields, SaveAll) {
    const GatewayTypedRow& row = GetParam();
    QByteArray table;
    for (int n = 1; n <= 12; ++n)
        table += QByteArray::fromHex("E10100") + char(n) + char(0x03) + char(0xE8 + n) +
                 QByteArray::fromHex("01005E0100") + char(n);
    const QByteArray cut = table.left(70);
    fake.set(0x0100, QByteArray::fromHex(hd::IpAddressHex(device.address()).value_or("").toLatin1() +
                                         "00AABBCCDD01" "C0A80AFE" "FFFFFF00"));
    fake.set(0x0110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F"));
    fake.set(0x0120, QByteArray::fromHex("01000210"));
    fake.set(0x0200, cut);
    fake.set(0x0300, QByteArray(12, char(1)));
    fake.set(0x0400, QByteArray(60, char(0)));
    openWindow(w, 6, 1, 2);
    EXPECT_TRUE(logTexts().contains("Read Failed!"));

    // Inside what came: channel 1's port.
    QByteArray expected = table;
    typeOver(field<plat::TEdit>("Edit", 1), "1002");
    expected[5] = char(0xEA);
    if (row.typeMissing) {
        typeOver(field<plat::TMaskEdit>("Mac", 6), "02005E010106");
        expected.replace(66, 6, QByteArray::fromHex("02005E010106"));
        for (int n = 7; n <= 12; ++n) {
            typeIp(n, {"239", "2", "0", QString::number(n)});
            typeOver(field<plat::TEdit>("Edit", n), QString::number(2000 + n));
            if (n < 12 || !row.skipLastMac)
                typeOver(field<plat::TMaskEdit>("Mac", n), "01005E0200" + hd::ToHex(quint64(n), 2));
            expected.replace(12 * (n - 1), 12,
                             QByteArray::fromHex("EF0200") + char(n) + char((2000 + n) >> 8) + char((2000 + n) & 0xFF) +
                                 QByteArray::fromHex("01005E0200") + char(n));
        }
    }
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.sent ? "" : "0200"));
    }
    QList<int> written;
    for (const QString& frame : fake.frames().mid(before))
        written << frame.mid(8, 4).toInt(nullptr, 16);
    EXPECT_EQ(written.contains(0x0200), row.sent);
    // Sent: what came, but for the typed port, and what was typed; else
    // the device keeps what it had.
    EXPECT_EQ(fake.reg(0x0200).toHex(), row.sent ? expected.toHex() : cut.toHex());
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->Ports->IpChangePending; }, 2000));
}

// The port registers both windows of the gateway ports keep (the gateway
// and the eight-channel QAM): each cut to half, one field typed inside the
// half that came, saved by that window's own save. The item stays out,
// named, and the device keeps its bytes; none of them goes as zeros.
std::map<int, QByteArray> EightChannelQamRegisters(devmgrtest::FakeRegisterDevice& fake, QList<int>& qam);

enum class PortsWindow { Gateway, EightChannelQam };
enum class PortsRegister { Management, Gigabit, ChannelTable };

struct PortsTypedRow {
    PortsWindow window;
    PortsRegister reg;
};

class PortsTypedFields : public devmgrtest::DeviceWindowTest,
                         public ::testing::WithParamInterface<PortsTypedRow> {
protected:
    void SetUp() override { TBaseForm::AddressFollowUpWaitMs = 20; }
    void TearDown() override {
        devmgrtest::DeviceWindowTest::TearDown();
        TBaseForm::AddressFollowUpWaitMs = 1000;
    }
    devmgrtest::FakeRegisterDevice fake{device};
};

std::vector<PortsTypedRow> portsTypedRows() {
    std::vector<PortsTypedRow> rows;
    for (PortsWindow window : {PortsWindow::Gateway, PortsWindow::EightChannelQam})
        for (PortsRegister reg : {PortsRegister::Management, PortsRegister::Gigabit, PortsRegister::ChannelTable})
            rows.push_back({window, reg});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, PortsTypedFields, ::testing::ValuesIn(portsTypedRows()), [](const auto& info) {
    const char* window = info.param.window == PortsWindow::Gateway ? "Gateway" : "EightChannelQam";
    const char* reg = info.param.reg == PortsRegister::Management ? "Management"
                      : info.param.reg == PortsRegister::Gigabit  ? "Gigabit"
                                                                  : "ChannelTable";
    return std::string(window) + reg;
});

TEST_P(PortsTypedFields, OneFieldTypedInsideTheHalfThatCame) {
    const PortsTypedRow& row = GetParam();
    const bool gateway = row.window == PortsWindow::Gateway;
    std::map<int, QByteArray> registers;
    if (gateway) {
        devmgrtest::SetGatewayPortsAndRows(fake);
        for (int id : {0x0100, 0x0110, 0x0120, 0x0200})
            registers[id] = fake.reg(id);
        registers[0x0300] = QByteArray(12, char(1));
        registers[0x0400] = QByteArray(60, char(0));
    } else {
        QList<int> qam;
        registers = EightChannelQamRegisters(fake, qam);
    }
    const int base = gateway ? 0x0100 : 0x1100;
    const int id = row.reg == PortsRegister::Management ? base
                   : row.reg == PortsRegister::Gigabit  ? base + 0x10
                                                        : base + 0x100;
    const QByteArray cut = registers[id].left(registers[id].size() / 2);
    registers[id] = cut;
    for (const auto& [reg, data] : registers)
        fake.set(reg, data);
    TGatewayPorts* ports = nullptr;
    QWidget* save = nullptr;
    std::function<bool()> settle;
    if (gateway) {
        TFrom_Net_GateWay* g = nullptr;
        openWindow(g, 6, 1, 2);
        ports = g->Ports.get();
        save = form->ToolButton10;
        settle = [this, g] { return settleWindow(g, 600); };
    } else {
        TForm_DVB_C8QAM* q = nullptr;
        openWindow(q, 7, 1, 2);
        ASSERT_TRUE(settleWindow(q, 600));
        ports = q->Ports.get();
        settle = [this, q] { return settleWindow(q, 600); };
        save = row.reg == PortsRegister::Management ? static_cast<QWidget*>(q->Button1)
               : row.reg == PortsRegister::Gigabit  ? static_cast<QWidget*>(q->Button2)
                                                    : static_cast<QWidget*>(q->Button3);
        if (row.reg == PortsRegister::ChannelTable) {
            q->PageControl1->SetActivePage(q->TabSheet1);
            q->PageControl2->SetActivePage(q->TabSheet4);
        } else {
            q->PageControl1->SetActivePage(q->TabSheet3);
        }
        plat::processMessages();
    }
    EXPECT_TRUE(logTexts().contains("Read Failed!"));

    // The field at the start of the item: the address the device sent, or
    // channel 1's port, typed as it stands.
    QLineEdit* field = nullptr;
    if (row.reg == PortsRegister::ChannelTable)
        field = ports->Rows[0].Port;
    else
        field = (row.reg == PortsRegister::Management ? ports->ServiceIP : ports->IPEdit2)->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isEnabled());
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, field->text());
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(boxes.texts().contains(LeftOutBox(hd::ToHex(quint64(id), 4)).value(0)))
            << boxes.texts().join('|').toStdString();
    }
    for (const QString& frame : fake.frames().mid(before))
        EXPECT_FALSE(frame.startsWith("0101") && frame.mid(8, 4).toInt(nullptr, 16) == id) << frame.toStdString();
    EXPECT_EQ(fake.reg(id).toHex(), cut.toHex());
    ASSERT_TRUE(plat::pumpUntil([&] { return !ports->IpChangePending; }, 2000));
}

struct ScramblerTypedRow {
    const char* name;
    bool typeMissing;  // CA 1's fields past the cut: EMMG UDP port, EMM PID, descriptor
    bool sent;         // CA 1's set goes
};

class ScramblerTypedFields : public devmgrtest::ScramblerWindowTest,
                             public ::testing::WithParamInterface<ScramblerTypedRow> {};

INSTANTIATE_TEST_SUITE_P(Table, ScramblerTypedFields,
                         ::testing::Values(ScramblerTypedRow{"OnePortTyped", false, false},
                                           ScramblerTypedRow{"EveryMissingFieldTyped", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The CA sets come with half their data (CA 1 up to the EMMG UDP port's
// first byte); CA 1's ECMG port is typed, then (by row) what never came.
TEST_P(ScramblerTypedFields, SaveAll) {
    const ScramblerTypedRow& row = GetParam();
    const QByteArray device1 =
        QByteArray::fromHex("00 01 7F000009 03E8 0001 7A3C9E10 00 07D0 0000 0020 00 00000000000000000000000000000000");
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.caSets[0] = device1;
        s.halved = {0x0008};
    });
    TForm_JRJ* w = open();
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    const TForm_JRJ::TCaPage& ca1 = w->CaPages[0];
    w->PageControl2->SetActivePage(ca1.sheet);
    fixtures::TypeInto(ca1.ecmgPort, "1001");
    QByteArray expected = device1;
    expected.replace(6, 2, QByteArray::fromHex("03E9"));
    if (row.typeMissing) {
        fixtures::TypeInto(ca1.emmgUdpPort, "1500");
        fixtures::TypeInto(ca1.emmPid, "1E01");
        fixtures::TypeInto(ca1.emmDescriptor, "ABCD");
        expected.replace(17, 2, QByteArray::fromHex("05DC"));
        expected.replace(19, 2, QByteArray::fromHex("1E01"));
        expected.replace(21, 3, QByteArray::fromHex("02ABCD"));
    }
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.halved.clear(); });
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.sent ? "0801, 0802, 0803" : "0800, 0801, 0802, 0803"));
    }
    QStringList caSets;
    for (const QString& frame : wire())
        if (frame.startsWith("0101002C0AFF00280007"))
            caSets << frame;
    EXPECT_EQ(caSets.size(), row.sent ? 1 : 0);
    EXPECT_EQ(fake.snapshot().caSets[0].toHex(), (row.sent ? expected : device1).toHex());
}

struct ScramblerCatRow {
    const char* name;
    int cut;         // data bytes the channel settings come with
    int multiplexed; // entries (bit i: entry i + 1) the user multiplexes
    int takenOut;    // of them, the ones the user then takes out again
    bool sent;       // input 1's CAT goes
    int flags;       // its multiplex flags then
};

class ScramblerTypedCat : public devmgrtest::ScramblerWindowTest,
                          public ::testing::WithParamInterface<ScramblerCatRow> {};

// Cut 61: after the fifth entry's output EMM PID, the flags never came;
// cut 71: every EMM PID came, the flags did not; cut 72: the flags' high
// byte (entries 9 and 10) came.
INSTANTIATE_TEST_SUITE_P(
    Table, ScramblerTypedCat,
    ::testing::Values(ScramblerCatRow{"OneEntryTyped", 61, 0x020, 0, false, 0},
                      ScramblerCatRow{"EveryEntryPastTheCutTyped", 61, 0x3E0, 0, false, 0},
                      ScramblerCatRow{"EveryEntryTyped", 61, 0x3FF, 0x001, true, 0x03FE},
                      ScramblerCatRow{"FlagsCutOneEntryTyped", 71, 0x001, 0, false, 0},
                      ScramblerCatRow{"FlagsCutEveryEntryTyped", 71, 0x3FF, 0x002, true, 0x03FD},
                      ScramblerCatRow{"LowFlagsByteCutItsEntriesTyped", 72, 0x0FF, 0x004, true, 0x03FB},
                      ScramblerCatRow{"LowFlagsByteCutOneEntryLeft", 72, 0x07F, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Input 1's channel settings come cut (all ten entries multiplexed on the
// device): the CAT written from them goes only once the user gave every
// entry past the cut its output EMM PID and set every entry whose flag never
// came; then the flags that came stay the device's and only the entries the
// user set change. The input EMM PIDs and the output ones that came go as
// the device sent them.
TEST_P(ScramblerTypedCat, SaveAll) {
    const ScramblerCatRow& row = GetParam();
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        devmgrtest::FakeScrambler::Channel& in1 = s.channels[0];
        for (int i = 0; i < 10; ++i)
            in1.caIds[i] = 0x0B00 + i, in1.inEmm[i] = 0x0101 + i, in1.outEmm[i] = 0x0101 + i;
        in1.catFlags = 0x03FF;
        // The summary's sub-parameter, channel, counts and rate, the CA
        // system ids, then the EMM PIDs and flags as far as the row says.
        s.cutGets[QByteArray::fromHex("000210")] = row.cut;
    });
    TForm_JRJ* w = open();
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.cutGets.clear(); });
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    plat::TTreeNode* cat = devmgrtest::ChildNamed(w->ChannelRoot(0x10), "CAT");
    ASSERT_EQ(cat->Count(), 10);
    const auto menu = [&](plat::TTreeNode* entry, const char* item) {
        ASSERT_TRUE(fixtures::RightClickShown(w->InPutList, entry).contains(item)) << item;
        w->PopupMenu1->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    };
    QString outEmm;
    for (int i = 0; i < 10; ++i) {
        // Output EMM PIDs from data byte 51, two bytes each.
        const bool pidCame = 51 + 2 * i + 2 <= row.cut;
        const bool set = (row.multiplexed >> i) & 1;
        outEmm += hd::ToHex(quint64((pidCame ? 0x0101 : 0x0601) + i), 4);
        if (!set)
            continue;
        plat::TTreeNode* entry = cat->Item(i);
        // What never came shows as not multiplexed.
        menu(entry, "N2");
        if ((row.takenOut >> i) & 1)
            menu(entry, "F1");
        if (pidCame)
            continue;
        click(w->InPutList, entry);
        ASSERT_TRUE(w->Edit59->isEnabled()) << i;
        fixtures::TypeInto(w->Edit59, hd::ToHex(quint64(0x0601 + i), 4));
    }
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.sent ? "" : "0210"));
    }
    QString inEmm;
    for (int i = 0; i < 10; ++i)
        inEmm += hd::ToHex(quint64(0x0101 + i), 4);
    const QStringList cats = wire().filter(QRegularExpression("^010100310AFF002D000110"));
    EXPECT_EQ(cats, row.sent ? QStringList{"010100310AFF002D000110" + inEmm + outEmm + hd::ToHex(quint64(row.flags), 4)}
                             : QStringList{});
    const devmgrtest::FakeScrambler::Channel in1 = fake.snapshot().channels[0];
    EXPECT_EQ(in1.catFlags, row.sent ? row.flags : 0x03FF);
    EXPECT_EQ(in1.outEmm[9], row.sent && row.cut < 71 ? 0x060A : 0x010A);
}

// ---- the MPEG-2 encoder: one item per channel value, and the TS parameters ----

struct EncoderRow {
    const char* name;
    bool half;         // the channel items, output flags and TS parameters come with half their bytes
    bool typeBitRate;  // the user types channel 1's video bit rate
    const char* readLog;
};

class EncoderShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<EncoderRow> {
protected:
    std::unique_ptr<testsupport::FakeEncoder> fake;
};

INSTANTIATE_TEST_SUITE_P(Items, EncoderShortReads,
                         ::testing::Values(EncoderRow{"Whole", false, false, "Read Complete!"},
                                           EncoderRow{"Half", true, false, "Read Failed!"},
                                           EncoderRow{"HalfAndATypedRate", true, true, "Read Failed!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EncoderShortReads, ReadAndSaveAll) {
    const EncoderRow& row = GetParam();
    fake = std::make_unique<testsupport::FakeEncoder>(device, false);
    QList<int> halved;
    for (int k = 0; k < 4; ++k)
        for (int base : {0x0900, 0x0910, 0x0920, 0x0930, 0x0940, 0x0950, 0x0960, 0x0980, 0x0990})
            halved << base + k;
    halved << 0x09AC << 0x09A1 << 0x09A2 << 0x09A3;
    std::map<int, QByteArray> held;
    for (int id : halved) {
        held[id] = fake->param(id);
        if (row.half)
            fake->setParam(id, held[id].left(held[id].size() / 2));
    }
    auto* w = load<TForm_Mpeg2>(1, 6, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(logTexts().contains(row.readLog));
    if (row.half)
        EXPECT_FALSE(logTexts().contains("Read Complete!"));

    if (row.typeBitRate) {
        plat::TTreeNode* node = w->ChannelNodes[0];
        node->MakeVisible();
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(node).center());
        w->activateWindow();
        w->Edit1->setFocus(Qt::OtherFocusReason);
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, "9000");
        QTest::keyClick(w->Edit1, Qt::Key_Return);
    }
    fake->clearFrames();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        QList<int> leftOut = halved;
        if (row.typeBitRate)
            leftOut.removeOne(0x0910);
        if (row.half)
            EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: " + IdList(leftOut)});
        else
            EXPECT_EQ(boxes.count(), 0u);
    }
    // The items of the channel and TS parameter writes: each value the
    // device sent, or the one the user typed; none the device did not send.
    QList<int> sent;
    for (const QString& frame : fake->sets()) {
        for (const auto& [id, data] : SetItems(frame)) {
            if (!halved.contains(id))
                continue;
            sent << id;
            if (id == 0x0910 && row.typeBitRate)
                EXPECT_EQ(hd::BytesToHex(data), "00002328");
            else
                EXPECT_EQ(data, held[id]) << Qt::hex << id;
        }
    }
    if (!row.half) {
        // Every channel's items, the flags with each, and the TS parameters.
        EXPECT_EQ(sent.size(), 4 * 10 + 3);
        for (int id : halved)
            EXPECT_TRUE(sent.contains(id)) << Qt::hex << id;
    } else {
        EXPECT_EQ(sent, row.typeBitRate ? QList<int>{0x0910} : QList<int>{});
    }
    EXPECT_EQ(w->WriteStep, -1);
    EXPECT_TRUE(logTexts().contains("Save Success!"));
}

// ---- the H.264 encoder's picture item: a value a byte ----

struct PictureRow {
    const char* name;
    QList<int> sliders; // moved one step: 0 brightness, 1 contrast, 2 hue
    bool sent;
};

// An encoder window after a short read, and its Save All.
class EncoderTypedTest : public devmgrtest::DeviceWindowTest {
protected:
    std::unique_ptr<testsupport::FakeEncoder> fake;
    // Save All from the toolbar: whether the one box named item `id` left
    // out, and the data of every set of `id` the device received.
    std::pair<bool, QList<QByteArray>> saveAll(int id) {
        fake->clearFrames();
        bool named = false;
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            EXPECT_TRUE(drain());
            named = boxes.texts().join('|').contains(QRegularExpression("left out: .*" + hd::ToHex(quint64(id), 4)));
        }
        QList<QByteArray> sets;
        for (const QString& frame : fake->sets())
            for (const auto& [item, data] : SetItems(frame))
                if (item == id)
                    sets << data;
        return {named, sets};
    }
};

class EncoderTypedPicture : public EncoderTypedTest, public ::testing::WithParamInterface<PictureRow> {};

INSTANTIATE_TEST_SUITE_P(Table, EncoderTypedPicture,
                         ::testing::Values(PictureRow{"ContrastSetInsideWhatCame", {1}, false},
                                           PictureRow{"BrightnessSet", {0}, false},
                                           PictureRow{"BrightnessAndHueSet", {0, 2}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Channel 1's picture item comes with its contrast alone (brightness and hue
// never came): Save All writes it only once the user set both values that
// never came, and then with the contrast the device sent.
TEST_P(EncoderTypedPicture, SaveAll) {
    const PictureRow& row = GetParam();
    fake = std::make_unique<testsupport::FakeEncoder>(device, true);
    const QByteArray held = QByteArray::fromHex("5A6E78");
    fake->setParam(0x0970, held.left(1));
    auto* w = load<TEncoder2644in1Form>(1, 4, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    plat::TTreeNode* node = w->ChannelNodes[0];
    node->MakeVisible();
    QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(node).center());
    // The values that never came show the window's own.
    // The contrast that came shows; the user moves each slider of the row.
    EXPECT_EQ(w->ScrollBars[1]->Position(), 0x5A);
    std::array<int, 3> set{};
    for (const int s : row.sliders) {
        const int before = w->ScrollBars[size_t(s)]->Position();
        w->ScrollBars[size_t(s)]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w->ScrollBars[size_t(s)], Qt::Key_Right);
        set[size_t(s)] = w->ScrollBars[size_t(s)]->Position();
        EXPECT_NE(set[size_t(s)], before) << s;
    }
    const auto [named, pictures] = saveAll(0x0970);
    EXPECT_EQ(named, !row.sent);
    if (!row.sent) {
        EXPECT_EQ(pictures, QList<QByteArray>{});
        return;
    }
    // Contrast as the device sent it; brightness and hue as set.
    QByteArray expected = held.left(1);
    expected += char(set[0]);
    expected += char(set[2]);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].toHex(), expected.toHex());
}

// ---- the encoders' output flags: a bit per channel ----

struct OutputFlagRow {
    const char* name;
    const char* version; // item 0xFFF0: its last byte says how many channels
    QList<int> set;      // channels the user takes out of the output
    QList<int> setBack;  // channels the user takes out and puts back
    bool sent;
};

class EncoderTypedOutputFlags : public EncoderTypedTest, public ::testing::WithParamInterface<OutputFlagRow> {};

INSTANTIATE_TEST_SUITE_P(
    Table, EncoderTypedOutputFlags,
    ::testing::Values(OutputFlagRow{"OneChannelSet", "01010514", {1}, {}, false},
                      OutputFlagRow{"ThreeOfFourSet", "01010514", {0, 2}, {3}, false},
                      OutputFlagRow{"EveryChannelSet", "01010514", {1, 3}, {0, 2}, true},
                      OutputFlagRow{"BothChannelsOfATwoChannelDeviceSet", "01010512", {1}, {0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The output flags come bare (the device sent none of the channels' bits):
// a channel taken out of or put back into the output sets its own bit, and
// Save All writes the flags only once the user set every channel's bit.
TEST_P(EncoderTypedOutputFlags, SaveAll) {
    const OutputFlagRow& row = GetParam();
    fake = std::make_unique<testsupport::FakeEncoder>(device, true);
    fake->setParam(0xFFF0, QByteArray::fromHex(row.version));
    fake->setParam(0x09AC, QByteArray());
    auto* w = load<TEncoder2644in1Form>(1, 4, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    w->PageControl1->SetActivePage(w->TabSheet1);
    uint8_t expected = 0;
    for (int k = 0; k < 4; ++k) {
        const bool out = row.set.contains(k);
        const bool back = row.setBack.contains(k);
        if (!back && (w->ChannelNodes[size_t(k)] == nullptr || !out))
            continue;
        plat::TTreeNode* node = w->ChannelNodes[size_t(k)];
        ASSERT_NE(node, nullptr) << k;
        node->MakeVisible();
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(node).center());
        QTest::mouseClick(w->RadioButton2, Qt::LeftButton);
        EXPECT_EQ(w->ChannelParams[size_t(k)][enc::rec::Carried], 0) << k;
        if (back) {
            QTest::mouseClick(w->RadioButton1, Qt::LeftButton);
            EXPECT_EQ(w->ChannelParams[size_t(k)][enc::rec::Carried], 1) << k;
            expected |= uint8_t(1 << k);
        }
    }
    const auto [named, flags] = saveAll(0x09AC);
    EXPECT_EQ(named, !row.sent);
    if (!row.sent) {
        EXPECT_EQ(flags, QList<QByteArray>{});
        return;
    }
    ASSERT_FALSE(flags.isEmpty());
    for (const QByteArray& data : flags)
        EXPECT_EQ(data.toHex(), QByteArray(1, char(expected)).toHex());
}

// The output flags came whole with bits no channel of the device sets:
// Save All sends those of channels a smaller device lacks as the device
// sent them and bits 4-7 as 0, and a channel taken out of or into the
// output changes its own bit alone.
struct OutputFlagsAsSentRow {
    const char* name;
    bool h264;           // the H.264 four-channel encoder, else the MPEG-2 one
    const char* version; // item 0xFFF0: its last byte says how many channels
    uint8_t held;        // the device's 0x09AC
    int toggled;         // the channel whose radio button the user flips (-1: none)
    uint8_t sent;        // what Save All sends of 0x09AC
};

class EncoderOutputFlagsAsSent : public EncoderTypedTest,
                                 public ::testing::WithParamInterface<OutputFlagsAsSentRow> {};

INSTANTIATE_TEST_SUITE_P(
    Table, EncoderOutputFlagsAsSent,
    ::testing::Values(OutputFlagsAsSentRow{"H264HighBitsUntouched", true, "01010514", 0xA5, -1, 0x05},
                      OutputFlagsAsSentRow{"H264HighBitsChannelTwoIn", true, "01010514", 0xA5, 1, 0x07},
                      OutputFlagsAsSentRow{"H264AllOnesChannelOneOut", true, "01010514", 0xFF, 0, 0x0E},
                      OutputFlagsAsSentRow{"H264TwoChannelsUntouched", true, "01010512", 0xFD, -1, 0x0D},
                      OutputFlagsAsSentRow{"H264TwoChannelsChannelTwoOut", true, "01010512", 0xFE, 1, 0x0C},
                      OutputFlagsAsSentRow{"Mpeg2HighBitsUntouched", false, "02010514", 0x5A, -1, 0x0A},
                      OutputFlagsAsSentRow{"Mpeg2HighBitsChannelFourOut", false, "02010514", 0xF8, 3, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EncoderOutputFlagsAsSent, SaveAll) {
    const OutputFlagsAsSentRow& row = GetParam();
    fake = std::make_unique<testsupport::FakeEncoder>(device, row.h264);
    fake->setParam(0xFFF0, QByteArray::fromHex(row.version));
    fake->setParam(0x09AC, QByteArray(1, char(row.held)));
    TEncoderForm* w = row.h264 ? static_cast<TEncoderForm*>(load<TEncoder2644in1Form>(1, 4, 2))
                               : static_cast<TEncoderForm*>(load<TForm_Mpeg2>(1, 6, 2));
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    ASSERT_TRUE(w->RegisterImage.Whole(0x09AC));
    w->PageControl1->SetActivePage(w->TabSheet1);
    if (row.toggled >= 0) {
        plat::TTreeNode* node = w->ChannelNodes[size_t(row.toggled)];
        ASSERT_NE(node, nullptr);
        node->MakeVisible();
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(node).center());
        const bool carried = (row.held >> row.toggled) & 1;
        QTest::mouseClick(carried ? w->RadioButton2 : w->RadioButton1, Qt::LeftButton);
        EXPECT_EQ(w->ChannelParams[size_t(row.toggled)][enc::rec::Carried], carried ? 0 : 1);
    }
    const auto [named, flags] = saveAll(0x09AC);
    EXPECT_FALSE(named);
    ASSERT_FALSE(flags.isEmpty());
    for (const QByteArray& data : flags)
        EXPECT_EQ(data.toHex(), QByteArray(1, char(row.sent)).toHex());
}

// ---- the MPEG-2 encoder: every write after a short read ----

QList<int> EncoderChannelIds(std::initializer_list<int> channels) {
    QList<int> ids;
    for (int k : channels)
        for (int base : {0x0900, 0x0910, 0x0920, 0x0930, 0x0940, 0x0950, 0x0960, 0x0980, 0x0990})
            ids << base + k;
    return ids;
}

enum class EncoderWrite { SaveAll, SaveAllTwice, ProgramInfo, ParameterSave, ChannelSave };

struct EncoderWriteRow {
    const char* name;
    uint8_t edition;        // the IP output board (0x15 IPTV, 0x05 basic)
    const char* version;    // item 0xFFF0
    QList<int> halved;      // items the device sends short
    int keep;               // bytes each of them keeps (-1: half)
    int typed;              // the user types the basic IP output's port and source MAC (1), and
                            // tries its destination MAC that never came (2)
    EncoderWrite write;
    QList<int> named;       // the one box's items (none: no box)
    QList<int> neverSent;   // items no set frame carries
    QList<int> sent;        // items a set frame carries
    int patPrograms;        // the programs of the uploaded PAT (the channels'); -1: no upload
};

const QList<int> kTsItems = {0x09A1, 0x09A2, 0x09A3};

class EncoderWritesAfterShortReads : public devmgrtest::DeviceWindowTest,
                                     public ::testing::WithParamInterface<EncoderWriteRow> {
protected:
    std::unique_ptr<testsupport::FakeEncoder> fake;
    TForm_Mpeg2* w = nullptr;
    bool untilReadBack() {
        return turnUntil(
            [&] {
                return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                       w->PendingAcks <= 0 && w->WriteStep == -1;
            },
            1500);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Items, EncoderWritesAfterShortReads,
    ::testing::Values(
        EncoderWriteRow{"IptvOutputHalf", 0x15, "02010514", {0x09F2}, -1, 0, EncoderWrite::SaveAll,
                        {0x09F2}, {0x09F2}, {0x0900, 0x09A1}, 4},
        EncoderWriteRow{"BasicOutputShort", 0x05, "02010514", {0x09F0}, 28, 0, EncoderWrite::SaveAll,
                        {0x09F0}, {0x09F0}, {0x0900, 0x09A1}, 4},
        // Typed inside what came: the bytes that never came still stay out.
        EncoderWriteRow{"BasicOutputShortAndATypedPort", 0x05, "02010514", {0x09F0}, 28, 1, EncoderWrite::SaveAll,
                        {0x09F0}, {0x09F0}, {0x0900, 0x09A1}, 4},
        // The destination MAC cannot be typed (its edit is disabled): cut
        // inside it, the item never goes.
        EncoderWriteRow{"BasicOutputShortAndEveryEditableFieldTyped", 0x05, "02010514", {0x09F0}, 28, 2,
                        EncoderWrite::SaveAll, {0x09F0}, {0x09F0}, {0x0900, 0x09A1}, 4},
        // The configuration send's channel commands and the channels' PAT,
        // PMT and SDT entries leave out what did not come whole.
        EncoderWriteRow{"ChannelsHalfProgramInfo", 0x15, "02010514",
                        EncoderChannelIds({0, 1, 2, 3}) + QList<int>{0x09AC}, -1, 0, EncoderWrite::ProgramInfo,
                        EncoderChannelIds({0, 1, 2, 3}) + QList<int>{0x09AC},
                        EncoderChannelIds({0, 1, 2, 3}) + QList<int>{0x09AC}, {}, 0},
        // A page's save with nothing of its own to send still runs the
        // configuration send after it, whose image, carrying the TS id and
        // network id, stays the device's.
        EncoderWriteRow{"TsParametersHalfPageSave", 0x15, "02010514", kTsItems, -1, 0, EncoderWrite::ParameterSave,
                        kTsItems, kTsItems, {}, -1},
        EncoderWriteRow{"ChannelHalfPageSave", 0x15, "02010514", EncoderChannelIds({0}) + QList<int>{0x09AC}, -1, 0,
                        EncoderWrite::ChannelSave, EncoderChannelIds({0}) + QList<int>{0x09AC},
                        EncoderChannelIds({0}) + QList<int>{0x09AC}, {0x0901}, 0},
        // Two channels: the window clears the flags of channels 3 and 4 on
        // its own, which is not the user's change of the flags.
        EncoderWriteRow{"TwoChannelsFlagsHalf", 0x15, "02010512", {0x09AC}, -1, 0, EncoderWrite::SaveAllTwice,
                        {0x09AC}, {0x09AC}, {0x0900, 0x0901}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EncoderWritesAfterShortReads, LeaveOutWhatDidNotComeWhole) {
    const EncoderWriteRow& row = GetParam();
    fake = std::make_unique<testsupport::FakeEncoder>(device, false, row.edition);
    fake->setParam(0xFFF0, QByteArray::fromHex(row.version));
    // A basic board whose source MAC the save accepts.
    fake->setParam(0x09F0, QByteArray::fromHex("C0A80164C0A80102C0A80101FFFFFF00138800AABBCCDDEE01020304050A"));
    for (int id : row.halved) {
        const QByteArray held = fake->param(id);
        fake->setParam(id, held.left(row.keep < 0 ? held.size() / 2 : row.keep));
    }
    w = load<TForm_Mpeg2>(1, 6, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(untilReadBack());
    EXPECT_TRUE(logTexts().contains("Read Failed!"));

    if (row.typed > 0) {
        w->PageControl1->SetActivePage(w->TabSheet5);
        fixtures::TypeInto(w->Edit30, "4000", w->Edit9);
        // The item came short and shows nothing: the source MAC is typed too.
        w->MaskEdit1->setFocus(Qt::OtherFocusReason);
        w->MaskEdit1->home(false);
        QTest::keyClicks(w->MaskEdit1, "0011223344AA");
    }
    if (row.typed > 1) {
        w->MaskEdit2->setFocus(Qt::OtherFocusReason);
        w->MaskEdit2->home(false);
        QTest::keyClicks(w->MaskEdit2, "0011223344BB");
    }
    fake->clearFrames();
    ScriptedDialogs boxes;
    switch (row.write) {
    case EncoderWrite::SaveAll:
    case EncoderWrite::SaveAllTwice:
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
        if (row.write == EncoderWrite::SaveAllTwice) {
            QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
            ASSERT_TRUE(untilReadBack());
        }
        break;
    case EncoderWrite::ProgramInfo:
        w->PageControl1->SetActivePage(w->TabSheet3);
        QTest::mouseClick(w->Button11, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
        break;
    case EncoderWrite::ParameterSave:
        w->PageControl1->SetActivePage(w->TabSheet2);
        QTest::mouseClick(w->Button14, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
        break;
    case EncoderWrite::ChannelSave: {
        w->PageControl1->SetActivePage(w->TabSheet1);
        plat::TTreeNode* node = w->ChannelNodes[0];
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(node).center());
        QTest::mouseClick(w->Button8, Qt::LeftButton);
        ASSERT_TRUE(untilReadBack());
        break;
    }
    }

    // One box, naming each item left out once.
    const QString head = "Not read whole from the device, left out: ";
    QStringList notWhole;
    for (const QString& text : boxes.texts())
        if (text.startsWith(head))
            notWhole << text;
    const int saves = row.write == EncoderWrite::SaveAllTwice ? 2 : 1;
    if (row.named.isEmpty()) {
        EXPECT_TRUE(notWhole.isEmpty()) << notWhole.join('\n').toStdString();
    } else {
        ASSERT_EQ(notWhole.size(), saves) << boxes.texts().join('\n').toStdString();
        const QStringList names = notWhole.first().mid(head.size()).split(", ");
        EXPECT_EQ(names.size(), row.named.size());
        const QStringList expected = IdList(row.named).split(", ");
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
    }

    QList<int> sent;
    bool uploaded = false;
    for (const QString& frame : fake->sets())
        for (const auto& [id, data] : SetItems(frame)) {
            sent << id;
            uploaded |= id == 0x09B0;
        }
    for (int id : row.neverSent)
        EXPECT_FALSE(sent.contains(id)) << Qt::hex << id;
    for (int id : row.sent)
        EXPECT_TRUE(sent.contains(id)) << Qt::hex << id;
    // The configuration send ran; no channel goes into the PAT with values
    // the device did not send.
    if (row.patPrograms < 0) {
        EXPECT_FALSE(uploaded);
        return;
    }
    ASSERT_TRUE(uploaded);
    const QByteArray packets = fake->storedPackets();
    const auto pat =
        fixtures::DecodePat(fixtures::SectionsFromPackets(std::vector<uint8_t>(packets.begin(), packets.end()), 0));
    // A PAT without programs is not sent.
    const int programs = pat ? int(std::count_if(pat->programs.begin(), pat->programs.end(),
                                                 [](const std::pair<int, int>& p) { return p.first != 0; }))
                             : 0;
    EXPECT_EQ(programs, row.patPrograms);
}

// ---- the eight-channel QAM modulator: its QAM and input rows' saves ----

QByteArray Thousandths(int integer, int fraction) {
    return QByteArray(1, char(integer >> 8)) + char(integer) + char(fraction >> 8) + char(fraction);
}

// The registers of a device whose outputs 1-8 carry one stream each, held
// by `fake` beside those of the returned map (what the saves write); `qam`
// gets the registers of the QAM save in the order it writes them.
std::map<int, QByteArray> EightChannelQamRegisters(devmgrtest::FakeRegisterDevice& fake, QList<int>& qam) {
    std::map<int, QByteArray> registers = {
        {0x1120, QByteArray::fromHex("01000210")},
        {0x1100, QByteArray::fromHex("0A000005" "001122334455" "0A000001" "FFFFFF00")},
        {0x1110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F")},
        {0x1300, QByteArray::fromHex("0101000000000000")},
        {0x1400, QByteArray(8, char(0))},
        {0x1500, QByteArray(8, char(0))},
    };
    QByteArray table;
    for (int n = 1; n <= 8; ++n)
        table += QByteArray::fromHex("EF020202") + char(0x10) + char(n) + QByteArray::fromHex("01005E020202");
    registers[0x1200] = table;
    for (int base : {0x0000, 0x0009}) {
        registers[base + 0] = Thousandths(base ? 850 : 800, 0);
        registers[base + 1] = QByteArray(1, char(0x04));
        registers[base + 2] = Thousandths(6, 875);
        registers[base + 3] = QByteArray(1, char(0));
        registers[base + 4] = QByteArray(1, char(0));
        registers[base + 5] = QByteArray(1, char(0x01));
        for (int i = 0; i < 6; ++i)
            qam << base + i;
    }
    for (int low : {0x00, 0x01})
        for (int n = 1; n <= 8; ++n) {
            registers[n << 8 | low] = QByteArray(1, char(low == 0 ? 0 : n % 4));
            qam << (n << 8 | low);
        }
    for (int n = 1; n <= 8; ++n) {
        registers[n << 8 | 0x02] = QByteArray(1, char(0));
        registers[n << 8 | 0x03] = QByteArray(1, char(1));
        registers[n << 8 | 0x04] = Thousandths(38, n);
        registers[n << 8 | 0x05] = Thousandths(38, 100 + n);
        fake.set(n << 8 | 0x08, QByteArray(1, char(0xFF)));
        fake.set(n << 8 | 0x09, devmgrtest::FakeQamOne::nullPackets(5));
        fake.set(n << 8 | 0x0A, devmgrtest::FakeQamOne::nullPackets(5));
        fake.set(n << 8 | 0x0B, QByteArray(12, char(0)));
    }
    return registers;
}

class EightChannelQamShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    devmgrtest::FakeRegisterDevice fake{device};
    TForm_DVB_C8QAM* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Registers, EightChannelQamShortReads, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Half" : "Whole"); });

TEST_P(EightChannelQamShortReads, ReadAndTheSaves) {
    const bool half = GetParam();
    QList<int> qam;
    const std::map<int, QByteArray> registers = EightChannelQamRegisters(fake, qam);
    for (const auto& [id, data] : registers)
        fake.set(id, half ? data.left(data.size() / 2) : data);
    openWindow(w, 7, 1, 2);
    ASSERT_TRUE(settleWindow(w, 600));
    EXPECT_TRUE(logTexts().contains(half ? "Read Failed!" : "Read Complete!"));
    if (half) {
        EXPECT_FALSE(logTexts().contains("Read Complete!"));
    }

    // The QAM save, then the input rows' save.
    struct Save {
        plat::TButton* button;
        QList<int> registers;
        int frames;
    };
    for (const Save& save : {Save{w->Button6, qam, 28}, Save{w->Button3, {0x1200, 0x1300}, 4}}) {
        const qsizetype before = fake.frames().size();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(save.button, Qt::LeftButton);
            ASSERT_TRUE(settleWindow(w, 600));
            if (half)
                EXPECT_EQ(boxes.texts(),
                          QStringList{"Not read whole from the device, left out: " + IdList(save.registers)});
            else
                EXPECT_EQ(boxes.count(), 0u);
        }
        const QStringList frames = fake.frames().mid(before);
        QStringList sets;
        for (const QString& frame : frames)
            if (frame.startsWith("0101"))
                sets << frame;
        EXPECT_EQ(sets.size(), half ? 0 : save.frames - (save.button == w->Button3 ? 2 : 0));
    }
    // The device keeps what it had.
    for (const auto& [id, data] : registers)
        EXPECT_EQ(fake.reg(id).toHex(), (half ? data.left(data.size() / 2) : data).toHex()) << Qt::hex << id;
}

// Some registers whole and some short, or short and set by the user: the
// QAM save writes what came whole or was set and names the rest.
struct QamSaveRow {
    const char* name;
    bool (*cameShort)(int id);
    bool typed; // the first group's start frequency typed, output 2 switched
};

class EightChannelQamSaveRows : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<QamSaveRow> {
protected:
    devmgrtest::FakeRegisterDevice fake{device};
    TForm_DVB_C8QAM* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Registers, EightChannelQamSaveRows,
    ::testing::Values(
        // The second group and the odd outputs short.
        QamSaveRow{"Mixed", [](int id) { return (id >= 0x0009 && id <= 0x000E) || (id >> 8) % 2 == 1; }, false},
        QamSaveRow{"Typed", [](int) { return true; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EightChannelQamSaveRows, TheQamSaveWritesWhatCameWholeOrWasSet) {
    const QamSaveRow& row = GetParam();
    QList<int> qam;
    std::map<int, QByteArray> registers = EightChannelQamRegisters(fake, qam);
    for (auto& [id, data] : registers)
        if (row.cameShort(id))
            data = data.left(data.size() / 2);
    for (const auto& [id, data] : registers)
        fake.set(id, data);
    openWindow(w, 7, 1, 2);
    ASSERT_TRUE(settleWindow(w, 600));
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    EXPECT_FALSE(logTexts().contains("Read Complete!"));

    std::map<int, QByteArray> expected;
    if (row.typed) {
        fixtures::TypeInto(w->Groups[0].Frequency, "810");
        expected[0x0000] = Thousandths(810, 0);
        plat::TComboBox* output2 = w->Outputs[1].Switch;
        output2->setFocus();
        QTest::keyClick(output2, Qt::Key_Down);
        expected[0x0200] = QByteArray(1, char(output2->ItemIndex()));
    }
    QList<int> leftOut, written;
    for (int id : qam) {
        if (row.cameShort(id) && !expected.count(id))
            leftOut << id;
        else
            written << id;
    }
    const qsizetype before = fake.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button6, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w, 600));
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: " + IdList(leftOut)});
    }
    QList<int> sent;
    for (const QString& frame : fake.frames().mid(before))
        if (frame.startsWith("0101"))
            for (const auto& [id, data] : SetItems(frame)) {
                sent << id;
                const QByteArray want = expected.count(id) ? expected[id] : registers[id];
                EXPECT_EQ(data.toHex(), want.toHex()) << Qt::hex << id;
            }
    EXPECT_EQ(sent, written);
}

// ---- the IP-output multiplexer: its management network ----

// An all-in-one multiplexer whose registers come whole or half.
class AllInOneWindowTest : public devmgrtest::DeviceWindowTest {
protected:
    testsupport::FakeAllInOneMux mux{device};
    // The registers of the window's rows the test gave none of come whole
    // (as the window holds them before any read), not as the completion
    // alone.
    bool unsetComeWhole = false;

    // Opened by the tree click; its configuration read done.
    template <class Window>
    Window* open(int model) {
        QByteArray identity(65, char(0));
        identity[1] = 7, identity[2] = char(model);
        mux.SetRegister(0xFFF5, identity);
        auto* w = load<Window>(7, model, 2);
        EXPECT_NE(w, nullptr);
        if (w && unsetComeWhole)
            device.setRegisterDefaults(devmgrtest::RegisterDefaults(*w, 7, model));
        showByTreeClick();
        EXPECT_TRUE(drain());
        return w;
    }

    // The IP output table's own save: the halves of `table` but `leftOut`,
    // which its box names.
    void SaveIpOutputTable(TForm_Ipm128* w, const QByteArray& table, const std::vector<int>& leftOut) {
        w->PageControl1->SetActivePage(w->TabSheet5);
        plat::processMessages();
        mux.ClearLog();
        QStringList named;
        for (const int h : leftOut)
            named << QStringLiteral("1042 (half %1)").arg(h + 1);
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->IpTable.SaveButton, Qt::LeftButton);
            ASSERT_TRUE(drain());
            EXPECT_EQ(boxes.texts(), leftOut.empty() ? QStringList{} : LeftOutBox(named.join(", ")));
        }
        EXPECT_EQ(SetCommands(mux.Commands()), IpTableHalves(table, leftOut));
    }
    // The IP-to-QAM unit opened, its access criteria read with their page's
    // button: the device answers with these 0x1032 items.
    TForm_12_IP_QAM* ReadIpQamCriteria(const QByteArray& items) {
        mux.Respond(0x1032, [items](const QByteArray& frame) {
            return frame.startsWith(QByteArray::fromHex("0102")) ? items : QByteArray();
        });
        auto* w = load<TForm_12_IP_QAM>(7, 2, 2);
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        showByTreeClick();
        EXPECT_TRUE(drain());
        w->PageControl1->SetActivePage(w->TabSheet6);
        plat::processMessages();
        QTest::mouseClick(w->AcPage.Button36, Qt::LeftButton);
        EXPECT_TRUE(drain());
        return w;
    }
    // The set commands of the halves of `table` but `leftOut`.
    static QStringList IpTableHalves(const QByteArray& table, const std::vector<int>& leftOut) {
        QStringList out;
        for (const int h : {0, 1})
            if (std::find(leftOut.begin(), leftOut.end(), h) == leftOut.end())
                out << "0101038610420382000" + QString::number(h) + hd::BytesToHex(table.mid(64 * 14 * h, 64 * 14));
        return out;
    }
};

class AllInOneShortReads : public AllInOneWindowTest, public ::testing::WithParamInterface<bool> {};

std::string HalfOrWhole(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Half" : "Whole";
}

class IpOutputMuxShortReads : public AllInOneShortReads {
protected:
    void SetUp() override {
        TBaseForm::AddressFollowUpWaitMs = 20;
        unsetComeWhole = true;
    }
    void TearDown() override {
        devmgrtest::DeviceWindowTest::TearDown();
        TBaseForm::AddressFollowUpWaitMs = 1000;
    }
};

INSTANTIATE_TEST_SUITE_P(Registers, IpOutputMuxShortReads, ::testing::Bool(), HalfOrWhole);

TEST_P(IpOutputMuxShortReads, ReadAndTheManagementSave) {
    const bool half = GetParam();
    // Its own address, a mask and a gateway.
    const QByteArray network = QByteArray::fromHex(hd::IpAddressHex(device.address()).value_or("").toLatin1() +
                                                   "FFFFFF00" "0A000001");
    mux.SetRegister(0xFFF0, QByteArray::fromHex("0102030405"));
    mux.SetRegister(0xFFF2, half ? network.left(6) : network);
    // The gigabit port: mask, gateway, port and address.
    const QByteArray gigabit = QByteArray::fromHex("FFFF0000" "C0A80101" "2000" "C0A8010A");
    mux.SetRegister(0x1040, half ? gigabit.left(7) : gigabit);
    // No input or output in use: nothing more is read.
    const QByteArray types(8, char(0)), switches(4, char(0));
    mux.SetRegister(0x1350, half ? types.left(4) : types);
    mux.SetRegister(0x1360, half ? switches.left(2) : switches);
    // An empty IP output table, both its halves.
    for (const char h : {0, 1})
        mux.SetRegister(0x1042, QByteArray(1, char(0)) + h, QByteArray(1, char(2)) + h + QByteArray(64 * 14, char(0)));
    auto* w = open<TForm_Ipm128>(4);
    ASSERT_NE(w, nullptr);
    // The configuration read's own line; the output reads it chains log theirs.
    const QStringList done = ReadEnds(logTexts(), "Read Complete!");
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.first(), half ? "Read Failed!" : "Read Complete!");

    // The management group's own Read ends on what the item brought.
    const qsizetype logAt = logTexts().size();
    QTest::mouseClick(w->Button23, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(logTexts().mid(logAt), QStringList{half ? "Read Failed!" : "Operate  Success!"});

    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button16, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(boxes.texts(), half ? QStringList{"Not read whole from the device, left out: FFF2"} : QStringList{});
    }
    QStringList sets;
    for (const QString& command : mux.Commands())
        if (command.startsWith("0101"))
            sets << command;
    EXPECT_EQ(sets, half ? QStringList{} : QStringList{"01010010FFF2000C" + hd::BytesToHex(network)});
    EXPECT_EQ(mux.Register(0xFFF2).toHex(), (half ? network.left(6) : network).toHex());
    ASSERT_TRUE(plat::pumpUntil([&] { return !w->NetworkChangePending; }, 2000));

    // The gigabit port's save: back what came whole, nothing the device
    // did not send.
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button14, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(boxes.texts(), half ? QStringList{"Not read whole from the device, left out: 1040"} : QStringList{});
    }
    sets.clear();
    for (const QString& command : mux.Commands())
        if (command.startsWith("0101"))
            sets << command;
    EXPECT_EQ(sets, half ? QStringList{} : QStringList{"010100121040000E" + hd::BytesToHex(gigabit)});
    EXPECT_EQ(mux.Register(0x1040).toHex(), (half ? gigabit.left(7) : gigabit).toHex());

    // The service page's input types and output switches: the same.
    ASSERT_TRUE(drain());
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(boxes.texts(), LeftOutBox(half ? "1350, 1360" : ""));
    }
    sets.clear();
    for (const QString& command : mux.Commands())
        if (command.startsWith("0101"))
            sets << command;
    const QStringList serviceWrites = {"0101000C13500008" + hd::BytesToHex(types),
                                       "0101000813600004" + hd::BytesToHex(switches)};
    EXPECT_EQ(sets, half ? QStringList{} : serviceWrites);
}

// ---- the IP-output multiplexer: its IP output table ----

TEST_P(IpOutputMuxShortReads, TheIpOutputTable) {
    const bool half = GetParam();
    // Output 1 at 239.1.1.1:3000, switched on; every other slot empty (its
    // channel index and zeros), as the save sends it back.
    QByteArray table;
    for (int s = 0; s < 128; ++s) {
        QByteArray entry(14, char(0));
        entry[0] = char(s);
        if (s == 0)
            entry = QByteArray::fromHex("0001EF01010101005E0101010BB8");
        table += entry;
    }
    for (const char h : {0, 1}) {
        const QByteArray data = QByteArray(1, char(2)) + h + table.mid(64 * 14 * h, 64 * 14);
        // The second half comes short.
        mux.SetRegister(0x1042, QByteArray(1, char(0)) + h, half && h == 1 ? data.left(data.size() / 2) : data);
    }
    // Output 1, switched on, carries no table yet.
    const QByteArray null = QByteArray::fromHex(psi::NullPacketHex().toLatin1());
    mux.SetRegister(0x1043, QByteArray::fromHex("0000"), QByteArray::fromHex("00000000") + null.repeated(7));
    auto* w = open<TForm_Ipm128>(4);
    ASSERT_NE(w, nullptr);
    const QStringList done = ReadEnds(logTexts(), "Read Complete!");
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.first(), half ? "Read Failed!" : "Read Complete!");
    // What came of the table is shown.
    ASSERT_GE(w->IpTable.RzListView1->Items.Count(), 1);
    EXPECT_EQ(w->IpTable.RzListView1->Items[0]->SubItems[0], "239.1.1.1");

    SaveIpOutputTable(w, table, half ? std::vector<int>{1} : std::vector<int>{});
}

// ---- lists whose last item never came: the device's list holds more than
// the window has, so a save of what came would cut it ----

class ListsLeftUnfinished : public AllInOneShortReads {};

INSTANTIATE_TEST_SUITE_P(Lists, ListsLeftUnfinished, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "LastCame" : "LastMissing";
                         });

TEST_P(ListsLeftUnfinished, TheIpOutputTableSavesOnlyOnceItsLastHalfCame) {
    const bool lastCame = GetParam();
    QByteArray table;
    for (int s = 0; s < 128; ++s) {
        QByteArray entry(14, char(0));
        entry[0] = char(s);
        table += entry;
    }
    table.replace(0, 14, QByteArray::fromHex("0001EF01010101005E0101010BB8"));
    // Output 65 in the second half.
    table.replace(64 * 14, 14, QByteArray::fromHex("4001EF01010201005E0101020BB8"));
    for (const char h : {0, 1})
        if (h == 0 || lastCame)
            mux.SetRegister(0x1042, QByteArray(1, char(0)) + h,
                            QByteArray(1, char(2)) + h + table.mid(64 * 14 * h, 64 * 14));
    auto* w = open<TForm_Ipm128>(4);
    ASSERT_NE(w, nullptr);
    SaveIpOutputTable(w, table, lastCame ? std::vector<int>{} : std::vector<int>{1});
}

// A half of the IP output table that never came, or came cut, stays the
// device's in the page's save and in "Save All", named; the other half goes
// with the operator's new row. Nothing of the spoilt half shifts into the
// one that came.
struct IpHalvesRow {
    bool saveAll;
    bool cut;
    int spoilt;
};

class IpOutputTableHalves : public AllInOneWindowTest, public ::testing::WithParamInterface<IpHalvesRow> {};

std::vector<IpHalvesRow> ipHalvesRows() {
    std::vector<IpHalvesRow> rows;
    for (const bool saveAll : {false, true})
        for (const bool cut : {false, true})
            for (const int spoilt : {0, 1})
                rows.push_back({saveAll, cut, spoilt});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Halves, IpOutputTableHalves, ::testing::ValuesIn(ipHalvesRows()), [](const auto& info) {
    const IpHalvesRow& r = info.param;
    return std::string(r.saveAll ? "SaveAll" : "PageSave") + (r.cut ? "Cut" : "NeverCame") + "Half" +
           std::to_string(r.spoilt + 1);
});

TEST_P(IpOutputTableHalves, TheSpoiltHalfStaysTheDevices) {
    const IpHalvesRow& row = GetParam();
    QByteArray table;
    for (int s = 0; s < 128; ++s) {
        QByteArray entry(14, char(0));
        entry[0] = char(s);
        table += entry;
    }
    // Channel 3 in the first half, channel 66 in the second.
    table.replace(2 * 14, 14, QByteArray::fromHex("0201EF01010301005E0101030BB8"));
    table.replace(65 * 14, 14, QByteArray::fromHex("4101E00000070100DE000007EA60"));
    for (const char h : {0, 1}) {
        const QByteArray data = QByteArray(1, char(2)) + h + table.mid(64 * 14 * h, 64 * 14);
        if (h != row.spoilt)
            mux.SetRegister(0x1042, QByteArray(1, char(0)) + h, data);
        else if (row.cut)
            mux.SetRegister(0x1042, QByteArray(1, char(0)) + h, data.left(data.size() / 2));
    }
    auto* w = open<TForm_Ipm128>(4);
    ASSERT_NE(w, nullptr);
    const QStringList done = ReadEnds(logTexts(), "Read Complete!");
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.first(), "Read Failed!");
    // Nothing of a half that never came is shown (what a cut one carried
    // is), and nothing of it moved elsewhere.
    QStringList channels;
    for (int i = 0; i < w->IpTable.RzListView1->Items.Count(); ++i)
        channels << w->IpTable.RzListView1->Items[i]->Caption();
    const QStringList shown = row.cut ? QStringList{"3", "66"} : QStringList{row.spoilt == 0 ? "66" : "3"};
    EXPECT_EQ(channels, shown);

    // The operator adds channel 7 (first half).
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    TIpStreamTable& t = w->IpTable;
    fixtures::TypeInto(t.Edit50, "7");
    t.IPEdit8->SetIPString("10.0.0.7");
    fixtures::TypeInto(t.Edit44, "3000");
    t.MaskEdit3->SetText("00-11-22-33-44-55");
    QTest::mouseClick(t.AddButton, Qt::LeftButton);
    ASSERT_EQ(t.RzListView1->Items.Count(), shown.size() + 1);
    QByteArray sent = table;
    sent.replace(6 * 14, 14, QByteArray::fromHex("06010A0000070011223344550BB8"));

    mux.ClearLog();
    const QString named = QStringLiteral("1042 (half %1)").arg(row.spoilt + 1);
    if (!row.saveAll) {
        SaveIpOutputTable(w, sent, {row.spoilt});
        return;
    }
    QStringList boxes;
    {
        ScriptedDialogs dialogs;
        dialogs.allowUnusedAnswers();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        boxes = dialogs.texts();
    }
    EXPECT_EQ(boxes.filter(named).size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes.filter(QStringLiteral("1042 (half %1)").arg(2 - row.spoilt)).isEmpty())
        << boxes.join(" | ").toStdString();
    EXPECT_EQ(SetCommands(mux.Commands()).filter(QRegularExpression("^0101038610420382")),
              IpTableHalves(sent, {row.spoilt}));
}

TEST_P(ListsLeftUnfinished, TheAccessCriteriaSaveOnlyOnceTheLastEntryCame) {
    const bool lastCame = GetParam();
    // Two entries: AC data AA and BB.
    QByteArray entries;
    for (int k = 0; k < 2; ++k) {
        QByteArray d(516, char(0));
        d[0] = 2, d[1] = char(k), d[2] = 1;
        d[4] = char(0xAA + 0x11 * k);
        entries += testsupport::FakeAllInOneMux::Item(0x1032, d);
    }
    auto* w = ReadIpQamCriteria(lastCame ? entries : entries.left(520));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->AcPage.ListView3->Items.Count(), lastCame ? 2 : 1);

    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->AcPage.Button37, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(boxes.texts(), lastCame ? QStringList{} : QStringList{"Not read whole from the device, left out: 1032"});
    }
    const QStringList sets = SetCommands(mux.Commands());
    if (lastCame)
        EXPECT_EQ(sets, (QStringList{"0101020810320204" + hd::BytesToHex(entries.mid(4, 516)),
                                     "0101020810320204" + hd::BytesToHex(entries.mid(524, 516))}));
    else
        EXPECT_EQ(sets, QStringList{});
}

// The IP-to-QAM unit's access criteria AA (0), BB (1), CC (2), one entry an
// item, one of them never coming: nothing shifts into its place (no entry
// after the gap is taken at an index not its own), and "Save" leaves 0x1032
// out, named, though the operator adds a row: that row sets the entry at
// its index only, which lets the list out only when it was the last one
// missing.
class AccessCriteriaGaps : public AllInOneWindowTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Entries, AccessCriteriaGaps, ::testing::Values(-1, 0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("Whole") : "Entry" + std::to_string(info.param) + "Missing";
                         });

TEST_P(AccessCriteriaGaps, NothingShiftsIntoTheGapAndTheSaveLeavesTheListOut) {
    const int missing = GetParam();
    QByteArray entries;
    for (int k = 0; k < 3; ++k) {
        QByteArray d(516, char(0));
        d[0] = 3, d[1] = char(k), d[2] = 1;
        d[4] = char(0xAA + 0x11 * k);
        if (k != missing)
            entries += testsupport::FakeAllInOneMux::Item(0x1032, d);
    }
    auto* w = ReadIpQamCriteria(entries);
    ASSERT_NE(w, nullptr);
    QStringList rows;
    for (int i = 0; i < w->AcPage.ListView3->Items.Count(); ++i)
        rows << w->AcPage.ListView3->Items[i]->Caption() + " " + w->AcPage.ListView3->Items[i]->SubItems[0];
    const QStringList all{"0 AA", "1 BB", "2 CC"};
    EXPECT_EQ(rows, missing < 0 ? all : all.mid(0, missing));
    EXPECT_FALSE(w->AcPage.RowsRead.CameWhole(missing < 0 ? 3 : missing));
    EXPECT_EQ(w->AcPage.RowsRead.Whole(), missing < 0);

    // The operator adds a row, and saves.
    fixtures::TypeInto(w->AcPage.Edit45, "DD");
    QTest::mouseClick(w->AcPage.Button12, Qt::LeftButton);
    const bool goes = missing < 0 || missing == 2;
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->AcPage.Button37, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(boxes.texts(), goes ? QStringList{} : QStringList{"Not read whole from the device, left out: 1032"});
    }
    const QStringList sets = SetCommands(mux.Commands());
    EXPECT_EQ(sets.size(), missing < 0 ? 4 : goes ? 3 : 0) << sets.join(' ').toStdString();
    if (missing == 2)
        EXPECT_TRUE(sets.value(2).startsWith("010102081032020403020100DD")) << sets.value(2).left(30).toStdString();
}

// ---- the IP-output multiplexer: its IP outputs' places and NITs, the
// routing, the program map and the remap blocks, each followed by the
// configuration write ----

// What the device holds: IP output 1's PAT (program 1) and NIT (network
// 0021), IP output 2 empty, input 1's remap pair 0100 -> 0300 routed with
// the NIT to IP output 1, program 1 of input 1 on IP output 1 and program 2
// on IP output 2.
struct IpOutputDevice {
    QByteArray places0, places1, nit0, routing, programMap, remap;
    IpOutputDevice() {
        const QByteArray null = QByteArray::fromHex(psi::NullPacketHex().toLatin1());
        TPatInfo pat{};
        PsiSet16(pat.program_number, 1);
        PsiSet16(pat.pid, 0x0100);
        places0 = QByteArray::fromHex("00000100") + QByteArray::fromHex(psi::CreatePatHex(&pat, 0, 1, 0x0010).toLatin1());
        places0 = places0.left(4 + 188) + null.repeated(6);
        places1 = QByteArray::fromHex("00010000") + null.repeated(7);
        TNitInfo nit{};
        PsiSet16(nit.network_id, 0x0021);
        nit0 = QByteArray::fromHex("0001") + QByteArray::fromHex(psi::CreateNitHex(&nit, 0, 0x0021).toLatin1()).left(188) +
               null.repeated(5);
        const QByteArray patRoute = QByteArray::fromHex("0000") + QByteArray(16, char(0xFF));
        const QByteArray toOutput1 = QByteArray(15, char(0)) + char(1);
        routing = QByteArray::fromHex("0100") + patRoute + QByteArray::fromHex("0010") + toOutput1 +
                  QByteArray::fromHex("0300") + toOutput1 + patRoute.repeated(67);
        programMap = QByteArray::fromHex("0100000C" "000000010001" "000100020002");
        remap = QByteArray::fromHex("0000" "01000300") + QByteArray(1020, char(0xFF));
    }
};

class IpOutputPieces : public devmgrtest::DeviceWindowTest,
                       public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {
protected:
    testsupport::FakeAllInOneMux mux{device};
    // The inputs' tables the read searches.
    devmgrtest::CaptureFake capture{mux};
};

INSTANTIATE_TEST_SUITE_P(Registers, IpOutputPieces,
                         ::testing::Combine(::testing::Values(0x1043, 0x1047, 0x1045, 0x1046, 0x12A0, 0x1350, 0x1360),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return hd::ToHex(quint64(std::get<0>(info.param)), 4).toStdString() +
                                    (std::get<1>(info.param) ? "Short" : "Whole") +
                                    (std::get<2>(info.param) ? "ThenARowAdded" : "");
                         });

TEST_P(IpOutputPieces, ReadAndTheConfigurationWrite) {
    const auto [id, cut, changed] = GetParam();
    const IpOutputDevice held;
    // Half the item, or for the program map a count past what it carries.
    const auto given = [&](int register_, const QByteArray& data) {
        if (!cut || register_ != id)
            return data;
        return id == 0x1046 ? QByteArray::fromHex("01000012") + data.mid(4) : data.left(data.size() / 2);
    };
    devmgrtest::SetAllInOneInputs(mux, 4, "0100010000000000", "01000000");
    mux.SetRegister(0x1350, given(0x1350, QByteArray::fromHex("0100010000000000")));
    mux.SetRegister(0x1360, given(0x1360, QByteArray::fromHex("01000000")));
    QByteArray rows(898, char(0)), second(898, char(0));
    rows[0] = 2, second[0] = 2, second[1] = 1;
    rows.replace(2, 14, QByteArray::fromHex("0001EF01010101005E0101010BB8"));
    rows.replace(16, 14, QByteArray::fromHex("0101EF01010201005E0101020BB8"));
    mux.SetRegister(0x1042, QByteArray::fromHex("0000"), rows);
    mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
    mux.SetRegister(0x1043, QByteArray::fromHex("0000"), given(0x1043, held.places0));
    mux.SetRegister(0x1043, QByteArray::fromHex("0001"), held.places1);
    mux.SetRegister(0x1047, QByteArray::fromHex("00"), given(0x1047, held.nit0));
    mux.SetRegister(0x1045, given(0x1045, held.routing));
    mux.SetRegister(0x1046, given(0x1046, held.programMap));
    mux.SetRegister(0x12A0, QByteArray::fromHex("0000"), given(0x12A0, held.remap));
    auto* w = load<TForm_Ipm128>(7, 4, 2);
    ASSERT_NE(w, nullptr);
    // The other registers come whole, as a device nobody set holds them.
    device.setRegisterDefaults(devmgrtest::RegisterDefaults(*w, 7, 4));
    showByTreeClick();
    ASSERT_TRUE(drain());
    ASSERT_TRUE(turnUntil([&] { return w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }));
    // The configuration read (the remap blocks) and the outputs' read end
    // by what came.
    const QStringList ends = ReadEnds(logTexts(), "Read Complete!");
    ASSERT_GE(ends.size(), 2);
    // Registers of the configuration read: the read's first stage fails,
    // and every later stage of its chain with it.
    const bool configuration = id == 0x12A0 || id == 0x1350 || id == 0x1360;
    EXPECT_EQ(ends.first(), cut && configuration ? "Read Failed!" : "Read Complete!");
    EXPECT_EQ(ends.last(), cut ? "Read Failed!" : "Read Complete!");
    if (cut && configuration)
        EXPECT_EQ(ReadEnds(logTexts().mid(logTexts().indexOf("Read Output 1 Channel Programs.")), "Read Complete!"),
                  (QStringList{"Read Failed!", "Read Failed!"}))
            << logTexts().join(" | ").toStdString();

    // Nothing of a short item is taken.
    const bool whole = !cut;
    switch (id) {
    case 0x1043:
        EXPECT_EQ(!w->Outputs.OutPatLists[0].empty() && w->Outputs.OutPatLists[0].front(), whole);
        break;
    case 0x1047:
        EXPECT_EQ(w->Outputs.OutNits[0].size(), whole ? 1u : 0u);
        EXPECT_EQ(logTexts().contains("IP 1 Read Complete!"), whole);
        break;
    case 0x1045:
        EXPECT_EQ(w->Outputs.OutPidMap[0].size(), whole ? 1u : 0u);
        break;
    case 0x1046:
        EXPECT_EQ(w->Outputs.ProgramCount(0) + w->Outputs.ProgramCount(1), whole ? 2 : 0);
        break;
    case 0x12A0:
        EXPECT_EQ(w->PidMapReadBack.size(), whole ? 1u : 0u);
        break;
    default:
        // The blocks of the inputs and pairs the item carried came whole.
        EXPECT_EQ(w->PidMapReadBack.size(), 1u);
    }

    if (changed) {
        // The operator adds pass-through 0200 -> 0400 of input 1 to IP
        // output 1: it changes the routing and input 1's remap block, and
        // lets out neither of them that did not come whole.
        w->PageControl1->SetActivePage(w->TabSheet6);
        plat::processMessages();
        for (plat::TComboBox* combo : {w->ComboBox39, w->ComboBox40}) {
            combo->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(combo, Qt::Key_Home);
        }
        fixtures::TypeInto(w->Edit6, "200", w->Edit27);
        fixtures::TypeInto(w->Edit27, "400", w->PIDADD);
        QTest::mouseClick(w->PIDADD, Qt::LeftButton);
        ASSERT_EQ(w->ListView1->Items.Count(), 1);
    }
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_TRUE(settleWindow(w));
        // The routing and the remap blocks go together.
        const QString pids = "12A0 (1/1), 12A0 (1/3), 1045";
        // Without the device's whole input types or switches the remap
        // blocks read may not be all it holds: they and the routing stay.
        const QString names = !cut                       ? QString()
                              : id == 0x1043             ? "1043 (IP 1)"
                              : id == 0x1047             ? "1047 (IP 1)"
                              : id == 0x1046             ? "1046"
                                                         : pids;
        EXPECT_EQ(boxes.texts(), LeftOutBox(names));
    }
    const QStringList sets = SetCommands(mux.Commands());
    const auto frames = [&sets](const QString& head) { return sets.filter(QRegularExpression("^" + head)); };
    const bool pidsGo = !cut || (id != 0x1045 && id != 0x12A0 && id != 0x1350 && id != 0x1360);
    EXPECT_EQ(frames("0101052C104305280000").size(), !cut || id != 0x1043 ? 1 : 0);
    EXPECT_EQ(frames("0101046E1047046A00").size(), !cut || id != 0x1047 ? 1 : 0);
    EXPECT_EQ(frames("010104F2104504EE").size(), pidsGo ? 1 : 0);
    EXPECT_EQ(frames("0101....1046").size(), !cut || id != 0x1046 ? 1 : 0);
    EXPECT_EQ(frames("0101040612A00402").size(), pidsGo ? 2 : 0);
    if (cut || changed)
        return;
    // Read whole, what was read goes back.
    EXPECT_TRUE(frames("0101052C104305280000")[0].startsWith("0101052C10430528" "0000" "0100"));
    EXPECT_TRUE(frames("0101046E1047046A00")[0].startsWith("0101046E1047046A" "0001"));
    EXPECT_EQ(frames("010104F2104504EE"), QStringList{"010104F2104504EE" + hd::BytesToHex(held.routing)});
    EXPECT_EQ(frames("0101....1046"), QStringList{"0101001410460010" + hd::BytesToHex(held.programMap)});
    EXPECT_EQ(frames("0101040612A004020000").value(0), "0101040612A00402" + hd::BytesToHex(held.remap));
}

// ---- the IP-to-QAM unit: its data port, input table, CA sets and access
// criteria, each read and saved with its own buttons ----

struct IpQamExchange {
    const char* name;
    // The register as the device holds it, and what a save of it sends
    // (built from the register's data); no save for a register only shown.
    int id;
    std::function<QByteArray()> data;
    std::function<QStringList(const QByteArray&)> saved;
    std::function<QWidget*(TForm_12_IP_QAM*)> page;
    std::function<QAbstractButton*(TForm_12_IP_QAM*)> read;
    std::function<QAbstractButton*(TForm_12_IP_QAM*)> save;
};

class IpToQamShortReads : public devmgrtest::DeviceWindowTest,
                        public ::testing::WithParamInterface<std::tuple<IpQamExchange, bool>> {
protected:
    testsupport::FakeAllInOneMux mux{device};
};

QByteArray IpQamCaSets() {
    QByteArray data;
    for (int k = 0; k < 4; ++k) {
        QByteArray r(280, char(0));
        r[0] = char(k);
        r[1] = char(k == 0 ? 1 : 0);
        r.replace(2, 4, QByteArray::fromHex("0A000001"));
        r[6] = char(0x13), r[7] = char(0x88 + k);                      // ECMG port 5000 + k
        r.replace(10, 4, QByteArray::fromHex("12340000"));             // SuperCASId
        r[15] = char(0x17), r[16] = char(0x70 + k);                    // EMMG TCP 6000 + k
        r[17] = char(0x1B), r[18] = char(0x58 + k);                    // EMMG UDP 7000 + k
        r[19] = char(0x1E), r[20] = char(0x01 + k);                    // EMM PID
        data += r;
    }
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, IpToQamShortReads,
    ::testing::Combine(
        ::testing::Values(
            IpQamExchange{"DataPort", 0x1001, [] { return QByteArray::fromHex("AC100005FFFF0000AC100001"); },
                          [](const QByteArray& d) { return QStringList{"010100101001000C" + hd::BytesToHex(d)}; },
                          [](TForm_12_IP_QAM* w) { return w->TabSheet1; },
                          [](TForm_12_IP_QAM* w) { return w->Button21; },
                          [](TForm_12_IP_QAM* w) { return w->Button2; }},
            IpQamExchange{"InputTable", 0x1003,
                          [] {
                              QByteArray d;
                              for (int k = 0; k < 64; ++k) {
                                  QByteArray e(13, char(0));
                                  e[0] = char(k);
                                  d += k == 2 ? QByteArray::fromHex("02EF0102030BB801005E010203") : e;
                              }
                              return d;
                          },
                          [](const QByteArray& d) {
                              QByteArray rest;
                              for (int k = 64; k < 128; ++k)
                                  rest += char(k) + QByteArray(12, char(0));
                              return QStringList{"0101034410030340" + hd::BytesToHex(d),
                                                 "0101034410030340" + hd::BytesToHex(rest)};
                          },
                          [](TForm_12_IP_QAM* w) { return w->TabSheet1; },
                          [](TForm_12_IP_QAM* w) { return w->IpTable.ReadButton; },
                          [](TForm_12_IP_QAM* w) { return w->IpTable.SaveButton; }},
            IpQamExchange{"InputStatus", 0x1004, [] { return QByteArray(640, char(1)); }, {},
                          [](TForm_12_IP_QAM* w) { return w->TabSheet1; },
                          [](TForm_12_IP_QAM* w) { return w->IpTable.RefreshButton; }, {}},
            IpQamExchange{"CaSets", 0x1030, IpQamCaSets,
                          [](const QByteArray& d) { return QStringList{"0101046410300460" + hd::BytesToHex(d)}; },
                          [](TForm_12_IP_QAM* w) { return w->TabSheet2; },
                          [](TForm_12_IP_QAM* w) { return w->CaTabs.sets[0].read; },
                          [](TForm_12_IP_QAM* w) { return w->CaTabs.sets[0].save; }},
            IpQamExchange{"CaLinks", 0x1035, [] { return QByteArray::fromHex("0100010100000000"); }, {},
                          [](TForm_12_IP_QAM* w) { return w->TabSheet2; },
                          [](TForm_12_IP_QAM* w) { return w->CaTabs.sets[0].refresh; }, {}},
            IpQamExchange{"AccessCriteria", 0x1032,
                          [] {
                              QByteArray d(516, char(0));
                              d[0] = 1, d[2] = 2, d[3] = 1;
                              d[4] = char(0xAA), d[5] = char(0xBB), d[260] = char(0xCC);
                              return d;
                          },
                          [](const QByteArray& d) { return QStringList{"0101020810320204" + hd::BytesToHex(d)}; },
                          [](TForm_12_IP_QAM* w) { return w->TabSheet6; },
                          [](TForm_12_IP_QAM* w) { return w->AcPage.Button36; },
                          [](TForm_12_IP_QAM* w) { return w->AcPage.Button37; }}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Half" : "Whole");
    });

TEST_P(IpToQamShortReads, ReadThenSave) {
    const auto& [x, half] = GetParam();
    const QByteArray data = x.data();
    mux.SetRegister(x.id, half ? data.left(data.size() / 2) : data);
    // The data port's MAC comes with it, as short or whole.
    if (x.id == 0x1001)
        mux.SetRegister(0x1002, half ? QByteArray::fromHex("001122") : QByteArray::fromHex("001122AABBCC"));
    auto* w = load<TForm_12_IP_QAM>(7, 2, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    w->PageControl1->SetActivePage(x.page(w));
    plat::processMessages();

    const qsizetype logAt = logTexts().size();
    QTest::mouseClick(x.read(w), Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(logTexts().mid(logAt), QStringList{half ? "Read Failed!" : "Operate  Success!"});
    if (!x.save)
        return;

    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(x.save(w), Qt::LeftButton);
        ASSERT_TRUE(drain());
        const QString name = IdList({x.id});
        EXPECT_EQ(boxes.texts(), half ? QStringList{"Not read whole from the device, left out: " + name} : QStringList{});
    }
    EXPECT_EQ(SetCommands(mux.Commands()), half ? QStringList{} : x.saved(data));
    // The device keeps what it had.
    if (half)
        EXPECT_EQ(mux.Register(x.id).toHex(), data.left(data.size() / 2).toHex());
}

// ---- the scrambling multiplexer: its configuration read and write ----

using ScramblingMuxShortReads = AllInOneShortReads;
INSTANTIATE_TEST_SUITE_P(Registers, ScramblingMuxShortReads, ::testing::Bool(), HalfOrWhole);

TEST_P(ScramblingMuxShortReads, ReadAndSaveAll) {
    const bool half = GetParam();
    // Input 1 and output pair 1 on (a device with nothing on is let go),
    // the input's tables, the outputs' tables empty.
    devmgrtest::SetAllInOneInputs(mux, 3, "0100000000000000", "01000000");
    const devmgrtest::CaptureFake capture{mux};
    devmgrtest::HoldScramblingMuxTables(mux);
    // The CA sets with a key period of 20 s; one access criterion.
    const QByteArray ca = IpQamCaSets() + QByteArray::fromHex("0014");
    QByteArray ac(1036, char(0));
    ac[1] = 1, ac[4] = 1, ac[6] = char(0xAB);
    const std::map<int, QByteArray> registers = {{0x1030, ca}, {0x1032, ac}};
    for (const auto& [id, data] : registers)
        mux.SetRegister(id, half ? data.left(data.size() / 2) : data);
    unsetComeWhole = true;
    auto* w = open<TFrom_Scm8>(3);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }, 600));
    const QStringList done = ReadEnds(logTexts(), "Read Parameter Complete!");
    ASSERT_FALSE(done.isEmpty()) << logTexts().join(" | ").toStdString();
    EXPECT_EQ(done.first(), half ? "Read Failed!" : "Read Parameter Complete!");
    // The configuration, the inputs' chain behind it (which ends as the
    // configuration did) and the output tables' stage, whole, by its own.
    EXPECT_EQ(done.count("Read Parameter Complete!"), half ? 1 : 3) << logTexts().join(" | ").toStdString();

    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        form->ToolButton10->click();
        ASSERT_TRUE(drain(2000));
        // Without the CA sets and criteria whole no pair's tables go (what
        // every pair's PMTs and CAT carry).
        const char* pairs = ", Output Channel 1,2, Output Channel 3,4, Output Channel 5,6, Output Channel 7,8";
        EXPECT_EQ(boxes.texts(), LeftOutBox(half ? QString("1030, 1032") + pairs : QString()));
    }
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0; }));
    QStringList sets;
    for (const QString& command : SetCommands(mux.Commands()))
        if (command.mid(8, 4) == "1030" || command.mid(8, 4) == "1032")
            sets << command;
    const QStringList whole = {"0101046610300462" + hd::BytesToHex(ca), "010104101032040C" + hd::BytesToHex(ac)};
    EXPECT_EQ(sets, half ? QStringList{} : whole);
    for (const auto& [id, data] : registers)
        EXPECT_EQ(mux.Register(id).toHex(), (half ? data.left(data.size() / 2) : data).toHex()) << Qt::hex << id;
}

// ---- the multi-function multiplexer: its first read ----

class MultiFunShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    devmgrtest::FakeMultiFunMux mux{device};
};

INSTANTIATE_TEST_SUITE_P(Registers, MultiFunShortReads, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Half" : "Whole"); });

TEST_P(MultiFunShortReads, TheReadEndsByWhatCame) {
    const bool half = GetParam();
    QByteArray status(60, char(0));
    status[52] = 1;
    const std::map<int, QByteArray> registers = {
        {0x1350, QByteArray::fromHex("0201000000000000")},
        {0x1360, QByteArray::fromHex("01000100")},
        {0x1310, status},
    };
    mux.regs.set(0xFFF0, QByteArray::fromHex("020503010000"));
    mux.regs.set(0xFFF5, QByteArray(65, char(0)));
    mux.regs.set(0x1140, QByteArray(1316, char(0xFF)));
    // The tuner inputs' parameters, read after the input kinds.
    for (int n = 0; n < 8; ++n)
        mux.regs.set(0x1000 + n, QByteArray(15, char(0)));
    for (int id = 0x1300; id <= 0x1308; id += 3) {
        mux.regs.set(id, QByteArray::fromHex("3001"));
        mux.regs.set(id + 1, QByteArray::fromHex("00007530"));
        mux.regs.set(id + 2, QByteArray::fromHex("0005"));
    }
    for (const auto& [id, data] : registers)
        mux.regs.set(id, half ? data.left(data.size() / 2) : data);
    auto* w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(settleWindow(w, 600));
    // The configuration read's own line; the program reads it chains log theirs.
    const QStringList log = logTexts();
    const qsizetype reading = log.indexOf("Reading Parameter ...");
    ASSERT_GE(reading, 0);
    QStringList done;
    for (const QString& line : log.mid(reading))
        if (line == "Read Failed!" || line == "Read Complete!")
            done << line;
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.first(), half ? "Read Failed!" : "Read Complete!");
}


// "Send Program Info" of the first output: the selection block carries
// every output's bytes as read and the output's parameters their own
// registers; what came short goes only once the user has set it.
struct MultiFunSendRow {
    const char* name;
    QList<int> cameShort;
    bool typeTsId;    // the TS id typed on the output's root
    bool tickTdt;     // "Insert TDT" clicked
    QList<int> leftOut;
};

class MultiFunSendRows : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<MultiFunSendRow> {
protected:
    devmgrtest::FakeMultiFunMux mux{device};
};

INSTANTIATE_TEST_SUITE_P(
    Registers, MultiFunSendRows,
    ::testing::Values(MultiFunSendRow{"Whole", {}, false, false, {}},
                      MultiFunSendRow{"ShortSelection", {0x1140}, false, false, {0x1140}},
                      // The output's tables carry the TS id: its PSI memory (0x1110) stays too.
                      MultiFunSendRow{"Mixed", {0x1301, 0x1302, 0x1303}, false, false, {0x1301, 0x1302, 0x1110}},
                      // "Insert TDT" is the output's own: the other outputs' bytes did not come.
                      MultiFunSendRow{"Typed", {0x1140, 0x1301, 0x1302}, true, true, {0x1140, 0x1301}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(MultiFunSendRows, SendProgramInfoWritesWhatCameWholeOrWasSet) {
    const MultiFunSendRow& row = GetParam();
    QByteArray status(60, char(0));
    status[52] = 1;
    QByteArray selection(1316, char(0xFF));
    selection[803] = 1, selection[804] = 0, selection[805] = 2; // the second output's TDT, TOT and hours
    std::map<int, QByteArray> registers = {
        {0x1350, QByteArray::fromHex("0100000000000000")},
        {0x1360, QByteArray::fromHex("01010000")},
        {0x1310, status},
        {0x1140, selection},
    };
    for (int o = 0; o < 2; ++o) {
        registers[0x1300 + 3 * o] = QByteArray::fromHex("3001");
        registers[0x1301 + 3 * o] = QByteArray::fromHex("00007530");
        registers[0x1302 + 3 * o] = QByteArray::fromHex("0005");
    }
    for (const auto& [id, data] : registers)
        mux.regs.set(id, row.cameShort.contains(id) ? data.left(data.size() / 2) : data);
    mux.regs.set(0xFFF0, QByteArray::fromHex("020503010000"));
    mux.regs.set(0xFFF5, QByteArray(65, char(0)));
    auto* w = load<TForm_Multi_Fun_MuL>(2, 3, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    // The read chain over the inputs and outputs ends too.
    const auto settled = [&] {
        return turnUntil([&] {
            return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                   !w->ReadingAllInputs && w->OutputReadIndex == -1;
        }, 800);
    };
    ASSERT_TRUE(settled());
    const QStringList log = logTexts();
    const qsizetype reading = log.indexOf("Reading Parameter ...");
    ASSERT_GE(reading, 0);
    const QString first = row.cameShort.isEmpty() ? "Read Complete!" : "Read Failed!";
    const QString other = row.cameShort.isEmpty() ? "Read Failed!" : "Read Complete!";
    const qsizetype done = log.indexOf(first, reading);
    ASSERT_GE(done, 0);
    const qsizetype otherAt = log.indexOf(other, reading);
    EXPECT_TRUE(otherAt < 0 || otherAt > done) << log.mid(reading).join(" | ").toStdString();

    ASSERT_EQ(w->OutputEditors.size(), 2u);
    TTS_TFrom* e = w->OutputEditors[0];
    QTabBar* tabs = w->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    if (row.typeTsId) {
        fixtures::ClickNode(e->TSTreeView, e->RootNode());
        fixtures::TypeInto(e->Edit9, "0123");
        ASSERT_EQ(e->TransportStreamId, 0x0123);
    }
    if (row.tickTdt)
        QTest::mouseClick(e->CheckBox1, Qt::LeftButton, {}, QPoint(5, e->CheckBox1->height() / 2));
    const qsizetype before = mux.regs.frames().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        ASSERT_TRUE(settled());
        // The PID map follows the output's PSI memory: its pairs are the slots' selection.
        const QString map = row.leftOut.contains(0x1110) ? ", 12A0 (Output Channel 1, Input Channel 1)" : "";
        EXPECT_EQ(boxes.texts(), row.leftOut.isEmpty() ? QStringList{}
                                                       : QStringList{"Not read whole from the device, left out: " +
                                                                     IdList(row.leftOut) + map});
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");
    std::map<int, QByteArray> sent;
    for (const QString& frame : mux.regs.frames().mid(before))
        if (frame.startsWith("0101"))
            for (const auto& [id, data] : SetItems(frame))
                if (id == 0x1140 || (id >= 0x1300 && id <= 0x130B))
                    sent[id] = data;
    QList<int> ids;
    for (const auto& [id, data] : sent)
        ids << id;
    QList<int> expected;
    for (int id : {0x1140, 0x1300, 0x1301, 0x1302})
        if (!row.leftOut.contains(id))
            expected << id;
    EXPECT_EQ(ids, expected);
    if (sent.count(0x1140)) {
        // The second output's bytes as the device sent them.
        if (!row.cameShort.contains(0x1140))
            EXPECT_EQ(sent[0x1140].mid(803, 3).toHex(), QByteArray::fromHex("010002").toHex());
        EXPECT_EQ(uint8_t(sent[0x1140][800]), row.tickTdt ? 1 : 0);
    }
    if (sent.count(0x1302))
        EXPECT_EQ(sent[0x1302].toHex(), row.typeTsId ? "0123" : "0005");
    if (sent.count(0x1300))
        EXPECT_EQ(sent[0x1300].toHex(), "3001");
}

// ---- the multiplexer-scrambler: page 1's key period, TS parameters and CA sets ----

struct ScramblerRow {
    const char* name;
    bool half;           // page 1's settings, the channel summaries and pass-through lists come with half their data
    bool typeKeyPeriod;  // the user types a key period
    const char* readLog;
    QStringList leftOut; // named in the box
};

class ScramblerShortReads : public devmgrtest::ScramblerWindowTest,
                            public ::testing::WithParamInterface<ScramblerRow> {};

INSTANTIATE_TEST_SUITE_P(
    Settings, ScramblerShortReads,
    ::testing::Values(ScramblerRow{"Whole", false, false, "Read Complete!", {}},
                      ScramblerRow{"Half", true, false, "Read Failed!",
                                   {"0900", "0700", "0800", "0801", "0802", "0803", "0210", "0211"}},
                      ScramblerRow{"HalfAndATypedKeyPeriod", true, true, "Read Failed!",
                                   {"0700", "0800", "0801", "0802", "0803", "0210", "0211"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ScramblerShortReads, ReadAndSave) {
    const ScramblerRow& row = GetParam();
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        if (row.half)
            s.halved = {0x0007, 0x0008, 0x0009, 0x0002, 0x0006};
    });
    const devmgrtest::FakeScrambler::State before = fake.snapshot();
    TForm_JRJ* w = open();
    EXPECT_TRUE(logTexts().contains(row.readLog));
    if (row.half) {
        EXPECT_FALSE(logTexts().contains("Read Complete!"));
    }
    // What came is shown: the key period and the two ids.
    EXPECT_EQ(w->Edit3->Text(), "10");
    EXPECT_EQ(w->Edit1->Text(), "0001");
    EXPECT_EQ(w->Edit2->Text(), "0002");

    if (row.typeKeyPeriod) {
        w->PageControl1->SetActivePage(w->TabSheets[0]);
        fixtures::TypeInto(w->Edit3, "20");
    }
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.halved.clear(); });
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.leftOut.join(", ")));
    }
    QStringList keyPeriod, tsParameters, caSets, cats;
    for (const QString& frame : wire()) {
        if (frame.startsWith("010100080AFF00020008"))
            keyPeriod << frame;
        else if (frame.startsWith("0101001A0AFF00160006"))
            tsParameters << frame;
        else if (frame.startsWith("0101002C0AFF00280007"))
            caSets << frame;
        else if (frame.mid(16, 4) == "0001")
            cats << frame;
    }
    EXPECT_EQ(keyPeriod.size(), row.half && !row.typeKeyPeriod ? 0 : 1);
    EXPECT_EQ(tsParameters.size(), row.half ? 0 : 1);
    EXPECT_EQ(caSets.size(), row.half ? 0 : 4);
    EXPECT_EQ(cats.size(), row.half ? 0 : 2);
    // The device keeps what it had, but for the user's key period.
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    EXPECT_EQ(after.keyPeriod, row.typeKeyPeriod ? 20 : 10);
    EXPECT_EQ(after.tsId, before.tsId);
    EXPECT_EQ(after.onId, before.onId);
    EXPECT_EQ(after.outputRate, before.outputRate);
    for (int ca = 0; ca < 4; ++ca)
        EXPECT_EQ(after.caSets[ca].toHex(), before.caSets[ca].toHex()) << ca;
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(after.channels[ch].inEmm, before.channels[ch].inEmm) << ch;
        EXPECT_EQ(after.channels[ch].outEmm, before.channels[ch].outEmm) << ch;
    }
    // The rest of the write goes and ends as it does.
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // The pass-through lists' set: each list that came whole.
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button30, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.half ? "0610, 0611" : ""));
    }
    EXPECT_EQ(wire().size(), row.half ? 0 : 2);
}

// ---- the multiplexer-scrambler: the access-criteria list ----

struct ScramblerAcRow {
    const char* name;
    bool half;        // the criteria come with half their data
    bool userDeletes; // the user deletes the first row
};

// The device answers whole from here; "Save All" shows the box naming
// `leftOut` (none for none). `before`: the device's state before the save.
class ScramblerSaveTest : public devmgrtest::ScramblerWindowTest {
protected:
    void saveAll(TForm_JRJ* w, const QString& leftOut, devmgrtest::FakeScrambler::State& before) {
        fake.with([](devmgrtest::FakeScrambler::State& s) { s.halved.clear(); });
        before = fake.snapshot();
        device.clearReceived();
        ScriptedDialogs boxes;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts(), LeftOutBox(leftOut));
    }
};

class ScramblerShortAcInfos : public ScramblerSaveTest, public ::testing::WithParamInterface<ScramblerAcRow> {};

INSTANTIATE_TEST_SUITE_P(AccessCriteria, ScramblerShortAcInfos,
                         ::testing::Values(ScramblerAcRow{"Whole", false, false}, ScramblerAcRow{"Half", true, false},
                                           ScramblerAcRow{"HalfAndARowDeleted", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save clears the device's list before it sends the rows: a list with a
// row that came short goes only once the user set each row that did.
TEST_P(ScramblerShortAcInfos, ReadAndSave) {
    const ScramblerAcRow& row = GetParam();
    const auto ac = [](int index, const QByteArray& data) {
        return QByteArray(1, char(index)) + char(data.size()) + char(0) + data.leftJustified(255, '\0') +
               QByteArray(16, '\0');
    };
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.acInfos = {ac(3, QByteArray::fromHex("A1B2")), ac(7, QByteArray::fromHex("01"))};
        if (row.half)
            s.halved = {0x000A};
    });
    TForm_JRJ* w = open();
    EXPECT_EQ(logTexts().contains("Read Failed!"), row.half);
    EXPECT_EQ(logTexts().contains("Read Complete!"), !row.half);
    if (row.userDeletes) {
        w->PageControl1->SetActivePage(w->TabSheets[3]);
        devmgrtest::ClickRow(w->ListView3, 0);
        QTest::mouseClick(w->Button6, Qt::LeftButton);
    }
    devmgrtest::FakeScrambler::State before;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, row.half ? "0A00" : "", before));
    QStringList acFrames;
    for (const QString& frame : wire())
        if (frame.startsWith("010100060AFF0002000B") || frame.startsWith("010101180AFF01140009"))
            acFrames << frame.left(26);
    const QStringList all{"010100060AFF0002000B", "010101180AFF01140009030200", "010101180AFF01140009070100"};
    // A deleted row that came short does not make up for the other that
    // came short: the device keeps its list.
    if (!row.half)
        EXPECT_EQ(acFrames, row.userDeletes ? QStringList({all[0], all[2]}) : all);
    else
        EXPECT_TRUE(acFrames.isEmpty()) << acFrames.join(' ').toStdString();
    if (row.half) {
        const devmgrtest::FakeScrambler::State after = fake.snapshot();
        ASSERT_EQ(after.acInfos.size(), before.acInfos.size());
        for (size_t i = 0; i < after.acInfos.size(); ++i)
            EXPECT_EQ(after.acInfos[i].toHex(), before.acInfos[i].toHex()) << i;
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// The AC list and the two pass-through lists, an entry of which never came
// or came cut: adding or deleting a row elsewhere sends neither the list's
// clear nor the list; the device keeps it and the box names it. Whole, the
// list goes with the change.
struct ScramblerListRow {
    const char* name;
    int list;   // 0 the AC list, 1 and 2 input 1's and input 2's pass-through list
    int spoilt; // 0 whole, 1 an entry never came, 2 an entry cut
    bool adds;  // the user adds a row, else deletes the first
};

class ScramblerListEntries : public ScramblerSaveTest, public ::testing::WithParamInterface<ScramblerListRow> {};

std::vector<ScramblerListRow> scramblerListRows() {
    std::vector<ScramblerListRow> rows;
    for (int list = 0; list < 3; ++list)
        for (int spoilt = 0; spoilt < 3; ++spoilt)
            for (const bool adds : {true, false})
                rows.push_back({"", list, spoilt, adds});
    return rows;
}

std::string scramblerListRowName(const ::testing::TestParamInfo<ScramblerListRow>& info) {
    const ScramblerListRow& r = info.param;
    const char* lists[] = {"AcList", "PassThrough1", "PassThrough2"};
    const char* spoilt[] = {"Whole", "EntryNeverCame", "EntryCut"};
    return std::string(lists[r.list]) + spoilt[r.spoilt] + (r.adds ? "Add" : "Delete");
}

INSTANTIATE_TEST_SUITE_P(Lists, ScramblerListEntries, ::testing::ValuesIn(scramblerListRows()), scramblerListRowName);

TEST_P(ScramblerListEntries, ARowElsewhereLetsOutNothingThatDidNotComeWhole) {
    const ScramblerListRow& row = GetParam();
    const auto ac = [](int index, const QByteArray& data) {
        return QByteArray(1, char(index)) + char(data.size()) + char(0) + data.leftJustified(255, '\0') +
               QByteArray(16, '\0');
    };
    const int input = 0x10 + row.list - 1;
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.acInfos = {ac(3, QByteArray::fromHex("A1B2")), ac(7, QByteArray::fromHex("01")),
                     ac(9, QByteArray::fromHex("09"))};
        // Entry 0 0100 -> 0500, entry 15 01F0 -> 0AF0 of both inputs.
        for (QByteArray& p : s.passThrough) {
            p = QByteArray(64, char(0xFF));
            p.replace(0, 4, QByteArray::fromHex("01000500"));
            p.replace(60, 4, QByteArray::fromHex("01F00AF0"));
        }
        if (row.spoilt == 0)
            return;
        // Criterion 7, or the input's list: with its completion alone, or
        // cut (a criterion after its lengths, a list after eight entries).
        const QByteArray get = row.list == 0 ? QByteArray::fromHex("000A07") : QByteArray::fromHex("0006") + char(input);
        s.cutGets[get] = row.spoilt == 1 ? -1 : row.list == 0 ? 5 : 3 + 8 * 4;
    });
    TForm_JRJ* w = open();
    if (row.list == 0) {
        EXPECT_EQ(logTexts().contains("Read Failed!"), row.spoilt != 0);
    } else {
        // The pass-through lists are read with their page's button.
        w->PageControl1->SetActivePage(w->TabSheets[2]);
        plat::processMessages();
        QTest::mouseClick(w->Button29, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.cutGets.clear(); });
    if (row.list == 0) {
        w->PageControl1->SetActivePage(w->TabSheets[3]);
        plat::processMessages();
        if (row.adds) {
            fixtures::TypeInto(w->Edit39, "12");
            fixtures::TypeInto(w->Edit38, "0C");
            QTest::mouseClick(w->Button5, Qt::LeftButton);
        } else {
            devmgrtest::ClickRow(w->ListView3, 0);
            QTest::mouseClick(w->Button6, Qt::LeftButton);
        }
    } else {
        w->PageControl1->SetActivePage(w->TabSheets[2]);
        plat::processMessages();
        const auto& half = w->PassThroughHalves[size_t(row.list - 1)];
        if (row.adds) {
            fixtures::TypeInto(half.oldPid, "0200");
            fixtures::TypeInto(half.newPid, "0600");
            QTest::mouseClick(row.list == 1 ? w->Button1 : w->Button3, Qt::LeftButton);
        } else {
            devmgrtest::ClickRow(half.list, 0);
            QTest::mouseClick(row.list == 1 ? w->Button2 : w->Button4, Qt::LeftButton);
        }
    }
    const devmgrtest::FakeScrambler::State before = fake.snapshot();
    device.clearReceived();
    QStringList boxes;
    {
        ScriptedDialogs dialogs;
        dialogs.allowUnusedAnswers();
        QAbstractButton* save = row.list == 0 ? static_cast<QAbstractButton*>(form->ToolButton10) : w->Button30;
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        boxes = dialogs.texts();
    }
    const QString name = row.list == 0 ? QStringLiteral("0A00") : QStringLiteral("06%1").arg(input, 2, 16, QChar('0'));
    QStringList frames;
    for (const QString& frame : wire())
        if (frame.startsWith("010100060AFF0002000B") || frame.startsWith("010101180AFF01140009") ||
            frame.mid(16, 6) == "0005" + QStringLiteral("%1").arg(input, 2, 16, QChar('0')).toUpper())
            frames << frame.left(26);
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    if (row.spoilt != 0) {
        EXPECT_TRUE(frames.isEmpty()) << frames.join(' ').toStdString();
        EXPECT_EQ(boxes.filter(name).size(), 1) << boxes.join(" | ").toStdString();
        ASSERT_EQ(after.acInfos.size(), before.acInfos.size());
        for (size_t i = 0; i < after.acInfos.size(); ++i)
            EXPECT_EQ(after.acInfos[i].toHex(), before.acInfos[i].toHex()) << i;
        if (row.list > 0)
            EXPECT_EQ(after.passThrough[size_t(row.list - 1)].toHex(), before.passThrough[size_t(row.list - 1)].toHex());
        return;
    }
    EXPECT_TRUE(boxes.filter(name).isEmpty()) << boxes.join(" | ").toStdString();
    if (row.list == 0) {
        EXPECT_EQ(frames.size(), row.adds ? 5 : 3) << frames.join(' ').toStdString();
        EXPECT_EQ(after.acInfos.size(), row.adds ? 4u : 2u);
    } else {
        EXPECT_EQ(frames.size(), 1) << frames.join(' ').toStdString();
        const QByteArray list = after.passThrough[size_t(row.list - 1)];
        EXPECT_EQ(list.left(8).toHex(), row.adds ? "0100050001f00af0" : "01f00af0ffffffff");
    }
}

// The index list cut inside its indexes: only the criteria it carried are
// asked, the read fails, and the save leaves the device's list as it is.
TEST_F(ScramblerSaveTest, AnAcIndexListCutInsideItsIndexesAsksOnlyWhatItCarried) {
    const auto ac = [](int index, const QByteArray& data) {
        return QByteArray(1, char(index)) + char(data.size()) + char(0) + data.leftJustified(255, '\0') +
               QByteArray(16, '\0');
    };
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.acInfos = {ac(3, QByteArray::fromHex("A1B2")), ac(7, QByteArray::fromHex("01"))};
        // The list's sub-parameter, its count (2) and the first index.
        s.cutGets[QByteArray::fromHex("0011")] = 4;
    });
    TForm_JRJ* w = open();
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    EXPECT_FALSE(logTexts().contains("Read Complete!"));
    EXPECT_FALSE(wire().contains("010200070AFF0003000A00"));
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.cutGets.clear(); });
    devmgrtest::FakeScrambler::State before;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, "0A00", before));
    for (const QString& frame : wire())
        EXPECT_FALSE(frame.startsWith("010100060AFF0002000B") || frame.startsWith("010101180AFF01140009"))
            << frame.left(26).toStdString();
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    ASSERT_EQ(after.acInfos.size(), before.acInfos.size());
    for (size_t i = 0; i < after.acInfos.size(); ++i)
        EXPECT_EQ(after.acInfos[i].toHex(), before.acInfos[i].toHex()) << i;
}

// ---- the multiplexer-scrambler: the association blocks ----

struct ScramblerAssociationRow {
    const char* name;
    bool half;     // the association blocks come with half their data
    bool typeEcm;  // the user types an ECM PID of CA 1 for a program of input 1
    bool chooseAc; // and chooses its AC index again
    QStringList leftOut;
};

class ScramblerShortAssociations : public ScramblerSaveTest,
                                   public ::testing::WithParamInterface<ScramblerAssociationRow> {};

INSTANTIATE_TEST_SUITE_P(
    Associations, ScramblerShortAssociations,
    ::testing::Values(ScramblerAssociationRow{"Whole", false, false, false, {}},
                      ScramblerAssociationRow{"WholeAndAnEcmPidTyped", false, true, false, {}},
                      ScramblerAssociationRow{"Half", true, false, false,
                                              {"0B00", "0B01", "0B02", "0B03", "0B10", "0B11", "0B12", "0B13"}},
                      // The program's AC index never came and was not set.
                      ScramblerAssociationRow{"HalfAndAnEcmPidTyped", true, true, false,
                                              {"0B00", "0B01", "0B02", "0B03", "0B10", "0B11", "0B12", "0B13"}},
                      ScramblerAssociationRow{"HalfAndTheEcmPidAndAcIndexSet", true, true, true,
                                              {"0B01", "0B02", "0B03", "0B10", "0B11", "0B12", "0B13"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries that a short block does not name keep the window's defaults: such
// a block goes only when the user set a value of it.
TEST_P(ScramblerShortAssociations, ReadAndSave) {
    const ScramblerAssociationRow& row = GetParam();
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.acInfos = {QByteArray(274, '\0'), QByteArray(1, char(1)) + QByteArray(273, '\0')};
        for (int ca = 0; ca < 4; ++ca)
            s.associations[{0x11, ca}] = QByteArray::fromHex("000A0007") + QByteArray(486, '\0');
        if (row.half)
            s.halved = {0x000B};
    });
    TForm_JRJ* w = open();
    EXPECT_EQ(logTexts().contains("Read Failed!"), row.half);
    if (row.typeEcm) {
        // CA 1 on, Sport wholly scrambled, its CA 1 ECM PID typed.
        w->PageControl2->SetActivePage(w->CaPages[0].sheet);
        w->CaPages[0].switchOn->setFocus();
        QTest::keyClick(w->CaPages[0].switchOn, Qt::Key_Down);
        w->PageControl1->SetActivePage(w->TabSheets[1]);
        plat::TTreeNode* sport = pmt(w, 0x10)->Item(1);
        clickBox(w->InPutList, sport);
        ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 1);
        w->PageControl1->SetActivePage(w->TabSheets[4]);
        click(w->RzCheckTree1, static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(0)));
        fixtures::TypeInto(w->EcmPidEdits[0], "1a05");
        if (row.chooseAc) {
            // Another criterion and back: the one the entry held.
            w->AcLists[0]->setFocus();
            QTest::keyClick(w->AcLists[0], Qt::Key_Down);
            QTest::keyClick(w->AcLists[0], Qt::Key_Up);
            EXPECT_EQ(w->AcLists[0]->Text(), "0");
        }
    }
    devmgrtest::FakeScrambler::State before;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, row.leftOut.join(", "), before));
    QStringList blocks;
    for (const QString& frame : wire())
        if (frame.startsWith("010101F20AFF01EE000A"))
            blocks << frame.mid(20, 4);
    QStringList expected;
    for (const char* block : {"1000", "1001", "1002", "1003", "1100", "1101", "1102", "1103"})
        if (!row.leftOut.contains(QStringLiteral("0B") + QString(block).mid(1, 1) + QString(block).right(1)))
            expected << block;
    EXPECT_EQ(blocks, expected);
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    const auto block = [](const devmgrtest::FakeScrambler::State& s, int channel, int ca) {
        const auto it = s.associations.find(std::pair{channel, ca});
        return it == s.associations.end() ? QByteArray() : it->second.toHex();
    };
    // The device keeps each block left out.
    for (int ca = 0; ca < 4; ++ca)
        if (row.leftOut.contains(QStringLiteral("0B1%1").arg(ca)))
            EXPECT_EQ(block(after, 0x11, ca), block(before, 0x11, ca)) << ca;
    if (row.typeEcm && !row.leftOut.contains("0B00"))
        EXPECT_EQ(block(after, 0x10, 0).left(14), "00020000001a05");
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// ---- the multiplexer-scrambler: an association block's programs ----

struct ScramblerAssociationPartRow {
    const char* name;
    bool half;            // the blocks come with half their data: Sport's item, past it, never comes
    bool setNews;         // the user sets News's AC index and ECM PID (its item came)
    const char* sportEcm; // Sport's ECM PID the user types after choosing its AC index (none: not typed)
    bool sent;            // input 1's block of CA 1 goes
    bool refused = false; // Sport's ECM PID is News's: refused when left, the field put back
    bool readHalf = false; // read whole, Sport set, then read again with half the data
};

class ScramblerAssociationParts : public ScramblerSaveTest,
                                  public ::testing::WithParamInterface<ScramblerAssociationPartRow> {};

INSTANTIATE_TEST_SUITE_P(
    Associations, ScramblerAssociationParts,
    ::testing::Values(ScramblerAssociationPartRow{"Whole", false, false, "", true},
                      ScramblerAssociationPartRow{"HalfAndSportsAcIndexSet", true, false, "", false},
                      ScramblerAssociationPartRow{"HalfAndNewsAndSportsAcIndexSet", true, true, "", false},
                      ScramblerAssociationPartRow{"HalfAndSportSet", true, false, "1A08", true},
                      ScramblerAssociationPartRow{"HalfAndBothSet", true, true, "1A08", true},
                      ScramblerAssociationPartRow{"HalfAndSportsEcmPidRefused", true, false, "1A05", false, true},
                      // What was set before a read is no longer the operator's.
                      ScramblerAssociationPartRow{"SportSetThenReadHalf", false, false, "1A08", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Input 1's two programs, both scrambled under CA 1: News's item comes first
// in the device's block, Sport's at item 40. A value set for one program is
// that program's part of the block alone: a block cut before Sport's item
// goes only once Sport's AC index and ECM PID were both set, and then with
// News's item as the device sent it.
TEST_P(ScramblerAssociationParts, ReadAndSave) {
    const ScramblerAssociationPartRow& row = GetParam();
    const auto ac = [](int index) {
        return QByteArray(1, char(index)) + char(1) + char(0) + QByteArray(1, char(index)).leftJustified(255, '\0') +
               QByteArray(16, '\0');
    };
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.acInfos = {ac(5), ac(6)};
        s.caSets[0][1] = 1;
        // Multiplexed, every stream scrambled.
        const auto scrambled = [](QByteArray r, quint32 audioFlags) {
            r[103] = 3;
            r.replace(144, 4, QByteArray::fromHex(QByteArray::number(audioFlags, 16).rightJustified(8, '0')));
            return r;
        };
        s.channels[0].programs = {
            scrambled(devmgrtest::FakeScrambler::program(0x10, 0, "News", 1, 0x0100, 0x0110, 0x0110, {0x0111, 0x0112},
                                                         true),
                      0x0F),
            scrambled(devmgrtest::FakeScrambler::program(0x10, 1, "Sport", 2, 0x0200, 0x0210, 0x0210, {0x0211}, true),
                      0x03)};
        QByteArray items(490, '\0');
        items.replace(0, 7, QByteArray::fromHex("00010500001A05"));
        items.replace(7 * 40, 7, QByteArray::fromHex("00020600001A06"));
        s.associations[{0x10, 0}] = items;
        if (row.half)
            s.halved = {0x000B};
    });
    TForm_JRJ* w = open();
    EXPECT_EQ(logTexts().contains("Read Failed!"), row.half);
    ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 2);
    w->PageControl1->SetActivePage(w->TabSheets[4]);
    const auto entry = [&](int i) { return static_cast<plat::TTreeNode*>(w->RzCheckTree1->topLevelItem(i)); };
    ASSERT_EQ(w->AssociationOf(entry(0))->inputProgramNumber, 1);
    click(w->RzCheckTree1, entry(0));
    // News's item came: it shows.
    EXPECT_EQ(w->AcLists[0]->Text(), "5");
    EXPECT_EQ(w->EcmPidEdits[0]->Text(), "1A05");
    if (row.setNews) {
        w->AcLists[0]->setFocus();
        QTest::keyClick(w->AcLists[0], Qt::Key_Down);
        QTest::keyClick(w->AcLists[0], Qt::Key_Up);
        EXPECT_EQ(w->AcLists[0]->Text(), "5");
        fixtures::TypeInto(w->EcmPidEdits[0], "1a05");
    }
    click(w->RzCheckTree1, entry(1));
    if (row.half) {
        // Sport's item never came: the AC index the write needs is set.
        EXPECT_EQ(w->AcLists[0]->ItemIndex(), -1);
        w->AcLists[0]->setFocus();
        QTest::keyClick(w->AcLists[0], Qt::Key_Down);
        QTest::keyClick(w->AcLists[0], Qt::Key_Down);
        EXPECT_EQ(w->AcLists[0]->Text(), "6");
    }
    if (row.refused) {
        // Left for the AC list: refused, and what it showed is back.
        const QString shown = w->EcmPidEdits[0]->Text();
        ScriptedDialogs boxes;
        fixtures::TypeInto(w->EcmPidEdits[0], row.sportEcm, w->AcLists[0]);
        EXPECT_EQ(boxes.texts(), QStringList{"Pid you entered has been repeated!"});
        EXPECT_EQ(w->EcmPidEdits[0]->Text(), shown);
    } else if (*row.sportEcm) {
        if (row.readHalf) {
            w->AcLists[0]->setFocus();
            QTest::keyClick(w->AcLists[0], Qt::Key_Up);
            QTest::keyClick(w->AcLists[0], Qt::Key_Down);
            EXPECT_EQ(w->AcLists[0]->Text(), "6");
        }
        fixtures::TypeInto(w->EcmPidEdits[0], row.sportEcm);
    }
    if (row.readHalf) {
        fake.with([](devmgrtest::FakeScrambler::State& s) { s.halved = {0x000B}; });
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_TRUE(logTexts().contains("Read Failed!"));
        // Sport's item never came in this read: its AC index is set again,
        // its ECM PID not since the read.
        w->PageControl1->SetActivePage(w->TabSheets[4]);
        ASSERT_EQ(w->RzCheckTree1->topLevelItemCount(), 2);
        click(w->RzCheckTree1, entry(1));
        EXPECT_EQ(w->AcLists[0]->ItemIndex(), -1);
        w->AcLists[0]->setFocus();
        QTest::keyClick(w->AcLists[0], Qt::Key_Down);
        QTest::keyClick(w->AcLists[0], Qt::Key_Down);
        EXPECT_EQ(w->AcLists[0]->Text(), "6");
    }

    QStringList leftOut;
    if (row.half || row.readHalf)
        for (const char* key : {"0B00", "0B01", "0B02", "0B03", "0B10", "0B11", "0B12", "0B13"})
            if (!row.sent || QLatin1String(key) != QLatin1String("0B00"))
                leftOut << key;
    devmgrtest::FakeScrambler::State before;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, leftOut.join(", "), before));
    QStringList blocks;
    for (const QString& frame : wire())
        if (frame.startsWith("010101F20AFF01EE000A1000"))
            blocks << frame.mid(24, 28);
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    const QByteArray held = after.associations.at({0x10, 0}).toHex().toUpper();
    if (!row.sent) {
        EXPECT_EQ(blocks, QStringList{});
        EXPECT_EQ(held, before.associations.at({0x10, 0}).toHex().toUpper());
        return;
    }
    // News as the device sent it; Sport as it came or as set.
    const QString sport = QStringLiteral("0002060000") + (*row.sportEcm ? QString(row.sportEcm) : QString("1A06"));
    EXPECT_EQ(blocks, QStringList{"00010500001A05" + sport});
    EXPECT_EQ(held.left(28), "00010500001A05" + sport.toLatin1());
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// ---- the multiplexer-scrambler: the program list ----

struct ScramblerProgramRow {
    const char* name;
    bool half;      // Sport's record comes with half its data, its multiplexed flag lost
    bool userTicks; // the user ticks Sport (scrambled, so multiplexed)
};

class ScramblerShortPrograms : public ScramblerSaveTest,
                               public ::testing::WithParamInterface<ScramblerProgramRow> {};

INSTANTIATE_TEST_SUITE_P(Programs, ScramblerShortPrograms,
                         ::testing::Values(ScramblerProgramRow{"Whole", false, false},
                                           ScramblerProgramRow{"Half", true, false},
                                           ScramblerProgramRow{"HalfAndTickedByTheUser", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program write takes every program out of the output until it is sent
// again: a list with a record that came short goes only when the user set
// that program's state.
TEST_P(ScramblerShortPrograms, ReadAndSave) {
    const ScramblerProgramRow& row = GetParam();
    fake.with([&](devmgrtest::FakeScrambler::State& s) {
        s.channels[0].programs[1] =
            devmgrtest::FakeScrambler::program(0x10, 1, "Sport", 2, 0x0200, 0x0210, 0x0210, {0x0211}, true);
        if (row.half)
            s.halvedPrograms = {{0x10, 1}};
    });
    TForm_JRJ* w = open();
    EXPECT_EQ(logTexts().contains("Read Failed!"), row.half);
    EXPECT_EQ(logTexts().contains("Read Complete!"), !row.half);
    plat::TTreeNode* sport = pmt(w, 0x10)->Item(1);
    ASSERT_TRUE(sport->Text().startsWith("Sport"));
    // The short record shows Sport as not multiplexed.
    EXPECT_EQ(sport->ImageIndex(), row.half ? 5 : 4);
    if (row.userTicks) {
        w->PageControl1->SetActivePage(w->TabSheets[1]);
        clickBox(w->InPutList, sport);
        EXPECT_EQ(sport->ImageIndex(), 4);
    }
    const bool leftOut = row.half && !row.userTicks;
    devmgrtest::FakeScrambler::State before;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, leftOut ? "0300" : "", before));
    QStringList listWrite;
    for (const QString& frame : wire())
        if (const QString sub = frame.mid(16, 4); sub == "0010" || sub == "0001" || sub == "0002" || sub == "000E")
            listWrite << (sub == "0002" ? frame.left(24) : frame.left(22));
    if (leftOut)
        EXPECT_TRUE(listWrite.isEmpty()) << listWrite.join(' ').toStdString();
    else
        EXPECT_EQ(listWrite, QStringList({"010100060AFF00020010", "010100310AFF002D000110", "010101020AFF00FE00021001",
                                          "010100310AFF002D000111", "010100060AFF0002000E"}));
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    // The device keeps its programs, Sport in the output.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < after.channels[ch].programs.size(); ++i)
            EXPECT_EQ(after.channels[ch].programs[i].mid(258).toHex(),
                      ch == 0 && i == 1 ? "0001" : "0000")
                << ch << ' ' << i;
    if (!row.userTicks)
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < after.channels[ch].programs.size(); ++i)
                EXPECT_EQ(after.channels[ch].programs[i].toHex(), before.channels[ch].programs[i].toHex())
                    << ch << ' ' << i;
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// ---- the multiplexer-scrambler: the output NIT ----

struct ScramblerNitRow {
    const char* name;
    // Data bytes of the output NIT reply of the first read and of a second
    // one (kWhole, kBare: the completion alone; kNoSecond: no second read).
    int first;
    int second;
    bool edit; // the user adds a transport stream after the reads
};
constexpr int kWhole = -1, kBare = -2, kNoSecond = -3;
// 16 bytes short of the 28-byte section behind the 4 bytes of the reply's head.
constexpr int kNitCut = 4 + 12;

class ScramblerShortNit : public ScramblerSaveTest, public ::testing::WithParamInterface<ScramblerNitRow> {
protected:
    void answerNit(int bytes) {
        fake.with([bytes](devmgrtest::FakeScrambler::State& s) {
            s.cutGets.clear();
            if (bytes != kWhole)
                s.cutGets[QByteArray::fromHex("00059900")] = bytes == kBare ? -1 : bytes;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(OutputNit, ScramblerShortNit,
                         ::testing::Values(ScramblerNitRow{"Whole", kWhole, kNoSecond, false},
                                           ScramblerNitRow{"Cut", kNitCut, kNoSecond, false},
                                           ScramblerNitRow{"CutAtItsTableId", 5, kNoSecond, false},
                                           ScramblerNitRow{"CutThenEdited", kNitCut, kNoSecond, true},
                                           ScramblerNitRow{"Bare", kBare, kNoSecond, false},
                                           ScramblerNitRow{"WholeThenCut", kWhole, kNitCut, false},
                                           ScramblerNitRow{"WholeThenCutThenEdited", kWhole, kNitCut, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NIT reply cut inside its section is no NIT: the subtree stays as it
// was, the read is not complete, and the write leaves the device's output
// NIT alone until one came whole or the user changed it.
TEST_P(ScramblerShortNit, ReadAndSave) {
    const ScramblerNitRow& row = GetParam();
    fake.with([](devmgrtest::FakeScrambler::State& s) { s.nits[2] = devmgrtest::OutputNitArea(); });
    answerNit(row.first);
    TForm_JRJ* w = open();
    const bool cut = row.first != kWhole || row.second != kNoSecond;
    const bool cameWhole = row.first == kWhole;
    if (row.first != kBare) {
        EXPECT_EQ(logTexts().contains("Read Complete!"), row.first == kWhole);
        EXPECT_EQ(logTexts().contains("Read Failed!"), row.first != kWhole);
    }
    if (row.second != kNoSecond) {
        answerNit(row.second);
        const qsizetype from = logTexts().size();
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_TRUE(logTexts().mid(from).contains("Read Failed!"));
        EXPECT_FALSE(logTexts().mid(from).contains("Read Complete!"));
    }
    plat::TTreeNode* nit = w->NitNodeOf(0x99);
    EXPECT_EQ(devmgrtest::SubtreeTexts(nit), cameWhole ? devmgrtest::OutputNitAreaTexts() : QStringList{});
    EXPECT_TRUE(nit->Expanded() || !cameWhole);
    QList<int> streams{1, 2};
    if (row.edit) {
        w->PageControl1->SetActivePage(w->TabSheets[1]);
        if (!cameWhole) {
            w->InPutList->SetSelected(nit);
            w->N1Click();
            streams.clear();
        }
        w->InPutList->SetSelected(nit->Item(2));
        w->AddTSA1Click();
        streams << streams.size() + 1;
    }
    devmgrtest::FakeScrambler::State before;
    answerNit(kWhole);
    const bool leftOut = cut && !row.edit;
    ASSERT_NO_FATAL_FAILURE(saveAll(w, leftOut ? "0599" : "", before));
    QStringList setNits;
    for (const QString& frame : wire())
        if (frame.startsWith("010104070AFF0403000400"))
            setNits << frame;
    const devmgrtest::FakeScrambler::State after = fake.snapshot();
    if (leftOut) {
        EXPECT_TRUE(setNits.isEmpty());
        EXPECT_EQ(after.nits[2].toHex(), before.nits[2].toHex());
    } else {
        ASSERT_EQ(setNits.size(), 1);
        const QByteArray area = after.nits[2];
        const int n = (((uint8_t(area[1]) & 0x0F) << 8) | uint8_t(area[2])) + 3;
        const auto decoded = fixtures::DecodeNit({std::vector<uint8_t>(area.begin(), area.begin() + n)});
        ASSERT_TRUE(decoded.has_value());
        QList<int> written;
        for (const auto& ts : decoded->streams)
            written << ts.tsId;
        EXPECT_EQ(written, streams);
    }
    EXPECT_EQ(logTexts().last(), "Save Success!");
}

// ---- the scrambling multiplexer's input page: a tuner input's parameters ----

struct TunerRow {
    const char* name;
    bool half;            // the tuner register comes with 7 of its 15 bytes
    bool typeSymbolRate;  // the user types a symbol rate
};

class TunerShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<TunerRow> {
protected:
    testsupport::FakeAllInOneMux mux{device};
    devmgrtest::CaptureFake capture{mux};
};

INSTANTIATE_TEST_SUITE_P(Registers, TunerShortReads,
                         ::testing::Values(TunerRow{"Whole", false, false}, TunerRow{"Half", true, false},
                                           TunerRow{"HalfAndATypedSymbolRate", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TunerShortReads, ReadAndSaveParameters) {
    const TunerRow& row = GetParam();
    // Input 1 an L-band tuner: downlink 1200, symbol rate 27500, no
    // oscillator, 18 V, tone off, DVB-S2.
    const QByteArray tuner = QByteArray::fromHex("000004B0" "00006B6C" "00000000" "02" "00" "05");
    devmgrtest::SetAllInOneInputs(mux, 3, "0201000000000000", "01000000");
    devmgrtest::HoldScramblingMuxTables(mux);
    mux.SetRegister(0x1000, row.half ? tuner.left(7) : tuner);
    auto* w = load<TFrom_Scm8>(7, 3, 2);
    ASSERT_NE(w, nullptr);
    // The registers the test gave none of come whole, as a device nobody
    // set holds them.
    device.setRegisterDefaults(devmgrtest::RegisterDefaults(*w, 7, 3));
    showByTreeClick();
    ASSERT_TRUE(drain());
    // The input's programs are read after the configuration.
    ASSERT_TRUE(turnUntil(
        [&] { return !w->OutputTablesReading && w->CommandQueue.Count() == 0 && w->Button3->isEnabled(); }, 600));
    QStringList done;
    for (const QString& line : logTexts())
        if (line == "Read Failed!" || line == "Read Parameter Complete!")
            done << line;
    ASSERT_FALSE(done.isEmpty()) << logTexts().join(" | ").toStdString();
    EXPECT_EQ(done.first(), row.half ? "Read Failed!" : "Read Parameter Complete!");

    // The input shows what came: the downlink whole.
    QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                      fixtures::NodePoint(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0)));
    EXPECT_EQ(w->Edit2->Text(), "1200");
    if (row.typeSymbolRate) {
        w->Edit3->setFocus(Qt::OtherFocusReason);
        w->Edit3->selectAll();
        QTest::keyClicks(w->Edit3, "30000");
        QTest::keyClick(w->Edit3, Qt::Key_Return);
    }
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        ASSERT_TRUE(drain());
        // A rate typed inside what came does not send the fields that
        // never came.
        EXPECT_EQ(boxes.texts(), LeftOutBox(row.half ? "1000" : ""));
    }
    QStringList sets;
    for (const QString& command : mux.Commands())
        if (command.startsWith("0101"))
            sets << command;
    if (row.half) {
        EXPECT_EQ(sets, QStringList{});
        EXPECT_EQ(mux.Register(0x1000).toHex(), tuner.left(7).toHex());
    } else {
        EXPECT_EQ(sets, QStringList{"010100131000000F" + hd::BytesToHex(tuner)});
    }
}

// ---- the modulators: how much of each parameter came, what the user set ----

enum class Came { Whole, Half, HalfAndTyped, Empty };

struct ModulatorRow {
    const char* name;
    Came came;
};

const auto kModulatorRows = ::testing::Values(ModulatorRow{"Whole", Came::Whole}, ModulatorRow{"Half", Came::Half},
                                              ModulatorRow{"HalfAndATypedValue", Came::HalfAndTyped},
                                              ModulatorRow{"Empty", Came::Empty});

std::string ModulatorRowName(const ::testing::TestParamInfo<ModulatorRow>& info) {
    return info.param.name;
}

// The user shows the NIT replacement sheet and clicks the box of a
// channel's switch; true when that ticked it.
template <typename Window>
bool ClickNitSwitch(Window* w, int channel) {
    w->PageControl1->SetActivePage(w->TabSheet2);
    plat::TCheckTree* tree = w->NitEditor->NITTree;
    plat::TTreeNode* root = w->NitEditor->ChannelRoot(channel);
    if (!root) {
        ADD_FAILURE() << "no switch of channel " << channel;
        return false;
    }
    const int before = root->StateIndex();
    fixtures::NodePoint(tree, root);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->StateImageRect(root).center());
    EXPECT_NE(root->StateIndex(), before);
    return root->StateIndex() == plat::csChecked;
}

// The data bytes a device sends of a parameter of `size` bytes.
int BytesSent(Came came, int size) {
    switch (came) {
    case Came::Whole: return size;
    case Came::Empty: return 0;
    default: return size / 2;
    }
}

// ---- the QPSK modulator: one item, 0x04FF, written as five items and the 10M state ----

class QpskShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<ModulatorRow> {};

INSTANTIATE_TEST_SUITE_P(Items, QpskShortReads, kModulatorRows, ModulatorRowName);

TEST_P(QpskShortReads, ReadAndSave) {
    const Came came = GetParam().came;
    // Frequency, symbol rate, attenuation, code rate, RF, three bytes, the
    // 10M state, and four bytes more.
    const QByteArray whole = QByteArray::fromHex("1DCD6500" "00006B6C" "0000000F" "00000001" "00000001"
                                                 "555555" "01" "77777777");
    // Half: the frequency, the rate and the attenuation came.
    const QByteArray data = whole.left(came == Came::Whole ? whole.size() : BytesSent(came, 24));
    QByteArray reply = QByteArray::fromHex("0103") + char(0) + char(data.size() + 4) + QByteArray::fromHex("04FF") +
                       char(0) + char(data.size()) + data + QByteArray::fromHex("01080000");
    device.addRule(testsupport::FakeRule::exact(QByteArray::fromHex("0102000404FF0000"), reply));
    device.addRule(testsupport::FakeRule::prefix(QByteArray::fromHex("0101"), QByteArray::fromHex("01080000")));
    auto* w = load<TForm_QPSK>(5, 2, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().last(), came == Came::Whole ? "Read Complete!" : "Read Failed!");
    // What came is shown.
    if (came != Came::Empty)
        EXPECT_EQ(w->Edit3->Text(), "500");

    if (came == Came::HalfAndTyped)
        PickNext(w->ComboBox5);
    device.clearReceived();
    const qsizetype logAt = logTexts().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        const QMap<Came, QStringList> leftOut = {{Came::Whole, {}},
                                                 {Came::Half, {"040C, 0410, 041A"}},
                                                 {Came::HalfAndTyped, {"040C, 0410"}},
                                                 {Came::Empty, {"0400, 0404, 0408, 040C, 0410, 041A"}}};
        QStringList texts;
        for (const QString& names : leftOut[came])
            texts << "Not read whole from the device, left out: " + names;
        EXPECT_EQ(boxes.texts(), texts);
    }
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
    const QString items = "04000004" "1DCD6500" "04040004" "00006B6C" "04080004" "0000000F";
    const QMap<Came, QString> wire = {
        {Came::Whole, "01010028" + items + "040C0004" "00000001" "04100004" "00000001" "01010005041A000101"},
        {Came::Half, "01010018" + items},
        {Came::HalfAndTyped, "01010018" + items + "01010005041A000101"},
        {Came::Empty, ""},
    };
    EXPECT_EQ(receivedHex(), wire[came]);
    EXPECT_EQ(logTexts().mid(logAt).contains("Operate  Success!"), came != Came::Empty);
}

// A short item after a whole one: the fields it did not carry are not the
// device's any more, whatever the whole one left in the window.
class QpskRereads : public devmgrtest::DeviceWindowTest {};

TEST_F(QpskRereads, AShortReadAfterAWholeOneLeavesOutWhatItDidNotCarry) {
    const QByteArray whole = QByteArray::fromHex("1DCD6500" "00006B6C" "0000000F" "00000001" "00000001"
                                                 "555555" "01" "77777777");
    const auto replyOf = [](const QByteArray& data) {
        return QByteArray::fromHex("0103") + char(0) + char(data.size() + 4) + QByteArray::fromHex("04FF") + char(0) +
               char(data.size()) + data + QByteArray::fromHex("01080000");
    };
    const QByteArray get = QByteArray::fromHex("0102000404FF0000");
    auto reads = std::make_shared<std::atomic<int>>(0);
    device.addRule(testsupport::FakeRule::computed(get, [=](const QByteArray&) {
        const int n = (*reads)++;
        return std::optional<testsupport::ComputedReply>(
            testsupport::ComputedReply{get.size(), {{replyOf(n == 0 ? whole : whole.left(12)), 0}}});
    }));
    device.addRule(testsupport::FakeRule::prefix(QByteArray::fromHex("0101"), QByteArray::fromHex("01080000")));
    auto* w = load<TForm_QPSK>(5, 2, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == -1; }));
    EXPECT_EQ(logTexts().last(), "Read Complete!");

    QTest::mouseClick(w->Button4, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && logTexts().last() == "Read Failed!"; }));
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: 040C, 0410, 041A"});
    }
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
    EXPECT_EQ(receivedHex(), "01010018" "04000004" "1DCD6500" "04040004" "00006B6C" "04080004" "0000000F");
}

// ---- the single QAM modulator: four registers, or the second kind's one ----

class QamOneShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<ModulatorRow> {
protected:
    devmgrtest::FakeQamOne fake{device};
    TFormQAM_One* w = nullptr;

    void open() {
        w = load<TFormQAM_One>(5, 1, 2);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        ASSERT_TRUE(drain());
    }
};

INSTANTIATE_TEST_SUITE_P(Registers, QamOneShortReads, kModulatorRows, ModulatorRowName);

TEST_P(QamOneShortReads, ReadAndTheToolbarSave) {
    const Came came = GetParam().came;
    fake.with([&](devmgrtest::FakeQamOne::State& s) {
        s.attenuation = 70;
        for (const auto& [id, size] : {std::pair{0x8000, 4}, {0x8001, 1}, {0x8002, 4}, {0x8006, 1}, {0x8007, 1}})
            if (came != Came::Whole)
                s.cutTo[id] = BytesSent(came, size);
    });
    open();
    EXPECT_TRUE(logTexts().contains(came == Came::Whole ? "Read Complete!" : "Read Failed!"));
    EXPECT_FALSE(came != Came::Whole && logTexts().contains("Read Complete!"));
    if (came == Came::HalfAndTyped) {
        // The frequency's MHz, and its kHz chosen again: both parts set.
        fixtures::TypeInto(w->Edit3, "500");
        w->ComboBox1->setFocus();
        QTest::keyClick(w->ComboBox1, Qt::Key_Down);
        QTest::keyClick(w->ComboBox1, Qt::Key_Up);
        EXPECT_EQ(w->ComboBox1->Text(), "750");
        // The user switches the NIT replacement on.
        EXPECT_TRUE(ClickNitSwitch(w, 0));
    }
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        const QMap<Came, QStringList> leftOut = {{Came::Whole, {}},
                                                 {Came::Half, {"8000, 8001, 8002, 8006, 8007, 8010, 8012, 8013, 8024"}},
                                                 {Came::HalfAndTyped, {"8001, 8002, 8006"}},
                                                 {Came::Empty, {"8000, 8001, 8002, 8006, 8007, 8010, 8012, 8013, 8024"}}};
        QStringList texts;
        for (const QString& names : leftOut[came])
            texts << "Not read whole from the device, left out: " + names;
        // The NIT replacement's own box may follow; the first is ours.
        EXPECT_EQ(boxes.texts().mid(0, texts.size()), texts);
    }
    const QString wire = receivedHex();
    const QString sets[] = {"010100088000000400073C8A", "01010005800100010" "8", "010100088002000400001ADB",
                            "010100058006000146"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wire.contains(sets[i]), came == Came::Whole) << sets[i].toStdString();
    // The typed frequency goes; nothing the device did not send.
    EXPECT_EQ(wire.contains("01010008800000040007A40E"), came == Came::HalfAndTyped);
    for (const char* head : {"010100088000", "010100058001", "010100088002", "010100058006"}) {
        const bool typed = came == Came::HalfAndTyped && QLatin1String(head) == QLatin1String("010100088000");
        EXPECT_EQ(wire.count(QLatin1String(head)), came == Came::Whole || typed ? 1 : 0) << head;
    }
    // The NIT replacement switch goes when it came whole or the user
    // clicked it; the PID filter, whole in every row, goes with it (its NIT
    // entry follows the switch) and stays, with the PSI memory, while the
    // switch stays.
    const QMap<Came, QString> nitSwitch = {{Came::Whole, "010100058007000100"},
                                           {Came::Half, ""},
                                           {Came::HalfAndTyped, "010100058007000101"},
                                           {Came::Empty, ""}};
    EXPECT_EQ(wire.count(QLatin1String("010100058007")), nitSwitch[came].isEmpty() ? 0 : 1);
    if (!nitSwitch[came].isEmpty())
        EXPECT_EQ(wire.count(nitSwitch[came]), 1);
    EXPECT_EQ(wire.count(QLatin1String("0101020280240200")), nitSwitch[came].isEmpty() ? 0 : 1);
}

// A PID filter table cut short lists only the PIDs it carries, and the save
// leaves the table out, a PID added too (the entries past the cut would go
// out unused over the device's).
using QamOnePidFilter = QamOneShortReads;

TEST_F(QamOnePidFilter, ATableCutShort) {
    fake.with([](devmgrtest::FakeQamOne::State& s) {
        s.pidTable.replace(0, 6, QByteArray::fromHex("010002000300"));
        s.cutTo[0x8024] = 4;
    });
    open();
    EXPECT_TRUE(logTexts().contains("Read Failed!"));
    EXPECT_FALSE(logTexts().contains("Read Complete!"));
    ASSERT_EQ(w->ListView1->Items.Count(), 2);
    EXPECT_EQ(w->ListView1->Items.Item(1)->Caption(), "0200");

    const auto save = [&] {
        device.clearReceived();
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        EXPECT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        return std::pair{boxes.texts(), receivedHex()};
    };
    const auto [texts, wire] = save();
    EXPECT_EQ(texts.value(0), "Not read whole from the device, left out: 8024");
    EXPECT_FALSE(wire.contains("80240200"));
    // The rest goes: the parameters and the NIT replacement switch.
    EXPECT_TRUE(wire.contains("010100088000"));
    EXPECT_TRUE(wire.contains("010100058007"));

    w->PageControl1->SetActivePage(w->TabSheet3);
    fixtures::TypeInto(w->Edit14, "0400");
    QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    const auto [textsAfter, wireAfter] = save();
    EXPECT_EQ(textsAfter.value(0), "Not read whole from the device, left out: 8024");
    EXPECT_FALSE(wireAfter.contains("80240200"));
}

TEST_P(QamOneShortReads, TheSecondKindReadAndSave) {
    const Came came = GetParam().came;
    // An item without data names the standard kind: the empty row keeps one byte.
    const QByteArray block = QByteArray::fromHex("0040" "1770" "88B8" "05" "073B90" "0A" "000000" "0000");
    fake.with([&](devmgrtest::FakeQamOne::State& s) {
        s.secondKind = true;
        s.secondBlock = block;
        if (came != Came::Whole)
            s.cutTo[0x03FF] = came == Came::Empty ? 1 : 8;
    });
    open();
    ASSERT_TRUE(w->SecondSheetMode);
    EXPECT_EQ(logTexts().last(), came == Came::Whole ? "Read Complete!" : "Read Failed!");
    if (came == Came::HalfAndTyped) {
        fixtures::TypeInto(w->Edit4, "6500");
        fixtures::TypeInto(w->Edit2, "500");
    }
    device.clearReceived();
    const qsizetype logAt = logTexts().size();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button5, Qt::LeftButton);
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        // Typed: the attenuation byte never came and was not typed.
        EXPECT_EQ(boxes.texts(), came == Came::Whole ? QStringList{}
                                                     : QStringList{"Not read whole from the device, left out: 03FF"});
    }
    const QMap<Came, QString> wire = {
        {Came::Whole, "0101000F03FF000B" "0040177088B805073B900A"},
        {Came::Half, ""},
        {Came::HalfAndTyped, ""},
        {Came::Empty, ""},
    };
    EXPECT_EQ(receivedHex(), wire[came]);
    EXPECT_EQ(logTexts().mid(logAt).isEmpty(), wire[came].isEmpty());
}

// ---- the single QAM modulator's PSI memory: the replacement NIT read in seven blocks ----

struct QamOnePsiRow {
    const char* name;
    std::vector<int> shortBlocks; // answered with half their bytes
    bool edited;                  // the user changes the NIT after the read
};

class QamOnePsiMemoryRows : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<QamOnePsiRow> {
protected:
    devmgrtest::FakeQamOne fake{device};
};

INSTANTIATE_TEST_SUITE_P(
    Blocks, QamOnePsiMemoryRows,
    ::testing::Values(QamOnePsiRow{"Whole", {}, false}, QamOnePsiRow{"WholeThenEdited", {}, true},
                      QamOnePsiRow{"OneBlockShort", {3}, false}, QamOnePsiRow{"OneBlockShortThenEdited", {3}, true},
                      QamOnePsiRow{"AllBlocksShort", {0, 1, 2, 3, 4, 5, 6}, false},
                      QamOnePsiRow{"AllBlocksShortThenEdited", {0, 1, 2, 3, 4, 5, 6}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The toolbar's save writes the PSI memory (blocks, slot table, bitmap)
// only when its last read came whole (a NIT the user changed since is sent
// with it); else it leaves it out, named in the box, and the device keeps
// its NIT, whatever the user added.
TEST_P(QamOnePsiMemoryRows, TheSaveWritesThePsiMemoryOnlyWhenItCameWhole) {
    const QamOnePsiRow& row = GetParam();
    const QByteArray section = devmgrtest::ProgramReadSections().at(0x10).front();
    const std::vector<uint8_t> packets =
        fixtures::PacketsFromSections({std::vector<uint8_t>(section.begin(), section.end())}, 0x0010);
    const int k = int(packets.size() / 188);
    ASSERT_LE(k, 7);
    const QByteArray held = QByteArray(reinterpret_cast<const char*>(packets.data()), qsizetype(packets.size())) +
                            devmgrtest::FakeQamOne::nullPackets(7 - k);
    QByteArray table(49, char(0));
    for (int i = 0; i < k; ++i)
        table[i] = char(16 * k + i);
    fake.with([&](devmgrtest::FakeQamOne::State& s) {
        s.nitSwitch = 1;
        s.blocks[0] = held;
        s.slotTable = table;
        s.bitmap = QByteArray::fromHex("010000000000");
        for (const int b : row.shortBlocks)
            s.blockCutTo[b] = 658;
    });
    auto* w = load<TFormQAM_One>(5, 1, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
    const bool whole = row.shortBlocks.empty();
    EXPECT_TRUE(logTexts().contains(whole ? "Read Complete!" : "Read Failed!"));
    EXPECT_FALSE(!whole && logTexts().contains("Read Complete!"));
    // The editor shows the device's NIT only when every block came whole.
    TForm_NIT* editor = w->NitEditor;
    plat::TTreeNode* root = editor->ChannelRoot(0);
    ASSERT_EQ(root->Count() > 0, whole);
    if (row.edited) {
        w->PageControl1->SetActivePage(w->TabSheet2);
        if (whole) {
            // A new network id typed on the NIT's node.
            QTest::mouseClick(editor->NITTree->viewport(), Qt::LeftButton, {},
                              fixtures::NodePoint(editor->NITTree, root->Item(0)));
            fixtures::TypeInto(editor->Edit19, "3002");
        } else {
            // A NIT added from the tree's menu.
            editor->PopupMenu1Popup(fixtures::NodePoint(editor->NITTree, root));
            ASSERT_TRUE(editor->N1->isVisible());
            editor->N1->trigger();
        }
        ASSERT_GT(root->Count(), 0);
    }
    device.clearReceived();
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        // A NIT the user adds says nothing of the blocks that never came.
        const bool leftOut = !whole;
        EXPECT_EQ(boxes.texts().mid(0, 1), LeftOutBox(leftOut ? "8010, 8012, 8013" : ""));
        const QString wire = receivedHex();
        for (const char* head : {"0101052980100525", "0101002F8012002B", "0101000A80130006"})
            EXPECT_EQ(wire.count(QLatin1String(head)), leftOut ? 0 : head[7] == '9' ? 7 : 1) << head;
        // The rest of the save goes: the switch as it came.
        EXPECT_EQ(wire.count(QLatin1String("010100058007000101")), 1);
        if (leftOut) {
            const devmgrtest::FakeQamOne::State s = fake.snapshot();
            EXPECT_EQ(s.blocks[0], held);
            EXPECT_EQ(s.slotTable, table);
            return;
        }
    }
    const devmgrtest::FakeQamOne::State s = fake.snapshot();
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(s.blocks[0].constData()), size_t(s.blocks[0].size()));
    ASSERT_EQ(demux.sections().size(), 1u);
    const auto decoded = fixtures::DecodeNit({demux.sections()[0].bytes});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->networkId, PsiGet16(editor->NitOf(root)->network_id));
    if (!row.edited)
        EXPECT_EQ(decoded->networkId, fixtures::DecodeNit({std::vector<uint8_t>(section.begin(), section.end())})->networkId);
}

// ---- the four-channel QAM modulator: six common registers, two per channel ----

class Qam4ShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<ModulatorRow> {
protected:
    devmgrtest::FakeChecksummedModulator fake{device, devmgrtest::FakeChecksummedModulator::Qam4};
    TForm4QAM* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Registers, Qam4ShortReads, kModulatorRows, ModulatorRowName);

TEST_P(Qam4ShortReads, ReadAndTheParameterSave) {
    const Came came = GetParam().came;
    std::map<int, QByteArray> saved = {{0x0000, QByteArray::fromHex("01DA0000")}, {0x0001, QByteArray::fromHex("08")},
                                       {0x0002, QByteArray::fromHex("0006036B")}, {0x0003, QByteArray::fromHex("01")},
                                       {0x0004, QByteArray::fromHex("0A32")},     {0x0005, QByteArray::fromHex("04")}};
    for (int n = 1; n <= 4; ++n) {
        saved[n << 8 | 0x00] = QByteArray::fromHex(n == 2 ? "00" : "01");
        saved[n << 8 | 0x01] = QByteArray::fromHex(n == 1 ? "0A00" : "0132");
    }
    for (const auto& [id, data] : saved)
        fake.set(id, data.left(BytesSent(came, int(data.size()))));
    for (const auto& [id, hex] : {std::pair{0x0006, "10"}, {0x0007, "01"}, {0x0008, "02"}})
        fake.set(id, QByteArray::fromHex(hex));
    for (int n = 1; n <= 4; ++n) {
        for (const auto& [low, hex] : {std::pair{0x02, "00"}, {0x03, "01"}})
            fake.set(n << 8 | low, QByteArray::fromHex(hex));
        fake.set(n << 8 | 0x08, QByteArray::fromHex("FF").left(BytesSent(came, 1)));
        for (int low : {0x04, 0x05})
            fake.set(n << 8 | low, QByteArray::fromHex("0026000F"));
        fake.set(n << 8 | 0x09, devmgrtest::FakeQamOne::nullPackets(5));
        fake.set(n << 8 | 0x0A, devmgrtest::FakeQamOne::nullPackets(5));
        fake.set(n << 8 | 0x0B, QByteArray(12, char(0)));
    }
    openWindow(w, 5, 5, 2);
    EXPECT_TRUE(logTexts().contains(came == Came::Whole ? "Read Complete!" : "Read Failed!"));
    EXPECT_FALSE(came != Came::Whole && logTexts().contains("Read Complete!"));

    // The user switches channel 2 on.
    if (came == Came::HalfAndTyped) {
        w->ChannelColumns[1].RfSwitch->SetItemIndex(0);
        PickNext(w->ChannelColumns[1].RfSwitch);
    }
    const size_t before = fake.frameCount();
    const qsizetype logAt = logTexts().size();
    // The common registers, the switches, the attenuations.
    const QList<int> ids = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0100,
                            0x0200, 0x0300, 0x0400, 0x0101, 0x0201, 0x0301, 0x0401};
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        QList<int> leftOut = came == Came::Whole ? QList<int>{} : ids;
        if (came == Came::HalfAndTyped)
            leftOut.removeOne(0x0200);
        EXPECT_EQ(boxes.texts(), leftOut.isEmpty() ? QStringList{}
                                                   : QStringList{"Not read whole from the device, left out: " +
                                                                 IdList(leftOut)});
    }
    QList<int> written;
    for (const QString& frame : fake.framesSince(before)) {
        ASSERT_TRUE(frame.startsWith("0101")) << frame.toStdString();
        const int id = frame.mid(10, 4).toInt(nullptr, 16);
        written << id;
        // What goes back is what the device sent, or the user's choice.
        const QByteArray data = QByteArray::fromHex(frame.mid(18).toLatin1());
        EXPECT_EQ(data.toHex(), (came == Came::HalfAndTyped ? QByteArray::fromHex("01") : saved[id]).toHex())
            << Qt::hex << id;
    }
    EXPECT_EQ(written, came == Came::Whole          ? ids
                       : came == Came::HalfAndTyped ? QList<int>{0x0200}
                                                    : QList<int>{});
    EXPECT_EQ(logTexts().mid(logAt).contains("Save Success!"), !written.isEmpty());

    // The toolbar's save leaves out the same registers and each NIT
    // replacement switch that neither came whole nor was clicked: here the
    // user clicks channel 1's.
    const bool ticked = came == Came::HalfAndTyped && ClickNitSwitch(w, 0);
    const size_t beforeToolbar = fake.frameCount();
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(settleWindow(w));
        QList<int> leftOut = came == Came::Whole ? QList<int>{} : ids;
        if (came == Came::HalfAndTyped)
            leftOut.removeOne(0x0200);
        for (int n = came == Came::HalfAndTyped ? 2 : 1; came != Came::Whole && n <= 4; ++n)
            leftOut << (n << 8 | 0x08);
        EXPECT_EQ(boxes.texts().mid(0, 1), leftOut.isEmpty() ? QStringList{}
                                                             : QStringList{"Not read whole from the device, left out: " +
                                                                           IdList(leftOut)});
    }
    const QStringList frames = fake.framesSince(beforeToolbar);
    QList<int> parameters;
    for (const QString& frame : frames)
        if (frame.startsWith("0101") && ids.contains(frame.mid(10, 4).toInt(nullptr, 16)))
            parameters << frame.mid(10, 4).toInt(nullptr, 16);
    EXPECT_EQ(parameters, written);
    for (int n = 1; n <= 4; ++n) {
        const QString nitSwitch = "0101000A0E0" + QString::number(n) + "080001";
        const bool clicked = came == Came::HalfAndTyped && n == 1;
        EXPECT_EQ(frames.filter(nitSwitch).size(), came == Came::Whole || clicked ? 1 : 0) << nitSwitch.toStdString();
        EXPECT_EQ(frames.filter(nitSwitch + (ticked ? "00" : "FF")).size(), came == Came::Whole || clicked ? 1 : 0);
    }
}

// ---- the DVB-T modulator: nine registers in one frame, and the inversion ----

class DvbtShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<ModulatorRow> {
protected:
    devmgrtest::FakeChecksummedModulator fake{device, devmgrtest::FakeChecksummedModulator::Dvbt};
    TFromDVB_T* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Registers, DvbtShortReads, kModulatorRows, ModulatorRowName);

TEST_P(DvbtShortReads, ReadAndTheToolbarSave) {
    const Came came = GetParam().came;
    const std::map<int, QByteArray> saved = {
        {0x0000, QByteArray::fromHex("02")},       {0x0001, QByteArray::fromHex("00")},
        {0x0002, QByteArray::fromHex("03")},       {0x0003, QByteArray::fromHex("01")},
        {0x0004, QByteArray::fromHex("01")},       {0x0005, QByteArray::fromHex("02")},
        {0x0006, QByteArray::fromHex("000088B8")}, {0x0007, QByteArray::fromHex("00073C8A")},
        {0x0008, QByteArray::fromHex("0F")},       {0x000F, QByteArray::fromHex("01")}};
    for (const auto& [id, data] : saved)
        fake.set(id, data.left(BytesSent(came, int(data.size()))));
    // Firmware 64: the inversion is read and written.
    fake.set(0x000C, QByteArray::fromHex("40"));
    for (const auto& [id, hex] : {std::pair{0x0101, "00"}, {0x0102, "01"}})
        fake.set(id, QByteArray::fromHex(hex));
    fake.set(0x0107, QByteArray::fromHex("FF").left(BytesSent(came, 1)));
    for (int id : {0x0103, 0x0104})
        fake.set(id, QByteArray::fromHex("00009470"));
    const QByteArray nulls = devmgrtest::FakeQamOne::nullPackets(43);
    for (int k = 0; k < 8; ++k)
        fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
    openWindow(w, 5, 6, 2);
    EXPECT_TRUE(logTexts().contains(came == Came::Whole ? "Read Complete!" : "Read Failed!"));
    EXPECT_FALSE(came != Came::Whole && logTexts().contains("Read Complete!"));

    // The user picks another bandwidth and clicks the NIT replacement switch.
    bool ticked = false;
    if (came == Came::HalfAndTyped) {
        w->ComboBox6->SetItemIndex(1);
        PickNext(w->ComboBox6);
        ticked = ClickNitSwitch(w, 0);
    }
    const size_t before = fake.frameCount();
    {
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(settleWindow(w));
        QList<int> leftOut;
        for (const auto& [id, data] : saved)
            if (came != Came::Whole && !(came == Came::HalfAndTyped && id == 0x0005))
                leftOut << id;
        if (came == Came::Half || came == Came::Empty)
            leftOut << 0x0107;
        EXPECT_EQ(boxes.texts(), leftOut.isEmpty() ? QStringList{}
                                                   : QStringList{"Not read whole from the device, left out: " +
                                                                 IdList(leftOut)});
    }
    // The parameter and inversion frames; the NIT replacement follows them.
    QStringList parameters;
    for (const QString& frame : fake.framesSince(before))
        if (frame.startsWith("0101") && frame.mid(10, 2) == "00")
            parameters << frame;
    QString items;
    for (const auto& [id, data] : saved)
        if (id != 0x000F)
            items += hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size()), 4) + hd::BytesToHex(data);
    const QMap<Came, QStringList> wire = {
        {Came::Whole, {"010100380D" + items, "010100060D000F000101"}},
        {Came::Half, {}},
        {Came::HalfAndTyped, {"0101000A0D0005000102"}},
        {Came::Empty, {}},
    };
    EXPECT_EQ(parameters, wire[came]);
    // The NIT replacement switch goes when it came whole or the user clicked it.
    const QMap<Came, QString> nitSwitch = {{Came::Whole, "^0101000A0D01070001FF"},
                                           {Came::Half, ""},
                                           {Came::HalfAndTyped, ticked ? "^0101000A0D0107000100" : "^0101000A0D01070001FF"},
                                           {Came::Empty, ""}};
    const QStringList frames = fake.framesSince(before);
    EXPECT_EQ(frames.filter(QRegularExpression("^0101000A0D0107")).size(), nitSwitch[came].isEmpty() ? 0 : 1);
    if (!nitSwitch[came].isEmpty())
        EXPECT_EQ(frames.filter(QRegularExpression(nitSwitch[came])).size(), 1);
    EXPECT_EQ(logTexts().last(), "Save Success!");

    // The NIT sheet's own send judges the switch the same way.
    const size_t beforeSend = fake.frameCount();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->NitEditor->Button2, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(boxes.texts().mid(0, 1), nitSwitch[came].isEmpty() ? LeftOutBox("0107") : QStringList{});
    }
    const QStringList sent = fake.framesSince(beforeSend);
    EXPECT_EQ(sent.filter(QRegularExpression("^0101000A0D0107")).size(), nitSwitch[came].isEmpty() ? 0 : 1);
    EXPECT_FALSE(sent.filter(QRegularExpression("^0101....0D011B")).isEmpty());
}

// ---- the modulators' replacement NIT: a slot piece of channel 1 cut ----

enum class NitModulator { Qam4, Dvbt, Qam8 };

struct NitPieceRow {
    std::string name;
    NitModulator kind;
    Came came; // HalfAndTyped: cut to half, then the user adds a NIT to the channel
    // Channel 1's switch: Empty, or HalfAndTyped: empty, then the user clicks it.
    Came switchCame = Came::Whole;
};

std::vector<NitPieceRow> NitPieceRows() {
    std::vector<NitPieceRow> rows;
    for (const auto& [kind, window] :
         {std::pair{NitModulator::Qam4, "FourChannelQam"}, {NitModulator::Dvbt, "Dvbt"}, {NitModulator::Qam8, "EightChannelQam"}})
        for (const auto& [came, what] : {std::pair{Came::Whole, "Whole"}, {Came::Half, "Half"}, {Came::Empty, "Empty"},
                                        {Came::HalfAndTyped, "HalfThenEdited"}})
            rows.push_back({std::string(window) + what, kind, came});
    for (const auto& [kind, window] :
         {std::pair{NitModulator::Qam4, "FourChannelQam"}, {NitModulator::Dvbt, "Dvbt"}, {NitModulator::Qam8, "EightChannelQam"}})
        for (const auto& [came, what] : {std::pair{Came::Empty, "SwitchEmpty"}, {Came::HalfAndTyped, "SwitchEmptyThenClicked"}})
            rows.push_back({std::string(window) + what, kind, Came::Whole, came});
    return rows;
}

class ModulatorNitPieces : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<NitPieceRow> {
protected:
    // Channel 1's registers: the switch, the pieces, the slot table.
    struct Layout {
        int switchId;
        std::vector<int> pieces;
        std::vector<int> sizes;
        int tableId;
        int bitmapBytes;
        int slotCount;
    };
    static Layout layoutOf(NitModulator kind) {
        switch (kind) {
        case NitModulator::Dvbt:
            return {0x0107, {0x0113, 0x0114, 0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011A},
                    {1024, 1024, 1024, 1024, 1024, 1024, 1024, 916}, 0x011B, 6, 43};
        default:
            return {0x0108, {0x0109, 0x010A}, {940, 940}, 0x010B, 2, 10};
        }
    }

    std::optional<devmgrtest::FakeChecksummedModulator> checksummed;
    std::optional<devmgrtest::FakeRegisterDevice> plain;
    void set(int id, const QByteArray& data) { checksummed ? checksummed->set(id, data) : plain->set(id, data); }
    QByteArray reg(int id) { return checksummed ? checksummed->reg(id) : plain->reg(id); }
};

INSTANTIATE_TEST_SUITE_P(Pieces, ModulatorNitPieces, ::testing::ValuesIn(NitPieceRows()),
                         [](const auto& info) { return info.param.name; });

// A NIT slot piece that comes short leaves its channel's tree as it was and
// its pieces and slot table out of the NIT tab's save, named in the box,
// whatever the user changes in that channel's NIT; the other channels go.
TEST_P(ModulatorNitPieces, ThePiecesAndSlotTableGoOnlyWhenTheyCameWhole) {
    const NitPieceRow& row = GetParam();
    const Layout l = layoutOf(row.kind);
    if (row.kind == NitModulator::Qam8)
        plain.emplace(device);
    else
        checksummed.emplace(device, row.kind == NitModulator::Dvbt ? devmgrtest::FakeChecksummedModulator::Dvbt
                                                                   : devmgrtest::FakeChecksummedModulator::Qam4);
    // Channel 1 holds a NIT in its first slots, its switch on.
    const std::vector<uint8_t> section = [] {
        const QByteArray s = devmgrtest::ProgramReadSections().at(0x10).front();
        return std::vector<uint8_t>(s.begin(), s.end());
    }();
    const std::vector<uint8_t> packets = fixtures::PacketsFromSections({section}, 0x0010);
    const int k = int(packets.size() / 188);
    QByteArray image(reinterpret_cast<const char*>(packets.data()), qsizetype(packets.size()));
    image += devmgrtest::FakeQamOne::nullPackets(l.slotCount - k);
    QByteArray table(l.bitmapBytes, char(0));
    table[l.bitmapBytes - 1] = char((1 << k) - 1);
    for (int i = 0; i < l.slotCount; ++i)
        table += char(i < k ? 16 * k + i : 0);
    const int channels = row.kind == NitModulator::Qam4 ? 4 : row.kind == NitModulator::Qam8 ? 8 : 1;
    for (int c = 0; c < channels; ++c) {
        const int base = c << 8;
        set(base + l.switchId, QByteArray(1, char(c == 0 ? 0x00 : 0xFF)));
        int at = 0;
        for (size_t p = 0; p < l.pieces.size(); ++p) {
            const QByteArray piece = c == 0 ? image.mid(at, l.sizes[p]) : devmgrtest::FakeQamOne::nullPackets(l.sizes[p] / 188) +
                                                                            QByteArray(l.sizes[p] % 188, char(0xFF));
            set(base + l.pieces[p], piece);
            at += l.sizes[p];
        }
        set(base + l.tableId, c == 0 ? table : QByteArray(l.bitmapBytes + l.slotCount, char(0)));
    }
    const QByteArray cut = image.left(row.came == Came::Empty ? 0 : l.sizes[0] / 2);
    if (row.came != Came::Whole)
        set(l.pieces[0], cut);
    if (row.switchCame != Came::Whole)
        set(l.switchId, QByteArray());

    TForm_NIT* editor = nullptr;
    std::function<bool()> settle;
    const auto open = [&](auto* w, int category, int model) {
        openWindow(w, category, model, 2);
        if (w) {
            editor = w->NitEditor;
            settle = [this, w] { return settleWindow(w); };
        }
    };
    switch (row.kind) {
    case NitModulator::Qam4: open(static_cast<TForm4QAM*>(nullptr), 5, 5); break;
    case NitModulator::Dvbt: open(static_cast<TFromDVB_T*>(nullptr), 5, 6); break;
    case NitModulator::Qam8: open(static_cast<TForm_DVB_C8QAM*>(nullptr), 7, 1); break;
    }
    ASSERT_NE(editor, nullptr);
    const bool whole = row.came == Came::Whole;
    if (!whole) {
        EXPECT_TRUE(logTexts().contains("Read Failed!")) << logTexts().join(" | ").toStdString();
        EXPECT_FALSE(logTexts().contains("Read Complete!"));
    }
    // The channel shows the device's NIT only when its pieces came whole.
    plat::TTreeNode* root = editor->ChannelRoot(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Count() > 0, whole);
    if (row.switchCame == Came::Whole)
        EXPECT_EQ(root->StateIndex(), plat::csChecked);
    else if (row.switchCame == Came::HalfAndTyped)
        // The user clicks channel 1's switch.
        editor->NITTree->ToggleByUser(root);
    if (row.came == Came::HalfAndTyped) {
        // The user adds a NIT to channel 1 from the tree's menu.
        editor->PopupMenu1Popup(fixtures::NodePoint(editor->NITTree, root));
        ASSERT_TRUE(editor->N1->isVisible());
        editor->N1->trigger();
        ASSERT_GT(root->Count(), 0);
    }

    {
        ScriptedDialogs boxes;
        QTest::mouseClick(editor->Button2, Qt::LeftButton);
        ASSERT_TRUE(settle());
        QList<int> leftOut;
        if (row.switchCame == Came::Empty)
            leftOut << l.switchId;
        // A NIT the user adds says nothing of the pieces that never came.
        if (row.came != Came::Whole)
            leftOut << QList<int>(l.pieces.begin(), l.pieces.end()) << l.tableId;
        EXPECT_EQ(boxes.texts().mid(0, 1), LeftOutBox(IdList(leftOut)));
    }
    // The other channels go as they came.
    if (channels > 1) {
        EXPECT_EQ(reg((1 << 8) + l.tableId), QByteArray(l.bitmapBytes + l.slotCount, char(0)));
    }
    // A switch the device did not send goes only once the user clicked it.
    EXPECT_EQ(reg(l.switchId).toHex(), row.switchCame == Came::Empty ? ""
                                       : root->StateIndex() == plat::csChecked ? "00"
                                                                               : "ff");
    const QByteArray tableNow = reg(l.tableId);
    if (row.came != Came::Whole) {
        // The device keeps its NIT: nothing was written over it.
        EXPECT_EQ(reg(l.pieces[0]), cut);
        EXPECT_EQ(tableNow, table);
        return;
    }
    QByteArray slotBytes;
    for (const int id : l.pieces)
        slotBytes += reg(id);
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(slotBytes.constData()), size_t(slotBytes.size()));
    ASSERT_EQ(demux.sections().size(), 1u);
    const auto decoded = fixtures::DecodeNit({demux.sections()[0].bytes});
    ASSERT_TRUE(decoded.has_value());
    if (whole) {
        // Written back as read.
        EXPECT_EQ(tableNow, table);
        EXPECT_EQ(decoded->networkId, fixtures::DecodeNit({section})->networkId);
    } else {
        // The user's NIT.
        EXPECT_EQ(decoded->networkId, PsiGet16(editor->NitOf(root)->network_id));
    }
}

// ---- the IP-to-QAM unit's QAM page: one register of three groups and twelve channels ----

class IpQamShortReads : public devmgrtest::DeviceWindowTest, public ::testing::WithParamInterface<ModulatorRow> {
protected:
    testsupport::FakeAllInOneMux mux{device};
};

INSTANTIATE_TEST_SUITE_P(Registers, IpQamShortReads, kModulatorRows, ModulatorRowName);

TEST_P(IpQamShortReads, ThePageReadAndSave) {
    const Came came = GetParam().came;
    const QString groups = "01" "09C4" "28" "000493E0" "00" "00" "05" "1B58" "00" "00061A80" "04" "00"
                           "03" "1ADB" "01" "0007A120" "02" "00";
    QString channels;
    for (int k = 0; k < 12; ++k)
        channels += "01" "02" "01" "00000100" "00";
    const QByteArray qam = QByteArray::fromHex((groups + channels).toLatin1());
    QByteArray identity(65, char(0));
    identity[1] = 7, identity[2] = 2;
    mux.SetRegister(0xFFF5, identity);
    mux.SetRegister(0x1040, qam.left(BytesSent(came, int(qam.size()))));
    auto* w = load<TForm_12_IP_QAM>(7, 2, 2);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(drain());
    w->PageControl1->SetActivePage(w->TabSheet4);
    plat::processMessages();
    const qsizetype readAt = logTexts().size();
    QTest::mouseClick(w->QamPage.ReadButton2, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(logTexts().mid(readAt), QStringList{came == Came::Whole ? "Operate  Success!" : "Read Failed!"});

    // The user turns channel 1's data switch on.
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    if (came == Came::HalfAndTyped)
        QTest::mouseClick(w->QamPage.channels[0].data, Qt::LeftButton);
    mux.ClearLog();
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->QamPage.SaveButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        // Nothing came: every frequency 0, and the page's first check is
        // for equal frequencies.
        const QMap<Came, QStringList> texts = {
            {Came::Whole, {}},
            {Came::Half, {"Not read whole from the device, left out: 1040"}},
            // A switch typed inside what came does not send what never came.
            {Came::HalfAndTyped, {"Not read whole from the device, left out: 1040"}},
            {Came::Empty, {QString::fromUtf8("CH1频率和CH5频率重复！")}}};
        EXPECT_EQ(boxes.texts(), texts[came]);
    }
    // The page goes whole: as read, or with what the user set.
    QString saved;
    for (int k = 0; k < 12; ++k)
        saved += "0102" "0000000000" "00";
    if (came == Came::Whole)
        EXPECT_EQ(mux.Commands(), QStringList{"010100821040007E" + groups + saved});
    else
        EXPECT_EQ(mux.Commands(), QStringList{});
    if (came != Came::Whole)
        EXPECT_EQ(mux.Register(0x1040).toHex(), qam.left(BytesSent(came, int(qam.size()))).toHex());
}

} // namespace
