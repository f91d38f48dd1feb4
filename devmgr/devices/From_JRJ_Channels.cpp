// The multiplexer-scrambler's channel page: the tree of both inputs and the
// output, the editor pages of its nodes, multiplexing and scrambling from the
// popup menu and the check boxes, the program search and the SetCat and
// SetProgram commands built from the marks.
#include "devmgr/devices/From_JRJ_unit.h"
#include "devmgr/devices/TreeColours.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/NitSubtree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/PopupMenu.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <utility>

using namespace scrambler;

namespace {

// Keeps the two input channels and the output as a tree whose nodes carry the operator's marks:
// the image index says multiplexed or not, the check state says scrambled. Replies come in through
// ShowChannelSummary, which drops a channel's old programs, and then ShowProgram, which adds them
// one by one. Records are owned by m_channelRecords and m_programRecords, while nodes hold plain
// pointers or slot numbers in their data. Edits and marks check and allocate PIDs on a Scene built
// for the moment. The write commands then turn the marks back into flag bits.
constexpr int kJrjMultiplexed = 4;
// These are image indexes, and they are also where the mark is stored: code that asks whether a
// node is multiplexed compares ImageIndex with them.
constexpr int kJrjNotMultiplexed = 5;

enum class JrjStreamKind { Video, Audio, Ecm, User };

// Stream nodes keep no type of their own, so it is read from the caption ShowProgram gave, such as
// Audio_PID:0101. Changing those captions changes what is written to the device; any other text
// counts as User.
JrjStreamKind jrjStreamKindOf(const plat::TTreeNode* node) {
    const QString text = node->Text().toLower();
    if (text.contains(QLatin1String("audio_pid")))
        return JrjStreamKind::Audio;
    if (text.contains(QLatin1String("video_pid")))
        return JrjStreamKind::Video;
    if (text.contains(QLatin1String("ecm_pid")))
        return JrjStreamKind::Ecm;
    return JrjStreamKind::User;
}

TStream jrjRecordStream(JrjStreamKind k) {
    switch (k) {
    case JrjStreamKind::Video: return TStream::Video;
    case JrjStreamKind::Audio: return TStream::Audio;
    case JrjStreamKind::Ecm: return TStream::Ecm;
    case JrjStreamKind::User: return TStream::User;
    }
    return TStream::User;
}

// CAT and stream nodes store a slot number in their data where program nodes store a record
// pointer, so this must not be called on a program node.
int jrjSlotOf(const plat::TTreeNode* node) {
    return int(reinterpret_cast<intptr_t>(node->Data()));
}

void* jrjSlotData(int slot) {
    return reinterpret_cast<void*>(intptr_t(slot));
}

QString jrjHex4(int v) {
    return hd::ToHex(quint64(v) & 0xFFFF, 4);
}

// Finds the item whose two digits after 0x are the code, as codes and positions drift apart: 0x16
// sits at index 17 because the list jumps from 0x11 to 0x16. Without a match -1 leaves the list
// unselected.
int jrjIndexOfCode(const plat::TComboBox* combo, int code) {
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        const int c = combo->itemText(i).mid(2, 2).toInt(&ok, 16);
        if (ok && c == code)
            return i;
    }
    return -1;
}

// The output service flags' handlers, ComboBox14 to ComboBox18.
constexpr void (TForm_JRJ::*kFlagChanges[5])() = {&TForm_JRJ::ComboBox14Change, &TForm_JRJ::ComboBox15Change,
                                                  &TForm_JRJ::ComboBox16Change, &TForm_JRJ::ComboBox17Change,
                                                  &TForm_JRJ::ComboBox18Change};

} // namespace

// jrjIndexOfCode and FlagChanged cut the code out of these texts, so an item has to keep the form
// 0x, two hex digits and an equals sign.
QStringList TForm_JRJ::ServiceTypes() {
    return {"0x01=digital television service ",
            "0x02=digital radio sound service ",
            "0x03=Teletext service ",
            "0x04=NVOD reference service ",
            "0x05=NVOD time-shifted service ",
            "0x06=mosaic service ",
            "0x07=FM radio service ",
            "0x08=DVB SRM service",
            "0x09=reserved for future use ",
            "0x0A=advanced codec digital radio sound service ",
            "0x0B=advanced codec mosaic service ",
            "0x0C=data broadcast service ",
            "0x0D=reserved for Common Interface Usage",
            "0x0E=RCS Map",
            "0x0F=RCS FLS",
            "0x10=DVB MHP service ",
            "0x11=MPEG-2 HD digital television service ",
            "0x16=advanced codec SD digital television service ",
            "0x17=advanced codec SD NVOD time-shifted service ",
            "0x18=advanced codec SD NVOD reference service ",
            "0x19=advanced codec HD digital television service ",
            "0x1A=advanced codec HD NVOD time-shifted service ",
            "0x1B=advanced codec HD NVOD reference service "};
}

// Some keys double as names: the menu actions and group boxes bind their texts by object name, and
// ShowChannelSummary builds Node1 and Node2 from the channel index. Renaming one here means
// renaming it there.
void TForm_JRJ::AddChannelTexts() {
    WindowTexts.add({
        {"Node1", QString::fromUtf8("输入通道1"), "Input Channel 1"},
        {"Node2", QString::fromUtf8("输入通道2"), "Input Channel 2"},
        {"OutChannel", QString::fromUtf8("输出通道"), "Out Channel"},
        {"LegendMux", QString::fromUtf8("复用"), "Multiplexing"},
        {"LegendNoMux", QString::fromUtf8("不复用"), "Not Multiplexing"},
        {"LegendScramble", QString::fromUtf8("加扰"), "Scrambling"},
        {"LegendNoScramble", QString::fromUtf8("不加扰"), "Not Scrambling"},
        {"Button8", QString::fromUtf8("搜索节目"), "Search Program"},
        {"N2", QString::fromUtf8("复用(&F)"), "Multiplexing(&F)"},
        {"F1", QString::fromUtf8("不复用(&F)"), "Not Multiplexing(&F)"},
        {"A2", QString::fromUtf8("全部复用(&A)"), "All Multiplexing(&A)"},
        {"A1", QString::fromUtf8("全部复用并加扰"), "All Multiplexing and Scrambling"},
        {"S1", QString::fromUtf8("加扰(&S)"), "Scrambling(&S)"},
        {"N4", QString::fromUtf8("不加扰(&S)"), "Not Scrambling(&S)"},
        {"ColumnIn", QString::fromUtf8("输入"), "Input"},
        {"ColumnOut", QString::fromUtf8("输出"), "Output"},
        {"CaSystemIdLabel", "CA_system_ID", "CA_system_ID"},
        {"EmmPidLabel", "EMM_PID", "EMM_PID"},
        {"ElemPidLabel", "Elem_PID", "Elem_PID"},
        {"ProgramNoLabel", "Program No.", "Program No."},
        {"PmtPidLabel", "PMT_PID", "PMT_PID"},
        {"PcrPidLabel", "PCR_PID", "PCR_PID"},
        {"EitScheduleLabel", "EIT_schedule_flag", "EIT_schedule_flag"},
        {"EitPfLabel", "EIT_present_following_flag", "EIT_present_following_flag"},
        {"RunningLabel", "Running_status", "Running_status"},
        {"FreeCaLabel", "Free_CA_mode", "Free_CA_mode"},
        {"ServiceTypeLabel", "Service_Type", "Service_Type"},
        {"NameLabel", "Program Nname", "Program Nname"},
        {"ProviderLabel", "Program provider", "Program provider"},
        {"PatBox", "PAT", "PAT"},
        {"PmtBox", "PMT", "PMT"},
        {"SdtBox", "SDT", "SDT"},
    });
}

void TForm_JRJ::InPutListCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                        plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::FocusedWins);
}

void TForm_JRJ::InPutListChanging(plat::TTreeNode*, bool&) {
    // The tree takes the focus first, so an edit's exit still applies to
    // the node selected until now.
    InPutList->setFocus(Qt::OtherFocusReason);
}

void TForm_JRJ::InPutListStateChanging(plat::TTreeNode* node, int, bool& allowChange) {
    allowChange = node && node->StateIndex() > 0;
}

// ---- the popup's program items ----

void TForm_JRJ::F1Click() {
    SetMultiplexed(InPutList->Selected(), kJrjNotMultiplexed);
}

void TForm_JRJ::A2Click() {
    if (plat::TTreeNode* node = InPutList->Selected())
        for (int i = 0; i < node->Count(); ++i)
            SetMultiplexed(node->Item(i), kJrjMultiplexed);
}

void TForm_JRJ::A1Click() {
    // Multiplexing needs no step of its own here, since SetScrambled first multiplexes a program
    // that is not yet.
    if (plat::TTreeNode* node = InPutList->Selected())
        for (int i = 0; i < node->Count(); ++i)
            SetScrambled(node->Item(i), plat::csChecked);
}

void TForm_JRJ::S1Click() {
    SetScrambled(InPutList->Selected(), plat::csChecked);
}

void TForm_JRJ::N4Click() {
    SetScrambled(InPutList->Selected(), plat::csUnchecked);
}

// ---- content ----

void TForm_JRJ::CreateChannelPage(QWidget* page) {
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* legend = new QHBoxLayout;
    for (const char* key : {"LegendMux", "LegendNoMux", "LegendScramble", "LegendNoScramble"})
        legend->addWidget(NewLabel(page, QString::fromLatin1(key), QString::fromLatin1(key)));
    legend->addStretch(1);
    left->addLayout(legend);
    InPutList = new plat::TCheckTree(page);
    InPutList->setObjectName("InPutList");
    InPutList->setHeaderHidden(true);
    InPutList->SetCascade(true);
    InPutList->SetImages(&SharedTreeImages());
    left->addWidget(InPutList, 1);
    layout->addLayout(left, 1);

    // The three roots with their groups.
    const std::pair<const char*, QStringList> roots[] = {
        {"Node1", {"CAT", "PMT", "NIT"}}, {"Node2", {"CAT", "PMT", "NIT"}}, {"OutChannel", {"NIT"}}};
    // The order is relied on elsewhere: ChannelRoot finds a root by position 0, 1 or 2, and an
    // input root's Item(0) is taken as CAT and Item(1) as PMT. The group captions are compared as
    // text too, so they have to stay untranslated.
    for (const auto& [key, groups] : roots) {
        plat::TTreeNode* root = InPutList->Items.Add(nullptr, WindowTexts.text(QString::fromLatin1(key)));
        SetNodeImage(root, 2);
        root->SetStateIndex(plat::csNoBox);
        for (const QString& g : groups) {
            plat::TTreeNode* group = InPutList->Items.AddChild(root, g);
            SetNodeImage(group, 3);
            group->SetStateIndex(plat::csNoBox);
        }
        root->SetExpanded(true);
    }

    InPutList->OnChange = [this](plat::TTreeNode* node) { InPutListChange(node); };
    InPutList->OnChanging = [this](plat::TTreeNode* node, bool& allow) { InPutListChanging(node, allow); };
    InPutList->OnStateChanging = [this](plat::TTreeNode* node, int state, bool& allow) {
        InPutListStateChanging(node, state, allow);
    };
    InPutList->OnStateChange = [this](plat::TTreeNode* node) { InPutListStateChange(node); };
    InPutList->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                         plat::TNodeDraw& d) { InPutListCustomDrawItem(node, state, d); };
    // A right click selects the node under the cursor before the menu opens.
    InPutList->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        if (button == Qt::RightButton)
            if (plat::TTreeNode* node = InPutList->GetNodeAt(x, y))
                InPutList->SetSelected(node);
    };

    PopupMenu1 = new QMenu(InPutList);
    PopupMenu1->setObjectName("PopupMenu1");
    const auto item = [this](const char* name, std::function<void()> onClick) {
        QAction* a = PopupMenu1->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        WindowTexts.bind(a, QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, this, std::move(onClick));
        return a;
    };
    psi::AddNitMenuItems(PopupMenu1, WindowTexts, NitMenu, this,
                         {[this] { N1Click(); }, [this] { AddTSA1Click(); },
                          [this](int tag) { RunNitDescriptorItem(tag); }, [this] { N3Click(); }});
    N2 = item("N2", [this] { N2Click(); });
    F1 = item("F1", [this] { F1Click(); });
    A2 = item("A2", [this] { A2Click(); });
    A1 = item("A1", [this] { A1Click(); });
    S1 = item("S1", [this] { S1Click(); });
    N4 = item("N4", [this] { N4Click(); });
    QObject::connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { ShowPopupFor(InPutList->Selected()); });
    plat::SetPopupMenu(InPutList, PopupMenu1, [this](const QPoint& p) { PopupMenu1Popup(p); });

    PageControl3 = AddPageControl("PageControl3", nullptr, false, false);
    layout->addWidget(PageControl3, 1);
    CreateEditorPages();
    PageControl3->SetActivePage(AsiPage);
}

void TForm_JRJ::CreateEditorPages() {
    AsiPage = AddTabSheet(PageControl3, "ASI");
    CatPage = AddTabSheet(PageControl3, "CAT");
    PmtPage = AddTabSheet(PageControl3, "PMT");
    StreamPage = AddTabSheet(PageControl3, "Stream");

    auto* asi = new QVBoxLayout(AsiPage);
    Button8 = NewButton(AsiPage, "Button8", "Button8", [this] { Button15Click(); });
    asi->addWidget(Button8);
    asi->addStretch(1);

    // Rows of an input and an output column; the input column never edits.
    const auto columns = [this](QWidget* parent, QGridLayout* grid) {
        // The label names are built from the parent's object name, so it has to be set before this
        // is called, as box does.
        grid->addWidget(NewLabel(parent, "In_" + parent->objectName(), "ColumnIn"), 0, 1);
        grid->addWidget(NewLabel(parent, "Out_" + parent->objectName(), "ColumnOut"), 0, 2);
    };
    const auto pair = [this](QWidget* parent, QGridLayout* grid, const char* label, QWidget* in, QWidget* out) {
        // The next free row: with the captions in row 0 the first pair lands in row 1.
        const int r = grid->rowCount();
        grid->addWidget(NewLabel(parent, QStringLiteral("Label_") + out->objectName(), QString::fromLatin1(label)), r,
                        0);
        grid->addWidget(in, r, 1);
        grid->addWidget(out, r, 2);
        in->setEnabled(false);
    };

    auto* cat = new QGridLayout(CatPage);
    columns(CatPage, cat);
    Edit56 = NewEdit(CatPage, "Edit56", QString(), 4);
    Edit57 = NewEdit(CatPage, "Edit57", QString(), 4);
    Edit57->setEnabled(false);
    Edit58 = NewEdit(CatPage, "Edit58", QString(), 4);
    Edit59 = NewEdit(CatPage, "Edit59", QString(), 4, "0020---1FFE");
    // An output EMM PID typed makes that entry's PID the user's.
    TypedInto(Edit59, [this] {
        // Two bytes an entry: entry 3 marks the bytes at kCatEmmPidsAt + 26 and + 27. The node
        // test keeps a selection that is no CAT entry from marking a field.
        if (plat::TTreeNode* node = InPutList->Selected(); IsCatEntryNode(node) && CatEntryOf(node) >= 0)
            CatTyped(Input1 + ChannelIndexOf(node), kCatEmmPidsAt + 20 + 2 * CatEntryOf(node), 2);
    });
    pair(CatPage, cat, "CaSystemIdLabel", Edit56, Edit57);
    pair(CatPage, cat, "EmmPidLabel", Edit58, Edit59);
    cat->setRowStretch(cat->rowCount(), 1);

    auto* pmt = new QVBoxLayout(PmtPage);
    const auto box = [&](const char* key) {
        auto* g = new QGroupBox(PmtPage);
        g->setObjectName(QString::fromLatin1(key));
        WindowTexts.bind(g, QString::fromLatin1(key));
        auto* grid = new QGridLayout(g);
        columns(g, grid);
        pmt->addWidget(g);
        return std::make_pair(g, grid);
    };
    auto [pat, patGrid] = box("PatBox");
    Edit46 = NewEdit(pat, "Edit46", QString(), 5);
    Edit47 = NewEdit(pat, "Edit47", QString(), 5);
    Edit45 = NewEdit(pat, "Edit45", QString(), 4);
    Edit48 = NewEdit(pat, "Edit48", QString(), 4, "0020~1FFE");
    pair(pat, patGrid, "ProgramNoLabel", Edit46, Edit47);
    pair(pat, patGrid, "PmtPidLabel", Edit45, Edit48);
    auto [pmtBox, pmtGrid] = box("PmtBox");
    Edit51 = NewEdit(pmtBox, "Edit51", QString(), 4);
    Edit52 = NewEdit(pmtBox, "Edit52", QString(), 4, "0020~1FFE");
    pair(pmtBox, pmtGrid, "PcrPidLabel", Edit51, Edit52);
    auto [sdt, sdtGrid] = box("SdtBox");
    const QStringList noYes = {"No", "Yes"};
    const QStringList running = {"Stop", "Run after a moment", "PauseRunning", "Running"};
    const QStringList freeCa = {"Free", "Scramble"};
    // The order ties the lists to kFlagChanges and to the cases of FlagChanged; the null entry
    // stands for the service types, which are filled in below.
    const QStringList* lists[5] = {&noYes, &noYes, &running, &freeCa, nullptr};
    const char* labels[5] = {"EitScheduleLabel", "EitPfLabel", "RunningLabel", "FreeCaLabel", "ServiceTypeLabel"};
    const QStringList types = ServiceTypes();
    for (int i = 0; i < 5; ++i) {
        const QStringList& items = lists[i] ? *lists[i] : types;
        InputFlags[i] = NewComboBox(sdt, QStringLiteral("ComboBox%1").arg(9 + i), items, {}, -1);
        OutputFlags[i] = NewComboBox(sdt, QStringLiteral("ComboBox%1").arg(14 + i), items, {}, -1);
        pair(sdt, sdtGrid, labels[i], InputFlags[i], OutputFlags[i]);
        OutputFlags[i]->OnChange = [this, i] { (this->*kFlagChanges[i])(); };
    }
    Edit49 = NewEdit(sdt, "Edit49", QString(), 24);
    Edit54 = NewEdit(sdt, "Edit54", QString(), 24);
    Edit50 = NewEdit(sdt, "Edit50", QString(), 24);
    Edit55 = NewEdit(sdt, "Edit55", QString(), 24);
    pair(sdt, sdtGrid, "NameLabel", Edit49, Edit54);
    pair(sdt, sdtGrid, "ProviderLabel", Edit50, Edit55);
    pmt->addStretch(1);

    auto* stream = new QGridLayout(StreamPage);
    columns(StreamPage, stream);
    Edit63 = NewEdit(StreamPage, "Edit63", QString(), 4);
    Edit64 = NewEdit(StreamPage, "Edit64", QString(), 4, "0020---1FFE");
    pair(StreamPage, stream, "ElemPidLabel", Edit63, Edit64);
    stream->setRowStretch(stream->rowCount(), 1);
    CreateNitPages();

    struct TEditHandlers {
        plat::TEdit* edit;
        void (TForm_JRJ::*keyPress)(QChar&);
        bool (TForm_JRJ::*exit)();
    };
    const TEditHandlers edits[] = {{Edit47, &TForm_JRJ::Edit47KeyPress, &TForm_JRJ::Edit47Exit},
                                   {Edit48, &TForm_JRJ::Edit48KeyPress, &TForm_JRJ::Edit48Exit},
                                   {Edit52, &TForm_JRJ::Edit52KeyPress, &TForm_JRJ::Edit52Exit},
                                   {Edit59, &TForm_JRJ::Edit59KeyPress, &TForm_JRJ::Edit59Exit},
                                   {Edit64, &TForm_JRJ::Edit64KeyPress, &TForm_JRJ::Edit64Exit}};
    for (const TEditHandlers& h : edits) {
        // The member pointers are copied into the lambdas because the table is gone once this
        // method returns.
        h.edit->OnKeyPress = [this, keyPress = h.keyPress](QChar& key) { (this->*keyPress)(key); };
        h.edit->OnExit = [this, exit = h.exit] { (this->*exit)(); };
    }
    Edit54->OnChange = [this] { Edit54Change(); };
    Edit55->OnChange = [this] { Edit55Change(); };
}

// ---- the program pages' handlers ----

void TForm_JRJ::Edit47KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit47, key, psi::TKeyFilter::Digits);
}

// Enter commits the PID through the given exit handler, with the key blanked first.
void TForm_JRJ::PidKeyPress(QChar& key, bool (TForm_JRJ::*exit)()) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Hex)) {
        key = QChar();
        (this->*exit)();
    }
}

void TForm_JRJ::Edit54Change() {
    if (TProgramRecord* r = ProgramOf(InPutList->Selected()))
        r->SetOutputServiceName(Edit54->Text());
}

void TForm_JRJ::Edit55Change() {
    if (TProgramRecord* r = ProgramOf(InPutList->Selected()))
        r->SetProviderName(Edit55->Text());
}

// ---- the tree's shape ----

plat::TTreeNode* TForm_JRJ::ChannelRoot(int channelByte) const {
    // A channel byte becomes the root's position: Input1 gives 0, Output gives 2. Null covers both
    // a tree not yet built and a byte that fits no root.
    if (!InPutList)
        return nullptr;
    const int index = channelByte == Output ? 2 : channelByte - Input1;
    return index >= 0 && index < 3 ? static_cast<plat::TTreeNode*>(InPutList->topLevelItem(index)) : nullptr;
}

int TForm_JRJ::ChannelIndexOf(plat::TTreeNode* node) const {
    if (!node)
        return NoChannel;
    // Climbs to the root, so a node at any depth will do. The output's root (position 2), a node
    // of another tree (-1) and null give NoChannel, which must not be used as an index.
    while (node->Parent())
        node = node->Parent();
    const int index = InPutList->indexOfTopLevelItem(node);
    return index == 0 || index == 1 ? index : NoChannel;
}

// Decided by depth, group caption and input root together, so the test also guards the casts and
// array accesses of its callers.
bool TForm_JRJ::IsProgramNode(plat::TTreeNode* node) const {
    return node && node->Level() == 2 && node->Parent()->Text() == QLatin1String("PMT") &&
           ChannelIndexOf(node) != NoChannel;
}

bool TForm_JRJ::IsStreamNode(plat::TTreeNode* node) const {
    return node && node->Level() == 3 && IsProgramNode(node->Parent());
}

bool TForm_JRJ::IsCatEntryNode(plat::TTreeNode* node) const {
    return node && node->Level() == 2 && node->Parent()->Text() == QLatin1String("CAT") &&
           ChannelIndexOf(node) != NoChannel;
}

// The slot in the channel record, not the node's position, as empty slots get no node. Meaningful
// for CAT entries alone; null gives -1.
int TForm_JRJ::CatEntryOf(plat::TTreeNode* node) {
    return node ? jrjSlotOf(node) : -1;
}

// The node test comes before the cast because other nodes keep a slot number or a channel record
// in the same data. A program node whose record is not yet set gives null too.
TProgramRecord* TForm_JRJ::ProgramOf(plat::TTreeNode* node) const {
    return IsProgramNode(node) ? static_cast<TProgramRecord*>(node->Data()) : nullptr;
}

TAcAssociationEntry* TForm_JRJ::AssociationOf(plat::TTreeNode* node) const {
    // Looked up by pointer without following it, so null or a node of the other tree simply finds
    // nothing.
    const auto it = m_associations.find(node);
    return it == m_associations.end() ? nullptr : it->second.get();
}

// Both indexes are set alike so that selecting a node does not change the mark it shows.
void TForm_JRJ::SetNodeImage(plat::TTreeNode* node, int image) {
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
}

// Gathers the PIDs and marks at this moment for the checks and allocations. It points at the live
// records instead of copying them, so changes made through a scene reach the records, and the
// scene should not outlive them. Callers build a new one after marks have changed.
TScramblerScene TForm_JRJ::Scene() const {
    TScramblerScene scene;
    for (int ch = 0; ch < 2; ++ch) {
        TSceneChannel& c = scene.Channels[ch];
        c.record = m_channelRecords[ch].get();
        plat::TTreeNode* root = ChannelRoot(Input1 + ch);
        if (!root)
            continue;
        for (int g = 0; g < root->Count(); ++g) {
            plat::TTreeNode* group = root->Item(g);
            for (int i = 0; i < group->Count(); ++i) {
                plat::TTreeNode* n = group->Item(i);
                if (group->Text() == QLatin1String("CAT")) {
                    const int entry = CatEntryOf(n);
                    if (entry >= 0 && entry < Slots)
                        c.catMultiplexed[entry] = n->ImageIndex() == kJrjMultiplexed;
                } else if (group->Text() == QLatin1String("PMT") && n->Data()) {
                    c.programs.push_back({static_cast<TProgramRecord*>(n->Data()), n->ImageIndex() == kJrjMultiplexed});
                }
            }
        }
    }
    for (int ca = 0; ca < 4; ++ca)
        scene.EmmPids[ca] = EmmPidText(ca);
    for (const auto& [node, entry] : m_associations)
        for (int pid : entry->ecmPid)
            scene.AssociationEcmPids.push_back(pid);
    for (const TPassThroughHalf& h : PassThroughHalves)
        for (int k = 0; h.list && k < h.list->Items.Count(); ++k) {
            const plat::TListItem* item = h.list->Items.Item(k);
            if (const auto pid = hd::ParseHex(item->SubItems.Count() ? item->SubItems[0] : QString(), 4))
                scene.PassThroughPids.push_back(int(*pid));
        }
    return scene;
}

// ---- replies into the tree ----

void TForm_JRJ::FreeProgramRecords(plat::TTreeNode* pmtGroup) {
    // The nodes go first and their records after, so a record outlives the node that points to it.
    // The list keeps the addresses as map keys, and they are not followed once the children are
    // deleted.
    std::vector<const plat::TTreeNode*> nodes;
    for (int i = 0; i < pmtGroup->Count(); ++i)
        nodes.push_back(pmtGroup->Item(i));
    pmtGroup->DeleteChildren();
    for (const plat::TTreeNode* n : nodes) {
        m_programRecords.erase(n);
        m_programsShort.erase(n);
        m_programsSetByUser.erase(n);
    }
}

void TForm_JRJ::ClearPrograms(int index) {
    if (plat::TTreeNode* root = ChannelRoot(Input1 + index))
        FreeProgramRecords(root->Item(1));
    // The channel's associations go with its programs. The walk runs backwards because deleting an
    // item moves the later ones up.
    if (RzCheckTree1)
        for (int i = RzCheckTree1->topLevelItemCount() - 1; i >= 0; --i) {
            auto* n = static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i));
            const TAcAssociationEntry* entry = AssociationOf(n);
            if (entry && entry->channelIndex == index) {
                n->Delete();
                m_associations.erase(n);
            }
        }
}

// Starts a channel afresh from the received block: caption, record and CAT entries are replaced,
// the old programs are dropped and, on request, the programs are asked for one by one. The record
// set earlier is freed by the assignment, so the root's data has to be pointed at the new one at
// once.
void TForm_JRJ::ShowChannelSummary(bool readPrograms) {
    const int c = ChannelBlock.Channel();
    if (c != Input1 && c != Input2)
        return;
    const int index = c - Input1;
    plat::TTreeNode* root = ChannelRoot(c);
    root->SetText(WindowTexts.text(QStringLiteral("Node%1").arg(index + 1)) + ": " +
                  RateMbps(ChannelBlock.InputRate()) + " Mbps");
    m_channelRecords[index] = std::make_unique<scrambler::TChannelRecord>(ChannelBlock);
    root->SetData(m_channelRecords[index].get());

    // Each CAT node keeps the record entry it stands for.
    plat::TTreeNode* cat = root->Item(0);
    cat->DeleteChildren();
    // A slot with CA system id 0 is empty and gets no node. With slots 0 and 2 in use the nodes
    // sit at positions 0 and 1, which is why the slot number travels in the data.
    for (int i = 0; i < Slots; ++i) {
        if (ChannelBlock.CaSystemId(i) == 0)
            continue;
        plat::TTreeNode* n = InPutList->Items.AddChildObject(cat, jrjHex4(ChannelBlock.CaSystemId(i)), jrjSlotData(i));
        n->SetStateIndex(plat::csNoBox);
        SetNodeImage(n, (ChannelBlock.CatFlags() >> i) & 1 ? kJrjMultiplexed : kJrjNotMultiplexed);
    }
    root->SetExpanded(true);
    ClearPrograms(index);

    // Each command goes to the front of the queue, so counting down leaves them in rising order:
    // three programs are inserted as 2, 1, 0 and stand as 0, 1, 2, ahead of what was waiting.
    // Without readPrograms the loop starts at -1 and does not run.
    for (int n = readPrograms ? ChannelBlock.ProgramCount() - 1 : -1; n >= 0; --n) {
        ++OutstandingCount;
        CommandQueue.Insert(0, GetProgramCommand(c, n));
    }
}

// Adds one program with its streams from ProgramBlock. The node gets its record only after the
// stream nodes are in, and the state handler at the end depends on that record.
void TForm_JRJ::ShowProgram() {
    // The flag is taken and cleared before the early returns, so a dropped block cannot pass it on
    // to the next.
    const bool cameShort = std::exchange(m_programCameShort, false);
    const TProgramRecord& b = ProgramBlock;
    // Only an input's root has a "PMT" node to take the program.
    if (b.InputChannel() != Input1 && b.InputChannel() != Input2)
        return;
    plat::TTreeNode* root = ChannelRoot(b.InputChannel());
    if (!root)
        return;
    plat::TTreeNode* pmt = root->Item(1);
    const bool mux = b.Multiplexed();
    auto record = std::make_unique<TProgramRecord>(b);
    plat::TTreeNode* program =
        InPutList->Items.AddChild(pmt, b.InputServiceName() + ":" + QString::number(b.OutputProgramNumber()));
    program->SetStateIndex(plat::csUnchecked);
    SetNodeImage(program, mux ? kJrjMultiplexed : kJrjNotMultiplexed);
    if (cameShort)
        m_programsShort.insert(program);
    const auto stream = [&](const QString& text, int slot, bool box, bool passed, bool scrambled) {
        plat::TTreeNode* n = InPutList->Items.AddChildObject(program, text, jrjSlotData(slot));
        n->SetStateIndex(!box ? plat::csNoBox : scrambled ? plat::csChecked : plat::csUnchecked);
        SetNodeImage(n, passed ? kJrjMultiplexed : kJrjNotMultiplexed);
    };
    // Mode 3 is passed and scrambled, mode 1 passed in the clear; in a program not multiplexed
    // neither mark is shown.
    if (b.InputPid(TStream::Video) != 0)
        stream("Video_PID:" + jrjHex4(b.InputPid(TStream::Video)), 0, true,
               mux && (b.VideoMode() == 3 || b.VideoMode() == 1), mux && b.VideoMode() == 3);
    const auto bit = [](quint32 word, int i) { return (word >> i) & 1; };
    // A slot counts as used when either side has a PID, so one with only an output PID still gets
    // a node.
    const auto used = [&](TStream s, int i) { return b.InputPid(s, i) != 0 || b.OutputPid(s, i) != 0; };
    // Two bits a slot, the lower for passed and the upper for scrambled: slot 2 reads bits 4 and
    // 5. AddProgramWrites packs them the same way.
    for (int i = 0; i < Slots; ++i)
        if (used(TStream::Audio, i))
            stream("Audio_PID:" + jrjHex4(b.InputPid(TStream::Audio, i)), i, true, mux && bit(b.AudioFlags(), 2 * i),
                   mux && bit(b.AudioFlags(), 2 * i + 1));
    // One bit a slot, and no check box, since an ECM is passed on but not scrambled.
    for (int i = 0; i < Slots; ++i)
        if (used(TStream::Ecm, i))
            stream("ECM_PID:" + jrjHex4(b.InputPid(TStream::Ecm, i)), i, false, mux && bit(b.EcmFlags(), i), false);
    for (int i = 0; i < Slots; ++i)
        if (used(TStream::User, i))
            stream("User_PID:" + jrjHex4(b.InputPid(TStream::User, i)), i, true, mux && bit(b.UserFlags(), 2 * i),
                   bit(b.UserFlags(), 2 * i + 1));
    // The pointer stays good after the move below, because the map takes over the object and does
    // not copy it.
    program->SetData(record.get());
    m_programRecords[program] = std::move(record);
    pmt->SetExpanded(true);

    // The program takes the state its boxed streams give it.
    bool anyChecked = false, anyUnchecked = false;
    // Streams without a box count for neither side: checked ones alone make the program checked, a
    // mix makes it partly checked, and none checked leaves it unchecked.
    for (int i = 0; i < program->Count(); ++i) {
        const int s = program->Item(i)->StateIndex();
        anyChecked |= s == plat::csChecked;
        anyUnchecked |= s == plat::csUnchecked;
    }
    if (anyChecked)
        program->SetStateIndex(anyUnchecked ? plat::csPartlyChecked : plat::csChecked);
    // A fully checked program gets its association entry through the same handler as a click; a
    // partly checked one gets none.
    if (program->StateIndex() == plat::csChecked)
        InPutListStateChange(program);
}

// ---- the editor pages ----

std::pair<int, int> TForm_JRJ::StreamPids(plat::TTreeNode* stream) const {
    const TProgramRecord* r = stream ? ProgramOf(stream->Parent()) : nullptr;
    if (!r)
        return {0, 0};
    const TStream s = jrjRecordStream(jrjStreamKindOf(stream));
    const int slot = jrjSlotOf(stream);
    return {r->InputPid(s, slot), r->OutputPid(s, slot)};
}

// The program should be the tree's selected node, because the change handlers that fire while
// filling write into the selected program.
void TForm_JRJ::FillPmtPage(plat::TTreeNode* program) {
    const TProgramRecord* r = ProgramOf(program);
    if (!r)
        return;
    Edit46->SetText(QString::number(r->InputProgramNumber()));
    Edit47->SetText(QString::number(r->OutputProgramNumber()));
    Edit45->SetText(jrjHex4(r->InputPid(TStream::Pmt)));
    Edit48->SetText(jrjHex4(r->OutputPid(TStream::Pmt)));
    Edit51->SetText(jrjHex4(r->InputPid(TStream::Pcr)));
    Edit52->SetText(jrjHex4(r->OutputPid(TStream::Pcr)));
    // Running status is stored from 1 while the list starts at 0, so status 4 shows item 3,
    // Running; FlagChanged adds the 1 back. The last -1 only fills the place of the service type,
    // which is looked up by code.
    const int flags[5] = {r->EitScheduleFlag(), r->EitPresentFollowingFlag(), r->RunningStatus() - 1,
                          r->FreeCaMode(), -1};
    for (int i = 0; i < 4; ++i) {
        // A value the list lacks, such as running status 0 giving -1, leaves the list unselected.
        InputFlags[i]->SetItemIndex(flags[i] >= 0 && flags[i] < InputFlags[i]->count() ? flags[i] : -1);
        OutputFlags[i]->SetItemIndex(InputFlags[i]->ItemIndex());
    }
    InputFlags[4]->SetItemIndex(jrjIndexOfCode(InputFlags[4], r->ServiceType()));
    OutputFlags[4]->SetItemIndex(InputFlags[4]->ItemIndex());
    // Setting the names stores them trimmed, as the edits' handlers do.
    const QString in = r->InputServiceName(), out = r->OutputServiceName(), provider = r->ProviderName();
    // The names were copied out first, since filling Edit54 or Edit55 can already write to the
    // record.
    Edit49->SetText(in);
    Edit54->SetText(out);
    Edit50->SetText(provider);
    Edit55->SetText(provider);
    const bool on = program->ImageIndex() == kJrjMultiplexed;
    for (QWidget* w : {static_cast<QWidget*>(Edit47), static_cast<QWidget*>(Edit48), static_cast<QWidget*>(Edit52),
                       static_cast<QWidget*>(Edit54), static_cast<QWidget*>(Edit55)})
        w->setEnabled(on);
    for (plat::TComboBox* c : OutputFlags)
        c->setEnabled(on);
}

// Shows the page that fits the node, filled from its record. Also called by SetMultiplexed with
// the selected node to refresh the page after marks or PIDs have changed.
void TForm_JRJ::InPutListChange(plat::TTreeNode* node) {
    if (!node || !PageControl3)
        return;
    // Nodes below a NIT have their own pages; the NIT group node itself falls through to the ASI
    // page.
    if (const plat::TTreeNode* nit = NitNodeAbove(node); nit && nit != node) {
        ShowNitNode(node);
        return;
    }
    QWidget* page = AsiPage;
    if (IsCatEntryNode(node)) {
        page = CatPage;
        const scrambler::TChannelRecord* rec = m_channelRecords[ChannelIndexOf(node)].get();
        const int i = CatEntryOf(node);
        if (rec) {
            Edit56->SetText(jrjHex4(rec->CaSystemId(i)));
            Edit57->SetText(jrjHex4(rec->CaSystemId(i)));
            Edit58->SetText(jrjHex4(rec->InputEmmPid(i)));
            Edit59->SetText(jrjHex4(rec->OutputEmmPid(i)));
        }
        Edit59->setEnabled(node->ImageIndex() == kJrjMultiplexed);
    } else if (IsProgramNode(node)) {
        page = PmtPage;
        FillPmtPage(node);
    } else if (IsStreamNode(node)) {
        page = StreamPage;
        const auto [in, out] = StreamPids(node);
        Edit63->SetText(jrjHex4(in));
        Edit64->SetText(jrjHex4(out));
        Edit64->setEnabled(node->ImageIndex() == kJrjMultiplexed);
    }
    PageControl3->SetActivePage(page);
}

// Starts with every item hidden and shows those that fit the node, so a node outside the cases
// below gets no entry at all.
void TForm_JRJ::ShowPopupFor(plat::TTreeNode* node) {
    for (QAction* a : PopupMenu1->actions())
        a->setVisible(false);
    if (!node)
        return;
    if (plat::TTreeNode* nit = NitNodeAbove(node)) {
        // The inputs' NITs are shown as read: only a whole one is taken over.
        if (nit != NitNodeOf(Output)) {
            N2->setVisible(node == nit && nit->HasChildren());
            return;
        }
        for (int i : psi::NitMenuItemsFor(node, NitPlaceOf(node)))
            NitMenu[size_t(i)]->setVisible(true);
        return;
    }
    const bool mux = node->ImageIndex() == kJrjMultiplexed;
    if (node->Level() == 1 && node->Text() == QLatin1String("PMT") && node->Count() > 0) {
        A2->setVisible(true);
        A1->setVisible(true);
    } else if (IsProgramNode(node)) {
        (mux ? F1 : N2)->setVisible(true);
        (node->StateIndex() == plat::csChecked ? N4 : S1)->setVisible(true);
    } else if (IsStreamNode(node) && plat::TCheckTree::HasBox(node)) {
        (node->StateIndex() == plat::csChecked ? N4 : S1)->setVisible(true);
    } else if (IsCatEntryNode(node)) {
        (mux ? F1 : N2)->setVisible(true);
    }
}

// ---- multiplexing and scrambling ----

void TForm_JRJ::ProgramSetByUser(plat::TTreeNode* node) {
    // A mark on a stream counts for its whole program, since AddProgramWrites decides program by
    // program whether to rebuild the flags. Dropping the program from m_programsShort goes with
    // it; null is let through, as erasing it finds nothing.
    if (IsStreamNode(node))
        node = node->Parent();
    m_programsShort.erase(node);
    if (node)
        m_programsSetByUser.insert(node);
}

// Sets a program with its streams, or a CAT entry, to multiplexed or not; multiplexing also
// allocates output PIDs. Other nodes leave without a change of image.
void TForm_JRJ::SetMultiplexed(plat::TTreeNode* node, int image) {
    // Comes before the early return, so choosing the mark a program already has still makes its
    // flags the operator's.
    ProgramSetByUser(node);
    if (!node || node->ImageIndex() == image)
        return;
    const int channel = ChannelIndexOf(node);
    bool allocated = true;
    if (IsProgramNode(node)) {
        SetNodeImage(node, image);
        for (int i = 0; i < node->Count(); ++i) {
            plat::TTreeNode* child = node->Item(i);
            SetNodeImage(child, image);
            // A program that is not passed on cannot be scrambled either, so the boxes of its
            // streams and its own are cleared.
            if (image == kJrjNotMultiplexed) {
                if (plat::TCheckTree::HasBox(child))
                    InPutList->ChangeState(child, plat::csUnchecked);
                if (node->StateIndex() != plat::csUnchecked)
                    InPutList->ChangeState(node, plat::csUnchecked);
            }
        }
        if (image == kJrjMultiplexed)
            if (TProgramRecord* r = ProgramOf(node)) {
                // Built after the images are set, so the scene already counts this program as
                // multiplexed.
                TScramblerScene scene = Scene();
                allocated = scene.AllocateProgram(*r, channel);
            }
    } else if (IsCatEntryNode(node)) {
        SetNodeImage(node, image);
        CatEntryTyped(Input1 + channel, CatEntryOf(node));
        if (image == kJrjMultiplexed && m_channelRecords[channel])
            allocated = Scene().AllocateCatEntry(channel, CatEntryOf(node));
    } else {
        return;
    }
    if (!allocated)
        Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
    // Output PIDs and editability may have changed, so the page of the selected node is filled
    // again, which need not be the node marked here.
    InPutListChange(InPutList->Selected());
}

// Scrambling implies multiplexing, so a node not yet multiplexed is multiplexed first;
// unscrambling leaves the multiplexing as it is. Streams without a box are passed over.
void TForm_JRJ::SetScrambled(plat::TTreeNode* node, int state) {
    ProgramSetByUser(node);
    if (IsProgramNode(node)) {
        if (state == plat::csChecked) {
            if (node->ImageIndex() != kJrjMultiplexed)
                SetMultiplexed(node, kJrjMultiplexed);
            for (int i = 0; i < node->Count(); ++i) {
                plat::TTreeNode* child = node->Item(i);
                if (child->StateIndex() == plat::csUnchecked || child->StateIndex() == plat::csChecked)
                    InPutList->ChangeState(child, plat::csChecked);
                if (node->StateIndex() == plat::csUnchecked)
                    InPutList->ChangeState(node, plat::csChecked);
            }
        } else {
            for (int i = 0; i < node->Count(); ++i) {
                plat::TTreeNode* child = node->Item(i);
                if (plat::TCheckTree::HasBox(child))
                    InPutList->ChangeState(child, plat::csUnchecked);
                if (node->StateIndex() == plat::csChecked)
                    InPutList->ChangeState(node, plat::csUnchecked);
            }
        }
    } else if (IsStreamNode(node) && plat::TCheckTree::HasBox(node)) {
        // A single stream cannot be multiplexed alone: its program is, with all its streams,
        // before this one is checked.
        if (state == plat::csChecked && node->ImageIndex() != kJrjMultiplexed)
            SetMultiplexed(node->Parent(), kJrjMultiplexed);
        InPutList->ChangeState(node, state);
    }
}

// Follows a change of state, from a click or from code, and keeps the association entries in step:
// a checked program has one, and an unchecked or partly checked one loses it.
void TForm_JRJ::InPutListStateChange(plat::TTreeNode* node) {
    if (!node)
        return;
    ProgramSetByUser(node);
    if (node->StateIndex() == plat::csChecked) {
        if (IsProgramNode(node)) {
            // Scrambling runs first because it may multiplex the program and allocate its output
            // PIDs, which the search for free ECM PIDs should already see.
            SetScrambled(node, plat::csChecked);
            AddAssociationEntry(node);
        } else if (IsStreamNode(node)) {
            SetScrambled(node, plat::csChecked);
        }
    } else if (IsProgramNode(node)) {
        RemoveAssociationEntry(node);
    }
}

bool TForm_JRJ::IsPidInUse(int inputPid, int kind, plat::TTreeNode* node, int candidate) {
    return Scene().IsPidInUse(inputPid, kind, ChannelIndexOf(node), candidate);
}

bool TForm_JRJ::IsProgramNumberInUse(plat::TTreeNode* node, int candidate) {
    return Scene().IsProgramNumberInUse(ProgramOf(node), candidate);
}

// The scene is thrown away afterwards; the new PID lasts because the scene points at the live
// records.
void TForm_JRJ::ApplyOutputPid(int inputPid, plat::TTreeNode* node, int newPid) {
    TScramblerScene scene = Scene();
    scene.ApplyOutputPid(inputPid, ChannelIndexOf(node), newPid);
}

// When the scene finds no free PID, start itself comes back.
int TForm_JRJ::NextFreePid(int start, int kind) {
    return Scene().NextFreePid(start, kind).value_or(start);
}

// Adds the association entry of a scrambled program, at most one for a channel and input program
// number, so calling it again changes nothing.
void TForm_JRJ::AddAssociationEntry(plat::TTreeNode* program) {
    const TProgramRecord* r = ProgramOf(program);
    if (!r || !RzCheckTree1)
        return;
    const int channel = ChannelIndexOf(program);
    for (const auto& [node, e] : m_associations)
        if (e->channelIndex == channel && e->inputProgramNumber == r->InputProgramNumber())
            return;
    auto entry = std::make_unique<TAcAssociationEntry>();
    entry->channelIndex = channel;
    entry->inputProgramNumber = r->InputProgramNumber();
    entry->position = program->Index();
    // A search start for each CA set. The new entry is not in m_associations yet, so the scene
    // does not show its own four PIDs; the starts 0x100 apart are what separates them.
    static constexpr int starts[4] = {0x1A01, 0x1B01, 0x1C01, 0x1D01};
    for (int ca = 0; ca < 4; ++ca)
        entry->ecmPid[ca] = NextFreePid(starts[ca], KindAssociationEcm);

    // After the last entry of the channel with a smaller position, else
    // before the channel's first entry, else at the end.
    plat::TTreeNode* after = nullptr;
    plat::TTreeNode* firstOfChannel = nullptr;
    // Going from the end, the first smaller position met is the nearest one before the new entry,
    // and firstOfChannel ends as the topmost. With positions 0, 2 and 5 in the tree, a new 3 goes
    // after the 2. The order matters beyond looks, as the association blocks carry a channel's
    // first entries.
    for (int i = RzCheckTree1->topLevelItemCount() - 1; i >= 0; --i) {
        auto* n = static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i));
        const TAcAssociationEntry* e = AssociationOf(n);
        if (!e || e->channelIndex != channel)
            continue;
        firstOfChannel = n;
        if (!after && e->position < entry->position)
            after = n;
    }
    const QString text = QString::number(channel + 1) + ":" + program->Text();
    plat::TTreeNode* node = nullptr;
    // Insert places a node ahead of the one given, so going after a node means naming its next
    // sibling, or adding at the end when there is none.
    if (after && after->getNextSibling())
        node = RzCheckTree1->Items.Insert(after->getNextSibling(), text);
    else if (after)
        node = RzCheckTree1->Items.Add(nullptr, text);
    else if (firstOfChannel)
        node = RzCheckTree1->Items.Insert(firstOfChannel, text);
    else
        node = RzCheckTree1->Items.Add(nullptr, text);
    SetNodeImage(node, kJrjMultiplexed);
    node->SetStateIndex(plat::csNoBox);
    node->SetData(entry.get());
    m_associations[node] = std::move(entry);
}

void TForm_JRJ::RemoveAssociationEntry(plat::TTreeNode* program) {
    const TProgramRecord* r = ProgramOf(program);
    if (!r || !RzCheckTree1)
        return;
    const int channel = ChannelIndexOf(program);
    for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i) {
        auto* n = static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i));
        const TAcAssociationEntry* e = AssociationOf(n);
        if (e && e->channelIndex == channel && e->inputProgramNumber == r->InputProgramNumber()) {
            // The node goes before its entry, and the return leaves the loop while its index and
            // count no longer match the tree.
            n->Delete();
            m_associations.erase(n);
            return;
        }
    }
}

void TForm_JRJ::Button15Click() {
    // Nothing may be outstanding, since the count is set here and not added to; ShowChannelSummary
    // later adds one for each program it asks for.
    if (RefuseWhileBusy(OutstandingCount))
        return;
    EnableTrees(false);
    OutstandingCount = 5;
    LogKey("SearchPro");
    CommandQueue.AddStrings(SearchCommands());
}

// ---- the writes of the marks ----

QString TForm_JRJ::BuildCatCommand(int channel) {
    const int index = channel - Input1;
    plat::TTreeNode* root = ChannelRoot(channel);
    // Without a summary read before, an empty record is made, because CatCommand needs one; the
    // root has to point at it as after a read.
    if (!m_channelRecords[index]) {
        m_channelRecords[index] = std::make_unique<scrambler::TChannelRecord>();
        if (root)
            root->SetData(m_channelRecords[index].get());
    }
    // Bit n stands for slot n: entries 0 and 3 multiplexed give 9.
    int flags = 0;
    if (plat::TTreeNode* cat = root ? root->Item(0) : nullptr)
        for (int i = 0; i < cat->Count(); ++i) {
            const int entry = CatEntryOf(cat->Item(i));
            if (cat->Item(i)->ImageIndex() == kJrjMultiplexed && entry >= 0 && entry < Slots)
                flags |= 1 << entry;
        }
    // The flags the operator did not set go as the device sent them (an
    // entry without a node keeps its bit).
    const int key = SettingKey(SubChannel, channel);
    const auto image = m_settingImages.find(key);
    const auto fields = m_fieldsTyped.find(key);
    if (image != m_settingImages.end() && fields != m_fieldsTyped.end()) {
        // The flags as two bytes, high one first, the form the device's image has them in: 0x0102
        // becomes 01 02.
        const QByteArray controls = QByteArray(1, char(flags >> 8)) + char(flags & 0xFF);
        const QByteArray device = image->second.mid(kCatFlagsAt, 2);
        TTypedFields flagMarks(2);
        // The marks are stored by offset in the whole setting, so those at kCatFlagsAt and the
        // next byte are moved to 0 and 1 to line up with the two bytes.
        for (int i = 0; i < 2; ++i) {
            flagMarks.SentBits(i, fields->second.SentAt(kCatFlagsAt + i));
            flagMarks.MarkBits(i, fields->second.TypedAt(kCatFlagsAt + i));
        }
        const QByteArray laid = LaidOn(device, flagMarks, controls);
        flags = (uint8_t(laid[0]) << 8) | uint8_t(laid[1]);
    }
    return CatCommand(channel, *m_channelRecords[index], flags);
}

// Appends a command for each multiplexed program of the channel, in tree order; the others are
// skipped. For a program the operator marked, the flags are rebuilt from the nodes and stored in
// its record, so the record matches what the command carries.
void TForm_JRJ::AddProgramWrites(int channel, QStringList& list) {
    plat::TTreeNode* root = ChannelRoot(channel);
    plat::TTreeNode* pmt = root ? root->Item(1) : nullptr;
    for (int p = 0; pmt && p < pmt->Count(); ++p) {
        plat::TTreeNode* program = pmt->Item(p);
        TProgramRecord* r = ProgramOf(program);
        if (!r || program->ImageIndex() != kJrjMultiplexed)
            continue;
        // A program nobody marked goes as its record came (its video mode
        // and stream flags as the device, or the file, gave them).
        if (!m_programsSetByUser.contains(program)) {
            list << ProgramCommand(channel, *r);
            continue;
        }
        quint32 audio = 0, user = 0, ecm = 0;
        for (int i = 0; i < program->Count(); ++i) {
            plat::TTreeNode* child = program->Item(i);
            const int slot = jrjSlotOf(child);
            const bool checked = child->StateIndex() == plat::csChecked;
            switch (jrjStreamKindOf(child)) {
            // An ECM node has no box, so being in a multiplexed program is enough to set its bit.
            case JrjStreamKind::Ecm: ecm |= 1u << slot; break;
            case JrjStreamKind::Video: r->SetVideoMode(checked ? 3 : 1); break;
            // Passed is always set and scrambled follows the box: audio slot 0 unchecked gives 1,
            // slot 1 checked adds 4 and 8, together 0xD.
            case JrjStreamKind::Audio: audio |= (1u << 2 * slot) | (checked ? 1u << (2 * slot + 1) : 0); break;
            case JrjStreamKind::User: user |= (1u << 2 * slot) | (checked ? 1u << (2 * slot + 1) : 0); break;
            }
        }
        r->SetAudioFlags(audio);
        r->SetUserFlags(user);
        r->SetEcmFlags(ecm);
        r->SetMultiplexedFlag(1);
        list << ProgramCommand(channel, *r);
    }
}

// The count grows by the number of commands really listed, as programs not multiplexed add none.
void TForm_JRJ::QueueProgramWrites(int channel) {
    QStringList list;
    AddProgramWrites(channel, list);
    OutstandingCount += int(list.size());
    CommandQueue.AddStrings(list);
}

// ---- the output column's edits ----

bool TForm_JRJ::Edit47Exit() {
    plat::TTreeNode* node = InPutList->Selected();
    TProgramRecord* r = ProgramOf(node);
    if (!r)
        return true;
    const QString stored = QString::number(r->OutputProgramNumber());
    const QString text = Edit47->Text().trimmed();
    if (!CheckIntRange(text, 1, 65535)) {
        Edit47->SetText(stored);
        if (Edit47->isVisible())
            Edit47->SetFocus();
        return false;
    }
    const int value = int(*TGlobClass::IntegerValue(text));
    if (IsProgramNumberInUse(node, value)) {
        Tell(QStringLiteral("ProHave"), plat::MsgIcon::Error);
        Edit47->SetText(stored);
        if (Edit47->isVisible())
            Edit47->SetFocus();
        Edit47->SelectAll();
        return false;
    }
    r->SetOutputProgramNumber(value);
    return true;
}

// Shared by the output PID edits. It returns true when the PID is unchanged or taken over, false
// when it was refused and the old one is back. node gives the channel, and inputPid with kind
// tells the in-use check what is being renumbered.
bool TForm_JRJ::PidEditExit(plat::TEdit* edit, int kind, int inputPid, int outputPid, plat::TTreeNode* node) {
    const QString text = edit->Text().trimmed().rightJustified(4, QLatin1Char('0')).toUpper();
    const auto back = [&] {
        edit->SetText(jrjHex4(outputPid));
        if (edit->isVisible())
            edit->SetFocus();
        edit->SelectAll();
        return false;
    };
    if (!CheckPidRange(text, MinPid, true, MaxPid))
        return back();
    const int pid = int(hd::ParseHex(text, 4).value_or(0));
    edit->SetText(text);
    // Before the in-use test, since the scene holds the present PID as well and could report it as
    // taken.
    if (pid == outputPid)
        return true;
    if (IsPidInUse(inputPid, kind, node, pid)) {
        // The old PID is put back before the message opens, so an exit that ran meanwhile would
        // find it unchanged.
        edit->SetText(jrjHex4(outputPid));
        Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
        return back();
    }
    // Applied by input PID and channel, not to one record field, so other uses of the same input
    // PID can follow.
    ApplyOutputPid(inputPid, node, pid);
    return true;
}

bool TForm_JRJ::Edit48Exit() {
    plat::TTreeNode* node = InPutList->Selected();
    const TProgramRecord* r = ProgramOf(node);
    return !r || PidEditExit(Edit48, KindPmt, r->InputPid(TStream::Pmt), r->OutputPid(TStream::Pmt), node);
}

bool TForm_JRJ::Edit52Exit() {
    plat::TTreeNode* node = InPutList->Selected();
    const TProgramRecord* r = ProgramOf(node);
    return !r || PidEditExit(Edit52, KindPcr, r->InputPid(TStream::Pcr), r->OutputPid(TStream::Pcr), node);
}

bool TForm_JRJ::Edit59Exit() {
    plat::TTreeNode* node = InPutList->Selected();
    if (!IsCatEntryNode(node) || !m_channelRecords[ChannelIndexOf(node)])
        return true;
    const scrambler::TChannelRecord& rec = *m_channelRecords[ChannelIndexOf(node)];
    const int entry = CatEntryOf(node);
    return PidEditExit(Edit59, KindEmm, rec.InputEmmPid(entry), rec.OutputEmmPid(entry), node);
}

bool TForm_JRJ::Edit64Exit() {
    plat::TTreeNode* node = InPutList->Selected();
    if (!IsStreamNode(node) || !ProgramOf(node->Parent()))
        return true;
    const QString text = node->Text().toLower();
    // Read from the caption like jrjStreamKindOf, but a text that fits none is KindUnknown here
    // instead of User.
    const int kind = text.contains(QLatin1String("audio_pid"))   ? KindAudio
                     : text.contains(QLatin1String("video_pid")) ? KindVideo
                     : text.contains(QLatin1String("ecm_pid"))   ? KindEcm
                     : text.contains(QLatin1String("user_pid"))  ? KindUser
                                                                 : KindUnknown;
    const auto [in, out] = StreamPids(node);
    return PidEditExit(Edit64, kind, in, out, node);
}

// Writes the chosen item into the record's byte; an unselected list writes nothing. The offsets do
// not follow the order of the lists: the fourth writes byte 60 and the fifth byte 59.
void TForm_JRJ::FlagChanged(int which) {
    TProgramRecord* r = ProgramOf(InPutList->Selected());
    const int index = OutputFlags[which]->ItemIndex();
    if (!r || index < 0)
        return;
    switch (which) {
    case 0: r->SetU8(56, index); break;
    case 1: r->SetU8(57, index); break;
    // The list counts from 0 and the record from 1, so Running, item 3, is stored as 4.
    case 2: r->SetU8(58, index + 1); break;
    case 3: r->SetU8(60, index); break;
    case 4: {
        bool ok = false;
        const QString item = OutputFlags[4]->Text();
        // Cuts out the digits between 0x and the equals sign: in an item starting 0x16= the sign
        // is at 4, so two characters from 2 are read as hex 16, and a text that does not parse
        // writes nothing.
        const int code = item.mid(2, item.indexOf(QLatin1Char('=')) - 2).toInt(&ok, 16);
        if (ok)
            r->SetU8(59, code);
        break;
    }
    default: break;
    }
}
