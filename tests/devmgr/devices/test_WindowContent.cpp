// Device windows make their pages, editors and grids when they are first
// shown: a device list of many devices makes only what the list and the
// overview show.
#include "../core/DatFixture.h"
#include "../core/TreeClicks.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/Encoder_4.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/From_JRJ_unit.h"
#include "devmgr/devices/GatewayPorts.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "devmgr/tseditors/TSForm_UnitScm8.h"
#include "devmgr/tseditors/NITForm.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/MaskEdit.h"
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

// A device of the list, named by its window class.
struct Listed {
    int category, model, port;
    const char* cls;
};

// The devices listed in Hubdesk.Dat, each on a loopback address of its own,
// loaded by the main window.
std::unique_ptr<TFormMain> loadDevices(DatFolder& dat, const std::vector<Listed>& devices) {
    dat.write(2);
    QStringList values;
    for (const Listed& d : devices)
        values << QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(d.cls, testsupport::LoopbackAddress::next())
                      .arg(d.port)
                      .arg(d.category)
                      .arg(d.model);
    dat.writeDevices(values);
    auto form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    return form;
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
    std::vector<Listed> listed;
    for (const Row& row : rows)
        listed.push_back({row.category, row.model, row.port, row.cls});
    auto form = loadDevices(dat, listed);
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

// The windows' own show steps: those of every show run again each time the
// settings page shows the window; those of the first show (the time
// difference, the first read) run once.
TEST(DeviceWindowContent, EveryShowRunsTheWindowsShowStepsAndTheFirstShowItsOwn) {
    struct ShowRow {
        int category, model;
        const char* cls;
        // What an earlier show left undone again (null: nothing).
        std::function<void(TBaseForm*)> undo;
        std::function<bool(TBaseForm*)> done;
        // The edit the first show gives the stored time difference (null: none).
        std::function<plat::TEdit*(TBaseForm*)> dateDif;
    };
    const auto scm8 = [](TBaseForm* w) { return static_cast<TFrom_Scm8*>(w); };
    const auto ports = [](TBaseForm* w) -> TGatewayPorts* {
        if (auto* qam = dynamic_cast<TForm_DVB_C8QAM*>(w))
            return qam->Ports.get();
        return static_cast<TFrom_Net_GateWay*>(w)->Ports.get();
    };
    const auto encoder4 = [](TBaseForm* w) { return static_cast<TEncoder_4_Form*>(w); };
    const std::vector<ShowRow> rows = {
        {7, 3, "TFrom_Scm8",
         [&](TBaseForm* w) {
             for (QWidget* b : {static_cast<QWidget*>(scm8(w)->TsClass->Editor()->Button1),
                                static_cast<QWidget*>(scm8(w)->Button7), static_cast<QWidget*>(scm8(w)->Button21)})
                 b->setVisible(true);
         },
         [&](TBaseForm* w) {
             return scm8(w)->TsClass->Editor()->Button1->isHidden() && scm8(w)->Button7->isHidden() &&
                    scm8(w)->Button21->isHidden();
         },
         [&](TBaseForm* w) { return scm8(w)->Edit39; }},
        {4, 1, "TForm_JRJ", nullptr, nullptr, [](TBaseForm* w) { return static_cast<TForm_JRJ*>(w)->Edit5; }},
        {1, 1, "TEncoder_4_Form",
         [&](TBaseForm* w) { encoder4(w)->PageControl1->SetTabVisible(encoder4(w)->TabSheet3, true); },
         [&](TBaseForm* w) { return !encoder4(w)->PageControl1->TabVisible(encoder4(w)->TabSheet3); }, nullptr},
        {7, 1, "TForm_DVB_C8QAM",
         [&](TBaseForm* w) {
             ports(w)->MaskEdit1->setEnabled(true);
             ports(w)->MaskEdit2->setEnabled(true);
         },
         [&](TBaseForm* w) { return !ports(w)->MaskEdit1->isEnabled() && !ports(w)->MaskEdit2->isEnabled(); },
         nullptr},
        {6, 1, "TFrom_Net_GateWay",
         [&](TBaseForm* w) { ports(w)->MaskEdit1->setEnabled(true); },
         [&](TBaseForm* w) { return !ports(w)->MaskEdit1->isEnabled() && !ports(w)->MaskEdit2->isEnabled(); },
         nullptr},
    };
    DatFolder dat;
    std::vector<Listed> listed;
    for (const ShowRow& row : rows)
        listed.push_back({row.category, row.model, 8192, row.cls});
    auto form = loadDevices(dat, listed);
    ASSERT_EQ(Glob->Devices.size(), int(rows.size()));

    const auto showByClick = [&](TREquClass* device) { devmgrtest::ShowByTreeClick(form->ListTreeView, device->Node); };
    for (int i = 0; i < int(rows.size()); ++i) {
        const ShowRow& row = rows[i];
        TREquClass* device = Glob->Devices.at(i);
        TBaseForm* w = device->DeviceForm;
        ASSERT_STREQ(w->metaObject()->className(), row.cls);
        Glob->SetDateDif(5);
        EXPECT_EQ(w->CommandQueue.Count(), 0) << row.cls;
        showByClick(device);
        ASSERT_TRUE(w->isVisible()) << row.cls;
        EXPECT_FALSE(w->FirstShowPending) << row.cls;
        // The first read waits for the link.
        const int firstRead = w->CommandQueue.Count();
        EXPECT_GT(firstRead, 0) << row.cls;
        if (row.done)
            EXPECT_TRUE(row.done(w)) << row.cls;
        if (row.dateDif)
            EXPECT_EQ(row.dateDif(w)->Text(), "5") << row.cls;

        form->ShowOverview();
        ASSERT_FALSE(w->isVisible()) << row.cls;
        if (row.undo)
            row.undo(w);
        Glob->SetDateDif(7);
        showByClick(device);
        ASSERT_TRUE(w->isVisible()) << row.cls;
        if (row.done)
            EXPECT_TRUE(row.done(w)) << row.cls;
        if (row.dateDif)
            EXPECT_EQ(row.dateDif(w)->Text(), "5") << row.cls;
        EXPECT_EQ(w->CommandQueue.Count(), firstRead) << row.cls;
        form->ShowOverview();
    }
    form.reset();
}
