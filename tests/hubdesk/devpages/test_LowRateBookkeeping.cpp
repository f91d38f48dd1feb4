// The low-rate encoder's PID and program-number edits as the operator
// enters, types into and leaves them after a tree click read the device:
// the output PID list of the settings and the program-number slots follow,
// a PID or number in use is refused with its old text back.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "tests/hubdesk/devpages/LowRateEncoderDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace lowratebookkeeping {

using lowratefixture::LowRateEncoderFixture;
using testsupport::ScriptedDialogs;

class LowRateBookkeepingTest : public LowRateEncoderFixture {
protected:
    LowRateEncoderPage& page() { return frm->parts.devPages().lowRatePage(); }
    plat::TEdit* edit(const QString& name) const {
        auto* e = frm->window.findChild<plat::TEdit*>(name);
        EXPECT_NE(e, nullptr) << name.toStdString();
        return e;
    }
    // The user clicks into the edit, types over its text and leaves it
    // for the channel's name; the boxes it brought.
    QStringList enterTypeLeave(const QString& name, const QString& keys) {
        plat::TEdit* e = edit(name);
        showTabsOf(e);
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, keys);
        ScriptedDialogs dialogs;
        // Leaving for another edit of the page.
        edit(QStringLiteral("g4e1provide"))->setFocus(Qt::MouseFocusReason);
        return dialogs.texts();
    }
    // Entry n (1..5) of the device's output PID list.
    QString pidEntry(int n) const { return value("Enc", "o_pid").section('\\', n - 1, n - 1); }
};

TEST_F(LowRateBookkeepingTest, ReadSettingBooksEveryChannelsPids) {
    openPage();
    EXPECT_EQ(pidEntry(1), "0010,0101,0102,");
    EXPECT_EQ(pidEntry(2), "0020,0201,0202,");
    EXPECT_EQ(pidEntry(4), "0040,0401,01A0,");
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 5), (QStringList{"0001", "0002", "0003", "0004", "0"}));
}

TEST_F(LowRateBookkeepingTest, PidEditsAreCheckedAgainstEveryChannelAndBooked) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        const bool cn = language == std::string("1");
        const QString repeat = cn ? "PID 重复！" : "PID repeat!";
        struct Case {
            const char* what;
            const char* edit;
            const char* typed;
            const char* shown;
            int entry;
            const char* booked;
            bool refused;
        } cases[] = {
            {"another channel's PID", "g4e2video", "01A0", "0201", 2, "0020,0201,0202,", true},
            {"the same channel's audio PID", "g4e2video", "0202", "0201", 2, "0020,0201,0202,", true},
            {"a free PID", "g4e2pmt", "02A0", "02A0", 2, "0201,0202,02A0,", false},
            // The PCR edit still shows 0201: it stays booked.
            {"a PID the PCR shares", "g4e2video", "02B0", "02B0", 2, "0201,0202,02A0,02B0,", false},
            {"the PCR's too", "g4e2pcr", "02C0", "02C0", 2, "0202,02A0,02B0,02C0,", false},
            {"cleared", "g4e3pmt", "", "", 3, "0301,0302,", false},
            {"0000 changes nothing", "g4e3video", "0000", "0000", 3, "0301,0302,", false},
            // Entered empty: no check and no bookkeeping, whatever was typed.
            {"empty, then another channel's PID", "g4e3pmt", "0401", "0401", 3, "0301,0302,", false},
            {"cleared again", "g4e3pmt", "", "", 3, "0301,0302,", false},
            {"empty, then a free PID", "g4e3pmt", "0333", "0333", 3, "0301,0302,", false},
            // Entered at 0000 likewise.
            {"0000, then another channel's PID", "g4e3video", "0401", "0401", 3, "0301,0302,", false},
            {"unchanged", "g4e4audio", "01A0", "01A0", 4, "0040,0401,01A0,", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const QString others = value("Enc", "o_pid");
            EXPECT_EQ(enterTypeLeave(c.edit, c.typed), c.refused ? QStringList{repeat} : QStringList{});
            EXPECT_EQ(edit(c.edit)->Text(), c.shown);
            EXPECT_EQ(pidEntry(c.entry), c.booked);
            // No other entry changes.
            for (int n = 1; n <= 5; ++n)
                if (n != c.entry)
                    EXPECT_EQ(pidEntry(n), others.section('\\', n - 1, n - 1)) << n;
        }
        frm.reset();
    }
}

TEST_F(LowRateBookkeepingTest, EveryChannelsEditsBookInTheirOwnChannel) {
    openPage();
    for (int n = 1; n <= 4; ++n) {
        const QString others = value("Enc", "o_pid");
        int k = 0;
        for (const char* pid : {"pmt", "video", "audio", "pcr"}) {
            const QString name = QStringLiteral("g4e%1%2").arg(n).arg(QLatin1String(pid));
            EXPECT_EQ(enterTypeLeave(name, QStringLiteral("0%1E%2").arg(n).arg(++k)), QStringList{})
                << name.toStdString();
        }
        // Video and PCR shared the old PID: it left with the second of them.
        EXPECT_EQ(pidEntry(n), QStringLiteral("0%1E1,0%1E2,0%1E3,0%1E4,").arg(n));
        for (int e = 1; e <= 5; ++e) {
            if (e == n)
                continue;
            EXPECT_EQ(pidEntry(e), others.section('\\', e - 1, e - 1)) << n << " " << e;
        }
        EXPECT_EQ(enterTypeLeave(QStringLiteral("g4e%1no").arg(n), QString::number(n) + "0"), QStringList{});
    }
    // Each number took the first free slot and freed its channel's.
    EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 6),
              (QStringList{"0020", "0030", "0040", "0", "0010", "0"}));
}

TEST_F(LowRateBookkeepingTest, ProgramNumberEditEnteredEmptyBooksNothing) {
    openPage();
    {
        // Another encoder selected: it does not answer, its page stays empty.
        ScriptedDialogs boxes;
        clickNode("Other");
    }
    ASSERT_EQ(edit("g4e1no")->Text(), "");
    const QStringList free(40, QStringLiteral("0"));
    ASSERT_EQ(frm->state.OutputProgramNumberTable, free);
    // Neither a number nor 0, which a free slot holds, is checked or booked.
    for (const char* typed : {"5", "0000"}) {
        SCOPED_TRACE(typed);
        edit("g4e1no")->SetText(QString());
        EXPECT_EQ(enterTypeLeave("g4e1no", typed), QStringList{});
        EXPECT_EQ(edit("g4e1no")->Text(), typed);
        EXPECT_EQ(frm->state.OutputProgramNumberTable, free);
    }
}

TEST_F(LowRateBookkeepingTest, AnEditFocusedDuringReadSettingStartsFromWhatTheReadShows) {
    openPage();
    plat::TEdit* video = edit("g4e2video");
    showTabsOf(video);
    video->setFocus(Qt::MouseFocusReason); // entered at 0201
    {
        // Meanwhile the device's channel 2 took video PID 0211.
        std::lock_guard lk(m);
        channels[1].replace(";0020;0201;0201;", ";0020;0211;0201;");
    }
    ScriptedDialogs dialogs;
    frm->frame.ReadButton->trigger(); // the tool button leaves the focus where it is
    ASSERT_TRUE(video->hasFocus());
    EXPECT_EQ(video->Text(), "0211");
    edit("g4e2provide")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(dialogs.texts(), QStringList{});
    EXPECT_EQ(video->Text(), "0211");
    EXPECT_EQ(pidEntry(2), "0020,0201,0202,0211,");
}

TEST_F(LowRateBookkeepingTest, ProgramNumbersAreCheckedAndTheirSlotsFollow) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        openPage(language);
        const bool cn = language == std::string("1");
        const QString repeat = cn ? "节目号重复！" : "Program number repeat!";
        struct Case {
            const char* edit;
            const char* typed;
            const char* shown;
            QStringList numbers; // the first six slots
            QString message;
        } cases[] = {
            {"g4e1no", "a1", "a1", {"0", "0002", "0003", "0004", "00A1", "0"}, ""},
            {"g4e2no", "3", "0002", {"0", "0002", "0003", "0004", "00A1", "0"}, repeat},
            // 0, typed or emptied, meets the free slots.
            {"g4e2no", "0000", "0002", {"0", "0002", "0003", "0004", "00A1", "0"}, repeat},
            {"g4e2no", "", "0002", {"0", "0002", "0003", "0004", "00A1", "0"}, repeat},
            // Four digits at most: the fifth key does not arrive.
            {"g4e2no", "10000", "1000", {"1000", "0", "0003", "0004", "00A1", "0"}, ""},
            // The slot of a number typed short is freed too.
            {"g4e1no", "b2", "b2", {"1000", "00B2", "0003", "0004", "0", "0"}, ""},
            // Only hex digits arrive.
            {"g4e3no", "-0g4F", "04F", {"1000", "00B2", "0", "0004", "004F", "0"}, ""},
            {"g4e4no", "4", "4", {"1000", "00B2", "0", "0004", "004F", "0"}, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
            EXPECT_EQ(enterTypeLeave(c.edit, c.typed), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
            EXPECT_EQ(edit(c.edit)->Text(), c.shown);
            EXPECT_EQ(frm->state.OutputProgramNumberTable.mid(0, 6), c.numbers);
        }
        frm.reset();
    }
}

} // namespace lowratebookkeeping
