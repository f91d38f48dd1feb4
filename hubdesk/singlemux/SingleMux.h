#pragma once
// The single-channel multiplexer's page (UDP): its input and output
// program trees.
#include "hubdesk/Subsystem.h"
#include "platform/TreeView.h"

class SingleMux : public Subsystem {
public:
    // Puts the program tree on the page.
    explicit SingleMux(TFrmMain& frm);

    // Program nodes of the input and output trees.
    void ClearMuxTreeNodes();

    plat::TTreeView* TreeView5 = nullptr; // input tree
};
