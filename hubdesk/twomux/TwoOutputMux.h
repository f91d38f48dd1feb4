#pragma once
// The two-output multiplexer's page: its register reads over the device
// link, its input and output program trees and its program keys.
#include "hubdesk/Subsystem.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QList>
#include <QString>

#include <array>

class TwoOutputMux : public Subsystem {
public:
    // Puts the program trees on the page.
    explicit TwoOutputMux(TFrmMain& frm);

    // ===== Register reads (MuxQuery.cpp) =====
    void MuxQuery(const QString& code, int part, QString& text);

    // ===== Program trees and keys (ProgramKeys.cpp) =====
    // Program nodes of the input tree (channel 1..8, 0 all) and output tree.
    void ClearInputTree(int channel);
    void ClearOutputTree();
    // The input and output programs of the selected device into the trees.
    void ShowInputPrograms();
    void ShowOutputPrograms(int mode);
    // The program keys a new two-output multiplexer starts with, and their values.
    static QList<QPair<QString, QString>> NewDeviceValues();
    // The temporary program keys of a two-output multiplexer and its emptied
    // program trees.
    void ResetTwoMuxPrograms(const QString& name);
    // The program keys a new two-output multiplexer gets (its shared-PID
    // keys stay), "input" "1", and the EMM PID lists too when emmLists.
    void WriteTwoMuxProgramKeys(const QString& name, bool emmLists);
    // Node 1 of the program trees selected, each tree expanded when it holds
    // only its channel nodes.
    void SelectTwoMuxProgramNodes();

    // Rate chart history of the two outputs; -5 marks "no sample yet".
    std::array<std::array<int, 25>, 2> TwoMuxRateHistory{};

    // The page's tabs: 0 "CH Data", 1 "Remote Data", 2 "Real Time Data",
    // 3 "NIT Parameters", 4 "PID".
    plat::TPageControl* PageControl2 = nullptr;
    plat::TTreeView* TreeView2 = nullptr; // input tree
    plat::TTreeView* TreeView3 = nullptr; // output tree
};
