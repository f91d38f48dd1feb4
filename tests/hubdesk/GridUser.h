#pragma once
// A user at a property grid of the main window: opens a row's editor with
// F2, types a value and presses Enter, or picks an item from its list.
#include "platform/VerticalGrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// The grid's rows in order: a category by its caption, an editor row
// indented as caption=value ("<null>" without one), its list's items after it.
inline QStringList gridRows(const plat::TVerticalGrid* grid) {
    QStringList out;
    for (plat::TGridRow* r : grid->Rows()) {
        QString line = r->IsCategory() ? r->Caption() : "  " + r->Caption() + "=" + r->Value().value_or("<null>");
        if (r->IsList())
            line += " [" + r->Items().join('|') + "]";
        out << line;
    }
    return out;
}

struct GridUser {
    plat::TVerticalGrid* grid = nullptr;

    // The editor row with that caption (a category may share it); under
    // the category given, when one is.
    plat::TGridRow* editorRow(const QString& caption, const QString& category = QString()) const {
        for (plat::TGridRow* r : grid->Rows())
            if (!r->IsCategory() && r->Caption() == caption &&
                (category.isEmpty() || (r->ParentRow() && r->ParentRow()->Caption() == category)))
                return r;
        return nullptr;
    }
    // The row's editor, opened as the user does with F2; null when none opens.
    QWidget* openEditor(const QString& caption, const QString& category = QString()) const {
        plat::TGridRow* row = editorRow(caption, category);
        if (!row)
            return nullptr;
        grid->setFocus();
        grid->setCurrentItem(row, 1);
        QTest::keyClick(grid, Qt::Key_F2);
        return grid->indexWidget(grid->currentIndex());
    }
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void type(const QString& caption, const QString& text, const QString& category = QString()) const {
        auto* edit = qobject_cast<QLineEdit*>(openEditor(caption, category));
        ASSERT_NE(edit, nullptr) << caption.toStdString();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (QChar ch : text) {
            // Characters past ASCII come as the text of a key, as an input
            // method gives them.
            if (ch.unicode() < 0x80)
                QTest::keyClick(edit, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    void pick(const QString& caption, const QString& item) const {
        auto* combo = qobject_cast<QComboBox*>(openEditor(caption));
        ASSERT_NE(combo, nullptr) << caption.toStdString();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QModelIndex index = view->model()->index(combo->findText(item), 0);
        ASSERT_TRUE(index.isValid()) << item.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        settle();
    }
    // The row's value, "<null>" without one, "<none>" without the row.
    QString shown(const QString& caption, const QString& category = QString()) const {
        plat::TGridRow* row = editorRow(caption, category);
        return row ? row->Value().value_or("<null>") : "<none>";
    }
};
