#pragma once
// A NIT as a subtree of a window's tree below its "NIT" node: the network id
// node, "Network_Descriptors" and "Transport_Stream_Descriptors", always
// found by position (never by text), each node carrying its record. What
// every window with such a subtree shares: where a node stands, which items
// of the NIT menu it offers, the first free transport_stream_id, the
// transport-stream page's commits and the records taken in tree order.
#include "platform/Translator.h"
#include "platform/TreeView.h"
#include "sectora/PsiRecords.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;

namespace plat {
class TEdit;
} // namespace plat

namespace psi {

enum class TNitPlace { None, Root, NetworkId, NetworkGroup, TsGroup, NetworkDescriptor, TsEntry, TsDescriptor };

// Where the node stands below nitNode (the "NIT" node itself is Root).
TNitPlace NitPlaceOf(const plat::TTreeNode* node, const plat::TTreeNode* nitNode);

// The items of the NIT menu, in the menu's order.
enum TNitMenuItem : int {
    NitMenuAddNit,
    NitMenuAddTs,
    NitMenuAddName,
    NitMenuAddPrivate,
    NitMenuAddCable,
    NitMenuAddSatellite,
    NitMenuAddTerrestrial,
    NitMenuAddServiceList,
    NitMenuDelete,
    NitMenuAddLogical,
    NitMenuItemCount
};
// The item's object name ("N1", "AddTSA1", ...) and the tag of the
// descriptor it adds (-1 for the others).
const char* NitMenuName(int item);
int NitMenuTag(int item);
// The items' captions (Chinese, English); the windows word two of them
// their own way.
std::vector<plat::TranslatedText> NitMenuTexts(const QString& deleteEnglish, const QString& logicalChinese,
                                               const QString& logicalEnglish);
// What the items do: add a NIT, a transport stream, a descriptor of the
// item's tag; delete.
struct TNitMenuActions {
    std::function<void()> addNit;
    std::function<void()> addTs;
    std::function<void(int tag)> addDescriptor;
    std::function<void()> remove;
};
// The ten items appended to the menu, named, captioned from `texts` and
// running `actions` (with `context` alive).
void AddNitMenuItems(QMenu* menu, plat::Translator& texts, std::array<QAction*, NitMenuItemCount>& items,
                     QObject* context, const TNitMenuActions& actions);
// The items an edited NIT offers on the node: one network name per NIT,
// one delivery system, one service list and one logical-channel list per
// transport stream.
std::vector<int> NitMenuItemsFor(const plat::TTreeNode* node, TNitPlace place);

// A child of the transport-stream group carries this id.
bool IsTsIdUsed(const plat::TTreeNode* group, int id);
// The smallest id from 1 on that no child carries; -1 when none is left.
int FreeTsId(const plat::TTreeNode* group);
// A new entry with that id, no descriptors; null when none is free.
TTsInfo* NewTsEntry(const plat::TTreeNode* group);

// The transport-stream page's fields into the stream's record. The id is
// decimal 0..65535 ("isint"), no other stream of the group may carry it
// ("Repeat", the field shows the stream's id again); the node then reads
// `word` and the text as typed. The original_network_id is 1..4 hex digits
// ("isinteger", the field shows the stored value again). An empty field
// changes nothing. The result is the key of the message, "" when none.
QString CommitTsIdText(plat::TEdit* edit, plat::TTreeNode* entry, const QString& word);
QString CommitOriginalNetworkIdText(plat::TEdit* edit, TTsInfo* ts);

// The records of the children that carry one, in tree order.
template <class T>
std::vector<T*> ChildRecords(const plat::TTreeNode* node) {
    std::vector<T*> records;
    for (int i = 0; node && i < node->Count(); ++i)
        if (auto* r = static_cast<T*>(node->Item(i)->Data()))
            records.push_back(r);
    return records;
}

// The NIT's lists put in the order of the subtree below nitNode; a record
// of the old lists that no node carries any more is freed.
void RelinkNit(TNitInfo* nit, const plat::TTreeNode* nitNode);
// Copies of the subtree's records linked in tree order (the records
// themselves are not touched); null without a network id record.
TNitInfo* NitFromTree(const plat::TTreeNode* nitNode);

} // namespace psi
