// Device windows make their pages, editors and grids when they are first
// shown: a device list of many devices makes only what the list and the
// overview show.
#include "../core/DatFixture.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/tseditors/NITForm.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/StringGrid.h"
#include "platform/TreeView.h"
#include "tests/support/LoopbackAddress.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using devmgrtest::DatFolder;

namespace {

struct Row {
    int category, model, port;
    const char* cls;
    // The window's heavy part, once made.
    std::function<QWidget*(TBaseForm*)> heavy;
};

template <class T>
std::function<QWidget*(TBaseForm*)> childOf() {
    // By dynamic type: not every window class declares its own meta-object.
    return [](TBaseForm* w) -> QWidget* {
        for (QWidget* child : w->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<T*>(child))
                return found;
        return nullptr;
    };
}

} // namespace

TEST(DeviceWindowContent, TreeClickOnALoadedDeviceBuildsItsContentThenAndNotBefore) {
    const std::vector<Row> rows = {
        {5, 1, 8192, "TFormQAM_One", childOf<TForm_NIT>()},
        {5, 5, 8192, "TForm4QAM", childOf<TForm_NIT>()},
        {5, 6, 8192, "TFromDVB_T", childOf<TForm_NIT>()},
        {7, 1, 8192, "TForm_DVB_C8QAM", childOf<TForm_NIT>()},
        {3, 2, 5849, "TFromMux_One", childOf<TTSForm>()},
        {3, 3, 8192, "TForm_Multi_Fun_MuL", childOf<plat::TStringGrid>()},
    };
    DatFolder dat;
    dat.write(2);
    QStringList values;
    for (const Row& row : rows)
        values << QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(row.cls, testsupport::LoopbackAddress::next())
                      .arg(row.port)
                      .arg(row.category)
                      .arg(row.model);
    dat.writeDevices(values);
    auto form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    ASSERT_EQ(Glob->Devices.size(), int(rows.size()));

    // Loaded: each device has its node, tile and window, the window no pages.
    for (int i = 0; i < int(rows.size()); ++i) {
        TREquClass* device = Glob->Devices.at(i);
        TBaseForm* w = device->DeviceForm;
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), rows[i].cls);
        EXPECT_FALSE(w->ContentBuilt()) << rows[i].cls;
        EXPECT_EQ(childOf<plat::TPageControl>()(w), nullptr) << rows[i].cls;
        EXPECT_EQ(rows[i].heavy(w), nullptr) << rows[i].cls;
        ASSERT_NE(device->StateTile, nullptr);
        EXPECT_TRUE(device->StateTile->isVisibleTo(Glob->CategoryPanels[rows[i].category - 1]));
        EXPECT_EQ(device->Node->Text(), rows[i].cls);
    }

    // Each click makes the clicked window's content, once; the windows not
    // clicked yet stay empty.
    plat::TTreeView* tree = form->ListTreeView;
    for (int i = 0; i < int(rows.size()); ++i) {
        TREquClass* device = Glob->Devices.at(i);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(device->Node).center());
        ASSERT_EQ(tree->Selected(), device->Node) << rows[i].cls;
        TBaseForm* w = device->DeviceForm;
        EXPECT_TRUE(w->ContentBuilt()) << rows[i].cls;
        EXPECT_NE(childOf<plat::TPageControl>()(w), nullptr) << rows[i].cls;
        QWidget* heavy = rows[i].heavy(w);
        EXPECT_NE(heavy, nullptr) << rows[i].cls;
        for (int j = i + 1; j < int(rows.size()); ++j)
            EXPECT_FALSE(Glob->Devices.at(j)->DeviceForm->ContentBuilt()) << rows[j].cls;
        // The settings page shows the window with what it made.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(device->Node).center());
        EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
        EXPECT_TRUE(w->isVisible()) << rows[i].cls;
        EXPECT_EQ(rows[i].heavy(w), heavy) << rows[i].cls;
        form->ShowOverview();
    }
    form.reset();
}
