// The device pages that hold one parameter block (QAM and QPSK modulators,
// H.264 and MPEG-2 encoders): two devices of a kind in one file, A read in
// full with values carrying its mark, then B clicked, whose click reads
// less than the page shows (its device refuses, answers without data, or
// is only asked its version), or A deleted before B is clicked. Nothing of A
// shows on B's page, and B's "Send Setting" carries none of A's bytes.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/hubdesk/devpages/EncoderStatusBlock.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <functional>

namespace parameterpageswitch {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");

using encoderstatus::be;

// The QAM modulator's parameter block; status 0x05 is a refusal.
QByteArray qamBlock(uint8_t status, uint16_t symbolRate, uint32_t rfKhz) {
    return be(1, 1) + char(status) + QByteArray(6, '\0') + be(64, 2) + be(symbolRate, 2) + be(36125, 2) + be(5, 1) +
           be(rfKhz, 3) + be(25, 1) + QByteArray(1, '\0') + be(3801500, 3);
}

// A QPSK modulator's register block, version 1.84.
QByteArray qpskBlock(uint32_t hz, uint32_t symbolRate, uint32_t tenths) {
    QByteArray r = QByteArray(8, '\0') + be(hz, 4) + be(symbolRate, 4) + be(tenths, 4) + be(2, 4) + be(1, 4);
    return r + hexBytes("01 84 5A");
}

// The H.264 encoder's parameter block with its provider and program names.
QByteArray h264Block(const QByteArray& provider, const QByteArray& name) {
    QByteArray b = QByteArray(1, '\x01');
    b += hexBytes("02 01  00 00 1F 40  03  01 00 01 01 01 02 01 03  00  00 07  00 21  00 31  00 00 27 10");
    b += provider.leftJustified(20, '\0') + name.leftJustified(20, '\0');
    b += hexBytes("01 23 07 00");
    b += hexBytes("EF 01 02 03  0A A1 01 32  0A A1 01 01  FF FF FF 00  04 D2");
    b += hexBytes("00 A1 A1 A1 A1 A1  00 A1 A1 A1 A1 A2");
    return b;
}

// An MPEG-2 encoder's 336-byte status block, version 1.25, marked: each
// channel's names, PIDs 1A40 + c .., program number A10c, the TS id A1A1.
QByteArray mpeg2Block() {
    QByteArray b = encoderstatus::fixtureBlock(336, "01 25");
    auto put = [&b](int at, const QByteArray& bytes) { b.replace(at, bytes.size(), bytes); };
    for (int i = 0; i < 4; ++i) {
        put(72 + 4 * i, be(0x1A40 + i, 4));
        put(88 + 4 * i, be(0x1A50 + i, 4));
        put(104 + 4 * i, be(0x1A60 + i, 4));
        put(120 + 4 * i, be(0x1A50 + i, 4));
        put(136 + 20 * i, QByteArray("NAME-A1" + QByteArray::number(i + 1)).leftJustified(20, ' '));
        put(222 + 20 * i, QByteArray("PRV-A1" + QByteArray::number(i + 1)).leftJustified(20, ' '));
        put(323 + 2 * i, be(0xA101 + i, 2));
    }
    put(321, hexBytes("A1 A1"));
    return b;
}

void serveMpeg2(FakeTcpDevice& d) {
    const QByteArray block = mpeg2Block();
    d.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                              kHeader + QByteArray(6, '\0') + be(uint32_t(block.size()), 2) + block));
}

class ParameterPageSwitchTest : public MainWindowFixture {};

TEST_F(ParameterPageSwitchTest, NothingOfTheLastDeviceShowsOrGoesToTheNext) {
    const struct Case {
        const char* kind;
        std::function<void(FakeTcpDevice&)> serveA, serveB;
        QStringList marks;
        QList<QByteArray> bytes;
    } cases[] = {
        {"QAM Modulator",
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::QamParameterRequest(), kHeader + qamBlock(0, 6111, 474125)));
         },
         // B refuses its block: the page keeps nothing of A's.
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::QamParameterRequest(), kHeader + qamBlock(5, 5222, 666000)));
         },
         {"6111", "474.125"},
         {hexBytes("17 DF"), hexBytes("07 3C 0D")}},
        {"QPSK Modulator(950-2150M)",
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(),
                                       kHeader + qpskBlock(1111111110, 27111, 35)));
         },
         // The click reads B's version alone.
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::ModulatorRegisterReadRequest(),
                                       kHeader + qpskBlock(1222222220, 28222, 45)));
         },
         {"1111.11", "27111", "3.5"},
         {hexBytes("42 3A 35 C6"), hexBytes("00 00 69 E7")}},
        {"H.264 HD Encoder",
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::H264BlockRequest(),
                                       kHeader + QByteArray(8, '\0') + h264Block("PRV-A1", "NAME-A1")));
         },
         // B answers without its data header.
         [](FakeTcpDevice& d) {
             d.addRule(FakeRule::exact(frames::H264BlockRequest(), hexBytes("01 07 00 00") +
                                                                       QByteArray(8 + frames::kH264BlockBytes, '\0')));
         },
         {"PRV-A1", "NAME-A1", "10.161."},
         {QByteArray("PRV-A1"), QByteArray("NAME-A1"), hexBytes("0A A1")}},
        // B does not answer its status request.
        {"mpeg-2 Encoder(4 in 1)", serveMpeg2, [](FakeTcpDevice&) {},
         {"NAME-A1", "PRV-A1", "1A4", "1A5", "1A6", "A10", "A1A1"},
         {QByteArray("NAME-A1"), QByteArray("PRV-A1"), hexBytes("1A 41"), hexBytes("1A 51"), hexBytes("A1 01"),
          hexBytes("A1 A1")}},
        {"单路编码器", serveMpeg2, [](FakeTcpDevice&) {},
         {"NAME-A1", "PRV-A1", "1A4", "1A5", "1A6", "A10", "A1A1"},
         {QByteArray("NAME-A1"), QByteArray("PRV-A1"), hexBytes("1A 41"), hexBytes("1A 51"), hexBytes("A1 01"),
          hexBytes("A1 A1")}},
    };
    // A left by a click on B, or deleted before B is clicked.
    for (const Case& c : cases) {
        for (const bool deleteA : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (deleteA ? ", A deleted" : ""));
            FakeTcpDevice a, b;
            for (auto [d, serve] : {std::pair{&a, c.serveA}, {&b, c.serveB}}) {
                d->setGreeting(kHeader);
                d->addRule(FakeRule::prefix(hexBytes("01 01"), kHeader + hexBytes("01 08 00 00")));
                serve(*d);
                d->start();
            }
            QFile::remove(settingsPath());
            writeTree({"F", QString("\t") + c.kind, "\t\tA", "\t\tB"});
            openShown();
            set("A", "IP Address", a.address());
            set("B", "IP Address", b.address());
            frm->link.IdTCPClient.setReadTimeout(300);
            ScriptedDialogs boxes;
            // Every device page, the kind's tabs among them.
            QWidget* page = frm->frame.PageControl1;
            clickNode("A");
            frm->frame.ReadButton->trigger();
            const QStringList shownOfA = testsupport::ValuesWith(page, c.marks);
            for (const QString& mark : c.marks)
                EXPECT_FALSE(shownOfA.filter(mark).isEmpty()) << mark.toStdString();

            if (deleteA)
                deleteShownDevice("A", {&a, &b});
            clickNode("B");
            ASSERT_EQ(frm->tree.SelectedNodeText(), "B");
            EXPECT_EQ(testsupport::ValuesWith(page, c.marks).join("\n").toStdString(), "");
            b.clearReceived();
            frm->frame.SendButton->trigger();
            EXPECT_EQ(testsupport::FramesWith(sets(b), c.bytes).join("\n").toStdString(), "");
            EXPECT_EQ(testsupport::FramesWith(sets(a), c.bytes).join("\n").toStdString(), "");
            frm.reset();
        }
    }
}

} // namespace parameterpageswitch
