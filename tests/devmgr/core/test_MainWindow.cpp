/*
 * Drives the main window as a user would and compares the tree, the tiles, the log and the saved
 * device list. A test first writes the settings file and the device list through `dat`, then makes
 * the TFormMain, which sets up the global Glob and loads the devices in batches when it is shown.
 * From then on the test acts on tree nodes, buttons or Glob and reads the result from the window
 * or from the file. Glob and FormMain are globals of one window, so a window must be gone before
 * the next is made.
 */
#include "DatFixture.h"
#include "RecordingWindow.h"
#include "TreeClicks.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/HoverPanel.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/ProgressBarForm.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/TcpClient.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using devmgrtest::DatFolder;

namespace {

// An entry is name, address, port, category and model. The devices get the ids 1 to 5 in this
// order, one more than their index. Between them they cover the different sets of buttons, and
// "Single" is the one UDP device.
const QStringList fiveDevices = {
    "Enc|127.61.0.1|8192|1|4",      "Demux|127.61.0.2|8192|2|3", "Single|127.61.0.3|5849|3|2",
    "Scr|127.61.0.4|8192|4|2", "Dvbc|127.61.0.5|8192|7|1",
};

// `form` is declared after `dat` and reset in TearDown, so the window, which can still use the
// settings file while it closes, goes before the folder does.
class MainWindowTest : public ::testing::Test {
protected:
    DatFolder dat;
    std::unique_ptr<TFormMain> form;

    // The window made and shown with every saved device loaded (the load
    // runs in time slices, so one pass of the event loop may not finish it).
    void start() {
        // The new window is made before the assignment drops an old one. A test that starts twice
        // has to reset `form` in between, or two windows would share the globals.
        form = std::make_unique<TFormMain>();
        form->show();
        plat::processMessages();
        // The ASSERT leaves just this helper; a load that never ends is reported here, but the
        // test body still goes on.
        ASSERT_TRUE(plat::pumpUntil([] { return !Glob->Loading(); }, 120000));
    }
    void TearDown() override { form.reset(); }

    // Takes the index in the list, counted from 0, while a device id counts from 1. After a
    // removal the two drift further apart.
    TREquClass* device(int i) const { return Glob->Devices.at(i); }
    // Eight load batches of devices saved, the window made and shown: the
    // first batch is in, the others still to come. Returns the saved list.
    QStringList showLongList() {
        dat.write(2);
        QStringList values;
        for (int i = 0; i < 8 * TGlobClass::LoadBatch; ++i)
            values << QStringLiteral("Dev%1|127.61.%2.%3|8192|5|%4").arg(i).arg(2 + i / 200).arg(i % 200 + 1).arg(i % 2 ? 2 : 1);
        dat.writeDevices(values);
        form = std::make_unique<TFormMain>();
        // No event loop pass follows the show, which leaves the later batches waiting when this
        // returns.
        form->show();
        return values;
    }
    QStringList logLines() const { return form->Memo1->Lines.ToStringList(); }

    // Level, text and data number of every node, depth first.
    QStringList treeDump() const {
        QStringList out;
        for (plat::TTreeNode* node : form->ListTreeView->Items) {
            // A node's data means two things. On levels 0 and 1 it is a plain number stored in the
            // pointer, and on level 2 it points to the device's TtreeDate. Following it on the
            // upper levels would read a wild address.
            const QString data = node->Level() < 2 ? QString::number(qintptr(node->Data()))
                                                   : QString::number(static_cast<TtreeDate*>(node->Data())->DeviceId);
            out << QStringLiteral("%1 %2 %3").arg(node->Level()).arg(node->Text(), data);
        }
        return out;
    }

    // Compares the number kept in the node and not its position, since hidden categories leave
    // gaps. Gives null for a category that is not in the tree.
    plat::TTreeNode* categoryNode(int category) const {
        for (plat::TTreeNode* node : form->ListTreeView->Items)
            if (node->Level() == 0 && qintptr(node->Data()) == category)
                return node;
        return nullptr;
    }
};

TEST_F(MainWindowTest, TreeHoldsEnabledCategoriesAndModelsWithTheirNumbersAndDevicesWithTheirData) {
    // English (Lag 2); "Demodulator" hidden, Encoder model 2 disabled: the
    // numbers behind them stay taken.
    dat.write(2, devmgrtest::sevenCategories(), {{1, 2}}, {"Demodulator"});
    // The encoder devices are the first and third entries, so ids follow the order of the list and
    // not the order of the tree.
    dat.writeDevices({"Enc|127.61.0.1|8192|1|4", "Mod|127.61.0.2|8192|5|1", "Enc2|127.61.0.3|8192|1|4"});
    start();

    // Model 2 is missing and the next model still has the number 3. Numbering the nodes by
    // position would attach saved devices to the wrong model.
    const QStringList dump = treeDump();
    EXPECT_EQ(dump.mid(0, 7), (QStringList{"0 Encoder 1", "1 Encoder model 1 1", "1 Encoder model 3 3",
                                          "1 Encoder model 4 4", "2 Enc 1", "2 Enc2 3", "1 Encoder model 5 5"}));
    EXPECT_TRUE(dump.contains("0 Multiplexer 3"));
    EXPECT_FALSE(dump.contains("0 Demodulator 2"));
    EXPECT_TRUE(dump.contains("0 All-in-one Platform 7"));
    const int mod = dump.indexOf("1 Modulator model 1 1");
    // `mod` is -1 when the node is missing, so the test must stop before it looks at the line
    // behind it.
    ASSERT_GE(mod, 0);
    EXPECT_EQ(dump.at(mod + 1), "2 Mod 2");

    // Category values keep every category, shown or not.
    EXPECT_EQ(Glob->TreeCategories.at(1), "Demodulator=0");
    ASSERT_EQ(Glob->Devices.size(), 3);
    const TtreeDate* data = device(1)->TreeDate;
    EXPECT_EQ(data->Name(), "Mod");
    EXPECT_EQ(data->IP(), "127.61.0.2");
    EXPECT_EQ(data->Port, 8192);
    EXPECT_EQ(data->Category, 5);
    EXPECT_EQ(data->Model, 1);
    EXPECT_EQ(data->DeviceId, 2);
    EXPECT_FALSE(data->Selected);
    // The image tells the kind and state of a node: 0 for a device without a link, 2 for a
    // category, 6 for a model.
    EXPECT_EQ(device(1)->Node->ImageIndex(), 0);
    EXPECT_EQ(categoryNode(1)->ImageIndex(), 2);
    EXPECT_EQ(categoryNode(1)->Item(0)->ImageIndex(), 6);
    EXPECT_TRUE(categoryNode(1)->Expanded());
    EXPECT_EQ(Glob->GetTypeText(5, 1), "Modulator---Modulator model 1");
    EXPECT_EQ(Glob->GetModelName(*data), "Modulator model 1");
}

TEST_F(MainWindowTest, ChineseTreeAndTextsComeFromTheCnSections) {
    // Language 1 selects the Chinese texts for the tree, the window title and the tool bar
    // together.
    dat.write(1);
    start();
    EXPECT_EQ(categoryNode(3)->Text(), QString::fromUtf8("复用器"));
    EXPECT_EQ(categoryNode(3)->Item(1)->Text(), QString::fromUtf8("复用器型号2"));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("网络管理软件"));
    EXPECT_EQ(form->ToolButton2->text(), QString::fromUtf8("添加设备"));
    // Category 9 does not exist, and category 3 has no model 4; either one alone makes the whole
    // text "unknown".
    EXPECT_EQ(Glob->GetTypeText(9, 1), QString::fromUtf8("未知"));
    EXPECT_EQ(Glob->GetTypeText(3, 4), QString::fromUtf8("未知"));
    EXPECT_EQ(Glob->GetTypeText(4, 2), QString::fromUtf8("加扰机---加扰机型号2"));
}

TEST_F(MainWindowTest, AnyLanguageOtherThanOneIsEnglish) {
    // The window is made but not shown: its constructor alone builds the tree and the texts. It is
    // a local, so it is gone before the folder of its round and before the next window.
    for (const int lag : {0, 2, 3}) {
        DatFolder folder;
        folder.write(lag);
        TFormMain main;
        EXPECT_EQ(main.windowTitle(), " Network Management Software") << lag;
        EXPECT_EQ(main.ListTreeView->Items.GetFirstNode()->Text(), "Encoder") << lag;
        EXPECT_EQ(Glob->GetTypeText(9, 1), "UnKnow ") << lag;
    }
}

TEST_F(MainWindowTest, StandardButtonsNamesAndModelsAreShownWholeInEitherLanguage) {
    struct Row {
        int lag;
        QStringList buttons; // OK, Yes, No of a message box
    };
    const std::vector<Row> rows = {
        {1, {QString::fromUtf8("确定"), QString::fromUtf8("是"), QString::fromUtf8("否")}},
        {2, {"OK", "Yes", "No"}},
    };
    // Long enough to need more than the tree's 260 pixels and the tab row's corner.
    std::vector<devmgrtest::Category> categories = devmgrtest::sevenCategories();
    // Replaces the first category's name in both languages; the sizes below then have to hold for
    // whichever one is shown.
    categories[0].cn = "高清四路输入复用编码器";
    categories[0].en = "Multi-Function Multiplexer (QAM)";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lag);
        DatFolder folder;
        folder.write(row.lag, categories);
        // The second name is longer than the tree is wide, which makes the sideways scroll bar
        // necessary.
        folder.writeDevices({"Head-end encoder, north building, rack 3|127.61.0.1|8192|1|1",
                             "Spare encoder kept in the store room for the south building racks|127.61.0.2|8192|1|2"});
        form = std::make_unique<TFormMain>();
        form->resize(1024, 700);
        form->show();
        plat::processMessages();

        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
        QStringList shown;
        // Takes off the shortcut marks before comparing: a letter in brackets such as "(&Y)", as
        // it follows Chinese texts, and the bare "&" in front of an English letter.
        for (const auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No})
            shown << box.button(b)->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
        EXPECT_EQ(shown, row.buttons);

        // The selected device's name at the end of the tab row.
        form->ListTreeView->SetSelected(device(0)->Node);
        plat::processMessages();
        QLabel* name = form->NamePanel;
        plat::TTreeView* tree = form->ListTreeView;
        // Equal text alone would not show that the name is readable. The next two checks want its
        // full width inside the label and the label inside the tab control.
        EXPECT_EQ(name->text(), device(0)->Name);
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
        EXPECT_TRUE(form->PageControl1->rect().contains(QRect(name->mapTo(form->PageControl1, QPoint()), name->size())));

        // The tree opens wide enough for the model names; a longer device
        // name scrolls sideways.
        for (plat::TTreeNode* node : tree->Items) {
            // The right end of the name is the left edge of its item plus the width of its text.
            // Categories and models must end inside the visible part, while a device name may
            // reach as far as the scroll bar can go.
            const int right = tree->visualItemRect(node).left() + tree->fontMetrics().horizontalAdvance(node->Text());
            if (node->Level() < 2)
                EXPECT_LE(right, tree->viewport()->width()) << node->Text().toStdString();
            else
                EXPECT_LE(right, tree->viewport()->width() + tree->horizontalScrollBar()->maximum());
        }
        EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
        // The window must go here, because `folder` ends with this round while `form` belongs to
        // the fixture and would outlive it.
        form.reset();
    }
}

TEST_F(MainWindowTest, SelectionHandlerEnablesTheActionsTheNodeAllows) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // The values index `buttons`, so the two lists must stay in the same order.
    enum B { Add, Modify, Remove, Connect, Disconnect, Read, Write, LoadLocal, SaveLocal, Monitor };
    const QToolButton* buttons[] = {form->ToolButton2,  form->ToolButton4, form->ToolButton3, form->ToolButton6,
                                    form->ToolButton7,  form->ToolButton9, form->ToolButton10, form->ToolButton13,
                                    form->ToolButton12, form->ToolButton15};
    struct Case {
        const char* what;
        std::function<plat::TTreeNode*()> node;
        std::set<int> enabled;
    };
    // What a device without a link allows. Disconnect is not part of it; the UDP device adds it to
    // Connect in its own row below.
    const std::set<int> deviceBase = {Add, Modify, Remove, Connect, Read, Monitor};
    auto with = [](std::set<int> s, std::initializer_list<int> more) {
        s.insert(more);
        return s;
    };
    // Write, Disconnect and the two local file actions depend on category and model; the other
    // actions depend on whether a device is selected at all.
    const Case cases[] = {
        {"category node", [&] { return categoryNode(1); }, {Add, Monitor}},
        {"model node", [&] { return categoryNode(1)->Item(0); }, {Add, Monitor}},
        {"encoder 1/4", [&] { return device(0)->Node; }, with(deviceBase, {Write})},
        {"demodulator 2/3: write disabled", [&] { return device(1)->Node; }, deviceBase},
        {"single-channel multiplexer 3/2", [&] { return device(2)->Node; }, with(deviceBase, {Disconnect, Write})},
        {"scrambler: local files", [&] { return device(3)->Node; }, with(deviceBase, {Write, LoadLocal, SaveLocal})},
        {"platform 7/1: write disabled", [&] { return device(4)->Node; }, deviceBase},
        {"back to a category", [&] { return categoryNode(7); }, {Add, Monitor}},
    };
    // The cases run on one window in turn, so an action that stays enabled from the node before
    // fails as well. That is why a category comes last, after device nodes.
    for (const Case& c : cases) {
        form->ListTreeView->SetSelected(c.node());
        for (int b = Add; b <= Monitor; ++b)
            EXPECT_EQ(buttons[b]->isEnabled(), c.enabled.count(b) == 1) << c.what << ", button " << b;
    }

    // The information panel and the shown window follow a device node.
    form->ListTreeView->SetSelected(device(3)->Node);
    EXPECT_EQ(form->Label1->text(), "Scr");
    EXPECT_EQ(form->Label2->text(), "127.61.0.4");
    EXPECT_EQ(form->Label6->text(), "Scrambler model 2");
    EXPECT_EQ(form->Label8->text(), "1.0.0.0");
    EXPECT_EQ(form->Label3->text(), "Name");
    EXPECT_EQ(form->NamePanel->text(), "Scr");
    EXPECT_EQ(form->ClickedNode, device(3)->Node);
    // The data, the window and the tile must agree on which device is selected; the loop also
    // checks that the four others have let go.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(device(i)->TreeDate->Selected, i == 3);
        EXPECT_EQ(device(i)->DeviceForm->isVisibleTo(form->TabSheet2), i == 3);
        EXPECT_EQ(device(i)->StateTile->Color(), i == 3 ? SelectedTileColor : QColor(Qt::white));
    }
    // A category has no device data, so the panel is emptied and the device shown before loses its
    // mark and its window.
    form->ListTreeView->SetSelected(categoryNode(2));
    EXPECT_TRUE(form->Label1->text().isEmpty());
    EXPECT_TRUE(form->Label8->text().isEmpty());
    EXPECT_TRUE(form->NamePanel->text().isEmpty());
    EXPECT_FALSE(device(3)->TreeDate->Selected);
    EXPECT_FALSE(device(3)->DeviceForm->isVisibleTo(form->TabSheet2));
}

TEST_F(MainWindowTest, RightClickMenuAndClicksFollowTheNode) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // Calls the handler with the middle of the node's row, so the node must be in an open branch.
    // The menu is hidden again so that it does not stay open for the next click.
    auto rightClick = [&](plat::TTreeNode* node) {
        const QRect r = form->ListTreeView->visualItemRect(node);
        form->ListTreeViewMouseUp(Qt::RightButton, r.center().x(), r.center().y());
        form->PopupMenu1->hide();
    };
    // One digit for an entry, in the order of the list, 1 for enabled. It gives a whole menu as a
    // single comparable text.
    auto enabled = [&] {
        QString s;
        for (QAction* a : {form->N1, form->N2, form->N3, form->N4, form->N5})
            s += a->isEnabled() ? '1' : '0';
        return s;
    };
    rightClick(device(0)->Node);
    EXPECT_EQ(form->ListTreeView->Selected(), device(0)->Node);
    EXPECT_EQ(enabled(), "10011"); // not connected: connect, modify, delete
    rightClick(device(2)->Node);
    EXPECT_EQ(enabled(), "10011"); // the UDP device's tree image is not "connected"
    // The menu goes by the node's image and not by the channel. Setting the image to 1 by hand is
    // enough to swap the first two digits, 10 to 01.
    device(2)->Node->SetImageIndex(1);
    rightClick(device(2)->Node);
    EXPECT_EQ(enabled(), "01011");
    rightClick(categoryNode(5)->Item(0));
    // A model node has no device behind it and allows the third entry alone.
    EXPECT_EQ(enabled(), "00100");

    // Empty space forgets the clicked node and opens no menu.
    form->ListTreeView->FullCollapse();
    // The fully closed tree leaves free space at the bottom. This check makes sure that the next
    // click really hits no node.
    ASSERT_EQ(form->ListTreeView->GetNodeAt(5, form->ListTreeView->viewport()->height() - 2), nullptr);
    form->ListTreeViewMouseUp(Qt::RightButton, 5, form->ListTreeView->viewport()->height() - 2);
    EXPECT_EQ(form->ClickedNode, nullptr);
    EXPECT_FALSE(form->PopupMenu1->isVisible());

    // A double click on a device opens the settings page and a single click goes back to the
    // overview. On a category even a double click stays on the overview.
    form->ListTreeView->SetSelected(device(1)->Node);
    form->ListTreeViewDblClick();
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    form->ListTreeViewClick();
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    form->ListTreeView->SetSelected(categoryNode(1));
    form->ListTreeViewDblClick();
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
}

TEST_F(MainWindowTest, WheelTurnsMoveTheOverviewByFiftyPixels) {
    dat.write(2);
    QStringList values;
    // The 40 devices are spread over the seven categories in turn, so the overview has several
    // panels and grows higher than the small window.
    for (int i = 0; i < 40; ++i)
        values << QStringLiteral("d%1|127.61.2.%1|8192|%2|1").arg(i + 1).arg(i % 7 + 1);
    dat.writeDevices(values);
    start();
    form->resize(700, 400);
    plat::processMessages();
    QScrollBar* bar = form->ScrollBox1->verticalScrollBar();
    // The cases start at 100 and move by 50 either way; with this range neither end of the bar can
    // cut a move short.
    ASSERT_GE(bar->maximum(), 200);
    quint64 stamp = 1;
    auto turn = [&](QWidget* target, int delta) {
        // A delta of 120 is one notch of a wheel. The time stamp rises with each event, so two
        // turns in a row are not the same event twice.
        QWheelEvent e(QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setTimestamp(stamp++);
        QApplication::sendEvent(target, &e);
    };
    const struct {
        const char* what;
        QWidget* target;
        int delta, move;
    } cases[] = {
        {"tile, away from the user", device(0)->StateTile, 120, -50},
        {"tile, towards the user", device(0)->StateTile, -120, 50},
        {"information panel, forwarded", form->Label6, -120, 50},
        {"tool bar, forwarded", form->ToolBar1, 120, -50},
        {"log", form->Memo1->viewport(), -120, 0},
        {"tree", form->ListTreeView->viewport(), -120, 0},
    };
    for (const auto& c : cases) {
        // Set back for each case, so the expected position is always 100 plus the move. The tile
        // away from the user must end at 50.
        bar->setValue(100);
        turn(c.target, c.delta);
        EXPECT_EQ(bar->value(), 100 + c.move) << c.what;
    }
}

TEST_F(MainWindowTest, WindowTableGivesEachCategoryAndModelItsWindowClass) {
    // The last three rows are pairs that get the plain TBaseForm: a known category is enough for a
    // window, even if the model has no class of its own.
    const struct {
        int category, model;
        const char* cls;
    } table[] = {
        {1, 1, "TEncoder_4_Form"},   {1, 4, "TEncoder2644in1Form"}, {1, 6, "TForm_Mpeg2"},
        {2, 3, "TForm_Multi_Fun_MuL"}, {2, 4, "TForm_Multi_Fun_MuL"}, {3, 2, "TFromMux_One"},
        {3, 3, "TForm_Multi_Fun_MuL"}, {4, 1, "TForm_JRJ"},         {4, 2, "TForm_JRJ"},
        {5, 1, "TFormQAM_One"},      {5, 2, "TForm_QPSK"},          {5, 3, "TForm_QPSK"},
        {5, 4, "TForm_QPSK"},        {5, 5, "TForm4QAM"},           {5, 6, "TFromDVB_T"},
        {6, 1, "TFrom_Net_GateWay"}, {7, 1, "TForm_DVB_C8QAM"},     {7, 2, "TForm_12_IP_QAM"},
        {7, 3, "TFrom_Scm8"},        {7, 4, "TForm_Ipm128"},        {2, 1, "TBaseForm"},
        {1, 2, "TBaseForm"},         {3, 1, "TBaseForm"},
    };
    dat.write(2);
    QStringList values;
    // The number of values so far gives the last part of the address, so addresses stay apart
    // although the names are the same.
    for (const auto& row : table)
        values << QStringLiteral("d|127.61.1.%1|8192|%2|%3").arg(values.size() + 1).arg(row.category).arg(row.model);
    dat.writeDevices(values);
    start();
    // A device that failed to load would shift the rest against the table, so the count has to
    // match before the rows are compared by index.
    ASSERT_EQ(Glob->Devices.size(), int(std::size(table)));
    for (int i = 0; i < Glob->Devices.size(); ++i) {
        TBaseForm* window = device(i)->DeviceForm;
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->metaObject()->className(), table[i].cls) << table[i].category << "/" << table[i].model;
        // A device window sits in the shared settings box and not in a window of its own, which
        // lets the settings page scroll it.
        EXPECT_EQ(window->parentWidget(), form->SettingsBox);
        EXPECT_EQ(form->ScrollBox2->widget(), form->SettingsBox);
        EXPECT_TRUE(form->TabSheet2->isAncestorOf(window));
        // Window, list entry and tree must point to the same data, node and tile, or a change made
        // through one would not show in the others.
        EXPECT_EQ(window->TreeDate, device(i)->TreeDate);
        EXPECT_EQ(window->TreeNode, device(i)->Node);
        EXPECT_EQ(window->StateTile, device(i)->StateTile);
        // The panels count from 0 and the categories from 1.
        EXPECT_EQ(device(i)->StateTile->parentWidget(), Glob->CategoryPanels[table[i].category - 1]);
    }
    // A category outside 1 to 7 gives null; callers must check for it.
    EXPECT_EQ(CreateDeviceWindow(8, 1, nullptr), nullptr);
}

// What the program does differently by category and model comes from the
// factory's rows: the one UDP device, the scrambler's poll while monitoring
// is off, the tiles that keep their image (model 3 of every category, every
// multiplexer); every pair in 1..7 has a window, model 3 too.
TEST_F(MainWindowTest, WindowTableGivesEveryPairItsTraits) {
    dat.write(2);
    start();
    // Both loops go one below and beyond the known range. The model has no say in `known`: 7/0 and
    // 7/8 have a window class, 0/1 and 8/1 have none.
    for (int category = 0; category <= 8; ++category) {
        for (int model = 0; model <= 8; ++model) {
            const bool known = category >= 1 && category <= 7;
            // The traits of an unknown pair can be asked for too. 8/3 follows its link although it
            // is a model 3, while 5/3 and 3/1 do not.
            const DeviceKindTraits& t = DeviceTraits(category, model);
            const std::string pair = std::to_string(category) + "/" + std::to_string(model);
            EXPECT_EQ(HasDeviceWindowClass(category, model), known) << pair;
            EXPECT_EQ(t.udp, category == CategoryMultiplexer && model == 2) << pair;
            EXPECT_EQ(t.pollsWhileOff, category == CategoryScrambler) << pair;
            EXPECT_EQ(t.followsLink, !known || !(model == 3 || category == CategoryMultiplexer)) << pair;
            // Data made on its own, without a device in the list, so IsUdpDevice depends on
            // category and model alone.
            TtreeDate data;
            data.Category = category;
            data.Model = model;
            EXPECT_EQ(data.IsUdpDevice(), t.udp) << pair;
        }
    }
    const struct {
        int category, model;
        const char* cls;
    } threes[] = {{1, 3, "TBaseForm"}, {4, 3, "TForm_JRJ"}, {6, 3, "TBaseForm"}, {7, 0, "TBaseForm"}};
    for (const auto& c : threes) {
        // Made without a parent, so the test owns the window and has to free it.
        std::unique_ptr<TBaseForm> window(CreateDeviceWindow(c.category, c.model, nullptr));
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->metaObject()->className(), c.cls) << c.category << "/" << c.model;
    }
}

// A main window narrower and lower than the MPEG-2 encoder's window: the
// tree keeps a width its names can be read and clicked in, the encoder's
// window scrolls in the settings page.
TEST_F(MainWindowTest, AWideDeviceWindowScrollsAndTheTreeKeepsItsWidth) {
    dat.write(2);
    dat.writeDevices({"Enc|127.61.0.1|8192|1|6", "Qam|127.61.0.2|8192|5|1"});
    start();
    form->resize(700, 460);
    plat::processMessages();
    plat::TTreeView* tree = form->ListTreeView;
    // Goes through a click in the tree, so it also fails when the node cannot be reached with the
    // mouse.
    auto clickDevice = [&](TREquClass* d) { devmgrtest::ShowByTreeClick(tree, d->Node); };
    TBaseForm* encoder = device(0)->DeviceForm;
    clickDevice(device(0));
    ASSERT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    ASSERT_TRUE(encoder->isVisible());
    const QSize wanted = encoder->minimumSizeHint();
    // The premise of the test: if the encoder's window fitted, there would be nothing to scroll
    // and the checks below would mean little.
    ASSERT_GT(wanted.width(), form->ScrollBox2->viewport()->width());
    EXPECT_GE(form->LeftPanel->width(), 200);
    EXPECT_GE(tree->viewport()->width(), 150);
    // The whole window is there to scroll to.
    QScrollBar* across = form->ScrollBox2->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible());
    // The bar must cover the whole missing width. A shorter range would leave controls at the
    // right edge out of reach.
    EXPECT_GE(across->maximum(), wanted.width() - form->ScrollBox2->viewport()->width());
    EXPECT_GE(encoder->width(), wanted.width());
    // At the far end of the bar, the right edge of the window has to be inside the visible part.
    across->setValue(across->maximum());
    plat::processMessages();
    EXPECT_LE(encoder->mapTo(form->ScrollBox2->viewport(), QPoint(encoder->width(), 0)).x(),
              form->ScrollBox2->viewport()->width());
    // Neither a drag of the splitter nor a narrower window folds the tree away.
    auto* splitter = qobject_cast<QSplitter*>(form->LeftPanel->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_FALSE(splitter->isCollapsible(0));
    // Asks for a tree of no width at all. As the first pane cannot collapse, the splitter holds it
    // at its minimum, and the smaller window below must not go under that either.
    splitter->setSizes({0, 700});
    form->resize(500, 400);
    plat::processMessages();
    EXPECT_GE(form->LeftPanel->width(), 200);

    // The next device's name is still there to click.
    clickDevice(device(1));
    EXPECT_TRUE(device(1)->DeviceForm->isVisible());
    EXPECT_FALSE(encoder->isVisible());
    EXPECT_EQ(form->NamePanel->text(), "Qam");
}

TEST_F(MainWindowTest, SavedListReadsBackAsTheSameDevicesAndIdsInOrder) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // Saving straight after loading must give the same entries in the same order, so a save
    // without a change loses nothing.
    SaveDeviceList();
    EXPECT_EQ(dat.devices(), fiveDevices);

    // A removal saves at once; a new run numbers the devices from 1 again.
    Glob->DeleteDevice(2);
    EXPECT_EQ(dat.devices(), (QStringList{fiveDevices[0], fiveDevices[2], fiveDevices[3], fiveDevices[4]}));
    // The old window goes first, so that the second start reads the list as a new run of the
    // program would.
    form.reset();
    start();
    ASSERT_EQ(Glob->Devices.size(), 4);
    const char* names[] = {"Enc", "Single", "Scr", "Dvbc"};
    for (int i = 0; i < 4; ++i) {
        // The ids close the gap that the removal left: "Single" was 3 and is now 2. They are
        // therefore good for one run and are not saved.
        EXPECT_EQ(device(i)->DeviceId, i + 1);
        EXPECT_EQ(device(i)->Name, names[i]);
        EXPECT_EQ(device(i)->TreeDate->DeviceId, i + 1);
    }
    EXPECT_EQ(device(1)->Port, 5849);
    EXPECT_EQ(device(1)->Category, 3);
    EXPECT_EQ(device(1)->Model, 2);
    // Looks for an id and returns its index, here one less. Four devices are left, so id 5 gives
    // -1.
    EXPECT_EQ(Glob->IndexOfDevice(3), 2);
    EXPECT_EQ(Glob->IndexOfDevice(5), -1);
}

TEST_F(MainWindowTest, BadOrUnplaceableEntriesAreSkippedWithALogLineAndKeptForTheNextSave) {
    // An eighth category with a model has a node but no window class.
    auto categories = devmgrtest::sevenCategories();
    categories.push_back({"第八类", "Eighth", "Eighth", 1});
    dat.write(2, categories, {{1, 2}});
    // The bad entries fail for different reasons: text that is no number, missing fields, a
    // disabled model, a category without a window, a model beyond the last one and a port beyond
    // 16 bits. 73728 is 65536 + 8192, so cutting it down to 16 bits would have passed it off as
    // port 8192.
    const QStringList values = {
        "Good1|127.61.0.1|8192|1|1",
        "BadPort|127.61.0.2|abc|1|1",
        "Short|127.61.0.3",
        "NoNode|127.61.0.4|8192|1|2",
        "Eighth|127.61.0.5|8192|8|1",
        "FarModel|127.61.0.6|8192|5|99",
        "FarPort|127.61.0.8|73728|1|1",
        "Good2|127.61.0.7|8192|5|1",
    };
    dat.writeDevices(values);
    start();

    // The last entry loads in spite of the six bad ones in front of it, and gets id 2, because
    // skipped entries use up no id.
    ASSERT_EQ(Glob->Devices.size(), 2);
    EXPECT_EQ(device(0)->Name, "Good1");
    EXPECT_EQ(device(1)->Name, "Good2");
    EXPECT_EQ(device(1)->DeviceId, 2);
    // The load's own lines; a loaded window logs its link's failure when its
    // channel gets there (Good2's single QAM modulator listens nowhere).
    QStringList log;
    // Link failures come whenever a channel gets to them, so their place in the log is not fixed.
    // They are left out before the lines are compared by index.
    for (const QString& line : logLines())
        if (!line.endsWith("Connection  failed!"))
            log << line;
    ASSERT_EQ(log.size(), 6);
    EXPECT_TRUE(log[0].contains("BadPort|127.61.0.2|abc|1|1")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("Short|127.61.0.3"));
    EXPECT_TRUE(log[2].contains("NoNode    127.61.0.4    The device's model is not in the device tree"));
    EXPECT_TRUE(log[3].contains("Eighth    127.61.0.5    There is no window"));
    EXPECT_TRUE(log[4].contains("FarModel"));
    EXPECT_TRUE(log[5].contains("FarPort|127.61.0.8|73728|1|1"));

    // Saving keeps them, after the devices that loaded.
    Glob->DeleteDevice(1);
    EXPECT_EQ(dat.devices(),
              (QStringList{values[7], values[1], values[2], values[3], values[4], values[5], values[6]}));
}

namespace {

// The open-files limit of this process lowered for a scope, so that only
// the reserve a connect leaves to the rest of the program is free: every
// descriptor below the highest one in use is taken first (a descriptor is
// the lowest free one), and the gaps' fillers are closed with the scope.
class NoDescriptorLeft {
public:
    // The count of free descriptors has to be exact, so the highest one in use is found first. The
    // listing's own descriptor is counted too, which can leave the mark a little high but not too
    // low.
    explicit NoDescriptorLeft(int reserve) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        // open() hands out the lowest free number, so the gaps fill from below. The first number
        // above `highest` means that none is left; that one is closed again and not kept.
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            if (fd > highest) {
                ::close(fd);
                break;
            }
            m_fillers.push_back(fd);
        }
        // The soft limit is one above the highest number allowed. With 40 as the highest in use
        // and a reserve of 8 it becomes 49, which leaves 41 to 48.
        const rlimit full{rlim_t(highest + 1 + reserve), m_saved.rlim_max};
        setrlimit(RLIMIT_NOFILE, &full);
    }
    // The hard limit was left alone in the constructor, so the old soft limit can be set again.
    ~NoDescriptorLeft() {
        setrlimit(RLIMIT_NOFILE, &m_saved);
        for (const int fd : m_fillers)
            ::close(fd);
    }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

} // namespace

// Under the limit of open files a device window needs no descriptor: every
// saved device loads and the window shows; each device whose link gets no
// socket says so in the log, and one message tells the user once the window
// is up.
TEST_F(MainWindowTest, WithNoDescriptorLeftEveryDeviceLoadsAndOneMessageTellsWhichCannotConnect) {
    // As many as the show loads.
    const int n = TGlobClass::LoadBatch;
    dat.write(2);
    // The first device really listens, for the reconnect at the end. The others have addresses of
    // their own where this test starts no device.
    testsupport::FakeTcpDevice first;
    first.setGreeting(testsupport::hexBytes("01 06 00 00"));
    first.start();
    QStringList values{QStringLiteral("Dev0|%1|8192|5|1").arg(first.address())};
    for (int i = 1; i < n; ++i)
        values << QStringLiteral("Dev%1|%2|8192|5|1").arg(i).arg(testsupport::LoopbackAddress::next());
    dat.writeDevices(values);
    testsupport::ScriptedDialogs dialogs;
    bool overTheWindow = false;
    // Runs when the message opens and notes whether the window was visible with its full list by
    // then. Looking after the pump would be too late to tell the order.
    dialogs.service().onShown = [&](const plat::ScriptedDialogService::Shown&) {
        overTheWindow = form->isVisible() && Glob->Devices.size() == n;
    };
    form = std::make_unique<TFormMain>();
    {
        // Half the reserve stays free: too little for a connect, which must leave the full reserve
        // to the program, yet enough for the program's own files. The limit ends with the block,
        // before the results are checked.
        const NoDescriptorLeft full(plat::TcpClient::DescriptorReserve / 2);
        form->show();
        ASSERT_EQ(Glob->Devices.size(), n);
        // A connect is tried after the load, so the shortages have to be waited for. The count
        // reaches n when each device has failed once.
        EXPECT_TRUE(plat::pumpUntil([] { return Glob->ResourceShortages == n && Glob->Devices.size() == n; }, 30000));
        plat::processMessages();
    }
    ASSERT_EQ(dialogs.count(), 1u);
    EXPECT_TRUE(overTheWindow);
    EXPECT_TRUE(dialogs.last().text.startsWith("Some devices could not be loaded or connected")) << dialogs.last().text.toStdString();
    const QStringList short_ = logLines().filter("Not enough system resources (open files), cannot connect");
    EXPECT_EQ(short_.size(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(device(i)->DeviceForm, nullptr);
        // The blank behind the number keeps "Dev1 " from also matching the line of Dev10.
        EXPECT_TRUE(short_.filter(QStringLiteral("Dev%1 ").arg(i)).size() == 1) << i;
    }
    // Descriptors free again: a reconnect works as ever and tells nothing more.
    EXPECT_FALSE(device(0)->DeviceForm->ChannelConnected());
    // Descriptors are free again, but the device does not connect by itself; it is asked to here.
    device(0)->DeviceForm->ConnectChannel();
    EXPECT_TRUE(plat::pumpUntil([&] { return device(0)->DeviceForm->ChannelConnected(); }, 30000));
    plat::processMessages();
    EXPECT_EQ(dialogs.count(), 1u);
    // The successful reconnect adds no shortage, and the one message is not repeated.
    EXPECT_EQ(Glob->ResourceShortages, n);
}

TEST_F(MainWindowTest, StartsWithoutTheFileWithAnEmptyFileAndWithFewerCategories) {
    {
        // Without a file the defaults hold: language 1, monitoring on, an empty tree and no
        // progress window. Selecting nothing must work as well, since there is no node to select.
        start(); // no Hubdesk.Dat at all
        EXPECT_EQ(form->ListTreeView->Items.Count(), 0);
        EXPECT_TRUE(Glob->MonitorOn);
        EXPECT_EQ(Glob->GetLanguage(), 1);
        EXPECT_EQ(Glob->ProgressWindow(), nullptr); // nothing to load
        form->ListTreeView->SetSelected(nullptr);
        form.reset();
    }
    {
        // An empty file has to act like a missing one and must not stop the window from starting.
        QFile empty(dat.file());
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        start();
        EXPECT_EQ(form->ListTreeView->Items.Count(), 0);
        form.reset();
    }
    auto three = devmgrtest::sevenCategories();
    // With three categories the modulator of category 5 has no place in the tree and is not
    // loaded. Labels beyond the third stay empty, although the window still has all seven.
    three.resize(3);
    dat.write(2, three);
    dat.writeDevices({"Enc|127.61.0.1|8192|1|1", "Mod|127.61.0.2|8192|5|1"});
    start();
    EXPECT_EQ(Glob->Devices.size(), 1);
    EXPECT_EQ(Glob->CategoryLabels[6]->text(), QString());
    EXPECT_EQ(Glob->CategoryLabels[2]->text(), "Multiplexer");
    EXPECT_EQ(Glob->GetTypeText(5, 1), "UnKnow ");
}

TEST_F(MainWindowTest, SettingsAreReadFromTheFileEachTimeWithTheirDefaults) {
    dat.write(2);
    start();
    struct Row {
        const char* key;
        const char* written; // null: the key is missing
        int lag, dateDif;
        bool monitor, order;
    };
    const std::vector<Row> rows = {
        {"Lag", nullptr, 1, 0, true, false},     {"Lag", "2", 2, 0, true, false},
        {"ISSend", "0", 1, 0, false, false},     {"DateDif", "-8", 1, -8, true, false},
        {"DateDif", "eight", 1, 0, true, false}, {"OrderByService_Id", "1", 1, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + (row.written ? row.written : "(none)"));
        // The section is emptied for each row, so one key at most is set and the other three must
        // give their defaults: language 1, monitoring on, no date difference, order off.
        dat.ini().eraseSection("Setting");
        if (row.written)
            dat.ini().writeString("Setting", row.key, row.written);
        // The window is not made again between the rows: the getters read the file anew, so a
        // changed key counts at once. A value that is no number, such as "eight", gives the
        // default 0.
        EXPECT_EQ(Glob->GetLanguage(), row.lag);
        EXPECT_EQ(Glob->GetMonitorSetting(), row.monitor);
        EXPECT_EQ(Glob->GetDateDif(), row.dateDif);
        EXPECT_EQ(Glob->GetOrderByServiceId(), row.order);
    }
    dat.ini().eraseSection("Setting");
    // The setters write through to the file, with 1 and 0 for on and off. SetMonitor also changes
    // the flag in memory, which the last line checks.
    Glob->SetDateDif(-5);
    Glob->SetOrderByServiceId(true);
    Glob->SetMonitor(false);
    EXPECT_EQ(dat.ini().readString("Setting", "DateDif"), "-5");
    EXPECT_EQ(dat.ini().readString("Setting", "OrderByService_Id"), "1");
    EXPECT_EQ(dat.ini().readString("Setting", "ISSend"), "0");
    EXPECT_FALSE(Glob->MonitorOn);
}

TEST_F(MainWindowTest, LoadingShowsProgressAndClosesIt) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // The progress window is hidden after the load and not deleted, so its last values can still
    // be read.
    TFormProgressBar* progress = Glob->ProgressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->Label2->text(), " Loading");
    EXPECT_EQ(progress->ProgressBar1->maximum(), 5);
    // The position is the index of the device being loaded, counted from 0, so five devices end at
    // 4 with a maximum of 5.
    EXPECT_EQ(progress->ProgressBar1->value(), 4);
    // Later shows load nothing again.
    form->hide();
    form->show();
    EXPECT_EQ(Glob->Devices.size(), 5);
}

TEST_F(MainWindowTest, RemovingTilesHidesAnEmptyPanelAndLaysOutTheRestFromTheStart) {
    dat.write(2);
    dat.writeDevices({"A|127.61.0.1|8192|5|1", "B|127.61.0.2|8192|5|2", "C|127.61.0.3|8192|5|3",
                      "D|127.61.0.4|8192|6|1"});
    start();
    // The panels are indexed from 0: 4 belongs to category 5 and 5 to category 6.
    QWidget* modulators = Glob->CategoryPanels[4];
    QWidget* others = Glob->CategoryPanels[5];
    EXPECT_TRUE(modulators->isVisible());
    EXPECT_FALSE(Glob->CategoryPanels[0]->isVisible());
    testsupport::ScriptedDialogs dialogs;
    // The answers are used up in order, one for each delete question: the first click is refused,
    // the two later ones are confirmed.
    dialogs.answer(plat::MsgResult::No).answer(plat::MsgResult::Yes).answer(plat::MsgResult::Yes);

    form->ListTreeView->SetSelected(device(0)->Node);
    form->ToolButton3->click(); // No
    EXPECT_EQ(Glob->Devices.size(), 4);
    EXPECT_EQ(dialogs.last().text, " You sure you want to delete this?");
    EXPECT_EQ(dialogs.last().caption, " Network Management Software");
    form->ToolButton3->click(); // Yes
    ASSERT_EQ(Glob->Devices.size(), 3);
    // With "A" gone, the list has moved up: index 0 is now "B" and index 1 is "C". Their tiles
    // must take the places 0 and 1 and leave no hole where "A" was.
    const QWidget* b = device(0)->StateTile;
    const QWidget* c = device(1)->StateTile;
    EXPECT_EQ(b->pos(), TilePosition(0, modulators->width(), TFormStates::TileWidth, TFormStates::TileHeight));
    EXPECT_EQ(c->pos(), TilePosition(1, modulators->width(), TFormStates::TileWidth, TFormStates::TileHeight));

    // Index 2 is "D", the one device of its category. Its panel goes with it, while the modulators
    // keep theirs.
    form->ListTreeView->SetSelected(device(2)->Node);
    form->ToolButton3->click();
    EXPECT_FALSE(others->isVisible());
    EXPECT_TRUE(modulators->isVisible());
    EXPECT_EQ(dat.devices(), (QStringList{"B|127.61.0.2|8192|5|2", "C|127.61.0.3|8192|5|3"}));
    // The ids are still 2 and 3: a removal does not number the remaining devices anew within a
    // run.
    EXPECT_EQ(treeDump().filter(QRegularExpression("^2 ")), (QStringList{"2 B 2", "2 C 3"}));
}

TEST_F(MainWindowTest, HoverAndSelectionMarksColourTheTiles) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    form->ListTreeView->SetSelected(device(0)->Node);
    // Takes the device id. The selected device keeps its own colour while another one is hovered.
    Glob->HighlightDevice(device(1)->DeviceId);
    EXPECT_EQ(device(0)->StateTile->Color(), SelectedTileColor);
    EXPECT_EQ(device(1)->StateTile->Color(), HoveredTileColor);
    EXPECT_TRUE(device(1)->TreeDate->Hovered);
    Glob->HighlightDevice(device(0)->DeviceId); // selected wins over hovered
    EXPECT_EQ(device(0)->StateTile->Color(), SelectedTileColor);
    EXPECT_EQ(device(1)->StateTile->Color(), QColor(Qt::white));
    // No device has the id -1, so this clears the hover mark everywhere.
    Glob->HighlightDevice(-1);
    for (TREquClass* d : Glob->Devices)
        EXPECT_FALSE(d->TreeDate->Hovered);
}

TEST_F(MainWindowTest, ModifyRenamesAndReaddressesTheDeviceAndSaves) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    TREquClass* d = device(0);
    // One call changes the tree node and the device data together; the saved list is checked
    // further down, once the address has changed too.
    d->Modify("Renamed", "127.61.0.1");
    EXPECT_EQ(d->Node->Text(), "Renamed");
    EXPECT_EQ(d->TreeDate->Name(), "Renamed");
    // SetIP alone changes the list entry and leaves TreeDate as it was. Code that wants the
    // channel to use a new address has to go through Modify.
    d->SetIP("127.61.0.9");
    EXPECT_EQ(d->TreeDate->IP(), "127.61.0.1"); // the channel's address follows only Modify
    d->Modify("Renamed", "127.61.0.9");
    EXPECT_EQ(d->TreeDate->IP(), "127.61.0.9");
    EXPECT_EQ(dat.devices().at(0), "Renamed|127.61.0.9|8192|1|4");
    // The first argument is the id of the device that asks, and its own address does not count.
    // Device 2 finds the address taken, while device 1, which has it, may keep it.
    EXPECT_TRUE(Glob->IsIPInUse(2, "127.61.0.9"));
    EXPECT_FALSE(Glob->IsIPInUse(1, "127.61.0.9"));
}

TEST_F(MainWindowTest, VersionMonitorEventsAndLog) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // The device's window holds the version in Label79; the main window shows it in Label8. An
    // update for a device that is not selected must not overwrite what is shown.
    device(1)->DeviceForm->Label79->setText("2.3.4.5");
    form->ShowDeviceVersion(2); // not the selected device
    EXPECT_EQ(form->Label8->text(), "1.0.0.0");
    form->ListTreeView->SetSelected(device(1)->Node);
    device(1)->DeviceForm->Label79->setText("2.3.4.6");
    // The same call for the selected device does reach the panel.
    form->ShowDeviceVersion(2);
    EXPECT_EQ(form->Label8->text(), "2.3.4.6");

    // An event for an id no device has is dropped.
    EXPECT_TRUE(form->Handle().send(DeviceEventMessage, DeviceData, 99).has_value());

    // The button toggles, and both steps go to the file: first 0, then on again.
    form->ToolButton15->click();
    EXPECT_FALSE(Glob->MonitorOn);
    EXPECT_EQ(dat.ini().readString("Setting", "ISSend"), "0");
    form->ToolButton15->click();
    EXPECT_TRUE(Glob->GetMonitorSetting());

    // The log is emptied once it would hold more than 2000 lines.
    form->Memo1->Lines.Clear();
    for (int i = 0; i < LogLineLimit; ++i)
        Glob->AddLog(QString::number(i));
    // A full log of exactly LogLineLimit lines is still kept. The next line empties it and is
    // itself dropped, which leaves 0 lines and not 1.
    EXPECT_EQ(form->Memo1->Lines.Count(), LogLineLimit);
    Glob->AddLog("one more");
    EXPECT_EQ(form->Memo1->Lines.Count(), 0);
    // The line starts with text that this test leaves open, so only its end is compared: device,
    // address and message, with four blanks in front of each.
    const QString line = TGlobClass::LogLine("Enc", "127.61.0.1", "text");
    EXPECT_TRUE(line.endsWith("    Enc    127.61.0.1    text")) << line.toStdString();
}

// A device's events reach its own window, also after removals have moved
// the devices behind it in the list.
TEST_F(MainWindowTest, DeviceEventsFindTheirWindowAsTheListChanges) {
    dat.write(2);
    dat.writeDevices(fiveDevices);
    start();
    // Kept by id, because removals move the indexes but leave the ids as they are.
    std::map<int, devmgrtest::TRecordingForm*> windows;
    for (int i = 0; i < 5; ++i) {
        auto* w = new devmgrtest::TRecordingForm;
        devmgrtest::ReplaceDeviceWindow(device(i), w);
        windows[device(i)->DeviceId] = w;
    }
    // The ids whose windows an event for `id` reached.
    const auto deliver = [&](int id) {
        for (TREquClass* d : Glob->Devices)
            windows[d->DeviceId]->Events.clear();
        // send() delivers the message before it returns, so the windows can be checked at once
        // without running the event loop.
        EXPECT_TRUE(form->Handle().send(DeviceEventMessage, DeviceError, id).has_value());
        QList<int> reached;
        for (TREquClass* d : Glob->Devices)
            if (!windows[d->DeviceId]->Events.isEmpty())
                reached << d->DeviceId;
        return reached;
    };
    for (int id : {1, 2, 3, 4, 5})
        EXPECT_EQ(deliver(id), QList<int>{id});
    // Removes from the middle, so the devices 3 to 5 move up by one. The ids are then asked for in
    // mixed order, to catch an index remembered from the last event.
    Glob->DeleteDevice(2);
    for (int id : {5, 4, 3, 1})
        EXPECT_EQ(deliver(id), QList<int>{id});
    // The removed id must reach nobody, not even the device that now has its old place in the
    // list.
    EXPECT_EQ(deliver(2), QList<int>{});
    Glob->DeleteDevice(1);
    for (int id : {4, 5, 3})
        EXPECT_EQ(deliver(id), QList<int>{id});
    EXPECT_EQ(deliver(1), QList<int>{});
}

TEST_F(MainWindowTest, ExceptionHookShowsMaskErrorsAsMacTextAndOthersInTheDefaultBox) {
    dat.write(2);
    start();
    testsupport::ScriptedDialogs dialogs;
    // Hands the exceptions over directly, with no event handler that throws. The mask error gets a
    // fixed text in place of its own "mask".
    plat::handleException(std::make_exception_ptr(plat::EMaskEditError("mask")));
    EXPECT_EQ(dialogs.last().text, " Please enter a valid MAC address!");
    EXPECT_EQ(dialogs.last().caption, " Network Management Software");
    EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Error);
    // For other exceptions the box shows the text of the exception itself.
    plat::handleException(std::make_exception_ptr(std::runtime_error("'' is not a valid integer value")));
    EXPECT_EQ(dialogs.last().text, "'' is not a valid integer value");
    EXPECT_EQ(dialogs.count(), 2u);
}

TEST_F(MainWindowTest, MainWindowCanBeMadeAgainAndGlobalsFollow) {
    dat.write(2);
    // The second round would fail if the first window left a global set or did not clean up after
    // itself. Code that runs after the window has gone must expect both pointers to be null.
    for (int i = 0; i < 2; ++i) {
        start();
        EXPECT_EQ(FormMain, form.get());
        EXPECT_NE(Glob, nullptr);
        EXPECT_EQ(RestartFlag, 0);
        form.reset();
        EXPECT_EQ(FormMain, nullptr);
        EXPECT_EQ(Glob, nullptr);
    }
}

} // namespace

// A long device list: the window is up with the first batch in, the rest
// comes in batches from the event loop under the progress shown inside the
// window, and the user works on the devices loaded so far meanwhile.
TEST_F(MainWindowTest, ALongListFillsInBatchesBehindTheShownWindowWhileTheUserWorks) {
    testsupport::ScriptedDialogs dialogs;
    const QStringList values = showLongList();
    const int n = int(values.size());
    ASSERT_TRUE(Glob->Loading());
    EXPECT_TRUE(form->isVisible());
    // show() has loaded exactly one batch, and the rest waits in PendingEntries as entries without
    // a device.
    EXPECT_EQ(Glob->Devices.size(), TGlobClass::LoadBatch);
    EXPECT_EQ(Glob->PendingEntries.size(), n - TGlobClass::LoadBatch);
    TFormProgressBar* progress = Glob->ProgressWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    // A child of the main window and no window of its own, so it can't block or cover other
    // windows. It must also lie fully inside the form.
    EXPECT_FALSE(progress->isWindow());
    EXPECT_TRUE(form->rect().contains(QRect(progress->pos(), progress->size())));

    // The user opens device 0 and deletes device 1: the save keeps every
    // device not loaded yet, and their addresses count as taken.
    plat::TTreeView* tree = form->ListTreeView;
    // A real mouse click during the load. It has to build the device's content at once, without
    // waiting for the other batches.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(device(0)->Node).center());
    EXPECT_TRUE(device(0)->DeviceForm->ContentBuilt());
    // Asks about the last entry, which has no device yet. Id 0 belongs to no device, so nothing is
    // excluded from the search.
    EXPECT_TRUE(Glob->IsIPInUse(0, values.last().section(QLatin1Char('|'), 1, 1)));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(device(1)->Node).center());
    // The clicks may have let some batches run. If the load had finished meanwhile, the delete
    // below would no longer test a save with entries pending.
    ASSERT_FALSE(Glob->PendingEntries.isEmpty());
    dialogs.answer(plat::MsgResult::Yes);
    form->ToolButton3->click();
    // The saved list is the original without its second entry. Loaded and waiting devices are
    // written together, in their old order.
    QStringList saved = values;
    saved.removeAt(1);
    EXPECT_EQ(dat.devices(), saved);

    ASSERT_TRUE(plat::pumpUntil([] { return !Glob->Loading(); }, 120000));
    EXPECT_EQ(Glob->Devices.size(), n - 1);
    EXPECT_TRUE(Glob->PendingEntries.isEmpty());
    EXPECT_FALSE(progress->isVisible());
    // The maximum stays at the number of saved entries; the device deleted on the way does not
    // lower it.
    EXPECT_EQ(progress->ProgressBar1->maximum(), n);
    // One device is gone, so the last index is n - 2, while the last name is still Dev(n - 1). The
    // batches after the removal therefore skipped no entry and loaded none twice.
    EXPECT_EQ(device(n - 2)->Name, QStringLiteral("Dev%1").arg(n - 1));
    // Every tile laid out inside its panel, the tree's column wide enough
    // for every name.
    for (TREquClass* d : Glob->Devices) {
        EXPECT_TRUE(d->StateTile->isVisibleTo(form.get()));
        EXPECT_LE(d->StateTile->geometry().bottom(), d->CategoryPanel->height());
        // The item's left edge moves with the sideways scroll, so the bar's value is added back.
        // Icon and text behind it must then fit in the column.
        EXPECT_GE(tree->columnWidth(0), tree->visualItemRect(d->Node).left() + tree->horizontalScrollBar()->value()
                                            + tree->iconSize().width() + tree->fontMetrics().horizontalAdvance(d->Name));
    }
    // With nothing pending any more, a save gives the same list as the one made during the load.
    SaveDeviceList();
    EXPECT_EQ(dat.devices(), saved);
}

// The user closes the program while the list still fills: ending a device's
// channel serves events, and no batch of the load may add a device then.
// Exactly the devices loaded so far have their windows freed, each while the
// list holds only those.
TEST_F(MainWindowTest, ClosingWhileTheListStillLoadsFreesOnlyWhatWasLoaded) {
    testsupport::ScriptedDialogs dialogs;
    const QStringList values = showLongList();
    ASSERT_TRUE(Glob->Loading());
    // Taken before the close and compared at the end, so a batch that slips in while the channels
    // stop would show as a larger number.
    const qsizetype loaded = Glob->Devices.size();
    ASSERT_LT(loaded, values.size());
    QList<qsizetype> listSizeAtEachFree;
    for (TREquClass* d : Glob->Devices) {
        ASSERT_NE(d->DeviceForm, nullptr);
        // Notes the length of the list at the moment a window is freed. A -1 would mean that Glob
        // was already gone while a window still existed.
        QObject::connect(d->DeviceForm, &QObject::destroyed,
                         [&] { listSizeAtEachFree << (Glob ? Glob->Devices.size() : -1); });
    }
    form.reset();
    // Gives a batch that is still queued the chance to run after the close. It must find nothing
    // to do.
    plat::processMessages();
    EXPECT_EQ(Glob, nullptr);
    // The expected list has `loaded` entries of the value `loaded`: one window freed for each
    // loaded device, with the list neither grown nor shrunk in between.
    EXPECT_EQ(listSizeAtEachFree, QList<qsizetype>(loaded, loaded));
    // Saved as it was: nothing was loaded or lost on the way out.
    EXPECT_EQ(dat.devices(), values);
}
