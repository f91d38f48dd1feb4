#pragma once
// A single-channel multiplexer read from its fake: the keys and both trees
// as "Read" leaves them, the window on screen.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/ReadFixtures.h"
#include "tests/hubdesk/TreePath.h"
#include "tests/devmgr/devices/TreeRightClick.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>

namespace singlemuxtest {

using hubdesktest::pathNode;

// The device read from the fake: its keys and both trees as a Read leaves
// them; the window shown, the page's "Output" tab chosen by the user.
class ReadDeviceFixture : public SingleMuxFixture {
protected:
    SingleMux& sm() const { return frm->parts.singleMux(); }
    // The map word of the running image the fake serves.
    static constexpr uint32_t kMapWord = (2u << 30) | (0x101u << 13) | 0x1001u;
    void SetUp() override {
        SingleMuxFixture::SetUp();
        for (int c = 0; c < 8; ++c)
            device.setCapture(uint8_t(c), readtest::inputCapture(c));
        device.setCapture(0x30, readtest::settingsImage(kMapWord));
        frm->window.resize(1024, 768);
        frm->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
        QCoreApplication::processEvents(); // the first show's pass
        // The user picks the device, then "Read" on the input root.
        clickNode("S");
        ASSERT_EQ(frm->tree.DeviceTypeCode, DeviceKind::SingleMux);
        readSelected();
        ASSERT_EQ(value("S", "o_i_td"), "0,1,8,7,");
    }
    // "Read" on the input root of the selected device, without a message.
    void readSelected() {
        clickTab(0);
        clickPath(sm().TreeView5, {});
        testsupport::ScriptedDialogs boxes;
        ASSERT_TRUE(sm().Read1->isVisible() && sm().Read1->isEnabled());
        sm().Read1->trigger();
        ASSERT_EQ(boxes.count(), 0u);
    }
    // The user right-clicks the output node and picks the item.
    void command(const QStringList& path, QAction* SingleMux::*item) {
        sm().TreeView6->FullExpand();
        clickPath(sm().TreeView6, path);
        QAction* a = sm().*item;
        ASSERT_TRUE(a->isVisible()) << a->objectName().toStdString();
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    // A tab of the page, as the user clicks it.
    void clickTab(int index) {
        QTabBar* bar = sm().PageControl6->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // The output grid's editor row with that caption (a category may share
    // it); null when none.
    plat::TGridRow* outputRow(const QString& caption) const {
        for (plat::TGridRow* r : sm().cxVerticalGrid2->Rows())
            if (!r->IsCategory() && r->Caption() == caption)
                return r;
        return nullptr;
    }
    // The user opens a row's editor with F2, types the text over the old
    // one and presses Enter; or opens a list row and clicks an item.
    void typeInto(const QString& caption, const QString& text) {
        QWidget* editor = openOutputEditor(caption);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            const QModelIndex index = view->model()->index(combo->findText(text), 0);
            ASSERT_TRUE(index.isValid()) << text.toStdString();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        } else {
            auto* edit = qobject_cast<QLineEdit*>(editor);
            ASSERT_NE(edit, nullptr) << caption.toStdString();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget* openOutputEditor(const QString& caption) {
        plat::TVerticalGrid* grid = sm().cxVerticalGrid2;
        plat::TGridRow* row = outputRow(caption);
        if (!row)
            return nullptr;
        grid->setFocus();
        grid->setCurrentItem(row, 1);
        QTest::keyClick(grid, Qt::Key_F2);
        return grid->indexWidget(grid->currentIndex());
    }
    // A node of the tree clicked as the user does.
    void clickPath(plat::TTreeView* tree, const QStringList& path) {
        plat::TTreeNode* n = pathNode(tree, path);
        ASSERT_NE(n, nullptr) << path.join('/').toStdString();
        tree->scrollToItem(n);
        const QRect r = tree->visualItemRect(n);
        ASSERT_TRUE(r.isValid()) << path.join('/').toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Then a right click on it: the items of the popup it opens (a disabled
    // one followed by "-"), none when none opens.
    QStringList rightClickPath(plat::TTreeView* tree, const QStringList& path) {
        plat::TTreeNode* n = pathNode(tree, path);
        return n ? devmgrtest::RightClickNode(tree, n, true) : QStringList{"(no node)"};
    }
};

} // namespace singlemuxtest
