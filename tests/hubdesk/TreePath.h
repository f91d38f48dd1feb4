#pragma once
#include "platform/TreeView.h"

#include <QStringList>

namespace hubdesktest {

// The node at the end of a path of texts below the tree's top node; null when none.
inline plat::TTreeNode* pathNode(const plat::TTreeView* tree, const QStringList& path) {
    plat::TTreeNode* n = tree->Items.GetFirstNode();
    for (const QString& text : path) {
        plat::TTreeNode* next = nullptr;
        for (int i = 0; n && i < n->Count() && !next; ++i)
            if (n->Item(i)->Text() == text)
                next = n->Item(i);
        n = next;
    }
    return n;
}

} // namespace hubdesktest
