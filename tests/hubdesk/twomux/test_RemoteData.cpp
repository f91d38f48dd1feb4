// The "Remote Data" tab: each output's bit rate and ids read from the
// device and set by typed values, frame by frame; what cannot go out whole
// is refused before the link is touched.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QGuiApplication>

namespace {

using testsupport::ScriptedDialogs;
using RemoteFault = FakeTwoOutputMux::Fault;

// Runs the tab against a fake device that logs what it is asked and sent. Each case goes through a
// pointer to member, so one loop covers boxes and buttons that differ only by name.
class RemoteDataTest : public TwoMuxFixture {
protected:
    void openRemoteTab(bool chinese = false) {
        openOnDevice(chinese);
        two().PageControl2->setCurrentIndex(1);
    }
    QWidget* button(const char* name) const { return frm->window.findChild<QWidget*>(QString::fromLatin1(name)); }
    // Keys are inserted at the cursor, so the old text has to go first, or typing 38 over "38"
    // would give "3838". An empty text sends no key and leaves the box blank.
    static void typeInto(plat::TEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // After an exchange (the alarm poll back on) or a refusal (nothing touched).
    void expectLinkFree(bool exchanged = true) const {
        // Both busy counters back at zero and no override cursor left mean that the exchange undid
        // everything it took, on success and on a refused reply alike.
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(frm->link.TwoMuxBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (exchanged)
            EXPECT_TRUE(frm->alarms.Timer1->Enabled());
    }
};

// Bit rates travel as four bytes in thousandths of the shown unit: 00 00 94 70 is 38000 and shows
// as 38, and a typed 155 goes out as 155000, 00 02 5D 78. The other four registers hold two bytes,
// shown as four hex digits. In the frame, 00 08 counts the bytes after it: 03, the register, the
// value length 00 04 and the four value bytes.
TEST_F(RemoteDataTest, ReadAndSetEachRegister) {
    openRemoteTab();
    struct Case {
        int reg;
        plat::TEdit* TwoOutputMux::*edit;
        const char* read;
        const char* set;
        const char* reply;
        QString shown;
        QString typed;
        const char* frame;
    } cases[] = {
        {0x2C, &TwoOutputMux::Edit4, "BitBtn3", "BitBtn7", "00 00 94 70", "38", "38", "01 01 00 08 03 2C 00 04 00 00 94 70"},
        {0x2D, &TwoOutputMux::Edit24, "BitBtn13", "BitBtn14", "00 01 86 A0", "100", "155", "01 01 00 08 03 2D 00 04 00 02 5D 78"},
        {0x28, &TwoOutputMux::Edit25, "BitBtn9", "BitBtn10", "00 01", "0001", "1", "01 01 00 06 03 28 00 02 00 01"},
        {0x29, &TwoOutputMux::Edit26, "BitBtn15", "BitBtn16", "AB CD", "ABCD", "abcd", "01 01 00 06 03 29 00 02 AB CD"},
        {0x2A, &TwoOutputMux::Edit27, "BitBtn11", "BitBtn12", "00 10", "0010", "ffff", "01 01 00 06 03 2A 00 02 FF FF"},
        {0x2B, &TwoOutputMux::Edit28, "BitBtn17", "BitBtn18", "12 34", "1234", "0", "01 01 00 06 03 2B 00 02 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        fake.SetRegister(c.reg, hexBytes(c.reply));
        // The log must start empty, because the checks below expect exactly one read and one write
        // for this case.
        fake.ClearLog();
        ScriptedDialogs dialogs;
        clickButton(button(c.read));
        EXPECT_EQ((two().*c.edit)->text(), c.shown);
        EXPECT_EQ(fake.Gets(), QList<int>{c.reg});
        typeInto(two().*c.edit, c.typed);
        clickButton(button(c.set));
        // Stops here when nothing was written, since the next line indexes the first entry.
        ASSERT_EQ(fake.Sets().size(), 1);
        EXPECT_EQ(fake.Sets()[0].toHex(' '), hexBytes(c.frame).toHex(' '));
        EXPECT_EQ(dialogs.count(), 0u);
        expectLinkFree();
    }
    // A refused reply leaves the box as it was.
    fake.FailGet(0x2C, 1, RemoteFault::WrongHeader);
    fake.ClearLog();
    // The box still holds 38 from the loop, so a 7 that survives the click proves that nothing was
    // put in its place.
    typeInto(two().Edit4, "7");
    clickButton(button("BitBtn3"));
    EXPECT_EQ(two().Edit4->text(), "7");
    expectLinkFree();
}

// The bit rate limit comes from the factor of 1000: 2147483000 still fits a signed 32-bit integer,
// 2147484000 does not. Text that is no number, or is empty, is dropped silently, while a number
// out of range gets a message in the current language.
TEST_F(RemoteDataTest, ValuesThatCannotGoOutAreRefused) {
    openRemoteTab();
    struct Case {
        plat::TEdit* TwoOutputMux::*edit;
        const char* set;
        QString typed;
        int language;
        QString message; // empty: nothing said
    } cases[] = {
        {&TwoOutputMux::Edit4, "BitBtn7", "3a", 0, ""}, // no decimal number: nothing written, nothing said
        {&TwoOutputMux::Edit24, "BitBtn14", "F", 1, ""},
        {&TwoOutputMux::Edit4, "BitBtn7", "2147484", 0, "The bit rate must be a whole number of Mbit/s from 0 to 2147483!"},
        {&TwoOutputMux::Edit24, "BitBtn14", "2147484", 1, "码率必须是0到2147483之间的整数(Mbps)！"},
        {&TwoOutputMux::Edit25, "BitBtn10", "10000", 0, "The value must be a hexadecimal number from 0 to FFFF!"},
        {&TwoOutputMux::Edit28, "BitBtn18", "1FFFF", 1, "数值必须是0到FFFF之间的十六进制数！"},
        {&TwoOutputMux::Edit26, "BitBtn16", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        frm->text.LanguageFlag = c.language;
        fake.ClearLog();
        // Opening the form has already connected, so only a rise above this count would show that
        // the refused value touched the link.
        const int connects = dev.connectionCount();
        typeInto(two().*c.edit, c.typed);
        ScriptedDialogs dialogs;
        clickButton(button(c.set));
        EXPECT_EQ(dialogs.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_TRUE(fake.Sets().isEmpty());
        EXPECT_EQ(dev.connectionCount(), connects);
        expectLinkFree(false);
    }
}

} // namespace
