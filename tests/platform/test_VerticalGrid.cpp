/*
 * Drives a property grid through real key presses and compares its rows and callbacks with
 * expected text. The fixture shows the grid, logs both callbacks as strings, and offers helpers
 * that edit a row the way a user does. Tests build rows from code, edit them, then compare the log
 * or the row listing. Some replace the edited callback with one that changes or rebuilds the grid
 * while the edit is still being reported.
 */
#include "platform/VerticalGrid.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace plat;

namespace {

struct Fixture {
    TVerticalGrid grid;
    QStringList events;

    Fixture() {
        grid.resize(400, 300);
        grid.show();
        // Focus and key handling need a window that is really on screen, so nothing is typed
        // before it is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // A missing value is logged as <null>, which keeps it distinct from an empty string.
        grid.OnEditing = [this](TGridRow* row, const std::optional<QString>& old) {
            events << QString("editing %1 old=%2").arg(row->Caption(), old.value_or("<null>"));
        };
        grid.OnEdited = [this](TGridRow*, const QString& parent, int index, const std::optional<QString>& value) {
            events << QString("edited %1[%2]=%3").arg(parent).arg(index).arg(value.value_or("<null>"));
        };
    }
    // The user opens the row's editor, types a text and presses Enter.
    void type(TGridRow* row, const QString& text) {
        grid.setFocus();
        grid.setCurrentItem(row, 1);
        QTest::keyClick(&grid, Qt::Key_F2);
        // The cast gives null if no editor opened or the row uses a list editor. The assertion
        // then leaves only this helper, and the calling test goes on.
        auto* edit = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // keyClicks() with an empty text sends no key at all, so the selected text has to be
        // removed with Delete.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        // processEvents() does not reliably carry out deleteLater(), so the closed editor is
        // deleted here, before the next edit looks for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The user opens the list and picks the item below the shown one.
    void pickNext(TGridRow* row) {
        grid.setFocus();
        grid.setCurrentItem(row, 1);
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex()));
        ASSERT_NE(combo, nullptr);
        // No Return follows: the Down key alone must change the value and report it. With items 0
        // and 1 and 0 shown, this picks 1.
        QTest::keyClick(combo, Qt::Key_Down);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList rows() const {
        QStringList out;
        // Any row with a parent gets the same two spaces, so a row below another row is listed no
        // deeper than a row below a category.
        for (TGridRow* r : grid.Rows())
            out << QString("%1%2=%3").arg(r->ParentRow() ? "  " : "", r->Caption(), r->Value().value_or("<null>"));
        return out;
    }
};

} // namespace

TEST(VerticalGrid, RowsUnderCategoriesAndRows) {
    Fixture f;
    f.grid.AddCategory("DVB-C");
    f.grid.AddEditorRow("DVB-C", "1.Frequency(MHz)")->SetValue(QString("474"));
    TGridRow* list = f.grid.AddEditorRow("DVB-C", "3.modulator");
    list->SetListEditor({"QAM256", "QAM64"});
    // A value that is not an item is shown as it is.
    list->SetValue(QString("QAM999"));
    f.grid.AddEditorRow("3.modulator", "sub");
    // The first argument is the caption of an existing category or row; an unknown one gives null
    // and adds no row.
    EXPECT_EQ(f.grid.AddEditorRow("missing", "x"), nullptr);
    EXPECT_EQ(f.rows(), QStringList({"DVB-C=<null>", "  1.Frequency(MHz)=474", "  3.modulator=QAM999", "  sub=<null>"}));
    EXPECT_EQ(list->text(1), "QAM999");
    // Index() counts from 0 within the row's own parent: sub is the first under 3.modulator, which
    // is itself the second under DVB-C.
    EXPECT_EQ(f.grid.FindRow("sub")->Index(), 0);
    EXPECT_EQ(list->Index(), 1);
    // Values from code fire nothing.
    list->SetValue(QString("QAM64"));
    EXPECT_TRUE(f.events.isEmpty());
    f.grid.ClearRows();
    EXPECT_TRUE(f.grid.Rows().empty());
}

TEST(VerticalGrid, UserEditsAreAskedAndReported) {
    Fixture f;
    f.grid.AddCategory("transport_descriptor");
    TGridRow* id = f.grid.AddEditorRow("transport_descriptor", "transport_stream_id");
    id->SetValue(QString("3"));
    TGridRow* flag = f.grid.AddEditorRow("transport_descriptor", "visible_service_flag");
    flag->SetListEditor({"0", "1"});
    flag->SetValue(QString("0"));
    f.type(id, "7");
    f.pickNext(flag);
    f.type(id, "");
    // Each edit is asked about with the old value, then reported with the new one. The old=7 in
    // the third edit shows the first was stored, and a cleared text arrives as null.
    EXPECT_EQ(f.events, QStringList({"editing transport_stream_id old=3", "edited transport_descriptor[0]=7",
                                     "editing visible_service_flag old=0", "edited transport_descriptor[1]=1",
                                     "editing transport_stream_id old=7", "edited transport_descriptor[0]=<null>"}));
    // Escape ends an edit without a report.
    f.events.clear();
    f.grid.setCurrentItem(flag, 1);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    QTest::keyClick(f.grid.indexWidget(f.grid.currentIndex()), Qt::Key_Escape);
    EXPECT_EQ(f.events, QStringList({"editing visible_service_flag old=1"}));
    // A read-only row and a category open no editor.
    f.events.clear();
    flag->SetReadOnly(true);
    f.grid.EditRow(flag);
    // Top-level item 0 is the category added first.
    f.grid.EditRow(static_cast<TGridRow*>(f.grid.topLevelItem(0)));
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(VerticalGrid, HandlerMaySetTheValueBackOrRebuild) {
    Fixture f;
    auto build = [&] {
        f.grid.ClearRows();
        f.grid.AddCategory("user_define");
        f.grid.AddEditorRow("user_define", "2:Length")->SetValue(QString("1"));
    };
    build();
    f.grid.OnEdited = [&](TGridRow* row, const QString&, int, const std::optional<QString>&) {
        row->SetValue(QString("old"));
    };
    f.type(f.grid.FindRow("2:Length"), "9");
    // The value set inside the handler must win; the grid may not write the typed 9 over it
    // afterwards.
    EXPECT_EQ(f.grid.FindRow("2:Length")->Value(), QString("old"));
    // The edited row goes with the rebuild; nothing is touched after.
    f.grid.OnEdited = [&](TGridRow*, const QString&, int, const std::optional<QString>&) { build(); };
    // The row is looked up anew for each edit, because a rebuild replaces it and an older pointer
    // would no longer be valid.
    f.type(f.grid.FindRow("2:Length"), "5");
    EXPECT_EQ(f.rows(), QStringList({"user_define=<null>", "  2:Length=1"}));
    // A second edit shows the grid still works after losing a row during its own callback. The
    // value is 1 again because build() resets it.
    f.type(f.grid.FindRow("2:Length"), "6");
    EXPECT_EQ(f.rows(), QStringList({"user_define=<null>", "  2:Length=1"}));
}
