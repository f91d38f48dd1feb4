#pragma once
// The access-criteria list of the scrambling multiplexer and the IP-to-QAM
// unit: ListView3 is the master copy (row position = AC index), the channel
// editor's list is rebuilt from it after every change, and register 0x1032
// carries it in the window's entry form. One page for both windows;
// TAcPageRules holds where they differ.
#include "devmgr/core/RegisterImage.h"

#include <map>

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <map>

class QWidget;
class TChannelTsForm;
class TRegisterFrame;
namespace plat {
class TButton;
class TEdit;
class TListItem;
class TListView;
}

struct TAcPageRules {
    // 256 (scrambling multiplexer) or 16 entries.
    int maxEntries = 256;
    // 518-byte entries with 16-bit number and index, two an item (else
    // 516-byte entries with 8-bit ones, one an item).
    bool wideEntries = true;
    // A selected row fills the ECM field too.
    bool selectionFillsEcm = true;
    bool buttonsVisible = false;
    // Caption key of the delete button.
    const char* deleteKey = "AcDelete";
    // The window's handlers of the page's controls (Button12Click,
    // Button13Click, ListView3SelectItem, Button36Click, Button37Click),
    // which call the page's; the page's when not given.
    std::function<void()> addClick;
    std::function<void()> deleteClick;
    std::function<void(plat::TListItem*, bool)> selectItem;
    std::function<void()> readClick;
    std::function<void()> saveClick;
};

class TAccessCriteriaPage {
public:
    static constexpr int Register = 0x1032;
    plat::TListView* ListView3 = nullptr;
    plat::TEdit* Edit45 = nullptr; // AC data
    plat::TEdit* Edit51 = nullptr; // ECM private data
    plat::TButton* Button12 = nullptr;
    plat::TButton* Button13 = nullptr;
    plat::TButton* Button36 = nullptr;
    plat::TButton* Button37 = nullptr;
    std::function<TChannelTsForm*()> editor;
    // What the list holds of the device's since it was last emptied.
    TItemList RowsRead;
    // An entry came cut, or one before it never came, since the list was
    // last emptied: no later entry is taken.
    bool EntryCut = false;
    // The items the device sent whole since the list was last emptied, by
    // index, and the entries it counted (-1 before the count came).
    std::map<int, QByteArray> DeviceItems;
    int DeviceRows = -1;

    void Create(TRegisterFrame& window, QWidget* parent, TAcPageRules rules);

    void Button12Click(); // add
    void Button13Click(); // delete
    void ListView3SelectItem(plat::TListItem* item, bool selected);
    // Read: refused while busy; else the list emptied and the get queued.
    void Button36Click();
    // The whole list as set commands (an empty list as one zeroed entry):
    // each item as the device sent it with the rows the user set laid on it.
    QStringList SaveCommands() const;
    // Save with its own count (the IP-to-QAM unit's button).
    void Button37Click();
    // A 0x1032 item's data as it came into the list and the editor: only
    // whole entries, none after one cut short.
    void ShowAccessCriteria(const QByteArray& data);
    // The list and the editor's list emptied, the AC indexes checked.
    void Empty();

private:
    void AppendRow(int index, const QString& ac, const QString& ecm);
    void RebuildEditor(bool checkIndexes);
    void EditorFollows(bool checkIndexes);

    TRegisterFrame* w = nullptr;
    TAcPageRules r;
};
