// The encoder windows' transport-stream tree: ticking a program or an
// encoder channel puts it into the output multiplex (a ticked program's
// values that clash move to the next free ones), and the selected node
// shows its values.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/EncoderShared.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace enc;

namespace {

// Image indexes given to a program's whole branch after its box changes: TSTreeViewStateChange
// picks one of the two and SetNodeImageDeep applies it from the program node down.
constexpr int kTickedImage = 4;
constexpr int kUntickedImage = 5;

// Items for the service type lists. The text in front of "=" is read back by SdtComboChange, so
// each item must begin with "0x" and two hex digits. The codes have a gap after 0x11, so an item's
// index can't stand for its code: 0x11 is at index 16, but 0x16 is at index 17.
const QStringList& serviceTypes() {
    static const QStringList items = {
        "0x01=digital television service",
        "0x02=digital radio sound service",
        "0x03=Teletext service",
        "0x04=NVOD reference service",
        "0x05=NVOD time-shifted service",
        "0x06=mosaic service",
        "0x07=FM radio service",
        "0x08=DVB SRM service",
        "0x09=reserved for future use",
        "0x0A=advanced codec digital radio sound service",
        "0x0B=advanced codec mosaic service",
        "0x0C=data broadcast service",
        "0x0D=reserved for Common Interface Usage",
        "0x0E=RCS Map",
        "0x0F=RCS FLS",
        "0x10=DVB MHP service",
        "0x11=MPEG-2 HD digital television service",
        "0x16=advanced codec SD digital television service",
        "0x17=advanced codec SD NVOD time-shifted service",
        "0x18=advanced codec SD NVOD reference service",
        "0x19=advanced codec HD digital television service",
        "0x1A=advanced codec HD NVOD time-shifted service",
        "0x1B=advanced codec HD NVOD reference service",
    };
    return items;
}

// The mask keeps the low byte, so a wider value can't give more than two digits: 0x11B becomes 1B.
QString hex2(int v) {
    return hd::ToHex(quint64(v & 0xFF), 2);
}

// The mask keeps the low 16 bits. Program numbers go through here as well as PIDs, because
// IsValueInUse takes its value as hex text: program 1000 is looked up as 03E8.
QString hex4(int v) {
    return hd::ToHex(quint64(v & 0xFFFF), 4);
}

// Trimmed, upper case, "0" in front up to four characters.
QString padded(const plat::TEdit* edit) {
    return TGlobClass::ZeroPadHex(edit->Text().trimmed(), 4, false);
}

// A hex PID text within 0x0020..0x1FFE.
std::optional<uint16_t> pidIn(const QString& text, int low = 0x0020, int high = 0x1FFE) {
    // Both tests must pass: toInt supplies the number and IsHex checks the text itself. Empty text
    // fails in toInt. Both bounds are inclusive, so with the defaults 1FFE passes and 1FFF, the
    // PID of null packets, does not. Callers with another rule pass their own bounds.
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    if (!ok || !TGlobClass::IsHex(text) || v < low || v > high)
        return std::nullopt;
    return uint16_t(v);
}

template <class T>
T* nth(T* list, int n) {
    // Follows n links and gives null when the list is shorter, so an index taken from a tree node
    // can be passed without counting the list first. With n = 0 the head comes back, null for an
    // empty list.
    for (; list && n > 0; --n)
        list = list->next;
    return list;
}

// Only hex digits and backspace; Enter runs `enter`.
void hexOnlyKeys(QChar& key, const std::function<void()>& enter) {
    // A null QChar tells the caller that the key is swallowed. Enter is swallowed before its
    // handler runs, so it never reaches the edit as a character.
    if (key == QChar(u'\r')) {
        key = QChar();
        enter();
        return;
    }
    // Code 8 is backspace. The test against 0x80 has to come before isxdigit, which is defined
    // only for values that fit an unsigned char (and EOF); a typed Cyrillic letter would be
    // outside that range.
    const char16_t c = key.unicode();
    if (c == 8 || (c < 0x80 && std::isxdigit(int(c))))
        return;
    key = QChar();
}

// The output service flags' handlers, ComboBox14 to ComboBox18.
constexpr void (TEncoderForm::*kOutputFlagChanges[5])() = {
    &TEncoderForm::ComboBox14Change, &TEncoderForm::ComboBox15Change, &TEncoderForm::ComboBox16Change,
    &TEncoderForm::ComboBox17Change, &TEncoderForm::ComboBox18Change};

} // namespace

// ---- the pages ----

void TEncoderForm::CreateTreePages(QWidget* parent) {
    // The pages are made first because everything below hangs its controls on them. The order
    // inside also matters: edits must exist before the handler tables copy their pointers, and
    // EnableOutputFields needs the output edits and all ten combo boxes.
    PageControl4 = AddPageControl("PageControl4", parent, false, false);
    PMTTab = AddTabSheet(PageControl4, "PMTTab");
    Stream_ID = AddTabSheet(PageControl4, "Stream_ID");
    CATTab = AddTabSheet(PageControl4, "CATTab");
    NITTab = AddTabSheet(PageControl4, "NITTab");
    PMT_ECM_PID = AddTabSheet(PageControl4, "PMT_ECM_PID");
    PMT_or_SDT_User_Descriptor = AddTabSheet(PageControl4, "PMT_or_SDT_User_Descriptor");
    // Makes a group box, stores it in the member passed by reference, and returns the grid laid on
    // it. The group isn't in the page's layout yet; the addWidget calls further down do that.
    const auto box = [this](QWidget* page, QGroupBox*& group, const char* name) {
        group = new QGroupBox(page);
        group->setObjectName(name);
        WindowTexts.bind(group, name);
        return new QGridLayout(group);
    };
    // Rows of caption, input value, output value.
    const auto row = [this](QGridLayout* grid, const char* caption, QWidget* in, QWidget* out) {
        // A fresh QGridLayout already counts one row, so the first call here lands in row 1 and
        // row 0 stays free. The PAT group puts its input and output headings there.
        const int r = grid->rowCount();
        grid->addWidget(NewLabel(grid->parentWidget(), caption, caption), r, 0);
        if (in) {
            grid->addWidget(in, r, 1);
            // The input column only shows what came in, so its controls are disabled here, once,
            // and EnableOutputFields leaves them alone.
            in->setEnabled(false);
        }
        if (out)
            grid->addWidget(out, r, 2);
    };
    auto* pmtPage = new QVBoxLayout(PMTTab);
    QGridLayout* pat = box(PMTTab, GroupBox11, "GroupBox11");
    pat->addWidget(NewLabel(GroupBox11, "TreeInput", "TreeInput"), 0, 1);
    pat->addWidget(NewLabel(GroupBox11, "TreeOutput", "TreeOutput"), 0, 2);
    Edit38 = NewEdit(GroupBox11, "Edit38", "", 5);
    Edit47 = NewEdit(GroupBox11, "Edit47", "", 5, "1~65535");
    row(pat, "TreeProgram", Edit38, Edit47);
    Edit39 = NewEdit(GroupBox11, "Edit39", "", 4);
    Edit48 = NewEdit(GroupBox11, "Edit48", "", 4, "0020~1FFE");
    row(pat, "TreePmtPid", Edit39, Edit48);
    QGridLayout* pmt = box(PMTTab, GroupBox14, "GroupBox14");
    Edit40 = NewEdit(GroupBox14, "Edit40", "", 4);
    Edit49 = NewEdit(GroupBox14, "Edit49", "", 4, "0020~1FFE");
    row(pmt, "TreePcrPid", Edit40, Edit49);
    QGridLayout* sdt = box(PMTTab, GroupBox13, "GroupBox13");
    const QStringList lists[5] = {{"No", "Yes"},
                                  {"No", "Yes"},
                                  {"Stop", "Run after a moment", "PauseRunning", "Running"},
                                  {"Free", "Scramble"},
                                  serviceTypes()};
    const char* captions[5] = {"TreeEitSchedule", "TreeEitPresent", "TreeRunning", "TreeFreeCa", "TreeServiceType"};
    // Ten boxes from five lists: n = 0 to 4 are the input boxes ComboBox9 to ComboBox13, n = 5 to
    // 9 the output boxes ComboBox14 to ComboBox18. For n = 7 the name is ComboBox16, the list is
    // number 2 (running status) and the handler is entry 2, ComboBox16Change. Index -1 starts them
    // with nothing chosen.
    for (int n = 0; n < 10; ++n) {
        SdtCombos[size_t(n)] = NewComboBox(GroupBox13, QStringLiteral("ComboBox%1").arg(n + 9), lists[n % 5], {}, -1);
        if (n >= 5)
            SdtCombos[size_t(n)]->OnChange = [this, n] { (this->*kOutputFlagChanges[n - 5])(); };
    }
    // Box n and box n + 5 show the same property on the input and output side, so they share a
    // row: ComboBox9 stands beside ComboBox14.
    for (int n = 0; n < 5; ++n)
        row(sdt, captions[n], SdtCombos[size_t(n)], SdtCombos[size_t(n + 5)]);
    Edit45 = NewEdit(GroupBox13, "Edit45", "", 255);
    Edit54 = NewEdit(GroupBox13, "Edit54", "", 255);
    row(sdt, "TreeServiceName", Edit45, Edit54);
    Edit46 = NewEdit(GroupBox13, "Edit46", "", 255);
    Edit55 = NewEdit(GroupBox13, "Edit55", "", 255);
    row(sdt, "TreeProvider", Edit46, Edit55);
    for (QGroupBox* g : {GroupBox11, GroupBox14, GroupBox13})
        pmtPage->addWidget(g);
    pmtPage->addStretch(1);

    auto* streamPage = new QVBoxLayout(Stream_ID);
    QGridLayout* stream = box(Stream_ID, GroupBox3, "GroupBox3");
    Edit20 = NewEdit(GroupBox3, "Edit20", "", 2);
    Edit21 = NewEdit(GroupBox3, "Edit21", "", 2);
    // The output's stream type is shown but not edited: the PID beside it has a handler in the
    // table below, this edit has none.
    Edit21->setEnabled(false);
    row(stream, "TreeStreamType", Edit20, Edit21);
    Edit6 = NewEdit(GroupBox3, "Edit6", "", 4);
    Edit7 = NewEdit(GroupBox3, "Edit7", "", 4, "0020~1FFE");
    row(stream, "TreeStreamPid", Edit6, Edit7);
    streamPage->addWidget(GroupBox3);
    streamPage->addStretch(1);

    // The CA record's, the CA descriptor's and another descriptor's pages:
    // one field a row.
    struct Field {
        QWidget* sheet;
        plat::TEdit** edit;
        const char* name;
        int maxLength;
        const char* caption;
        bool shownOnly;
    };
    // The lengths count hex digits, two a byte. 510 digits are the 255 bytes that a one-byte
    // descriptor length can express. Edit59 stops at 502, or 251 bytes, because the CA system ID
    // and PID take the first 4 bytes of the same payload. Entries of one page appear in the order
    // given here.
    const Field fields[] = {
        {CATTab, &Edit57, "Edit57", 4, "TreeCaSystem", true},
        {CATTab, &Edit58, "Edit58", 4, "TreeEmmPid", false},
        {CATTab, &Edit50, "Edit50", 510, "TreePrivate", true},
        {PMT_ECM_PID, &Edit56, "Edit56", 4, "TreeCaSystem", false},
        {PMT_ECM_PID, &Edit53, "Edit53", 4, "TreeEcmPid", false},
        {PMT_ECM_PID, &Edit59, "Edit59", 502, "TreePrivate", false},
        {PMT_or_SDT_User_Descriptor, &Edit61, "Edit61", 2, "TreeTag", false},
        {PMT_or_SDT_User_Descriptor, &Edit60, "Edit60", 510, "TreePayload", false},
    };
    for (const Field& f : fields) {
        // The first field of a page creates its grid and later ones find it through layout(), so
        // the table may list any number of fields for a page.
        auto* grid = qobject_cast<QGridLayout*>(f.sheet->layout());
        if (!grid) {
            grid = new QGridLayout(f.sheet);
            grid->setRowStretch(8, 1);
        }
        *f.edit = NewEdit(f.sheet, f.name, "", f.maxLength);
        // No input control is passed, so the edit goes in the output column and the row helper
        // leaves its enabled state alone; the next statement sets it.
        row(grid, f.caption, nullptr, *f.edit);
        (*f.edit)->setEnabled(!f.shownOnly);
    }
    Edit58->setToolTip(QStringLiteral("0020~1FFE"));

    struct TEditHandlers {
        plat::TEdit* edit;
        void (TEncoderForm::*keyPress)(QChar&);
        void (TEncoderForm::*exit)();
    };
    // Edit53, Edit56 and Edit59 share one pair of handlers because they are the PID, system ID and
    // private data of a single CA descriptor, which Edit56Exit checks and stores as a whole.
    const TEditHandlers edits[] = {
        {Edit47, &TEncoderForm::Edit47KeyPress, &TEncoderForm::Edit47Exit},
        {Edit48, &TEncoderForm::Edit48KeyPress, &TEncoderForm::Edit48Exit},
        {Edit49, &TEncoderForm::Edit49KeyPress, &TEncoderForm::Edit49Exit},
        {Edit7, &TEncoderForm::Edit7KeyPress, &TEncoderForm::Edit7Exit},
        {Edit58, &TEncoderForm::Edit58KeyPress, &TEncoderForm::Edit58Exit},
        {Edit53, &TEncoderForm::Edit56KeyPress, &TEncoderForm::Edit56Exit},
        {Edit56, &TEncoderForm::Edit56KeyPress, &TEncoderForm::Edit56Exit},
        {Edit59, &TEncoderForm::Edit56KeyPress, &TEncoderForm::Edit56Exit},
        {Edit61, &TEncoderForm::Edit61KeyPress, &TEncoderForm::Edit61Exit},
        {Edit60, &TEncoderForm::Edit60KeyPress, &TEncoderForm::Edit60Exit},
    };
    for (const TEditHandlers& h : edits) {
        // The member pointer is copied into the lambda. A reference to h or to the table would
        // dangle, since both are locals and the handlers run long after this method has returned.
        h.edit->OnExit = [this, exit = h.exit] { (this->*exit)(); };
        h.edit->OnKeyPress = [this, keyPress = h.keyPress](QChar& key) { (this->*keyPress)(key); };
    }
    // Either name changing rewrites both: Edit55Change reads the two edits together, because they
    // are stored in the same service descriptor.
    for (plat::TEdit* e : {Edit54, Edit55})
        e->OnChange = [this] { Edit55Change(); };
    // The output side starts locked; showing a ticked program or channel unlocks it.
    EnableOutputFields(false);
    CreateNitPage();
    PageControl4->SetActivePage(PMTTab);
}

void TEncoderForm::CreatePidMapPage() {
    auto* sheet = new QVBoxLayout(TabSheet6);
    ListView1 = new plat::TListView(TabSheet6);
    ListView1->setObjectName("ListView1");
    // The column order is the one PIDADDClick fills: the old PID is the item's caption, the new
    // PID its first subitem.
    ListView1->Columns.Add(QStringLiteral("Old PID"), 120);
    ListView1->Columns.Add(QStringLiteral("New PID"), 120);
    sheet->addWidget(ListView1);
    auto* edits = new QHBoxLayout;
    Edit14 = NewEdit(TabSheet6, "Edit14", "", 4);
    Edit27 = NewEdit(TabSheet6, "Edit27", "", 4);
    edits->addWidget(NewLabel(TabSheet6, "PidMapOld", "PidMapOld"));
    edits->addWidget(Edit14);
    edits->addWidget(NewLabel(TabSheet6, "PidMapNew", "PidMapNew"));
    edits->addWidget(Edit27);
    for (plat::TEdit* e : {Edit14, Edit27})
        e->OnKeyPress = [](QChar& key) { HexKeys(key); };
    PIDADD = NewButton(TabSheet6, "PIDADD", "PIDADD", [this] { PIDADDClick(); });
    PIDDELL = NewButton(TabSheet6, "PIDDELL", "PIDDELL", [this] { PIDDELLClick(); });
    edits->addWidget(PIDADD);
    edits->addWidget(PIDDELL);
    edits->addStretch(1);
    sheet->addLayout(edits);
}

// ---- which node ----

int TEncoderForm::ProgramOfNode(plat::TTreeNode* node) const {
    // Climbs until it stands on the level 2 node under "PMT", so a program node, one of its
    // streams or a descriptor below that stream all give the same program index. A null node, or
    // one in another branch, runs out of parents and gives -1. The index is used for the PAT, PMT
    // and SDT lists alike.
    for (; node && node->Parent(); node = node->Parent())
        if (node->Parent()->Text() == QLatin1String("PMT") && node->Level() == 2)
            return node->Index();
    return -1;
}

int TEncoderForm::ChannelOfNode(plat::TTreeNode* node) const {
    // Nodes are compared by pointer. The test for a null node is needed because a channel without
    // a tree node may hold null in its slot, and null would then match it. The loop is bounded
    // both by the array size and by the number of channels present.
    for (int k = 0; k < kChannels && k < ChannelCount; ++k)
        if (node && TsChannelNodes[size_t(k)] == node)
            return k;
    return -1;
}

bool TEncoderForm::ProgramTicked(int program) const {
    // A missing PMT group, the -1 from ProgramOfNode and an index past the group's end all count
    // as not ticked, so callers can pass ProgramOfNode's result straight in.
    plat::TTreeNode* group = PsiGroup(QStringLiteral("PMT"));
    return group && program >= 0 && program < group->Count() &&
           group->Item(program)->StateIndex() == plat::csChecked;
}

TDescriptorInfo* TEncoderForm::OutputDescriptorOf(plat::TTreeNode* node) const {
    // Descriptors of a program are at level 4 of the tree, under either the "PMT_Descriptors" node
    // or a stream node. Every other node, and a program with no output PMT, gives null, which the
    // exit handlers take as nothing to edit.
    const int i = ProgramOfNode(node);
    if (!node || node->Level() != 4 || i < 0 || size_t(i) >= OutputPmtList.size() || !OutputPmtList[size_t(i)])
        return nullptr;
    const TPmtInfo* pmt = OutputPmtList[size_t(i)];
    plat::TTreeNode* parent = node->Parent();
    if (parent->Text() == QLatin1String("PMT_Descriptors"))
        return nth(pmt->descriptors, node->Index());
    // Tree positions are used as list positions, so both must keep the same order. The third
    // descriptor under the second stream is found with nth(streams, 1) and then nth(descriptors,
    // 2).
    const TStreamInfo* stream = nth(pmt->streams, parent->Index());
    return stream ? nth(stream->descriptors, node->Index()) : nullptr;
}

// ---- showing a node ----

void TEncoderForm::EnableOutputFields(bool on) {
    // Callers pass whether the shown node is ticked, so the values of a program or channel that
    // isn't in the output multiplex can be seen but not typed over.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit47, Edit48, Edit49, Edit54, Edit55})
        w->setEnabled(on);
    for (int n = 14; n <= 18; ++n)
        SdtCombo(n)->setEnabled(on);
}

void TEncoderForm::ClearTreeFields() {
    for (plat::TEdit* e : {Edit47, Edit48, Edit49, Edit54, Edit55, Edit38, Edit39, Edit40, Edit45, Edit46})
        e->SetText(QString());
    EnableOutputFields(false);
    for (plat::TComboBox* c : SdtCombos)
        c->SetItemIndex(-1);
}

void TEncoderForm::ShowServiceFields(const TServiceInfo* service, const TDescriptorInfo* descriptors, int firstCombo,
                                     plat::TEdit* name, plat::TEdit* provider) {
    // Looks for tag 0x48, the DVB service descriptor, which holds the service type and both names;
    // the flags and running status come from the service record itself. firstCombo is 9 for the
    // input side and 14 for the output side, and the five boxes follow in a fixed order.
    for (const TDescriptorInfo* d = descriptors; d; d = d->next) {
        if (d->descriptor_tag != 0x48)
            continue;
        QString serviceName, providerName;
        int type = 0;
        SectionSet->DecodeServiceDescriptor(d, serviceName, providerName, type);
        SdtCombo(firstCombo)->SetItemIndex(service->eit_schedule_flag ? 1 : 0);
        SdtCombo(firstCombo + 1)->SetItemIndex(service->eit_present_following_flag ? 1 : 0);
        // The list starts at running status 1, so the index is one less: status 4 selects index 3,
        // "Running", and status 0 (undefined) gives -1, nothing selected. SdtComboChange adds the
        // one back.
        SdtCombo(firstCombo + 2)->SetItemIndex(int(service->running_status) - 1);
        SdtCombo(firstCombo + 3)->SetItemIndex(service->free_ca_mode ? 1 : 0);
        // The type is searched for by its code and not used as an index, because the list of types
        // has gaps.
        SdtCombo(firstCombo + 4)->SetItemIndex(TGlobClass::FindComboIndexByCode(type, SdtCombo(firstCombo + 4)));
        name->SetText(serviceName);
        provider->SetText(providerName);
    }
}

void TEncoderForm::ShowPageForNode(plat::TTreeNode* node) {
    // PMTTab is the default for programs, channels and nodes without a page of their own. A node
    // two levels below "PMT" gets the stream page. Descriptors, one level deeper, stay on the
    // default here; TSTreeViewChange picks their page afterwards from the tag.
    PageControl4->SetActivePage(PMTTab);
    plat::TTreeNode* parent = node ? node->Parent() : nullptr;
    plat::TTreeNode* grand = parent ? parent->Parent() : nullptr;
    if (grand && grand->Text() == QLatin1String("PMT"))
        PageControl4->SetActivePage(Stream_ID);
    else if (parent && parent->Text() == QLatin1String("CAT"))
        PageControl4->SetActivePage(CATTab);
    else if (parent && parent->Text() == QLatin1String("NIT") && node->Index() == 0)
        PageControl4->SetActivePage(NITTab);
}

void TEncoderForm::TSTreeViewChange(plat::TTreeNode* node) {
    // The tree can report a change while the window is still being built, when the edits and boxes
    // used below may not exist yet.
    if (!ContentBuilt())
        return;
    if (!node)
        node = TSTreeView->Items.GetFirstNode();
    if (!node)
        return;
    // While this is set, SdtComboChange and Edit55Change return at once, so filling the controls
    // isn't mistaken for the operator's typing and written back. The former value is kept and
    // restored at the end, not simply cleared, so that a nested call can't switch the guard off
    // for the outer one.
    const bool showing = std::exchange(m_showingNode, true);
    ShowPageForNode(node);
    plat::TTreeNode* parent = node->Parent();
    const int program = ProgramOfNode(node);
    const int channel = ChannelOfNode(node);
    const TNitPlace nitPlace = NitPlaceOf(node);
    if (nitPlace != TNitPlace::None) {
        ClearTreeFields();
        ShowNitNode(node, nitPlace);
    } else if (program >= 0 && node->Level() == 2)
        ShowProgramNode(node);
    else if (channel >= 0)
        ShowChannelNode(channel);
    else if (program >= 0 && node->Level() == 3 && node->Text() == QLatin1String("PMT_Descriptors")) {
        // This node only groups descriptors and has no stream of its own, so the stream page is
        // emptied and its PID locked.
        Edit7->setEnabled(false);
        for (plat::TEdit* e : {Edit6, Edit20, Edit21, Edit7})
            e->SetText(QString());
    } else if (program >= 0 && node->Level() == 3) {
        // The node's data is the input stream; the output stream is looked up in OutputPmtList at
        // the same position. The two can differ once a PID has been moved, which is why both are
        // shown.
        const auto* in = static_cast<const TStreamInfo*>(node->Data());
        if (in) {
            Edit20->SetText(hex2(in->stream_type));
            Edit6->SetText(hex4(PsiGet16(in->elementary_pid)));
        }
        const TPmtInfo* out = size_t(program) < OutputPmtList.size() ? OutputPmtList[size_t(program)] : nullptr;
        if (const TStreamInfo* s = out ? nth(out->streams, node->Index()) : nullptr) {
            Edit21->SetText(hex2(s->stream_type));
            Edit7->SetText(hex4(PsiGet16(s->elementary_pid)));
        }
        // Only a ticked program's stream PID may be edited.
        Edit7->setEnabled(ProgramTicked(program));
    } else if (program >= 0 && node->Level() == 4) {
        for (QWidget* w : std::initializer_list<QWidget*>{Edit56, Edit53, Edit59, Edit60, Edit61})
            w->setEnabled(ProgramTicked(program));
        if (const TDescriptorInfo* d = OutputDescriptorOf(node)) {
            // Tag 0x09 is the MPEG CA descriptor, which has its own page with system ID, PID and
            // private data apart. Every other tag is shown as the tag and one run of payload hex.
            if (d->descriptor_tag == 0x09) {
                PageControl4->SetActivePage(PMT_ECM_PID);
                QString system, pid, data;
                psi::SplitCaDescriptor(d, system, pid, data);
                Edit56->SetText(system);
                Edit53->SetText(pid);
                Edit59->SetText(data);
            } else {
                PageControl4->SetActivePage(PMT_or_SDT_User_Descriptor);
                Edit61->SetText(hex2(d->descriptor_tag));
                Edit60->SetText(SectionSet->DescriptorToHex(d));
            }
        }
    } else if (parent && parent->Text() == QLatin1String("CAT") && node->Data()) {
        const auto* c = static_cast<const TCatInfo*>(node->Data());
        Edit57->SetText(hex4(PsiGet16(c->ca_system_id)));
        Edit58->SetText(hex4(PsiGet16(c->ca_pid)));
        Edit50->SetText(hd::BytesToHex(QByteArrayView(c->private_data, c->private_length)));
    } else {
        // Group nodes and whatever else has no values end here, so nothing of the node shown
        // before remains on the program page.
        ClearTreeFields();
    }
    m_showingNode = showing;
}

void TEncoderForm::ShowProgramNode(plat::TTreeNode* node) {
    const size_t i = size_t(node->Index());
    EnableOutputFields(node->StateIndex() == plat::csChecked);
    // The lists run in parallel with the program nodes, entry i belonging to node i. A node beyond
    // the input PAT or either SDT list has nothing to show.
    if (i >= InputPatList.size() || i >= InputSdtList.size() || i >= OutputSdtList.size())
        return;
    // A program without an SDT service gets the service "None"; the output's
    // carries the output's program number.
    const auto none = [this](uint16_t number) {
        // CopyServiceList takes the service ID as two bytes, high byte first: program 1000, or
        // 0x03E8, is passed as 03 and E8.
        TServiceInfo* service = CopyServiceList(nullptr, true, uint8_t(number >> 8), uint8_t(number));
        // MadeServices keeps hold of the services created here, apart from the SDT lists that also
        // point to them.
        MadeServices.push_back(service);
        return service;
    };
    const TPatInfo* inPat = InputPatList[i];
    TPatInfo* outPat = i < OutputPatList.size() ? OutputPatList[i] : nullptr;
    // The made service is stored in the list, so showing the program again finds it there and
    // makes no second one. It also gives the combo boxes and name edits a record to write to.
    if (!InputSdtList[i])
        InputSdtList[i] = none(PsiGet16(inPat->program_number));
    if (!OutputSdtList[i])
        OutputSdtList[i] = none(PsiGet16((outPat ? outPat : inPat)->program_number));
    Edit38->SetText(QString::number(PsiGet16(inPat->program_number)));
    // A PID is 13 bits wide; the three bits above it in the stored word are reserved bits and are
    // masked off, so E100 shows as 0100.
    Edit39->SetText(hex4(PsiGet16(inPat->pid) & 0x1FFF));
    if (outPat) {
        Edit47->SetText(QString::number(PsiGet16(outPat->program_number)));
        Edit48->SetText(hex4(PsiGet16(outPat->pid) & 0x1FFF));
    }
    const TPmtInfo* inPmt = i < InputPmtList.size() ? InputPmtList[i] : nullptr;
    const TPmtInfo* outPmt = i < OutputPmtList.size() ? OutputPmtList[i] : nullptr;
    if (inPmt) {
        Edit40->SetText(hex4(PsiGet16(inPmt->pcr_pid) & 0x1FFF));
        if (outPmt)
            Edit49->SetText(hex4(PsiGet16(outPmt->pcr_pid) & 0x1FFF));
    }
    ShowServiceFields(InputSdtList[i], InputSdtList[i]->descriptors, 9, Edit45, Edit46);
    ShowServiceFields(OutputSdtList[i], OutputSdtList[i]->descriptors, 14, Edit54, Edit55);
}

void TEncoderForm::ShowChannelNode(int k) {
    // The channel list follows the tree: the same channel is selected there and its change handler
    // run before the parameters are read below.
    if (plat::TTreeNode* node = ChannelNodes[size_t(k)]) {
        ChanelList->SetSelected(node);
        ChanelListChange(node);
    }
    // An encoder channel has no input program, so the input column is emptied and only the output
    // column is filled.
    for (plat::TEdit* e : {Edit38, Edit39, Edit40, Edit45, Edit46})
        e->SetText(QString());
    for (int n = 9; n <= 13; ++n)
        SdtCombo(n)->SetItemIndex(-1);
    EnableOutputFields(TsChannelNodes[size_t(k)]->StateIndex() == plat::csChecked);
    const TChannelRecord& r = ChannelParams[size_t(k)];
    Edit47->SetText(QString::number(Get(r, rec::ProgramNumber, 2)));
    Edit48->SetText(hex4(int(Get(r, rec::PmtPid, 2))));
    Edit49->SetText(hex4(int(Get(r, rec::PcrPid, 2))));
    // The service is used straight away, so a channel must have been given one before its node can
    // be shown.
    const TServiceInfo* service = ChannelService[size_t(k)];
    SdtCombo(14)->SetItemIndex(service->eit_schedule_flag ? 1 : 0);
    SdtCombo(15)->SetItemIndex(service->eit_present_following_flag ? 1 : 0);
    SdtCombo(16)->SetItemIndex(int(service->running_status) - 1);
    SdtCombo(17)->SetItemIndex(service->free_ca_mode ? 1 : 0);
    // A channel's service descriptor is kept in ChannelServiceDescriptor and not looked up through
    // the service record, so it is passed separately. It supplies the type and the two names.
    ShowServiceFields(service, ChannelServiceDescriptor[size_t(k)], 14, Edit54, Edit55);
}

void TEncoderForm::TSTreeViewChanging(plat::TTreeNode*, bool&) {
    if (!ContentBuilt())
        return;
    // Selecting another node doesn't by itself take the focus from an edit. A value still being
    // typed is therefore committed now, while Selected() still gives the old node; afterwards the
    // exit handler would write it to the new one. At most one edit has the focus, so the loop
    // stops there.
    for (plat::TEdit* e : {Edit47, Edit48, Edit49})
        if (e->hasFocus()) {
            if (e->OnExit)
                e->OnExit();
            break;
        }
}

// ---- edits ----

TEncoderForm::TSelectedOutput TEncoderForm::SelectedOutput() const {
    TSelectedOutput out;
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node || !node->Parent())
        return out;
    // A root node has already left with nothing filled in. Channels are found by pointer; the
    // program fields are filled only for a direct child of "PMT", not for its streams or
    // descriptors.
    out.channel = ChannelOfNode(node);
    if (node->Parent()->Text() != QLatin1String("PMT"))
        return out;
    out.program = node->Index();
    // A list shorter than the tree gives null for that table, so each caller tests the pointers it
    // uses.
    const auto at = [&out](const auto& list) { return size_t(out.program) < list.size() ? list[size_t(out.program)] : nullptr; };
    out.pat = at(OutputPatList);
    out.pmt = at(OutputPmtList);
    out.service = at(OutputSdtList);
    return out;
}

void TEncoderForm::Edit47Exit() {
    const TSelectedOutput sel = SelectedOutput();
    const int program = sel.program, channel = sel.channel;
    TPatInfo* pat = sel.pat;
    if (!pat && channel < 0)
        return;
    // The value in force, put back into the edit whenever the typed one is refused.
    const int stored = pat ? PsiGet16(pat->program_number) : int(Get(ChannelParams[size_t(channel)], rec::ProgramNumber, 2));
    const auto refuse = [&](const char* key) {
        Edit47->SetText(QString::number(stored));
        TellKey(QString::fromLatin1(key));
    };
    const std::optional<qint64> typed = TGlobClass::IntegerValue(Edit47->Text().trimmed());
    if (!typed || *typed < 1 || *typed > 65535)
        return refuse("isint");
    const qint64 value = *typed;
    // The number is typed in decimal but compared as four hex digits, the form IsValueInUse works
    // with: 1000 becomes 03E8.
    const QString hex = hex4(int(value));
    if (pat) {
        if (IsValueInUse(hex, kKindProgram, -1, kCodeOutputProgram, program))
            return refuse("ProHave");
        // The program number stands in the PAT, the PMT and, as service_id, the SDT. The three
        // must stay equal or a receiver can't match the service to its program, so they change
        // together.
        PsiSet16(pat->program_number, uint16_t(value));
        if (sel.pmt)
            PsiSet16(sel.pmt->program_number, uint16_t(value));
        if (sel.service)
            PsiSet16(sel.service->service_id, uint16_t(value));
        PsiChanged = true;
        return;
    }
    if (IsValueInUse(hex, kKindProgram, -1, kChannelCodes[channel].program, -1))
        return refuse("ProHave");
    const TTypedNote note(*this, channel);
    Set(ChannelParams[size_t(channel)], rec::ProgramNumber, 2, uint32_t(value));
    ChanelListChange(ChanelList->Selected());
    ChannelChanged[size_t(channel)] = true;
    PsiChanged = true;
}

void TEncoderForm::Edit48Exit() {
    OutputPidExit(Edit48, true);
}

void TEncoderForm::Edit49Exit() {
    OutputPidExit(Edit49, false);
}

void TEncoderForm::OutputPidExit(plat::TEdit* edit, bool pmtPid) {
    const TSelectedOutput sel = SelectedOutput();
    const int program = sel.program, channel = sel.channel;
    const TPatInfo* pat = sel.pat;
    const TPmtInfo* pmt = sel.pmt;
    // Stays -1 when the selection has no such PID, for instance a program without a PMT when the
    // PCR PID is asked for; the method then leaves without touching the edit. A real PID is never
    // negative.
    int stored = -1;
    if (program >= 0 && pmtPid && pat)
        stored = PsiGet16(pat->pid) & 0x1FFF;
    else if (program >= 0 && !pmtPid && pmt)
        stored = PsiGet16(pmt->pcr_pid) & 0x1FFF;
    else if (channel >= 0)
        stored = int(Get(ChannelParams[size_t(channel)], pmtPid ? rec::PmtPid : rec::PcrPid, 2));
    if (stored < 0)
        return;
    if (program >= 0) {
        // A program's PID goes through MoveOutputPid, which replaces the old value by way of
        // ReplacePid, and the change is noted only when a new value was really taken.
        if (MoveOutputPid(edit, stored, 0, pmtPid ? kCodeOutputPmt : kCodeOutputPcr, program))
            PsiChanged = true;
        return;
    }
    // A channel's own PID changes alone.
    const QString text = padded(edit);
    const auto value = pidIn(text);
    if (!value) {
        edit->SetText(hex4(stored));
        return TellKey(QStringLiteral("isinteger"));
    }
    // The same value typed again counts as a change of the channel too.
    const TChannelCodes& codes = kChannelCodes[channel];
    if (IsValueInUse(text, kKindPid, 0, pmtPid ? codes.pmt : codes.pcr, -1)) {
        edit->SetText(hex4(stored));
        return TellKey(QStringLiteral("ishave"));
    }
    const TTypedNote note(*this, channel);
    Set(ChannelParams[size_t(channel)], pmtPid ? rec::PmtPid : rec::PcrPid, 2, *value);
    edit->SetText(text);
    ChanelListChange(ChanelList->Selected());
    PsiChanged = true;
    ChannelChanged[size_t(channel)] = true;
}

void TEncoderForm::Edit7Exit() {
    plat::TTreeNode* node = TSTreeView->Selected();
    const int program = ProgramOfNode(node);
    if (!node || program < 0 || node->Level() != 3 || node->Text() == QLatin1String("PMT_Descriptors"))
        return;
    const TPmtInfo* pmt = size_t(program) < OutputPmtList.size() ? OutputPmtList[size_t(program)] : nullptr;
    TStreamInfo* stream = pmt ? nth(pmt->streams, node->Index()) : nullptr;
    if (!stream)
        return;
    const int stored = PsiGet16(stream->elementary_pid) & 0x1FFF;
    // An emptied edit gets its stored PID back without a message and keeps the focus. Other
    // unusable text is refused with a message in MoveOutputPid.
    if (Edit7->Text().trimmed().isEmpty()) {
        Edit7->SetText(hex4(stored));
        FocusAndSelect(Edit7);
        return;
    }
    if (MoveOutputPid(Edit7, stored, node->Index(), kCodeStream, program))
        PsiChanged = true;
}

bool TEncoderForm::MoveOutputPid(plat::TEdit* edit, int stored, int position, int code, int program) {
    const QString text = padded(edit);
    const auto value = pidIn(text);
    // The same PID typed again is no change. Only its spelling is tidied, so "100" becomes "0100",
    // and false keeps the caller from marking the tables as changed. The comparison is by number,
    // not by text.
    if (value && *value == stored) {
        edit->SetText(text);
        return false;
    }
    const auto refuse = [&](const char* key) {
        edit->SetText(hex4(stored));
        TellKey(QString::fromLatin1(key));
        return false;
    };
    if (!value)
        return refuse("isinteger");
    if (IsValueInUse(text, kKindPid, position, code, program))
        return refuse("ishave");
    // Reached only with a valid PID that differs from the old one and is free. Replacing it before
    // the check for use could merge two streams on one PID, and a later move could no longer tell
    // them apart.
    ReplacePid(hex4(stored), text);
    edit->SetText(text);
    return true;
}

void TEncoderForm::SdtComboChange(int n) {
    // Setting the boxes while a node is shown must not write back to the service.
    if (m_showingNode)
        return;
    const TSelectedOutput sel = SelectedOutput();
    const int channel = sel.channel;
    TServiceInfo* service = channel >= 0 ? ChannelService[size_t(channel)] : sel.service;
    if (!service)
        return;
    const int index = SdtCombo(n)->ItemIndex();
    switch (n) {
    case 14:
        service->eit_schedule_flag = index == 1 ? 1 : 0;
        break;
    case 15:
        service->eit_present_following_flag = index == 1 ? 1 : 0;
        break;
    case 16:
        // Undoes the shift made when showing: the list begins at status 1, so choosing "Running",
        // index 3, stores 4.
        service->running_status = uint8_t(index + 1);
        break;
    case 17:
        service->free_ca_mode = index == 1 ? 1 : 0;
        break;
    case 18: {
        SdtCombo(18)->setToolTip(SdtCombo(18)->Text());
        // Takes the two digits after "0x" from the chosen item: "0x19=advanced codec HD..." gives
        // "19", which is 25.
        const int type = SdtCombo(18)->Text().mid(2, 2).toInt(nullptr, 16);
        // The service type is the first payload byte of a service descriptor. A channel keeps that
        // descriptor at hand; for a program SetServiceType is given the service record.
        if (channel >= 0)
            ChannelServiceDescriptor[size_t(channel)]->payload[0] = uint8_t(type);
        else
            psi::SetServiceType(service, type);
        break;
    }
    default:
        break;
    }
}

void TEncoderForm::Edit55Change() {
    if (m_showingNode)
        return;
    const TSelectedOutput sel = SelectedOutput();
    const int channel = sel.channel;
    const QString name = Edit54->Text().trimmed(), provider = Edit55->Text().trimmed();
    QString key;
    if (channel >= 0) {
        TDescriptorInfo* d = ChannelServiceDescriptor[size_t(channel)];
        // The descriptor is set anew from type and names, so the present type, its first payload
        // byte, is passed back in and survives a change of name.
        key = psi::SetServiceDescriptor(d, d->payload[0], name, provider);
    } else if (sel.service) {
        key = psi::SetServiceNames(sel.service, name, provider);
    }
    // The setters report through a message key; an empty key means there is nothing to tell.
    if (!key.isEmpty())
        TellKey(key);
}

void TEncoderForm::Edit56Exit() {
    plat::TTreeNode* node = TSTreeView->Selected();
    const int program = ProgramOfNode(node);
    TDescriptorInfo* d = OutputDescriptorOf(node);
    // The selected node must be a CA descriptor. The three edits are then checked in turn, and
    // nothing is stored until all of them pass; the first bad one is reported and gets the focus.
    if (!d || d->descriptor_tag != 0x09)
        return;
    const auto refuse = [this](plat::TEdit* focus) {
        TellKey(QStringLiteral("isinteger"));
        FocusAndSelect(focus);
    };
    const QString system = padded(Edit56);
    if (!TGlobClass::IsHex(system) || system.size() != 4)
        return refuse(Edit56);
    Edit56->SetText(system);
    const QString pid = padded(Edit53);
    // Any PID of the 13-bit field: the CA PID has no range of its own.
    if (!pidIn(pid, 0x0000, 0x1FFF) || pid.size() != 4)
        return refuse(Edit53);
    // The check for use is skipped when the PID hasn't changed, so correcting only the system ID
    // or private data isn't refused because of a PID that was already there.
    const QString current = psi::CaDescriptorPidHex(d);
    if (current != pid && IsValueInUse(pid, kKindPid, 0, kCodeCaDescriptor, program)) {
        Edit53->SetText(current);
        TellKey(QStringLiteral("ishave"));
        FocusAndSelect(Edit53);
        return;
    }
    Edit53->SetText(pid);
    // Two digits make a byte, so an odd count gets a zero in front: "ABC" becomes "0ABC", the
    // bytes 0A and BC.
    QString data = Edit59->Text().trimmed().toUpper();
    if (data.size() % 2)
        data.prepend(QLatin1Char('0'));
    // The system ID and PID take 4 bytes of the payload and its length is a single byte, which
    // leaves 251 bytes: 502 digits pass, 504 don't.
    if (!TGlobClass::IsHex(data) || 4 + data.size() / 2 > 255)
        return refuse(Edit59);
    Edit59->SetText(data);
    // The old PID is replaced first, then the descriptor is written with all three values. A
    // descriptor from which no PID could be read has nothing to replace.
    if (!current.isEmpty())
        ReplacePid(current, pid);
    psi::SetCaDescriptorData(d, system, pid, data);
}

void TEncoderForm::Edit61Exit() {
    TDescriptorInfo* d = OutputDescriptorOf(TSTreeView->Selected());
    if (!d)
        return;
    bool stored = false;
    const QString key = psi::CommitDescriptorTag(Edit61, d, stored);
    if (!key.isEmpty())
        TellKey(key);
}

void TEncoderForm::Edit60Exit() {
    TDescriptorInfo* d = OutputDescriptorOf(TSTreeView->Selected());
    if (!d)
        return;
    QString text = Edit60->Text();
    const auto bytes = psi::DescriptorPayloadValue(text);
    if (!bytes)
        return TellKey(QStringLiteral("isinteger"));
    // Payload and length belong together: whoever walks the descriptor relies on the length to
    // know how many payload bytes count. Text that gives no bytes has already been refused,
    // leaving both as they were.
    std::memcpy(d->payload, bytes->constData(), size_t(bytes->size()));
    d->descriptor_length = uint8_t(bytes->size());
    Edit60->SetText(text);
}

void TEncoderForm::Edit58Exit() {
    plat::TTreeNode* node = TSTreeView->Selected();
    if (!node || !node->Parent() || node->Parent()->Text() != QLatin1String("CAT") || !node->Data())
        return;
    // A CAT node's data is the output record itself, so its EMM PID can be read directly. The
    // node's index names the record in the check for use, where the other PID edits give a
    // program.
    auto* record = static_cast<TCatInfo*>(node->Data());
    const int stored = PsiGet16(record->ca_pid) & 0x1FFF;
    MoveOutputPid(Edit58, stored, 0, kCodeEmm, node->Index());
}

void TEncoderForm::PIDADDClick() {
    const QString oldPid = padded(Edit14), newPid = padded(Edit27);
    // The padded forms are written back before any test, so the operator sees the very text that
    // is judged and stored. A refused edit is emptied and focused.
    Edit14->SetText(oldPid);
    Edit27->SetText(newPid);
    const auto refuse = [this](plat::TEdit* edit, const char* key) {
        edit->SetText(QString());
        TellKey(QString::fromLatin1(key));
        FocusAndSelect(edit);
    };
    if (!TGlobClass::IsHex(oldPid) || oldPid.size() != 4)
        return refuse(Edit14, "isinteger");
    if (!TGlobClass::IsHex(newPid) || newPid.size() != 4)
        return refuse(Edit27, "isinteger");
    // The lower bound is 0001 here and not 0020, so the low PIDs can be mapped too; PID 0, which
    // carries the PAT, is still excluded, and so is 1FFF.
    if (!pidIn(oldPid, 0x0001))
        return refuse(Edit14, "isinteger");
    if (!pidIn(newPid, 0x0001))
        return refuse(Edit27, "isinteger");
    // Only the new PID must be free. The old one names a PID that is expected to exist already.
    if (IsValueInUse(newPid, kKindPid, -1, kCodePidMap, -1))
        return refuse(Edit27, "ishave");
    plat::TListItem* item = ListView1->Items.Add();
    item->SetCaption(oldPid);
    item->SubItems.Add(newPid);
    // The list is the operator's from here on.
    ItemCopies.MarkTyped(0x09D5);
}

void TEncoderForm::PIDDELLClick() {
    plat::TListItem* row = ListView1->Selected();
    if (!row)
        return;
    ListView1->Items.Delete(ListView1->Items.IndexOf(row));
    ItemCopies.MarkTyped(0x09D5);
    // Selecting and focusing the first remaining row lets several rows be deleted one after
    // another.
    if (ListView1->Items.Count() > 0) {
        ListView1->SetSelected(ListView1->Items[0]);
        ListView1->setFocus();
    }
}

void TEncoderForm::TSTreeViewStateChange(plat::TTreeNode* node) {
    if (!node)
        return;
    plat::TTreeNode* parent = node->Parent();
    // The root has no box of its own, so a state set on it is taken off again.
    if (!parent) {
        node->SetStateIndex(plat::csNoBox);
        return;
    }
    auto& table = SectionSet->PrivateTable;
    const bool ticked = node->StateIndex() == plat::csChecked;
    const bool program = parent->Text() == QLatin1String("PMT");
    // The channel group is recognised by its caption in the window's language, so the node must
    // have been given the same text; "PMT" is the same in every language.
    const bool channel = parent->Text() == WindowTexts.text("ENChannel").trimmed();
    if (!program && !channel) {
        node->SetStateIndex(plat::csNoBox);
        SendProgramsToIpOutput();
        PsiChanged = true;
        return;
    }
    if (channel) {
        const int k = node->Index();
        if (k < kChannels) {
            const TTypedNote note(*this, k);
            ChannelParams[size_t(k)][rec::Carried] = ticked ? 1 : 0;
            // PrivateTable holds the ticks with the programs from index 1 on and the channels
            // straight after them. With three input programs, program 2 is at index 3 and channel
            // 0 at index 3 + 0 + 1 = 4. The bounds test skips a table that has no such slot.
            const size_t at = InputPatList.size() + size_t(k) + 1;
            if (at < table.size())
                table[at] = ticked ? 1 : 0;
        }
        ChanelListChange(ChanelList->Selected());
        TSTreeViewChange(node);
    } else {
        // The programs the operator chose replace what the device stores.
        m_imageSendable = true;
        const int i = node->Index();
        if (size_t(i + 1) < table.size())
            table[size_t(i + 1)] = ticked ? 1 : 0;
        // Clashes are looked for only when a program is ticked; taking one out of the output can't
        // cause any.
        if (ticked && !MakeProgramUnique(i)) {
            // Nothing is free to move a clashing value to: the tick is undone.
            node->SetStateIndex(plat::csUnchecked);
            if (size_t(i + 1) < table.size())
                table[size_t(i + 1)] = 0;
        }
        // The state is read again and not taken from `ticked`, because a failed MakeProgramUnique
        // has just unticked the node.
        const int image = node->StateIndex() == plat::csChecked ? kTickedImage : kUntickedImage;
        TSTreeViewChange(node);
        psi::SetNodeImageDeep(node, image);
    }
    SendProgramsToIpOutput();
    PsiChanged = true;
}

bool TEncoderForm::MakeProgramUnique(int i) {
    // Goes through the program number, the PMT, PCR, stream and ECM PIDs, and last the CAT, moving
    // whatever clashes. False means that no free value was left for one of them. A node without an
    // output PAT entry has nothing to compare and counts as unique.
    if (i < 0 || size_t(i) >= OutputPatList.size())
        return true;
    TPatInfo* pat = OutputPatList[size_t(i)];
    TPmtInfo* pmt = size_t(i) < OutputPmtList.size() ? OutputPmtList[size_t(i)] : nullptr;
    TServiceInfo* service = size_t(i) < OutputSdtList.size() ? OutputSdtList[size_t(i)] : nullptr;
    if (pat) {
        const QString number = hd::ToHex(PsiGet16(pat->program_number), 4);
        if (IsValueInUse(number, kKindProgram, 0, kCodeOutputProgram, i)) {
            // Asked with the same kind, position, code and index as the check above, so the value
            // offered is free for the same holder.
            const auto next = NextFreeValue(number, kKindProgram, 0, kCodeOutputProgram, i);
            if (!next) {
                TellKey(QStringLiteral("ProHave"));
                return false;
            }
            const uint16_t v = uint16_t(next->toUInt(nullptr, 16));
            PsiSet16(pat->program_number, v);
            if (pmt)
                PsiSet16(pmt->program_number, v);
            if (service)
                PsiSet16(service->service_id, v);
        }
    }
    // A PID moved off a clash moves for the one it was checked for (and
    // what carries the same input stream): whoever held it first keeps it.
    const auto moveFrom = [&](const QString& pid, int position, int code, int program, enc::TPidOwner owner) {
        const auto next = NextFreeValue(pid, kKindPid, position, code, program);
        if (!next) {
            TellKey(QStringLiteral("ishave"));
            return false;
        }
        // The view is fetched for each move, so it reflects the moves made before it. The owner is
        // a pair: {i, -1} stands for program i, {-1, c} for CAT record c.
        TValueView view = ValueView();
        enc::MovePidOffClash(view, owner, pid, *next);
        return true;
    };
    // True means the PID may stay or was moved; only the lack of a free one gives false.
    const auto movePid = [&](uint16_t value, int position, int code) {
        const QString pid = hd::ToHex(value, 4);
        return !IsValueInUse(pid, kKindPid, position, code, i) || moveFrom(pid, position, code, i, {i, -1});
    };
    if (pat && !movePid(PsiGet16(pat->pid) & 0x1FFF, 0, kCodeOutputPmt))
        return false;
    if (pmt) {
        if (!movePid(PsiGet16(pmt->pcr_pid) & 0x1FFF, 0, kCodeOutputPcr))
            return false;
        // The stream's position goes into the check, so that streams of one program are told apart
        // while each is tested in turn.
        int t = 0;
        for (TStreamInfo* s = pmt->streams; s; s = s->next, ++t)
            if (!movePid(PsiGet16(s->elementary_pid) & 0x1FFF, t, kCodeStream))
                return false;
        // The ECM PIDs of its CA descriptors; the program's own descriptors
        // may share one.
        QStringList ecmPids;
        // The PIDs are collected as texts before any is moved, because a move changes the
        // descriptors being walked. Each PID is listed once: two streams sharing an ECM PID cause
        // one move, not two.
        const auto collect = [&ecmPids](const TDescriptorInfo* d) {
            for (; d; d = d->next)
                if (const QString pid = psi::CaDescriptorPidHex(d); !pid.isEmpty() && !ecmPids.contains(pid))
                    ecmPids << pid;
        };
        collect(pmt->descriptors);
        for (const TStreamInfo* s = pmt->streams; s; s = s->next)
            collect(s->descriptors);
        for (const QString& pid : ecmPids)
            if (enc::IsValueInUse(ValueView(), pid, kKindPid, 0, kCodeCaDescriptor, i, false) &&
                !moveFrom(pid, 0, kCodeCaDescriptor, i, {i, -1}))
                return false;
    }
    // The CAT goes out with every upload: an EMM PID that clashes moves on
    // its own record.
    std::vector<TCatInfo*> cat = ValueView().cat;
    for (int c = 0; c < int(cat.size()); ++c) {
        if (!cat[size_t(c)])
            continue;
        const QString pid = hd::ToHex(PsiGet16(cat[size_t(c)]->ca_pid) & 0x1FFF, 4);
        // Here the index is the CAT record's own, not the program's, in the check and in the
        // search for a free value.
        if (IsValueInUse(pid, kKindPid, 0, kCodeEmm, c) && !moveFrom(pid, 0, kCodeEmm, c, {-1, c}))
            return false;
    }
    return true;
}

// ---- the key filters of the tree's pages ----

void TEncoderForm::Edit47KeyPress(QChar& key) {
    // Enter commits the number and is swallowed; other keys pass through the decimal filter, as
    // this is the one field of these pages typed in decimal.
    if (key == QChar(u'\r')) {
        key = QChar();
        Edit47Exit();
        return;
    }
    DecimalKeys(key);
}

void TEncoderForm::Edit48KeyPress(QChar& key) {
    hexKeysEnterDropped(key, &TEncoderForm::Edit48Exit);
}

void TEncoderForm::Edit49KeyPress(QChar& key) {
    hexKeysEnterDropped(key, &TEncoderForm::Edit49Exit);
}

void TEncoderForm::Edit7KeyPress(QChar& key) {
    hexKeysEnterKept(key, &TEncoderForm::Edit7Exit);
}

void TEncoderForm::Edit58KeyPress(QChar& key) {
    hexKeysEnterKept(key, &TEncoderForm::Edit58Exit);
}

void TEncoderForm::Edit56KeyPress(QChar& key) {
    hexOnlyKeys(key, [this] { Edit56Exit(); });
}

void TEncoderForm::Edit61KeyPress(QChar& key) {
    hexOnlyKeys(key, [this] { Edit61Exit(); });
}

void TEncoderForm::Edit60KeyPress(QChar& key) {
    hexOnlyKeys(key, [this] { Edit60Exit(); });
}

void TEncoderForm::hexKeysEnterDropped(QChar& key, void (TEncoderForm::*exit)()) {
    // Enter is cleared before the handler runs, so nothing further sees the key.
    if (key == QChar(u'\r')) {
        key = QChar();
        (this->*exit)();
        return;
    }
    HexKeys(key);
}

void TEncoderForm::hexKeysEnterKept(QChar& key, void (TEncoderForm::*exit)()) {
    // Unlike hexKeysEnterDropped, this leaves Enter in `key` after running the handler, so the
    // edit still receives it. The early return keeps it from the hex filter.
    if (key == QChar(u'\r')) {
        (this->*exit)();
        return;
    }
    HexKeys(key);
}
