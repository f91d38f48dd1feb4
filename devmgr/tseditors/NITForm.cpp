/*
 * Edits one NIT per channel in a tree, with a page for the selected node beside it. LoadNit hangs
 * a record under its channel's root, NITTreeChange shows the selected node's part of it, the
 * commit handlers write fields straight back into the record, and BuildNitSection relinks the
 * record from the tree and encodes it. The nodes carry bare pointers to the records, and a node's
 * position decides how its pointer is read. m_pageNode names the node the page belongs to, and
 * m_filling keeps commits out while code fills the fields. CreateNitEditor must add the roots
 * before a NIT can be loaded.
 */
#include "devmgr/tseditors/NITForm.h"

#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "devmgr/psi/NitSubtree.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSFrame.h"
#include "sectora/Sectora.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNetworkId = QStringLiteral("Network_id");
const QString kNetworkDescriptors = QStringLiteral("Network_Descriptors");
const QString kTsDescriptors = QStringLiteral("Transport_Stream_Descriptors");
const QString kTsIdPrefix = QStringLiteral("transport_stream_id:");
// Compared with the result of psi::DescriptorTagName in addDescriptorNode, so its spelling must
// stay equal to that name.
const QString kLogicalChannel = QStringLiteral("Logical_Channel_Descriptor");

QString hex4(uint16_t v) {
    return hd::ToHex(v, 4);
}
QString hex4(const uint8_t (&b)[2]) {
    return hex4(PsiGet16(b));
}

// The circle is 11 wide and starts at 2.5, which leaves 2.5 on the far side as well: it sits in
// the middle of the 16-pixel icon.
QIcon dotImage(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pm);
}

// Climbs to the level-0 node, which stands for a channel. A root gives itself, and null gives
// null.
plat::TTreeNode* rootOf(plat::TTreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    return node;
}

} // namespace

// ---- creation ----

TForm_NIT::TForm_NIT(QWidget* owner) : QWidget(owner) {
    setObjectName("Form_NIT");
    siLang_Encoder2644in1Form.add(TSFrameTexts());
    // Each row is a key, the Chinese text and the English text. CreateControls binds labels,
    // buttons and menu items by these keys, and Text() and ShowMessage look messages up the same
    // way.
    siLang_Encoder2644in1Form.add({
        {"N2", QString::fromUtf8("添加 输入通道NIT(&N)"), "Add The Input Channel NIT(&N)"},
        {"Label5", QString::fromUtf8("打勾替换，不勾选则不替换"), "Tick replace, no check is not replaced"},
        {"Read", QString::fromUtf8("读取"), "Read"},
        {"Send", QString::fromUtf8("发送"), "Save"},
        {"CheckBox1", QString::fromUtf8("发送时自动+1"), "Sent automatically +1 "},
        {"Label9", QString::fromUtf8("PAT获取的TransportStreamID :"), "The PAT Get the TransportStreamID :"},
        {"Unknown", QString::fromUtf8("未知"), "Unknown"},
        {"SdtNetworkId", QString::fromUtf8("SDT 的 Original_Network_ID :"), "Original_Network_ID of the SDT :"},
    });
    CreateControls();
}

// The handlers are taken off first, because the tree and its pages outlive this body and are
// destroyed later as child widgets.
TForm_NIT::~TForm_NIT() {
    // Nothing is stored or shown while the controls go.
    m_filling = true;
    m_pageNode = nullptr;
    NITTree->OnChange = nullptr;
    NITTree->OnChanging = nullptr;
    NITTree->OnStateChange = nullptr;
    Service_list_descriptor->ServiceList->OnChange = nullptr;
    // Frees the NITs that belong to the tree. One that is also in ChannelNits is passed over,
    // since the loop after this one frees it and it would otherwise go twice. The pointer is
    // cleared so that NitOf finds no freed record.
    for (plat::TTreeNode* root = NITTree->Items.GetFirstNode(); root; root = root->getNextSibling()) {
        TNitInfo* nit = NitOf(root);
        if (nit && !isChannelNit(nit))
            FreeNit(nit);
        if (root->HasChildren())
            root->Item(0)->SetData(nullptr);
    }
    for (TNitInfo*& nit : ChannelNits)
        FreeNit(nit);
}

QList<QWidget*> TForm_NIT::Pages() const {
    QList<QWidget*> pages;
    for (int i = 0; i < PageControl4->PageCount(); ++i)
        pages << PageControl4->Pages(i);
    return pages;
}

void TForm_NIT::CreateControls() {
    plat::Translator& t = siLang_Encoder2644in1Form;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    layout->addWidget(split);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Label5 = new QLabel(left);
    t.bind(Label5, "Label5");
    QPalette green = Label5->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label5->setPalette(green);
    leftLayout->addWidget(Label5);

    const QColor grey(170, 170, 170), blue(60, 110, 200);
    // The position in this list is the image number that the NitImage constants pass to
    // SetImageIndex, so a new colour belongs at the end and the order must stay.
    ImageList1 = plat::TImageList({dotImage(grey), dotImage(blue), dotImage(QColor(240, 200, 80)),
                                   dotImage(QColor(200, 70, 60)), dotImage(QColor(60, 170, 80)), dotImage(grey)});
    NITTree = new plat::TCheckTree(left);
    NITTree->setObjectName("NITTree");
    NITTree->SetImages(&ImageList1);
    NITTree->OnChanging = [this](plat::TTreeNode* node, bool& allow) { NITTreeChanging(node, allow); };
    NITTree->OnChange = [this](plat::TTreeNode* node) { NITTreeChange(node); };
    NITTree->OnStateChange = [this](plat::TTreeNode* node) { NITTreeStateChange(node); };
    NITTree->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                       plat::TNodeDraw& draw) { NITTreeCustomDrawItem(node, state, draw); };
    NITTree->setContextMenuPolicy(Qt::CustomContextMenu);
    leftLayout->addWidget(NITTree);

    PopupMenu1 = new QMenu(this);
    // Runs parallel to keys below: entry i of both describes the same menu item. A number of 0 or
    // more is the descriptor tag the item adds, and -1 marks an item with a handler of its own.
    const std::pair<QAction**, int> items[] = {
        {&N1, -1}, {&N2, -1}, {&Add2, 0x40}, {&Add1, 0xFE}, {&AddTSA1, -1},
        {&AddCabledeliverysystemdescriptor1, 0x44}, {&AddSatelliteDeliverySystemDescriptor1, 0x43},
        {&AddTerrestrialDeliverySystemDescriptor1, 0x5A}, {&AddServicelistdescriptor1, 0x41},
        {&AddLogical_Channel_Descriptor, 0x83}, {&N3, -1},
    };
    const char* const keys[] = {"N1", "N2", "Add2", "Add1", "AddTSA1", "AddCable", "AddSatellite",
                                "AddTerrestrial", "AddServiceList", "AddLogical", "N3"};
    for (int i = 0; i < int(std::size(items)); ++i) {
        QAction* action = *items[i].first = PopupMenu1->addAction(QString());
        action->setObjectName(keys[i]);
        t.bind(action, keys[i]);
        const int tag = items[i].second;
        // Items with a tag share AddDescriptorClick: Add2, for instance, calls it with 0x40. The
        // others are told apart by their action pointer, and the last branch takes what is left,
        // so a new item without a tag needs its own test before it.
        QObject::connect(action, &QAction::triggered, this, [this, action, tag] {
            if (tag >= 0)
                AddDescriptorClick(tag);
            else if (action == N1)
                N1Click();
            else if (action == N2)
                N2Click();
            else if (action == AddTSA1)
                AddTSA1Click();
            else
                N3Click();
        });
    }
    QObject::connect(NITTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Sets which items are visible for the node under the mouse. It has to run before the test
        // below, which keeps an empty menu from opening.
        PopupMenu1Popup(p);
        const QList<QAction*> actions = PopupMenu1->actions();
        if (std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isVisible(); }))
            PopupMenu1->popup(NITTree->viewport()->mapToGlobal(p));
    });

    PageControl4 = new plat::TPageControl(split);
    PageControl4->setObjectName("PageControl4");
    split->setStretchFactor(1, 1);
    split->setSizes({260, 640});

    auto readSave = [&](QWidget* page, QGridLayout* grid, int row, plat::TButton*& read, plat::TButton*& send) {
        read = new plat::TButton(page);
        t.bind(read, "Read");
        send = new plat::TButton(page);
        t.bind(send, "Send");
        grid->addWidget(read, row, 1);
        grid->addWidget(send, row, 2);
    };
    {
        Stream = new QWidget;
        Stream->setObjectName("Stream");
        PageControl4->addTab(Stream, "Stream");
        psi::TPageRows r(Stream);
        Label9 = r.label(QString());
        t.bind(Label9, "Label9");
        Label8 = r.label(QString(), 1);
        Label8->setVisible(false);
        Label9->setVisible(false);
        ++r.row;
        // Button1 and Button2 get their handlers from the host in CreateNitEditor. Button3 and
        // Button6 on the NIT page pass their clicks on to these two, so the host has one pair to
        // wire.
        readSave(Stream, r.grid, r.row++, Button1, Button2);
        r.finish();
    }
    {
        NIT = new QWidget;
        NIT->setObjectName("NIT");
        PageControl4->addTab(NIT, "NIT");
        psi::TPageRows r(NIT);
        Edit19 = r.edit("Network_ID", 4, {}, true);
        Edit1 = r.edit("Version_number", 2, "0--31");
        t.bind(r.label(QString()), "SdtNetworkId");
        Label3 = r.label(QString(), 1);
        ++r.row;
        CheckBox1 = new plat::TCheckBox(NIT);
        t.bind(CheckBox1, "CheckBox1");
        // Ticked from the start, so EncodeNit raises the version at each build until the user
        // clears the box.
        CheckBox1->SetChecked(true);
        r.grid->addWidget(CheckBox1, r.row++, 1);
        readSave(NIT, r.grid, r.row++, Button3, Button6);
        r.finish();
        psi::CommitOnExit(Edit19, psi::TKeyFilter::Hex, [this] { Edit19Commit(); });
        psi::CommitOnExit(Edit1, psi::TKeyFilter::Digits, [this] { Edit1Commit(); });
    }
    DescriptorPages = std::make_unique<psi::TNitDescriptorPages>(t, PageControl4);
    psi::TNitDescriptorPages& pages = *DescriptorPages;
    // The shared pages reach this form through these two callbacks: they ask for the descriptor on
    // show and report errors by text key. The page and field members assigned below are shortcuts
    // to controls that the pages created.
    pages.Descriptor = [this] { return pageDescriptor(); };
    pages.Message = [this](const QString& key) { ShowMessage(key); };
    Network_Name = pages.NetworkName;
    Edit22 = Network_Name->NameEdit;
    User_Descriptor = pages.User;
    Edit44 = User_Descriptor->TagEdit;
    Edit31 = User_Descriptor->DataEdit;
    psi::CommitOnExit(Edit44, psi::TKeyFilter::Hex, [this] { Edit44Commit(); });
    TS_ID_Tab = pages.TsId;
    Edit32 = TS_ID_Tab->TsIdEdit;
    Edit33 = TS_ID_Tab->OriginalNetworkIdEdit;
    psi::CommitOnExit(Edit32, psi::TKeyFilter::Hex, [this] { Edit32Commit(); });
    psi::CommitOnExit(Edit33, psi::TKeyFilter::Hex, [this] { Edit33Commit(); });

    Service_list_descriptor = pages.ServiceList;
    Service_list_descriptor->DeleteSelectsFirst = true;
    Service_list_descriptor->setObjectName("Service_list_descriptor");
    Service_list_descriptor->ServiceList->setObjectName("ServiceList");
    Service_list_descriptor->ServiceList->SetImages(&ImageList1);
    // Copies the handler the tree has at this moment, so the tree's OnCustomDrawItem must be set
    // earlier in this method.
    Service_list_descriptor->ServiceList->OnCustomDrawItem = NITTree->OnCustomDrawItem;
    Service_list_descriptor->ServiceList->OnChange = [this](plat::TTreeNode*) { ServiceListChange(); };
    Edit43 = Service_list_descriptor->ServiceIdEdit;
    ComboBox28 = Service_list_descriptor->ServiceTypeCombo;
    Button4 = Service_list_descriptor->AddButton;
    Button5 = Service_list_descriptor->DelButton;
    Button5->OnClick = [this] { Button5Click(); };

    satellite_delivery_system_descriptor = pages.Satellite;
    Edit36 = satellite_delivery_system_descriptor->FrequencyEdit;
    Edit41 = satellite_delivery_system_descriptor->OrbitalPositionEdit;
    Edit37 = satellite_delivery_system_descriptor->SymbolRateEdit;
    Cable_delivery_system_descriptor = pages.Cable;
    Cable_delivery_system_descriptor->setObjectName("Cable_delivery_system_descriptor");
    Edit34 = Cable_delivery_system_descriptor->FrequencyEdit;
    Edit35 = Cable_delivery_system_descriptor->SymbolRateEdit;
    terrestrial_delivery_system_descriptor = pages.Terrestrial;
    Edit42 = terrestrial_delivery_system_descriptor->CentreFrequencyEdit;

    Logical_Channel_Descriptor = pages.LogicalChannels;
    Logical_Channel_Descriptor->ChannelList->setObjectName("Logical_Channel_Number_ListView");
    Edit28 = Logical_Channel_Descriptor->ServiceIdEdit;
    ComboBox37 = Logical_Channel_Descriptor->VisibleCombo;
    Edit52 = Logical_Channel_Descriptor->NumberEdit;
    Button13 = Logical_Channel_Descriptor->AddButton;
    Button14 = Logical_Channel_Descriptor->DelButton;

    // The NIT page's buttons stand for the host's.
    Button3->OnClick = [this] { Button1->Click(); };
    Button6->OnClick = [this] { Button2->Click(); };

    // The tab heads stay hidden because the page follows the selected node: NITTreeChange picks
    // it, and the user cannot switch to a page that does not fit the node.
    for (QWidget* p : Pages())
        PageControl4->SetTabVisible(p, false);
    PageControl4->SetActivePage(Stream);
}

// ---- the tree ----

plat::TTreeNode* TForm_NIT::ChannelRoot(int channel) const {
    // Walks the siblings from the first root: channel 2 takes two steps and ends on the third
    // root. A negative channel or one past the last root gives null, which the loop in
    // NITTreeStateChange uses as its end.
    plat::TTreeNode* root = channel >= 0 ? NITTree->Items.GetFirstNode() : nullptr;
    for (; root && channel > 0; --channel)
        root = root->getNextSibling();
    return root;
}

// A node's kind follows from its position alone, so the three groups must stay in the order in
// which fillNit adds them. A level-2 node under the child with index 1 is a network descriptor,
// and under index 2 a transport-stream entry. Null, and places with no meaning, give None.
TNitNode TForm_NIT::KindOf(const plat::TTreeNode* node) const {
    if (!node)
        return TNitNode::None;
    switch (node->Level()) {
    case 0: return TNitNode::Root;
    case 1:
        switch (node->Index()) {
        case 0: return TNitNode::NetworkId;
        case 1: return TNitNode::NetworkGroup;
        case 2: return TNitNode::TsGroup;
        default: return TNitNode::None;
        }
    case 2:
        switch (node->Parent()->Index()) {
        case 1: return TNitNode::NetworkDescriptor;
        case 2: return TNitNode::TsEntry;
        default: return TNitNode::None;
        }
    // The grandparent is the group on level 1. Only the transport-stream group, index 2, has
    // descriptors this deep.
    case 3: return node->Parent()->Parent()->Index() == 2 ? TNitNode::TsDescriptor : TNitNode::None;
    default: return TNitNode::None;
    }
}

// The root's position is the channel number, counted from 0. Null gives -1, which callers must
// rule out before they use it as an index.
int TForm_NIT::ChannelOf(const plat::TTreeNode* node) const {
    const plat::TTreeNode* root = rootOf(const_cast<plat::TTreeNode*>(node));
    return root ? root->Index() : -1;
}

// The channel's record hangs on the root's first child, the Network_id node, so any node of the
// channel leads to it. A root without children has no NIT and gives null.
TNitInfo* TForm_NIT::NitOf(const plat::TTreeNode* node) const {
    const plat::TTreeNode* root = rootOf(const_cast<plat::TTreeNode*>(node));
    return root && root->HasChildren() ? static_cast<TNitInfo*>(root->Item(0)->Data()) : nullptr;
}

// Checks the kind before the cast, because Data() is untyped: a transport-stream entry holds a
// TTsInfo and the groups hold null.
TDescriptorInfo* TForm_NIT::descriptorOf(const plat::TTreeNode* node) const {
    const TNitNode kind = KindOf(node);
    return kind == TNitNode::NetworkDescriptor || kind == TNitNode::TsDescriptor
               ? static_cast<TDescriptorInfo*>(node->Data())
               : nullptr;
}

TTsInfo* TForm_NIT::entryOf(const plat::TTreeNode* node) const {
    return KindOf(node) == TNitNode::TsEntry ? static_cast<TTsInfo*>(node->Data()) : nullptr;
}

// True for a record kept in ChannelNits. The tree must not free such a record, since the list
// frees it in the destructor.
bool TForm_NIT::isChannelNit(const TNitInfo* nit) const {
    return nit && std::find(ChannelNits.begin(), ChannelNits.end(), nit) != ChannelNits.end();
}

plat::TTreeNode* TForm_NIT::addNode(plat::TTreeNode* parent, const QString& text, void* data) {
    plat::TTreeNode* node = NITTree->Items.AddChildObject(parent, text, data);
    const plat::TTreeNode* root = rootOf(parent);
    // A new node takes the colour that fits its root's tick, the same one NITTreeStateChange gives
    // to nodes already there.
    const int image = root && root->ImageIndex() != NitImageRootOff ? NitImageBelowOn : NitImageBelowOff;
    node->SetStateIndex(plat::csNoBox);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    return node;
}

void TForm_NIT::addDescriptorNode(plat::TTreeNode* parent, TDescriptorInfo* d, bool loaded) {
    const QString name = psi::DescriptorTagName(d->descriptor_tag);
    // Loaded descriptors get the longer text made from their content. New ones and logical channel
    // descriptors get the tag's name alone.
    addNode(parent, loaded && name != kLogicalChannel ? psi::DescriptorNodeText(d) : name, d);
}

void TForm_NIT::fillNit(plat::TTreeNode* root, TNitInfo* nit) {
    try {
        // The id node comes first and carries the record. Once it is in, NitOf finds the NIT, so
        // even after a failure further down it can still be cleared and freed.
        addNode(root, kNetworkId + ":" + hex4(nit->network_id), nit);
        plat::TTreeNode* network = addNode(root, kNetworkDescriptors, nullptr);
        plat::TTreeNode* streams = addNode(root, kTsDescriptors, nullptr);
        for (TDescriptorInfo* d = nit->descriptors; d; d = d->next)
            addDescriptorNode(network, d, true);
        for (TTsInfo* ts = nit->transport_streams; ts; ts = ts->next) {
            plat::TTreeNode* entry = addNode(streams, kTsIdPrefix + hex4(ts->transport_stream_id), ts);
            for (TDescriptorInfo* d = ts->descriptors; d; d = d->next)
                addDescriptorNode(entry, d, true);
        }
    } catch (const std::exception&) {
        // What was filled stays; the next relink frees the records left out.
    }
}

// Brings the record's linked lists in line with the tree's nodes. Adding or deleting a node
// changes the tree alone, so this has to follow before the lists are read.
void TForm_NIT::relink(plat::TTreeNode* root) {
    psi::RelinkNit(NitOf(root), root);
}

void TForm_NIT::clearChannel(plat::TTreeNode* root) {
    // The pointer is read before the children go, as it lives in the first of them. The record is
    // freed last, so no node is left pointing to freed memory.
    TNitInfo* nit = NitOf(root);
    root->DeleteChildren();
    if (!isChannelNit(nit))
        FreeNit(nit);
}

// Takes over nit: the tree owns it from here on, or it is freed when the channel has no root.
// Records from ChannelNits, or on show in another channel, stay with their owner and a copy is
// used. A null nit empties the channel.
void TForm_NIT::LoadNit(TNitInfo* nit, int channel) {
    plat::TTreeNode* root = ChannelRoot(channel);
    const TNitInfo* shown = root ? NitOf(root) : nullptr;
    // A record the host keeps, or one another channel shows, is shown as a copy.
    bool elsewhere = false;
    for (plat::TTreeNode* r = NITTree->Items.GetFirstNode(); r && nit; r = r->getNextSibling())
        elsewhere = elsewhere || (r != root && NitOf(r) == nit);
    if (nit && (isChannelNit(nit) || elsewhere))
        nit = CopyNit(nit, false);
    if (!root) {
        FreeNit(nit);
        return;
    }
    // Loading the record already on show would free it in clearChannel and then display it. With
    // the pointer taken off the node, clearChannel no longer finds it.
    if (nit && shown == nit)
        root->Item(0)->SetData(nullptr); // kept: it is shown again
    clearChannel(root);
    if (nit)
        fillNit(root, nit);
    root->SetExpanded(true);
}

// Returns the channel's record with its lists freshly matched to the tree, so both encoders below
// see the nodes as they stand. Null when the channel does not exist or has no NIT.
TNitInfo* TForm_NIT::relinkedNit(int channel) {
    plat::TTreeNode* root = ChannelRoot(channel);
    TNitInfo* nit = root ? NitOf(root) : nullptr;
    if (nit)
        relink(root);
    return nit;
}

// Gives the section as hex text, empty when the channel has no NIT or the section cannot be built.
// Calling it has a side effect: the channel's version may advance, so code that only wants to
// compare content uses NitContent.
QString TForm_NIT::BuildNitSection(int channel) {
    TNitInfo* nit = relinkedNit(channel);
    if (!nit)
        return {};
    // The version goes up with every build, whether the host sends it or not.
    const int version = EncodeNit(channel);
    const QString built = psi::CreateNitHex(nit, version, PsiGet16(nit->network_id));
    // Belongs to the build just made, so it is read before anything else can build a section.
    const int size = LastSectionSize();
    if (built.isEmpty() && size > hd::kMaxSectionBytes) {
        // Left out: the host sends the channel without its NIT.
        plat::messageBox(hd::SectionTooLongMessage(QStringLiteral("NIT"), size)
                             .text(siLang_Encoder2644in1Form.isChinese()),
                         Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error, plat::MsgButtons::OK, this);
    }
    return built;
}

QByteArray TForm_NIT::NitContent(int channel) {
    const TNitInfo* nit = relinkedNit(channel);
    if (!nit)
        return {};
    // The version is fixed at 0 and NitVersions is left alone, so the result changes with the
    // content and not with the number of builds.
    const QString built = psi::CreateNitHex(nit, 0, PsiGet16(nit->network_id));
    // One too long for a section differs by its size.
    return built.isEmpty() ? "oversize " + QByteArray::number(LastSectionSize()) : built.toLatin1();
}

// Gives the version for the next build and, with the box ticked, stores it. It runs from 0 to 31
// and then starts over: 7 becomes 8, and 31 becomes 0. Without the tick the stored version is
// returned unchanged, and a channel out of range gives 0.
int TForm_NIT::EncodeNit(int channel) {
    if (channel < 0 || channel >= int(NitVersions.size()))
        return 0;
    int version = NitVersions[channel];
    if (CheckBox1->Checked()) {
        version = version >= 31 ? 0 : version + 1;
        setNitVersion(channel, uint8_t(version));
    }
    return version;
}

void TForm_NIT::setNitVersion(int channel, uint8_t version) {
    NitVersions[channel] = version;
    // Shown where the page shows this channel's version, and only there.
    if (KindOf(m_pageNode) == TNitNode::NetworkId && ChannelOf(m_pageNode) == channel) {
        // Edit1Commit returns at once while this is set, so the number written here is not taken
        // for the user's input.
        m_filling = true;
        Edit1->SetText(QString::number(version));
        m_filling = false;
    }
}

// ---- tree handlers ----

void TForm_NIT::NITTreeChanging(plat::TTreeNode*, bool&) {
    // The field being edited stores its value into the node it belongs to.
    NITTree->setFocus(Qt::OtherFocusReason);
}

// Makes the node the target of later commits, then fills its page. Roots, groups and an empty
// selection have no fields and get the Stream page.
void TForm_NIT::NITTreeChange(plat::TTreeNode* node) {
    m_pageNode = node;
    m_filling = true;
    QWidget* page = Stream;
    const int channel = ChannelOf(node);
    switch (KindOf(node)) {
    case TNitNode::NetworkId: {
        const auto* nit = static_cast<const TNitInfo*>(node->Data());
        Edit19->SetText(nit ? hex4(nit->network_id) : QString());
        Edit1->SetText(channel < int(NitVersions.size()) ? QString::number(NitVersions[channel]) : QString());
        // The host may have set fewer ids than there are channels, so a missing or empty one is
        // shown as unknown.
        const QString onid = channel < int(SdtNetworkIds.size()) ? SdtNetworkIds[channel] : QString();
        Label3->setText(onid.isEmpty() ? Text("Unknown") : onid);
        page = NIT;
        break;
    }
    case TNitNode::TsEntry: {
        const TTsInfo* ts = entryOf(node);
        TS_ID_Tab->Show(ts ? PsiGet16(ts->transport_stream_id) : 0, ts ? PsiGet16(ts->original_network_id) : 0);
        page = TS_ID_Tab;
        break;
    }
    case TNitNode::NetworkDescriptor:
    case TNitNode::TsDescriptor:
        // The second argument tells the pages which loop the descriptor sits in: true for the
        // network's own, false for a transport stream's.
        page = DescriptorPages->Show(descriptorOf(node), KindOf(node) == TNitNode::NetworkDescriptor);
        break;
    default: break;
    }
    m_filling = false;
    PageControl4->SetActivePage(page);
}

void TForm_NIT::NITTreeStateChange(plat::TTreeNode* node) {
    // Only channel roots carry a tick. A deeper node whose state changes gets its "no box" state
    // back, and the host is not told.
    if (node->Level() > 0) {
        node->SetStateIndex(plat::csNoBox);
        return;
    }
    const bool ticked = node->StateIndex() == plat::csChecked;
    if (OnSwitchClicked)
        for (int c = 0; const plat::TTreeNode* root = ChannelRoot(c); ++c)
            if (root == node)
                OnSwitchClicked(c);
    node->SetImageIndex(ticked ? NitImageRootOn : NitImageRootOff);
    node->SetSelectedIndex(node->ImageIndex());
    const int image = ticked ? NitImageBelowOn : NitImageBelowOff;
    // GetNext goes through the tree in display order, so the nodes after the root are its own
    // until the next level-0 node appears.
    for (plat::TTreeNode* n = node->GetNext(); n && n->Level() > 0; n = n->GetNext()) {
        n->SetImageIndex(image);
        n->SetSelectedIndex(image);
    }
}

void TForm_NIT::NITTreeCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                      plat::TNodeDraw& draw) {
    draw.FontColor = Qt::blue;
    // Selected is tested first, so a line that is both selected and focused gets the darker grey.
    if (state.Selected)
        draw.BrushColor = QColor(0xC2, 0xC2, 0xC2);
    else if (state.Focused)
        draw.BrushColor = QColor(0xEA, 0xEA, 0xEA);
}

// ---- pop-up menu ----

void TForm_NIT::PopupMenu1Popup(const QPoint& viewportPos) {
    // Starts with every item hidden and shows those that fit the node. Over empty space or a
    // Network_id node nothing is shown, and the caller then opens no menu.
    for (QAction* a : PopupMenu1->actions())
        a->setVisible(false);
    plat::TTreeNode* node = NITTree->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The click handlers work on the tree's selected node, so the node under the mouse has to
    // become that one before an item is chosen.
    NITTree->SetSelected(node);
    switch (KindOf(node)) {
    case TNitNode::Root:
        // A channel holds one NIT: a new one is offered while the root is empty, deleting once it
        // has children. Taking the input channel's NIT is offered in both cases, as LoadNit
        // replaces what is there.
        N1->setVisible(!node->HasChildren());
        N3->setVisible(node->HasChildren());
        N2->setVisible(true);
        break;
    case TNitNode::NetworkGroup:
    case TNitNode::TsGroup:
    case TNitNode::TsEntry:
    case TNitNode::NetworkDescriptor:
    case TNitNode::TsDescriptor: {
        // The shared menu's items, in its order.
        QAction* const shared[psi::NitMenuItemCount] = {N1,
                                                        AddTSA1,
                                                        Add2,
                                                        Add1,
                                                        AddCabledeliverysystemdescriptor1,
                                                        AddSatelliteDeliverySystemDescriptor1,
                                                        AddTerrestrialDeliverySystemDescriptor1,
                                                        AddServicelistdescriptor1,
                                                        N3,
                                                        AddLogical_Channel_Descriptor};
        // The numbers returned are positions in the array above, so its order has to match the
        // shared menu's. N2 is not in it and stays hidden below the roots.
        for (int i : psi::NitMenuItemsFor(node, psi::NitPlaceOf(node, rootOf(node))))
            shared[i]->setVisible(true);
        break;
    }
    default: break;
    }
}

void TForm_NIT::N1Click() {
    plat::TTreeNode* root = NITTree->Selected();
    if (KindOf(root) != TNitNode::Root || root->HasChildren())
        return;
    const int channel = root->Index();
    const QString onid = channel < int(SdtNetworkIds.size()) ? SdtNetworkIds[channel].trimmed() : QString();
    auto* nit = new TNitInfo{};
    // The new NIT starts with the original network id from the channel's SDT, or with 0 when that
    // text is missing or no hex number of up to four digits.
    PsiSet16(nit->network_id, uint16_t(hd::ParseHex(onid, 4).value_or(0)));
    fillNit(root, nit);
    root->SetExpanded(true);
}

// LoadNit copies a record that is in ChannelNits, so edits made afterwards leave the kept one as
// it was and the item can bring it back.
void TForm_NIT::N2Click() {
    plat::TTreeNode* root = NITTree->Selected();
    if (KindOf(root) == TNitNode::Root && root->Index() < int(ChannelNits.size()))
        LoadNit(ChannelNits[root->Index()], root->Index());
}

void TForm_NIT::N3Click() {
    plat::TTreeNode* node = NITTree->Selected();
    switch (KindOf(node)) {
    case TNitNode::Root:
        clearChannel(node);
        break;
    case TNitNode::NetworkDescriptor:
    case TNitNode::TsEntry:
    case TNitNode::TsDescriptor: {
        // Looked up before the node is deleted, since there is no way up to the root from it
        // afterwards. The relink then drops the deleted node's record from the NIT.
        plat::TTreeNode* root = rootOf(node);
        node->Delete();
        relink(root);
        break;
    }
    default: break;
    }
}

void TForm_NIT::AddTSA1Click() {
    plat::TTreeNode* group = NITTree->Selected();
    if (KindOf(group) != TNitNode::TsGroup || !NitOf(group))
        return;
    TTsInfo* ts = psi::NewTsEntry(group);
    if (!ts)
        return;
    addNode(group, kTsIdPrefix + QString::number(PsiGet16(ts->transport_stream_id)), ts);
    // The entry so far hangs on its node only; this links it into the NIT's own list.
    relink(rootOf(group));
    group->SetExpanded(true);
}

void TForm_NIT::AddDescriptorClick(int tag) {
    plat::TTreeNode* parent = NITTree->Selected();
    const TNitNode kind = KindOf(parent);
    // Descriptors go into the network group or under a single transport stream, so the selected
    // node must be one of these and its channel must have a NIT.
    if ((kind != TNitNode::NetworkGroup && kind != TNitNode::TsEntry) || !NitOf(parent))
        return;
    addDescriptorNode(parent, psi::NewMenuDescriptor(uint8_t(tag)), false);
    relink(rootOf(parent));
    parent->SetExpanded(true);
}

// ---- pages ----

void TForm_NIT::ShowMessage(const QString& key) {
    plat::messageBox(Text(key), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error,
                     plat::MsgButtons::OK, this);
}

void TForm_NIT::Edit19Commit() {
    // The kind is checked first, which also covers a null m_pageNode, so Data() is read from the
    // Network_id node alone. The id goes directly into the record, and the field is rewritten with
    // four digits: "12" becomes "0012".
    auto* nit = KindOf(m_pageNode) == TNitNode::NetworkId ? static_cast<TNitInfo*>(m_pageNode->Data()) : nullptr;
    if (m_filling || !nit)
        return;
    const auto id = hd::ParseHex(Edit19->Text().trimmed(), 4);
    if (!id) {
        ShowMessage("isinteger");
        return;
    }
    PsiSet16(nit->network_id, uint16_t(*id));
    Edit19->SetText(hex4(uint16_t(*id)));
}

// The version is kept per channel in NitVersions and not in the NIT record, so it survives when
// another NIT is loaded. Values from 0 to 31 are accepted; for 45 the user gets a message and the
// field returns to the stored number.
void TForm_NIT::Edit1Commit() {
    const int channel = ChannelOf(m_pageNode);
    if (m_filling || KindOf(m_pageNode) != TNitNode::NetworkId || channel >= int(NitVersions.size()))
        return;
    const auto version = hd::ParseDecimal(Edit1->Text().trimmed(), 31);
    if (!version) {
        ShowMessage("input");
        Edit1->SetText(QString::number(NitVersions[channel]));
        return;
    }
    NitVersions[channel] = uint8_t(*version);
}

void TForm_NIT::Edit44Commit() {
    TDescriptorInfo* d = pageDescriptor();
    // The tag field belongs to the user descriptor page. Without the page test, leaving it could
    // change the tag of a descriptor that is on show on another page.
    if (m_filling || PageControl4->ActivePage() != User_Descriptor || !d)
        return;
    bool stored = false;
    const QString key = psi::CommitDescriptorTag(Edit44, d, stored);
    if (!key.isEmpty())
        ShowMessage(key);
}

void TForm_NIT::Edit32Commit() {
    TTsInfo* ts = entryOf(m_pageNode);
    if (m_filling || !ts)
        return;
    // Short input is filled up with zeros on the left, and an empty field therefore counts as 0.
    // Up to eight digits are parsed and the value decides: "00000012" is accepted as 0x12, while
    // "12345" exceeds 0xFFFF and is refused.
    const QString text = Edit32->Text().trimmed().toUpper().rightJustified(4, QLatin1Char('0'));
    const auto id = hd::ParseHex(text, 8);
    if (!id || *id > 0xFFFF) {
        ShowMessage("input");
        return;
    }
    // A transport_stream_id may occur once in a channel's NIT. The entry itself is skipped, so
    // confirming an unchanged id is no repeat; a real one puts the old id back in the field.
    for (const TTsInfo* other : psi::ChildRecords<TTsInfo>(m_pageNode->Parent()))
        if (other != ts && PsiGet16(other->transport_stream_id) == *id) {
            ShowMessage("Repeat");
            Edit32->SetText(hex4(ts->transport_stream_id));
            return;
        }
    PsiSet16(ts->transport_stream_id, uint16_t(*id));
    m_pageNode->SetText(kTsIdPrefix + hex4(uint16_t(*id)));
    Edit32->SetText(hex4(uint16_t(*id)));
}

void TForm_NIT::Edit33Commit() {
    TTsInfo* ts = entryOf(m_pageNode);
    const QString text = Edit33->Text().trimmed();
    // An empty field changes nothing here, unlike the transport stream id's, where it counts as 0.
    if (m_filling || !ts || text.isEmpty())
        return;
    // Padding lengthens short input but cuts nothing off, so five digits or more still fail the
    // limit of four, and the field returns to the stored id.
    const auto id = hd::ParseHex(text.rightJustified(4, QLatin1Char('0')), 4);
    if (!id) {
        ShowMessage("isinteger");
        Edit33->SetText(hex4(ts->original_network_id));
        return;
    }
    PsiSet16(ts->original_network_id, uint16_t(*id));
    Edit33->SetText(hex4(uint16_t(*id)));
}

void TForm_NIT::Button5Click() {
    DescriptorPages->DeleteService();
}

void TForm_NIT::ServiceListChange() {
    DescriptorPages->ShowServiceSelection();
    // Comes after ShowServiceSelection so that the service id field ends up with the first five
    // characters of the selected line. With no line selected the field is left alone.
    if (plat::TTreeNode* line = Service_list_descriptor->ServiceList->Selected())
        Edit43->SetText(line->Text().left(5));
}

// ---- hosts ----

TForm_NIT* CreateNitEditor(QWidget* tabSheet, int channelCount, std::function<void()> onRead,
                           std::function<void()> onSend) {
    // The tab sheet becomes the editor's parent, so Qt destroys the editor along with it and the
    // host need not delete it.
    auto* editor = new TForm_NIT(tabSheet);
    if (Glob)
        editor->siLang_Encoder2644in1Form.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    auto* layout = tabSheet->layout() ? tabSheet->layout() : new QVBoxLayout(tabSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    editor->Button1->OnClick = std::move(onRead);
    editor->Button2->OnClick = std::move(onSend);
    editor->show();
    // One version per channel, all 0; a negative count gives none, and the loop below then adds no
    // roots. ChannelNits and SdtNetworkIds are not sized here, which is why the handlers check
    // their length before reading them.
    editor->NitVersions.assign(std::max(channelCount, 0), 0);
    for (int n = 1; n <= channelCount; ++n) {
        // Captions count from 1 and channels from 0: "CH3 NIT" is the root of channel 2. Roots
        // must be added in channel order, as their position is the channel number.
        plat::TTreeNode* root = editor->NITTree->Items.AddChild(nullptr, "CH" + QString::number(n) + " NIT");
        root->SetStateIndex(plat::csUnchecked);
        root->SetImageIndex(NitImageRootOff);
        root->SetSelectedIndex(NitImageRootOff);
    }
    return editor;
}
