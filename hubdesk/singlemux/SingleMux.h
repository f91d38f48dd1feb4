#pragma once
// The single-channel multiplexer's page (UDP): its input and output
// program trees.
#include "hubdesk/Subsystem.h"
#include "platform/TreeView.h"

class QAction;
class QMenu;

class SingleMux : public Subsystem {
public:
    // Puts the program tree on the page.
    explicit SingleMux(TFrmMain& frm);

    // The entries below the tables of the input (level 3) and output
    // (level 2) trees, with all below them.
    void ClearMuxTreeNodes();

    // ===== List text helpers (ListTextHelpers.cpp) =====
    // Each replaces one item of a delimiter-ended list and puts the outcome
    // in result; text itself is not changed. Items and entries count from 1.
    // An item (or entry) the text does not hold is never made up: result is
    // then the text unchanged and the call returns false.
    // Item a (",") of entry b ("\").
    static bool SetListItem(const QString& text, const QString& item, QString& result, int a, int b);
    // Item a of a "|"-ended list; an empty item removes item a with its "|".
    static bool SetBarItem(const QString& text, const QString& item, QString& result, int a);
    // Item a of a ";"-ended list; an empty item removes item a with its ";".
    static bool SetSemicolonItem(const QString& text, const QString& item, QString& result, int a);
    // Item a of a "."-ended list (dot set) or ","-ended list; an empty item
    // stays as an empty item.
    static bool SetSubItem(const QString& text, const QString& item, QString& result, bool dot, int a);

    // Input tree: "Input Information" holding "CH1".."CH8", each with
    // "CAT", "PMT", "SDT", "NIT", "PIDs"; output tree: "Output Information"
    // with the same five tables.
    plat::TTreeView* TreeView5 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction *Search1 = nullptr, *Read1 = nullptr, *Send1 = nullptr, *Savetooutput1 = nullptr;
    plat::TTreeView* TreeView6 = nullptr;
};
