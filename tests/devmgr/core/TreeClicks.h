#pragma once
// The user's way to a device window: a click and a double click on the
// device's node in the main window's tree.
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QTest>

namespace devmgrtest {

inline void ShowByTreeClick(plat::TTreeView* tree, plat::TTreeNode* node) {
    node->MakeVisible();
    plat::processMessages();
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    plat::processMessages();
}

} // namespace devmgrtest
