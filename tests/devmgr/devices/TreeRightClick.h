#pragma once
// A right click on a node of a device window's tree as the mouse gives it,
// and the popup it opens.
#include "platform/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace devmgrtest {

// The press, the release and the context-menu request at a point of the
// view's viewport: the object names (the texts where an item has none) of
// the items the popup shows (their captions when asked), a disabled one
// followed by "-" when asked; none when no popup opens. The popup is closed
// again.
inline QStringList RightClickAt(QAbstractItemView* view, const QPoint& at, bool markDisabled = false,
                                bool captions = false) {
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &request);
    QStringList items;
    if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (const QAction* a : shown->actions())
            if (a->isVisible())
                items << (captions || a->objectName().isEmpty() ? a->text() : a->objectName()) +
                             (markDisabled && !a->isEnabled() ? "-" : "");
        shown->close();
        if (items.isEmpty())
            items << "(an empty menu)";
    }
    return items;
}

// The same on a node of a tree, made visible first.
inline QStringList RightClickNode(plat::TTreeView* tree, plat::TTreeNode* node, bool markDisabled = false,
                                  bool captions = false) {
    // What the last click queued (a tree folding its other branches) first.
    QCoreApplication::processEvents();
    node->MakeVisible();
    QCoreApplication::processEvents();
    return RightClickAt(tree, tree->visualItemRect(node).center(), markDisabled, captions);
}

} // namespace devmgrtest
