// The single-channel multiplexer's program trees with their fixed table
// nodes; the page fills the tables from its captured tables.
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "platform/PopupMenu.h"

#include <QBoxLayout>
#include <QMenu>

#include <vector>

SingleMux::SingleMux(PageHost& f) : Subsystem(f) {
    const QStringList tables{"CAT", "PMT", "SDT", "NIT", "PIDs"};
    TreeView5 = Named(new plat::TTreeView, "TreeView5");
    auto withImage = [](plat::TTreeNode* n, int image) {
        n->SetImageIndex(image);
        n->SetSelectedIndex(image);
        return n;
    };
    plat::TTreeNode* input = withImage(TreeView5->Items.Add(nullptr, QStringLiteral("Input Information")), 5);
    for (int c = 1; c <= 8; ++c) {
        plat::TTreeNode* ch = withImage(TreeView5->Items.AddChild(input, QStringLiteral("CH%1").arg(c)), 4);
        for (const QString& table : tables)
            withImage(TreeView5->Items.AddChild(ch, table), 7);
    }
    PopupMenu4 = Named(new QMenu(&frm), "PopupMenu4");
    Search1 = MenuItem(PopupMenu4, "Search1", QStringLiteral("Search"), [this] { Search1Click(); });
    Read1 = MenuItem(PopupMenu4, "Read1", QStringLiteral("Read"), [this] { Read1Click(); });
    Send1 = MenuItem(PopupMenu4, "Send1", QStringLiteral("Send"));
    Savetooutput1 = MenuItem(PopupMenu4, "Savetooutput1", QStringLiteral("Save to output"),
                             [this] { frm.nit().Savetooutput1Click(); });
    plat::SetPopupMenu(TreeView5, PopupMenu4);

    TreeView6 = Named(new plat::TTreeView, "TreeView6");
    plat::TTreeNode* output = withImage(TreeView6->Items.Add(nullptr, QStringLiteral("Output Information")), 5);
    for (const QString& table : tables)
        withImage(TreeView6->Items.AddChild(output, table), 8);

    ProgressBar9 = Named(new QProgressBar, "ProgressBar9");
    ProgressBar9->setRange(0, 12);
    ProgressBar9->setTextVisible(false);
    QBoxLayout* page = frm.PageLayout(QStringLiteral("TabSheet32"));
    page->addWidget(ProgressBar9);
    for (plat::TTreeView* tree : {TreeView5, TreeView6}) {
        tree->setMinimumHeight(320);
        tree->Items.GetFirstNode()->Expand(false);
        page->addWidget(tree);
    }
    page->addStretch(1);
}

void SingleMux::ClearMuxTreeNodes() {
    for (auto [tree, level] : {std::pair{TreeView5, 3}, std::pair{TreeView6, 2}}) {
        std::vector<plat::TTreeNode*> doomed;
        for (plat::TTreeNode* n : tree->Items)
            if (n->Level() == level)
                doomed.push_back(n);
        for (plat::TTreeNode* n : doomed)
            n->Delete();
    }
}

namespace programtree {

plat::TTreeNode* ChannelNode(plat::TTreeView* tree, int n) {
    plat::TTreeNode* root = tree->Items.GetFirstNode();
    return root && n >= 1 && n <= root->Count() ? root->Item(n - 1) : nullptr;
}

plat::TTreeNode* ChildWithText(plat::TTreeNode* parent, const QString& text) {
    for (int i = 0; parent && i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == text)
            return parent->Item(i);
    return nullptr;
}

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

QString PidText(int pid) {
    return QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace programtree
