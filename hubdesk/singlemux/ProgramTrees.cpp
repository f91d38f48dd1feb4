// The single-channel multiplexer's program trees. The page fills them from
// its captured tables once it is built; until then there are no program
// nodes to remove.
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/Hubdesk.h"

#include <QBoxLayout>

SingleMux::SingleMux(TFrmMain& f) : Subsystem(f) {
    TreeView5 = Named(new plat::TTreeView, "TreeView5");
    QBoxLayout* page = frm.PageLayout(QStringLiteral("TabSheet32"));
    page->addWidget(TreeView5);
    page->addStretch(1);
}

void SingleMux::ClearMuxTreeNodes() {}
