// Device frames against fake devices on port 8192: the bytes on the wire,
// the replies read, and what a bad reply does.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

#include <functional>
#include <vector>

namespace {

using testsupport::ChecksummedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// The fake device sends these four bytes as its greeting, and they also stand in front of a
// register block in a reply.
const QByteArray kHeader = hexBytes("01 06 00 00");
// Sent by the encoder after the header once a register batch is done; only some hardware versions
// are expected to send it.
const QByteArray kCompletion = hexBytes("01 08 00 00");

// A QPSK modulator's register block: the five registers, the version bytes,
// the status byte and, when extended, register 0x1A.
QByteArray registerBlock(const std::array<uint32_t, 5>& regs, uint8_t v28, uint8_t v29, bool extended,
                         uint8_t direction = 0) {
    // The first eight bytes stay zero. The registers follow from offset 8, four bytes each with
    // the high byte first, so the fifth ends at offset 27.
    QByteArray r(extended ? 32 : 31, '\0');
    // Register 1 with 27500 (hex 6B6C), for example, puts 00 00 6B 6C at offsets 12 to 15.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            r[8 + 4 * i + b] = char(regs[i] >> (24 - 8 * b));
    // The version is read as hex digits across both bytes: 01 and 84 give "184".
    r[28] = char(v28);
    r[29] = char(v29);
    // A fixed status byte, which field 5 shows as decimal 90.
    r[30] = char(0x5A);
    if (extended)
        r[31] = char(direction);
    return r;
}

// Gives each test a main window with one modulator, "Q", whose address leads to a fake device. A
// test adds its answers, calls connected() and then uses the pages; tests that loop over cases
// drop the window and clear the rules between them.
class DeviceFrameLinkTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tQPSK Modulator(950-2150M)", "\t\tQ"});
        // Set before the device starts, so that the first connection already gets it.
        dev.setGreeting(kHeader);
        dev.start();
        set("Q", "IP Address", dev.address());
    }
    // The window with its link connected to the device, the device selected.
    PageServices& connected() {
        open();
        select("Q");
        // 0 means connected; the reads and writes of the tests go over this link.
        EXPECT_EQ(frm->link.ConnectTcpDevice("Q"), 0);
        return *frm;
    }
    // The rule matches the request byte for byte, so a wrongly built request gets no answer from
    // it.
    void answer(const QByteArray& request, const QByteArray& reply) { dev.addRule(FakeRule::exact(request, reply)); }
    // What the link holds beyond the replies read, once the device is done.
    QByteArray leftOnLink() {
        // A short time-out is enough, since bytes left over from a finished reply arrive at once
        // or not at all. The socket error is the normal outcome when nothing is left.
        frm->link.IdTCPClient.setReadTimeout(50);
        try {
            frm->link.IdTCPClient.waitForBytes();
        } catch (const plat::SocketError&) {
        }
        return frm->link.IdTCPClient.takeAll();
    }
    // The read throws on one read time-out of the link (1 s on the test's
    // clock), with no alarm row.
    void expectSilentReadFails(const std::function<void()>& read) {
        // The limits below are measured against this one second.
        frm->link.IdTCPClient.setReadTimeout(1000);
        testsupport::ManualClock clock;
        {
            // The clock turns end with this block, before the elapsed time is checked.
            const testsupport::ClockTurns turns(clock, 50);
            EXPECT_THROW(read(), plat::SocketError);
        }
        // Between one and three time-outs' worth: the read has to wait its full second, but must
        // not repeat the wait.
        EXPECT_GE(clock.ms(), 1000);
        EXPECT_LT(clock.ms(), 3000) << "one read time-out, not the reply reader's tries";
        // Reporting is left to the caller, so the read itself must add no row.
        EXPECT_EQ(frm->alarms.ListView1->Items.Count(), 0);
    }
};

// ---- QPSK modulator registers

TEST_F(DeviceFrameLinkTest, RegisterReadTakesTheBlockItsVersionSends) {
    // The version decides the reply's length. 185 announces a 32nd byte, which must be taken even
    // when another field is asked for; otherwise it would stay on the link and shift the next
    // reply. 18A is not a decimal number and counts as a version without that byte.
    struct Case {
        const char* what;
        uint8_t v29;
        bool extended;
        int field;
        const char* text;
    } cases[] = {
        {"version 184 sends 31 bytes", 0x84, false, 6, "184"},
        {"version 185 sends 32: the 32nd is taken", 0x85, true, 6, "185"},
        {"field 0 of a 185 block", 0x85, true, 0, "4294967295"},
        {"field 7 of a 185 block", 0x85, true, 7, "1"},
        {"status byte", 0x84, false, 5, "90"},
        {"hex letters in the version: no extra byte", 0x8A, false, 6, "18A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the answer of the previous row, which matches the same request.
        dev.rules().clear();
        answer(frames::ModulatorRegisterReadRequest(),
               kHeader + registerBlock({0xFFFFFFFF, 27500, 30, 2, 1}, 1, c.v29, c.extended, 1));
        connected();
        QString text = "old";
        frm->parts.devPages().qpskPage().ReadModulatorRegister(c.field, text);
        EXPECT_EQ(text, c.text);
        // The next exchange reads its own reply.
        QString symbolRate;
        frm->parts.devPages().qpskPage().ReadModulatorRegister(1, symbolRate);
        EXPECT_EQ(symbolRate, "27500");
        EXPECT_EQ(leftOnLink().toHex(' '), "");
        // Two requests of eight bytes: each field read asks for the whole block again.
        EXPECT_EQ(dev.received().right(16), frames::ModulatorRegisterReadRequest().repeated(2));
        // Closes the window, so the next row starts with a new one and a new link.
        frm.reset();
    }
}

// A device that does not answer: the read raises on the link's read
// time-out (1 s on the test's clock), not after a reader's tries, and
// leaves no alarm row; its caller's handler reports it.
TEST_F(DeviceFrameLinkTest, RegisterReadOfASilentModulatorFails) {
    // No rule is added, so the device greets and then leaves the request unanswered.
    connected();
    QString text = "old";
    expectSilentReadFails([&] { frm->parts.devPages().qpskPage().ReadModulatorRegister(0, text); });
    // A failed read must leave the caller's text as it was.
    EXPECT_EQ(text, "old");
}

TEST_F(DeviceFrameLinkTest, RegisterWritesAndTheirUnexaminedReply) {
    answer(hexBytes("01 01 00 05 04 1A 00 01 01"), hexBytes("01 07 00 00")); // any header will do
    connected();
    // Mode 0 writes only the interface direction, taken from the first value; the other four are
    // not sent.
    EXPECT_EQ(frm->parts.devPages().qpskPage().WriteModulatorRegisters(0, {1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(dev.received().right(9), hexBytes("01 01 00 05 04 1A 00 01 01"));
}

// A single click takes the version and the direction from the block, and a double click fills the
// parameter fields.
TEST_F(DeviceFrameLinkTest, TreeClickAndDoubleClickFillTheQpskPage) {
    answer(frames::ModulatorRegisterReadRequest(), kHeader + registerBlock({950000000, 27500, 30, 2, 1}, 1, 0x85, true, 1));
    open();
    select("Q");
    frm->tree.TreeView1Click();
    EXPECT_EQ(frm->tree.HardwareVersionText, "185");
    EXPECT_TRUE(frm->parts.devPages().qpskPage().Label10M->isVisibleTo(frm.get()));
    // Taken from the 32nd byte, which a 185 block has.
    EXPECT_EQ(frm->parts.devPages().qpskPage().ComboBoxIO->ItemIndex(), 1);

    frm->tree.TreeView1DblClick();
    // The register holds whole units and the page shows millionths: 950000000 becomes 950.000000.
    // The register for qpsk3 holds tenths, so 30 becomes 3.0.
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk1->Text(), "950.000000");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk2->Text(), "27500");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk3->Text(), "3.0");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk4->ItemIndex(), 2);
    // The list runs opposite to the register: value 1 selects entry 0, "ON", and value 0 selects
    // entry 1, "OFF".
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk5->ItemIndex(), 0); // "ON"
}

TEST_F(DeviceFrameLinkTest, StartUpFillsTheQpskPage) {
    answer(frames::ModulatorRegisterReadRequest(), kHeader + registerBlock({1200000000, 30000, 15, 4, 0}, 1, 0x84, false));
    open();
    // Showing the form is enough to read the device; no node is selected or clicked.
    shell().FormShow();
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk1->Text(), "1200.000000");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk2->Text(), "30000");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk3->Text(), "1.5");
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk4->ItemIndex(), 4);
    EXPECT_EQ(frm->parts.devPages().qpskPage().qpsk5->ItemIndex(), 1); // "OFF"
}

// ---- Checksummed class 0x0D reads

ChecksummedReply identityReply() {
    // Each item has its own tag and a width of one or four bytes. The values differ mostly from
    // field to field, so a swapped pair shows in the text. Tag 000C holds 23 hex, which is shown
    // as "2.3".
    return ChecksummedReply(0x0D)
        .item8(0x0000, 1)
        .item8(0x0001, 2)
        .item8(0x0002, 3)
        .item8(0x0003, 4)
        .item8(0x0004, 5)
        .item8(0x0005, 6)
        .item32(0x0006, 474000000)
        .item32(0x0007, 0xFFFFFFFF)
        .item8(0x0008, 9)
        .item8(0x000C, 0x23)
        .item8(0x0101, 1)
        .item8(0x0102, 0)
        .item32(0x0103, 31668449)
        .item32(0x0104, 19905882);
}

TEST_F(DeviceFrameLinkTest, IdentityRead) {
    answer(frames::DeviceIdentityRequest(), identityReply());
    connected();
    QString text;
    frm->parts.devPages().ReadDeviceIdentity(text);
    // Fields come in the order of the reply. Four-byte values are unsigned, so all ones read as
    // 4294967295.
    EXPECT_EQ(text, "1;2;3;4;5;6;474000000;4294967295;9;2.3;1;0;31668449;19905882;");
    EXPECT_EQ(dev.received().right(37), frames::DeviceIdentityRequest());
}

TEST_F(DeviceFrameLinkTest, DvbtStatusRead) {
    // Both states, since a read that returned a constant would pass with only one.
    for (uint8_t locked : {1, 0}) {
        dev.rules().clear();
        answer(frames::DvbtModulatorStatusRequest(), ChecksummedReply(0x0D).item8(0x0102, locked));
        connected();
        EXPECT_EQ(frm->parts.devPages().dvbtPage().ReadDvbtModulatorStatus(), locked);
        frm.reset();
    }
}

// Two kinds of bad reply are kept apart. A length that cannot be right, or too few bytes for the
// fields, fails the read without a message box. A CRC that does not match shows a message, and the
// values are still used.
TEST_F(DeviceFrameLinkTest, BadRepliesFailTheReadAndChangeNothingButABadCrcIsUsed) {
    QByteArray badCrc = identityReply();
    badCrc[20] = char(badCrc[20] ^ 0x40); // one value corrupted on the way
    const QByteArray rest(10, '\x55');
    // The length 07D0 (2000) is above the largest accepted reply, so the read must stop after the
    // head and leave the ten bytes behind it on the link.
    const QByteArray longLen = kHeader + hexBytes("01 02 07 D0") + rest;
    // Correct in length and CRC, but with two fields where the identity needs fourteen.
    const QByteArray shortReply = ChecksummedReply(0x0D).item8(0x0000, 1).item8(0x0001, 2);
    struct Case {
        const char* what;
        QByteArray reply;
        QStringList boxes;
        QByteArray left; // bytes the read must not take
    } cases[] = {
        {"LEN of 2000", longLen, {}, rest},
        {"too short for the fields", shortReply, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.rules().clear();
        answer(frames::DeviceIdentityRequest(), c.reply);
        connected();
        ScriptedDialogs boxes;
        QString text = "old";
        EXPECT_THROW(frm->parts.devPages().ReadDeviceIdentity(text), plat::SocketError);
        EXPECT_EQ(text, "old");
        EXPECT_EQ(boxes.texts(), c.boxes);
        // Shows how far the read went: only the head for the long length, the whole reply for the
        // short one.
        EXPECT_EQ(leftOnLink().toHex(' '), c.left.toHex(' '));
        frm.reset();
    }

    // A CRC that does not check: the message, then the values as received
    // (a device may count its CRC over another span).
    dev.rules().clear();
    answer(frames::DeviceIdentityRequest(), badCrc);
    connected();
    ScriptedDialogs boxes;
    QString text = "old";
    EXPECT_NO_THROW(frm->parts.devPages().ReadDeviceIdentity(text));
    // The text must change, because the received values are taken over despite the CRC.
    EXPECT_NE(text, "old");
    EXPECT_EQ(boxes.texts(), QStringList{"CRC error"});
    EXPECT_EQ(leftOnLink().toHex(' '), QByteArray());
}

TEST_F(DeviceFrameLinkTest, SilentDeviceFailsTheChecksummedRead) {
    connected();
    // The value is of no interest here, only that the read throws after a single time-out.
    expectSilentReadFails([&] { frm->parts.devPages().dvbtPage().ReadDvbtModulatorStatus(); });
}

// ---- Encoder register batch

class RegisterBatchTest : public DeviceFrameLinkTest {
protected:
    // Filled through OnWaitMs in the order the code waits, so both the number and the order of
    // pauses can be checked.
    std::vector<int> waits;
    ScriptedDialogs boxes;

    // Sets each state to the opposite of what the send should leave: the header cache is not zero
    // and the button is disabled. A later zero or an enabled button must then come from the send
    // itself.
    PageServices& ready(const QString& version) {
        connected();
        frm->tree.HardwareVersionText = version;
        frm->parts.devPages().mpeg2Page().ReplyHeaderCache = {1, 6, 0, 0};
        frm->frame.SendButton->setEnabled(false);
        frm->link.OnWaitMs = [this](int ms) { waits.push_back(ms); };
        return *frm;
    }
    // The pauses among the waits (the link's own tries wait a few ms).
    std::vector<int> pauses() const {
        std::vector<int> out;
        // Separates the pacing pauses of 2000 and 3000 ms from the link's short waits.
        for (int ms : waits)
            if (ms >= 1000)
                out.push_back(ms);
        return out;
    }
    static QStringList entries(int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QString::number(i) + "\\" + QString::number(i * 16, 16) + "\\";
        return out;
    }
};

// The version decides how the end of a batch is recognised. 100, 121, 126 and an empty version
// pause for fixed times, longer with more entries; 123 and 124 do not pause. Neither group needs
// the completion bytes, so a hang-up after the header still counts as success. 122, 130 and 200
// wait for them and fail without them.
TEST_F(RegisterBatchTest, PacingByHardwareVersion) {
    struct Case {
        const char* version;
        int entries;
        bool completes; // the encoder sends 01 08 00 00; else it hangs up after the header
        // The first pause is 2000 ms and each further one 3000. Version 100 has no further pause
        // for 3 entries, one for 4 and two for 10.
        std::vector<int> pauses;
        int result;
    } cases[] = {
        {"100", 3, false, {2000}, 0},
        {"100", 4, false, {2000, 3000}, 0},
        {"100", 10, false, {2000, 3000, 3000}, 0},
        {"121", 25, false, {2000, 3000, 3000, 3000, 3000}, 0},
        {"", 3, false, {2000}, 0},
        {"126", 3, false, {2000}, 0},
        {"124", 3, false, {}, 0},
        {"123", 1, false, {}, 0},
        {"122", 3, true, {}, 0},
        {"130", 3, true, {}, 0},
        {"122", 3, false, {}, 1},
        {"200", 2, false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " with " + std::to_string(c.entries));
        const QByteArray frame = *frames::EncoderRegisterBatchFrame(entries(c.entries));
        dev.rules().clear();
        // The completion follows the header by 30 ms, so the send has to wait for it and cannot
        // rely on finding both together. The other rule hangs up after the header.
        if (c.completes)
            dev.addRule(FakeRule::exact(frame, {{kHeader, 0}, {kCompletion, 30}}));
        else
            dev.addRule(FakeRule{frame, FakeRule::Match::Exact, FakeRule::Action::Drop, {{kHeader, 0}}});
        // Cleared before the window is made ready, since both members outlive the rows.
        waits.clear();
        boxes.clear();
        ready(c.version);
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().SendEncoderRegisterBatch(entries(c.entries)), c.result);
        EXPECT_EQ(pauses(), c.pauses);
        EXPECT_TRUE(dev.received().endsWith(frame));
        EXPECT_EQ(boxes.texts(), c.result ? QStringList{"Error!"} : QStringList{});
        // Only a failure enables the button here; after a success it stays as ready() left it.
        EXPECT_EQ(frm->frame.SendButton->isEnabled(), c.result == 1);
        if (c.result == 0) {
            EXPECT_EQ(frm->parts.devPages().mpeg2Page().ReplyHeaderCache, (std::array<uint8_t, 4>{0, 0, 0, 0}));
        }
        // An empty version is replaced by "0" in the tree's own field, and the batch is then paced
        // like an old version.
        if (!*c.version) {
            EXPECT_EQ(frm->tree.HardwareVersionText, "0");
        }
        frm.reset();
    }
}

// Each failure ends alike: result 1, one "Error!" box, the button enabled and the header cache
// zeroed. What differs is whether the frame had already gone out.
TEST_F(RegisterBatchTest, FailuresShowErrorAndLeaveTheButtonEnabled) {
    struct Case {
        const char* what;
        QStringList entries;
        const char* version;
        bool answers;
        // Bad entries are found while the frame is built, so nothing is sent, not even the good
        // first entry. A bad version is noticed only after the frame has been written.
        bool written;
    } cases[] = {
        {"an entry that is not decimal\\hex\\", {"1\\10\\", "2\\zz\\"}, "100", true, false},
        {"an entry without its ending", {"1\\10"}, "100", true, false},
        {"the version is not a number", {"1\\10\\"}, "18A", true, true},
        {"no reply header", {"1\\10\\"}, "100", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answers)
            dev.rules().setUnmatched(FakeRule::Action::Reply, {{kHeader, 0}});
        else
            dev.rules().setUnmatched(FakeRule::Action::Silent);
        dev.clearReceived();
        boxes.clear();
        ready(c.version);
        // Bytes received before the send, so that one byte more can only belong to the batch.
        const int greeted = int(dev.received().size());
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().SendEncoderRegisterBatch(c.entries), 1);
        EXPECT_EQ(boxes.texts(), QStringList{"Error!"});
        EXPECT_TRUE(frm->frame.SendButton->isEnabled());
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().ReplyHeaderCache, (std::array<uint8_t, 4>{0, 0, 0, 0}));
        if (c.written)
            EXPECT_TRUE(dev.waitForReceived(greeted + 1, 2000));
        else
            EXPECT_FALSE(dev.waitForReceived(greeted + 1, 100));
        frm.reset();
    }
}

} // namespace
