#pragma once
// What a device page shows, as the user would read it off the screen: every
// text of its edits, IP edits, combo boxes, labels, lists, trees, grids and
// memos, the checked boxes, the lamps' colours. A device switch test gives
// each fake device values that carry its own mark (a name, an id, an
// address) and looks for the last device's marks among these texts and
// among the bytes the next device received.
#include "common/IPEdit.h"
#include "platform/Controls.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QStringList>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

namespace testsupport {

// One line per value: "<objectName or class>: <text>". Hidden controls
// count: a value on a tab not shown now is still sent or shown later.
inline QStringList ShownValues(const QWidget* root) {
    QStringList out;
    auto name = [](const QObject* o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    };
    auto add = [&](const QObject* o, const QString& text) {
        if (!text.isEmpty())
            out << name(o) + QStringLiteral(": ") + text;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(root));
    for (const QWidget* w : widgets) {
        if (const auto* ip = dynamic_cast<const TIPEdit*>(w))
            add(ip, ip->IPString());
        else if (const auto* e = qobject_cast<const QLineEdit*>(w); e && !dynamic_cast<const TIPEdit*>(w->parentWidget()))
            add(e, e->text());
        else if (const auto* c = qobject_cast<const QComboBox*>(w))
            add(c, c->currentText());
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            add(l, l->text());
        else if (const auto* m = qobject_cast<const QPlainTextEdit*>(w))
            add(m, m->toPlainText());
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable() && b->isChecked())
            add(b, QStringLiteral("[x] ") + b->text());
        else if (const auto* t = qobject_cast<const QTableWidget*>(w)) {
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (const QTableWidgetItem* i = t->item(r, c))
                        add(t, i->text());
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            QList<const QTreeWidgetItem*> items;
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                items << tree->topLevelItem(i);
            for (int k = 0; k < items.size(); ++k) {
                for (int c = 0; c < items[k]->columnCount(); ++c)
                    add(tree, items[k]->text(c));
                for (int i = 0; i < items[k]->childCount(); ++i)
                    items << items[k]->child(i);
            }
        } else if (const auto* lamp = dynamic_cast<const plat::TShape*>(w)) {
            add(lamp, lamp->BrushColor().name());
        }
    }
    return out;
}

// A click on tab i of a shown tab control, as the user chooses it.
inline void ClickTab(QTabWidget* tabs, int i) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
}

// The values holding any of the marks.
inline QStringList ValuesWith(const QWidget* root, const QStringList& marks) {
    QStringList out;
    for (const QString& v : ShownValues(root))
        for (const QString& m : marks)
            if (v.section(QStringLiteral(": "), 1).contains(m, Qt::CaseInsensitive)) {
                out << v;
                break;
            }
    return out;
}

// The frames (as hex) holding any of the marks' bytes.
inline QStringList FramesWith(const QList<QByteArray>& frames, const QList<QByteArray>& marks) {
    QStringList out;
    for (const QByteArray& f : frames)
        for (const QByteArray& m : marks)
            if (f.contains(m)) {
                out << QString::fromLatin1(m.toHex(' ')) + QStringLiteral(" in ") +
                           QString::fromLatin1(f.left(48).toHex(' '));
                break;
            }
    return out;
}

} // namespace testsupport
