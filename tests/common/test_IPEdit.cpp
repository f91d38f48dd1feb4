// The address edit: dotted text in and out, octet checks while typing, and
// the caret moving between the four fields the way an address is typed.
#include "common/IPEdit.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with the address edit between two plain edits, and a log of its callbacks. The window
// owns all three edits once they have their parent. The log is destroyed before the window deletes
// them, so the edit must not call back while it is being destroyed.
struct Form {
    QWidget window;
    plat::TEdit* before = new plat::TEdit;
    TIPEdit* ip = new TIPEdit;
    plat::TEdit* after = new plat::TEdit;
    QStringList log;

    Form() {
        // Placed by hand, as the windows do: the control keeps its own size.
        window.resize(300, 200);
        // The edits join the window in the order before, ip, after, which is also the Tab order
        // the focus tests rely on.
        before->setParent(&window);
        before->setGeometry(10, 10, 100, 21);
        ip->setParent(&window);
        ip->move(10, 40);
        after->setParent(&window);
        after->setGeometry(10, 80, 100, 21);
        ip->OnChange = [this] { log << "change " + ip->GetIPString(); };
        ip->OnError = [this](TIPEdit* sender, int field) {
            // An error no test expects still lands in the log and so breaks the next comparison of
            // the whole log.
            log << QStringLiteral("error %1 %2").arg(field).arg(sender == ip ? "self" : "other");
        };
        ip->OnEnter = [this] { log << "enter"; };
        ip->OnExit = [this] { log << "exit"; };
    }

    // Shown and active, nothing logged yet.
    bool start() {
        // Focus and key events need an active window, so callers assert the result. Showing the
        // window can itself move the focus and log an "enter", which is why the log is emptied
        // last.
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        log.clear();
        return true;
    }

    TIPFieldEdit* field(int i) const { return ip->Field(i); }

    // Keys go where the focus is, as they do for a user.
    static void keys(const QString& text) {
        // The focus is looked up again for each character, because a digit or dot may have moved
        // it to the next field.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // Gives -1 when the focus is outside the four fields.
    int focusedField() const {
        for (int i = 0; i < 4; ++i)
            if (field(i)->hasFocus())
                return i;
        return -1;
    }

    // The text on show, which can differ from GetIPString: an emptied field shows nothing but
    // keeps its last value.
    QStringList texts() const {
        QStringList t;
        for (int i = 0; i < 4; ++i)
            t << field(i)->text();
        return t;
    }
};

} // namespace

// Text with fewer than three dots is ignored and the old address stays. With enough dots, an octet
// that is empty, not a number or above 255 becomes 255, and anything after the fourth is dropped:
// "a.-1..07" gives 255.255.255.7.
TEST(IPEdit, DottedTextIsParsedAndNormalised) {
    struct Row {
        const char* text;
        const char* readBack;
        QStringList shown;
    };
    // Each row starts from 10.20.30.40.
    const std::vector<Row> rows = {
        {"192.168.1.10", "192.168.1.10", {"192", "168", "1", "10"}},
        {"300.1.2.3", "255.1.2.3", {"255", "1", "2", "3"}},
        {"1.2.3", "10.20.30.40", {"10", "20", "30", "40"}},
        {"1.2.3.", "1.2.3.255", {"1", "2", "3", "255"}},
        {"1.2.3.4.5", "1.2.3.4", {"1", "2", "3", "4"}},
        {"a.-1..07", "255.255.255.7", {"255", "255", "255", "7"}},
        {"", "10.20.30.40", {"10", "20", "30", "40"}},
        {"1,2,3,4", "10.20.30.40", {"10", "20", "30", "40"}},
        {"000.0.00256.99999999999999999999", "0.0.255.255", {"0", "0", "255", "255"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TIPEdit ip;
        // A known address goes in first, so a refused text can be told from one that was read as
        // zeros.
        ip.SetIPString("10.20.30.40");
        ip.SetIPString(row.text);
        EXPECT_EQ(ip.GetIPString(), row.readBack);
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << ip.Field(i)->text();
        EXPECT_EQ(shown, row.shown);
        // Text set from code is corrected without leaving the control in its error state.
        EXPECT_FALSE(ip.Error());
    }
}

TEST(IPEdit, DefaultsAndFieldLayout) {
    TIPEdit ip;
    EXPECT_EQ(ip.size(), QSize(125, 21));
    EXPECT_EQ(ip.font().pointSize(), 9);
    EXPECT_TRUE(ip.font().bold());
    EXPECT_EQ(ip.cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(ip.GetIPString(), "0.0.0.0");
    EXPECT_EQ(ip.BorderStyle(), TIPEdit::bsSingle);
    EXPECT_TRUE(ip.TabStop());
    // Each field is 27 wide with a gap of 4, so the left edges are 31 apart.
    const int lefts[] = {0, 31, 62, 93};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ip.Field(i)->geometry(), QRect(lefts[i], 2, 27, 19));
        EXPECT_EQ(ip.Field(i)->text(), "0");
        EXPECT_EQ(ip.Field(i)->maxLength(), 3);
        EXPECT_EQ(ip.Field(i)->cursor().shape(), Qt::IBeamCursor);
    }
    // Larger control, larger font: the fields follow.
    ip.resize(200, 30);
    // In both layouts the field width is three times the point size: 9 gives 27 and 12 gives 36.
    QFont f = ip.font();
    f.setPointSize(12);
    ip.setFont(f);
    // s = 36, gap = 5, left = (200 - 144 - 12 - 7) / 2 = 18, top = (30 - 22) / 2 + 1 = 5
    EXPECT_EQ(ip.Field(0)->geometry(), QRect(18, 5, 36, 28));
    // One step is the width plus the gap, 36 + 5 = 41, so the last field starts at 18 + 123 = 141.
    EXPECT_EQ(ip.Field(3)->geometry(), QRect(18 + 3 * 41, 5, 36, 28));
}

TEST(IPEdit, ChangeFollowsTheStoredValues) {
    Form f;
    f.ip->SetIPString("1.2.3.4");
    // The octets are stored one after another and each stored change is reported, so a handler
    // sees the half-set addresses on the way.
    EXPECT_EQ(f.log, (QStringList{"change 1.0.0.0", "change 1.2.0.0", "change 1.2.3.0", "change 1.2.3.4"}));
    f.log.clear();
    // Same values: nothing changes.
    f.ip->SetIPString("1.2.3.4");
    // "01" is the same value as "1", so a different spelling alone is no change.
    f.ip->SetIPString("01.2.3.4");
    EXPECT_EQ(f.log, QStringList{});
    // An emptied field keeps its last value.
    f.field(2)->setText("");
    EXPECT_EQ(f.ip->GetIPString(), "1.2.3.4");
    EXPECT_EQ(f.log, QStringList{});
    // The change is measured against the kept 3, not against the empty text.
    f.field(2)->setText("9");
    EXPECT_EQ(f.log, QStringList{"change 1.2.9.4"});
}

TEST(IPEdit, BadFieldTextBecomes255WithOneError) {
    Form f;
    ASSERT_TRUE(f.start());
    f.field(1)->setFocus();
    f.field(1)->selectAll();
    // Taking the focus logs an "enter", which is not wanted in the comparison below.
    f.log.clear();
    Form::keys("25");
    EXPECT_EQ(f.log, (QStringList{"change 0.2.0.0", "change 0.25.0.0"}));
    f.log.clear();
    QStringList during;
    // Replaces the form's handler to catch the state inside the callback. While it runs the
    // address reads just "255" and Error() is true; both are back to normal once the field has
    // been corrected.
    f.ip->OnError = [&](TIPEdit*, int field) {
        during << QStringLiteral("error %1 %2 %3").arg(field).arg(f.ip->GetIPString()).arg(f.ip->Error());
    };
    // Makes 256, the first value above the limit. The field turns into 255 with one error and one
    // change, not a second round for the replaced text.
    Form::keys("6");
    EXPECT_EQ(during, QStringList{"error 1 255 1"});
    EXPECT_EQ(f.field(1)->text(), "255");
    EXPECT_EQ(f.ip->GetIPString(), "0.255.0.0");
    EXPECT_FALSE(f.ip->Error());
    EXPECT_EQ(f.log, QStringList{"change 0.255.0.0"});
    // The replaced text leaves the caret at its start: no move on.
    EXPECT_EQ(f.focusedField(), 1);

    // Text from outside the keyboard goes through the same check.
    during.clear();
    f.field(3)->setText("x");
    EXPECT_EQ(during, QStringList{"error 3 255 1"});
    EXPECT_EQ(f.ip->GetIPString(), "0.255.0.255");
}

// Each row puts the caret in one field, sends keys and checks where the focus, caret and address
// end up. The third digit moves on by itself and leaves the next text selected; a dot then does
// nothing, so a user who types it anyway does not skip a field.
TEST(IPEdit, CaretMovesBetweenFields) {
    struct Row {
        const char* what;
        const char* start;        // IPString before
        int field;                // field focused first
        int caret;                // caret there (-1: text selected)
        std::function<void()> act;
        int focused;              // field focused after
        int caretAfter;           // caret there (-1: text selected)
        const char* ipAfter;
    };
    const std::vector<Row> rows = {
        {"three digits move on, text selected", "0.7.0.0", 0, -1, [] { Form::keys("192"); }, 1, -1, "192.7.0.0"},
        {"a dot moves on after one digit", "0.7.0.0", 0, -1, [] { Form::keys("1."); }, 1, -1, "1.7.0.0"},
        {"a dot in an empty field stays and types nothing", "5.0.0.0", 0, -1,
         [] { Form::key(Qt::Key_Delete); Form::keys("."); }, 0, 0, "5.0.0.0"},
        {"a dot with text selected stays", "5.0.0.0", 0, -1, [] { Form::keys("."); }, 0, -1, "5.0.0.0"},
        {"letters are discarded", "5.0.0.0", 0, 1, [] { Form::keys("a-z "); }, 0, 1, "5.0.0.0"},
        {"two digits stay in the field", "0.0.0.0", 1, -1, [] { Form::keys("12"); }, 1, 2, "0.12.0.0"},
        {"backspace at the start goes back, caret at the end", "12.34.0.0", 1, 0,
         [] { Form::key(Qt::Key_Backspace); }, 0, 2, "12.34.0.0"},
        {"backspace inside deletes", "12.34.0.0", 1, 2, [] { Form::key(Qt::Key_Backspace); }, 1, 1, "12.3.0.0"},
        {"left at the start goes back, caret at the end", "12.34.0.0", 1, 0, [] { Form::key(Qt::Key_Left); }, 0, 2,
         "12.34.0.0"},
        {"left inside moves the caret", "12.34.0.0", 1, 1, [] { Form::key(Qt::Key_Left); }, 1, 0, "12.34.0.0"},
        {"right at the end goes on, caret at the start", "12.34.56.0", 1, 2, [] { Form::key(Qt::Key_Right); }, 2,
         0, "12.34.56.0"},
        {"right inside moves the caret", "12.34.0.0", 1, 0, [] { Form::key(Qt::Key_Right); }, 1, 1, "12.34.0.0"},
        {"nothing before the first field", "12.0.0.0", 0, 0, [] { Form::key(Qt::Key_Left); }, 0, 0, "12.0.0.0"},
        {"nothing past the last field", "0.0.0.1", 3, 1, [] { Form::key(Qt::Key_Right); Form::keys("."); }, 3, 1,
         "0.0.0.1"},
        {"three digits in the last field stay there", "0.0.0.0", 3, -1, [] { Form::keys("254"); }, 3, 3,
         "0.0.0.254"},
        {"typing an address end to end", "0.0.0.0", 0, -1, [] { Form::keys("10.1.255.7"); }, 3, 1, "10.1.255.7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new form for each row, so focus and typed text do not carry over.
        Form f;
        ASSERT_TRUE(f.start());
        f.ip->SetIPString(row.start);
        TIPFieldEdit* first = f.field(row.field);
        first->setFocus();
        if (row.caret < 0) {
            first->selectAll();
        } else {
            // The row asks for a bare caret, and a selection left by taking the focus would make
            // the first key replace the text.
            first->deselect();
            first->setCursorPosition(row.caret);
        }
        row.act();
        // Stops here on failure, since the checks below read the caret of the field that should
        // have the focus.
        ASSERT_EQ(f.focusedField(), row.focused);
        TIPFieldEdit* now = f.field(row.focused);
        if (row.caretAfter < 0) {
            EXPECT_TRUE(now->hasSelectedText());
            EXPECT_EQ(now->selectedText(), now->text());
        } else {
            EXPECT_FALSE(now->hasSelectedText());
            EXPECT_EQ(now->cursorPosition(), row.caretAfter);
        }
        EXPECT_EQ(f.ip->GetIPString(), row.ipAfter);
    }
}

// Moving between the four fields is not an enter or exit; only crossing the control's border is.
// Typing "1.2.3." passes through all fields and still leaves a single "enter" in the log.
TEST(IPEdit, EnterAndExitConcernTheWholeControl) {
    Form f;
    ASSERT_TRUE(f.start());
    f.before->setFocus();
    f.log.clear();
    Form::key(Qt::Key_Tab);
    EXPECT_EQ(f.focusedField(), 0);
    Form::keys("1.2.3.");
    EXPECT_EQ(f.focusedField(), 3);
    // The typed digits log changes as well, so the log is filtered to the two events that matter
    // here.
    EXPECT_EQ(f.log.filter(QRegularExpression("enter|exit")), QStringList{"enter"});
    Form::key(Qt::Key_Tab);
    EXPECT_TRUE(f.after->hasFocus());
    EXPECT_EQ(f.log.filter(QRegularExpression("enter|exit")), (QStringList{"enter", "exit"}));

    // Focusing the control, or clicking it outside its fields, lands in the first field.
    f.log.clear();
    f.ip->SetFocus();
    EXPECT_EQ(f.focusedField(), 0);
    f.after->setFocus();
    // x = 29 lies in the gap between the first field, which covers 0 to 26, and the second, which
    // starts at 31. The click therefore reaches the control itself.
    QTest::mouseClick(f.ip, Qt::LeftButton, {}, QPoint(29, 10));
    EXPECT_EQ(f.focusedField(), 0);
    EXPECT_EQ(f.log, (QStringList{"enter", "exit", "enter"}));
}

TEST(IPEdit, SettingsReachEveryField) {
    TIPEdit ip;
    ip.SetReadOnly(true);
    ip.SetTabStop(false);
    ip.SetCursor(Qt::PointingHandCursor);
    EXPECT_TRUE(ip.ReadOnly());
    EXPECT_FALSE(ip.TabStop());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ip.Field(i)->isReadOnly());
        // Without a tab stop the Tab key passes the fields by, but a click still gets in.
        EXPECT_EQ(ip.Field(i)->focusPolicy(), Qt::ClickFocus);
        EXPECT_EQ(ip.Field(i)->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(ip.cursor().shape(), Qt::PointingHandCursor);
    ip.SetReadOnly(false);
    ip.SetTabStop(true);
    EXPECT_FALSE(ip.ReadOnly());
    EXPECT_EQ(ip.Field(2)->focusPolicy(), Qt::StrongFocus);
}

// An empty address shows a "0" in every field: the first digit typed
// replaces it, however the field was entered, so an address typed end to end
// is the address stored, and no digit ends up in the next field unseen.
TEST(IPEdit, AnAddressTypedIntoAnEmptyControlIsTheAddressStored) {
    struct Row {
        const char* what;
        std::function<void(Form&)> enter; // puts the focus into the first field
    };
    // The x decides on which side of the "0" the click falls; the height is halved to stay on the
    // text line.
    const auto clickAt = [](Form& f, int x) {
        QTest::mouseClick(f.field(0), Qt::LeftButton, {}, QPoint(x, f.field(0)->height() / 2));
    };
    const std::vector<Row> rows = {
        {"click right of the 0", [&](Form& f) { clickAt(f, f.field(0)->width() - 2); }},
        {"click left of the 0", [&](Form& f) { clickAt(f, 1); }},
        {"click on the control", [](Form& f) { QTest::mouseClick(f.ip, Qt::LeftButton, {}, QPoint(29, 10)); }},
        {"Tab from the edit before", [](Form& f) {
             f.before->setFocus();
             Form::key(Qt::Key_Tab);
         }},
        {"caret after the 0, put there from code", [](Form& f) { f.field(0)->EnterAt(1); }},
        {"Enter, then a click", [&](Form& f) {
             f.before->setFocus();
             Form::key(Qt::Key_Return);
             clickAt(f, f.field(0)->width() - 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Form f;
        ASSERT_TRUE(f.start());
        row.enter(f);
        // Keys go to whatever has the focus, so typing makes no sense unless the first field has
        // it.
        ASSERT_EQ(f.focusedField(), 0);
        // "127" replaces the "0" and its third digit moves on, so the dot after it finds selected
        // text and is ignored. After "10" and "0" the dots do the moving, and "5" ends in the last
        // field.
        Form::keys("127.10.0.5");
        EXPECT_EQ(f.ip->GetIPString(), "127.10.0.5");
        EXPECT_EQ(f.texts(), (QStringList{"127", "10", "0", "5"}));
        EXPECT_EQ(f.focusedField(), 3);
    }

    // The later fields, entered by a dot, a click or the right arrow.
    Form f;
    ASSERT_TRUE(f.start());
    f.field(0)->setFocus();
    Form::keys("10.");
    // Jumps over the second field, which must keep its "0".
    QTest::mouseClick(f.field(2), Qt::LeftButton, {}, QPoint(f.field(2)->width() - 2, 5));
    Form::keys("7");
    Form::key(Qt::Key_Right);
    // The right arrow enters the last field at its start. Typing must still replace the "0" there;
    // otherwise the field would read 990.
    Form::keys("99");
    EXPECT_EQ(f.texts(), (QStringList{"10", "0", "7", "99"}));
    EXPECT_EQ(f.ip->GetIPString(), "10.0.7.99");
}

// A click into a field shows it whole when its text came from the program,
// and places the caret when the user typed it.
TEST(IPEdit, AClickSelectsAnOctetTheUserHasNotTyped) {
    Form f;
    ASSERT_TRUE(f.start());
    f.ip->SetIPString("192.168.1.10");
    const QPoint middle(f.field(1)->width() / 2, 5);
    QTest::mouseClick(f.field(1), Qt::LeftButton, {}, middle);
    EXPECT_EQ(f.field(1)->selectedText(), "168");
    // With 168 selected the two digits replace it whole, giving 20.
    Form::keys("20");
    EXPECT_EQ(f.ip->GetIPString(), "192.20.1.10");
    // Typed by the user: a click places the caret and the text stays.
    QTest::mouseClick(f.field(1), Qt::LeftButton, {}, QPoint(f.field(1)->width() - 2, 5));
    EXPECT_FALSE(f.field(1)->hasSelectedText());
    // The caret stands behind "20", so one character goes. Had the click selected the text, the
    // field would now be empty.
    Form::key(Qt::Key_Backspace);
    EXPECT_EQ(f.field(1)->text(), "2");
    // Set from code again: whole once more.
    f.ip->SetIPString("1.2.3.4");
    QTest::mouseClick(f.field(1), Qt::LeftButton, {}, middle);
    EXPECT_EQ(f.field(1)->selectedText(), "2");
}

// Deleting a widget takes its focus away, which could look like leaving the control. No "exit" may
// be logged, as the owner may be half gone by then.
TEST(IPEdit, AnEditDestroyedWithTheFocusInAFieldCallsNothingBack) {
    Form f;
    ASSERT_TRUE(f.start());
    f.field(2)->setFocus();
    ASSERT_EQ(f.focusedField(), 2);
    f.log.clear();
    // Deleting the edit also takes it out of its window, so the window does not delete it again
    // when the form ends.
    delete f.ip;
    EXPECT_EQ(f.log, QStringList{});
}
