// The single-channel multiplexer's program trees with their fixed table
// nodes; the page fills the tables from its captured tables.
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <QAction>
#include <functional>
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "platform/PopupMenu.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPoint>
#include <QVariant>

#include <tuple>

#include <vector>

// Builds the page's input and output program trees with their menus, grids and click handlers, and
// keeps them in step with the device shown. The constructor lays down the nodes that stay: eight
// channels of five tables on the input side, five tables on the output side. When the device
// changes, ResetForNewDevice clears what hangs below those tables; on each call it also refreshes
// the shared program numbers, the switch marks and the output NIT. The programtree functions find
// nodes by position or text and keep channel, program and descriptor numbers in node data, apart
// from the visible text.
SingleMux::SingleMux(const PageServices& f) : Subsystem(f) {
    const QStringList tables{"CAT", "PMT", "SDT", "NIT", "PIDs"};
    TreeView5 = Named(new plat::TTreeView, "TreeView5");
    // Gives the plain and the selected state the same picture, so a node does not change its image
    // when it is picked. Returning the node lets the call wrap the one that creates it.
    auto withImage = [](plat::TTreeNode* n, int image) {
        n->SetImageIndex(image);
        n->SetSelectedIndex(image);
        return n;
    };
    plat::TTreeNode* input = withImage(TreeView5->Items.Add(nullptr, QStringLiteral("Input Information")), 5);
    // ClearMuxTreeNodes relies on the depth laid down here: root 0, channel 1, table 2, so read
    // content starts at level 3.
    for (int c = 1; c <= 8; ++c) {
        plat::TTreeNode* ch = withImage(TreeView5->Items.AddChild(input, QStringLiteral("CH%1").arg(c)), 4);
        for (const QString& table : tables)
            withImage(TreeView5->Items.AddChild(ch, table), 7);
    }
    PopupMenu4 = Named(new QMenu(&frm.window), "PopupMenu4");
    Search1 = MenuItem(PopupMenu4, "Search1", QStringLiteral("Search"), [this] { Search1Click(); });
    Read1 = MenuItem(PopupMenu4, "Read1", QStringLiteral("Read"), [this] { Read1Click(); });
    Send1 = MenuItem(PopupMenu4, "Send1", QStringLiteral("Send"), [this] { Send1Click(); });
    Savetooutput1 = MenuItem(PopupMenu4, "Savetooutput1", QStringLiteral("Save to output"),
                             [this] { frm.parts.nit().Savetooutput1Click(); });
    plat::SetPopupMenu(TreeView5, PopupMenu4);

    TreeView6 = Named(new plat::TTreeView, "TreeView6");
    // This tree has no channel level: its tables sit at level 1 and their content at level 2.
    plat::TTreeNode* output = withImage(TreeView6->Items.Add(nullptr, QStringLiteral("Output Information")), 5);
    for (const QString& table : tables)
        withImage(TreeView6->Items.AddChild(output, table), 8);

    // A menu of the form that no control uses.
    PopupMenu3 = Named(new QMenu(&frm.window), "PopupMenu3");
    MenuItem1 = MenuItem(PopupMenu3, "MenuItem1", QStringLiteral("Add"), [this] { MenuItem1Click(); });
    MenuItem2 = MenuItem(PopupMenu3, "MenuItem2", QStringLiteral("Edit"), [this] { MenuItem2Click(); });

    PopupMenu5 = Named(new QMenu(&frm.window), "PopupMenu5");
    auto item = [this](const char* name, const char* caption, std::function<void()> onClick = {}) {
        return MenuItem(PopupMenu5, name, QString::fromLatin1(caption), std::move(onClick));
    };
    Send2 = item("Send2", "Send", [this] { Send2Click(); });
    // The NIT subsystem must be reachable through frm.parts while this page is being built,
    // because its editor receives the page's controls before the constructor ends.
    NitEditor& nit = frm.parts.nit().editor(NitPage::SingleMux);
    Section = item("Section", "Add Section", [this] { SectionClick(); });
    Addnetworkname = item("Addnetworkname", "Add network_name", [this] { AddnetworknameClick(); });
    private_descriptor = item("private_descriptor", "Add private_descriptor", [this] { private_descriptorClick(); });
    muxlnc = item("muxlnc", "Add Logical Channel Descriptor", [this] { muxlncClick(); });
    QAM = item("QAM", "Add QAM_descriptor", [this] { QAMClick(); });
    QPSK = item("QPSK", "Add QPSK_descriptor", [this] { QPSKClick(); });
    AddCOFDMdescriptor1 = item("AddCOFDMdescriptor1", "Add COFDM_descriptor", [this] { AddCOFDMdescriptor1Click(); });
    serivice_list = item("serivice_list", "Add serivice_list", [this] { serivice_listClick(); });
    Delete = item("Delete", "Delete", [this] { DeleteClick(); });
    AddTs = item("AddTs", "Add TS", [this] { AddTsClick(); });
    Disable2 = item("Disable2", "Disable", [this] { Disable2Click(); });
    AddtoPMT1 = item("AddtoPMT1", "Add to PMT", [this] { AddtoPMT1Click(); });
    Up1 = item("Up1", "Up", [this] { Up1Click(); });
    Down1 = item("Down1", "Down", [this] { Down1Click(); });
    Add_program = item("Add_program", "Add program", [this] { Add_programClick(); });
    // Every item waits for a selection that offers it.
    for (QAction* a : PopupMenu5->actions())
        a->setVisible(false);

    ProgressBar9 = Named(new QProgressBar, "ProgressBar9");
    // One full Read makes twelve steps: six from the channel captures and six from rebuilding the
    // trees.
    ProgressBar9->setRange(0, 12);
    ProgressBar9->setTextVisible(false);
    cxVerticalGrid1 = Named(new plat::TVerticalGrid, "cxVerticalGrid1");
    cxVerticalGrid2 = Named(new plat::TVerticalGrid, "cxVerticalGrid2");
    PageControl6 = Named(new plat::TPageControl, "PageControl6");
    // One loop builds both tabs, tree and grid side by side with equal stretch. A tab is added
    // with an empty caption, its text being left to the language key bound to it.
    for (auto [tree, grid, key] : {std::tuple{TreeView5, cxVerticalGrid1, "Qam4NitInput"},
                                   std::tuple{TreeView6, cxVerticalGrid2, "Qam4NitOutput"}}) {
        tree->setMinimumHeight(320);
        tree->Items.GetFirstNode()->Expand(false);
        grid->setMinimumWidth(260);
        auto* tab = new QWidget;
        auto* row = new QHBoxLayout(tab);
        row->addWidget(tree, 1);
        row->addWidget(grid, 1);
        PageControl6->addTab(tab, QString());
        frm.text.Lang.bindTab(PageControl6, tab, QString::fromLatin1(key));
    }
    QBoxLayout* page = frm.frame.PageLayout(QStringLiteral("TabSheet32"));
    page->addWidget(ProgressBar9);
    page->addWidget(PageControl6);
    page->addStretch(1);

    // Every click and every move of the selection shows the node; a press
    // of any button gives the tree its menu.
    TreeView5->OnClick = [this] { frm.text.Guarded([this] { TreeView5Click(); }); };
    TreeView5->OnChange = [this](plat::TTreeNode*) { frm.text.Guarded([this] { TreeView5Change(); }); };
    TreeView5->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { TreeView5MouseDown(); };
    TreeView5->OnExpanded = [this](plat::TTreeNode*) { TreeView5Expanded(); };
    TreeView6->OnClick = [this] { frm.text.Guarded([this] { TreeView6Click(); }); };
    TreeView6->OnChange = [this](plat::TTreeNode*) { frm.text.Guarded([this] { TreeView6Change(); }); };
    TreeView6->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { TreeView6MouseDown(); };
    PageControl6->OnChange = [this] { frm.text.Guarded([this] { PageControl6Change(); }); };
    // The input grid only shows; the output grid stores what the user types.
    cxVerticalGrid2->OnEditing = [this](plat::TGridRow*, const std::optional<QString>& old) {
        cxVerticalGrid2Editing(old);
    };
    cxVerticalGrid2->OnEdited = [this](plat::TGridRow* row, const QString& category, int index,
                                       const std::optional<QString>& value) {
        frm.text.Guarded([&] { cxVerticalGrid2Edited(row, category, index, value); });
    };
    // The NIT editor of the output tree's "NIT" branch works on these. Until
    // the next selection the menu offers what fits the stream with its
    // delivery, or one more network descriptor.
    nit.SetControls([this] {
        // The set is put together when the editor calls this function, from the members as they
        // are at that moment. It captures this, so it must not be called after the page is gone.
        return NitPageControls{
            .tree = TreeView6,
            .grid = cxVerticalGrid2,
            .inputTree = TreeView5,
            .inputGrid = cxVerticalGrid1,
            .saveToOutput = Savetooutput1,
            .section = Section,
            .ts = AddTs,
            .netname = Addnetworkname,
            .priv = private_descriptor,
            .lcn = muxlnc,
            .qam = QAM,
            .qpsk = QPSK,
            .cofdm = AddCOFDMdescriptor1,
            .services = serivice_list,
            .del = Delete,
            .hideAfterDelivery = {Send2, Section, Addnetworkname, QAM, QPSK, AddCOFDMdescriptor1, AddTs, Disable2},
            .showAfterDelivery = {private_descriptor, serivice_list, Delete},
            .hideAfterName = {Send2, Section, Addnetworkname, QAM, QPSK, serivice_list, Delete, AddTs, Disable2},
            .showAfterName = {private_descriptor},
            .showSelected = [this] { TreeView6Click(); }};
    });
}

// Empties the table nodes but leaves the tables themselves, which the constructor creates only
// once.
void SingleMux::ClearMuxTreeNodes() {
    for (auto [tree, level] : {std::pair{TreeView5, 3}, std::pair{TreeView6, 2}}) {
        // Nodes are gathered before any is deleted, since deleting would change Items under the
        // loop. Taking a single level per tree means no gathered node lies below another, so none
        // is deleted through its parent first.
        std::vector<plat::TTreeNode*> doomed;
        for (plat::TTreeNode* n : tree->Items)
            if (n->Level() == level)
                doomed.push_back(n);
        for (plat::TTreeNode* n : doomed)
            n->Delete();
    }
}

// A rename has to reach the remembered names too; otherwise ResetForNewDevice would take the
// renamed device for a different one and throw away its tables.
void SingleMux::ReplaceDeviceName(const QString& from, const QString& to) {
    if (PageDevice == from)
        PageDevice = to;
    if (DescriptorListsDevice == from)
        DescriptorListsDevice = to;
}

// The read tables and texts go only when the name differs from PageDevice, so choosing the same
// device again keeps them. The program numbers, the switch marks and the NIT tree below are
// refreshed on either path.
void SingleMux::ResetForNewDevice(const QString& name) {
    if (name != PageDevice) {
        PageDevice = name;
        ClearMuxTreeNodes();
        // Level 1 holds the channel nodes; 4 is the image the constructor gave them.
        for (plat::TTreeNode* node : TreeView5->Items)
            if (node->Level() == 1)
                node->SetImageIndex(4);
        for (QString* text : {&AllPidListText, &InputServiceIdText, &InputProgramNameText, &InputCaSystemText,
                              &InputSdtInfoText, &MapWordText, &CurrentProgramDescriptorText})
            text->clear();
        CapturedChannelMask = 0;
        OutputProgramCount = 0;
        SelectedServiceChannel = 0;
        SelectedServiceProgram = 0;
        ProgressBar9->setValue(0);
    }
    // The program numbers the device's output has: the table is shared with
    // the other multiplexer pages, which fill it with their own device's.
    QStringList numbers(40, QStringLiteral("0"));
    // Empty numbers take no slot, so the used entries stay together at the front: "", "101", "102"
    // fill slots 0 and 1 with 101 and 102, and the rest stay "0". Programs beyond the fortieth
    // slot are dropped.
    qsizetype slot = 0;
    const MuxPrograms& mux = frm.parts.mux();
    for (const MuxPrograms::OutputProgram& p : mux.OutputProgramList()) {
        const QString number = mux.ProgramValue(QStringLiteral("N_Service_Id"), p.channel, p.program);
        if (!number.isEmpty() && slot < numbers.size())
            numbers[slot++] = number;
    }
    frm.state.OutputProgramNumberTable = numbers;
    // The switches as the device's settings image sends them, and the NIT
    // it sends.
    TMyIniFile ini(frm.store.SettingsPath);
    // The defaults differ: with no stored value the NIT counts as off and the SDT as on. Any text
    // other than "0" means on.
    const bool nitOn = ini.ReadString(name, QStringLiteral("nitsw"), QStringLiteral("0")) != QLatin1String("0");
    const bool sdtOn = ini.ReadString(name, QStringLiteral("sdtsw"), QStringLiteral("1")) != QLatin1String("0");
    for (plat::TTreeNode* node : TreeView6->Items) {
        if (node->Level() != 1)
            continue;
        // The match is on the beginning of the text because the node may already carry the "*" of
        // an earlier call. The level test above keeps content nodes with similar text from being
        // renamed.
        if (node->Text().startsWith(QLatin1String("NIT")))
            node->SetText(nitOn ? QStringLiteral("NIT*") : QStringLiteral("NIT"));
        else if (node->Text().startsWith(QLatin1String("SDT")))
            node->SetText(sdtOn ? QStringLiteral("SDT*") : QStringLiteral("SDT"));
    }
    try {
        frm.parts.nit().editor(NitPage::SingleMux).BuildNitTree();
    } catch (const nitvalues::EConvertError&) {
        // A stored value that is no number: the sections before it show.
    }
}

namespace programtree {

// Takes n from 1, so 3 gives the root's child at index 2, which is CH3 in the input tree. An empty
// tree or an n outside 1 to the child count gives null.
plat::TTreeNode* ChannelNode(plat::TTreeView* tree, int n) {
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    return root && n >= 1 && n <= root->Count() ? root->Item(n - 1) : nullptr;
}

// Searches direct children only and returns the first whose whole text is equal; a null parent
// gives null. An output table switched on reads "NIT*", which does not match "NIT".
plat::TTreeNode* ChildWithText(plat::TTreeNode* parent, const QString& text) {
    for (int i = 0; parent && i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == text)
            return parent->Item(i);
    return nullptr;
}

// Names the PIDs 0x10 to 0x14 that DVB reserves for service information; any other PID gets the
// general "SI:" label.
QString SiLabel(int pid) {
    switch (pid) {
    case 0x10: return QStringLiteral("NIT:");
    case 0x11: return QStringLiteral("SDT/BAT:");
    case 0x12: return QStringLiteral("EIT:");
    case 0x13: return QStringLiteral("RST:");
    case 0x14: return QStringLiteral("TDT/TOT:");
    default: return QStringLiteral("SI:");
    }
}

// Pads to four upper-case hex digits, so 0x1A becomes "001A".
QString PidText(int pid) {
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
}

namespace {
// Beside the node's text, out of the toolkit's way.
constexpr int ServiceProgramRole = Qt::UserRole + 0x5c1;
// Derived from the role above, so that both numbers can sit on one node without overwriting each
// other.
constexpr int DescriptorNumberRole = ServiceProgramRole + 1;
} // namespace

// A QPoint carries the pair in a single role, channel as x and program as y; ServiceProgramOf
// unpacks it in the same order. A null node is ignored.
void KeepServiceProgram(plat::TTreeNode* service, int channel, int program) {
    if (service)
        service->setData(0, ServiceProgramRole, QPoint(channel, program));
}

// A node that was never marked holds an invalid QVariant and gives nullopt, which keeps it apart
// from a node marked with the pair 0, 0. Null is accepted as well.
std::optional<std::pair<int, int>> ServiceProgramOf(const plat::TTreeNode* service) {
    const QVariant v = service ? service->data(0, ServiceProgramRole) : QVariant();
    if (!v.isValid())
        return std::nullopt;
    const QPoint p = v.toPoint();
    return std::pair(p.x(), p.y());
}

// Stores the descriptor's position for DescriptorNumberOf to read back; a null node is ignored.
void KeepDescriptorNumber(plat::TTreeNode* descriptor, int n) {
    if (descriptor)
        descriptor->setData(0, DescriptorNumberRole, n);
}

// Checks validity before converting, because toInt on an unset value would give 0 and look like a
// real number.
std::optional<int> DescriptorNumberOf(const plat::TTreeNode* descriptor) {
    const QVariant v = descriptor ? descriptor->data(0, DescriptorNumberRole) : QVariant();
    return v.isValid() ? std::optional(v.toInt()) : std::nullopt;
}

// Adds one child per tag in list order and numbers them from 1: tags "09" and "52" become
// "tag:0x09" with number 1 and "tag:0x52" with number 2. The number tells apart two descriptors
// that share a tag.
void AddDescriptorTagNodes(plat::TTreeView* tree, plat::TTreeNode* service, const QStringList& tags) {
    for (int n = 1; n <= tags.size(); ++n)
        KeepDescriptorNumber(tree->Items.AddChild(service, "tag:0x" + tags[n - 1]), n);
}

} // namespace programtree
