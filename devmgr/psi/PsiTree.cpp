#include "devmgr/psi/PsiTree.h"

#include "devmgr/psi/DescriptorCodecs.h"
#include "platform/CheckTree.h"
#include "platform/Translator.h"

namespace psi {

namespace {

const plat::Translator* g_texts = nullptr;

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
    const QString text = PsiTreeText(key);
    if (plat::TTreeNode* node = FindChildNoCase(tree, channelNode, text))
        return node;
    return AddTreeNode(tree, channelNode, text, kTableNodeImage, 0);
}

template <class T>
const std::vector<T*>* sectionsOf(const std::vector<std::vector<T*>>& arrays, int channel) {
    return channel >= 0 && channel < int(arrays.size()) ? &arrays[channel] : nullptr;
}

void setImages(plat::TTreeNode* node, int image) {
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
}

} // namespace

void SetPsiTreeTranslator(const plat::Translator* texts) {
    g_texts = texts;
}

QString PsiTreeText(const QString& key) {
    return g_texts && g_texts->has(key) ? g_texts->text(key) : key;
}

QString DescriptorNodeText(const TDescriptorInfo* d) {
    return hex2(d->descriptor_tag) + ":" + DescriptorTagName(d->descriptor_tag);
}

void AddDescriptorNodes(plat::TTreeView* tree, plat::TTreeNode* parent, const TDescriptorInfo* list, int image) {
    for (; list; list = list->next)
        AddTreeNode(tree, parent, DescriptorNodeText(list), image, 0);
}

plat::TTreeNode* AddPatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPatInfo* list,
                                uint32_t tsId, const QString& word, int image) {
    plat::TTreeNode* node = AddTreeNode(tree, parent, "PAT:Transport_Stream_ID:" + hex4(tsId), image, 0);
    for (const TPatInfo* p = list; p; p = p->next)
        if (PsiGet16(p->program_number) != 0)
            AddTreeNode(tree, node, word + QString::number(PsiGet16(p->program_number)), image, 0);
    return node;
}

plat::TTreeNode* AddCaRecordNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* record, int image) {
    return AddTreeNode(tree, parent,
                       "CAS_SYS_ID:" + hex4(PsiGet16(record->ca_system_id)) + " EMM_PID:" + hex4(PsiGet16(record->ca_pid)),
                       image, 0);
}

plat::TTreeNode* AddCatListNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TCatInfo* list, int image) {
    plat::TTreeNode* node = AddTreeNode(tree, parent, "CAT", image, 0);
    for (const TCatInfo* c = list; c; c = c->next)
        AddCaRecordNode(tree, node, c, image);
    return node;
}

plat::TTreeNode* AddServiceNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TServiceInfo* service,
                                const QString& word, int image) {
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

plat::TTreeNode* AddNitNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TNitInfo* nit, int image) {
    plat::TTreeNode* node = AddTreeNode(tree, parent, "NIT:NetWork_ID:" + hex4(PsiGet16(nit->network_id)), image, 0);
    AddDescriptorNodes(tree, AddTreeNode(tree, node, "Network_Descriptors", image, 0), nit->descriptors, image);
    plat::TTreeNode* streams = AddTreeNode(tree, node, "Transport_Stream_Descriptors", image, 0);
    for (const TTsInfo* ts = nit->transport_streams; ts; ts = ts->next)
        AddDescriptorNodes(tree,
                           AddTreeNode(tree, streams,
                                       "Transport_Stream_ID:" + hex4(PsiGet16(ts->transport_stream_id)), image, 0),
                           ts->descriptors, image);
    return node;
}

plat::TTreeNode* AddPmtNode(plat::TTreeView* tree, plat::TTreeNode* parent, const TPmtInfo* pmt,
                            const QString& word, int image, int box) {
    plat::TTreeNode* node =
        AddTreeNode(tree, parent, word + QString::number(PsiGet16(pmt->program_number)), image, box);
    AddDescriptorNodes(tree, node, pmt->descriptors, image);
    for (const TStreamInfo* s = pmt->streams; s; s = s->next)
        AddDescriptorNodes(tree, AddTreeNode(tree, node, StreamTypeName(s->stream_type), image, box), s->descriptors,
                           image);
    return node;
}

void ShowPatInTree(plat::TTreeView* tree, const std::vector<PPAT_INFOS>& patLists, int channel,
                   const TArray_of_Array_of_Unit& tsIds) {
    const auto* lists = sectionsOf(patLists, channel);
    plat::TTreeNode* table = lists ? tableNode(tree, channel, "PAT") : nullptr;
    if (!table)
        return;
    const QString word = PsiTreeText("Service_Id");
    const auto* ids = channel < int(tsIds.size()) ? &tsIds[channel] : nullptr;
    // Each further list hangs below the one before it.
    plat::TTreeNode* parent = table;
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
    for (const TSdtInfo* sdt : *sections)
        if (sdt)
            AddSdtNode(tree, table, sdt, word, kEntryNodeImage);
}

void ShowCatInTree(plat::TTreeView* tree, const std::vector<PCAT_INFOS>& cats, int channel) {
    const auto* lists = sectionsOf(cats, channel);
    plat::TTreeNode* table = lists ? tableNode(tree, channel, "CAT") : nullptr;
    if (!table)
        return;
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
    for (const TPmtInfo* pmt : *list)
        if (pmt)
            AddPmtNode(tree, table, pmt, word, kEntryNodeImage);
}

void ClearTableNode(plat::TTreeView* tree, int channel, const QString& tableKey) {
    plat::TTreeNode* channelNode = FindChannelNode(tree, channel);
    if (plat::TTreeNode* table = channelNode ? FindChildNoCase(tree, channelNode, PsiTreeText(tableKey)) : nullptr)
        table->DeleteChildren();
}

plat::TTreeNode* FindChannelNode(plat::TTreeView* tree, int channel) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* node = static_cast<plat::TTreeNode*>(tree->topLevelItem(i));
        if (reinterpret_cast<intptr_t>(node->Data()) == channel)
            return node;
    }
    return nullptr;
}

plat::TTreeNode* AddChannelNode(const QString& text, plat::TTreeView* tree, int data, int image, int state) {
    plat::TTreeNode* node = tree->Items.AddChildObject(nullptr, text, reinterpret_cast<void*>(intptr_t(data)));
    setImages(node, image);
    node->SetStateIndex(state);
    return node;
}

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
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text().compare(text, Qt::CaseInsensitive) == 0)
            return node->Item(i);
    return nullptr;
}

plat::TTreeNode* FindChildExact(plat::TTreeNode* node, const QString& text) {
    if (!node)
        return nullptr;
    for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text() == text)
            return node->Item(i);
    return nullptr;
}

plat::TTreeNode* NthSibling(plat::TTreeNode* node, int n) {
    for (; node && n > 0; --n)
        node = node->getNextSibling();
    return node;
}

int CountTopNodes(plat::TTreeView* tree) {
    return tree->topLevelItemCount();
}

void SetNodeImageDeep(plat::TTreeNode* node, int image) {
    if (!node)
        return;
    setImages(node, image);
    for (int i = 0; i < node->Count(); ++i)
        SetNodeImageDeep(node->Item(i), image);
}

} // namespace psi
