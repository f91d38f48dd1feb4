#pragma once
// Whether the controls a page shows stand apart: walks the tabs of a page
// as the user's clicks on them do and reports every two visible controls
// that overlap and every visible control drawn outside its box.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace testsupport {

// A widget that only holds others: its children are the controls to look at.
inline bool holdsControls(const QWidget* w) {
    const QByteArray cls = w->metaObject()->className();
    return cls == "QWidget" || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QSplitter*>(w) || qobject_cast<const QTabWidget*>(w);
}

inline QString controlName(const QWidget* w) {
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// Problems among the visible children of `box`, then inside each of them.
inline void collectOverlaps(const QWidget* box, const QString& where, QStringList& out) {
    QList<const QWidget*> shown;
    for (const QObject* o : box->children())
        if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow() && w->isVisible())
            shown << w;
    const QRect inside = box->rect();
    for (int i = 0; i < shown.size(); ++i) {
        const QRect a = shown[i]->geometry();
        if (a.isEmpty())
            out << where + QStringLiteral(": ") + controlName(shown[i]) + QStringLiteral(" has no room");
        else if (!inside.contains(a))
            out << where + QStringLiteral(": ") + controlName(shown[i]) + QStringLiteral(" is cut by its box");
        for (int k = i + 1; k < shown.size(); ++k)
            if (a.intersects(shown[k]->geometry()))
                out << where + QStringLiteral(": ") + controlName(shown[i]) + QStringLiteral(" overlaps ") +
                           controlName(shown[k]);
    }
    for (const QWidget* w : shown)
        if (holdsControls(w) && !qobject_cast<const QTabWidget*>(w))
            collectOverlaps(w, where, out);
}

// Every tab of `tabs` (and of the tab controls on its pages) entered by a
// click on its tab; the problems of each tab named by its path of captions.
inline QStringList overlapsOfTabs(QTabWidget* tabs, const QString& where = QString()) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        QCoreApplication::processEvents(); // the page's layout placed
        QWidget* page = tabs->widget(i);
        const QString path = where.isEmpty() ? tabs->tabText(i) : where + QStringLiteral(" / ") + tabs->tabText(i);
        if (tabs->currentIndex() != i || !page->isVisible()) {
            out << path + QStringLiteral(": the tab does not open");
            continue;
        }
        collectOverlaps(page, path, out);
        if (auto* inner = qobject_cast<QTabWidget*>(page)) {
            out << overlapsOfTabs(inner, path); // a page that is a tab control itself
            continue;
        }
        // The tab controls on this page, not those on pages below them.
        for (QTabWidget* inner : page->findChildren<QTabWidget*>()) {
            bool nested = false;
            for (const QWidget* up = inner->parentWidget(); up && up != page; up = up->parentWidget())
                nested = nested || qobject_cast<const QTabWidget*>(up);
            if (!nested && inner->isVisible())
                out << overlapsOfTabs(inner, path);
        }
    }
    return out;
}

} // namespace testsupport
