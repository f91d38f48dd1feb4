/*
 * Builds a tree control on QTreeWidget with numbered nodes, state images and selection changes
 * that a handler can refuse. The tree's items must be TTreeNode objects, since they are cast to
 * that type without a check. Changes in the model's rows invalidate a flat node list, which is
 * rebuilt when a position or count is next asked for. A selection change is normally put to
 * OnChanging in allowChangeTo(), which notes the approved node in m_allowed; the
 * currentItemChanged handler then uses up that note and fires OnChange. m_quiet silences moves the
 * view makes for its own purposes, and m_removing marks row removals in progress.
 */
#include "platform/TreeView.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <utility>

namespace plat {

// ---- TTreeNode ----

TTreeNode::TTreeNode() : QTreeWidgetItem(QTreeWidgetItem::UserType + 1) {}

// Children go with the node: the base destructor deletes them after this body has detached the
// whole branch.
TTreeNode::~TTreeNode() {
    // Leave the tree while still whole: removing the row moves the selection,
    // and the change handlers walk the tree, this node included.
    if (QTreeWidgetItem* p = parent())
        p->removeChild(this);
    else if (QTreeWidget* w = treeWidget())
        w->takeTopLevelItem(w->indexOfTopLevelItem(this));
}

// A node outside a tree has nothing to redraw; its values are just stored and show once it is
// inserted.
void TTreeNode::repaint() {
    if (treeWidget())
        emitDataChanged();
}

void TTreeNode::SetImageIndex(int index) {
    if (m_imageIndex != index) {
        m_imageIndex = index;
        repaint();
    }
}

void TTreeNode::SetSelectedIndex(int index) {
    if (m_selectedIndex != index) {
        m_selectedIndex = index;
        repaint();
    }
}

void TTreeNode::SetStateIndex(int index) {
    if (m_stateIndex != index) {
        m_stateIndex = index;
        repaint();
    }
}

// Counts the ancestors, so a top-level node is 0 and its grandchild is 2.
int TTreeNode::Level() const {
    int level = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        ++level;
    return level;
}

// Inside a TTreeView the number comes from the shared index, so a run of calls costs one tree walk
// until the shape changes. Elsewhere the parent is searched, and a node without a parent gives -1.
int TTreeNode::Index() const {
    if (TTreeView* view = TreeView()) {
        view->Items.ensureIndexed();
        return m_siblingIndex;
    }
    return parent() ? parent()->indexOfChild(const_cast<TTreeNode*>(this)) : -1;
}

// The position in a depth-first walk of the whole tree, counted from 0 and including nodes in
// collapsed branches. It is -1 outside a TTreeView.
int TTreeNode::AbsoluteIndex() const {
    if (TTreeView* view = TreeView()) {
        view->Items.ensureIndexed();
        return m_absoluteIndex;
    }
    return -1;
}

TTreeNode* TTreeNode::Parent() const {
    return static_cast<TTreeNode*>(parent());
}

// The range check is what lets getFirstChild() and GetLastChild() return null for a childless
// node: the latter then asks for Item(-1).
TTreeNode* TTreeNode::Item(int index) const {
    return index >= 0 && index < childCount() ? static_cast<TTreeNode*>(child(index)) : nullptr;
}

TTreeNode* TTreeNode::getFirstChild() const {
    return Item(0);
}

TTreeNode* TTreeNode::GetLastChild() const {
    return Item(childCount() - 1);
}

// A null result means either the last sibling or a node that is in no tree.
TTreeNode* TTreeNode::getNextSibling() const {
    const int next = Index() + 1;
    if (TTreeNode* p = Parent())
        return p->Item(next);
    QTreeWidget* view = treeWidget();
    return view && next < view->topLevelItemCount() ? static_cast<TTreeNode*>(view->topLevelItem(next)) : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
    const int prev = Index() - 1;
    // Covers the first sibling (0 - 1 = -1) and a node without a position (-1 - 1 = -2).
    if (prev < 0)
        return nullptr;
    if (TTreeNode* p = Parent())
        return p->Item(prev);
    QTreeWidget* view = treeWidget();
    return view ? static_cast<TTreeNode*>(view->topLevelItem(prev)) : nullptr;
}

// Depth-first order: the first child, else the next sibling of the node or of its nearest ancestor
// that has one. With A holding A1 and A2, followed by B, the walk is A, A1, A2, B, whether or not
// A is expanded.
TTreeNode* TTreeNode::GetNext() const {
    if (childCount() > 0)
        return getFirstChild();
    for (const TTreeNode* n = this; n; n = n->Parent())
        if (TTreeNode* sibling = n->getNextSibling())
            return sibling;
    return nullptr;
}

// The reverse of GetNext(): the deepest last descendant of the previous sibling, else the parent.
// With A holding A1 and A2, followed by B, going back from B reaches A, then descends to A2.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* node = getPrevSibling();
    if (!node)
        return Parent();
    while (node->childCount() > 0)
        node = node->GetLastChild();
    return node;
}

// The recursion reaches leaves as well; the itemExpanded handler set up by the view leaves them
// out, so OnExpanded does not fire for them.
void TTreeNode::Expand(bool recurse) {
    setExpanded(true);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    setExpanded(false);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Collapse(true);
}

// Selected means being the view's current item; Qt's own selection flag is not consulted.
bool TTreeNode::Selected() const {
    const QTreeWidget* view = treeWidget();
    return view && view->currentItem() == this;
}

void TTreeNode::SetSelected(bool on) {
    TTreeView* view = TreeView();
    if (!view)
        return;
    // Turning off a node that is not the selected one leaves the selection alone. Both branches go
    // through the view, so OnChanging can refuse them.
    if (on)
        view->SetSelected(this);
    else if (view->Selected() == this)
        view->SetSelected(nullptr);
}

void TTreeNode::MakeVisible() {
    if (QTreeWidget* view = treeWidget())
        view->scrollToItem(this);
}

// The destructor takes the node out of its tree first. Callers must not use the pointer
// afterwards.
void TTreeNode::Delete() {
    delete this;
}

void TTreeNode::DeleteChildren() {
    // takeChildren() detaches all children in one step, so each child's destructor finds no parent
    // or tree to remove itself from.
    qDeleteAll(takeChildren());
}

// Sorts with operator<, this node's children first and then, if asked, each child's own.
void TTreeNode::AlphaSort(bool recurse) {
    sortChildren(0, Qt::AscendingOrder);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->AlphaSort(true);
}

// Null for a node in no tree and for one in a QTreeWidget of another type; callers treat both as
// having no index.
TTreeView* TTreeNode::TreeView() const {
    return dynamic_cast<TTreeView*>(treeWidget());
}

// The order Qt uses when it sorts the items: column 0 whatever column was asked for, ignoring
// case, so "abc" and "ABC" rank equal.
bool TTreeNode::operator<(const QTreeWidgetItem& other) const {
    const QString a = text(0);
    const QString b = other.text(0);
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// ---- TTreeNodes ----

TTreeNode* TTreeNodes::insertAt(TTreeNode* parent, int index, const QString& text, void* data) {
    auto* node = new TTreeNode;
    // Text and data are set before the insertion, so handlers that run because of it see a
    // complete node. After it the tree owns the node.
    node->setText(0, text);
    node->m_data = data;
    if (parent)
        parent->insertChild(index, node);
    else
        m_view->insertTopLevelItem(index, node);
    return node;
}

// The sibling only names the level, not the spot: the new node goes to the start or end of that
// level. Next to any of three siblings, Add() inserts at 3 and AddFirst() at 0. A null sibling
// means the top level.
TTreeNode* TTreeNodes::siblingPosition(TTreeNode* sibling, bool first, void* data, const QString& text) {
    TTreeNode* parent = sibling ? sibling->Parent() : nullptr;
    const int count = parent ? parent->childCount() : m_view->topLevelItemCount();
    return insertAt(parent, first ? 0 : count, text, data);
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
    return siblingPosition(sibling, false, nullptr, text);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const QString& text, void* data) {
    return siblingPosition(sibling, false, data, text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const QString& text) {
    return siblingPosition(sibling, true, nullptr, text);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const QString& text, void* data) {
    return siblingPosition(sibling, true, data, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const QString& text, void* data) {
    return insertAt(parent, parent ? parent->childCount() : m_view->topLevelItemCount(), text, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const QString& text) {
    return insertAt(parent, 0, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const QString& text, void* data) {
    return insertAt(parent, 0, text, data);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const QString& text) {
    return InsertObject(sibling, text, nullptr);
}

// Puts the new node directly before the sibling: if that is at 2, the new node takes 2 and the
// sibling moves to 3. Without a sibling the node is appended to the top level.
TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const QString& text, void* data) {
    if (!sibling)
        return AddObject(nullptr, text, data);
    return insertAt(sibling->Parent(), sibling->Index(), text, data);
}

void TTreeNodes::Delete(TTreeNode* node) {
    delete node;
}

// Deletes the nodes, so node pointers held by callers are dead afterwards.
void TTreeNodes::Clear() {
    m_view->clear();
    invalidate();
}

// Counts the nodes at all levels, including those in collapsed branches.
int TTreeNodes::Count() const {
    ensureIndexed();
    return int(m_flat.size());
}

// An index out of range gives null. Changing the tree inside a loop over Item() shifts the
// positions and costs a full rebuild at the next call.
TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
    ensureIndexed();
    return absoluteIndex >= 0 && absoluteIndex < int(m_flat.size()) ? m_flat[absoluteIndex] : nullptr;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return m_view->topLevelItemCount() > 0 ? static_cast<TTreeNode*>(m_view->topLevelItem(0)) : nullptr;
}

// Calls may be nested: only the outermost pair switches painting off and on. Events still fire in
// between.
void TTreeNodes::BeginUpdate() {
    if (m_updates++ == 0)
        m_view->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    // The test for m_updates > 0 makes a surplus EndUpdate() do nothing instead of driving the
    // count negative.
    if (m_updates > 0 && --m_updates == 0)
        m_view->setUpdatesEnabled(true);
}

// Numbers the nodes and lists them in depth-first order. For A holding A1, followed by B, the
// absolute positions are 0, 1, 2 and the sibling positions 0, 0, 1. The invisible root only starts
// the walk; it is not a TTreeNode and does not enter the list.
void TTreeNodes::ensureIndexed() const {
    if (m_indexed)
        return;
    m_flat.clear();
    // Depth first without recursion: a stack of (parent, next child).
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    stack.emplace_back(m_view->invisibleRootItem(), 0);
    while (!stack.empty()) {
        auto& [parent, next] = stack.back();
        if (next >= parent->childCount()) {
            stack.pop_back();
            continue;
        }
        auto* node = static_cast<TTreeNode*>(parent->child(next));
        node->m_siblingIndex = next;
        node->m_absoluteIndex = int(m_flat.size());
        m_flat.push_back(node);
        // next is a reference into the stack, so it must be advanced before emplace_back() below,
        // which may move the stack's storage.
        ++next;
        if (node->childCount() > 0)
            stack.emplace_back(node, 0);
    }
    m_indexed = true;
}

// ---- drawing ----

namespace {

// The state image sits at the left of the node's cell, centred in height.
QRect stateRect(const QRect& item, int size) {
    // A 16 pixel image in a row 20 high starts 2 pixels down. Painting and StateImageRect() share
    // this, so the reported place matches the drawn one.
    return QRect(item.left(), item.top() + (item.height() - size) / 2, size, size);
}

// Draws a node in layers: state image, then the colours and font chosen by OnCustomDrawItem, then
// Qt's normal item with the node's image added in initStyleOption().
class NodeDelegate : public QStyledItemDelegate {
public:
    explicit NodeDelegate(TTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // With hot tracking off, the hover flag is removed before both the style and
        // OnCustomDrawItem can see it.
        if (!m_view->HotTrack())
            opt.state &= ~QStyle::State_MouseOver;
        TTreeNode* node = m_view->nodeFromIndex(index);
        if (!node) {
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        const QIcon state = stateIcon(node);
        if (!state.isNull()) {
            const QRect box = stateRect(opt.rect, iconSize(opt));
            state.paint(painter, box);
            // right() is the last pixel inside the box, hence the 1; the 2 is the gap. A 16 pixel
            // box at 20 ends at 35, and the rest of the node starts at 38. sizeHint() adds the
            // same 16 + 2.
            opt.rect.setLeft(box.right() + 1 + 2);
        }
        if (m_view->OnCustomDrawItem) {
            TCustomDrawState st;
            st.Selected = node->Selected();
            st.Focused = m_view->hasFocus();
            st.Hot = opt.state & QStyle::State_MouseOver;
            TNodeDraw draw;
            // Starts from the normal font, so a handler that sets no font changes nothing when it
            // is copied back below.
            draw.Font = opt.font;
            detail::fire(m_view->OnCustomDrawItem, node, st, draw);
            if (draw.BrushColor.isValid()) {
                painter->fillRect(opt.rect, draw.BrushColor);
                // Otherwise the style would paint its selection highlight over the colour just
                // filled in.
                opt.state &= ~QStyle::State_Selected;
            }
            if (draw.FontColor.isValid()) {
                opt.palette.setColor(QPalette::Text, draw.FontColor);
                // Selected text is drawn with HighlightedText, so both roles are needed for the
                // colour to apply in either state.
                opt.palette.setColor(QPalette::HighlightedText, draw.FontColor);
            }
            opt.font = draw.Font;
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // Must widen the node by exactly what paint() takes for the state image, or the text would
    // lose that much room.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        TTreeNode* node = m_view->nodeFromIndex(index);
        if (node && !stateIcon(node).isNull())
            size.rwidth() += iconSize(option) + 2;
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        TTreeNode* node = m_view->nodeFromIndex(index);
        if (!node || !m_view->Images())
            return;
        // The selected node shows its SelectedIndex image, the others their ImageIndex.
        const int image = node->Selected() ? node->SelectedIndex() : node->ImageIndex();
        const QIcon icon = m_view->Images()->Icon(image);
        if (!icon.isNull()) {
            // Drawn as it is, not tinted the way Qt marks selected icons.
            const int size = iconSize(*option);
            const QPixmap pixmap = icon.pixmap(size, size);
            QIcon plain(pixmap);
            plain.addPixmap(pixmap, QIcon::Selected);
            option->icon = plain;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(iconSize(*option), iconSize(*option));
        }
    }

private:
    // A null icon means no state image; paint() and sizeHint() then reserve no room for one.
    QIcon stateIcon(const TTreeNode* node) const {
        return m_view->StateImages() ? m_view->StateImages()->Icon(node->StateIndex()) : QIcon();
    }
    // Images are square with the view's icon height. The option's size counts only if the view's
    // icon size has been made invalid, since the constructor sets 16 by 16.
    int iconSize(const QStyleOptionViewItem& option) const {
        const QSize s = m_view->iconSize();
        return s.isValid() ? s.height() : option.decorationSize.height();
    }

    TTreeView* m_view;
};

} // namespace

// ---- TTreeView ----

TTreeView::TTreeView(QWidget* parent) : TItemView(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // Qt then measures one row and uses its height for the rest, so a single node cannot be made
    // taller by its font or image.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new NodeDelegate(this));

    QObject::connect(this, &QTreeWidget::currentItemChanged, events(),
                     [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                         if (m_quiet)
                             return;
                         // Taking the approval also clears it, so one yes from OnChanging covers
                         // one move only.
                         TTreeNode* asked = std::exchange(m_allowed, nullptr);
                         // A move that did not ask first (one the widget made by
                         // itself) asks now, and a refusal puts the node it left
                         // back; a node going away is never put back.
                         if (OnChanging && current && previous && current != asked && m_removing == 0) {
                             bool allow = true;
                             detail::fire(OnChanging, static_cast<TTreeNode*>(current), allow);
                             if (!allow) {
                                 // Putting the old node back changes the current item again;
                                 // m_quiet keeps that from entering this handler and firing
                                 // events.
                                 m_quiet = true;
                                 setCurrentItem(previous);
                                 m_quiet = false;
                                 return;
                             }
                         }
                         // Fires with null when no node is current any more.
                         detail::fire(OnChange, static_cast<TTreeNode*>(current));
                     });
    // A node without children neither expands nor collapses.
    QObject::connect(this, &QTreeWidget::itemExpanded, events(), [this](QTreeWidgetItem* item) {
        if (item->childCount() > 0)
            detail::fire(OnExpanded, static_cast<TTreeNode*>(item));
    });
    QObject::connect(this, &QTreeWidget::itemCollapsed, events(), [this](QTreeWidgetItem* item) {
        if (item->childCount() > 0)
            detail::fire(OnCollapsed, static_cast<TTreeNode*>(item));
    });

    // Any change of the shape of the tree, by our calls or Qt's, drops the index.
    QAbstractItemModel* m = model();
    auto drop = [this] { Items.invalidate(); };
    QObject::connect(m, &QAbstractItemModel::rowsInserted, events(), drop);
    QObject::connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, events(), drop);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, events(), [this] {
        // The index is dropped before the removal and again here, because a handler running in
        // between may have rebuilt it with the rows that were leaving.
        Items.invalidate();
        // Ends what rowsAboutToBeRemoved() began; from here on, moves are put to OnChanging again.
        if (m_removing > 0)
            --m_removing;
    });
    QObject::connect(m, &QAbstractItemModel::rowsMoved, events(), drop);
    QObject::connect(m, &QAbstractItemModel::layoutChanged, events(), drop);
    QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, events(), drop);
    QObject::connect(m, &QAbstractItemModel::modelReset, events(), drop);
}

TTreeNode* TTreeView::nodeFromIndex(const QModelIndex& index) const {
    return static_cast<TTreeNode*>(itemFromIndex(index));
}

TKeptNode::TKeptNode(TTreeNode* node) : m_view(node ? node->TreeView() : nullptr) {
    if (m_view)
        m_index = m_view->indexFromItem(node);
}

// Looks the node up afresh on each call, so callers should test the result for null instead of
// keeping the pointer.
TTreeNode* TKeptNode::Node() const {
    return m_view && m_index.isValid() ? m_view->nodeFromIndex(m_index) : nullptr;
}

void TTreeView::SetHotTrack(bool on) {
    if (on == m_hotTrack)
        return;
    m_hotTrack = on;
    // Without mouse tracking, Qt reports moves only while a button is down, which is too few to
    // follow the pointer.
    setMouseTracking(on);
    viewport()->setAttribute(Qt::WA_Hover, on);
    viewport()->update();
}

TTreeNode* TTreeView::Selected() const {
    return static_cast<TTreeNode*>(currentItem());
}

// Asks OnChanging and notes the approved node, so that the currentItemChanged handler does not ask
// a second time. Without a handler, or for the node already selected, it agrees without noting
// anything. The caller must clear m_allowed if the move may not happen.
bool TTreeView::allowChangeTo(TTreeNode* node) {
    if (!OnChanging || node == Selected())
        return true;
    bool allow = true;
    detail::fire(OnChanging, node, allow);
    if (allow)
        m_allowed = node;
    return allow;
}

// Deselecting is a change like any other: OnChanging is asked with a null node and may refuse it.
void TTreeView::SetSelected(TTreeNode* node) {
    if (node != Selected()) {
        if (!allowChangeTo(node))
            return;
        setCurrentItem(node);
        m_allowed = nullptr;
    }
    // No current node leaves the selection model's row behind: nothing may
    // stay painted as selected.
    if (!node)
        clearSelection();
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
    return static_cast<TTreeNode*>(itemAt(QPoint(x, y)));
}

// Empty when the node is in another tree, has no state image, or has no visible row, as inside a
// collapsed branch.
QRect TTreeView::StateImageRect(const TTreeNode* node) const {
    if (!node || node->treeWidget() != this || !m_stateImages || m_stateImages->Icon(node->StateIndex()).isNull())
        return {};
    const QRect item = visualItemRect(node);
    return item.isValid() ? stateRect(item, iconSize().isValid() ? iconSize().height() : 16) : QRect();
}

void TTreeView::SetImages(const TImageList* images) {
    m_images = images;
    viewport()->update();
}

void TTreeView::SetStateImages(const TImageList* images) {
    m_stateImages = images;
    // State images change the width that sizeHint() returns, so a repaint alone would keep the old
    // layout.
    scheduleDelayedItemsLayout();
}

void TTreeView::FullExpand() {
    setAllExpanded(true);
}

void TTreeView::FullCollapse() {
    setAllExpanded(false);
}

void TTreeView::setAllExpanded(bool on) {
    // expandAll()/collapseAll() are silent; node by node raises the events.
    if (!(on ? OnExpanded : OnCollapsed)) {
        on ? expandAll() : collapseAll();
        return;
    }
    Items.BeginUpdate();
    // Walks the flat list, so nodes inside collapsed branches are included. Count() is read on
    // each pass because a handler may add or remove nodes.
    for (int i = 0; i < Items.Count(); ++i)
        if (Items.Item(i)->childCount() > 0)
            Items.Item(i)->setExpanded(on);
    Items.EndUpdate();
}

// sortItems() sorts all levels; sorting the root's children touches the top level only.
void TTreeView::AlphaSort(bool recurse) {
    if (recurse)
        sortItems(0, Qt::AscendingOrder);
    else
        invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
}

void TTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Qt moves the selection off a removed node but drops it silently when a
    // removed node is an ancestor of the selected one. Select that ancestor
    // quietly first, so the selection moves on to a neighbour with OnChange
    // either way, as the original's tree does.
    // Until the rows are gone, the selection moves off them unasked.
    ++m_removing;
    QModelIndex current = currentIndex();
    QModelIndex removed;
    // Climbs from the current node's parent to find an ancestor among the rows being removed. If
    // rows 1 to 2 of the top level go while a grandchild of row 2 is current, row 2 is found. The
    // current node itself is not tested, as Qt handles that case.
    for (QModelIndex i = current.parent(); i.isValid(); i = i.parent())
        if (i.parent() == parent && i.row() >= start && i.row() <= end)
            removed = i;
    if (removed.isValid()) {
        m_quiet = true;
        setCurrentIndex(removed);
        m_quiet = false;
    }
    // The base class now moves the selection off the leaving rows, and with m_quiet off again that
    // move fires OnChange.
    TItemView::rowsAboutToBeRemoved(parent, start, end);
}

void TTreeView::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // The right button selects only with RightClickSelect, and buttons other than these two do not
    // reach Qt's handling. OnMouseDown below fires in each case.
    bool passOn = e->button() == Qt::LeftButton || (RightClickSelect && e->button() == Qt::RightButton);
    if (passOn && OnChanging) {
        QTreeWidgetItem* target = itemAt(p);
        const QRect r = target ? visualItemRect(target) : QRect();
        // The expander lies in the indentation strip just left of the item: with the item at 40
        // and an indentation of 20, x from 20 to 39. A press there does not select the node, so
        // OnChanging is not asked.
        const bool onExpander = target && target->childCount() > 0 && p.x() < r.left() && p.x() >= r.left() - indentation();
        if (target && !onExpander)
            passOn = allowChangeTo(static_cast<TTreeNode*>(target));
    }
    if (passOn)
        QTreeWidget::mousePressEvent(e);
    // Drops an approval that the press did not use up, so it cannot excuse a later move from being
    // asked.
    m_allowed = nullptr;
    detail::fire(OnMouseDown, e->button(), e->modifiers(), p.x(), p.y());
}

void TTreeView::focusInEvent(QFocusEvent* e) {
    if (currentIndex().isValid()) {
        TItemView::focusInEvent(e);
        return;
    }
    // Qt makes the first node current when an empty selection gets the focus;
    // the original selects nothing until the user does.
    QAbstractScrollArea::focusInEvent(e);
    // TItemView's handler was bypassed, so the repaint and OnEnter have to be done here.
    viewport()->update();
    if (detail::isControlFocusChange(e->reason()))
        detail::fire(OnEnter);
}

QModelIndex TTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTreeWidget::moveCursor(action, modifiers);
    // Returning the current index turns a refused key move into no move. An approval stays in
    // m_allowed for the currentItemChanged handler.
    if (next.isValid() && next != currentIndex() && !allowChangeTo(nodeFromIndex(next)))
        return currentIndex();
    return next;
}

void TTreeView::keyboardSearch(const QString& search) {
    // A typed letter moves the selection as a key does: asked first. The
    // search runs with the selection's signals held and its move undone,
    // then made again only when OnChanging allows it.
    if (!OnChanging) {
        QTreeWidget::keyboardSearch(search);
        return;
    }
    // Remembers the starting node, which may be none, so the trial move can be undone and the
    // result compared with it.
    const QPersistentModelIndex before = currentIndex();
    QModelIndex found;
    {
        const QSignalBlocker quiet(selectionModel());
        QTreeWidget::keyboardSearch(search);
        found = currentIndex();
        if (found != QModelIndex(before)) {
            selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // With no earlier node to return to, the row found by the trial would otherwise be
            // left selected.
            if (!before.isValid())
                selectionModel()->clearSelection();
        }
    }
    // The view heard nothing of the trial and its undoing while the signals were blocked, so it is
    // repainted in full.
    viewport()->update();
    // The real move, made with signals on, so OnChange fires as for any other selection.
    if (found.isValid() && found != QModelIndex(before) && allowChangeTo(nodeFromIndex(found)))
        setCurrentIndex(found);
}

// An invalid index, as from a click on empty space, leaves the selection as it is. Where Qt would
// change the selection in some other way, such as toggling on Ctrl+click, the row is selected
// alone instead.
QItemSelectionModel::SelectionFlags TTreeView::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // The selected node is always the current one: no Ctrl+click deselection.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event) == QItemSelectionModel::NoUpdate
               ? QItemSelectionModel::NoUpdate
               : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

} // namespace plat
