// The multi-function multiplexer's input page: the input tree, the kind and
// tuner settings of the selected input, and the tuner write.
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/devices/TreeColours.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/StringGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace {

// Images of the input tree: 0 green lamp (signal), 1 red lamp, 3 a table
// group, 4 and 5 a table in colour and in grey.
const plat::TImageList& inputImages() {
    // Built at the first call and not at program start, because a QPixmap needs a running
    // QGuiApplication. The list is static because the tree is handed its address, so it must
    // outlive every window that uses it.
    static const plat::TImageList images = [] {
        const auto disc = [](QColor colour) {
            QPixmap pixmap(16, 16);
            // A new QPixmap has undefined pixels; without this fill the area around the disc would
            // show garbage.
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(colour.darker(150));
            p.setBrush(colour);
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            return QIcon(pixmap);
        };
        const auto table = [](QColor colour) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setPen(colour.darker(160));
            p.setBrush(colour);
            p.drawRect(QRect(2, 3, 11, 10));
            p.drawLine(2, 6, 13, 6);
            return QIcon(pixmap);
        };
        plat::TImageList list;
        list.Add(disc(QColor(0, 0x80, 0)));
        list.Add(disc(QColor(0xE0, 0, 0)));
        // An empty icon keeps place 2, so that the three tables below land on indexes 3, 4 and 5.
        // Nodes name their image by number, so removing or moving an entry changes the pictures of
        // existing nodes.
        list.Add(QIcon());
        list.Add(table(QColor(240, 200, 90)));
        list.Add(table(QColor(70, 130, 220)));
        list.Add(table(QColor(170, 170, 170)));
        return list;
    }();
    return images;
}

// Eight digits are the four bytes that each of the three wide tuner fields takes in the item.
QString hex8(uint32_t v) {
    return hd::ToHex(v, 8);
}

// Where each tuner field lies in the item: its first byte and width.
constexpr int kTunerFieldAt[TunerFieldCount] = {0, 4, 8, 12, 13, 14};
// Both tables are indexed by TTunerField and must keep its order. Each offset is the previous
// offset plus the previous width, so local oscillator at 8 with width 4 puts polarization at 12. A
// new field needs an entry in the enum and in both tables, and a larger kTunerItemBytes.
constexpr int kTunerFieldWidth[TunerFieldCount] = {4, 4, 4, 1, 1, 1};
constexpr int kTunerItemBytes = 15;

bool tunerFieldCarried(int bytes, int field) {
    // A field counts only when its last byte came. With 13 bytes the polarization (12 + 1) is
    // carried and the 22K switch (13 + 1) is not; with 10 bytes the local oscillator (8 + 4) is
    // cut and counts as not carried at all.
    return kTunerFieldAt[field] + kTunerFieldWidth[field] <= bytes;
}

// Input n, counted from 0, has its tuner item at this number plus n. The command texts spell the
// same number as "100" followed by the input's digit, which works while inputs stay below ten.
constexpr int kTunerRegister = 0x1000;

} // namespace

ChanelNodeDate::~ChanelNodeDate() {
    ClearTables();
}

void ChanelNodeDate::ClearTables() {
    // BuildInputTree brings a record here twice, first through ClearInput and then through the
    // destructor. So no pointer may be left pointing at freed tables after the first pass. The
    // tuner settings, the kind and ReadComplete are not touched: only the tables go.
    FreePatList(Pat);
    FreeSdt(Sdt);
    FreeNit(Nit);
    FreeSdt(OtherSdt);
    for (TPmtInfo*& pmt : Pmts)
        FreePmt(pmt);
    // Emptied, not only freed, so that a second pass finds no stale entries and the next read
    // starts its list from nothing.
    Pmts.clear();
    FreeCatList(Cat);
}

// ---- the page ----

void TForm_Multi_Fun_MuL::CreateInputPage() {
    auto* page = new QHBoxLayout(TabSheet1);
    ChanelList = new plat::TCheckTree(TabSheet1);
    ChanelList->setObjectName("ChanelList");
    ChanelList->SetImages(&inputImages());
    ChanelList->setFixedWidth(260);
    ChanelList->OnChange = [this](plat::TTreeNode* node) { ChanelListChange(node); };
    ChanelList->OnChanging = [this](plat::TTreeNode* node, bool& allow) { ChanelListChanging(node, allow); };
    ChanelList->OnStateChange = [this](plat::TTreeNode* node) { ChanelListStateChange(node); };
    ChanelList->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                          plat::TNodeDraw& draw) { ChanelListCustomDrawItem(node, state, draw); };
    page->addWidget(ChanelList);

    auto* right = new QVBoxLayout;
    page->addLayout(right, 1);
    GroupBox1 = new QGroupBox(TabSheet1);
    GroupBox1->setObjectName("GroupBox1");
    WindowTexts.bind(GroupBox1, "GroupBox1");
    auto* kinds = new QHBoxLayout(GroupBox1);
    RadioButton1 = new plat::TRadioButton(QStringLiteral("ASI"), GroupBox1);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton1->OnClick = [this] { RadioButton1Click(); };
    RadioButton2 = new plat::TRadioButton(QStringLiteral("Tuner"), GroupBox1);
    RadioButton2->setObjectName("RadioButton2");
    RadioButton2->OnClick = [this] { RadioButton2Click(); };
    // Both start disabled. ChanelListChange enables only the button that matches the selected
    // input's kind, so the operator sees the kind but cannot switch it.
    RadioButton1->setEnabled(false);
    RadioButton2->setEnabled(false);
    kinds->addWidget(RadioButton1);
    kinds->addWidget(RadioButton2);
    kinds->addSpacing(20);
    kinds->addWidget(NewLabel(GroupBox1, "Label22", "Label22"));
    Label24 = new QLabel(QStringLiteral("0"), GroupBox1);
    Label24->setObjectName("Label24");
    Label24->setStyleSheet(QStringLiteral("color: green"));
    kinds->addWidget(Label24);
    kinds->addWidget(NewLabel(GroupBox1, "Label25", "Kbps"));
    kinds->addStretch(1);
    right->addWidget(GroupBox1);
    Label103 = NewLabel(TabSheet1, "Label103", "Label103");
    Label103->hide();

    GroupBox78 = new QGroupBox(TabSheet1);
    GroupBox78->setObjectName("GroupBox78");
    GroupBox78->setTitle(WindowTexts.text("selecttongdao"));
    QWidget* g = GroupBox78;
    auto* grid = new QGridLayout(GroupBox78);
    ComboBox1 = NewComboBox(g, "ComboBox1", {"关", "开"}, {"OFF", "ON"}, 0);
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    // The order of the entries is the register's value: the index is stored as it stands in
    // Switch22k, and for the next list in Polarization (0 off, 1 13 V, 2 18 V). Reordering them
    // would send wrong settings.
    ComboBox2 = NewComboBox(g, "ComboBox2", {"关", "13V", "18V"}, {"OFF", "13V", "18V"}, 0);
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    Edit1 = NewEdit(g, "Edit1", "0", 6);
    Edit2 = NewEdit(g, "Edit2", "0", 6);
    Edit3 = NewEdit(g, "Edit3", "0", 5, "1000-45000KBPS");
    Edit4 = NewEdit(g, "Edit4", "0", 0);
    Edit4->setReadOnly(true);
    Edit1->OnExit = [this] { Edit1Exit(); };
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    Edit2->OnExit = [this] { Edit2Exit(); };
    Edit2->OnKeyPress = [this](QChar& key) { Edit2KeyPress(key); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(key); };
    // Index 0 stands for mode 4 and index 1 for mode 5; ChanelListChange subtracts 4 and
    // ComboBox15Change adds it back.
    ComboBox15 = NewComboBox(g, "ComboBox15", {"DVB-S", "DVB-S2"}, {}, 0);
    ComboBox15->OnChange = [this] { ComboBox15Change(); };
    Label6 = NewLabel(g, "Label6", "Label6");
    Label6->setWordWrap(true);
    int row = 0;
    // Adds one grid row: label, control and, where given, a unit. The label's name also serves as
    // its fallback text, and `row` moves on by reference, so the order of the calls below is the
    // order on the page.
    const auto line = [&](const char* label, QWidget* control, const char* unit) {
        grid->addWidget(NewLabel(g, label, label), row, 0);
        grid->addWidget(control, row, 1);
        if (unit)
            grid->addWidget(NewLabel(g, QString::fromLatin1(label) + "Unit", unit), row, 2);
        ++row;
    };
    line("Label1", ComboBox1, nullptr);
    line("Label2", ComboBox2, nullptr);
    line("Label3", Edit1, "MHz");
    line("Label4", Edit2, "MHz");
    // Laid out by hand because Label6 is a member: RadioButton2Click keeps it disabled, and
    // Button3Click uses its text as the message for a difference out of range.
    grid->addWidget(Label6, row, 0);
    grid->addWidget(Edit4, row++, 1);
    line("Label5", Edit3, "Kbps");
    line("Label21", ComboBox15, nullptr);
    Button8 = NewButton(g, "Button8", "Button8", [this] { Button8Click(); });
    Button3 = NewButton(g, "Button3", "Button3", [this] { Button3Click(); });
    grid->addWidget(Button8, row, 1);
    grid->addWidget(Button3, row, 2);
    right->addWidget(GroupBox78);
    auto* programs = new QHBoxLayout;
    Button2 = NewButton(TabSheet1, "Button2", "Button2", [this] { Button2Click(); });
    Button6 = NewButton(TabSheet1, "Button6", "Button6", [this] { Button6Click(); });
    Button1 = NewButton(TabSheet1, "Button1", "Button1", [this] { Button1Click(); });
    for (plat::TButton* b : {Button2, Button6, Button1})
        programs->addWidget(b);
    // Button7 is only placed here, not made, so it must exist before this method runs.
    programs->addWidget(Button7);
    programs->addStretch(1);
    right->addLayout(programs);
    CheckBox1 = new plat::TCheckBox(TabSheet1);
    CheckBox1->setObjectName("CheckBox1");
    WindowTexts.bind(CheckBox1, "CheckBox1");
    CheckBox1->OnClick = [this] { CheckBox1Click(); };
    right->addWidget(CheckBox1);
    right->addStretch(1);
    // Last, because it disables the children GroupBox78 has at that moment; a control added to the
    // box afterwards would miss it. The page thus starts with no tuner setting open for editing
    // until a tuner input is selected.
    RadioButton1Click();
}

// ---- inputs ----

void TForm_Multi_Fun_MuL::ShowInputKinds() {
    // A short item leaves the inputs as they were: the kinds it lacks would
    // hide inputs whose programmes the outputs' selections count.
    if (!RegisterImage.Whole(0x1350))
        return;
    // The count is of non-zero kinds, and the loop below then takes the first InputCount bytes.
    // This relies on the enabled inputs coming first: kinds 1, 2, 2, 0, 0, 0, 0, 0 give three
    // inputs with kinds 1, 2 and 2.
    InputCount = 0;
    for (int i = 0; i < 8; ++i)
        if (RegisterImage.Value(0x1350, i, 1) != 0)
            ++InputCount;
    // Must come before the kinds are stored, since it makes the records they go into. It also
    // forgets the old tuner items before the new ones are requested.
    BuildInputTree();
    QStringList reads;
    for (int i = 0; i < InputCount; ++i) {
        InputRecords[size_t(i)]->Kind = uint8_t(RegisterImage.Value(0x1350, i, 1));
        // Only a tuner has settings to fetch. The command ends in the item's number, so input
        // index 1 gives "010200021001", a read of 0x1001.
        if (InputRecords[size_t(i)]->Kind == 2)
            reads << "01020002100" + QString::number(i);
    }
    // A count of -1 marks a disconnection and must stay: adding two reads to it would leave 1 and
    // look like a command still under way.
    if (OutstandingCount >= 0)
        OutstandingCount += int(reads.size());
    CommandQueue.AddStrings(reads);
}

void TForm_Multi_Fun_MuL::BuildInputTree() {
    // The grid holds no map read from now on.
    PidMapsRead.clear();
    HeldPairs.clear();
    // The header row and one empty row are the least the grid holds; the empty row may still carry
    // old texts, so its cells are cleared too.
    StringGrid1->SetRowCount(2);
    for (int c = 0; c < StringGrid1->ColCount(); ++c)
        StringGrid1->SetCells(c, 1, QString());
    // Has to run while the nodes and records still exist: ClearInput finds the tables and tree
    // entries through them, and also removes this input's entries from the output editors.
    for (int i = 0; i < int(InputRecords.size()); ++i)
        ClearInput(i);
    // Both lists are emptied before the tree, so that a selection change raised by the clearing
    // finds no input and stops, and does not reach a deleted node or record.
    InputRecords.clear();
    InputNodes.clear();
    ChanelList->Items.Clear();
    // The new records hold nothing of an earlier tuner item or typing.
    for (int i = 0; i < 8; ++i)
        RegisterImage.Forget(kTunerRegister + i);
    for (int i = 0; i < InputCount; ++i) {
        plat::TTreeNode* root =
            AddInputNode(nullptr, WindowTexts.text("InStr").replace("%d", QString::number(i + 1)), 0);
        for (const char* group : {"CAT", "PMT", "NIT", "Other"})
            AddInputNode(root, QString::fromLatin1(group), 3);
        // The two lists grow together: index i in both is input i. SelectedInput,
        // ShowTunerParameters and ClearInput depend on that match.
        InputNodes.push_back(root);
        InputRecords.push_back(std::make_unique<ChanelNodeDate>());
    }
}

// A null parent makes a top-level node, which is how SelectedInput recognises an input. The
// selected image equals the normal one, so selecting a node does not change its picture, and state
// 0 shows no check box.
plat::TTreeNode* TForm_Multi_Fun_MuL::AddInputNode(plat::TTreeNode* parent, const QString& text, int image) {
    plat::TTreeNode* node = parent ? ChanelList->Items.AddChild(parent, text) : ChanelList->Items.Add(nullptr, text);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    node->SetStateIndex(0);
    return node;
}

void TForm_Multi_Fun_MuL::ClearInput(int input) {
    if (input < 0 || input >= int(InputRecords.size()))
        return;
    InputRecords[size_t(input)]->ClearTables();
    // Only what hangs under the groups is deleted; the groups CAT, PMT, NIT and Other stay for the
    // next read to fill.
    if (input < int(InputNodes.size()))
        for (int g = 0; g < InputNodes[size_t(input)]->Count(); ++g)
            InputNodes[size_t(input)]->Item(g)->DeleteChildren();
    // In the editors: this input's programs, CA and NIT entries.
    const QString mark = QString::number(input + 1);
    // NIT and CAT entries are matched by the input number at the start of their text. With at most
    // eight inputs that is one digit, so "1" cannot be confused with "10". The loops run backwards
    // because deleting an entry shifts those after it. Under the input's own node only the
    // children go, the node stays.
    for (TTS_TFrom* editor : OutputEditors) {
        for (const char* name : {"NIT", "CAT"})
            if (plat::TTreeNode* group = editor->GroupNode(QString::fromLatin1(name)))
                for (int i = group->Count() - 1; i >= 0; --i)
                    if (group->Item(i)->Text().startsWith(mark))
                        editor->DeleteNode(group->Item(i));
        if (plat::TTreeNode* item = editor->InputNode(input))
            for (int i = item->Count() - 1; i >= 0; --i)
                editor->DeleteNode(item->Item(i));
    }
}

void TForm_Multi_Fun_MuL::ShowTunerParameters(int input) {
    // Only the inputs the window has.
    if (input < 0 || input >= int(InputRecords.size()))
        return;
    ChanelNodeDate& r = *InputRecords[size_t(input)];
    const int id = kTunerRegister + input;
    // A short item: the fields it carried are the device's, the others are
    // not known (a cut item's zeros are not the device's 22K or mode).
    const int came = std::clamp(RegisterImage.Length(id), 0, kTunerItemBytes);
    // A field that was not carried keeps the record's value, be it the default or the operator's.
    // With 14 bytes everything but the DVB mode is taken, and DvbMode stays as it was. The cast
    // narrows the value to the width of the field it is given.
    const auto take = [&](TTunerField field, auto& value) {
        if (tunerFieldCarried(came, field))
            value = std::remove_reference_t<decltype(value)>(
                RegisterImage.Value(id, kTunerFieldAt[field], kTunerFieldWidth[field]));
    };
    take(TunerDownlink, r.Downlink);
    take(TunerSymbolRate, r.SymbolRate);
    take(TunerLocalOscillator, r.LocalOscillator);
    take(TunerPolarization, r.Polarization);
    take(TunerSwitch22k, r.Switch22k);
    take(TunerDvbMode, r.DvbMode);
    // The controls are filled again only if the input's top node is the selected one; with one of
    // its tables selected they keep their contents until the selection changes.
    if (ChanelList->Selected() && ChanelList->Selected() == InputNodes[size_t(input)])
        ChanelListChange(ChanelList->Selected());
}

int TForm_Multi_Fun_MuL::SelectedInput() const {
    // Any node below an input counts as that input, so the walk goes up to the node without a
    // parent and looks that up in InputNodes.
    plat::TTreeNode* node = ChanelList ? ChanelList->Selected() : nullptr;
    while (node && node->Parent())
        node = node->Parent();
    if (!node)
        return -1;
    for (int i = 0; i < int(InputNodes.size()); ++i)
        if (InputNodes[size_t(i)] == node)
            return i;
    return -1;
}

void TForm_Multi_Fun_MuL::ChanelListChanging(plat::TTreeNode*, bool&) {
    // Taking the focus makes an edit in use run its exit check while the old input is still
    // selected, so the typed value goes into the old record and not the new one. The change itself
    // is never refused, even when that check rejects the text.
    if (ChanelList->isEnabled() && ChanelList->isVisible())
        ChanelList->setFocus();
}

// No boxes: any state goes back to none.
void TForm_Multi_Fun_MuL::ChanelListStateChange(plat::TTreeNode* node) {
    node->SetStateIndex(0);
}

void TForm_Multi_Fun_MuL::ChanelListChange(plat::TTreeNode* node) {
    if (!node)
        return;
    const int input = SelectedInput();
    if (input < 0 || input >= int(InputRecords.size()))
        return;
    GroupBox78->setTitle(QString::number(input + 1) + ":" + WindowTexts.text("selecttongdao"));
    const ChanelNodeDate& r = *InputRecords[size_t(input)];
    if (r.Kind == 2) {
        RadioButton2->setEnabled(true);
        RadioButton2->SetChecked(true);
        RadioButton1->setEnabled(false);
        // What neither came from the device nor was set stays empty.
        const auto known = [this, input](TTunerField field) { return TunerFieldKnown(input, field); };
        const auto number = [&known](TTunerField field, uint32_t value) {
            return known(field) ? QString::number(value) : QString();
        };
        // An index of -1 shows no choice, so an unknown setting does not look like "off".
        ComboBox1->SetItemIndex(known(TunerSwitch22k) ? r.Switch22k : -1);
        ComboBox2->SetItemIndex(known(TunerPolarization) ? r.Polarization : -1);
        Edit1->SetText(number(TunerLocalOscillator, r.LocalOscillator));
        Edit2->SetText(number(TunerDownlink, r.Downlink));
        Edit3->SetText(number(TunerSymbolRate, r.SymbolRate));
        ComboBox15->SetItemIndex(known(TunerDvbMode) ? int(r.DvbMode) - 4 : -1);
        // The difference needs both values. If one is unknown the edit is left empty, which
        // Button3Click reads as no number and so skips its range check.
        if (known(TunerLocalOscillator) && known(TunerDownlink))
            ShowDifference();
        else
            Edit4->SetText(QString());
    } else {
        RadioButton1->SetChecked(true);
        for (plat::TEdit* edit : {Edit1, Edit2, Edit3, Edit4})
            edit->SetText(QStringLiteral("0"));
        RadioButton2->setEnabled(false);
        RadioButton1->setEnabled(true);
    }
    Label24->setText(QString::number(InputRate(input)));
}

void TForm_Multi_Fun_MuL::RadioButton1Click() {
    // Each child is also disabled by itself. Qt then keeps it disabled even when the box is
    // enabled again, which is why RadioButton2Click has to go through the children as well.
    GroupBox78->setEnabled(false);
    for (QWidget* w : GroupBox78->findChildren<QWidget*>())
        w->setEnabled(false);
}

void TForm_Multi_Fun_MuL::RadioButton2Click() {
    GroupBox78->setEnabled(true);
    for (QWidget* w : GroupBox78->findChildren<QWidget*>())
        w->setEnabled(true);
    // After the loop, since that has just enabled everything: the difference is calculated, not
    // entered, so its label and edit stay disabled.
    Label6->setEnabled(false);
    Edit4->setEnabled(false);
}

// On null the operator has already seen the message, so callers just stop. The pointer belongs to
// InputRecords and is not valid after the next BuildInputTree.
ChanelNodeDate* TForm_Multi_Fun_MuL::SelectedRecord() {
    const int input = SelectedInput();
    if (input < 0 || input >= int(InputRecords.size())) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return nullptr;
    }
    return InputRecords[size_t(input)].get();
}

bool TForm_Multi_Fun_MuL::StoreTunerEdit(plat::TEdit* edit, uint32_t ChanelNodeDate::*field, TTunerField which) {
    ChanelNodeDate* r = SelectedRecord();
    if (!r)
        return false;
    const std::optional<qint64> value = TGlobClass::IntegerValue(edit->Text().trimmed());
    // Kept as a 32-bit number: a larger one is no integer here.
    if (!value || *value > std::numeric_limits<int32_t>::max() || *value < std::numeric_limits<int32_t>::min()) {
        Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
        return false;
    }
    // The range check above means the narrowing cannot change the number. A negative one is kept
    // as its 32-bit pattern, -1 as FFFFFFFF.
    r->*field = uint32_t(int32_t(*value));
    // Marked only after a value was stored. A rejected text leaves the field as known or unknown
    // as it was, and so does not make the item sendable.
    TunerFieldTyped(which);
    return true;
}

void TForm_Multi_Fun_MuL::TunerFieldTyped(TTunerField which) {
    if (const int input = SelectedInput(); input >= 0)
        RegisterImage.MarkTyped(kTunerRegister + input, kTunerFieldAt[which], kTunerFieldWidth[which]);
}

bool TForm_Multi_Fun_MuL::TunerFieldKnown(int input, TTunerField which) const {
    const int id = kTunerRegister + input;
    // Either source is enough. The write asks for the same two, through the register image, so a
    // field shown empty here is one that holds the write back.
    return tunerFieldCarried(std::clamp(RegisterImage.Length(id), 0, kTunerItemBytes), which) ||
           RegisterImage.Typed(id, kTunerFieldAt[which], kTunerFieldWidth[which]);
}

void TForm_Multi_Fun_MuL::ShowDifference() {
    // Works from the texts of the edits, not from the record. The sign is dropped, so it does not
    // matter which frequency is higher: 5150 and 3840 give 1310 either way. If one text is no
    // number, the old difference stays.
    const std::optional<qint64> a = TGlobClass::IntegerValue(Edit1->Text().trimmed());
    const std::optional<qint64> b = TGlobClass::IntegerValue(Edit2->Text().trimmed());
    if (a && b)
        Edit4->SetText(QString::number(std::llabs(*a - *b)));
}

bool TForm_Multi_Fun_MuL::Edit1Exit() {
    if (!StoreTunerEdit(Edit1, &ChanelNodeDate::LocalOscillator, TunerLocalOscillator))
        return false;
    ShowDifference();
    return true;
}

bool TForm_Multi_Fun_MuL::Edit2Exit() {
    if (!StoreTunerEdit(Edit2, &ChanelNodeDate::Downlink, TunerDownlink))
        return false;
    ShowDifference();
    return true;
}

bool TForm_Multi_Fun_MuL::Edit3Exit() {
    // The symbol rate has no part in the difference, so nothing is recalculated.
    return StoreTunerEdit(Edit3, &ChanelNodeDate::SymbolRate, TunerSymbolRate);
}

void TForm_Multi_Fun_MuL::Edit1KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit1, key, psi::TKeyFilter::Digits);
}

void TForm_Multi_Fun_MuL::Edit2KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit2, key, psi::TKeyFilter::Digits);
}

void TForm_Multi_Fun_MuL::Edit3KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit3, key, psi::TKeyFilter::Digits);
}

// The lists change only by the operator's choice.
void TForm_Multi_Fun_MuL::ComboBox1Change() {
    if (ChanelNodeDate* r = SelectedRecord()) {
        // No choice (-1) is stored as 0, since the field is unsigned and -1 would become 255.
        r->Switch22k = uint8_t(std::max(ComboBox1->ItemIndex(), 0));
        TunerFieldTyped(TunerSwitch22k);
    }
}

void TForm_Multi_Fun_MuL::ComboBox2Change() {
    if (ChanelNodeDate* r = SelectedRecord()) {
        r->Polarization = uint8_t(std::max(ComboBox2->ItemIndex(), 0));
        TunerFieldTyped(TunerPolarization);
    }
}

void TForm_Multi_Fun_MuL::ComboBox15Change() {
    if (ChanelNodeDate* r = SelectedRecord()) {
        r->DvbMode = uint8_t(std::max(ComboBox15->ItemIndex(), 0) + 4);
        TunerFieldTyped(TunerDvbMode);
    }
}

void TForm_Multi_Fun_MuL::Button3Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    bool ok = false;
    const qlonglong difference = Edit4->Text().trimmed().toLongLong(&ok);
    // Both limits are allowed: 5150 and 3000 give 2150 and pass, 5150 and 2999 give 2151 and are
    // refused. An empty Edit4 passes this test, but then a frequency is unknown and
    // WriteTunerParameters holds the item back.
    if (ok && (difference < 950 || difference > 2150)) {
        plat::messageBox(Label6->text(), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error,
                         plat::MsgButtons::OK, this);
        return;
    }
    const int input = SelectedInput();
    if (input < 0) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    WriteTunerParameters(input);
}

void TForm_Multi_Fun_MuL::WriteTunerParameters(int input) {
    if (input < 0 || input >= int(InputRecords.size()))
        return;
    const ChanelNodeDate& r = *InputRecords[size_t(input)];
    // HardwareVersion is -1 until the version item came whole, so an unknown device gets the
    // shorter write without the mode.
    const bool withMode = HardwareVersion >= 2;
    const int id = kTunerRegister + input;
    // A field of the write that neither came from the device nor was set
    // keeps the whole item back: its bytes would be the window's. Before
    // hardware 2 the write has no DVB mode.
    RegisterImage.NotSent(id, kTunerFieldAt[TunerDvbMode], kTunerFieldWidth[TunerDvbMode], !withMode);
    // An empty answer means the item is held back; leaving here keeps the log, the count and the
    // queue untouched.
    if (SendableRegisters({id}).empty())
        return;
    // The order must follow kTunerFieldAt. Three fields of eight digits and two of two make 28
    // digits, or 14 bytes; the DVB mode makes it 15.
    QString payload = hex8(r.Downlink) + hex8(r.SymbolRate) + hex8(r.LocalOscillator) +
                      hd::ToHex(r.Polarization, 2) + hd::ToHex(r.Switch22k, 2);
    if (withMode)
        payload += hd::ToHex(r.DvbMode, 2);
    // The last four digits are the payload's length, 000F for 15 bytes and 000E for 14. The
    // earlier 0013 and 0012 are four more, for the two bytes each of item number and length. All
    // of them change with the payload.
    const QString head = withMode ? "01010013100" + QString::number(input) + "000F"
                                  : "01010012100" + QString::number(input) + "000E";
    Log(WindowTexts.text("SaveChs").replace("%d", QString::number(input + 1)));
    // Set, not added to: Button3Click has already refused to go on while commands were
    // outstanding. Another caller needs the same check first, or it would lose the count of
    // commands still under way.
    OutstandingCount = 1;
    CommandQueue.Add(head + payload);
}

void TForm_Multi_Fun_MuL::Button8Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // Not an operation: nothing waits for it.
    QueueUncounted({QStringLiteral("010200021310")});
}

void TForm_Multi_Fun_MuL::ChanelListCustomDrawItem(plat::TTreeNode*, const plat::TCustomDrawState& state,
                                                   plat::TNodeDraw& draw) {
    DrawBlueNode(state, draw, TNodeShade::FocusedWins);
}
