/*
 * Turns PSI records into branches of a tree view, in two families that share the node builders.
 * The functions ending in InTree find a channel's top-level node by the number in its data, find
 * or make the table node below it, and add one subtree per record list. The ShowInput functions
 * work below the named groups of an input's root instead. There ShowInputPat has to run first,
 * because ShowInputSdt and ShowInputPmt look up the program nodes it makes by number and extend
 * them. Table names pass through one registered translator, both when nodes are made and when they
 * are looked up.
 */
#include "devmgr/psi/PsiTree.h"

#include "devmgr/psi/DescriptorCodecs.h"
#include "platform/CheckTree.h"
#include "platform/Translator.h"

namespace psi {

namespace {

// Shared by all trees; not owned here. It has to stay alive while registered, or be replaced by
// null first.
const plat::Translator* g_texts = nullptr;

// Two upper-case digits with a leading zero: 9 gives "09". Higher bits are masked off, so the
// width never grows.
QString hex2(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
QString hex4(uint32_t v) {
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// The channel's table node, added at the end when missing; null without a
// channel node.
plat::TTreeNode* tableNode(plat::TTreeView* tree, int channel, const QString& key) {
    plat::TTreeNode* channelNode = FindChannelNode(tree, channel);
    if (!channelNode)
        return nullptr;
    // The node is searched by its shown, translated text, so it is found again only while the
    // translator gives the same text as when the node was made.
    const QString text = PsiTreeText(key);
    if (plat::TTreeNode* node = FindChildNoCase(tree, channelNode, text))
        return node;
    return AddTreeNode(tree, channelNode, text, kTableNodeImage, 0);
}

// The channel's entry, or null when the channel is negative or past the end. The pointer goes into
// `arrays` and holds only while that vector is not resized.
template <class T>
const std::vector<T*>* sectionsOf(const std::vector<std::vector<T*>>& arrays, int channel) {
    return channel >= 0 && channel < int(arrays.size()) ? &arrays[channel] : nullptr;
}

// Both indexes are set alike so that a node keeps its picture while it is selected.
void setImages(plat::TTreeNode* node, int image) {
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
}

} // namespace

void SetPsiTreeTranslator(const plat::Translator* texts) {
    g_texts = texts;
}

QString PsiTreeText(const QString& key) {
    // An unknown key is shown as it is, so a table node gets a usable name even without a
    // translation.
    return g_texts && g_texts->has(key) ? g_texts->text(key) : key;
}

QString DescriptorNodeText(const TDescriptorInfo* d, bool nameAloneForLogicalChannel) {
    const QString name = DescriptorTagName(d->descriptor_tag);
    // Decided by the name and not by a tag value, so each tag that DescriptorTagName gives this
    // name is covered.
    if (nameAloneForLogicalChannel && name == QLatin1String("Logical_Channel_Descriptor"))
        return name;
    return hex2(d->descriptor_tag) + ":" + name;
}

// One node a record in list order. Below a parent that had no children, a child's position is
// therefore the index the Delete functions of PsiRecordEdits expect.
void AddDescriptorNodes(plat::TTreeView* tree, plat::TTreeNode* parent, const TDescriptorInfo* list, int image) {
    for (; list; list = list->next)
        AddTreeNode(tree, parent, DescriptorNodeText(list), image, 0);
}

plat::TTreeNode* AddPatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPatInfo* list,
                                uint32_t tsId, const QString& word, int image) {
    plat::TTreeNode* node = AddTreeNode(tree, parent, "PAT:Transport_Stream_ID:" + hex4(tsId), image, 0);
    // Program number 0 in a PAT points to the network PID and not to a program, so it gets no
    // node.
    for (const TPatInfo* p = list; p; p = p->next)
        if (PsiGet16(p->program_number) != 0)
            AddTreeNode(tree, node, word + QString::number(PsiGet16(p->program_number)), image, 0);
    return node;
}

plat::TTreeNode* AddCaRecordNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* record, int image,
                                 const QString& assign) {
    // With the default separator, system 0x1234 and PID 0x64 read "CAS_SYS_ID:1234 EMM_PID:0064".
    return AddTreeNode(tree, parent,
                       "CAS_SYS_ID" + assign + hex4(PsiGet16(record->ca_system_id)) + " EMM_PID" + assign +
                           hex4(PsiGet16(record->ca_pid)),
                       image, 0);
}

// The "CAT" node is made for an empty list too, then without children.
plat::TTreeNode* AddCatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* list, int image) {
    plat::TTreeNode* node = AddTreeNode(tree, parent, "CAT", image, 0);
    for (const TCatInfo* c = list; c; c = c->next)
        AddCaRecordNode(tree, node, c, image);
    return node;
}

plat::TTreeNode* AddServiceNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TServiceInfo* service,
                                const QString& word, int image) {
    // The name is put into the text before the node is made. Word "Service_Id", service 101 and a
    // service descriptor naming "News" give "Service_Id101 News"; without a 0x48 descriptor the
    // text ends after the number. Provider and type are decoded only because the decoder returns
    // them together with the name.
    QString text = word + QString::number(PsiGet16(service->service_id));
    for (const TDescriptorInfo* d = service->descriptors; d; d = d->next)
        if (d->descriptor_tag == 0x48) {
            QString name, provider;
            int type = 0;
            DecodeServiceDescriptor(d, name, provider, type);
            text += " " + name;
        }
    plat::TTreeNode* node = AddTreeNode(tree, parent, text, image, 0);
    AddDescriptorNodes(tree, node, service->descriptors, image);
    return node;
}

plat::TTreeNode* AddSdtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TSdtInfo* sdt,
                            const QString& word, int image) {
    plat::TTreeNode* node =
        AddTreeNode(tree, parent, "SDT:Transport_Stream_ID:" + hex4(PsiGet16(sdt->transport_stream_id)), image, 0);
    for (const TServiceInfo* s = sdt->services; s; s = s->next)
        AddServiceNode(tree, node, s, word, image);
    return node;
}

plat::TTreeNode* AddNitNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TNitInfo* nit, int image,
                            const TNitNodeStyle& style) {
    // Stores the record's address in the node when the style asks for it. The node does not own
    // the record, so the record has to outlive any use of the node's data. The const_cast is
    // needed only because SetData takes a plain void pointer.
    const auto data = [&](plat::TTreeNode* node, const void* record) {
        if (style.recordsAsData)
            node->SetData(const_cast<void*>(record));
        return node;
    };
    plat::TTreeNode* node =
        data(AddTreeNode(tree, parent, style.networkWord + hex4(PsiGet16(nit->network_id)), image, 0), nit);
    // Only the place of the two group nodes changes with the style; the function returns the
    // network node either way. The group nodes themselves carry no data.
    plat::TTreeNode* groups = style.groupsBeside ? parent : node;
    plat::TTreeNode* network = AddTreeNode(tree, groups, "Network_Descriptors", image, 0);
    for (const TDescriptorInfo* d = nit->descriptors; d; d = d->next)
        data(AddTreeNode(tree, network, DescriptorNodeText(d), image, 0), d);
    plat::TTreeNode* streams = AddTreeNode(tree, groups, "Transport_Stream_Descriptors", image, 0);
    for (const TTsInfo* ts = nit->transport_streams; ts; ts = ts->next) {
        // The same id reads differently by style: 0x0401 is "1025" in decimal and "0401" in hex.
        const uint16_t id = PsiGet16(ts->transport_stream_id);
        plat::TTreeNode* entry = data(
            AddTreeNode(tree, streams, style.streamWord + (style.decimalStreamIds ? QString::number(id) : hex4(id)),
                        image, 0),
            ts);
        for (const TDescriptorInfo* d = ts->descriptors; d; d = d->next)
            data(AddTreeNode(tree, entry, DescriptorNodeText(d, style.nameAloneForLogicalChannel), image, 0), d);
    }
    return node;
}

plat::TTreeNode* AddPmtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPmtInfo* pmt,
                            const QString& word, int image, int box) {
    plat::TTreeNode* node =
        AddTreeNode(tree, parent, word + QString::number(PsiGet16(pmt->program_number)), image, box);
    // Program descriptors come before the streams, the same sequence DeletePmtItem counts. A
    // child's position below this node is thus its item index, as long as tree and record are
    // edited together.
    AddDescriptorNodes(tree, node, pmt->descriptors, image);
    // `box` is the state index of the program and stream nodes; descriptor nodes below them get 0
    // from AddDescriptorNodes.
    for (const TStreamInfo* s = pmt->streams; s; s = s->next)
        AddDescriptorNodes(tree, AddTreeNode(tree, node, StreamTypeName(s->stream_type), image, box), s->descriptors,
                           image);
    return node;
}

plat::TTreeNode* InputGroup(plat::TTreeNode* root, const QString& group) {
    // The match is case-sensitive. A null root finds no child and comes back as null.
    plat::TTreeNode* node = FindChildExact(root, group);
    return node ? node : root;
}

namespace {
// The group, emptied when asked, expanded once filled.
plat::TTreeNode* inputGroup(plat::TTreeNode* root, const char* group, bool empty) {
    plat::TTreeNode* node = root ? InputGroup(root, QString::fromLatin1(group)) : nullptr;
    // When the group is missing, `node` is the root, and emptying it removes everything below the
    // root, not just one table's nodes.
    if (node && empty)
        node->DeleteChildren();
    return node;
}
// Reads back the number ShowInputPat stored in the data pointer; the value is never an address to
// follow.
intptr_t programOf(const plat::TTreeNode* node) {
    return reinterpret_cast<intptr_t>(node->Data());
}
} // namespace

void ShowInputPat(plat::TTreeView* tree, plat::TTreeNode* root, const TPatInfo* list, const QString& programLabel,
                  int image) {
    plat::TTreeNode* group = inputGroup(root, "PMT", true);
    if (!group)
        return;
    for (const TPatInfo* p = list; p; p = p->next) {
        const uint16_t number = PsiGet16(p->program_number);
        if (number == 0)
            continue;
        // Label "Program" and number 101 give "Program:101". The number also goes into the data,
        // because ShowInputSdt and ShowInputPmt change the text later and need a key that stays.
        AddTreeNode(tree, group, programLabel + ":" + QString::number(number), image, 0)
            ->SetData(reinterpret_cast<void*>(intptr_t(number)));
    }
    group->SetExpanded(true);
}

void ShowInputSdt(plat::TTreeView*, plat::TTreeNode* root, const TSdtInfo* sdt) {
    // The group is not emptied: its program nodes come from ShowInputPat, and this function only
    // extends their texts.
    plat::TTreeNode* group = inputGroup(root, "PMT", false);
    if (!group || !sdt)
        return;
    // Each service is compared with each program node, without stopping at a match, so several
    // nodes of the same number all get the name. A service without a program node is passed over.
    for (const TServiceInfo* s = sdt->services; s; s = s->next)
        for (int i = 0; i < group->Count(); ++i) {
            plat::TTreeNode* program = group->Item(i);
            if (programOf(program) != PsiGet16(s->service_id))
                continue;
            for (const TDescriptorInfo* d = s->descriptors; d; d = d->next)
                if (d->descriptor_tag == 0x48) {
                    QString name, provider;
                    int type = 0;
                    DecodeServiceDescriptor(d, name, provider, type);
                    // Appended to the present text, so a second call adds the name again;
                    // ShowInputPat gives fresh nodes to start from.
                    program->SetText(program->Text() + " " + name);
                }
        }
    group->SetExpanded(true);
}

void ShowInputCat(plat::TTreeView* tree, plat::TTreeNode* root, const TCatInfo* list, int image) {
    plat::TTreeNode* group = inputGroup(root, "CAT", true);
    if (!group)
        return;
    // Uses "=" where the channel trees use ":", so the two kinds of tree read differently for the
    // same record.
    for (const TCatInfo* c = list; c; c = c->next)
        AddCaRecordNode(tree, group, c, image, QStringLiteral("="));
    group->SetExpanded(true);
}

void ShowInputNit(plat::TTreeView* tree, plat::TTreeNode* root, const TNitInfo* nit, int image, bool groupsBeside) {
    plat::TTreeNode* group = inputGroup(root, "NIT", true);
    if (!group)
        return;
    // Without a NIT the group has still been emptied, so the nodes of an earlier one do not
    // linger.
    if (nit) {
        TNitNodeStyle style;
        style.networkWord = QStringLiteral("Network_id:");
        style.groupsBeside = groupsBeside;
        style.streamWord = QStringLiteral("transport_stream_id:");
        style.decimalStreamIds = true;
        style.nameAloneForLogicalChannel = true;
        // The nodes now point into `nit`, so the caller must keep it as long as the data of these
        // nodes is used.
        style.recordsAsData = true;
        AddNitNode(tree, group, nit, image, style);
    }
    group->SetExpanded(true);
}

void ShowInputPmt(plat::TTreeView* tree, plat::TTreeNode* root, const TPmtInfo* pmt, int image) {
    plat::TTreeNode* group = inputGroup(root, "PMT", false);
    if (!group || !pmt)
        return;
    // The new stream nodes go below the program node and not below the group, so the count this
    // loop runs on does not change.
    for (int i = 0; i < group->Count(); ++i) {
        plat::TTreeNode* program = group->Item(i);
        if (programOf(program) != PsiGet16(pmt->program_number))
            continue;
        // A PID has 13 bits; the mask removes the three reserved bits above it, so a field of
        // 0xE100 reads "0100". The stream PIDs below are masked for the same reason.
        program->SetText(program->Text() + " PcrPid:" + hex4(PsiGet16(pmt->pcr_pid) & 0x1FFF));
        for (const TStreamInfo* s = pmt->streams; s; s = s->next)
            AddTreeNode(tree, program, StreamTypeName(s->stream_type) + " PID:" + hex4(PsiGet16(s->elementary_pid) & 0x1FFF),
                        image, 0);
    }
    group->SetExpanded(true);
}

void ShowPatInTree(plat::TTreeView* tree, const std::vector<PPAT_INFOS>& patLists, int channel,
                   const TArray_of_Array_of_Unit& tsIds) {
    const auto* lists = sectionsOf(patLists, channel);
    // The table node is asked for only when the channel has an entry in the arrays, so a channel
    // out of range adds nothing. An entry without sections still gets its table node.
    plat::TTreeNode* table = lists ? tableNode(tree, channel, "PAT") : nullptr;
    if (!table)
        return;
    const QString word = PsiTreeText("Service_Id");
    // Only the upper bound needs a test: sectionsOf has already refused a negative channel. A list
    // without a matching id is shown with id 0000.
    const auto* ids = channel < int(tsIds.size()) ? &tsIds[channel] : nullptr;
    // Each further list hangs below the one before it.
    plat::TTreeNode* parent = table;
    // Lists 0 and 1 become table > PAT 0 > PAT 1. A null list is skipped and leaves `parent`
    // alone, so the next one hangs below the last list shown.
    for (size_t i = 0; i < lists->size(); ++i)
        if (const TPatInfo* list = (*lists)[i])
            parent = AddPatListNode(tree, parent, list, ids && i < ids->size() ? (*ids)[i] : 0, word,
                                    kEntryNodeImage);
}

void ShowSdtInTree(plat::TTreeView* tree, const std::vector<PSDT_INFOS>& sdts, int channel) {
    const auto* sections = sectionsOf(sdts, channel);
    plat::TTreeNode* table = sections ? tableNode(tree, channel, "SDT_Actual") : nullptr;
    if (!table)
        return;
    const QString word = PsiTreeText("Service_Id");
    // Unlike the PAT lists, SDT sections stand side by side below the table node.
    for (const TSdtInfo* sdt : *sections)
        if (sdt)
            AddSdtNode(tree, table, sdt, word, kEntryNodeImage);
}

void ShowCatInTree(plat::TTreeView* tree, const std::vector<PCAT_INFOS>& cats, int channel) {
    const auto* lists = sectionsOf(cats, channel);
    plat::TTreeNode* table = lists ? tableNode(tree, channel, "CAT") : nullptr;
    if (!table)
        return;
    // Nested as in ShowPatInTree: each "CAT" node becomes the parent of the next, beside its own
    // CA entries.
    plat::TTreeNode* parent = table;
    for (const TCatInfo* list : *lists)
        if (list)
            parent = AddCatListNode(tree, parent, list, kEntryNodeImage);
}

void ShowNitInTree(plat::TTreeView* tree, const std::vector<PNIT_INFOS>& nits, int channel, bool expand) {
    const auto* sections = sectionsOf(nits, channel);
    plat::TTreeNode* table = sections ? tableNode(tree, channel, "NIT_Actual") : nullptr;
    if (!table)
        return;
    for (const TNitInfo* nit : *sections) {
        if (!nit)
            continue;
        // A NIT whose nodes cannot be made is passed over.
        try {
            // The try block sits inside the loop, so an exception for one NIT does not keep the
            // following ones from being shown. Only the network node is expanded, not the groups
            // below it.
            plat::TTreeNode* node = AddNitNode(tree, table, nit, kEntryNodeImage);
            if (expand)
                node->SetExpanded(true);
        } catch (const std::exception&) {
        }
    }
}

void ShowPmtInTree(plat::TTreeView* tree, const std::vector<PPMT_INFOS>& pmts, int channel) {
    const auto* list = sectionsOf(pmts, channel);
    plat::TTreeNode* table = list ? tableNode(tree, channel, "PMT") : nullptr;
    if (!table)
        return;
    const QString word = PsiTreeText("Service_Id");
    // Sections come in vector order, and null entries leave no gap or placeholder, so a node's
    // position can differ from its index in the vector.
    for (const TPmtInfo* pmt : *list)
        if (pmt)
            AddPmtNode(tree, table, pmt, word, kEntryNodeImage);
}

// The Show functions only add, so a table is refreshed by calling this first. The key is
// translated as in tableNode, but a missing node is not created here.
void ClearTableNode(plat::TTreeView* tree, int channel, const QString& tableKey) {
    plat::TTreeNode* channelNode = FindChannelNode(tree, channel);
    if (plat::TTreeNode* table = channelNode ? FindChildNoCase(tree, channelNode, PsiTreeText(tableKey)) : nullptr)
        table->DeleteChildren();
}

plat::TTreeNode* FindChannelNode(plat::TTreeView* tree, int channel) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* node = static_cast<plat::TTreeNode*>(tree->topLevelItem(i));
        // The data holds the channel number itself, as AddChannelNode stores it. A top-level node
        // with null data therefore counts as channel 0, and the first match wins.
        if (reinterpret_cast<intptr_t>(node->Data()) == channel)
            return node;
    }
    return nullptr;
}

plat::TTreeNode* AddChannelNode(const QString& text, plat::TTreeView* tree, int data, int image, int state) {
    // The null parent puts the node at the top level, where FindChannelNode looks; `data` must be
    // the channel number for it to be found.
    plat::TTreeNode* node = tree->Items.AddChildObject(nullptr, text, reinterpret_cast<void*>(intptr_t(data)));
    setImages(node, image);
    node->SetStateIndex(state);
    return node;
}

// The builders above make their nodes through this function, so image, selected image and state
// index are set in one place.
plat::TTreeNode* AddTreeNode(plat::TTreeView* tree, plat::TTreeNode* parent, const QString& text, int image,
                             int state) {
    plat::TTreeNode* node = tree->Items.AddChild(parent, text);
    setImages(node, image);
    node->SetStateIndex(state);
    return node;
}

plat::TTreeNode* AddCheckTreeNode(plat::TCheckTree* tree, plat::TTreeNode* parent, const QString& text,
                                  int image, int state) {
    return AddTreeNode(tree, parent, text, image, state);
}

plat::TTreeNode* InsertTreeNode(plat::TTreeView* tree, plat::TTreeNode* parent, int index,
                                const QString& text, int image, int state) {
    // A null parent or a negative index also leads to adding at the end. For an index past the
    // last child this relies on Item returning null.
    plat::TTreeNode* before = parent && index >= 0 ? parent->Item(index) : nullptr;
    plat::TTreeNode* node = before ? tree->Items.Insert(before, text) : tree->Items.AddChild(parent, text);
    setImages(node, image);
    node->SetStateIndex(state);
    return node;
}

plat::TTreeNode* FindChildNoCase(plat::TTreeView*, plat::TTreeNode* node, const QString& text) {
    return FindChildByName(node, text);
}

plat::TTreeNode* FindChildByName(plat::TTreeNode* node, const QString& text) {
    if (!node)
        return nullptr;
    // Looks at direct children only and returns the first match; "pat" finds "PAT".
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text().compare(text, Qt::CaseInsensitive) == 0)
            return node->Item(i);
    return nullptr;
}

// The case-sensitive counterpart of FindChildByName, used for the fixed group names of the input
// trees.
plat::TTreeNode* FindChildExact(plat::TTreeNode* node, const QString& text) {
    if (!node)
        return nullptr;
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text() == text)
            return node->Item(i);
    return nullptr;
}

plat::TTreeNode* NthSibling(plat::TTreeNode* node, int n) {
    // Zero or a negative `n` returns the node itself; a null node is returned as null.
    for (; node && n > 0; --n)
        node = node->getNextSibling();
    return node;
}

int CountTopNodes(plat::TTreeView* tree) {
    return tree->topLevelItemCount();
}

// Sets the images of the node and its whole subtree by recursion; state indexes stay as they are,
// and a null node is ignored.
void SetNodeImageDeep(plat::TTreeNode* node, int image) {
    if (!node)
        return;
    setImages(node, image);
    for (int i = 0; i < node->Count(); ++i)
        SetNodeImageDeep(node->Item(i), image);
}

} // namespace psi
