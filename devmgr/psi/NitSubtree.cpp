/*
 * Ties a NIT's linked records to the tree nodes that carry them, and decides from a node's
 * position what can be done there. NitPlaceOf turns a node into a place, NitMenuItemsFor turns the
 * place into menu items, and the actions wired by AddNitMenuItems run what the window supplies.
 * Nodes hold plain pointers to the records, and the tree decides their order. After nodes are
 * added, removed or moved, the record's own lists are out of date until RelinkNit rebuilds them,
 * while NitFromTree builds a separate NIT from the same nodes.
 */
#include "devmgr/psi/NitSubtree.h"

#include "devmgr/core/Glob.h"

#include "common/HexText.h"
#include "platform/Controls.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>
#include <unordered_set>

namespace psi {

namespace {

// One match among the children is enough. Children without a record are passed over, and a null
// node has no match.
bool childHasTag(const plat::TTreeNode* node, std::initializer_list<int> tags) {
    for (const TDescriptorInfo* d : ChildRecords<TDescriptorInfo>(node))
        for (int tag : tags)
            if (d->descriptor_tag == tag)
                return true;
    return false;
}

bool childLabelled(const plat::TTreeNode* node, const QString& text) {
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text() == text)
            return true;
    return false;
}

// The list made of `order` in that order; a record of the old list that is
// not in `order` is freed.
template <class T, class Free>
void relinkList(T*& head, const std::vector<T*>& order, Free freeOne) {
    // The set is built before any link changes, so the old list can be walked and sorted into kept
    // and dropped records first.
    const std::unordered_set<T*> kept(order.begin(), order.end());
    for (T* r = head; r;) {
        // Read before the record may be freed.
        T* next = r->next;
        if (!kept.count(r)) {
            // The functions passed in free whole lists, so the record is cut off first; otherwise
            // the rest of the old list would go with it, kept records included.
            r->next = nullptr;
            freeOne(r);
        }
        r = next;
    }
    // `at` points to the link to be written next, so the head needs no special case. With an old
    // list A, B, C and the order C, A, D, B has been freed above and the head now leads to C, A,
    // D. An empty order leaves the head null.
    T** at = &head;
    for (T* r : order) {
        *at = r;
        at = &r->next;
    }
    *at = nullptr;
}

} // namespace

TNitPlace NitPlaceOf(const plat::TTreeNode* node, const plat::TTreeNode* nitNode) {
    if (!node || !nitNode)
        return TNitPlace::None;
    if (node == nitNode)
        return TNitPlace::Root;
    // The chain up to the NIT node: the fixed node on top and the depth below it.
    int depth = 0;
    const plat::TTreeNode* top = node;
    // Stops at the direct child of the NIT node, or at a node without a parent when the start lies
    // outside the subtree; the test below turns the latter into None.
    while (top->Parent() && top->Parent() != nitNode) {
        top = top->Parent();
        ++depth;
    }
    if (top->Parent() != nitNode)
        return TNitPlace::None;
    // Tens are the position of the fixed node, units the depth below it. A descriptor of a
    // transport stream climbs two steps to the third fixed node, index 2, and gives 22. The order
    // of the three fixed nodes must therefore not change.
    switch (top->Index() * 10 + depth) {
    case 0: return TNitPlace::NetworkId;
    case 10: return TNitPlace::NetworkGroup;
    case 20: return TNitPlace::TsGroup;
    case 11: return TNitPlace::NetworkDescriptor;
    case 21: return TNitPlace::TsEntry;
    case 22: return TNitPlace::TsDescriptor;
    default: return TNitPlace::None;
    }
}

// The table follows TNitMenuItem and runs in parallel with the one in NitMenuTag, so a new item
// needs an entry in both. The names do not always tell the kind:
// AddSatelliteDeliverySystemDescriptorS1 is the terrestrial item with tag 0x5A.
const char* NitMenuName(int item) {
    static const char* const names[NitMenuItemCount] = {"N1",
                                                        "AddTSA1",
                                                        "Add2",
                                                        "Add1",
                                                        "AddCabledeliverysystemdescriptor1",
                                                        "AddSatelliteDeliverySystemDescriptor1",
                                                        "AddSatelliteDeliverySystemDescriptorS1",
                                                        "AddServicelistdescriptor1",
                                                        "N3",
                                                        "AddLogical_Channel_Descriptor"};
    return item >= 0 && item < NitMenuItemCount ? names[item] : "";
}

int NitMenuTag(int item) {
    static const int tags[NitMenuItemCount] = {-1, -1, 0x40, 0xFE, 0x44, 0x43, 0x5A, 0x41, -1, 0x83};
    return item >= 0 && item < NitMenuItemCount ? tags[item] : -1;
}

// The first text of each row must equal the item's NitMenuName, since AddNitMenuItems binds the
// captions by that name.
std::vector<plat::TranslatedText> NitMenuTexts(const QString& deleteEnglish, const QString& logicalChinese,
                                               const QString& logicalEnglish) {
    return {
        {"N1", QString::fromUtf8("添加 NIT (&A)"), "Add NIT (&A)"},
        {"AddTSA1", QString::fromUtf8("添加 TS (&A)"), "Add TS (&A)"},
        {"Add2", QString::fromUtf8("添加 Network Name (&N)"), "Add Network Name (&N)"},
        {"Add1", QString::fromUtf8("添加 Private Descriptor (&A)"), "Add Private Descriptor (&A)"},
        {"AddCabledeliverysystemdescriptor1", QString::fromUtf8("添加 Cable Delivery System Descriptor (&C)"),
         "Add Cable Delivery System Descriptor (&C)"},
        {"AddSatelliteDeliverySystemDescriptor1", QString::fromUtf8("添加 Satellite Delivery System Descriptor (&S)"),
         "Add Satellite Delivery System Descriptor (&S)"},
        {"AddSatelliteDeliverySystemDescriptorS1",
         QString::fromUtf8("添加 Terrestrial Delivery System Descriptor (&T)"),
         "Add Terrestrial Delivery System Descriptor (&T)"},
        {"AddServicelistdescriptor1", QString::fromUtf8("添加 Service List Descriptor (&E)"),
         "Add Service List Descriptor (&E)"},
        {"N3", QString::fromUtf8("删除(&D)"), deleteEnglish},
        {"AddLogical_Channel_Descriptor", logicalChinese, logicalEnglish},
    };
}

void AddNitMenuItems(QMenu* menu, plat::Translator& texts, std::array<QAction*, NitMenuItemCount>& items,
                     QObject* context, const TNitMenuActions& actions) {
    for (int i = 0; i < NitMenuItemCount; ++i) {
        // Added without a caption; the binding below supplies it.
        QAction* action = items[size_t(i)] = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(NitMenuName(i)));
        texts.bind(action, QString::fromLatin1(NitMenuName(i)));
        const int tag = NitMenuTag(i);
        // Each connection keeps its own copy of the actions, so the caller's struct may go out of
        // scope. The connection ends when the context object is destroyed.
        QObject::connect(action, &QAction::triggered, context, [i, tag, actions] {
            // Descriptor items are told by their tag. Of the three items with -1, two are named
            // here, so the last branch is reached by NitMenuDelete alone.
            if (tag >= 0)
                actions.addDescriptor(tag);
            else if (i == NitMenuAddNit)
                actions.addNit();
            else if (i == NitMenuAddTs)
                actions.addTs();
            else
                actions.remove();
        });
    }
}

// The place has to be the one NitPlaceOf gave for this node: the Root and TsEntry cases use the
// node without a null test.
std::vector<int> NitMenuItemsFor(const plat::TTreeNode* node, TNitPlace place) {
    switch (place) {
    // A root with children already holds its NIT, so it offers deletion and no second NIT.
    case TNitPlace::Root: return {node->HasChildren() ? NitMenuDelete : NitMenuAddNit};
    case TNitPlace::NetworkGroup:
        if (childHasTag(node, {0x40}))
            return {NitMenuAddPrivate};
        return {NitMenuAddName, NitMenuAddPrivate};
    case TNitPlace::TsGroup: return {NitMenuAddTs};
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsDescriptor: return {NitMenuDelete};
    case TNitPlace::TsEntry: {
        std::vector<int> items{NitMenuAddPrivate};
        // The three delivery tags exclude each other: an entry with only a cable descriptor, 0x44,
        // offers the private, service list, delete and logical channel items, but no satellite or
        // terrestrial one.
        if (!childHasTag(node, {0x43, 0x44, 0x5A}))
            items.insert(items.end(), {NitMenuAddCable, NitMenuAddSatellite, NitMenuAddTerrestrial});
        if (!childHasTag(node, {0x41}))
            items.push_back(NitMenuAddServiceList);
        items.push_back(NitMenuDelete);
        // Recognised by the node's exact text and not by tag 0x83, so a window must label the node
        // with this very string for the item to disappear.
        if (!childLabelled(node, QStringLiteral("Logical_Channel_Descriptor")))
            items.push_back(NitMenuAddLogical);
        return items;
    }
    default: return {};
    }
}

bool IsTsIdUsed(const plat::TTreeNode* group, int id) {
    for (const TTsInfo* ts : ChildRecords<TTsInfo>(group))
        if (PsiGet16(ts->transport_stream_id) == id)
            return true;
    return false;
}

// Gaps are filled first: children with 1, 2 and 4 give 3. Id 0 is not handed out here, although
// CommitTsIdText accepts it when typed.
int FreeTsId(const plat::TTreeNode* group) {
    for (int id = 1; id <= 0xFFFF; ++id)
        if (!IsTsIdUsed(group, id))
            return id;
    return -1;
}

// The caller owns the record. It is in no list yet; RelinkNit links it once a node carries it.
TTsInfo* NewTsEntry(const plat::TTreeNode* group) {
    const int id = FreeTsId(group);
    if (id < 0)
        return nullptr;
    auto* ts = new TTsInfo{};
    PsiSet16(ts->transport_stream_id, uint16_t(id));
    return ts;
}

// All checks come before the first change, so a refused id leaves node and record as they were.
// "$1F" stores 31, while the node shows `word` followed by "$1F".
QString CommitTsIdText(plat::TEdit* edit, plat::TTreeNode* entry, const QString& word) {
    auto* ts = entry ? static_cast<TTsInfo*>(entry->Data()) : nullptr;
    const QString text = edit->Text().trimmed();
    if (!ts || text.isEmpty())
        return {};
    // Decimal or "$" hex, as the integer check takes it.
    const std::optional<qint64> value = TGlobClass::IntegerValue(text);
    if (!value || *value < 0 || *value > 0xFFFF)
        return QStringLiteral("isint");
    // The entry's own record is left out, so typing its present id again is accepted.
    for (const TTsInfo* other : ChildRecords<TTsInfo>(entry->Parent()))
        if (other != ts && PsiGet16(other->transport_stream_id) == *value) {
            edit->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
            return QStringLiteral("Repeat");
        }
    entry->SetText(word + text);
    PsiSet16(ts->transport_stream_id, uint16_t(*value));
    return {};
}

QString CommitOriginalNetworkIdText(plat::TEdit* edit, TTsInfo* ts) {
    const QString text = edit->Text().trimmed();
    if (!ts || text.isEmpty())
        return {};
    // "a1" becomes "00A1", which is both parsed and shown. Padding does not shorten, so a text of
    // five characters reaches the parser with all five.
    const QString padded = text.rightJustified(4, QLatin1Char('0')).toUpper();
    const auto value = hd::ParseHex(padded, 4);
    if (!value) {
        edit->SetText(hd::ToHex(PsiGet16(ts->original_network_id), 4));
        return QStringLiteral("isinteger");
    }
    PsiSet16(ts->original_network_id, uint16_t(*value));
    edit->SetText(padded);
    return {};
}

// Each list is compared with the children of its own node only. A descriptor node may change its
// position within its group, but must not move to another one, because its old list would free the
// record.
void RelinkNit(TNitInfo* nit, const plat::TTreeNode* nitNode) {
    // Without the three fixed nodes nothing is touched; a half-built tree would otherwise look
    // like one whose records were all deleted.
    if (!nit || !nitNode || nitNode->Count() < 3)
        return;
    relinkList(nit->descriptors, ChildRecords<TDescriptorInfo>(nitNode->Item(1)),
               [](TDescriptorInfo* d) { FreeDescriptorList(d); });
    const plat::TTreeNode* streams = nitNode->Item(2);
    for (int i = 0; i < streams->Count(); ++i)
        if (auto* ts = static_cast<TTsInfo*>(streams->Item(i)->Data()))
            relinkList(ts->descriptors, ChildRecords<TDescriptorInfo>(streams->Item(i)),
                       [](TDescriptorInfo* d) { FreeDescriptorList(d); });
    relinkList(nit->transport_streams, ChildRecords<TTsInfo>(streams), [](TTsInfo* ts) { FreeStreamList(ts); });
    nit->word = 0;
}

// The caller owns the result. The network id node carries the TNitInfo itself, which supplies the
// fields outside the two lists.
TNitInfo* NitFromTree(const plat::TTreeNode* nitNode) {
    const plat::TTreeNode* first = nitNode ? nitNode->getFirstChild() : nullptr;
    if (!first || !first->Data())
        return nullptr;
    TNitInfo* nit = CopyNit(static_cast<const TNitInfo*>(first->Data()), true);
    // The lists start empty because they are filled from the nodes; the record's own links may lag
    // behind the tree.
    nit->descriptors = nullptr;
    nit->transport_streams = nullptr;
    nit->word = 0;
    const auto copies = [](const plat::TTreeNode* group, TDescriptorInfo*& list) {
        TDescriptorInfo** tail = &list;
        for (const TDescriptorInfo* d : ChildRecords<TDescriptorInfo>(group)) {
            *tail = CopyDescriptorList(d, true);
            tail = &(*tail)->next;
        }
    };
    // Going by siblings lets a missing group through: its list then stays empty, as ChildRecords
    // accepts a null node.
    const plat::TTreeNode* network = first->getNextSibling();
    copies(network, nit->descriptors);
    const plat::TTreeNode* streams = network ? network->getNextSibling() : nullptr;
    TTsInfo** tail = &nit->transport_streams;
    for (int i = 0; streams && i < streams->Count(); ++i) {
        const plat::TTreeNode* t = streams->Item(i);
        // An entry without a record is left out together with the descriptors below it.
        if (!t->Data())
            continue;
        TTsInfo* ts = CopyNitTsEntries(static_cast<const TTsInfo*>(t->Data()), true);
        // Whatever descriptors came with the copied entry are dropped before the list is filled
        // from the child nodes.
        FreeDescriptorList(ts->descriptors);
        copies(t, ts->descriptors);
        *tail = ts;
        tail = &ts->next;
    }
    return nit;
}

} // namespace psi
