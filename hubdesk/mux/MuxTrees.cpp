// The scrambling multiplexer page's tabs and trees, the low-rate encoder
// page's tree and the helpers over them.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/nit/NitEditors.h"
#include "platform/PopupMenu.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <array>
#include <tuple>

// Builds the scrambling multiplexer page and holds the small helpers that read its trees and
// stored values. The constructor makes the tab strip first, because ScramblerTab finds a tab's
// layout by its index, then the trees, menus and grids, and connects their events once those
// controls exist. Selections in the input and output trees lead to the grid beside each tree.
// Edits in either grid pass through the old value kept in the NIT editors, which the output grid
// hands on and the input grid restores. The remaining methods answer questions from text values
// split by separators or by fixed positions.
MuxPrograms::MuxPrograms(const PageServices& f) : Subsystem(f) {
    QBoxLayout* page = frm.frame.PageLayout(QStringLiteral("TabSheet36"));
    PageControl7 = Named(new plat::TPageControl, "PageControl7");
    PageControl8 = Named(new plat::TPageControl, "PageControl8");
    page->addWidget(PageControl7);
    // The page's tabs, index 0 to 6.
    const std::array<std::array<const char*, 3>, 7> tabs{{{"ScmParameterTab", "Parameter", "加扰参数"},
                                                          {"ScmInputTab", "input", "输入信息"},
                                                          {"ScmOutputTab", "Output", "输出信息"},
                                                          {"ScmAcTab", "AC Info", "AC信息"},
                                                          {"ScmPidTab", "PID", "PID透传"},
                                                          {"ScmProgramAcTab", "Program AC", "节目AC关联"},
                                                          {"ScmTsOverIpTab", "TS over IP", "TS over IP"}}};
    // Tabs go in with an empty caption; the text is registered under the tab's object name and
    // bound to it. Each tab gets its own QVBoxLayout here, which ScramblerTab later relies on when
    // it casts the layout.
    for (const auto& [name, english, chinese] : tabs) {
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(name));
        new QVBoxLayout(tab);
        PageControl7->addTab(tab, QString());
        frm.text.Lang.add(QString::fromLatin1(name), QString::fromUtf8(english), QString::fromUtf8(chinese));
        frm.text.Lang.bindTab(PageControl7, tab, QString::fromLatin1(name));
    }
    // The inner tab control is placed while still empty; its CA tabs are added further down in
    // this constructor.
    ScramblerTab(0)->addWidget(PageControl8);

    TreeView8 = Named(new plat::TTreeView, "TreeView8");
    plat::TTreeNode* input = TreeView8->Items.Add(nullptr, QStringLiteral("Input Information"));
    // The channel nodes sit at level 1 with index 0 and 1. SetChannelNodeImages finds them by
    // exactly this position, so another level or another order here would put the images on the
    // wrong nodes.
    for (const char* channel : {"CH1", "CH2"}) {
        plat::TTreeNode* ch = TreeView8->Items.AddChild(input, QString::fromLatin1(channel));
        for (const char* table : {"CAT", "PMT", "NIT"})
            TreeView8->Items.AddChild(ch, QString::fromLatin1(table));
    }
    PopupMenu6 = Named(new QMenu(&frm.window), "PopupMenu6");
    Searchjrj = MenuItem(PopupMenu6, "Searchjrj", QStringLiteral("Search"));
    Sendjrj = MenuItem(PopupMenu6, "Sendjrj", QStringLiteral("Send"));
    Readjrj = MenuItem(PopupMenu6, "Readjrj", QStringLiteral("Read"));
    Readlasttimeinfo1 = MenuItem(PopupMenu6, "Readlasttimeinfo1", QStringLiteral("Read last times info"));
    Savetooutput2 = MenuItem(PopupMenu6, "Savetooutput2", QStringLiteral("Save to output"),
                             [this] { frm.parts.nit().Savetooutput2Click(); });
    plat::SetPopupMenu(TreeView8, PopupMenu6);

    // Program branches carry boxes whose changes pass up and down.
    RzCheckTree1 = Named(new plat::TCheckTree, "RzCheckTree1");
    RzCheckTree1->SetCascade(true);
    plat::TTreeNode* output = RzCheckTree1->Items.Add(nullptr, QStringLiteral("Output Information"));
    output->SetStateIndex(plat::csUnchecked);
    for (const char* table : {"CAT", "PMT", "NIT"})
        RzCheckTree1->Items.AddChild(output, QString::fromLatin1(table))->SetStateIndex(plat::csUnchecked);
    PopupMenu7 = Named(new QMenu(&frm.window), "PopupMenu7");
    jrjSection = MenuItem(PopupMenu7, "jrjSection", QStringLiteral("Add Section"));
    jrjts = MenuItem(PopupMenu7, "jrjts", QStringLiteral("Add TS"));
    jrjnetname = MenuItem(PopupMenu7, "jrjnetname", QStringLiteral("Add network_name"));
    jrjprivatedescriptor = MenuItem(PopupMenu7, "jrjprivatedescriptor", QStringLiteral("Add private_descriptor"));
    jrjqam = MenuItem(PopupMenu7, "jrjqam", QStringLiteral("Add QAM_descriptor"));
    jrjqpsk = MenuItem(PopupMenu7, "jrjqpsk", QStringLiteral("Add QPSK_descriptor"));
    jrjCOFDM = MenuItem(PopupMenu7, "jrjCOFDM", QStringLiteral("Add COFDM_descriptor"));
    jrjSerivicelist = MenuItem(PopupMenu7, "jrjSerivicelist", QStringLiteral("Add serivice_list"));
    N12 = MenuItem(PopupMenu7, "N12", QStringLiteral("Delete"));
    plat::SetPopupMenu(RzCheckTree1, PopupMenu7);
    // Both trees' menus speak the window's language.
    const std::pair<QAction*, const char*> chinese[] = {
        {Searchjrj, "搜索"},           {Sendjrj, "发送"},
        {Readjrj, "读取"},             {Readlasttimeinfo1, "读取上次复用信息"},
        {Savetooutput2, "发送到输出"}, {jrjSection, "增加Section"},
        {jrjts, "增加TS流"},           {jrjnetname, "网络名称"},
        {jrjprivatedescriptor, "增加私有描述"}, {jrjqam, "增加QAM描述"},
        {jrjqpsk, "增加QPSK描述"},     {jrjCOFDM, "增加COFDM描述"},
        {jrjSerivicelist, "增加Serivice_list"}, {N12, "删除"}};
    // The English text is read back from the action, so the items must already exist with their
    // English captions. The key is the object name behind a prefix: N12 becomes "ScmMenuN12".
    for (const auto& [action, text] : chinese) {
        const QString key = QStringLiteral("ScmMenu") + action->objectName();
        frm.text.Lang.add(key, action->text(), QString::fromUtf8(text));
        frm.text.Lang.bind(action, key);
    }
    // The NIT branch's add commands are the NIT editors' handlers; the
    // items stay hidden until a selection offers them.
    NitEditors* nit = &frm.parts.nit();
    // The init capture copies the member pointer into the lambda, since a structured binding can't
    // be captured by plain name before C++20. The action is also the connection's context object,
    // so the connection ends with it.
    for (auto [action, handler] : {std::pair{jrjqam, &NitEditors::jrjqamClick},
                                   std::pair{jrjqpsk, &NitEditors::jrjqpskClick},
                                   std::pair{jrjCOFDM, &NitEditors::jrjCOFDMClick},
                                   std::pair{jrjSerivicelist, &NitEditors::jrjSerivicelistClick},
                                   std::pair{jrjnetname, &NitEditors::jrjnetnameClick},
                                   std::pair{jrjprivatedescriptor, &NitEditors::privatedescriptor1Click}})
        QObject::connect(action, &QAction::triggered, action,
                         [this, nit, handler = handler] { frm.text.Guarded([nit, handler] { (nit->*handler)(); }); });
    // The cast gives both entries one type, which the braced list needs. Expanding comes after the
    // nodes are added, as it can only open branches that exist by then.
    for (plat::TTreeView* tree : {TreeView8, static_cast<plat::TTreeView*>(RzCheckTree1)}) {
        tree->setMinimumHeight(320);
        tree->FullExpand();
    }
    // Each tree with its property grid beside it.
    cxVerticalGrid3 = Named(new plat::TVerticalGrid, "cxVerticalGrid3");
    cxVerticalGrid4 = Named(new plat::TVerticalGrid, "cxVerticalGrid4");
    // Tab 1 is the input side and tab 2 the output side. Tree and grid have the same stretch
    // factor and so share extra width evenly, while the grid keeps at least 260 pixels.
    for (auto [tab, tree, grid] : {std::tuple{1, static_cast<QWidget*>(TreeView8), cxVerticalGrid3},
                                   std::tuple{2, static_cast<QWidget*>(RzCheckTree1), cxVerticalGrid4}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(tree, 1);
        row->addWidget(grid, 1);
        grid->setMinimumWidth(260);
        ScramblerTab(tab)->addLayout(row);
    }
    RzCheckTree1->OnChange = [this](plat::TTreeNode*) { frm.text.Guarded([this] { RzCheckTree1Change(); }); };
    TreeView8->OnChange = [this](plat::TTreeNode*) { frm.text.Guarded([this] { TreeView8Change(); }); };
    TreeView8->OnClick = [this] { frm.text.Guarded([this] { TreeView8Click(); }); };
    // The output grid stores what the user types (the NIT grids' edit
    // state); the input grid takes every edit back.
    cxVerticalGrid4->OnEditing = [this](plat::TGridRow*, const std::optional<QString>& old) {
        cxVerticalGrid4Editing(old);
    };
    cxVerticalGrid4->OnEdited = [this](plat::TGridRow* row, const QString& category, int index,
                                       const std::optional<QString>& value) {
        frm.text.Guarded([&] { cxVerticalGrid4Edited(row, category, index, value); });
    };
    // "Send" of the input tree, "Delete" of the output tree, and the output
    // tree's menu decided on a click.
    QObject::connect(Sendjrj, &QAction::triggered, Sendjrj,
                     [this] { frm.text.Guarded([this] { SendToOutputScrambler(); }); });
    QObject::connect(N12, &QAction::triggered, N12, [this] { frm.text.Guarded([this] { DeleteOutputNodeScrambler(); }); });
    RzCheckTree1->OnClick = [this] { frm.text.Guarded([this] { UpdateOutputTreeMenuScrambler(); }); };
    // Copies the handler set on the output grid above, so this line must stay after that
    // assignment. Both grids then save the old value in the same place.
    cxVerticalGrid3->OnEditing = cxVerticalGrid4->OnEditing;
    cxVerticalGrid3->OnEdited = [this](plat::TGridRow* row, const QString&, int, const std::optional<QString>&) {
        cxVerticalGrid3Edited(row);
    };
    // The NIT editor of the output tree's "NIT" branch works on these.
    frm.parts.nit().editor(NitPage::Scrambler).SetControls([this] {
        // The set is put together whenever the lambda runs, so it carries the pointers that the
        // members hold at that moment. The edit callback leads back into this class, to
        // ApplyScramblerOutputGridEdit.
        return NitPageControls{.tree = RzCheckTree1,
                               .grid = cxVerticalGrid4,
                               .inputTree = TreeView8,
                               .inputGrid = cxVerticalGrid3,
                               .saveToOutput = Savetooutput2,
                               .netname = jrjnetname,
                               .priv = jrjprivatedescriptor,
                               .qam = jrjqam,
                               .qpsk = jrjqpsk,
                               .cofdm = jrjCOFDM,
                               .services = jrjSerivicelist,
                               .hideAfterDelivery = {jrjqam, jrjqpsk, jrjCOFDM},
                               .showAfterDelivery = {},
                               .hideAfterName = {jrjnetname},
                               .showAfterName = {},
                               .showSelected = {},
                               .applyEdit = [this](const QString& old) { return ApplyScramblerOutputGridEdit(old); }};
    });
    // One tab per CA system with the lamps of its ECMG and EMMG links.
    for (int n = 0; n < 4; ++n) {
        // Names and captions count from 1, the lamp arrays from 0: n = 0 gives "CaTab1" and "CA1"
        // with the lamps ecm[0] and emm[0].
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("CaTab%1").arg(n + 1));
        PageControl8->addTab(tab, QString());
        const QString key = QStringLiteral("CaTab%1").arg(n + 1);
        frm.text.Lang.add(key, QStringLiteral("CA%1").arg(n + 1), QStringLiteral("%1号CA系统").arg(n + 1));
        frm.text.Lang.bindTab(PageControl8, tab, key);
        auto* lamps = new QHBoxLayout(tab);
        lamps->addWidget(new QLabel(QStringLiteral("ECMG")));
        // The lamps belong to the page frame's arrays and are only placed here, so the frame must
        // have created them before this constructor runs. Being in the layout makes them children
        // of this tab.
        lamps->addWidget(frm.frame.ecm[n]);
        lamps->addSpacing(24);
        lamps->addWidget(new QLabel(QStringLiteral("EMMG")));
        lamps->addWidget(frm.frame.emm[n]);
        lamps->addStretch(1);
    }
    tdttime = Named(new plat::TEdit, "tdttime");
    tdttime->SetText(QStringLiteral("0"));
    acset = Named(new plat::TButton, "acset");
    ProgressBar12 = Named(new QProgressBar, "ProgressBar12");
    ProgressBar13 = Named(new QProgressBar, "ProgressBar13");
    // A new QProgressBar starts below its minimum and shows no percentage; setting 0 gives it a
    // real starting value.
    for (QProgressBar* bar : {ProgressBar12, ProgressBar13})
        bar->setValue(0);
    for (QWidget* w : std::initializer_list<QWidget*>{tdttime, acset, ProgressBar12, ProgressBar13})
        page->addWidget(w);
    // The stretch takes up the spare height, so the controls stay together at the top of the page.
    page->addStretch(1);

    BuildEncoderMuxProgramTab();
    // Must come after the tab loop, because it puts its second group box into tab 6.
    BuildNetworkSettingsControls();
}

// A click refills the grid just as a changed selection does in TreeView8Change.
void MuxPrograms::TreeView8Click() {
    ShowScramblerInputGrid();
}

void MuxPrograms::RzCheckTree1Change() {
    ShowScramblerOutputGrid();
}

void MuxPrograms::TreeView8Change() {
    ShowScramblerInputGrid();
}

// Runs as an edit begins, for both grids. A cell without a value is remembered as an empty string,
// so the later handlers needn't tell the two cases apart.
void MuxPrograms::cxVerticalGrid4Editing(const std::optional<QString>& oldValue) {
    frm.parts.nit().EditingOldValue = oldValue.value_or(QString());
}

// Hands the edit to the NIT editor of this page, the one that received this grid and the edit
// callback through SetControls in the constructor.
void MuxPrograms::cxVerticalGrid4Edited(plat::TGridRow* row, const QString& category, int index,
                                        const std::optional<QString>& value) {
    frm.parts.nit().editor(NitPage::Scrambler).GridEdited(row, category, index, value);
}

// Undoes the edit by writing back what cxVerticalGrid4Editing saved: "0100" overtyped with "0200"
// turns into "0100" again. This holds only if the saved value comes from the same cell, so the
// editing event must run first.
void MuxPrograms::cxVerticalGrid3Edited(plat::TGridRow* row) {
    row->SetValue(frm.parts.nit().EditingOldValue);
}

// The index must be 0 to 6, and nothing checks it. The cast is valid because the constructor gives
// each of these tabs a QVBoxLayout.
QBoxLayout* MuxPrograms::ScramblerTab(int index) const {
    return static_cast<QBoxLayout*>(PageControl7->widget(index)->layout());
}

// Channel counts from 1, as the fields of O_Pro_No do, while node indexes count from 0: channel 2
// reads field 2 and marks the level 1 node with index 1. A non-empty field selects image 6, an
// empty one image 4.
void MuxPrograms::SetChannelNodeImages(int channel) {
    const bool hasPrograms =
        !SettingsStore::GetField(ReadValue(QStringLiteral("O_Pro_No")), QLatin1Char('\\'), channel).isEmpty();
    for (plat::TTreeNode* n : TreeView8->Items) {
        if (n->Level() == 1 && n->Index() == channel - 1) {
            n->SetImageIndex(hasPrograms ? 6 : 4);
            // The selected image is set to the same number, so the icon doesn't change when the
            // node is selected.
            n->SetSelectedIndex(hasPrograms ? 6 : 4);
            return;
        }
    }
}

// Takes the first node that is the second child of its parent and whose text begins with "TS". A
// result of 0 means none was found; it can't be mistaken for a match, since absolute index 0 is a
// root node and a match must have a parent.
int MuxPrograms::FindFirstTsNode() const {
    for (plat::TTreeNode* n : TreeView9->Items)
        if (n->Parent() && n->Index() == 1 && n->Text().startsWith(QLatin1String("TS")))
            return n->AbsoluteIndex();
    return 0;
}

// Counts the non-empty fields between commas, so gaps don't matter: "5,,7," splits into four
// fields and counts 2. The 30 commas a new device starts with count 0.
int MuxPrograms::OutputProgramCount() const {
    const QStringList fields = ReadValue(QStringLiteral("o_i_td")).split(QLatin1Char(','));
    return int(std::count_if(fields.begin(), fields.end(), [](const QString& f) { return !f.isEmpty(); }));
}

// Compares with exactly 32 and reads the stored value anew at each call, so the answer follows
// every write to o_i_td.
bool MuxPrograms::IsOutputProgramListFull() const {
    return OutputProgramCount() == 32;
}

// The text holds one character per position in blocks of 70 for each channel, with c and the
// returned positions counted from 1. For c = 2 and j = 3 it looks at offset 72. Beyond the end of
// a short text mid gives an empty string, which counts as not selected.
QList<int> MuxPrograms::SelectedPositions(const QString& flags, int c) {
    constexpr int perChannel = 70;
    QList<int> out;
    for (int j = 1; j <= perChannel; ++j)
        if (flags.mid((c - 1) * perChannel + j - 1, 1) == QLatin1String("1"))
            out << j;
    return out;
}
