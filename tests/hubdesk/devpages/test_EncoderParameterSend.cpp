// The encoder parameter frame on the wire, its waits by hardware version,
// and the fixed-width text fields.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "platform/Codepage.h"

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ReplyPiece;
using testsupport::ScriptedDialogs;

// The fake device greets with these four bytes and also puts them first in its answers to a
// parameter frame; kCompletion follows them when a case completes.
const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kCompletion = hexBytes("01 08 00 00");

// Builds the 0-or-1 flags that pick the items of a frame: flagsAt({0, 71}) is 85 entries with ones
// at 0 and 71. Indices must stay below size, since operator[] checks nothing.
std::vector<int32_t> flagsAt(std::initializer_list<int> set, int size = 85) {
    std::vector<int32_t> f(std::size_t(size), 0);
    for (int i : set)
        f[std::size_t(i)] = 1;
    return f;
}

class EncoderParameterSendTest : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    std::vector<int> waits; // the long waits asked for, in ms

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tE"});
        dev.setGreeting(kHeader);
        dev.start();
        set("E", "IP Address", dev.address());
        open();
        select("E");
        ASSERT_EQ(frm->link.ConnectTcpDevice("E"), 0);
        // Hooked up after the connect, so waits records what later calls ask for; anything under
        // 1000 ms is dropped to keep short pauses out of the comparisons.
        frm->link.OnWaitMs = [this](int ms) {
            if (ms >= 1000)
                waits.push_back(ms);
        };
    }
    // What the device received after the greeting, once n bytes are in.
    QByteArray received(qsizetype n) {
        // A timeout is a non-fatal failure: the bytes that did arrive are still returned, so the
        // caller's comparison shows how far the frame got.
        EXPECT_TRUE(dev.waitForReceived(n, 2000));
        return dev.received();
    }
    Mpeg2EncoderPage& pages() { return frm->parts.devPages().mpeg2Page(); }
};

TEST_F(EncoderParameterSendTest, OneItemPerFlaggedRegisterInTheRegisterOrder) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
    frm->tree.HardwareVersionText = "124"; // neither waits nor a completion
    // Entry i holds i, so the data bytes tell which entry an item was read from. Flag 68 goes out
    // as register 0x44 with data 0x90, which is 144: the value index need not equal the flag
    // index.
    std::vector<int32_t> values(243, 0);
    for (int i = 0; i < 243; ++i)
        values[std::size_t(i)] = i;
    // Two different bytes make the byte order visible (12 34), and the -5 below has to go out over
    // four bytes as ff ff ff fb.
    values[147] = 0x1234;
    values[24] = -5;
    struct Case {
        const char* what;
        std::vector<int32_t> flags;
        // Counts the whole frame: a 4-byte head ending in the length of the items, then per item
        // 02, the register, a two-byte length and the data. The SDT item alone is 4 + 4 + 1 = 9
        // with length 5; every flag is 652 with length 0x288 = 648.
        qsizetype frameBytes;
        const char* start; // the frame's first bytes
    } cases[] = {
        {"SDT insertion alone", flagsAt({68}), 9, "01 01 00 05 02 44 00 01 90"},
        {"standard and transport stream id", flagsAt({0, 71}), 15, "01 01 00 0b 02 00 00 01 00 02 47 00 02 12 34"},
        {"signed hue", flagsAt({24}), 12, "01 01 00 08 02 18 00 04 ff ff ff fb"},
        {"audio modes before audio bit rates", flagsAt({36, 44}), 14, "01 01 00 0a 02 2c 00 01 2c 02 24 00 01 24"},
        {"original network id after the stream id", flagsAt({84, 71, 72}), 4 + 6 + 6 + 24,
         "01 01 00 24 02 47 00 02 12 34 02 60 00 02 00 f2 02 48 00 14 94 95"},
        {"every flag", std::vector<int32_t>(85, 1), 652, "01 01 02 88 02 00 00 01 00"},
        {"77 flags leave 80 to 84 out", std::vector<int32_t>(77, 1), 652 - 24 - 6, "01 01 02 6a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.clearReceived();
        EXPECT_EQ(pages().SendEncoderParameters(c.flags, values), 0);
        const QByteArray frame = received(c.frameBytes);
        EXPECT_EQ(frame.size(), c.frameBytes);
        EXPECT_EQ(frame.left(hexBytes(c.start).size()).toHex(' '), QByteArray(c.start));
        EXPECT_EQ(pages().EncoderParameterBytes, c.frameBytes - 4);
        EXPECT_EQ(pages().ReplyHeaderCache, (std::array<uint8_t, 4>{}));
    }
    // The 77-flag frame ends with the MAC item: no program numbers.
    EXPECT_EQ(dev.received().right(10).toHex(' '), "02 4c 00 06 e4 e5 e6 e7 e8 e9");

    dev.clearReceived();
    EXPECT_EQ(pages().SendEncoderParameters(flagsAt({}), values), 0);
    EXPECT_EQ(pages().EncoderParameterBytes, 0);
    // Proving silence takes a timeout. The check of waits after it also covers the cases above,
    // since the vector is not cleared in this test.
    EXPECT_FALSE(dev.waitForReceived(1, 100));
    EXPECT_TRUE(waits.empty());
}

TEST_F(EncoderParameterSendTest, WaitsFollowTheHardwareVersion) {
    struct Case {
        const char* version;
        // Flags 0 and 1 give items of 5 bytes each, 24 and 25 of 8 each, together 26; flag 68
        // alone gives 5. Where long waits are expected, the 26-byte frame adds 3000 ms to the 2000
        // ms.
        std::vector<int32_t> flags; // L = 26 or 5
        bool completes;
        std::vector<int> waits;
        int result;
    } cases[] = {
        {"100", flagsAt({0, 1, 24, 25}), false, {2000, 3000}, 0},
        {"", flagsAt({68}), false, {2000}, 0},
        {"126", flagsAt({0, 1, 24, 25}), false, {2000, 3000}, 0},
        {"124", flagsAt({0, 1, 24, 25}), false, {}, 0},
        {"122", flagsAt({68}), true, {}, 0},
        {"127", flagsAt({68}), true, {}, 0},
        {"122", flagsAt({68}), false, {}, 1},
        {"12a", flagsAt({68}), false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version ") + c.version + (c.completes ? " completing" : ""));
        // The rules share the prefix 01 01, so the one from the case before has to go first. The
        // connect below is repeated because a Drop case has lost its link.
        dev.rules().clear();
        // A device that never completes drops the link, so the wait ends at once.
        if (c.completes)
            dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader + kCompletion));
        else if (c.result == 1)
            dev.addRule(FakeRule{hexBytes("01 01"), FakeRule::Match::Prefix, FakeRule::Action::Drop, {{kHeader, 0}}});
        else
            dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
        if (frm->link.ConnectTcpDevice("E") != 0)
            FAIL();
        frm->tree.HardwareVersionText = c.version;
        pages().ReplyHeaderCache = {1, 6, 0, 0};
        // Disabled beforehand so that the check below can tell the outcomes apart: a failed send
        // enables the button, a successful one leaves it as it was.
        frm->frame.SendButton->setEnabled(false);
        waits.clear();
        ScriptedDialogs dialogs;
        EXPECT_EQ(pages().SendEncoderParameters(c.flags, std::vector<int32_t>(243, 0)), c.result);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(dialogs.texts(), c.result ? QStringList{"Error!"} : QStringList{});
        EXPECT_EQ(frm->frame.SendButton->isEnabled(), c.result == 1);
        if (*c.version == '\0') {
            EXPECT_EQ(frm->tree.HardwareVersionText, "0");
        }
    }
}

TEST_F(EncoderParameterSendTest, TheSdtSwitchGoesAlone) {
    dev.addRule(FakeRule::prefix(hexBytes("01 01"), kHeader));
    frm->tree.HardwareVersionText = "124";
    struct Case {
        const char* code;
        plat::TRadioButton* button;
        const char* frame;
    } cases[] = {
        {"1", pages().std_in[1], "01 01 00 05 02 44 00 01 01"},
        {"1", pages().std_in[0], "01 01 00 05 02 44 00 01 00"},
        {"2", pages().d_std_in[1], "01 01 00 05 02 44 00 01 01"},
    };
    for (const Case& c : cases) {
        // The type code decides which page's radio buttons are read: "1" takes std_in, "2" takes
        // d_std_in. The index of the checked button is the data byte.
        frm->tree.DeviceTypeCode = devkind::FromCode(c.code);
        c.button->SetChecked(true);
        dev.clearReceived();
        EXPECT_EQ(pages().SendSdtInsertFlag(), 0);
        EXPECT_EQ(received(9).toHex(' '), QByteArray(c.frame)) << c.code;
    }
}

TEST_F(EncoderParameterSendTest, TextFieldsAreCutOnWholeCharacters) {
    const QString ten = QString::fromUtf8("节目一二三四五六七八");  // 20 bytes
    struct Case {
        const char* what;
        QString text;
        // The name is 20 bytes filled up with spaces, the provider 30 filled up with FF. "A" and
        // ten characters make 21 bytes: the name keeps nine of them, 1 + 18 = 19, and one space,
        // as half a character must not be sent; the provider holds all 21 and nine FF.
        QByteArray name, provider;
    } cases[] = {
        {"AB", "AB", QByteArray("AB") + QByteArray(18, ' '), QByteArray("AB") + QByteArray(28, '\xFF')},
        {"eleven Chinese characters", ten + QString::fromUtf8("九"), plat::toCp936(ten),
         plat::toCp936(ten + QString::fromUtf8("九")) + QByteArray(8, '\xFF')},
        {"a letter and ten Chinese characters", "A" + ten, "A" + plat::toCp936(ten.left(9)) + " ",
         "A" + plat::toCp936(ten) + QByteArray(9, '\xFF')},
        {"a letter and fifteen", "A" + ten + ten.left(5), "A" + plat::toCp936(ten.left(9)) + " ",
         "A" + plat::toCp936(ten + ten.left(4)) + QByteArray(1, '\xFF')},
    };
    auto bytes = [](const auto& field) { return QByteArray(reinterpret_cast<const char*>(field.data()), int(field.size())); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pages().PutProgramName(c.text);
        pages().PutProviderName(c.text);
        EXPECT_EQ(bytes(pages().ProgramNameField).toHex(' '), c.name.toHex(' '));
        EXPECT_EQ(bytes(pages().ProviderField).toHex(' '), c.provider.toHex(' '));
    }
    // 300 is the longest text taken; one of 301 is refused as a whole, and the field still holds
    // the x's afterwards.
    EXPECT_TRUE(pages().PutLongText(QString(300, 'x')));
    EXPECT_FALSE(pages().PutLongText(QString(301, 'y')));
    EXPECT_EQ(bytes(pages().LongTextField), QByteArray(300, 'x'));
    EXPECT_TRUE(pages().PutLongText("ab")); // the rest keeps what it held
    EXPECT_EQ(bytes(pages().LongTextField), "ab" + QByteArray(298, 'x'));
}

} // namespace
