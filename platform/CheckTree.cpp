/*
 * Shows check boxes as state images and turns clicks and the space key into state changes that
 * handlers can refuse. Mouse and key handlers go through ToggleByUser to ChangeState, and each
 * single node is changed in changeByUser, where the events fire. With the cascade on, the new
 * state first goes down the subtree, then settle works out each ancestor from its direct children.
 */
#include "platform/CheckTree.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace plat {

namespace {

QIcon boxImage(QWidget* view, int size, QStyle::State checkState) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton opt;
    opt.initFrom(view);
    opt.rect = QRect(0, 0, size, size);
    opt.state = QStyle::State_Enabled | checkState;
    view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, view);
    return QIcon(pixmap);
}

} // namespace

TCheckTree::TCheckTree(QWidget* parent) : TTreeView(parent) {
    const int size = iconSize().height();
    // Index 0 has no image: the node shows no box.
    m_boxes = TImageList({QIcon(), boxImage(this, size, QStyle::State_Off), boxImage(this, size, QStyle::State_On),
                          boxImage(this, size, QStyle::State_NoChange)});
    SetStateImages(&m_boxes);
}

bool TCheckTree::HasBox(const TTreeNode* node) {
    const int s = node ? node->StateIndex() : csNoBox;
    return s >= csUnchecked && s <= csPartlyChecked;
}

bool TCheckTree::OnBox(const TTreeNode* node, const QPoint& p) const {
    return HasBox(node) && StateImageRect(node).contains(p);
}

// Returns true only if the state really changed. A node already in that state asks nothing and
// fires nothing, which keeps repeated settle calls silent.
bool TCheckTree::changeByUser(TTreeNode* node, int state) {
    if (node->StateIndex() == state)
        return false;
    bool allow = true;
    detail::fire(OnStateChanging, node, state, allow);
    if (!allow)
        return false;
    node->SetStateIndex(state);
    detail::fire(OnStateChange, node);
    return true;
}

// A partly checked box becomes checked, since only csChecked turns to csUnchecked.
void TCheckTree::ToggleByUser(TTreeNode* node) {
    if (HasBox(node))
        ChangeState(node, node->StateIndex() == csChecked ? csUnchecked : csChecked);
}

void TCheckTree::ChangeState(TTreeNode* node, int state) {
    if (!HasBox(node))
        return;
    // A refused or needless change on the node itself stops the cascade before any other node is
    // asked.
    if (!changeByUser(node, state) || !m_cascade)
        return;
    cascadeDown(node, state);
    // A descendant that refused leaves the nodes above it partly checked.
    for (TTreeNode* n = node; n; n = n->Parent())
        settle(n);
}

// Walks through nodes without a box to reach boxed ones below them. Each child is settled after
// its own subtree, so the deeper states are final when a node is worked out from them.
void TCheckTree::cascadeDown(TTreeNode* node, int state) {
    for (int i = 0; i < node->Count(); ++i) {
        TTreeNode* child = node->Item(i);
        if (HasBox(child))
            changeByUser(child, state);
        cascadeDown(child, state);
        settle(child);
    }
}

// Without boxed children the node keeps its state. With children at 2 and 1 both flags are set and
// it becomes 3; one child at 3 sets both flags by itself. The change still goes through
// OnStateChanging, so a handler can refuse it.
void TCheckTree::settle(TTreeNode* node) {
    if (!HasBox(node))
        return;
    bool anyChecked = false, anyUnchecked = false;
    for (int i = 0; i < node->Count(); ++i) {
        const int s = node->Item(i)->StateIndex();
        anyChecked |= s == csChecked || s == csPartlyChecked;
        anyUnchecked |= s == csUnchecked || s == csPartlyChecked;
    }
    if (anyChecked || anyUnchecked)
        changeByUser(node, anyChecked && anyUnchecked ? csPartlyChecked : anyChecked ? csChecked : csUnchecked);
}

void TCheckTree::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    TTreeNode* node = GetNodeAt(p.x(), p.y());
    if (e->button() == Qt::LeftButton && OnBox(node, p)) {
        // A click on a box toggles it and leaves the selection where it is.
        ToggleByUser(node);
        detail::fire(OnMouseDown, e->button(), e->modifiers(), p.x(), p.y());
        return;
    }
    TTreeView::mousePressEvent(e);
}

void TCheckTree::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    TTreeNode* node = GetNodeAt(p.x(), p.y());
    if (e->button() == Qt::LeftButton && OnBox(node, p)) {
        // The second click of a double click is a click on the box too; the
        // node neither expands nor raises OnDblClick.
        ToggleByUser(node);
        return;
    }
    TTreeView::mouseDoubleClickEvent(e);
}

void TCheckTree::keyPressEvent(QKeyEvent* e) {
    TTreeNode* node = Selected();
    if (e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier || !HasBox(node)) {
        TTreeView::keyPressEvent(e);
        return;
    }
    int key = e->key();
    detail::fire(OnKeyDown, key, e->modifiers());
    e->accept();
    // The key is tested again after OnKeyDown, so a handler that replaced it stops the toggle.
    if (key == Qt::Key_Space)
        ToggleByUser(node);
}

} // namespace plat
