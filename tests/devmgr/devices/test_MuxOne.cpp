// The single-channel multiplexer's window embeds the transport-stream editor.
#include "../core/DatFixture.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/devices/Mux_One.h"
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using devmgrtest::DatFolder;

// Follows one device window through its life: the main form is built with no devices, showing it
// brings in the entry written beforehand, and a click on that device's node builds the window's
// content with the editor inside. The steps depend on each other, since the editor can only be
// examined after the click.
TEST(MuxOneWindow, ShowsTheEditorOnItsAsiPageAndFreesIt) {
    DatFolder dat;
    dat.write(1);
    const QString ip = testsupport::LoopbackAddress::next();
    dat.writeDevices({"Single|" + ip + "|5849|3|2"});

    // Declared after the folder, so an early return from a failed assertion still destroys the
    // form before the folder.
    auto form = std::make_unique<TFormMain>();
    // The hidden editor exists, hidden, before any device window is made.
    ASSERT_NE(form->HiddenTSForm, nullptr);
    EXPECT_TRUE(Glob->Devices.isEmpty());
    EXPECT_TRUE(form->HiddenTSForm->isHidden());
    EXPECT_EQ(form->HiddenTSForm->Text("SDT_Actual"), QString::fromUtf8("SDT当前"));

    form->show();
    plat::processMessages();
    ASSERT_EQ(Glob->Devices.size(), 1);
    // The cast gives null for a form of another class, so the next check also proves which kind of
    // window was made.
    auto* window = dynamic_cast<TFromMux_One*>(Glob->Devices.at(0)->DeviceForm);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(form->HiddenTSForm->isHidden());
    // The editor comes with the window's first show: a click on its device.
    EXPECT_EQ(window->TsClass, nullptr);
    plat::TTreeView* tree = form->ListTreeView;
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Glob->Devices.at(0)->Node).center());
    ASSERT_TRUE(window->ContentBuilt());

    ASSERT_EQ(window->PageControl1->PageCount(), 1);
    EXPECT_EQ(window->PageControl1->tabText(0), QString::fromUtf8("ASI参数"));
    ASSERT_NE(window->TsClass, nullptr);
    // A QPointer turns null when its object is destroyed, which lets the end of the test look at
    // the editor after the window is gone.
    QPointer<TTSForm> editor = window->TsClass->Editor();
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(window->TabSheet1->isAncestorOf(editor));
    EXPECT_EQ(editor->Device, Glob->Devices.at(0)->TreeDate);
    EXPECT_EQ(editor->InputCount, 8);
    EXPECT_EQ(editor->OutputCount, 1);
    EXPECT_FALSE(editor->ScrambleSelect);
    EXPECT_EQ(editor->InputRoot()->Text(), QString::fromUtf8("输入"));
    EXPECT_EQ(editor->InputRoot()->Count(), 8);
    // Channels are numbered inputs first: 0 to 7 are the eight inputs, so the first output is 8.
    EXPECT_EQ(editor->ChannelIndexOf(editor->OutputRoot()->Item(0)), 8);
    // The window's own handlers run behind the editor's two buttons: "读取节目"
    // with no channel chosen does nothing, "搜索节目" asks first, and "No"
    // sends nothing.
    EXPECT_TRUE(bool(editor->ReadButton->OnClick));
    EXPECT_TRUE(bool(editor->SearchButton->OnClick));
    {
        testsupport::ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        editor->ReadButton->Click();
        editor->SearchButton->Click();
        // Exactly one text after both clicks shows that the read button raised no box.
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("搜索节目将会清除复用信息，是否继续？")});
        EXPECT_TRUE(window->CommandQueue.IsEmpty());
        EXPECT_EQ(window->SearchCountdown, -1);
    }

    // "复用节目自动排序" is kept in Hubdesk.Dat.
    EXPECT_FALSE(editor->AutoSort);
    editor->CheckBox1->click();
    EXPECT_TRUE(editor->AutoSort);
    EXPECT_TRUE(Glob->GetOrderByServiceId());
    // The second click switches the stored setting back off.
    editor->CheckBox1->click();
    EXPECT_FALSE(Glob->GetOrderByServiceId());

    // The exchange empties the device's pointer before the delete runs, so no dangling pointer is
    // left for the form's own teardown.
    delete std::exchange(Glob->Devices[0]->DeviceForm, nullptr);
    EXPECT_TRUE(editor.isNull());
    form.reset();
}
