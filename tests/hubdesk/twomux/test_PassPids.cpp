// The two-output multiplexer's "PID" tab: "Add" opens the PID dialog, whose
// OK checks the typed PIDs, stores the entry in pass_pid and the new PIDs in
// o_pid together, and lists it; a refused OK stores nothing.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "tests/hubdesk/twomux/TwoMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>

namespace {

using testsupport::ScriptedDialogs;

// Drives the PID dialog through real mouse clicks and key presses, then compares the settings
// keys, the message boxes and the tab's list with what is wanted. The tests first open a device
// and set pass_pid and o_pid, then open the dialog, fill its boxes and click OK. pass_pid has one
// entry per input channel and o_pid one per output, each closed by a backslash, so eight
// backslashes stand for eight channels that pass nothing. An accepted OK hides the dialog and
// enables the main window again; a refused one leaves the dialog open with its texts, so a test
// has to close it or click again.
const QString kEight = QString(8, '\\');

// Helpers shared by the dialog tests. They act on the widgets rather than calling the handlers, so
// enabled state and focus count as they do for a user.
class PassPidsTest : public TwoMuxFixture {
protected:
    // The "PID" tab shown and its "Add" clicked, as the user does.
    TForm6* openDialog() {
        two().PageControl2->setCurrentIndex(4);
        // The click needs an enabled main window, so a dialog left open by an earlier step has to
        // be closed before this is called again.
        QTest::mouseClick(two().BitBtn25, Qt::LeftButton);
        TForm6* d = frm->frame.equipmentDialogs().Form6;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. A
        // null pointer can therefore be returned, and the table test checks for it before using
        // the boxes.
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        EXPECT_FALSE(frm->window.isEnabled());
        return d;
    }
    static void type(plat::TEdit* box, const QString& text) {
        // keyClicks adds to the text already in the box, so that is emptied first. With an empty
        // text no key is sent and the box stays empty.
        box->clear();
        QTest::keyClicks(box, text);
    }
    // One string per list row, the caption and then the sub-items. A PID that is not passed has an
    // empty cell but keeps its bar: 0101, FFFF, 0200 on channel 2 gives "2|0101||0200".
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < two().ListView2->Items.Count(); ++i) {
            plat::TListItem* r = two().ListView2->Items.Item(i);
            QStringList cells{r->Caption()};
            for (int s = 0; s < r->SubItems.Count(); ++s)
                cells << r->SubItems.Strings(s);
            out << cells.join('|');
        }
        return out;
    }
};

// Runs the accepted and refused inputs as a table on one open device. A stored entry is 12
// characters: old PID, new PID for output 1, new PID for output 2. Thus 0100, 0200 and 0300 on
// channel 1 store 010002000300 and book 0200 in output 1's list and 0300 in output 2's. FFFF in
// either case means not passed and is not booked, although other values above 1FFF are refused.
TEST_F(PassPidsTest, OkStoresTheEntryAndTheNewPidsOrSaysWhyNot) {
    openOnDevice();
    const QString full = QString("0100FFFF0200").repeated(256); // 256 PIDs counted already
    // The texts ch, old, new1 and new2 go into Edit1 to Edit4 in that order. A case that closes
    // also names the rows the list must show afterwards.
    struct Case {
        const char* what;
        QString passPid, outputPids;
        const char *ch, *old, *new1, *new2;
        QString wantPassPid, wantOutputPids; // empty: unchanged
        const char* message;                 // nullptr: none
        QStringList wantRows;
        bool closes;
    } cases[] = {
        {"both outputs", kEight, "\\\\", "1", "0100", "0200", "0300", "010002000300\\" + QString(7, '\\'),
         "0200,\\0300,\\", nullptr, {"1|0100|0200|0300"}, true},
        {"only New PID2: output 1 not passed", kEight, "0020,\\\\", "2", "0101", "", "0200",
         "\\0101FFFF0200\\" + QString(6, '\\'), "0020,\\0200,\\", nullptr, {"2|0101||0200"}, true},
        // Stored, listed and booked as typed.
        {"only New PID1, lower case taken as the PID", "\\\\\\01000200FFFF\\\\\\\\\\", "\\\\", "4", "01ff", "0abc", "",
         "\\\\\\01000200FFFF01ff0abcFFFF\\\\\\\\\\", "0abc,\\\\", nullptr,
         {"4|0100|0200|", "4|01ff|0abc|"}, true},
        {"\"ffff\" is not passed either", kEight, "\\\\", "6", "0100", "0a00", "ffff",
         QString(5, '\\') + "01000a00ffff\\\\\\", "0a00,\\\\", nullptr, {"6|0100|0a00|"}, true},
        {"both new PIDs empty: nothing happens", kEight, "\\\\", "1", "0100", "", "", {}, {}, nullptr, {}, false},
        {"old PID of 3 characters", kEight, "\\\\", "1", "100", "0200", "", {}, {}, "Format error!", {}, false},
        {"empty old PID", kEight, "\\\\", "1", "", "0200", "", {}, {}, "Format error!", {}, false},
        {"old PID not hex", kEight, "\\\\", "1", "01G0", "0200", "", {}, {}, "Format error!", {}, false},
        {"new PID above 1FFF", kEight, "\\\\", "1", "0100", "abcd", "", {}, {}, "Format error!", {}, false},
        {"new PID of 3 characters", kEight, "\\\\", "1", "0100", "0200", "030", {}, {}, "Format error!", {}, false},
        {"CH No 0", kEight, "\\\\", "0", "0100", "0200", "", {}, {}, "CH No scope:1-8!", {}, false},
        {"CH No 9", kEight, "\\\\", "9", "0100", "0200", "", {}, {}, "CH No scope:1-8!", {}, false},
        {"CH No not a number", kEight, "\\\\", "x", "0100", "0200", "", {}, {}, "CH No scope:1-8!", {}, false},
        {"old PID the channel passes already", "\\\\0100FFFF0200\\\\\\\\\\\\", "\\0200,\\", "3", "0100", "0300", "", {},
         {}, "Non-block transmitting repeat!", {}, false},
        {"old PID the channel passes, in another case", "\\\\01abFFFF0200\\\\\\\\\\\\", "\\0200,\\", "3", "01AB", "0300",
         "", {}, {}, "Non-block transmitting repeat!", {}, false},
        {"output 1 carries the PID (by value)", kEight, "200,\\\\", "1", "0100", "0200", "", {}, {}, "CH1 PID repeat!",
         {}, false},
        {"output 2 carries the PID", kEight, "\\0300,\\", "1", "0100", "0200", "0300", {}, {}, "CH2 PID repeat!", {},
         false},
        {"256 PIDs counted", "\\" + full + "\\" + QString(6, '\\'), "\\\\", "2", "0101", "0201", "", {}, {},
         "PID exceed maximum(256个)!", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device stays open across the cases, so the three keys are set anew each time and no
        // case sees what the one before stored.
        setKey("pass_pid", c.passPid);
        setKey("o_pid", c.outputPids);
        // 480 zeros mean no program is chosen for an output, which leaves the pass-through entries
        // alone to count towards 256.
        setKey("o_mux_info", QString(480, '0'));
        ScriptedDialogs boxes;
        TForm6* d = openDialog();
        ASSERT_NE(d, nullptr);
        type(d->Edit1, c.ch);
        type(d->Edit2, c.old);
        type(d->Edit3, c.new1);
        type(d->Edit4, c.new2);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        EXPECT_EQ(key("pass_pid"), c.wantPassPid.isEmpty() ? c.passPid : c.wantPassPid);
        EXPECT_EQ(key("o_pid"), c.wantOutputPids.isEmpty() ? c.outputPids : c.wantOutputPids);
        // The limit message holds a Chinese character, hence the conversion from UTF-8.
        EXPECT_EQ(boxes.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        EXPECT_EQ(d->isVisible(), !c.closes);
        EXPECT_EQ(frm->window.isEnabled(), c.closes);
        if (c.closes)
            EXPECT_EQ(rows(), c.wantRows);
        // Without this the main window would stay disabled and the next case could not click
        // "Add".
        if (!c.closes)
            QTest::mouseClick(d->Button2, Qt::LeftButton); // "Close" writes nothing more
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_FALSE(d->isVisible());
    }
    // Only New PID2 given: New PID1 was made FFFF in its box.
    setKey("pass_pid", kEight);
    // The last case left 256 entries, so pass_pid was emptied first; otherwise the limit would
    // refuse this OK.
    TForm6* d = openDialog();
    type(d->Edit1, "5");
    type(d->Edit2, "0100");
    type(d->Edit3, "");
    type(d->Edit4, "0200");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // The dialog is hidden by the accepted OK but still exists, so its box can be read.
    EXPECT_EQ(d->Edit3->Text(), "FFFF");
}

// Checks both sides of the limit: 250 + 6 = 256 refuses another entry, while 249 + 6 = 255 takes
// one more. The typed old PID 0101 differs from the stored 0100, so the repeat check does not
// answer first.
TEST_F(PassPidsTest, ProgramsChosenForAnOutputCountTowardsTheLimit) {
    openOnDevice();
    // Program 1 of input 1 chosen for output 1 with 2 audio PIDs and 1 CA
    // system (5 PIDs + 1), 250 pass-through entries: 256.
    QString flags(480, '0');
    flags[0] = '1';
    setKey("o_mux_info", flags);
    setKey("i_audio_number", "2,\\" + QString(7, '\\'));
    setKey("i_ca_number", "1,\\" + QString(7, '\\'));
    setKey("pass_pid", QString("0100FFFF0200").repeated(250) + QString(8, '\\'));
    setKey("o_pid", "\\\\");
    ScriptedDialogs boxes;
    TForm6* d = openDialog();
    type(d->Edit1, "1");
    type(d->Edit2, "0101");
    type(d->Edit3, "0201");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"PID exceed maximum(256个)!"});
    EXPECT_EQ(key("o_pid"), "\\\\");
    // One entry fewer leaves room for this one.
    setKey("pass_pid", QString("0100FFFF0200").repeated(249) + QString(8, '\\'));
    boxes.clear();
    // The refused dialog is still open with its texts, so a second click on OK tries the same
    // entry against the shorter pass_pid.
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(key("o_pid"), "0201,\\\\");
    EXPECT_EQ(two().ListView2->Items.Count(), 250);
}

TEST_F(PassPidsTest, AChosenProgramWithoutItsPidCountsStoresNothing) {
    openOnDevice();
    QString flags(480, '0');
    // Each input has 60 flags, 30 for output 1 and then 30 for output 2, so input 2 starts at 60.
    flags[60] = '1'; // program 1 of input 2, output 1
    setKey("o_mux_info", flags);
    setKey("i_audio_number", QString(8, '\\'));
    setKey("pass_pid", kEight);
    setKey("o_pid", "\\\\");
    // Read after the keys are set and before the dialog opens, so a write by either the opening or
    // the OK would show.
    const QByteArray before = readBytes(settingsPath());
    ScriptedDialogs boxes;
    TForm6* d = openDialog();
    type(d->Edit1, "2");
    type(d->Edit2, "0100");
    type(d->Edit3, "0200");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    // ASSERT ends the test here if no box came, before last() is asked for one.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(boxes.last().text.contains("i_audio_number")) << boxes.last().text.toStdString();
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_TRUE(d->isVisible());
    d->close();
}

TEST_F(PassPidsTest, DialogAndTabInChinese) {
    openOnDevice(true);
    TForm6* d = openDialog();
    EXPECT_EQ(d->windowTitle(), "PID透传");
    EXPECT_EQ(d->Button1->text(), "确定");
    EXPECT_EQ(d->Button2->text(), "返回");
    QStringList labels;
    for (QLabel* l : d->findChildren<QLabel*>())
        labels << l->text();
    // The comparison depends on order: findChildren gives the labels in the order of the dialog's
    // child objects.
    EXPECT_EQ(labels, (QStringList{"通道号:", "旧PID:", "新PID(1通道):", "新PID(2通道):"}));
    EXPECT_EQ(two().BitBtn25->text(), "添加");
    // The messages stay English.
    ScriptedDialogs boxes;
    type(d->Edit1, "9");
    type(d->Edit2, "0100");
    type(d->Edit3, "0200");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"CH No scope:1-8!"});
    // Closes the window itself instead of clicking "Close"; the main window must be enabled again
    // this way too.
    d->close();
    EXPECT_TRUE(frm->window.isEnabled());
}

} // namespace
