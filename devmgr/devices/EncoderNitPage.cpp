// The encoder windows' NIT page: the subtree under "NIT" of the
// transport-stream tree, its context menu that adds and deletes NIT nodes,
// and the pages of the selected NIT node (the NIT editors' shared descriptor
// pages and commits). The upload sends the NIT as the subtree shows it.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

using namespace enc;

namespace {

constexpr int kNitImage = 4;
const QString kTsIdWord = QStringLiteral("transport_stream_id:");

enum NitItem { N1, AddTs, AddName, AddPrivate, AddCable, AddSatellite, AddTerrestrial, AddServiceList, N3, AddLogical };

bool childHasTag(const plat::TTreeNode* node, std::initializer_list<int> tags) {
    for (plat::TTreeNode* c = node->getFirstChild(); c; c = c->getNextSibling())
        if (const auto* d = static_cast<const TDescriptorInfo*>(c->Data()))
            for (int tag : tags)
                if (d->descriptor_tag == tag)
                    return true;
    return false;
}

} // namespace

void TEncoderForm::CreateNitPage() {
    auto* grid = new QGridLayout(NITTab);
    Edit18 = NewEdit(NITTab, "Edit18", "", 4);
    Edit19 = NewEdit(NITTab, "Edit19", "", 4);
    grid->addWidget(NewLabel(NITTab, "NetworkIdLabel", "NetworkIdLabel"), 0, 0);
    grid->addWidget(Edit18, 0, 1);
    grid->addWidget(NewLabel(NITTab, "OnidLabel", "OnidLabel"), 1, 0);
    grid->addWidget(Edit19, 1, 1);
    grid->setRowStretch(2, 1);
    for (plat::TEdit* e : {Edit18, Edit19})
        e->setEnabled(false);

    NitPages = std::make_unique<psi::TNitDescriptorPages>(WindowTexts, PageControl4);
    NitPages->Descriptor = [this] { return NitPageDescriptor(); };
    NitPages->Message = [this](const QString& key) { TellKey(key); };
    NitPages->LogicalChannels->ServiceIdEdit->setObjectName(QString::fromLatin1(Model.logicalChannelIdEdit));
    psi::CommitOnExit(NitPages->TsId->TsIdEdit, psi::TKeyFilter::Hex, [this] { Edit32Change(); });
    psi::CommitOnExit(NitPages->TsId->OriginalNetworkIdEdit, psi::TKeyFilter::Hex, [this] { Edit33Change(); });
    psi::CommitOnExit(NitPages->User->TagEdit, psi::TKeyFilter::Hex, [this] { Edit44Exit(); });

    PopupMenu1 = new QMenu(this);
    const char* names[10] = {"N1",
                             "AddTSA1",
                             "Add2",
                             "Add1",
                             "AddCabledeliverysystemdescriptor1",
                             "AddSatelliteDeliverySystemDescriptor1",
                             "AddSatelliteDeliverySystemDescriptorS1",
                             "AddServicelistdescriptor1",
                             "N3",
                             "AddLogical_Channel_Descriptor"};
    const int tags[10] = {-1, -1, 0x40, 0xFE, 0x44, 0x43, 0x5A, 0x41, -1, 0x83};
    for (int i = 0; i < 10; ++i) {
        QAction* action = NitMenu[size_t(i)] = PopupMenu1->addAction(QString());
        action->setObjectName(QString::fromLatin1(names[i]));
        WindowTexts.bind(action, QString::fromLatin1(names[i]));
        const int tag = tags[i];
        QObject::connect(action, &QAction::triggered, this, [this, i, tag] {
            if (tag >= 0)
                AddNitDescriptorClick(tag);
            else if (i == N1)
                N1Click();
            else if (i == AddTs)
                AddTSA1Click();
            else
                N3Click();
        });
    }
    TSTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(TSTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1Popup(p);
        for (QAction* a : PopupMenu1->actions())
            if (a->isVisible()) {
                PopupMenu1->popup(TSTreeView->viewport()->mapToGlobal(p));
                break;
            }
    });
}

// ---- where a node stands ----

TEncoderForm::TNitPlace TEncoderForm::NitPlaceOf(plat::TTreeNode* node) const {
    plat::TTreeNode* root = PsiGroup(QStringLiteral("NIT"));
    if (!node || !root)
        return TNitPlace::None;
    if (node == root)
        return TNitPlace::Root;
    // The chain up to the NIT root: the level-2 node and how deep below it.
    int depth = 0;
    plat::TTreeNode* top = node;
    while (top->Parent() && top->Parent() != root) {
        top = top->Parent();
        ++depth;
    }
    if (top->Parent() != root)
        return TNitPlace::None;
    switch (top->Index() * 10 + depth) {
    case 0:
        return TNitPlace::NetworkId;
    case 10:
        return TNitPlace::NetworkGroup;
    case 20:
        return TNitPlace::TsGroup;
    case 11:
        return TNitPlace::NetworkDescriptor;
    case 21:
        return TNitPlace::TsEntry;
    case 22:
        return TNitPlace::TsDescriptor;
    default:
        return TNitPlace::None;
    }
}

TDescriptorInfo* TEncoderForm::NitPageDescriptor() const {
    plat::TTreeNode* node = TSTreeView ? TSTreeView->Selected() : nullptr;
    const TNitPlace place = NitPlaceOf(node);
    if (place != TNitPlace::NetworkDescriptor && place != TNitPlace::TsDescriptor)
        return nullptr;
    return static_cast<TDescriptorInfo*>(node->Data());
}

bool TEncoderForm::IsTsIdUsed(plat::TTreeNode* parent, int value) const {
    for (plat::TTreeNode* c = parent ? parent->getFirstChild() : nullptr; c; c = c->getNextSibling())
        if (const auto* ts = static_cast<const TTsInfo*>(c->Data()); ts && PsiGet16(ts->transport_stream_id) == value)
            return true;
    return false;
}

// ---- the menu ----

void TEncoderForm::PopupMenu1Popup(const QPoint& viewportPos) {
    for (QAction* a : NitMenu)
        a->setVisible(false);
    plat::TTreeNode* node = TSTreeView->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    TSTreeView->SetSelected(node);
    const auto show = [this](std::initializer_list<int> items) {
        for (int i : items)
            NitMenu[size_t(i)]->setVisible(true);
    };
    switch (NitPlaceOf(node)) {
    case TNitPlace::Root:
        show({node->HasChildren() ? N3 : N1});
        break;
    case TNitPlace::NetworkGroup:
        show({AddPrivate});
        NitMenu[AddName]->setVisible(!childHasTag(node, {0x40}));
        break;
    case TNitPlace::TsGroup:
        show({AddTs});
        break;
    case TNitPlace::TsEntry: {
        show({AddPrivate, N3});
        const bool delivery = childHasTag(node, {0x43, 0x44, 0x5A});
        for (int i : {AddCable, AddSatellite, AddTerrestrial})
            NitMenu[size_t(i)]->setVisible(!delivery);
        NitMenu[AddServiceList]->setVisible(!childHasTag(node, {0x41}));
        bool logical = false;
        for (plat::TTreeNode* c = node->getFirstChild(); c; c = c->getNextSibling())
            logical = logical || c->Text() == QLatin1String("Logical_Channel_Descriptor");
        NitMenu[AddLogical]->setVisible(!logical);
        break;
    }
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsDescriptor:
        show({N3});
        break;
    default:
        break;
    }
}

void TEncoderForm::N1Click() {
    plat::TTreeNode* root = TSTreeView->Selected();
    if (NitPlaceOf(root) != TNitPlace::Root || root->HasChildren())
        return;
    auto* nit = new TNitInfo{};
    PsiSet16(nit->network_id, OutputOnid);
    MadeNits.push_back(nit);
    AddTreeChild(root, QStringLiteral("Network_id:") + hd::ToHex(OutputOnid, 4), kNitImage)->SetData(nit);
    AddTreeChild(root, QStringLiteral("Network_Descriptors"), kNitImage);
    AddTreeChild(root, QStringLiteral("Transport_Stream_Descriptors"), kNitImage);
    root->Expand(false);
}

void TEncoderForm::AddTSA1Click() {
    plat::TTreeNode* group = TSTreeView->Selected();
    if (NitPlaceOf(group) != TNitPlace::TsGroup)
        return;
    int id = 1;
    while (id <= 0xFFFF && IsTsIdUsed(group, id))
        ++id;
    if (id > 0xFFFF)
        return;
    auto* ts = new TTsInfo{};
    PsiSet16(ts->transport_stream_id, uint16_t(id));
    MadeTsEntries.push_back(ts);
    AddTreeChild(group, kTsIdWord + QString::number(id), kNitImage)->SetData(ts);
    group->Expand(false);
}

void TEncoderForm::AddNitDescriptorClick(int tag) {
    plat::TTreeNode* parent = TSTreeView->Selected();
    const TNitPlace place = NitPlaceOf(parent);
    if (place != TNitPlace::NetworkGroup && place != TNitPlace::TsEntry)
        return;
    TDescriptorInfo* d = psi::NewMenuDescriptor(uint8_t(tag));
    MadeNitDescriptors.push_back(d);
    AddTreeChild(parent, psi::DescriptorTagName(tag), kNitImage)->SetData(d);
    parent->Expand(false);
}

void TEncoderForm::N3Click() {
    plat::TTreeNode* node = TSTreeView->Selected();
    switch (NitPlaceOf(node)) {
    case TNitPlace::Root:
        node->DeleteChildren();
        break;
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsEntry:
    case TNitPlace::TsDescriptor:
        node->Delete();
        break;
    default:
        break;
    }
}

// ---- the pages ----

void TEncoderForm::ShowNitNode(plat::TTreeNode* node, TNitPlace place) {
    switch (place) {
    case TNitPlace::NetworkId:
        if (const auto* nit = static_cast<const TNitInfo*>(node->Data()))
            Edit18->SetText(hd::ToHex(PsiGet16(nit->network_id), 4));
        Edit19->SetText(hd::ToHex(OutputOnid, 4));
        PageControl4->SetActivePage(NITTab);
        break;
    case TNitPlace::NetworkDescriptor:
    case TNitPlace::TsDescriptor:
        PageControl4->SetActivePage(NitPages->Show(static_cast<const TDescriptorInfo*>(node->Data()),
                                                   place == TNitPlace::NetworkDescriptor));
        break;
    case TNitPlace::TsEntry:
        if (const auto* ts = static_cast<const TTsInfo*>(node->Data())) {
            NitPages->TsId->TsIdEdit->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
            NitPages->TsId->OriginalNetworkIdEdit->SetText(hd::ToHex(PsiGet16(ts->original_network_id), 4));
        }
        PageControl4->SetActivePage(NitPages->TsId);
        break;
    default:
        break;
    }
}

void TEncoderForm::Edit32Change() {
    plat::TTreeNode* node = TSTreeView->Selected();
    auto* ts = NitPlaceOf(node) == TNitPlace::TsEntry ? static_cast<TTsInfo*>(node->Data()) : nullptr;
    plat::TEdit* edit = NitPages->TsId->TsIdEdit;
    const QString text = edit->Text().trimmed();
    if (!ts || text.isEmpty() || m_showingNode)
        return;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0 || value > 0xFFFF)
        return TellKey(QStringLiteral("isint"));
    for (plat::TTreeNode* c = node->Parent()->getFirstChild(); c; c = c->getNextSibling())
        if (c != node && c->Data() && PsiGet16(static_cast<TTsInfo*>(c->Data())->transport_stream_id) == value) {
            edit->SetText(QString::number(PsiGet16(ts->transport_stream_id)));
            return TellKey(QStringLiteral("Repeat"));
        }
    node->SetText(kTsIdWord + text);
    PsiSet16(ts->transport_stream_id, uint16_t(value));
}

void TEncoderForm::Edit33Change() {
    plat::TTreeNode* node = TSTreeView->Selected();
    auto* ts = NitPlaceOf(node) == TNitPlace::TsEntry ? static_cast<TTsInfo*>(node->Data()) : nullptr;
    plat::TEdit* edit = NitPages->TsId->OriginalNetworkIdEdit;
    const QString text = edit->Text().trimmed();
    if (!ts || text.isEmpty() || m_showingNode)
        return;
    const QString padded = text.rightJustified(4, QLatin1Char('0')).toUpper();
    const auto value = hd::ParseHex(padded.left(4), 4);
    if (!value || !TGlobClass::IsHex(padded)) {
        edit->SetText(hd::ToHex(PsiGet16(ts->original_network_id), 4));
        return TellKey(QStringLiteral("isinteger"));
    }
    PsiSet16(ts->original_network_id, uint16_t(*value));
    edit->SetText(padded);
}

void TEncoderForm::Edit44Exit() {
    TDescriptorInfo* d = NitPageDescriptor();
    if (!d || m_showingNode || PageControl4->ActivePage() != NitPages->User)
        return;
    bool stored = false;
    const QString key = psi::CommitDescriptorTag(NitPages->User->TagEdit, d, stored);
    if (!key.isEmpty())
        TellKey(key);
}

// ---- the upload's NIT ----

TNitInfo* TEncoderForm::NitFromTree() const {
    plat::TTreeNode* root = PsiGroup(QStringLiteral("NIT"));
    plat::TTreeNode* first = root ? root->getFirstChild() : nullptr;
    if (!first || !first->Data())
        return nullptr;
    TNitInfo* nit = CopyNit(static_cast<const TNitInfo*>(first->Data()), true);
    nit->descriptors = nullptr;
    nit->transport_streams = nullptr;
    // Copies of the children's records, linked in tree order.
    const auto copies = [](plat::TTreeNode* group, TDescriptorInfo*& list) {
        TDescriptorInfo** tail = &list;
        for (plat::TTreeNode* c = group ? group->getFirstChild() : nullptr; c; c = c->getNextSibling())
            if (c->Data()) {
                *tail = CopyDescriptorList(static_cast<const TDescriptorInfo*>(c->Data()), true);
                tail = &(*tail)->next;
            }
    };
    plat::TTreeNode* network = first->getNextSibling();
    copies(network, nit->descriptors);
    TTsInfo** tail = &nit->transport_streams;
    for (plat::TTreeNode* t = network && network->getNextSibling() ? network->getNextSibling()->getFirstChild() : nullptr;
         t; t = t->getNextSibling()) {
        if (!t->Data())
            continue;
        TTsInfo* ts = CopyNitTsEntries(static_cast<const TTsInfo*>(t->Data()), true);
        FreeDescriptorList(ts->descriptors);
        copies(t, ts->descriptors);
        *tail = ts;
        tail = &ts->next;
    }
    return nit;
}
