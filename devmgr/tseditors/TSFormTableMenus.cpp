// The transport-stream editor's popup menu items on output channels and the
// network PID and CA descriptor commits of its editing panel.
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/OutputPidRules.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <stdexcept>

using namespace tsindex;

namespace {

// False for an empty text, so callers must let an optional field through themselves, as Edit8Exit
// does for the private data. Only bare digits pass: a sign, a blank or a 0x prefix is refused
// before a number conversion sees it.
bool isHex(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// The most private-data bytes a CA descriptor holds: 255 less the four of
// CA_system_id and CA PID.
constexpr int kCaPrivateDataMax = 251;

} // namespace

// Runs after CreateControls, because the end of it dereferences Edit3, Edit8 and Edit11. The
// popups are children of the form, so Qt deletes them with it.
void TTSForm::createMenus() {
    // One key serves as the action's object name and as its translation key. The action starts
    // without a caption, and binding it to the translator supplies one in the current language.
    auto item = [this](QMenu* menu, const char* key, void (TTSForm::*handler)()) {
        QAction* action = menu->addAction(QString());
        action->setObjectName(key);
        siLang_Encoder2644in1Form.bind(action, key);
        // The form is the connection's context object, so Qt drops the connection when the form
        // goes and the captured pointer is not used after that.
        QObject::connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    PAT_POP = new QMenu(this);
    item(PAT_POP, "MenuDelete", &TTSForm::D2Click);
    PMT_POP = new QMenu(this);
    item(PMT_POP, "MenuPrivateDescriptor", &TTSForm::PrivateDescriptorA1Click);
    item(PMT_POP, "MenuDelete", &TTSForm::D1Click);
    SDT_POP = new QMenu(this);
    item(SDT_POP, "MenuPrivateDescriptor", &TTSForm::PrivateDescriptorA2Click);
    item(SDT_POP, "MenuServiceDescriptor", &TTSForm::A1Click);
    item(SDT_POP, "MenuDelete", &TTSForm::D3Click);
    CAT_POP = new QMenu(this);
    item(CAT_POP, "MenuDelete", &TTSForm::D4Click);
    NIT_POP = new QMenu(this);
    item(NIT_POP, "MenuAddNit", &TTSForm::NITA1Click);
    item(NIT_POP, "MenuAddTs", &TTSForm::SA1Click);
    item(NIT_POP, "MenuNetworkName", &TTSForm::NetworkNameN1Click);
    item(NIT_POP, "MenuPrivateDescriptor", &TTSForm::PrivateDescriptorA3Click);
    item(NIT_POP, "MenuCable", &TTSForm::CableDeliverySystemDescriptorC1Click);
    item(NIT_POP, "MenuSatellite", &TTSForm::SatelliteDeliverySystemDescriptorS1Click);
    item(NIT_POP, "MenuTerrestrial", &TTSForm::errestrialDeliverySystemDescriptorT1Click);
    item(NIT_POP, "MenuServiceList", &TTSForm::ServiceListDescriptorE1Click);
    item(NIT_POP, "MenuLogicalChannel", &TTSForm::LogicalChannelDescriptorAddLogicalChannelDescriptorL1Click);
    item(NIT_POP, "MenuDelete", &TTSForm::D5Click);
    PIDListPOP = new QMenu(this);
    item(PIDListPOP, "MenuAddPid", &TTSForm::N1Click);
    item(PIDListPOP, "MenuDelete", &TTSForm::N2Click);

    Edit3->OnExit = [this] { Edit3Exit(); };
    Edit8->OnExit = [this] { Edit8Exit(); };
    // The system id and the private data go into one CA descriptor together, so leaving either
    // field runs the same commit.
    Edit11->OnExit = [this] { Edit8Exit(); };
    Transfer.OnPidLineAdded = [this](int channel, const QString& line) { AppendPidListNode(channel, line); };
}

// The out parameters mean something only when this returns true. The path runs root, channel,
// table, section, record, and level is the index of its last node: a table node gives a path of 3
// and level 2. Handlers read path[2] without a check of their own because level is at least 2
// here.
bool TTSForm::selectedOutputPath(NodeLists& path, int& channel, int& level) const {
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node)
        return false;
    path = NodePath(node);
    level = int(path.size()) - 1;
    channel = channelOfPath(path);
    // BuildChannelTree gives the per-channel lists one common size, so testing the channel against
    // SdtOther covers the others too.
    return level >= 2 && IsOutputChannel(channel) && channel < int(SdtOther.size());
}

// Null list elements get no tree node (see ShowPmt), so the section node's index is resolved by
// presentElement and not used as a plain subscript. Null when the path stops at the table.
TPmtInfo* TTSForm::pmtOfPath(const NodeLists& path, int channel) const {
    return path.size() > 3 ? presentElement(PmtLists[channel], path[3]->Index()) : nullptr;
}

// Looks in SdtActual alone, so the caller must have checked the table kind first. A service node
// is at level 4, hence the path of at least five nodes.
TServiceInfo* TTSForm::serviceOfPath(const NodeLists& path, int channel) const {
    if (path.size() <= 4)
        return nullptr;
    TSdtInfo* sdt = presentElement(SdtActual[channel], path[3]->Index());
    return sdt ? nth(sdt->services, path[4]->Index()) : nullptr;
}

// Every kind but NitOther reads NitActual here, so callers check first that the table is a NIT.
// The path must reach the table node.
TNitInfo* TTSForm::nitOfPath(const NodeLists& path, int channel) const {
    const auto& sections = TableKindOf(path[2]->Text()) == TTableKind::NitOther ? NitOther : NitActual;
    return path.size() > 3 ? presentElement(sections[channel], path[3]->Index()) : nullptr;
}

// Takes over a descriptor already unlinked from its list. It is stored in KeptCopies rather than
// freed, and null is ignored, so the result of a delete call can be passed straight in.
void TTSForm::keep(TDescriptorInfo* d) {
    if (d)
        KeptCopies.Descriptors.push_back(d);
}

// ---- record edits ----

void TTSForm::DeletePmtItem(TPmtInfo* pmt, int index) {
    // The index counts the program's descriptors first and its streams after them, the same order
    // as the child nodes. What was unlinked comes back as a descriptor or as a stream, and either
    // kind is kept.
    const psi::TPmtItem item = psi::DeletePmtItem(pmt, index);
    keep(item.Descriptor);
    if (item.Stream)
        KeptCopies.Streams.push_back(item.Stream);
}

void TTSForm::DeleteStreamDescriptor(TStreamInfo* stream, int index) {
    keep(psi::DeleteStreamDescriptor(stream, index));
}

void TTSForm::DeleteServiceDescriptor(TServiceInfo* service, int index) {
    keep(psi::DeleteServiceDescriptor(service, index));
}

void TTSForm::DeleteCaRecord(int channel, int index) {
    // Both failures, no list at all and no record at the index, throw before anything is changed.
    // D4Click deletes its tree node only after this returns, so a throw leaves node and record
    // both in place.
    if (CatLists[channel].empty() || !CatLists[channel][0])
        throw std::out_of_range("list index out of bounds");
    // Walking the address of each link makes the head no special case: for index 0 the list
    // element itself is rewritten. Removing the only record leaves a null element in the vector,
    // not a shorter vector.
    TCatInfo** link = &CatLists[channel][0];
    for (int i = 0; *link && i < index; ++i)
        link = &(*link)->next;
    // A negative index would leave the loop at the head, so it is turned into null here and fails
    // like an index past the end.
    TCatInfo* taken = index >= 0 ? *link : nullptr;
    if (!taken)
        throw std::out_of_range("list index out of bounds");
    *link = taken->next;
    // Without this the kept record would still lead into the live list.
    taken->next = nullptr;
    // A copy made here is kept already.
    auto& kept = KeptCopies.CaRecords;
    if (std::find(kept.begin(), kept.end(), taken) == kept.end())
        kept.push_back(taken);
}

// ---- PMT_POP ----

void TTSForm::PrivateDescriptorA1Click() {
    // Acts on a program node (level 3) or a stream node (level 4). Other nodes and other tables
    // are left alone without a message.
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || TableKindOf(path[2]->Text()) != TTableKind::Pmt)
        return;
    TPmtInfo* pmt = pmtOfPath(path, ch);
    if (!pmt)
        return;
    if (level == 3) {
        const TDescriptorInfo* d = psi::AppendProgramPrivateDescriptor(pmt);
        // After the last program-descriptor node, before the streams.
        plat::TTreeNode* program = path[3];
        // The count already includes the new descriptor. With two descriptors before, it is now 3
        // and the node goes in at position 2, moving the first stream to 3. The other handlers
        // subtract the descriptor count to find a stream, so this order must hold.
        psi::InsertTreeNode(TSTreeView, program, countOf(pmt->descriptors) - 1, psi::DescriptorNodeText(d),
                            program->ImageIndex(), 0);
        program->SetExpanded(true);
    } else if (level == 4) {
        // Children 0 to count-1 are program descriptors, so the rest is the stream's number: with
        // 2 descriptors, child 3 is stream 1. A descriptor node gives a negative number, and the
        // code counts on nth answering null for it.
        TStreamInfo* stream = nth(pmt->streams, path[4]->Index() - countOf(pmt->descriptors));
        if (!stream)
            return;
        const TDescriptorInfo* d = psi::AppendStreamPrivateDescriptor(stream);
        addItem(path[4], psi::DescriptorNodeText(d), ch);
        if (Layout.ExpandWhatMenusAdd)
            path[4]->SetExpanded(true);
    }
}

void TTSForm::DeletePmtChild(TPmtInfo* pmt, int position, int channel) {
    if (!pmt || position < 0)
        return;
    // The position is checked against descriptors plus streams before anything is touched, so nth
    // below finds a stream whenever the position is at or past the descriptor count.
    const int descriptors = countOf(pmt->descriptors);
    if (position >= descriptors + countOf(pmt->streams))
        return;
    // Must come before the deletion, since the stream's PID is read from the record. Program
    // descriptors have no elementary PID and are passed over. Transfer counts outputs from 0,
    // hence the subtraction of InputCount.
    if (position >= descriptors && ScrambleSelect && IsOutputChannel(channel))
        Transfer.RemoveCaAssociationsOfStream(PsiGet16(nth(pmt->streams, position - descriptors)->elementary_pid),
                                              PsiGet16(pmt->program_number), channel - InputCount);
    DeletePmtItem(pmt, position);
}

// Level 3 removes the whole program by its number, level 4 one descriptor or stream of it, and
// level 5 one descriptor of a stream.
void TTSForm::D1Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || TableKindOf(path[2]->Text()) != TTableKind::Pmt)
        return;
    TPmtInfo* pmt = pmtOfPath(path, ch);
    if (!pmt)
        return;
    if (level == 3) {
        RemoveProgram(ch, dec(pmt->program_number));
    } else if (level == 4) {
        // Fetched now because the parent's check box is recomputed after the child node is gone.
        plat::TTreeNode* program = path[3];
        // While this is set, TSTreeViewStateChanging refuses box changes, so the deletion cannot
        // tick or untick a program on the way.
        DeletingPmtChild = true;
        // The record goes before the node, because its position is read from the node. Mappings
        // are pruned last, when the list no longer holds the deleted item.
        DeletePmtChild(pmt, path[4]->Index(), ch);
        path[4]->Delete();
        PrunePidMappings(ch);
        DeletingPmtChild = false;
        // UpdateParentCheckState works on the parent of the node it is given, so any remaining
        // child will do. With no child left there is nothing to pass, and the program's box is
        // unticked directly.
        if (program->Count() > 0)
            UpdateParentCheckState(program->Item(0));
        else if (program->StateIndex() != plat::csNoBox)
            program->SetStateIndex(plat::csUnchecked);
    } else if (level == 5) {
        TStreamInfo* stream = nth(pmt->streams, path[4]->Index() - countOf(pmt->descriptors));
        const TDescriptorInfo* d = stream ? nth(stream->descriptors, path[5]->Index()) : nullptr;
        if (!d)
            return;
        // Tag 0x09 is the CA descriptor, which names a PID. Removing one can leave a PID mapping
        // without use, so the mappings are pruned for this tag alone. It is noted before the
        // record is unlinked.
        const bool ca = d->descriptor_tag == 0x09;
        DeletingPmtChild = true;
        DeleteStreamDescriptor(stream, path[5]->Index());
        DeletingPmtChild = false;
        path[5]->Delete();
        if (ca)
            PrunePidMappings(ch);
    }
}

void TTSForm::UpdateParentCheckState(plat::TTreeNode* node) {
    plat::TTreeNode* parent = node ? node->Parent() : nullptr;
    // Only boxes are counted, and a parent without one keeps having none.
    if (!parent || parent->StateIndex() == plat::csNoBox)
        return;
    // An unticked box counts 1 and a ticked one 2. Three boxes summing to 3 give unchecked, 6
    // gives checked, and 1+2+2=5 gives partly checked. With no boxed child both figures are 0 and
    // the parent ends unchecked.
    int boxed = 0, sum = 0;
    for (int i = 0; i < parent->Count(); ++i)
        if (const int s = parent->Item(i)->StateIndex(); s != plat::csNoBox) {
            ++boxed;
            sum += s;
        }
    parent->SetStateIndex(sum == boxed ? plat::csUnchecked : sum == 2 * boxed ? plat::csChecked
                                                                               : plat::csPartlyChecked);
}

// ---- PAT_POP ----

void TTSForm::D2Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || TableKindOf(path[2]->Text()) != TTableKind::Pat || level != 4)
        return;
    // The number stays empty when the node no longer matches a PAT entry, and then nothing is
    // removed.
    QString number, tsId;
    ProgramNumberOfNode(path, number, tsId);
    if (!number.isEmpty())
        RemoveProgram(ch, number);
}

// ---- SDT_POP ----

namespace {
void addServiceDescriptor(TTSForm& form, uint8_t tag) {
    plat::TTreeNode* node = form.TSTreeView->Selected();
    if (!node)
        return;
    const NodeLists path = form.NodePath(node);
    const int ch = path.size() > 1 ? form.ChannelIndexOf(path[1]) : -1;
    // Exactly five nodes means the service itself is selected, not its section and not one of its
    // descriptors.
    if (path.size() != 5 || !form.IsOutputChannel(ch) || form.TableKindOf(path[2]->Text()) != TTableKind::SdtActual)
        return;
    TSdtInfo* sdt = presentElement(form.SdtActual[ch], path[3]->Index());
    TServiceInfo* service = sdt ? nth(sdt->services, path[4]->Index()) : nullptr;
    // Null covers both a missing service and a refused descriptor. The node is added only once
    // there is a record, so nodes and descriptors keep the same order and count.
    const TDescriptorInfo* d = service ? psi::AddServiceDescriptor(service, tag) : nullptr;
    if (!d)
        return;
    psi::AddTreeNode(form.TSTreeView, node, psi::DescriptorNodeText(d), TsImageOutputItem, 0);
    node->SetExpanded(true);
}
} // namespace

void TTSForm::PrivateDescriptorA2Click() {
    addServiceDescriptor(*this, 0xFE);
}

void TTSForm::A1Click() {
    // 0x48 is the DVB service descriptor, the one from which service names are read. The private
    // one above uses 0xFE, a tag in the user-defined range.
    addServiceDescriptor(*this, 0x48);
}

void TTSForm::D3Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || TableKindOf(path[2]->Text()) != TTableKind::SdtActual)
        return;
    TServiceInfo* service = serviceOfPath(path, ch);
    if (!service)
        return;
    if (level == 4) {
        // A service is not removed from the SDT alone: its id is the program number, and the whole
        // program is taken off the output by it.
        RemoveProgram(ch, dec(service->service_id));
    } else if (level == 5) {
        DeleteServiceDescriptor(service, path[5]->Index());
        path[5]->Delete();
        // The deleted descriptor may have held the service's name, which the PAT, PMT and SDT
        // nodes show, so their texts are made again.
        RefreshChannelTexts(ch);
    }
}

// ---- CAT_POP ----

void TTSForm::D4Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || TableKindOf(path[2]->Text()) != TTableKind::Cat || level != 4)
        return;
    DeleteCaRecord(ch, path[4]->Index());
    path[4]->Delete();
    PrunePidMappings(ch);
}

// ---- NIT_POP ----

void TTSForm::NITA1Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || level != 2)
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    if (kind != TTableKind::NitActual && kind != TTableKind::NitOther)
        return;
    auto& sections = (kind == TTableKind::NitOther ? NitOther : NitActual)[ch];
    // The question is asked only if there is a NIT to lose. Anything but Yes leaves the nodes and
    // the list as they were.
    if (presentIndex(sections, 0) >= 0
        && plat::messageBox(Text("NIT_Re"), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Question,
                            plat::MsgButtons::YesNo, this)
               != plat::MsgResult::Yes)
        return;
    path[2]->DeleteChildren();
    auto* nit = new TNitInfo{};
    // KeptCopies holds the new NIT from the start. The channel's list merely points at it, so
    // clearing that list later does not free it.
    KeptCopies.Nits.push_back(nit);
    const TSdtInfo* sdt = presentElement(SdtActual[ch], 0);
    // The network id comes from the first SDT section's original network id. Without an SDT it is
    // the output's number from 1: with 4 inputs, channel 6 gets 3.
    PsiSet16(nit->network_id, sdt ? PsiGet16(sdt->original_network_id) : uint16_t(ch - InputCount + 1));
    psi::AddNitNode(TSTreeView, path[2], nit, TsImageOutputItem);
    if (Layout.ExpandWhatMenusAdd)
        path[2]->Expand(true);
    else
        path[2]->SetExpanded(true);
    // The new NIT alone: NITs read back from the device after the first
    // would still go out with it.
    sections.assign(1, nit);
}

void TTSForm::SA1Click() {
    NodeLists path;
    int ch = -1, level = 0;
    // Below a NIT section, child 0 groups the network descriptors and child 1 the transport
    // streams. An entry can be added at the second group only.
    if (!selectedOutputPath(path, ch, level) || level != 4 || path[4]->Index() != 1)
        return;
    TNitInfo* nit = nitOfPath(path, ch);
    if (!nit)
        return;
    // Ends on the null link at the tail, where the new entry is hung. This works the same for an
    // empty list, whose tail is the head itself.
    TTsInfo** link = &nit->transport_streams;
    uint16_t id = 0;
    std::vector<bool> taken(0x10000, false);
    while (*link) {
        // After the loop id holds the last entry's value, not the highest. Entries 0001, 0003,
        // 0002 leave 0002, so 0003 is tried, found taken, and 0004 is used.
        id = PsiGet16((*link)->transport_stream_id);
        taken[id] = true;
        link = &(*link)->next;
    }
    // The next id above the last entry's that no entry has; 0001 for the
    // first and after FFFF. A loop holding every id takes nothing more.
    const std::optional<uint16_t> next =
        FirstFreeProgramNumber(NextProgramNumber(id), [&](uint16_t& n) { return bool(taken[n]); });
    if (!next)
        return;
    auto* entry = new TTsInfo{};
    PsiSet16(entry->transport_stream_id, *next);
    PsiSet16(entry->original_network_id, uint16_t(ch - InputCount + 1));
    *link = entry;
    psi::AddTreeNode(TSTreeView, path[4], "Transport_Stream_ID:" + hex4(entry->transport_stream_id),
                     TsImageOutputItem, 0);
    path[4]->SetExpanded(true);
}

namespace {
// The descriptor list a NIT_POP item on this node adds to: the network
// descriptors at "Network_Descriptors", a TS entry's at the entry.
TDescriptorInfo** nitDescriptorList(TNitInfo* nit, const NodeLists& path, int level, bool networkAllowed,
                                    bool entryAllowed) {
    if (!nit)
        return nullptr;
    // The address of the list head is returned, not the head, so that a descriptor can be appended
    // to an empty list as well.
    if (level == 4 && path[4]->Index() == 0 && networkAllowed)
        return &nit->descriptors;
    if (level == 5 && path[4]->Index() == 1 && entryAllowed)
        if (TTsInfo* entry = nth(nit->transport_streams, path[5]->Index()))
            return &entry->descriptors;
    return nullptr;
}
} // namespace

// Appends d to the list the selected node stands for, with its node; d is
// freed when the node takes no such descriptor.
static void appendNitDescriptor(TTSForm& form, TDescriptorInfo* d, bool networkAllowed, bool entryAllowed) {
    plat::TTreeNode* node = form.TSTreeView->Selected();
    const NodeLists path = node ? form.NodePath(node) : NodeLists{};
    const int level = int(path.size()) - 1;
    const int ch = path.size() > 1 ? form.ChannelIndexOf(path[1]) : -1;
    TDescriptorInfo** list = nullptr;
    // Level 4 or deeper guarantees path[3], which is read below, and path[4], which
    // nitDescriptorList reads.
    if (level >= 4 && form.IsOutputChannel(ch)) {
        const TTableKind kind = form.TableKindOf(path[2]->Text());
        if (kind == TTableKind::NitActual || kind == TTableKind::NitOther) {
            auto& sections = (kind == TTableKind::NitOther ? form.NitOther : form.NitActual)[ch];
            list = nitDescriptorList(presentElement(sections, path[3]->Index()), path, level, networkAllowed,
                                     entryAllowed);
        }
    }
    if (!list) {
        FreeDescriptorList(d);
        return;
    }
    // From here the list holds d. The node is added last under the selected node, matching the
    // descriptor's place at the end of its list.
    psi::AppendDescriptor(*list, d);
    psi::AddTreeNode(form.TSTreeView, node, psi::DescriptorNodeText(d), TsImageOutputItem, 0);
    node->SetExpanded(true);
}

void TTSForm::NetworkNameN1Click() {
    static const uint8_t kDefault[] = {'d', 'e', 'f', 'a', 'u', 'l', 't'};
    // The length is 7, the letters alone; the array has no terminating zero. The flags let this
    // descriptor go to the network descriptors and not to a transport stream.
    appendNitDescriptor(*this, NewDescriptor(0x40, sizeof kDefault, kDefault), true, false);
}

void TTSForm::PrivateDescriptorA3Click() {
    const uint8_t zero = 0;
    appendNitDescriptor(*this, NewDescriptor(0xFE, 1, &zero), true, true);
}

void TTSForm::CableDeliverySystemDescriptorC1Click() {
    // The payload gets its 11 bytes before the encoder fills it. ShowNodeDetails opens a delivery
    // page only for that length, and the satellite and terrestrial items below follow the same
    // rule.
    TDescriptorInfo* d = NewDescriptor(0x44, 11, nullptr);
    psi::EncodeCableDelivery(d, "0800.0000", "006.8750", 2, 3, 15);
    appendNitDescriptor(*this, d, false, true);
}

void TTSForm::SatelliteDeliverySystemDescriptorS1Click() {
    TDescriptorInfo* d = NewDescriptor(0x43, 11, nullptr);
    psi::EncodeSatelliteDelivery(d, "000.80000", "000.0", "027.0000", 0, 0, 1, 0);
    appendNitDescriptor(*this, d, false, true);
}

void TTSForm::errestrialDeliverySystemDescriptorT1Click() {
    TDescriptorInfo* d = NewDescriptor(0x5A, 11, nullptr);
    psi::EncodeTerrestrialDelivery(d, "500", 0, 0, 0, 0, 0, 0, 0, 0);
    appendNitDescriptor(*this, d, false, true);
}

void TTSForm::ServiceListDescriptorE1Click() {
    // Starts with an empty payload, which is a valid list without entries.
    appendNitDescriptor(*this, NewDescriptor(0x41, 0, nullptr), false, true);
}

void TTSForm::LogicalChannelDescriptorAddLogicalChannelDescriptorL1Click() {
    appendNitDescriptor(*this, NewDescriptor(0x83, 0, nullptr), false, true);
}

void TTSForm::D5Click() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level))
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    if (kind != TTableKind::NitActual && kind != TTableKind::NitOther)
        return;
    // Null when the table node itself is selected, which is why the deeper branches test it.
    TNitInfo* nit = nitOfPath(path, ch);
    if (level == 3) {
        SetActivePage(NITTab);
        (kind == TTableKind::NitOther ? NitOther : NitActual)[ch].clear();
        path[3]->Delete();
    } else if (level == 5 && nit) {
        // Child 0 groups the network descriptors and child 1 the transport stream entries, so the
        // group decides which list loses the record. Either way the record is kept, not freed, and
        // then its node goes.
        if (path[4]->Index() == 0)
            keep(psi::DeleteNitDescriptor(nit, path[5]->Index()));
        else
            KeptCopies.TsEntries.push_back(psi::DeleteNitTsEntry(nit, path[5]->Index()));
        path[5]->Delete();
    } else if (level == 6 && nit && path[4]->Index() == 1) {
        if (TTsInfo* entry = nth(nit->transport_streams, path[5]->Index())) {
            keep(psi::DeleteTsEntryDescriptor(entry, path[6]->Index()));
            path[6]->Delete();
        }
    }
}

// ---- editing panel commits ----

bool TTSForm::CheckHexRange(const QString& text, const QString& low, const QString& high, bool show) {
    // Both limits are included. A value too large for 32 bits fails in the conversion, which
    // clears ok, so it is refused like a wrong digit. For 0001 to 1FFE, "0" and "1FFF" are both
    // refused.
    bool ok = isHex(text);
    const uint v = ok ? text.toUInt(&ok, 16) : 0;
    ok = ok && v >= low.toUInt(nullptr, 16) && v <= high.toUInt(nullptr, 16);
    if (!ok && show)
        ShowMessage("isinteger");
    return ok;
}

void TTSForm::Edit3Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    if (!selectedOutputPath(path, ch, level) || level < 3 || TableKindOf(path[2]->Text()) != TTableKind::Pat)
        return;
    TPatInfo* list = presentElement(PatLists[ch], path[3]->Index());
    // In a PAT, program number 0 is the entry that carries the network PID. Null here if the
    // section has none.
    TPatInfo* network = list;
    while (network && PsiGet16(network->program_number) != 0)
        network = network->next;
    const QString text = Edit3->Text().trimmed().toUpper();
    // On a refusal the stored PID is put back in the field, or an empty text when there is no
    // entry, so the field does not keep a value that was not stored.
    if (!CheckHexRange(text, "0001", "1FFE", true)) {
        showStoredValue(Edit3, network ? hex4(network->pid) : QString());
        return;
    }
    const QString padded = TGlobClass::ZeroPadHex(text, 4, false);
    Edit3->SetText(padded);
    // A list without a program-0 entry gets none.
    if (network)
        PsiSet16(network->pid, uint16_t(padded.toUInt(nullptr, 16)));
}

void TTSForm::Edit8Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    // Moving the focus between the two fields on a refusal leaves the other
    // one: that exit must not commit (and complain) again.
    if (m_caCommitRunning || !selectedOutputPath(path, ch, level) || level < 4)
        return;
    // Reports the error and puts the cursor back in the field with its text selected. The flag is
    // up while the focus moves, since that move triggers the other field's exit.
    auto refuse = [this](plat::TEdit* edit) {
        m_caCommitRunning = true;
        ShowMessage("isinteger");
        edit->SetFocus();
        edit->SelectAll();
        m_caCommitRunning = false;
    };
    // Padding comes first, so a short id is accepted and completed. Whatever is still longer than
    // four digits, or not hexadecimal, is refused.
    const QString system = TGlobClass::ZeroPadHex(Edit8->Text().trimmed().toUpper(), 4, false);
    if (!isHex(system) || system.size() > 4) {
        refuse(Edit8);
        return;
    }
    Edit8->SetText(system);
    // Empty data is allowed. An odd number of digits gets a leading zero so that it makes whole
    // bytes: "ABC" becomes "0ABC", two bytes.
    QString data = Edit11->Text().trimmed().toUpper();
    if (data.size() % 2)
        data.prepend('0');
    // A CA descriptor has room for 251 bytes of private data.
    if ((!data.isEmpty() && !isHex(data)) || data.size() > 2 * kCaPrivateDataMax) {
        refuse(Edit11);
        return;
    }
    Edit11->SetText(data);
    // By now both fields show their tidied text. Only a descriptor in a PMT is written.
    if (TableKindOf(path[2]->Text()) != TTableKind::Pmt)
        return;
    TPmtInfo* pmt = pmtOfPath(path, ch);
    if (!pmt)
        return;
    const int descriptors = countOf(pmt->descriptors);
    TDescriptorInfo* d = nullptr;
    // At level 4 the node must lie among the program's own descriptors. At level 5 the parent is a
    // stream, found by subtracting the descriptor count, and the descriptor is taken from that
    // stream.
    if (level == 4 && path[4]->Index() < descriptors)
        d = nth(pmt->descriptors, path[4]->Index());
    else if (level == 5)
        if (TStreamInfo* stream = nth(pmt->streams, path[4]->Index() - descriptors))
            d = nth(stream->descriptors, path[5]->Index());
    if (!d || d->descriptor_tag != 0x09)
        return;
    QString oldSystem, pid, oldData;
    // Read for the CA PID alone: it is not edited by these two fields and has to be handed back
    // unchanged when the descriptor is rewritten.
    psi::SplitCaDescriptor(d, oldSystem, pid, oldData);
    if (!psi::SetCaDescriptorData(d, system, pid, data))
        refuse(Edit11);
}
