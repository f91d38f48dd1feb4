#pragma once
// The transport-stream editors' tree popup as a right click opens it, and
// what it offers, item by item.
#include "devmgr/tseditors/TSForm_Unit.h"
#include "tests/devmgr/tseditors/EditorInput.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace fixtures {

// A right click on the node: the popup it opens, each item as the template
// item it is ("PMT_POP 1"), or, for an add-to-output item, its caption, with
// " off" when it is disabled. The popup shows exactly when it has items; it
// is closed again.
inline QStringList RightClickItems(TTSForm* f, plat::TTreeNode* node) {
    const QPoint at = NodePoint(f->TSTreeView, node);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, f->TSTreeView->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(f->TSTreeView->viewport(), &click);
    EXPECT_EQ(f->TSTreeView->Selected(), node);
    const std::pair<const char*, QMenu*> templates[] = {
        {"PAT_POP", f->PAT_POP}, {"PMT_POP", f->PMT_POP}, {"SDT_POP", f->SDT_POP},
        {"NIT_POP", f->NIT_POP}, {"CAT_POP", f->CAT_POP}, {"PIDListPOP", f->PIDListPOP},
    };
    QStringList items;
    for (QAction* a : f->PopupMenu1->actions()) {
        QString item = a->text();
        for (const auto& [name, menu] : templates)
            if (const int i = int(menu->actions().indexOf(a)); i >= 0)
                item = QString("%1 %2").arg(name).arg(i);
        items << (a->isEnabled() ? item : item + " off");
    }
    EXPECT_EQ(f->PopupMenu1->isVisible(), !items.isEmpty());
    f->PopupMenu1->close();
    return items;
}

// A right click on the node, then a click on the popup's template item.
inline void TakeItem(TTSForm* f, plat::TTreeNode* node, QMenu* menu, int index) {
    const QStringList shown = RightClickItems(f, node);
    QAction* item = menu->actions().value(index);
    ASSERT_TRUE(item && f->PopupMenu1->actions().contains(item)) << shown.join(", ").toStdString();
    item->trigger();
}

} // namespace fixtures
