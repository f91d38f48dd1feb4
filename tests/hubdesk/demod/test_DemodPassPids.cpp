// The demodulator pages' "PID" tabs: "Add" opens the pass-through dialog,
// whose OK checks what was typed, stores the entry in pass_pid and the new
// PID in o_pid together, and lists it; a refused OK stores nothing.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::ScriptedDialogs;

// Each test selects one of two demodulators, opens the pass-through dialog from its PID tab, types
// into it and compares the stored keys with the list. Both keys hold one part per channel, closed
// by a backslash. In pass_pid a part is a run of 8-digit entries, old PID then new; in o_pid it is
// PIDs that each end in a comma.
class DemodPassPidsTest : public MainWindowFixture {
protected:
    DemodPages& demod() const { return frm->parts.demod(); }

    // The six- and seven-channel demodulators, one of them clicked: their
    // keys reset as selecting does.
    void openOn(const char* device, bool chinese = false) {
        // Both models are in the tree, so a test can also see that the other one is left alone.
        writeTree({"F", "\tQPSK Demodulator-6(6B)", "\t\tD6", "\tQPSK Demodulator(7 in 1)", "\t\tD7"});
        if (chinese)
            set("system", "language", "1");
        openShown();
        clickNode(device);
    }
    // The "PID" tab entered and "Add" clicked.
    TForm13* openDialog(int channels) {
        // The two pages have their own tab control, Add button and list but share one dialog, so
        // the number of channels picks the set.
        plat::TPageControl* tabs = channels == 6 ? demod().PageControl4 : demod().PageControl5;
        tabs->setCurrentIndex(4);
        QTest::mouseClick(channels == 6 ? demod().BitBtn44 : demod().BitBtn67, Qt::LeftButton);
        // Read after the click that opens the dialog. While it is open the main window is
        // disabled, and each way of closing it has to enable the window again.
        TForm13* d = frm->frame.equipmentDialogs().Form13;
        EXPECT_TRUE(d && d->isVisible());
        EXPECT_FALSE(frm->window.isEnabled());
        return d;
    }
    // The box is emptied first, because typed keys would be added to what it holds. Typing, unlike
    // setting the text, goes through the box's own input limits. Anything that is not a combo box
    // must be a line edit.
    static void type(QWidget* box, const QString& text) {
        if (auto* combo = qobject_cast<QComboBox*>(box)) {
            combo->clearEditText();
            QTest::keyClicks(combo->lineEdit(), text);
            return;
        }
        static_cast<QLineEdit*>(box)->clear();
        QTest::keyClicks(box, text);
    }
    // Gives each row as channel, old PID and new PID joined by bars, in the list's order.
    QStringList rows(int channels) const {
        plat::TListView* list = channels == 6 ? demod().ListView261 : demod().ListView271;
        QStringList out;
        for (int i = 0; i < list->Items.Count(); ++i) {
            plat::TListItem* r = list->Items.Item(i);
            out << QStringList{r->Caption(), r->SubItems.Strings(0), r->SubItems.Strings(1)}.join('|');
        }
        return out;
    }
};

TEST_F(DemodPassPidsTest, SixChannelOkStoresTheEntryOrSaysWhyNot) {
    openOn("D6");
    // Six backslashes are six empty channels. An entry for channel 3 goes behind the second one,
    // and in a C++ literal each backslash is written twice.
    const QString six(6, '\\');
    EXPECT_EQ(value("D6", "pass_pid"), six); // selecting reset it
    // A case without a message is one that is stored. Empty wanted values mean that both keys keep
    // what the case put in them.
    struct Case {
        const char* what;
        QString passPid, outputPids;
        const char *ch, *old, *out;
        QString wantPassPid, wantOutputPids; // empty: unchanged
        const char* message;
        QStringList wantRows;
    } cases[] = {
        {"channel 3, empty new PID passed as 0000", six, six, "3", "0100", "", "\\\\01000000\\\\\\\\",
         "\\\\0000,\\\\\\\\", nullptr, {"3|0100|0000"}},
        // Stored, listed and booked as typed.
        {"appended after the channel's entries", "0020003001000200\\\\\\\\\\\\", "0030,0200,\\\\\\\\\\\\", "1", "01ab",
         "0a01", "002000300100020001ab0a01\\\\\\\\\\\\", "0030,0200,0a01,\\\\\\\\\\\\", nullptr,
         {"1|0020|0030", "1|0100|0200", "1|01ab|0a01"}},
        {"channel 7 in six-channel mode", six, six, "7", "0100", "0200", {}, {}, "CH No scope:1-6!", {}},
        {"channel 12", six, six, "12", "0100", "0200", {}, {}, "Format error!", {}},
        {"no channel", six, six, "", "0100", "0200", {}, {}, "CH No scope:1-6!", {}},
        {"old PID of 3 characters", six, six, "1", "100", "0200", {}, {}, "Format error!", {}},
        {"empty old PID", six, six, "1", "", "0200", {}, {}, "Format error!", {}},
        {"old PID not hex", six, six, "1", "01G0", "0200", {}, {}, "Format error!", {}},
        {"new PID above 1FFF", six, six, "1", "0100", "FFFF", {}, {}, "Format error!", {}},
        {"old PID the channel passes already", "\\\\01000300\\\\\\\\", six, "3", "0100", "0400", {}, {},
         "Non-block transmitting repeat!", {}},
        {"old PID the channel passes, in another case", "\\\\01ab0300\\\\\\\\", six, "3", "01AB", "0400", {}, {},
         "Non-block transmitting repeat!", {}},
        {"new PID the channel outputs, in another case", six, "\\\\0a0b,\\\\\\\\", "3", "0100", "0A0B", {}, {},
         "Non-block transmitting repeat!", {}},
        {"new PID another channel outputs (by value)", six, "\\\\\\\\200,\\\\", "2", "0100", "0200", {}, {},
         "Non-block transmitting repeat!", {}},
        {"new PID the channel outputs already", six, "\\0200,\\\\\\\\", "2", "0100", "0200", {}, {},
         "Non-block transmitting repeat!", {}},
    };
    // Three groups of refusals: a channel outside 1 to 6 or left empty, a text that is no
    // four-digit PID up to 1FFF, and a repeat. Repeats are compared by value, so 01AB meets 01ab
    // and a stored 200 meets 0200. The new PID is checked against the outputs of other channels
    // too, not just its own. An empty new PID is allowed and becomes 0000, an empty old one is
    // not.
    for (const Case& c : cases) {
        // The keys are set before the dialog opens, on the device that is already selected;
        // selecting it again would reset them.
        SCOPED_TRACE(c.what);
        set("D6", "pass_pid", c.passPid);
        set("D6", "o_pid", c.outputPids);
        ScriptedDialogs boxes;
        TForm13* d = openDialog(6);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Edit1->Items.Count(), 6);
        type(d->Edit1, c.ch);
        type(d->Edit2, c.old);
        type(d->Edit3, c.out);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        // The two keys are checked together: an entry in one without its PID in the other would
        // leave them disagreeing.
        EXPECT_EQ(value("D6", "pass_pid"), c.wantPassPid.isEmpty() ? c.passPid : c.wantPassPid);
        EXPECT_EQ(value("D6", "o_pid"), c.wantOutputPids.isEmpty() ? c.outputPids : c.wantOutputPids);
        EXPECT_EQ(boxes.texts(), c.message ? QStringList{c.message} : QStringList{});
        const bool stored = !c.message;
        // A refusal keeps the dialog open for correction. The test then closes it with the second
        // button, so the next case can open it afresh.
        EXPECT_EQ(d->isVisible(), !stored);
        if (stored)
            EXPECT_EQ(rows(6), c.wantRows);
        else
            QTest::mouseClick(d->Button2, Qt::LeftButton);
        EXPECT_TRUE(frm->window.isEnabled());
    }
}

// A delete of the shown demodulator that waited its turn and ran while the
// dialog was open: OK writes nothing, neither into a section without a
// device nor into the demodulator the tree shows next.
TEST_F(DemodPassPidsTest, TheDialogOfADeletedDeviceWritesNowhere) {
    openOn("D6");
    set("D6", "pass_pid", QString(6, '\\'));
    set("D7", "pass_pid", QString(7, '\\'));
    TForm13* d = openDialog(6);
    ASSERT_NE(d, nullptr);
    // The handler is called directly because the disabled main window takes no clicks.
    shell().N4Click();
    ASSERT_EQ(node("D6"), nullptr);
    // Taken after the delete, so any later difference comes from OK. Comparing the whole file
    // catches both a D6 section coming back and a change in D7's.
    const QByteArray before = readBytes(settingsPath());
    type(d->Edit1, "2");
    type(d->Edit2, "0100");
    type(d->Edit3, "0200");
    ScriptedDialogs boxes;
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // The dialog closes without a message, since no device is left for which the input could be
    // corrected.
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(DemodPassPidsTest, ListsWithoutTheChannelsEntryStoreNothing) {
    openOn("D6");
    set("D6", "pass_pid", "\\\\"); // two entries only
    // Channel 5 would need four backslashes before its part, and the stored list has two.
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    TForm13* d = openDialog(6);
    type(d->Edit1, "5");
    type(d->Edit2, "0100");
    type(d->Edit3, "0200");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 1u);
    // The file is the same byte for byte, so o_pid was not written ahead of the failure in
    // pass_pid.
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_TRUE(d->isVisible());
    d->close();
    EXPECT_TRUE(frm->window.isEnabled());
}

TEST_F(DemodPassPidsTest, SevenInOneTakesChannelSevenAndListsItOnItsOwnTab) {
    // Opened in Chinese, which also checks the dialog's caption and button texts.
    openOn("D7", true);
    ScriptedDialogs boxes;
    TForm13* d = openDialog(7);
    EXPECT_EQ(d->windowTitle(), "PID透传");
    EXPECT_EQ(d->Button1->text(), "确定");
    EXPECT_EQ(d->Button2->text(), "返回");
    // The channel choices follow the page that opened the dialog: seven here, six on the other
    // page.
    EXPECT_EQ(d->Edit1->Items.Count(), 7);
    type(d->Edit1, "8");
    type(d->Edit2, "0100");
    type(d->Edit3, "0200");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"CH No scope:1-7!"});
    // The refused OK left both PIDs in their boxes, so the channel alone is typed again.
    type(d->Edit1, "7");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // Channel 7 is the last part: its entry stands behind six backslashes and before the seventh.
    EXPECT_EQ(value("D7", "pass_pid"), QString(6, '\\') + "01000200\\");
    EXPECT_EQ(value("D7", "o_pid"), QString(6, '\\') + "0200,\\");
    EXPECT_EQ(rows(7), QStringList{"7|0100|0200"});
    EXPECT_TRUE(rows(6).isEmpty());
    EXPECT_TRUE(frm->window.isEnabled());
    // Entering the tab lists what is stored.
    set("D7", "pass_pid", "0030004001\\" + QString(6, '\\')); // the 2 digits after a whole entry are no entry
    // Setting the tab that is already current changes nothing, so the test leaves it and comes
    // back to make the page read the key again. From 0030004001 it takes the first eight digits as
    // 0030 and 0040.
    demod().PageControl5->setCurrentIndex(0);
    demod().PageControl5->setCurrentIndex(4);
    EXPECT_EQ(rows(7), QStringList{"1|0030|0040"});
}

} // namespace
