#pragma once
// A tree whose nodes carry check boxes in their state index: 0 no box,
// 1 unchecked, 2 checked, 3 partly checked. Boxes are drawn by the tree;
// windows colour node texts through OnCustomDrawItem as on any tree.
//
// Setting a state from code (TTreeNode::SetStateIndex) changes that node
// only and fires nothing. A user's click on a box, or the space key on the
// selected node, toggles unchecked and checked; a node without a box never
// changes by the user. Each change the user makes is asked through
// OnStateChanging and reported through OnStateChange.
#include "platform/TreeView.h"

namespace plat {

enum TCheckState { csNoBox = 0, csUnchecked = 1, csChecked = 2, csPartlyChecked = 3 };

class TCheckTree : public TTreeView {
public:
    explicit TCheckTree(QWidget* parent = nullptr);

    // Before a user's change of one node; clear `allow` to keep its state.
    std::function<void(TTreeNode* node, int newState, bool& allow)> OnStateChanging;
    // After a user's change of one node.
    std::function<void(TTreeNode* node)> OnStateChange;

    // Off by default. On, a user's change passes the new state down to every
    // descendant with a box, then up: an ancestor with a box becomes checked
    // when all its children with boxes are, unchecked when none is, partly
    // checked otherwise. Every node that changes goes through the events.
    void SetCascade(bool on) { m_cascade = on; }
    bool Cascade() const { return m_cascade; }

    static bool HasBox(const TTreeNode* node);
    // True when the point (viewport coordinates) is on the node's box.
    bool OnBox(const TTreeNode* node, const QPoint& p) const;
    // What the user's click does to the node: toggles it and the cascade,
    // as the events allow. A node without a box stays as it is.
    void ToggleByUser(TTreeNode* node);
    // A change the program makes the way the user would: asked, reported
    // and cascaded like a click. A node without a box stays as it is.
    void ChangeState(TTreeNode* node, int state);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool changeByUser(TTreeNode* node, int state);
    void cascadeDown(TTreeNode* node, int state);
    // Takes the state its boxed children give it, if it has any.
    void settle(TTreeNode* node);

    TImageList m_boxes;
    bool m_cascade = false;
};

} // namespace plat
