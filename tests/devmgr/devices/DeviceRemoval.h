#pragma once
// The user's removal of a device from the main window, answered Yes: the
// toolbar's "Remove" with its node selected, the tree menu's "Delete" on a
// right click of its node, or its tile's menu.
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/Base_Form.h"
#include "../core/TreeClicks.h"
#include "platform/TreeView.h"
#include "tests/support/ScriptedDialogs.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace devmgrtest {

enum class Removal { Toolbar, TreeMenu, Tile };

inline const char* RemovalName(Removal r) {
    switch (r) {
    case Removal::Toolbar:
        return "Toolbar";
    case Removal::TreeMenu:
        return "TreeMenu";
    case Removal::Tile:
        return "Tile";
    }
    return "";
}

inline const Removal kRemovals[] = {Removal::Toolbar, Removal::TreeMenu, Removal::Tile};

inline void RemoveByUser(TFormMain& form, TREquClass* record, Removal path) {
    testsupport::ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::Yes);
    switch (path) {
    case Removal::Toolbar:
        form.ListTreeView->SetSelected(record->Node);
        QTest::mouseClick(form.ToolButton3, Qt::LeftButton);
        break;
    case Removal::TreeMenu: {
        const QRect r = form.ListTreeView->visualItemRect(record->Node);
        form.ListTreeViewMouseUp(Qt::RightButton, r.center().x(), r.center().y());
        EXPECT_TRUE(form.N5->isEnabled());
        form.PopupMenu1->hide();
        form.N5->trigger();
        break;
    }
    case Removal::Tile:
        record->StateTile->PopupMenu2Popup();
        record->StateTile->MenuItem3->trigger();
        break;
    }
    EXPECT_EQ(boxes.texts(), QStringList{" You sure you want to delete this?"});
}

// While a dialog of a window is open: a removal of its device by one of the
// paths, or (none) a click on another device in the main window's tree.
struct RemovalOrOther {
    const char* name;
    std::optional<Removal> removal;
};

inline const RemovalOrOther kRemovalsOrOther[] = {
    {"Toolbar", Removal::Toolbar}, {"TreeMenu", Removal::TreeMenu}, {"Tile", Removal::Tile}, {"ClickOther", std::nullopt}};

inline std::string RemovalOrOtherName(const ::testing::TestParamInfo<RemovalOrOther>& info) {
    return info.param.name;
}

inline void RemoveOrShowOther(TFormMain& form, TREquClass* record, TREquClass* other, const RemovalOrOther& act) {
    if (act.removal) {
        RemoveByUser(form, record, *act.removal);
        EXPECT_TRUE(record->DeviceForm && record->DeviceForm->RemovalPending());
        return;
    }
    ShowByTreeClick(form.ListTreeView, other->Node);
    EXPECT_TRUE(other->DeviceForm->isVisible());
}

} // namespace devmgrtest
