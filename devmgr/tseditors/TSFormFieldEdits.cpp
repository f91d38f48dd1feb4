// The transport-stream editor's editing panel: key filters, and what each
// field writes back into the records of an output channel when the user
// leaves it or presses Enter. A refused value is reported once and the field
// shows the stored value again; the records stay as they were.
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/DescriptorCommits.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/ChannelRenames.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include "common/HexText.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace tsindex;

namespace {

// A 16-bit id as typed: hex digits, at most FFFF; an empty field is 0000.
std::optional<uint16_t> hexId(const QString& text) {
    // Blank text is settled before parsing, so callers get nullopt only for text that ParseHex
    // refuses. They then report it and show the stored ids again.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return uint16_t(0);
    const auto v = hd::ParseHex(t, 4);
    return v ? std::optional<uint16_t>(uint16_t(*v)) : std::nullopt;
}

// toUInt gives 0 for text it cannot read and the cast keeps only the low 16 bits, so a failure
// looks like a real 0000. Typed ids go through hexId instead, which can refuse them.
uint16_t hexValue(const QString& text) {
    return uint16_t(text.toUInt(nullptr, 16));
}

bool isNit(TTableKind kind) {
    return kind == TTableKind::NitActual || kind == TTableKind::NitOther;
}

bool isSdt(TTableKind kind) {
    return kind == TTableKind::SdtActual || kind == TTableKind::SdtOther;
}

// A CA descriptor's private data fits 251 bytes beside its system id and PID.
constexpr int kCaPrivateDataMax = 251;

// Where a program number or PID field commits: a node of level 3 or more of
// an output.
struct TFieldTarget {
    // The nodes from the root down to the edited one: path[1] is the channel, path[2] the table,
    // path[3] the section. The level is therefore the size less one.
    NodeLists path;
    int level = 0;
    int channel = -1;
    TTableKind kind = TTableKind::None;
};

} // namespace

void TTSForm::showStoredValue(plat::TEdit* edit, const QString& stored) {
    edit->SetText(stored);
    // Selected so the user can type again; the focus stays where the user
    // took it.
    if (edit->isEnabled() && edit->isVisible())
        edit->SelectAll();
}

// Gives nullopt without a node, above level 3 and on input channels, so the commits built on it
// change outputs only. The level is tested before path[2] is read, because a shorter path may not
// have that element.
static std::optional<TFieldTarget> fieldTarget(const TTSForm& form, plat::TTreeNode* node) {
    if (!node)
        return std::nullopt;
    TFieldTarget t;
    t.path = form.NodePath(node);
    t.level = int(t.path.size()) - 1;
    t.channel = form.ChannelIndexOf(t.path.size() > 1 ? t.path[1] : nullptr);
    if (t.level < 3 || !form.IsOutputChannel(t.channel))
        return std::nullopt;
    t.kind = form.TableKindOf(t.path[2]->Text());
    return t;
}

// ---- key filters and events ----

void TTSForm::hookFieldEdits() {
    // Decimal fields: Enter runs the field's own commit.
    Edit2->OnExit = [this] { Edit2Exit(); };
    // The field is passed along because one commit serves all three, and commitProgramNumberField
    // accepts each of them only on its own table and level.
    for (plat::TEdit* e : {Edit4, Edit1, Edit14})
        e->OnExit = [this, e] { Int_Exit(e); };
    for (plat::TEdit* e : {Edit2, Edit4, Edit1, Edit14})
        e->OnKeyPress = [this, e](QChar& key) { Int_KeyPress(e, key); };
    // Hex fields.
    for (plat::TEdit* e : {Edit12, Edit16, Edit5, Edit58, Edit6})
        e->OnExit = [this, e] { Hex_Exit(e); };
    // Edit31 with Edit44, and Edit32 with Edit33, share a commit that reads both fields: leaving
    // either one checks and stores the two together.
    const std::pair<plat::TEdit*, void (TTSForm::*)()> hexCommits[] = {
        {Edit8, &TTSForm::Edit8Exit},   {Edit11, &TTSForm::Edit8Exit},  {Edit50, &TTSForm::Edit50Exit},
        {Edit19, &TTSForm::Edit19Exit}, {Edit13, &TTSForm::Edit13Exit}, {Edit3, &TTSForm::Edit3Exit},
        {Edit31, &TTSForm::Edit44Exit}, {Edit44, &TTSForm::Edit44Exit}, {Edit32, &TTSForm::Edit32Exit},
        {Edit33, &TTSForm::Edit32Exit},
    };
    // The init-capture is needed because C++17 does not let a lambda capture a structured binding
    // by name. The copied member pointer also outlives the local table.
    for (const auto& [edit, commit] : hexCommits)
        edit->OnExit = [this, commit = commit] { (this->*commit)(); };
    for (plat::TEdit* e : {Edit12, Edit16, Edit5, Edit8, Edit11, Edit58, Edit50, Edit19, Edit6, Edit13, Edit3, Edit31,
                           Edit44, Edit32, Edit33})
        e->OnKeyPress = [this, e](QChar& key) { Hex_KeyPress(e, key); };
    // Delivery systems: Enter, leaving a number or changing a choice commits the page.
    for (plat::TEdit* e : {Edit34, Edit35}) {
        e->OnKeyPress = [this](QChar& key) { Edit34KeyPress(key); };
        e->OnExit = [this] { Edit34Exit(); };
    }
    for (plat::TEdit* e : {Edit36, Edit37, Edit41}) {
        e->OnKeyPress = [this](QChar& key) { Edit36KeyPress(key); };
        e->OnExit = [this] { Edit36Exit(); };
    }
    Edit42->OnKeyPress = [this](QChar& key) { Edit42KeyPress(key); };
    Edit42->OnExit = [this] { Edit42Exit(); };
    for (plat::TComboBox* c : {ComboBox3, ComboBox4, ComboBox5})
        c->OnChange = [this] { Edit34Exit(); };
    for (plat::TComboBox* c : {ComboBox6, ComboBox7, ComboBox8, ComboBox19})
        c->OnChange = [this] { Edit36Exit(); };
    for (plat::TComboBox* c :
         {ComboBox20, ComboBox21, ComboBox22, ComboBox23, ComboBox24, ComboBox25, ComboBox26, ComboBox27})
        c->OnChange = [this] { Edit42Exit(); };
    // The list pages' fields take digits; Enter does nothing there.
    Edit43->OnKeyPress = [this](QChar& key) { Edit43KeyPress(key); };
    for (plat::TEdit* e : {Edit28, Edit52})
        e->OnKeyPress = [this](QChar& key) { Edit28KeyPress(key); };

    // From here on the text fields and most of the choices store on every change, not on leaving.
    // Text set by the program raises the same event, so these handlers depend on m_filling to tell
    // it from the user's typing.
    Edit22->OnChange = [this] { Edit22Change(); };
    for (plat::TComboBox* c : {ComboBox14, ComboBox15, ComboBox16, ComboBox17})
        c->OnChange = [this] { PROG_INFOChange(); };
    ComboBox18->OnChange = [this] { Program_Nname_Pdes(); };
    Edit54->OnChange = [this] { Program_Nname_Pdes(); };
    Edit55->OnChange = [this] { Program_Nname_Pdes(); };
    ComboBox28->OnChange = [this] { ComboBox28Change(); };
    ServiceList->OnChange = [this](plat::TTreeNode*) { psi::ShowServiceListSelection(*service_list_descriptor); };
    Button4->OnClick = [this] { Button4Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    Button13->OnClick = [this] { Button13Click(); };
    Button14->OnClick = [this] { Button14Click(); };
}

void TTSForm::Int_KeyPress(plat::TEdit* sender, QChar& key) {
    psi::EnterRunsExit(sender, key, psi::TKeyFilter::Digits);
}

void TTSForm::Hex_KeyPress(plat::TEdit* sender, QChar& key) {
    psi::EnterRunsExit(sender, key, psi::TKeyFilter::Hex);
}

// Edit34 is passed even when the key was pressed in Edit35. Both fields have the same exit
// handler, which commits the whole page, so it makes no difference which of them runs it.
// Edit36KeyPress does the same for its three fields.
void TTSForm::Edit34KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit34, key, psi::TKeyFilter::DigitsDot);
}

void TTSForm::Edit36KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit36, key, psi::TKeyFilter::DigitsDot);
}

void TTSForm::Edit42KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit42, key, psi::TKeyFilter::DigitsDot);
}

void TTSForm::Edit43KeyPress(QChar& key) {
    // Enter is dropped with every other key but digits and backspace.
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits))
        key = QChar();
}

void TTSForm::Edit28KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits))
        key = QChar();
}

// ---- checks ----

std::optional<qint64> TTSForm::typedInteger(const QString& text) const {
    // In layouts with this setting IntegerValue judges the text. In the others only decimal text
    // is a number, so "0x10" gives nullopt there.
    if (Layout.ProgramNumberTakesHexForm)
        return TGlobClass::IntegerValue(text);
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Both bounds are allowed. The refusal is reported here, so a caller only has to put the stored
// value back and must not show a second message.
bool TTSForm::CheckIntRange(const QString& text, qint64 min, qint64 max) {
    const std::optional<qint64> v = typedInteger(text);
    if (v && *v >= min && *v <= max)
        return true;
    ShowMessage("isint");
    return false;
}

// ---- program numbers ----

void TTSForm::Int_Exit(plat::TEdit* edit) {
    // The target is the node selected at the moment the field is left, not one remembered from
    // when the field was filled. Without a selection nothing is stored.
    if (plat::TTreeNode* node = TSTreeView->Selected())
        CommitProgramNumber(node, edit->Text(), edit);
}

// Supplies this editor's own lookups and leaves the order of checks to commitProgramNumberField.
// The current step returns the number as text and also fills tsId, which the replace step gets
// back later.
void TTSForm::CommitProgramNumber(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    TFieldSteps steps;
    steps.current = [this](const NodeLists& path, QString& tsId) {
        QString number;
        ProgramNumberOfNode(path, number, tsId);
        return number;
    };
    steps.taken = [this](const NodeLists& path, const QString&, const QString& number) {
        return IsProgramNumberUsed(path, number);
    };
    steps.replace = [this](const NodeLists& path, const QString& old, int channel, const QString& tsId,
                           const QString& newHex) { RenumberProgram(path, old, channel, tsId, newHex); };
    // The stored number typed again ("01") ends there, the field as typed.
    steps.keepsTypedWhenSame = true;
    commitProgramNumberField(node, text, edit, steps);
}

void TTSForm::commitProgramNumberField(plat::TTreeNode* node, const QString& text, plat::TEdit* edit,
                                       const TFieldSteps& steps) {
    // While m_filling is set the program is writing the fields itself, so there is nothing from
    // the user to commit.
    const auto t = m_filling ? std::nullopt : fieldTarget(*this, node);
    if (!t)
        return;
    // Each field belongs to one place in the tree: Edit4 to a program of a PAT, Edit14 to a PMT,
    // Edit1 to a service of an SDT. If a node of another sort is selected, the commit ends without
    // a message or a change.
    const bool fits = (edit == Edit4 && t->kind == TTableKind::Pat && t->level == 4) ||
                      (edit == Edit14 && t->kind == TTableKind::Pmt && t->level == 3) ||
                      (edit == Edit1 && isSdt(t->kind) && t->level == 4);
    const NodeLists& path = t->path;
    const int ch = t->channel;
    QString tsId;
    const QString old = steps.current(path, tsId);
    if (!fits || old.isEmpty())
        return;
    auto restore = [&] { showStoredValue(edit, old); };
    // Number 0 lies outside the range below because a PAT uses it for the network PID and not for
    // a program.
    const QString typed = text.trimmed();
    if (!CheckIntRange(typed, 1, 65535)) {
        restore();
        return;
    }
    // The way through an integer drops leading zeros, so "007" becomes "7" and can be compared
    // with the stored text. The fallback of 0 is not reached, since the range check has just
    // parsed the same text.
    const QString number = QString::number(typedInteger(typed).value_or(0));
    if (number == old) {
        if (!steps.keepsTypedWhenSame)
            edit->SetText(number);
        return;
    }
    // This comes after the test for an unchanged number; otherwise a program could be refused
    // because of its own number.
    if (steps.taken(path, old, number)) {
        ShowMessage("ProHave");
        restore();
        return;
    }
    edit->SetText(number);
    // The old number goes on as decimal text, the new one as four hex digits: 258 is passed as
    // 0102.
    steps.replace(path, old, ch, tsId, hex4(number.toUInt()));
}

namespace {
// PAT, PMT and actual SDT share one scope, so a program number is looked up and changed across
// them together. The SDT of other streams has its own scope. CAT and NIT nodes carry no program
// number and give nullopt.
std::optional<tsedit::TNumberScope> numberScope(TTableKind kind) {
    switch (kind) {
    case TTableKind::Pat:
    case TTableKind::Pmt:
    case TTableKind::SdtActual:
        return tsedit::TNumberScope::Actual;
    case TTableKind::SdtOther:
        return tsedit::TNumberScope::Other;
    default:
        return std::nullopt;
    }
}
} // namespace

bool TTSForm::IsProgramNumberUsed(const NodeLists& path, const QString& number) const {
    if (path.size() < 3)
        return false;
    const auto scope = numberScope(TableKindOf(path[2]->Text()));
    bool ok = false;
    const uint n = number.toUInt(&ok);
    // The order of the tests matters: scope is dereferenced only after it is known to hold a
    // value. A table without program numbers, or text that is not a number up to 65535, counts as
    // not used.
    return scope && ok && n <= 0xFFFF && tsedit::IsProgramNumberUsed(*this, channelOfPath(path), *scope, uint16_t(n));
}

void TTSForm::RenumberProgram(const NodeLists& path, const QString& oldNumber, int channel, const QString& tsId,
                              const QString& newNumberHex) {
    if (path.size() < 3)
        return;
    const auto scope = numberScope(TableKindOf(path[2]->Text()));
    if (!scope)
        return;
    // The arguments come in different bases: oldNumber is decimal text, tsId and newNumberHex are
    // hex. An old "16" and a new "0010" both mean sixteen, so exchanging the two conversions would
    // change the wrong program.
    tsedit::RenumberProgram(*this, channel, *scope, uint16_t(oldNumber.toUInt()), hexValue(tsId),
                            hexValue(newNumberHex));
    // The tree texts are rebuilt after the records have changed, because they are made from them.
    RefreshChannelTexts(channel);
}

// ---- PIDs ----

void TTSForm::Hex_Exit(plat::TEdit* edit) {
    if (plat::TTreeNode* node = TSTreeView->Selected())
        CommitPid(node, edit->Text(), edit);
}

// Supplies the PID lookups for commitPidField. A PID needs no TS id, so that parameter stays
// unnamed here, and listChanged is the step that brings an output's PID list up to date after a
// rename.
void TTSForm::CommitPid(plat::TTreeNode* node, const QString& text, plat::TEdit* edit) {
    TFieldSteps steps;
    steps.current = [this](const NodeLists& path, QString&) { return PidOfNode(path); };
    steps.taken = [this](const NodeLists& path, const QString&, const QString& pid) { return IsPidUsed(path, pid); };
    steps.replace = [this](const NodeLists&, const QString& old, int channel, const QString&, const QString& pid) {
        RenamePid(old, pid, channel);
    };
    steps.listChanged = [this](int output) {
        RemovePidListNode(output);
        ShowPidList(output);
    };
    commitPidField(node, text, edit, steps);
}

void TTSForm::commitPidField(plat::TTreeNode* node, const QString& text, plat::TEdit* edit,
                             const TFieldSteps& steps) {
    const auto t = m_filling ? std::nullopt : fieldTarget(*this, node);
    if (!t)
        return;
    const TTableKind kind = t->kind;
    const int level = t->level;
    // Level 4 of a PMT holds both program descriptors and streams, so the active page decides
    // whether the node takes a CA PID from Edit5 or a stream PID from Edit6. Edit5 is also
    // accepted below level 4, where the descriptors of a stream are.
    const bool fits = (edit == Edit12 && kind == TTableKind::Pat && level == 4) ||
                      (edit == Edit16 && kind == TTableKind::Pmt && level == 3) ||
                      (edit == Edit5 && kind == TTableKind::Pmt && level >= 4 && m_activePage == CA_Descriptor) ||
                      (edit == Edit6 && kind == TTableKind::Pmt && level == 4 && m_activePage == Stream_ID) ||
                      (edit == Edit58 && kind == TTableKind::Cat && level == 4);
    const NodeLists& path = t->path;
    const int ch = t->channel;
    QString none;
    const QString old = steps.current(path, none);
    if (!fits || old.isEmpty())
        return;
    auto restore = [&] { showStoredValue(edit, old); };
    // Upper case now and zero padding later give the form the stored PIDs are compared in: "1ab"
    // ends as "01AB". The range leaves out 0000 to 001F, which are kept for fixed tables, and
    // 1FFF, the null PID.
    const QString typed = text.trimmed().toUpper();
    // The range first: a stored PID outside it (1FFF, 0010) left as it
    // stands is refused too.
    if (!CheckHexRange(typed, "0020", "1FFE", true)) {
        restore();
        return;
    }
    // "20" is 0020: the same PID typed without its zeros changes nothing.
    const QString pid = TGlobClass::ZeroPadHex(typed, 4, false).toUpper();
    if (pid == old) {
        if (!steps.keepsTypedWhenSame)
            edit->SetText(pid);
        return;
    }
    // The PID is looked for before anything is written, so a refused one leaves the field as the
    // only thing to put back.
    if (steps.taken(path, old, pid)) {
        ShowMessage("ishave");
        restore();
        return;
    }
    edit->SetText(pid);
    // The step gets the old PID and not one record. RenamePid applies it to each output that
    // shares the PID space, so the change reaches beyond the edited node.
    steps.replace(path, old, ch, none, pid);
    // The null PID stays: nothing shows a PID the records do not hold.
    if (steps.current(path, none) != pid)
        return;
    // Only the part after the first 15 characters is rewritten. Code that builds the text of a CAT
    // node must keep its leading part at that length, or this line cuts it wrongly.
    if (kind == TTableKind::Cat)
        node->SetText(node->Text().left(15) + " EMM_PID:" + pid);
    // Outputs that share the PID space were renamed too, so the list of each one has to be
    // rebuilt, not just that of the edited channel.
    for (int output : PidSpaceOf(ch))
        steps.listChanged(output);
}

QString TTSForm::PidOfNode(const NodeLists& path) const {
    // Finds the record from the node's position: the indexes at levels 3, 4 and 5 pick section,
    // entry and descriptor. The tree must therefore keep the order of the record lists. An empty
    // result means the node has no PID, and commitPidField then stops without a message.
    const int level = int(path.size()) - 1;
    const int ch = channelOfPath(path);
    if (level < 3 || ch < 0 || ch >= ChannelCount() || ch >= int(PmtLists.size()))
        return {};
    const int section = path[3]->Index();
    switch (TableKindOf(path[2]->Text())) {
    case TTableKind::Pat:
        if (level == 4)
            if (const TPatInfo* entry = nthProgram(presentElement(PatLists[ch], section), path[4]->Index()))
                return hex4(entry->pid);
        return {};
    case TTableKind::Cat:
        if (level == 4)
            if (const TCatInfo* record = nth(presentElement(CatLists[ch], section), path[4]->Index()))
                return hex4(record->ca_pid);
        return {};
    case TTableKind::Pmt: {
        const TPmtInfo* pmt = presentElement(PmtLists[ch], section);
        if (!pmt)
            return {};
        // The PMT node itself stands for the PCR PID; the PID that carries the PMT is read from
        // the PAT entry above.
        if (level == 3)
            return hex4(pmt->pcr_pid);
        // The children of a PMT node are its program descriptors first and its streams after them.
        // With 2 descriptors, child 1 is the second descriptor and child 3 is stream 3 - 2 = 1,
        // the second stream.
        const int descriptors = countOf(pmt->descriptors);
        const int child = path[4]->Index();
        if (level == 4 && child < descriptors)
            return psi::CaDescriptorPidHex(nth(pmt->descriptors, child));
        const TStreamInfo* stream = nth(pmt->streams, child - descriptors);
        if (!stream)
            return {};
        if (level == 4)
            return hex4(stream->elementary_pid);
        if (level == 5)
            return psi::CaDescriptorPidHex(nth(stream->descriptors, path[5]->Index()));
        return {};
    }
    default:
        return {};
    }
}

bool TTSForm::IsPidUsed(const NodeLists& path, const QString& pid) const {
    // Searches the channel's tree first, then the PIDs passed by the user, then the other outputs
    // of the PID space, and last, with ScrambleSelect on, the PIDs used for scrambling. A channel
    // without a node gives false.
    const int ch = channelOfPath(path);
    plat::TTreeNode* channelNode = ChannelNode(ch);
    if (!channelNode || path.empty())
        return false;
    // Only this one node is passed over. The same PID on another node, a PCR PID included, makes
    // it count as used.
    const plat::TTreeNode* edited = path.back();
    // Every node of level 3 or more below the channel but the edited one.
    std::vector<plat::TTreeNode*> pending{channelNode};
    while (!pending.empty()) {
        plat::TTreeNode* n = pending.back();
        pending.pop_back();
        for (int i = 0; i < n->Count(); ++i)
            pending.push_back(n->Item(i));
        // The comparison is between texts, so pid must have the four upper case digits that
        // PidOfNode returns. Nodes without a PID return an empty text and cannot match.
        if (n != edited && n->Level() >= 3 && PidOfNode(NodePath(n)) == pid)
            return true;
    }
    const uint16_t value = hexValue(pid);
    if (tsedit::IsUserPassedPid(*this, ch, value))
        return true;
    // The other output of a pair sends from the same PID space.
    for (int other : PidSpaceOf(ch))
        if (other != ch &&
            (Transfer.IsPidUsedInChannel(other, value) || tsedit::IsUserPassedPid(*this, other, value)))
            return true;
    if (!ScrambleSelect)
        return false;
    // The EMM PIDs of the four CA sets and the ECM PIDs of the associations are compared by value,
    // apart from the tree walk above.
    for (int set = 0; set < 4; ++set)
        if (CaSetEmmPid(set) == value)
            return true;
    return std::any_of(CaAssociations.begin(), CaAssociations.end(),
                       [value](const TCaAssociation& a) { return AssociationEcmPid(a) == value; });
}

void TTSForm::RenamePid(const QString& oldPid, const QString& newPid, int channel) {
    // Both texts are parsed before the first output is touched, so a bad one changes nothing at
    // all. 1FFF is the largest value the 13 bits of a PID can hold.
    const auto from = hd::ParseHex(oldPid, 4);
    const auto to = hd::ParseHex(newPid, 4);
    if (!from || !to || *to > 0x1FFF)
        return;
    // Both outputs of a pair, the first of the pair first.
    std::vector<int> outputs = PidSpaceOf(channel);
    std::sort(outputs.begin(), outputs.end());
    for (int output : outputs)
        tsedit::RenamePid(*this, output, uint16_t(*from), uint16_t(*to));
}

// ---- ids ----

void TTSForm::Edit13Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    // The tests run from left to right: selectedOutputPath fills path, ch and level, so the level
    // and the table can only be looked at after it has succeeded.
    if (m_filling || m_activePage != Transport_Stream_ID || !selectedOutputPath(path, ch, level) || level != 3 ||
        TableKindOf(path[2]->Text()) != TTableKind::Pat)
        return;
    // The index of the node is turned into a position in PatLists, and it is this position that
    // also selects the entry in PatTsIds. The two lists must stay in step.
    const int at = presentIndex(PatLists[ch], path[3]->Index());
    if (at < 0)
        return;
    auto& tsIds = PatTsIds[ch];
    const auto id = hexId(Edit13->Text());
    if (!id) {
        ShowMessage("isinteger");
        Edit13->SetText(at < int(tsIds.size()) ? hex4(tsIds[at]) : QString());
        return;
    }
    Edit13->SetText(hex4(*id));
    // PatTsIds may be shorter than the list of sections and grows on demand. With one id stored
    // and at = 2 it gets three entries, the one in between being 0.
    if (at >= int(tsIds.size()))
        tsIds.resize(at + 1, 0);
    tsIds[at] = *id;
    RefreshChannelTexts(ch);
}

void TTSForm::Edit19Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != NITTab || !selectedOutputPath(path, ch, level) || level != 3)
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    // Other tables give a null pointer here and end the commit, so the node text and the SDT
    // records below are changed only for a NIT.
    TNitInfo* nit = isNit(kind) ? nitOfPath(path, ch) : nullptr;
    if (!nit)
        return;
    const auto id = hexId(Edit19->Text());
    if (!id) {
        ShowMessage("isinteger");
        Edit19->SetText(hex4(nit->network_id));
        return;
    }
    const QString text = hex4(*id);
    Edit19->SetText(text);
    PsiSet16(nit->network_id, *id);
    path[3]->SetText("NIT:NetWork_ID:" + text);
    // The actual NIT names the network this output belongs to, so its id is copied into the
    // original network id of each actual SDT section. Editing the NIT of another network leaves
    // the SDTs alone.
    if (kind == TTableKind::NitActual)
        for (TSdtInfo* sdt : SdtActual[ch])
            if (sdt)
                PsiSet16(sdt->original_network_id, *id);
}

void TTSForm::Edit32Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != TS_ID_Tab || !selectedOutputPath(path, ch, level) || level < 3)
        return;
    // The page serves two sorts of record: a transport stream entry of a NIT and a section of an
    // SDT. After the check below exactly one of entry and sdt is set, which the later choices
    // between them rely on.
    const TTableKind kind = TableKindOf(path[2]->Text());
    TTsInfo* entry = nullptr;
    TSdtInfo* sdt = nullptr;
    // The second child of a NIT node holds its transport streams; the first holds the descriptors
    // of the network, which have no ids to edit.
    if (isNit(kind) && level == 5 && path[4]->Index() == 1) {
        if (TNitInfo* nit = nitOfPath(path, ch))
            entry = nth(nit->transport_streams, path[5]->Index());
    } else if (isSdt(kind) && level == 3) {
        sdt = presentElement((kind == TTableKind::SdtActual ? SdtActual : SdtOther)[ch], path[3]->Index());
    }
    if (!entry && !sdt)
        return;
    // Both ids are parsed before either is stored. One bad field refuses the pair, and the page
    // then shows both stored values again.
    const auto tsId = hexId(Edit32->Text());
    const auto networkId = hexId(Edit33->Text());
    if (!tsId || !networkId) {
        ShowMessage("isinteger");
        TS_ID_Tab->Show(PsiGet16(entry ? entry->transport_stream_id : sdt->transport_stream_id),
                        PsiGet16(entry ? entry->original_network_id : sdt->original_network_id));
        return;
    }
    const QString tsText = hex4(*tsId);
    const QString networkText = hex4(*networkId);
    Edit32->SetText(tsText);
    Edit33->SetText(networkText);
    if (entry) {
        PsiSet16(entry->transport_stream_id, *tsId);
        PsiSet16(entry->original_network_id, *networkId);
        path[5]->SetText("Transport_Stream_ID:" + tsText);
    } else if (kind == TTableKind::SdtActual) {
        // One output carries one TS id and one network id.
        tsedit::SetChannelTsId(*this, ch, *tsId, *networkId);
        // The NIT nodes of this output show the network id in their own text, so they are
        // rewritten to match the id just set.
        if (plat::TTreeNode* nitNode = TableNode(ch, TTableKind::NitActual, false))
            for (int i = 0; i < nitNode->Count(); ++i)
                nitNode->Item(i)->SetText("NIT:NetWork_ID:" + networkText);
        RefreshChannelTexts(ch);
    } else {
        // The comparison has to come before the store below, which overwrites the old id. When
        // only the network id has changed, the node keeps its text.
        if (PsiGet16(sdt->transport_stream_id) != *tsId)
            path[3]->SetText("SDT:Transport_Stream_ID:" + tsText);
        PsiSet16(sdt->transport_stream_id, *tsId);
        PsiSet16(sdt->original_network_id, *networkId);
    }
}

// ---- descriptors ----

TDescriptorInfo* TTSForm::descriptorOfPath(const NodeLists& path, int channel) const {
    // Finds the descriptor by the node's position, as PidOfNode does for PIDs. The result points
    // into the stored tables, so whatever a caller writes through it changes the output's records
    // directly. Null means that the node is no descriptor.
    const int level = int(path.size()) - 1;
    if (level < 4 || channel < 0 || channel >= int(PmtLists.size()))
        return nullptr;
    const TTableKind kind = TableKindOf(path[2]->Text());
    const int section = path[3]->Index();
    if (isNit(kind)) {
        TNitInfo* nit = nitOfPath(path, channel);
        if (!nit || level < 5)
            return nullptr;
        // Descriptors of the network are at level 5 below the first child. Those of a transport
        // stream are one step deeper, at level 6 below the second child, because the stream's own
        // node lies between.
        if (level == 5 && path[4]->Index() == 0)
            return nth(nit->descriptors, path[5]->Index());
        if (level == 6 && path[4]->Index() == 1)
            if (TTsInfo* entry = nth(nit->transport_streams, path[5]->Index()))
                return nth(entry->descriptors, path[6]->Index());
        return nullptr;
    }
    if (isSdt(kind)) {
        TSdtInfo* sdt = presentElement((kind == TTableKind::SdtActual ? SdtActual : SdtOther)[channel], section);
        TServiceInfo* service = sdt && level == 5 ? nth(sdt->services, path[4]->Index()) : nullptr;
        return service ? nth(service->descriptors, path[5]->Index()) : nullptr;
    }
    if (kind == TTableKind::Pmt) {
        TPmtInfo* pmt = presentElement(PmtLists[channel], section);
        if (!pmt)
            return nullptr;
        // The same order of children as in PidOfNode: descriptors first, then streams, whose own
        // descriptors are at level 5.
        const int descriptors = countOf(pmt->descriptors);
        const int child = path[4]->Index();
        if (level == 4)
            return child < descriptors ? nth(pmt->descriptors, child) : nullptr;
        TStreamInfo* stream = nth(pmt->streams, child - descriptors);
        return stream && level == 5 ? nth(stream->descriptors, path[5]->Index()) : nullptr;
    }
    return nullptr;
}

// Gives the selected descriptor only if it has the level and tag the calling page is made for, so
// a page cannot write its layout into a descriptor of another type. It is also null while fields
// are being filled, which stops the callers' commits.
TDescriptorInfo* TTSForm::selectedDescriptor(int level, uint8_t tag) const {
    NodeLists path;
    int ch = -1, at = 0;
    if (m_filling || !selectedOutputPath(path, ch, at) || at != level)
        return nullptr;
    TDescriptorInfo* d = descriptorOfPath(path, ch);
    return d && d->descriptor_tag == tag ? d : nullptr;
}

void TTSForm::descriptorHexOf(const NodeLists& path, QString& tag, QString& payload) const {
    const TDescriptorInfo* d = descriptorOfPath(path, channelOfPath(path));
    tag = d ? hex2(d->descriptor_tag) : QString();
    payload = psi::DescriptorToHex(d);
}

bool TTSForm::SetDescriptorHex(TDescriptorInfo* descriptor, const QString& tag, const QString& payload) {
    QString text = payload;
    const auto t = psi::DescriptorTagValue(tag);
    const auto bytes = psi::DescriptorPayloadValue(text);
    // All checks come before the first write, so a refusal leaves tag, length and payload as they
    // were. A descriptor without a payload block is refused too, since the bytes are copied into
    // the existing block.
    if (!descriptor || !descriptor->payload || !t || !bytes)
        return false;
    descriptor->descriptor_tag = *t;
    std::memcpy(descriptor->payload, bytes->constData(), size_t(bytes->size()));
    // Payloads longer than 255 bytes were refused above, so the cast does not shorten the count.
    descriptor->descriptor_length = uint8_t(bytes->size());
    return true;
}

void TTSForm::Edit22Change() {
    // 0x40 is the DVB network name descriptor. Level 5 limits it to the descriptors of the network
    // itself.
    TDescriptorInfo* d = selectedDescriptor(5, 0x40);
    if (!d || m_activePage != Network_Name)
        return;
    m_filling = true; // a refused name is shown again: that change stores nothing
    const QString key = psi::CommitNetworkName(*Network_Name, d);
    m_filling = false;
    if (!key.isEmpty())
        ShowMessage(key);
}

void TTSForm::Edit44Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != User_Descriptor || !selectedOutputPath(path, ch, level) || level < 4)
        return;
    TDescriptorInfo* d = descriptorOfPath(path, ch);
    if (!d)
        return;
    QString oldTag, oldPayload;
    // The old texts are read before anything is stored. They refill the fields after a refusal,
    // and the old tag later tells whether the node needs a new text.
    DescriptorHexOfNode(path, oldTag, oldPayload);
    QString tagText = Edit44->Text().trimmed().toUpper();
    // Hex text needs two digits for each byte, so a single "A" is taken as "0A".
    if (tagText.size() % 2)
        tagText.prepend('0');
    QString payloadText = Edit31->Text();
    // An empty tag and a payload longer than the length byte counts are
    // refused with the rest.
    const auto tag = psi::DescriptorTagValue(tagText);
    if (!tag || !psi::DescriptorPayloadValue(payloadText)) {
        ShowMessage("isinteger");
        Edit44->SetText(oldTag);
        Edit31->SetText(oldPayload);
        return;
    }
    SetDescriptorHex(d, tagText, payloadText);
    Edit44->SetText(hex2(*tag));
    Edit31->SetText(payloadText);
    // The node shows the tag and its name but nothing of the payload, so a change of the payload
    // alone leaves its text valid.
    if (hex2(*tag) != oldTag)
        path.back()->SetText(hex2(*tag) + ":" + psi::DescriptorTagName(*tag));
}

void TTSForm::Edit50Exit() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != CATTab || !selectedOutputPath(path, ch, level) || level != 4 ||
        TableKindOf(path[2]->Text()) != TTableKind::Cat)
        return;
    TCatInfo* record = nth(presentElement(CatLists[ch], path[3]->Index()), path[4]->Index());
    if (!record)
        return;
    QString text = Edit50->Text().trimmed().toUpper();
    // A zero goes in front of an odd number of digits: "ABC" becomes "0ABC" and is stored as the
    // bytes 0A and BC.
    if (text.size() % 2)
        text.prepend('0');
    // The limit of 251 comes from the descriptor's length byte: 255 at most, less 2 bytes for the
    // system id and 2 for the PID.
    const auto bytes = hd::HexToByteArray(text);
    if (!bytes || bytes->size() > kCaPrivateDataMax) {
        ShowMessage("isinteger");
        QString stored;
        // The stored text is rebuilt from the bytes; a record without a data block gives an empty
        // field whatever its length says.
        for (int i = 0; i < record->private_length && record->private_data; ++i)
            stored += hex2(record->private_data[i]);
        Edit50->SetText(stored);
        return;
    }
    Edit50->SetText(text);
    // A record may have no block for private data yet. It gets one on the first store and keeps
    // using it afterwards.
    if (!record->private_data)
        record->private_data = NewPsiBlock();
    std::memcpy(record->private_data, bytes->constData(), size_t(bytes->size()));
    record->private_length = uint8_t(bytes->size());
}

void TTSForm::PROG_INFOChange() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != SDTtab || !selectedOutputPath(path, ch, level) || level != 4)
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    if (!isSdt(kind))
        return;
    TSdtInfo* sdt = presentElement((kind == TTableKind::SdtActual ? SdtActual : SdtOther)[ch], path[3]->Index());
    TServiceInfo* service = sdt ? nth(sdt->services, path[4]->Index()) : nullptr;
    if (!service)
        return;
    // The choices are compared with fixed English words, and any other text counts as no.
    // Translating the items of these boxes would clear the flags.
    service->eit_schedule_flag = ComboBox14->Text() == "Yes";
    service->eit_present_following_flag = ComboBox15->Text() == "Yes";
    // The status is the position in the list plus one, so the first item stores 1. Without a
    // selection the index is -1, and the stored status is kept instead of becoming 0.
    if (ComboBox16->ItemIndex() >= 0)
        service->running_status = uint8_t(ComboBox16->ItemIndex() + 1);
    service->free_ca_mode = ComboBox17->Text() == "Scramble";
}

void TTSForm::Program_Nname_Pdes() {
    NodeLists path;
    int ch = -1, level = 0;
    if (m_filling || m_activePage != SDT_Descriptor || !selectedOutputPath(path, ch, level) || level != 5 ||
        !isSdt(TableKindOf(path[2]->Text())))
        return;
    // 0x48 is the DVB service descriptor. Its first payload byte is the service type, which is
    // read below, so a missing payload has to end the method here.
    TDescriptorInfo* d = descriptorOfPath(path, ch);
    if (!d || d->descriptor_tag != 0x48 || !d->payload)
        return;
    // "0x19=advanced codec ..." : the code is the two digits after "0x".
    bool ok = false;
    // For the text "0x19=..." mid(2, 2) gives "19", which is 25. If no code can be read, the type
    // already stored in the first payload byte is used again, and the names are stored without
    // changing it.
    const int type = ComboBox18->Text().mid(2, 2).toInt(&ok, 16);
    const QString key = psi::SetServiceDescriptor(d, ok ? type : d->payload[0], Edit54->Text(), Edit55->Text());
    if (!key.isEmpty()) {
        ShowMessage(key);
        QString name, provider;
        int stored = 0;
        psi::DecodeServiceDescriptor(d, name, provider, stored);
        // Setting the two fields raises their change events, which lead back into this method. The
        // flag makes those calls return, so the first restored field is not stored together with
        // the refused text of the second.
        m_filling = true;
        Edit54->SetText(name);
        Edit55->SetText(provider);
        m_filling = false;
        return;
    }
    // The tree is refreshed only after a successful store, since a refusal has left the records as
    // they were.
    RefreshChannelTexts(ch);
}

void TTSForm::Edit34Exit() {
    // 0x44 is the DVB cable delivery system descriptor, found at level 6 below a transport stream
    // of a NIT. Page and tag must both agree before the fields are written into it.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x44); d && m_activePage == cable_delivery_system_descriptor) {
        const QString key = psi::CommitCableDelivery(*cable_delivery_system_descriptor, d);
        if (!key.isEmpty())
            ShowMessage(key);
    }
}

void TTSForm::Edit36Exit() {
    // The same rule for tag 0x43, the satellite delivery system descriptor: the whole page is
    // committed at once, whichever of its fields or choices raised the event.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x43); d && m_activePage == satellite_delivery_system_descriptor) {
        const QString key = psi::CommitSatelliteDelivery(*satellite_delivery_system_descriptor, d);
        if (!key.isEmpty())
            ShowMessage(key);
    }
}

void TTSForm::Edit42Exit() {
    // 0x5A is the terrestrial delivery system descriptor. An empty key from the commit means that
    // it was accepted; any other key names the message to show.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x5A);
        d && m_activePage == terrestrial_delivery_system_descriptor) {
        const QString key = psi::CommitTerrestrialDelivery(*terrestrial_delivery_system_descriptor, d);
        if (!key.isEmpty())
            ShowMessage(key);
    }
}

void TTSForm::ComboBox28Change() {
    // The hint follows the choice, so a text too long for the box can still be read in full.
    ComboBox28->SetHint(ComboBox28->Text());
}

void TTSForm::Button4Click() {
    // 0x41 is the DVB service list descriptor. The tag of the selected node alone decides here;
    // with any other node selected the button does nothing.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x41)) {
        const QString key = psi::AddServiceListEntry(*service_list_descriptor, d);
        if (!key.isEmpty())
            ShowMessage(key);
    }
}

void TTSForm::Button5Click() {
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x41))
        psi::DeleteServiceListEntry(*service_list_descriptor, d);
}

void TTSForm::Button13Click() {
    // Tag 0x83 lies in the range DVB leaves to private use; this editor treats it as the logical
    // channel descriptor.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x83)) {
        const QString key = psi::AddLogicalChannel(*Logical_Channel_Descriptor, d);
        if (!key.isEmpty())
            ShowMessage(key);
    }
}

void TTSForm::Button14Click() {
    // Deleting gives no key to report, unlike adding, where an entry can be refused.
    if (TDescriptorInfo* d = selectedDescriptor(6, 0x83))
        psi::DeleteLogicalChannel(*Logical_Channel_Descriptor, d);
}
