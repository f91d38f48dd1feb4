#pragma once
// The user's hand on an editor's fields and pop-up menu.
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>

#include <vector>

namespace fixtures {

// Types into a field over what it held, then Enter, or, with `leaveTo`,
// leaves the field for that control instead.
inline void TypeInto(plat::TEdit* edit, const QString& text, QWidget* leaveTo = nullptr) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    if (leaveTo)
        leaveTo->setFocus(Qt::OtherFocusReason);
    else
        QTest::keyClick(edit, Qt::Key_Return);
}

// Pastes over what the field held (past its key filter, as no key does),
// then leaves it for `leaveTo`.
inline void PasteInto(plat::TEdit* edit, const QString& text, QWidget* leaveTo) {
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    leaveTo->setFocus(Qt::OtherFocusReason);
}

// The point of the tree's viewport where the node is shown, after it is
// made visible.
inline QPoint NodePoint(plat::TTreeView* tree, plat::TTreeNode* node) {
    node->MakeVisible();
    QCoreApplication::processEvents();
    return tree->visualItemRect(node).center();
}

// A left click on the node, as the user selects it.
inline void ClickNode(plat::TTreeView* tree, plat::TTreeNode* node) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, NodePoint(tree, node));
}

// A right click at that point of the tree's viewport, as the user opens
// its menu there.
inline void RightClickAt(QAbstractScrollArea* tree, const QPoint& at) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &click);
}

// A right click on the node, once the tree has settled where it shows it
// (a page the last click showed may have resized it).
inline void RightClick(plat::TTreeView* tree, plat::TTreeNode* node) {
    node->MakeVisible();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    RightClickAt(tree, NodePoint(tree, node));
}

// The object names of the menu's items now shown.
inline QStringList ShownItems(const QMenu* menu) {
    QStringList names;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            names << a->objectName();
    return names;
}

// Every node of the tree, depth first.
inline std::vector<plat::TTreeNode*> EveryNode(plat::TTreeView* tree) {
    std::vector<plat::TTreeNode*> out;
    for (plat::TTreeNode* root = tree->Items.GetFirstNode(); root; root = root->getNextSibling()) {
        std::vector<plat::TTreeNode*> stack{root};
        while (!stack.empty()) {
            plat::TTreeNode* n = stack.back();
            stack.pop_back();
            out.push_back(n);
            for (int i = n->Count() - 1; i >= 0; --i)
                stack.push_back(n->Item(i));
        }
    }
    return out;
}

// A right click on the node of a tree: the object names of the items of
// the popup it opens, none when no popup opens. The popup is closed again.
inline QStringList RightClickShown(plat::TTreeView* tree, plat::TTreeNode* node) {
    RightClick(tree, node);
    QStringList items;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
            items << ShownItems(menu);
            menu->close();
        }
    return items;
}

} // namespace fixtures
