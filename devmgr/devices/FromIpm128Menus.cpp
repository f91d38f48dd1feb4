// The IP-output multiplexer's editor tree menu: the items each node offers
// (a table kept as data) and what each item adds to or deletes from the
// output's tables. A PMT changed on one output is copied to every output
// that carries the same program.
#include "devmgr/devices/FromIpm128.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/RecordLists.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "platform/Dialogs.h"
#include "platform/TreeView.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <stdexcept>

using namespace tsindex;

namespace {

// What a node of an output's tables is, for the menu.
enum class TMenuSpot {
    // No row of menuOffers() carries this value, so a node that stays at it gets an empty menu,
    // which is not shown.
    None,
    Pmt,
    PmtProgramDescriptor,
    PmtStream,
    PmtStreamDescriptor,
    SdtService,
    SdtDescriptor,
    NitTable,
    Nit,
    NetworkGroup,
    TsGroup,
    NetworkDescriptor,
    TsEntry,
    TsDescriptor,
    PidList,
};

// The order is fixed: PopupMenu3Popup() casts the value to int and uses it as an index into its
// array of template menus, so both lists have to change together.
enum class TTemplate { Sdt, Nit, Pmt, PidList };

// An item offered at a spot, unless the node's own descriptors hold one of
// the hiding tags.
struct TMenuOffer {
    TMenuSpot spot;
    TTemplate menu;
    // The position of the action in its template menu, counted from 0 in the order
    // CreateEditorMenus() adds them. For example, T::Nit with 9 is D5, the tenth action of
    // NIT_POP.
    int item;
    // An empty list hides nothing, so the item is then offered at its spot whatever descriptors
    // the node holds.
    std::vector<int> hidingTags;
};

// The table is built once, on the first call. Items appear in the menu in row order, so moving a
// row moves the item.
const std::vector<TMenuOffer>& menuOffers() {
    using S = TMenuSpot;
    using T = TTemplate;
    // The tags added by the three delivery system items, NIT items 4 to 6. Any one of them in an
    // entry hides all three items, so the menu does not offer a second delivery descriptor.
    static const std::vector<int> delivery = {0x43, 0x44, 0x5A};
    static const std::vector<TMenuOffer> offers = {
        {S::Pmt, T::Pmt, 0, {}},
        {S::PmtProgramDescriptor, T::Pmt, 1, {}},
        {S::PmtStream, T::Pmt, 0, {}},
        {S::PmtStream, T::Pmt, 1, {}},
        {S::PmtStreamDescriptor, T::Pmt, 1, {}},
        {S::SdtService, T::Sdt, 0, {}},
        {S::SdtService, T::Sdt, 1, {0x48}},
        {S::SdtDescriptor, T::Sdt, 2, {}},
        {S::NitTable, T::Nit, 0, {}},
        {S::Nit, T::Nit, 9, {}},
        {S::NetworkGroup, T::Nit, 2, {0x40}},
        {S::NetworkGroup, T::Nit, 3, {}},
        {S::TsGroup, T::Nit, 1, {}},
        {S::NetworkDescriptor, T::Nit, 9, {}},
        {S::TsEntry, T::Nit, 3, {}},
        {S::TsEntry, T::Nit, 4, delivery},
        {S::TsEntry, T::Nit, 5, delivery},
        {S::TsEntry, T::Nit, 6, delivery},
        {S::TsEntry, T::Nit, 7, {0x41}},
        {S::TsEntry, T::Nit, 8, {0x83}},
        {S::TsEntry, T::Nit, 9, {}},
        {S::TsDescriptor, T::Nit, 9, {}},
        {S::PidList, T::PidList, 0, {}},
    };
    return offers;
}

// A null list holds no tag, so spots for which the caller sets no descriptors keep all their
// items.
bool holdsTag(const TDescriptorInfo* list, const std::vector<int>& tags) {
    for (; list; list = list->next)
        if (std::find(tags.begin(), tags.end(), list->descriptor_tag) != tags.end())
            return true;
    return false;
}

// The top node of a path stores the output's number, counted from 0, in its data pointer. The path
// must not be empty.
int outputOf(const NodePath& path) {
    return int(reinterpret_cast<intptr_t>(path[0]->Data()));
}

} // namespace

// The four template menus only hold the actions; PopupMenu3 is the one shown, and it borrows the
// actions that fit the clicked node. The order of the item() calls is therefore part of the
// contract with menuOffers().
void TForm_Ipm128::CreateEditorMenus() {
    const auto item = [this](QMenu* menu, const char* name, const char* key, void (TForm_Ipm128::*handler)()) {
        QAction* action = menu->addAction(QString());
        action->setObjectName(name);
        // The text key is separate from the object name, so D1, D3 and D5 can share the text
        // "DeleteItem" and still be told apart by name.
        WindowTexts.bind(action, key);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    // Item numbers for T::Sdt: PrivateDescriptorA2 is 0, A1 is 1 and D3 is 2.
    SDT_POP = new QMenu(this);
    item(SDT_POP, "PrivateDescriptorA2", "PrivateDescriptorA", &TForm_Ipm128::PrivateDescriptorA2Click);
    item(SDT_POP, "A1", "A1", &TForm_Ipm128::A1Click);
    item(SDT_POP, "D3", "DeleteItem", &TForm_Ipm128::D3Click);
    // Item numbers for T::Nit run from 0 for NITA1 to 9 for D5. An action inserted in the middle
    // shifts the numbers after it, and the rows of menuOffers() must follow.
    NIT_POP = new QMenu(this);
    item(NIT_POP, "NITA1", "NITA1", &TForm_Ipm128::NITA1Click);
    item(NIT_POP, "SA1", "SA1", &TForm_Ipm128::SA1Click);
    item(NIT_POP, "NetworkNameN1", "NetworkNameN1", &TForm_Ipm128::NetworkNameN1Click);
    item(NIT_POP, "PrivateDescriptorA3", "PrivateDescriptorA", &TForm_Ipm128::PrivateDescriptorA3Click);
    item(NIT_POP, "CableDeliverySystemDescriptorC1", "CableDeliverySystemDescriptorC1",
         &TForm_Ipm128::CableDeliverySystemDescriptorC1Click);
    item(NIT_POP, "SatelliteDeliverySystemDescriptorS1", "SatelliteDeliverySystemDescriptorS1",
         &TForm_Ipm128::SatelliteDeliverySystemDescriptorS1Click);
    item(NIT_POP, "errestrialDeliverySystemDescriptorT1", "errestrialDeliverySystemDescriptorT1",
         &TForm_Ipm128::errestrialDeliverySystemDescriptorT1Click);
    item(NIT_POP, "ServiceListDescriptorE1", "ServiceListDescriptorE1", &TForm_Ipm128::ServiceListDescriptorE1Click);
    item(NIT_POP, "LogicalChannelDescriptorAddLogicalChannelDescriptorL1",
         "LogicalChannelDescriptorAddLogicalChannelDescriptorL1",
         &TForm_Ipm128::LogicalChannelDescriptorAddLogicalChannelDescriptorL1Click);
    item(NIT_POP, "D5", "DeleteItem", &TForm_Ipm128::D5Click);
    // Item numbers for T::Pmt: PrivateDescriptorA1 is 0 and D1 is 1. Both serve the PMT node's
    // level as well as the streams below it, so the handlers work out the level themselves.
    PMT_POP = new QMenu(this);
    item(PMT_POP, "PrivateDescriptorA1", "PrivateDescriptorA", &TForm_Ipm128::PrivateDescriptorA1Click);
    item(PMT_POP, "D1", "DeleteItem", &TForm_Ipm128::D1Click);
    PIDListPOP = new QMenu(this);
    item(PIDListPOP, "MenuAddPid", "MenuAddPid", &TForm_Ipm128::ShowCustomPidDialog);

    PopupMenu3 = new QMenu(TSTreeView);
    TSTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TSTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The menu is refilled for the node under the mouse before its emptiness is tested;
        // otherwise the items of the previous click would decide.
        PopupMenu3Popup(p);
        if (!PopupMenu3->actions().isEmpty())
            PopupMenu3->popup(TSTreeView->viewport()->mapToGlobal(p));
    });
}

// Finds the node's spot from its table and its depth in the tree, then adds the offers for that
// spot. Level 0 is the output, 1 a table, and deeper levels depend on the table.
void TForm_Ipm128::PopupMenu3Popup(const QPoint& viewportPos) {
    // Clearing deletes the input items, which this menu owns, but leaves the borrowed actions
    // alive, because they belong to the form's template menus.
    PopupMenu3->clear();
    plat::TTreeNode* node = TSTreeView->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The handlers work on the selected node, so the right-clicked one has to be selected before
    // an item can be triggered.
    TSTreeView->SetSelected(node);
    const NodePath path = GetNodePath(node);
    const int level = int(path.size()) - 1;
    if (level < 1)
        return;
    TMenuSpot spot = TMenuSpot::None;
    // The descriptors tested against the hiding tags. It stays null where no row of the spot has
    // such tags.
    const TDescriptorInfo* own = nullptr;
    switch (TableOf(path)) {
    case TOutTable::Pmt:
        if (level == 2) {
            spot = TMenuSpot::Pmt;
        } else if (level == 3) {
            const TPmtInfo* pmt = pmtOf(path);
            // A PMT node lists its program descriptors first and its streams after them. With two
            // descriptors, children 0 and 1 are descriptors and child 2 is the first stream.
            spot = pmt && node->Index() < countOf(pmt->descriptors) ? TMenuSpot::PmtProgramDescriptor
                                                                     : TMenuSpot::PmtStream;
        } else if (level == 4) {
            spot = TMenuSpot::PmtStreamDescriptor;
        }
        break;
    case TOutTable::SdtActual:
        if (level == 3) {
            spot = TMenuSpot::SdtService;
            const TServiceInfo* s = serviceOf(path);
            // Holds the tag 0x48 once the service has its service descriptor, which hides the item
            // A1.
            own = s ? s->descriptors : nullptr;
        } else if (level == 4) {
            spot = TMenuSpot::SdtDescriptor;
        }
        break;
    case TOutTable::NitActual: {
        // Indexed by level. Levels 3 and 4 are None here because they depend on which of the two
        // groups the node is or lies in, and that is settled below.
        const TMenuSpot byLevel[] = {TMenuSpot::None, TMenuSpot::NitTable, TMenuSpot::Nit, TMenuSpot::None,
                                     TMenuSpot::None, TMenuSpot::TsDescriptor};
        spot = level <= 5 ? byLevel[level] : TMenuSpot::None;
        if (level == 3) {
            // The first child of a NIT node groups the network descriptors, the next one the
            // transport streams.
            spot = node->Index() == 0 ? TMenuSpot::NetworkGroup : TMenuSpot::TsGroup;
            const TNitInfo* nit = nitOf(path);
            own = nit ? nit->descriptors : nullptr;
        } else if (level == 4) {
            // The parent group decides: below group 0 the node is a descriptor of the network
            // loop, otherwise a transport stream entry.
            spot = path[3]->Index() == 0 ? TMenuSpot::NetworkDescriptor : TMenuSpot::TsEntry;
            const TTsInfo* ts = tsEntryOf(path);
            own = ts ? ts->descriptors : nullptr;
        }
        break;
    }
    case TOutTable::PidList:
        if (level == 1)
            spot = TMenuSpot::PidList;
        break;
    default:
        break;
    }
    // In the order of TTemplate, whose values index this array.
    QMenu* const templates[] = {SDT_POP, NIT_POP, PMT_POP, PIDListPOP};
    for (const TMenuOffer& offer : menuOffers())
        if (offer.spot == spot && !holdsTag(own, offer.hidingTags))
            PopupMenu3->addAction(templates[int(offer.menu)]->actions().at(offer.item));
    // The items that copy an input's NIT belong to the table node alone and come after the fixed
    // ones.
    if (spot != TMenuSpot::NitTable)
        return;
    // One item per input whose read-back holds a NIT.
    for (int n = 0; n < 8; ++n) {
        // Only the first record of an input's NIT list is considered, and the vector may be empty
        // or hold a null there.
        if (InNits[size_t(n)].empty() || !InNits[size_t(n)][0])
            continue;
        // Inputs are counted from 0 in the code and from 1 in the text, so n = 0 reads as input 1.
        QAction* input = PopupMenu3->addAction(WindowTexts.text("InputNit").replace("%d", QString::number(n + 1)));
        // The items of inputs 1..8 by their names in the form.
        input->setObjectName(n == 0   ? QStringLiteral("Add1")
                             : n == 1 ? QStringLiteral("objectAdd1TMenuItem1")
                                      : QStringLiteral("N2NIT%1").arg(n - 1));
        input->setData(n);
        // Each action keeps its own n by value, so the handler needs no look at the sender.
        connect(input, &QAction::triggered, this, [this, n] { Add1Click(n); });
    }
}

// ---- SDT ----

void TForm_Ipm128::PrivateDescriptorA2Click() {
    NodePath path;
    // A path of four nodes means the service itself is selected (output, table, SDT, service), not
    // one of its descriptors.
    TServiceInfo* service = selectedPath(path, 3) && path.size() == 4 ? serviceOf(path) : nullptr;
    if (!service)
        return;
    TDescriptorInfo* d = psi::AddServiceDescriptor(service, 0xFE);
    plat::TTreeNode* node = path.back();
    // The count is taken after the descriptor was added, so count - 1 is its place: with two
    // descriptors before, 3 - 1 gives 2.
    psi::InsertTreeNode(TSTreeView, node, countOf(service->descriptors) - 1, psi::DescriptorNodeText(d),
                        node->ImageIndex(), 0);
    node->SetExpanded(true);
}

void TForm_Ipm128::A1Click() {
    NodePath path;
    TServiceInfo* service = selectedPath(path, 3) && path.size() == 4 ? serviceOf(path) : nullptr;
    if (!service)
        return;
    // Tag 0x48 is the DVB service descriptor, which carries the service name. That is why the node
    // texts of the whole output are refreshed at the end.
    TDescriptorInfo* d = psi::AddServiceDescriptor(service, 0x48);
    plat::TTreeNode* node = path.back();
    psi::InsertTreeNode(TSTreeView, node, countOf(service->descriptors) - 1, psi::DescriptorNodeText(d),
                        node->ImageIndex(), 0);
    node->SetExpanded(true);
    RefreshOutputNodeTexts(outputOf(path));
}

// Deletes the selected service with its whole program, or a single descriptor of a service,
// depending on the depth of the selection.
void TForm_Ipm128::D3Click() {
    NodePath path;
    if (!selectedPath(path, 3) || TableOf(path) != TOutTable::SdtActual)
        return;
    const int o = outputOf(path);
    TServiceInfo* service = serviceOf(path);
    if (!service)
        return;
    // Deleting a service takes the program off the output, not just out of the SDT. The table
    // nodes are then rebuilt, so the nodes in path must not be used afterwards.
    if (path.size() == 4) {
        RemoveProgramFromOutput(o, PsiGet16(service->service_id));
        RefreshOutputTableNodes(o);
        return;
    }
    try {
        // The descriptor comes back unlinked and is freed here. If the index does not exist, the
        // exception leaves the tree as it was.
        TDescriptorInfo* gone = psi::DeleteServiceDescriptor(service, path[4]->Index());
        FreeDescriptorList(gone);
    } catch (const std::out_of_range&) {
        return;
    }
    // The node goes only after its record, which keeps the node indexes equal to the list
    // positions that later calls rely on.
    path[4]->Delete();
    RefreshOutputNodeTexts(o);
}

// ---- NIT ----

void TForm_Ipm128::NITA1Click() {
    NodePath path;
    if (!selectedPath(path, 1) || path.size() != 2 || TableOf(path) != TOutTable::NitActual)
        return;
    const int o = outputOf(path);
    // The question is asked only if the output already has a NIT; any answer but Yes keeps it.
    if (!Outputs.OutNits[o].empty() &&
        plat::messageBox(WindowTexts.text("NIT_Re"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Question, plat::MsgButtons::YesNo, this) != plat::MsgResult::Yes)
        return;
    plat::TTreeNode* table = path[1];
    table->DeleteChildren();
    // Null stands where Add1Click() passes an input's NIT: this item starts a NIT without a
    // source.
    const TNitInfo* nit = Outputs.ReplaceOutputNit(o, nullptr);
    plat::TTreeNode* node = psi::AddNitNode(TSTreeView, table, nit, psi::kEntryNodeImage);
    table->SetExpanded(true);
    node->SetExpanded(true);
}

void TForm_Ipm128::SA1Click() {
    NodePath path;
    // Child 1 of the NIT node is the transport stream group, the only place where entries are
    // added.
    if (!selectedPath(path, 3) || path.size() != 4 || path[3]->Index() != 1)
        return;
    TNitInfo* nit = nitOf(path);
    if (!nit)
        return;
    // Walking the links rather than the entries leaves link at the null that ends the list, so an
    // empty list needs no special case: the head itself is then set.
    TTsInfo** link = &nit->transport_streams;
    QString last = QStringLiteral("0000");
    for (; *link; link = &(*link)->next)
        last = hex4((*link)->transport_stream_id);
    QString id;
    // The new id is the last entry's plus one. An empty list starts from 0000, so its first entry
    // gets 0001.
    psi::AddHexClamped(last, QStringLiteral("1"), 2, id);
    auto* entry = new TTsInfo{};
    PsiSet16(entry->transport_stream_id, uint16_t(id.toUInt(nullptr, 16)));
    // The network id follows the output: output 0 writes 1, output 7 writes 8.
    PsiSet16(entry->original_network_id, uint16_t(outputOf(path) + 1));
    *link = entry;
    psi::AddTreeNode(TSTreeView, path[3], "Transport_Stream_ID:" + id, psi::kEntryNodeImage, 0);
    path[3]->SetExpanded(true);
}

// A new descriptor of the menu's defaults at the end of the network loop (on
// "Network_Descriptors") or of a transport-stream entry's loop (on the
// entry), as the item allows; its node below the selected one.
static void appendNitDescriptor(TForm_Ipm128& w, uint8_t tag, bool networkLoop, bool entryLoop) {
    plat::TTreeNode* node = w.TSTreeView->Selected();
    const NodePath path = node ? w.GetNodePath(node) : NodePath();
    // Four nodes can be the network group, five a transport stream entry; other depths have no
    // loop to add to.
    if (path.size() < 4 || path.size() > 5 || w.TableOf(path) != TOutTable::NitActual)
        return;
    // The tree shows no node for a null record, so the node's index counts present records only
    // and cannot index the vector directly.
    TNitInfo* nit = presentElement(w.Outputs.OutNits[outputOf(path)], path[2]->Index());
    if (!nit)
        return;
    TDescriptorInfo** list = nullptr;
    // Both the caller's flag and the selection must agree. If they do not, list stays null and
    // nothing is created.
    if (networkLoop && path.size() == 4 && path[3]->Index() == 0)
        list = &nit->descriptors;
    if (TTsInfo* entry = path.size() == 5 && path[3]->Index() == 1 ? nth(nit->transport_streams, path[4]->Index())
                                                                   : nullptr;
        entryLoop && entry)
        list = &entry->descriptors;
    if (!list)
        return;
    TDescriptorInfo* d = psi::AppendDescriptor(*list, psi::NewMenuDescriptor(tag));
    psi::AddTreeNode(w.TSTreeView, node, psi::DescriptorNodeText(d), psi::kEntryNodeImage, 0);
    node->SetExpanded(true);
}

void TForm_Ipm128::NetworkNameN1Click() {
    appendNitDescriptor(*this, 0x40, true, false);
}

void TForm_Ipm128::PrivateDescriptorA3Click() {
    // The private tag hides no item, so it may be added repeatedly, and it is the one descriptor
    // allowed in both loops.
    appendNitDescriptor(*this, 0xFE, true, true);
}

void TForm_Ipm128::CableDeliverySystemDescriptorC1Click() {
    // The tag has to stay in the delivery list of menuOffers(), or the item would still be offered
    // after its descriptor was added.
    appendNitDescriptor(*this, 0x44, false, true);
}

void TForm_Ipm128::SatelliteDeliverySystemDescriptorS1Click() {
    appendNitDescriptor(*this, 0x43, false, true);
}

void TForm_Ipm128::errestrialDeliverySystemDescriptorT1Click() {
    appendNitDescriptor(*this, 0x5A, false, true);
}

void TForm_Ipm128::ServiceListDescriptorE1Click() {
    appendNitDescriptor(*this, 0x41, false, true);
}

void TForm_Ipm128::LogicalChannelDescriptorAddLogicalChannelDescriptorL1Click() {
    appendNitDescriptor(*this, 0x83, false, true);
}

// What is deleted depends on the level: the NIT at 2, a network descriptor or transport stream
// entry at 4, an entry's descriptor at 5. The two group nodes at level 3 cannot be deleted.
void TForm_Ipm128::D5Click() {
    NodePath path;
    if (!selectedPath(path, 2) || TableOf(path) != TOutTable::NitActual)
        return;
    const int o = outputOf(path);
    const int level = int(path.size()) - 1;
    TNitInfo* nit = nitOf(path);
    if (!nit)
        return;
    try {
        if (level == 2) {
            showEditorPage(NITTab);
            // This works on the output's whole NIT vector, not just on the record found above.
            psi::FreeRecords(Outputs.OutNits[o]);
        } else if (level == 4 && path[3]->Index() == 0) {
            TDescriptorInfo* gone = psi::DeleteNitDescriptor(nit, path[4]->Index());
            FreeDescriptorList(gone);
        } else if (level == 4) {
            TTsInfo* gone = psi::DeleteNitTsEntry(nit, path[4]->Index());
            FreeStreamList(gone);
        } else if (level == 5) {
            TTsInfo* entry = tsEntryOf(path);
            if (!entry)
                return;
            TDescriptorInfo* gone = psi::DeleteTsEntryDescriptor(entry, path[5]->Index());
            FreeDescriptorList(gone);
        } else {
            return;
        }
    } catch (const std::out_of_range&) {
        return;
    }
    // Reached only if a record was really removed; every failing path above returns and keeps the
    // node.
    path.back()->Delete();
}

void TForm_Ipm128::Add1Click(int input) {
    NodePath path;
    // The input is checked again although the menu offered it, and the range test must come first
    // because it guards the array access.
    if (!selectedPath(path, 1) || path.size() != 2 || TableOf(path) != TOutTable::NitActual || input < 0 ||
        input >= 8 || InNits[size_t(input)].empty() || !InNits[size_t(input)][0])
        return;
    const int o = outputOf(path);
    if (!Outputs.OutNits[o].empty() &&
        plat::messageBox(WindowTexts.text("NIT_Re"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Question, plat::MsgButtons::YesNo, this) != plat::MsgResult::Yes)
        return;
    // The old nodes must go first, because the NIT is shown anew below the same table node.
    path[1]->DeleteChildren();
    Outputs.ReplaceOutputNit(o, InNits[size_t(input)][0]);
    psi::ShowNitInTree(TSTreeView, Outputs.OutNits, o, false);
}

// ---- PMT ----

void TForm_Ipm128::PrivateDescriptorA1Click() {
    NodePath path;
    if (!selectedPath(path, 2) || TableOf(path) != TOutTable::Pmt)
        return;
    TPmtInfo* pmt = pmtOf(path);
    if (!pmt)
        return;
    plat::TTreeNode* node = path.back();
    if (path.size() == 3) {
        psi::AppendProgramPrivateDescriptor(pmt);
        // The node goes in at the descriptor's place, not at the end, because the stream nodes
        // follow. With two descriptors and three streams, it becomes child 2 and the streams move
        // to 3 to 5.
        psi::InsertTreeNode(TSTreeView, node, countOf(pmt->descriptors) - 1,
                            psi::DescriptorNodeText(nth(pmt->descriptors, countOf(pmt->descriptors) - 1)),
                            node->ImageIndex(), 0);
    } else if (TStreamInfo* stream = path.size() == 4 ? streamOf(path) : nullptr) {
        psi::AppendStreamPrivateDescriptor(stream);
        psi::InsertTreeNode(TSTreeView, node, countOf(stream->descriptors) - 1,
                            psi::DescriptorNodeText(nth(stream->descriptors, countOf(stream->descriptors) - 1)),
                            node->ImageIndex(), 0);
    } else {
        return;
    }
    node->SetExpanded(true);
    // Done last, so that the other outputs receive the PMT with the new descriptor in it.
    copyPmtToOtherOutputs(path, true);
}

void TForm_Ipm128::D1Click() {
    NodePath path;
    if (!selectedPath(path, 2) || TableOf(path) != TOutTable::Pmt)
        return;
    const int o = outputOf(path);
    TPmtInfo* pmt = pmtOf(path);
    if (!pmt)
        return;
    const int level = int(path.size()) - 1;
    if (level == 2) {
        // A whole program is removed from this output alone; the method returns before the copy to
        // the other outputs.
        RemoveProgramFromOutput(o, PsiGet16(pmt->program_number));
        RefreshOutputTableNodes(o);
        return;
    }
    // Removing a program descriptor or a stream can leave PID mappings without a user, so they are
    // pruned afterwards.
    bool prune = level == 3;
    try {
        if (level == 3) {
            // The index counts descriptors and streams in one sequence, as the tree does, so the
            // result has a field for each kind.
            psi::TPmtItem gone = psi::DeletePmtItem(pmt, path[3]->Index());
            FreeDescriptorList(gone.Descriptor);
            FreeStreamList(gone.Stream);
        } else if (TStreamInfo* stream = level == 4 ? streamOf(path) : nullptr) {
            TDescriptorInfo* gone = psi::DeleteStreamDescriptor(stream, path[4]->Index());
            // Tag 0x09 is the MPEG conditional access descriptor, which names a PID; other stream
            // descriptors leave the mappings alone. The tag must be read before the descriptor is
            // freed.
            prune = gone->descriptor_tag == 0x09;
            FreeDescriptorList(gone);
        } else {
            return;
        }
    } catch (const std::out_of_range&) {
        return;
    }
    // The PMT node stays; the deleted item's goes.
    NodePath pmtPath(path.begin(), path.begin() + 3);
    // The path to the PMT was copied beforehand, since the last node of path is gone after this.
    path.back()->Delete();
    if (prune) {
        Outputs.PrunePidMappings(o);
        ShowPidListNode(o);
    }
    copyPmtToOtherOutputs(pmtPath, true);
}
