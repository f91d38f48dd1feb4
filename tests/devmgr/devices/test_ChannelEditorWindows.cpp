// The IP-to-QAM unit's and the scrambling multiplexer's windows make their
// channel editors when the user first opens them from the device tree.
#include "../core/DatFixture.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/devmgr/tseditors/InputFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using devmgrtest::DatFolder;

namespace {

// The events are run before returning, so whatever the click sets off, such as a selection or a
// page change, is done when the caller looks.
void clickNode(plat::TTreeView* tree, plat::TTreeNode* node) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    plat::processMessages();
}

// A double click on a device opens the settings page with its window.
void openDevice(plat::TTreeView* tree, plat::TTreeNode* node) {
    // The node is selected by a click of its own first. Its point is worked out again for the
    // double click, since the events run in between may have moved the tree's rows.
    clickNode(tree, node);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    plat::processMessages();
}

// The tab is found by its page and not by a number, so reordering the pages does not break the
// callers. The page must belong to this control: for a foreign one indexOf gives -1 and there is
// no tab to hit.
void clickTab(plat::TPageControl* pages, QWidget* page) {
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages->indexOf(page)).center());
    plat::processMessages();
}

// isVisibleTo asks whether a button would show if the ASI page did, so the answer holds even while
// another page is in front. The texts come in the fixed order of the list below, so a comparison
// checks labels and visibility together.
QStringList shownButtons(const TTSForm* f) {
    QStringList out;
    for (const plat::TButton* b :
         {f->ReadButton, f->ReadAllButton, f->SearchButton, f->SearchAllButton, f->SaveButton, f->SaveAllButton})
        if (b->isVisibleTo(f->ASITab))
            out << b->text();
    return out;
}

// One group per CA set, as switch:system id:EMM PID:fifth value, with the two in the middle as
// four hex digits. A set that is off, with system 0 and EMM PID 0x1E01, reads "0:0000:1E01:0".
QString caSets(const TChannelTsForm* f) {
    QStringList out;
    for (int k = 0; k < 4; ++k)
        out << QString("%1:%2:%3:%4")
                   .arg(f->CaSwitches[k])
                   .arg(f->CaSetSystemId(k), 4, 16, QChar('0'))
                   .arg(f->CaSetEmmPid(k), 4, 16, QChar('0'))
                   .arg(f->CaSets[k][4])
                   .toUpper();
    return out.join(' ');
}

} // namespace

TEST(ChannelEditorWindows, ADoubleClickOnTheDeviceOpensEachWindowWithItsEditor) {
    // Language 1 expects the Chinese texts and 2 the English ones. Everything else checked in the
    // loop must be the same in both.
    struct Case {
        int language;
        QStringList qamButtons, scmButtons;
        QString firstRoot, outputRoot;
    } cases[] = {
        {1,
         {QString::fromUtf8("读取节目"), QString::fromUtf8("全部读取"), QString::fromUtf8("搜索节目"),
          QString::fromUtf8("全部搜索"), QString::fromUtf8("保存"), QString::fromUtf8("全部保存")},
         {QString::fromUtf8("读取节目")},
         QString::fromUtf8("输入: 1---8"),
         QString::fromUtf8("输出")},
        {2,
         {"Reading Program", "Read All", "Search Program", "Search All", "Save", "Save All"},
         {"Reading Program"},
         "Input: 1---8",
         "Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The folder's files are written before the main window is made, because the window's
        // device list comes from them. Devices keeps the order of the lines: index 0 is the
        // IP-to-QAM unit, index 1 the multiplexer.
        DatFolder dat;
        dat.write(c.language);
        dat.writeDevices({"QamUnit|" + testsupport::LoopbackAddress::next() + "|8192|7|2",
                          "ScmUnit|" + testsupport::LoopbackAddress::next() + "|8192|7|3"});
        auto form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        ASSERT_EQ(Glob->Devices.size(), 2);
        // A device of another kind gives null here, and the ASSERTs then end the test before the
        // pointer is used.
        auto* qam = dynamic_cast<TForm_12_IP_QAM*>(Glob->Devices.at(0)->DeviceForm);
        auto* scm = dynamic_cast<TFrom_Scm8*>(Glob->Devices.at(1)->DeviceForm);
        ASSERT_NE(qam, nullptr);
        ASSERT_NE(scm, nullptr);
        // Nothing heavy before a window is first shown.
        EXPECT_EQ(qam->TsClass, nullptr);
        EXPECT_EQ(scm->TsClass, nullptr);

        // Only the opened window makes its editor; the other one still has none until its own turn
        // below.
        openDevice(form->ListTreeView, Glob->Devices.at(0)->Node);
        ASSERT_NE(qam->TsClass, nullptr);
        EXPECT_EQ(scm->TsClass, nullptr);
        // The editor's page is not the first one: the user picks it.
        clickTab(qam->PageControl1, qam->TabSheet3);
        // A QPointer turns null when its object is destroyed, which is how the end of the loop can
        // tell that the editor is gone.
        QPointer<TTSForm12> qamEditor = qam->TsClass->Editor();
        EXPECT_TRUE(qam->ScrollBox3->isAncestorOf(qamEditor));
        EXPECT_TRUE(qamEditor->isVisible());
        EXPECT_EQ(qamEditor->Device, Glob->Devices.at(0)->TreeDate);
        EXPECT_EQ(qamEditor->DeviceNode, Glob->Devices.at(0)->Node);
        EXPECT_EQ(qamEditor->InputCount, 128);
        EXPECT_EQ(qamEditor->OutputCount, 12);
        EXPECT_EQ(qam->InputCount, 128);
        EXPECT_TRUE(qamEditor->ScrambleSelect);
        // 128 inputs in groups of eight make 16 roots, the first of them labelled for inputs 1 to
        // 8.
        EXPECT_EQ(qamEditor->InputRoots().size(), 16u);
        EXPECT_EQ(qamEditor->InputRoot()->Text(), c.firstRoot);
        EXPECT_EQ(qamEditor->OutputRoot()->Text(), c.outputRoot);
        EXPECT_EQ(shownButtons(qamEditor), c.qamButtons);
        EXPECT_FALSE(qamEditor->CheckBox2->isVisibleTo(qamEditor->ASITab));
        EXPECT_FALSE(qamEditor->CheckBox3->isVisibleTo(qamEditor->ASITab));
        EXPECT_EQ(caSets(qamEditor), "0:0000:1E01:0 0:0000:1E02:0 0:0000:1E03:0 0:0000:1E04:0");
        {
            // Nothing selected: the read asks for a channel, "全部读取"
            // starts, and the others wait for it.
            testsupport::ScriptedDialogs boxes;
            for (plat::TButton* b : {qamEditor->ReadButton, qamEditor->ReadAllButton, qamEditor->SearchButton,
                                     qamEditor->SearchAllButton, qamEditor->SaveButton, qamEditor->SaveAllButton}) {
                // The handlers are called directly, so the loop does not depend on which page is
                // in front.
                EXPECT_TRUE(bool(b->OnClick));
                b->OnClick();
            }
            EXPECT_EQ(boxes.count(), 5u);
            EXPECT_GT(qam->OutstandingCount, 0);
        }
        // The user picks an output of the editor: its ASI page.
        clickNode(qamEditor->TSTreeView, qamEditor->ChannelNode(128));
        EXPECT_EQ(qamEditor->GetSelectedChannel(), 128);
        EXPECT_EQ(qamEditor->ActivePage(), qamEditor->ASITab);

        openDevice(form->ListTreeView, Glob->Devices.at(1)->Node);
        ASSERT_NE(scm->TsClass, nullptr);
        clickTab(scm->PageControl1, scm->TabSheet4);
        QPointer<TTSFormScm8> scmEditor = scm->TsClass->Editor();
        EXPECT_TRUE(scm->ScrollBox3->isAncestorOf(scmEditor));
        EXPECT_TRUE(scmEditor->isVisible());
        EXPECT_FALSE(qamEditor->isVisible());
        // Eight inputs fill just one group, so the first root has the same text as in the other
        // window although the counts differ.
        EXPECT_EQ(scmEditor->InputCount, 8);
        EXPECT_EQ(scmEditor->OutputCount, 8);
        EXPECT_TRUE(scmEditor->ScrambleSelect);
        EXPECT_EQ(scmEditor->InputRoot()->Text(), c.firstRoot);
        EXPECT_EQ(shownButtons(scmEditor), c.scmButtons);
        for (plat::TCheckBox* b : {scmEditor->CheckBox2, scmEditor->CheckBox3, scmEditor->CheckBox4})
            EXPECT_FALSE(b->isVisibleTo(scmEditor->ASITab));
        EXPECT_TRUE(scmEditor->CheckBox10->isVisibleTo(scmEditor->ASITab));
        EXPECT_EQ(caSets(scmEditor), "0:0000:1E01:0 0:0000:1E02:0 0:0000:1E03:0 0:0000:1E04:0");
        EXPECT_EQ(scmEditor->InsertTdtFlags, std::vector<bool>(8, false));
        scmEditor->ReadButton->Click();

        // A second show makes nothing anew; the windows free their editors once.
        TTS_Class12* owner = qam->TsClass;
        openDevice(form->ListTreeView, Glob->Devices.at(0)->Node);
        EXPECT_EQ(qam->TsClass, owner);
        // The record's pointer is set to null before the window is deleted, so the main window's
        // own teardown finds nothing to delete again. From here on qam and scm dangle, and only
        // the QPointers may be asked. The main window still stands during the two checks, so it is
        // the device windows that have freed the editors.
        delete std::exchange(Glob->Devices[0]->DeviceForm, nullptr);
        delete std::exchange(Glob->Devices[1]->DeviceForm, nullptr);
        EXPECT_TRUE(qamEditor.isNull());
        EXPECT_TRUE(scmEditor.isNull());
        form.reset();
    }
}

TEST(ChannelEditorWindows, AProgramCopiedInTheOpenedWindowGoesIntoItsOutputsSections) {
    DatFolder dat;
    dat.write(2);
    dat.writeDevices({"QamUnit|" + testsupport::LoopbackAddress::next() + "|8192|7|2"});
    auto form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    auto* qam = dynamic_cast<TForm_12_IP_QAM*>(Glob->Devices.at(0)->DeviceForm);
    ASSERT_NE(qam, nullptr);
    openDevice(form->ListTreeView, Glob->Devices.at(0)->Node);
    clickTab(qam->PageControl1, qam->TabSheet3);
    TTSForm12* f = qam->TsClass->Editor();
    // Input 3's tables as a read leaves them.
    fixtures::InputFixture input;
    // Channel index 2 is input 3. The tables go into the editor's data first and ShowChannelTables
    // then builds the nodes; without it there would be no "PMT" node to take the program from.
    input.fill(*f, 2);
    qam->TsClass->ShowChannelTables(2);
    plat::TTreeNode* program = f->ChildByText(f->ChannelNode(2), "PMT")->Item(0);
    clickNode(f->TSTreeView, program);
    // The popup handler is called directly with the node's point, after the click has selected
    // that node, and the menu's actions are read afterwards.
    f->PopupMenu1Popup(fixtures::NodePoint(f->TSTreeView, program));
    // One action for each of the 12 outputs. The one at index 1 is the second output, channel 128
    // + 1 = 129, whose sections are built below.
    ASSERT_EQ(f->PopupMenu1->actions().size(), 12);
    f->PopupMenu1->actions().at(1)->trigger();
    QString pat;
    QStringList pmts;
    ASSERT_TRUE(f->BuildPatSection(129, pat));
    ASSERT_TRUE(f->BuildPmtSections(129, pmts));
    // The section comes as hex text holding transport packets. It is turned into bytes, and the
    // sections on PID 0, the PAT's, are put together from them.
    const QByteArray bytes = QByteArray::fromHex(pat.toLatin1());
    const auto decoded =
        fixtures::DecodePat(fixtures::SectionsFromPackets(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tsId, 2);
    // Program number 0 is the entry for the network PID, 0x10. The copied program is 101 with its
    // PMT on PID 0x100, and as the only real program it gives the single PMT section expected
    // next.
    EXPECT_EQ(decoded->programs, (std::vector<std::pair<int, int>>{{0, 0x10}, {101, 0x100}}));
    EXPECT_EQ(pmts.size(), 1);
    delete std::exchange(Glob->Devices[0]->DeviceForm, nullptr);
    form.reset();
}

// The service list of an output's NIT, in both windows: a right click on
// each of its lines, and beside them, opens no menu and changes nothing.
TEST(ChannelEditorWindows, ARightClickOnTheServiceListOpensNoMenu) {
    DatFolder dat;
    dat.write(2);
    dat.writeDevices({"QamUnit|" + testsupport::LoopbackAddress::next() + "|8192|7|2",
                      "ScmUnit|" + testsupport::LoopbackAddress::next() + "|8192|7|3"});
    auto form = std::make_unique<TFormMain>();
    form->show();
    plat::processMessages();
    auto* qam = dynamic_cast<TForm_12_IP_QAM*>(Glob->Devices.at(0)->DeviceForm);
    auto* scm = dynamic_cast<TFrom_Scm8*>(Glob->Devices.at(1)->DeviceForm);
    ASSERT_NE(qam, nullptr);
    ASSERT_NE(scm, nullptr);
    // Items are found by object name, so the lookup does not hang on the language. It returns at
    // the first match, and the failure line is reached only when no action has that name.
    auto menu = [](TTSForm* f, plat::TTreeNode* node, const QString& item) {
        clickNode(f->TSTreeView, node);
        f->PopupMenu1Popup(fixtures::NodePoint(f->TSTreeView, node));
        for (QAction* a : f->PopupMenu1->actions())
            if (a->objectName() == item)
                return a->trigger();
        ADD_FAILURE() << "no item " << item.toStdString();
    };
    // The context menu event is sent by hand, as QTest's mouse events on a widget do not produce
    // one. An opened popup is closed so that the next point starts without it; the pointer
    // returned is only good for a comparison with null.
    auto rightClick = [](QWidget* viewport, const QPoint& at) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &click);
        plat::processMessages();
        QWidget* popup = QApplication::activePopupWidget();
        if (popup)
            popup->close();
        return popup;
    };
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "IP-to-QAM unit" : "scrambling multiplexer");
        openDevice(form->ListTreeView, Glob->Devices.at(k)->Node);
        // Both editors are handled through their common base, so the steps below are the same for
        // the two windows.
        TTSForm* f = nullptr;
        if (k == 0) {
            clickTab(qam->PageControl1, qam->TabSheet3);
            f = qam->TsClass->Editor();
        } else {
            clickTab(scm->PageControl1, scm->TabSheet4);
            f = scm->TsClass->Editor();
        }
        // Made after the window was opened, so the check at the end covers the building of the NIT
        // and the right clicks only.
        testsupport::ScriptedDialogs dialogs;
        // Output 1's NIT, a transport stream and its service list of two.
        plat::TTreeNode* nitTable = f->ChildByText(f->ChannelNode(f->InputCount), f->Text("NIT_ACTUAL"));
        ASSERT_NE(nitTable, nullptr);
        menu(f, nitTable, "MenuAddNit");
        // The steps depend on each other: the new NIT's second child is the loop that takes the
        // transport stream, and the stream's node then takes the service list.
        plat::TTreeNode* loop = nitTable->Item(0)->Item(1);
        menu(f, loop, "MenuAddTs");
        menu(f, loop->Item(0), "MenuServiceList");
        plat::TTreeNode* descriptorNode = loop->Item(0)->Item(0);
        clickNode(f->TSTreeView, descriptorNode);
        ASSERT_EQ(f->ActivePage(), (QWidget*)f->service_list_descriptor);
        for (const char* id : {"1", "2"}) {
            fixtures::TypeInto(f->Edit43, id);
            f->Button4->click();
        }
        ASSERT_EQ(f->ServiceList->Items.Count(), 2);
        const TDescriptorInfo* d = f->NitActual[f->InputCount][0]->transport_streams->descriptors;
        // This constructor copies the bytes, so a later change to the descriptor's payload shows
        // up against it.
        const QByteArray payload(reinterpret_cast<const char*>(d->payload), d->descriptor_length);
        // Three bytes for each service, a 16-bit id and an 8-bit type: 0001 01 and 0002 01, six
        // bytes in all.
        ASSERT_EQ(payload.toHex(), "000101000201");

        std::vector<QPoint> points;
        for (plat::TTreeNode* line = f->ServiceList->Items.GetFirstNode(); line; line = line->getNextSibling())
            points.push_back(fixtures::NodePoint(f->ServiceList, line));
        // Near the bottom edge, below the two lines, where the list is empty. With the lines' own
        // points that makes three clicks.
        points.push_back(QPoint(5, f->ServiceList->viewport()->height() - 5));
        for (const QPoint& at : points) {
            SCOPED_TRACE(at.y());
            EXPECT_EQ(rightClick(f->ServiceList->viewport(), at), nullptr);
            EXPECT_FALSE(f->PopupMenu1->isVisible());
            // The tree's selection and the page must stay too, since a menu handler acting on the
            // click could move them without opening anything.
            EXPECT_EQ(f->TSTreeView->Selected(), descriptorNode);
            EXPECT_EQ(f->ActivePage(), (QWidget*)f->service_list_descriptor);
            EXPECT_EQ(f->ServiceList->Items.Count(), 2);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d->payload), d->descriptor_length), payload);
        }
        EXPECT_TRUE(dialogs.texts().isEmpty());
    }
    delete std::exchange(Glob->Devices[0]->DeviceForm, nullptr);
    delete std::exchange(Glob->Devices[1]->DeviceForm, nullptr);
    form.reset();
}
