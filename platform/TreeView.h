#pragma once
// Tree view with nodes the way the windows' code walks them: text, a data
// pointer, image indexes, level, index among siblings, absolute index in the
// whole tree, and the selection events of the original toolkit.
#include "platform/Controls.h"

#include <QColor>
#include <QFont>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <vector>

namespace plat {

class TTreeView;

class TTreeNode : public QTreeWidgetItem {
public:
    TTreeNode();
    ~TTreeNode() override;

    QString Text() const { return text(0); }
    void SetText(const QString& text) { setText(0, text); }
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }

    // -1 shows no image. SelectedIndex is shown while the node is selected.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    int StateIndex() const { return m_stateIndex; }
    void SetStateIndex(int index);

    // 0 for a root.
    int Level() const;
    // Position among its siblings.
    int Index() const;
    // Position in the whole tree, depth first, collapsed nodes included.
    int AbsoluteIndex() const;

    TTreeNode* Parent() const;
    int Count() const { return childCount(); }
    bool HasChildren() const { return childCount() > 0; }
    // Null when out of range.
    TTreeNode* Item(int index) const;
    TTreeNode* getFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* getNextSibling() const;
    TTreeNode* getPrevSibling() const;
    // Next and previous node in absolute order.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;

    // A node without children stays as it is.
    bool Expanded() const { return isExpanded(); }
    void SetExpanded(bool on) {
        if (childCount() > 0)
            setExpanded(on);
    }
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool on);
    void MakeVisible();

    void Delete();
    void DeleteChildren();
    void AlphaSort(bool recurse = false);

    TTreeView* TreeView() const;

    bool operator<(const QTreeWidgetItem& other) const override;

private:
    friend class TTreeNodes;
    void repaint();

    void* m_data = nullptr;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    int m_stateIndex = -1;
    // Filled by TTreeNodes when it indexes the tree.
    int m_absoluteIndex = -1;
    int m_siblingIndex = -1;
};

// The nodes of one tree. Absolute indexes come from an index of the whole
// tree built on first use after a change, so walking every node by index
// costs one pass, not one pass per node.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* view) : m_view(view) {}

    // Add: as the last sibling of `sibling` (the last root when null).
    TTreeNode* Add(TTreeNode* sibling, const QString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const QString& text, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const QString& text);
    TTreeNode* AddObjectFirst(TTreeNode* sibling, const QString& text, void* data);
    // AddChild: as the last child of `parent` (a root when null).
    TTreeNode* AddChild(TTreeNode* parent, const QString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const QString& text, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const QString& text);
    TTreeNode* AddChildObjectFirst(TTreeNode* parent, const QString& text, void* data);
    // Insert: just before `sibling` (the last root when null).
    TTreeNode* Insert(TTreeNode* sibling, const QString& text);
    TTreeNode* InsertObject(TTreeNode* sibling, const QString& text, void* data);

    void Delete(TTreeNode* node);
    void Clear();

    int Count() const;
    // By absolute index; null when out of range.
    TTreeNode* Item(int absoluteIndex) const;
    TTreeNode* operator[](int absoluteIndex) const { return Item(absoluteIndex); }
    TTreeNode* GetFirstNode() const;

    void BeginUpdate();
    void EndUpdate();

    // Every node in absolute order: for (TTreeNode* n : tree->Items).
    class iterator {
    public:
        iterator(const TTreeNodes* nodes, int index) : m_nodes(nodes), m_index(index) {}
        TTreeNode* operator*() const { return m_nodes->Item(m_index); }
        iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator!=(const iterator&) const { return m_index < m_nodes->Count(); }

    private:
        const TTreeNodes* m_nodes;
        int m_index;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, 0}; }

private:
    friend class TTreeNode;
    friend class TTreeView;
    TTreeNode* insertAt(TTreeNode* parent, int index, const QString& text, void* data);
    TTreeNode* siblingPosition(TTreeNode* sibling, bool first, void* data, const QString& text);
    void invalidate() { m_indexed = false; }
    void ensureIndexed() const;

    TTreeView* m_view;
    mutable std::vector<TTreeNode*> m_flat;
    mutable bool m_indexed = false;
    int m_updates = 0;
};

struct TCustomDrawState {
    bool Selected = false;
    bool Focused = false;
    bool Hot = false; // under the mouse
};

// What a custom-draw handler may change for one node. Invalid colours keep
// the normal look; a background colour replaces the selection highlight.
struct TNodeDraw {
    QFont Font;
    QColor FontColor;
    QColor BrushColor;
};

class TTreeView : public TItemView {
public:
    explicit TTreeView(QWidget* parent = nullptr);

    TTreeNodes Items{this};

    // The selection moved: by the user, by SetSelected, or because the
    // selected node was deleted (null when nothing is selected any more).
    std::function<void(TTreeNode* node)> OnChange;
    // Asked before the user or SetSelected moves the selection to `node`
    // (a click, a key, a typed letter); a move the widget makes unasked asks
    // after it, and a refusal puts the node it left back.
    std::function<void(TTreeNode* node, bool& allowChange)> OnChanging;
    std::function<void(TTreeNode* node)> OnExpanded;
    std::function<void(TTreeNode* node)> OnCollapsed;
    std::function<void(TTreeNode* node, const TCustomDrawState& state, TNodeDraw& draw)> OnCustomDrawItem;

    TTreeNode* Selected() const;
    // Null: no node selected, and none painted as selected.
    void SetSelected(TTreeNode* node);
    TTreeNode* GetNodeAt(int x, int y) const;
    // Where the node's state image is drawn, in viewport coordinates; empty
    // when it shows none.
    QRect StateImageRect(const TTreeNode* node) const;

    // Not owned.
    void SetImages(const TImageList* images);
    const TImageList* Images() const { return m_images; }
    void SetStateImages(const TImageList* images);
    const TImageList* StateImages() const { return m_stateImages; }

    // Hot tracking: the node under the mouse is highlighted as the mouse
    // moves. Off at first.
    void SetHotTrack(bool on);
    bool HotTrack() const { return m_hotTrack; }
    // A press of the right button selects the node under it as the left
    // one does. Off at first: only the left button moves the selection.
    bool RightClickSelect = false;

    void FullExpand();
    void FullCollapse();
    // By text without regard to case; siblings that compare equal keep their order.
    void AlphaSort(bool recurse = true);

    TTreeNode* nodeFromIndex(const QModelIndex& index) const;

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyboardSearch(const QString& search) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    bool allowChangeTo(TTreeNode* node);
    void setAllExpanded(bool on);

    const TImageList* m_images = nullptr;
    const TImageList* m_stateImages = nullptr;
    bool m_quiet = false;
    bool m_hotTrack = false;
    // The node OnChanging last allowed, until the move to it is made.
    TTreeNode* m_allowed = nullptr;
    int m_removing = 0;
};

// A node a handler holds while the window's events run (a box, a pass of
// pending messages): Node() gives it back only while it still exists. A
// node deleted alone, with an ancestor or by a cleared tree reads as null,
// never as whatever was made in its place.
class TKeptNode {
public:
    TKeptNode() = default;
    explicit TKeptNode(TTreeNode* node);
    TTreeNode* Node() const;

private:
    QPointer<TTreeView> m_view;
    QPersistentModelIndex m_index;
};

} // namespace plat
