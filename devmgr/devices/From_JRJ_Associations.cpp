// The multiplexer-scrambler's "AC和节目关联" page: one entry per scrambled
// program with, for each CA set, the access criterion and the ECM PID; the
// entries go to the device per input channel and CA set with the window's
// write and come back with its read.
#include "devmgr/devices/From_JRJ_unit.h"

#include "common/HexText.h"
#include "devmgr/core/Icons.h"
#include "devmgr/psi/DescriptorPages.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

using namespace scrambler;

namespace {

// Builds the page where the operator sets the AC index and ECM PID of a scrambled program for the
// four CA sets, packs the entries into commands and lays read blocks back on them. The entries
// belong to m_associations, keyed by their node in RzCheckTree1, and the channel page adds and
// removes them. Selecting a node fills the rows from its entry, and the edit handlers write back
// into the entry selected at that moment. Typed values are also noted in m_associationsTyped,
// which AssociationCovered compares with what came from the device. Tree order counts, because it
// decides which programs a limited block takes.
const std::vector<plat::TranslatedText>& JrjAssociationTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"AssociationCa1", "CA1:", "CA1:"},
        {"AssociationCa2", "CA2:", "CA2:"},
        {"AssociationCa3", "CA3:", "CA3:"},
        {"AssociationCa4", "CA4:", "CA4:"},
        {"AssociationAcIndex", "AC Index", "AC Index"},
        {"AssociationEcmPid", "ECM Pid", "ECM Pid"},
        {"AssociationOver", "输入通道%1的加扰节目超过70个，设备只能接收70个，节目%2的加扰关联未发送。",
         "Input channel %1 has more than 70 scrambled programs, the device takes 70: the associations of programs "
         "%2 were left out."},
    };
    return texts;
}

// The page's controls of CA 1..4: caption, AC label, ECM label, AC list, ECM PID edit.
constexpr const char* kJrjAssociationNames[4][5] = {
    {"Label62", "Label63", "Label64", "ComboBox35", "Edit41"},
    {"Label131", "Label66", "Label65", "ComboBox38", "Edit42"},
    {"Label134", "Label133", "Label132", "ComboBox40", "Edit43"},
    {"Label137", "Label136", "Label135", "ComboBox42", "Edit44"},
};

// The handlers of CA 1..4 by control.
constexpr void (TForm_JRJ::*kAcListChanges[4])() = {&TForm_JRJ::ComboBox35Change, &TForm_JRJ::ComboBox38Change,
                                                    &TForm_JRJ::ComboBox40Change, &TForm_JRJ::ComboBox42Change};
constexpr bool (TForm_JRJ::*kEcmPidExits[4])() = {&TForm_JRJ::Edit41Exit, &TForm_JRJ::Edit42Exit,
                                                  &TForm_JRJ::Edit43Exit, &TForm_JRJ::Edit44Exit};
constexpr void (TForm_JRJ::*kEcmPidKeyPresses[4])(QChar&) = {&TForm_JRJ::Edit41KeyPress, &TForm_JRJ::Edit42KeyPress,
                                                            &TForm_JRJ::Edit43KeyPress, &TForm_JRJ::Edit44KeyPress};
constexpr void (TForm_JRJ::*kCaSwitchChanges[4])() = {&TForm_JRJ::ComboBox1Change, &TForm_JRJ::ComboBox3Change,
                                                      &TForm_JRJ::ComboBox5Change, &TForm_JRJ::ComboBox7Change};

} // namespace

// Runs the selection handler again for the node already selected, which enables or blanks the rows
// after a switch changed; without a selected entry nothing happens.
void TForm_JRJ::CaSwitchChange() {
    RzCheckTree1Change(RzCheckTree1->Selected());
}

// Enter acts as leaving the edit: the key is blanked and the PID takes the same checks as in
// EcmPidExit.
void TForm_JRJ::EcmPidKeyPress(int caSet, QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Hex)) {
        key = QChar();
        EcmPidExit(caSet);
    }
}

// The CaPages switches have to exist before this runs, since their OnChange is hooked here.
void TForm_JRJ::CreateAssociationPage(QWidget* page) {
    WindowTexts.add(JrjAssociationTexts());
    auto* layout = new QHBoxLayout(page);
    RzCheckTree1 = new plat::TCheckTree(page);
    RzCheckTree1->setObjectName("RzCheckTree1");
    RzCheckTree1->setHeaderHidden(true);
    RzCheckTree1->SetImages(&SharedTreeImages());
    RzCheckTree1->OnCustomDrawItem = [this](plat::TTreeNode* node, const plat::TCustomDrawState& state,
                                            plat::TNodeDraw& d) { InPutListCustomDrawItem(node, state, d); };
    RzCheckTree1->OnChange = [this](plat::TTreeNode* node) { RzCheckTree1Change(node); };
    layout->addWidget(RzCheckTree1, 1);
    auto* rows = new QGridLayout;
    // A CA set takes two grid rows, AC at 2 * ca and ECM PID below it; CA 4 (ca = 3) uses rows 6
    // and 7, which leaves row 8 for the stretch.
    for (int ca = 0; ca < 4; ++ca) {
        const auto& n = kJrjAssociationNames[ca];
        rows->addWidget(NewLabel(page, n[0], QStringLiteral("AssociationCa%1").arg(ca + 1)), 2 * ca, 0);
        rows->addWidget(NewLabel(page, n[1], "AssociationAcIndex"), 2 * ca, 1);
        rows->addWidget(NewLabel(page, n[2], "AssociationEcmPid"), 2 * ca + 1, 1);
        AcLists[ca] = NewComboBox(page, n[3], {}, {}, -1);
        AcLists[ca]->OnChange = [this, ca] { (this->*kAcListChanges[ca])(); };
        plat::TEdit* ecm = EcmPidEdits[ca] = NewEdit(page, n[4], QString(), 4, "0020~1FFE");
        ecm->OnKeyPress = [this, ca](QChar& key) { (this->*kEcmPidKeyPresses[ca])(key); };
        ecm->OnExit = [this, ca] { (this->*kEcmPidExits[ca])(); };
        for (QWidget* w : {static_cast<QWidget*>(AcLists[ca]), static_cast<QWidget*>(EcmPidEdits[ca])}) {
            w->setEnabled(false);
            // The user's value is the shown program's part of the block for
            // this CA set, not the block's other programs'.
            const int part = w == AcLists[ca] ? AssociationAcPart : AssociationEcmPart;
            TypedInto(
                w,
                [this, ca, part] {
                    if (const TAcAssociationEntry* entry = AssociationOf(RzCheckTree1->Selected()))
                        m_associationsTyped[AssociationKey(Input1 + entry->channelIndex, ca)].insert(
                            {entry->inputProgramNumber, part});
                },
                [this, ca, part]() -> std::function<void()> {
                    // The undo step for a mark: an empty function when there is no entry or the
                    // mark already stands, so an earlier typed value keeps its mark.
                    const TAcAssociationEntry* entry = AssociationOf(RzCheckTree1->Selected());
                    if (!entry)
                        return {};
                    const auto key = AssociationKey(Input1 + entry->channelIndex, ca);
                    const auto mark = std::make_pair(entry->inputProgramNumber, part);
                    if (m_associationsTyped[key].count(mark))
                        return {};
                    // Key and mark are captured by value, so the undo hits the program selected
                    // now even if the selection has moved on.
                    return [this, key, mark] { m_associationsTyped[key].erase(mark); };
                });
        }
        rows->addWidget(AcLists[ca], 2 * ca, 2);
        rows->addWidget(EcmPidEdits[ca], 2 * ca + 1, 2);
        // A CA set switched on or off shows or blanks its row.
        CaPages[ca].switchOn->OnChange = [this, ca] { (this->*kCaSwitchChanges[ca])(); };
    }
    rows->setRowStretch(8, 1);
    layout->addLayout(rows);
}

// Switched-off CA sets show -1 and an empty edit while the entry keeps its values, so switching
// back on brings them back. A node without an entry leaves the rows as they are.
void TForm_JRJ::RzCheckTree1Change(plat::TTreeNode* node) {
    const TAcAssociationEntry* entry = AssociationOf(node);
    if (!entry || !RzCheckTree1)
        return;
    for (int ca = 0; ca < 4; ++ca) {
        const bool on = CaPages[ca].switchOn->ItemIndex() == 1;
        AcLists[ca]->setEnabled(on);
        EcmPidEdits[ca]->setEnabled(on);
        AcLists[ca]->SetItemIndex(on ? AcItemOf(AcLists[ca], entry->acIndex[ca]) : -1);
        EcmPidEdits[ca]->SetText(on ? hd::ToHex(quint64(entry->ecmPid[ca]) & 0xFFFF, 4) : QString());
    }
}

// An empty text, as a blanked row has, leaves the stored index alone.
void TForm_JRJ::AcIndexChange(int ca) {
    TAcAssociationEntry* entry = AssociationOf(RzCheckTree1->Selected());
    const QString text = AcLists[ca]->Text().trimmed();
    if (entry && !text.isEmpty())
        entry->acIndex[ca] = AcIndexOf(text);
}

// False means the text was refused and the stored PID is back in the edit. The order of the tests
// matters: the scene checked for a PID in use also holds this entry's present ECM PIDs, so an
// unchanged text has to pass before that test.
bool TForm_JRJ::EcmPidExit(int ca) {
    TAcAssociationEntry* entry = AssociationOf(RzCheckTree1->Selected());
    if (!entry)
        return true;
    plat::TEdit* edit = EcmPidEdits[ca];
    // Padded and upper-cased so that it compares as text with the stored PID: 20 becomes 0020,
    // 1a01 becomes 1A01.
    const QString typed = edit->Text().trimmed().rightJustified(4, QLatin1Char('0')).toUpper();
    const QString old = hd::ToHex(quint64(entry->ecmPid[ca]) & 0xFFFF, 4);
    const auto back = [edit, &old] {
        edit->SetText(old);
        if (edit->isVisible())
            edit->SetFocus();
        edit->SelectAll();
    };
    if (!CheckPidRange(typed, MinPid, true, MaxPid)) {
        RefusedEdit(edit);
        back();
        return false;
    }
    if (typed == old)
        return true;
    const int pid = typed.toInt(nullptr, 16);
    // No input PID and no node: ChannelIndexOf turns the null node into NoChannel, so the check is
    // tied to neither input.
    if (IsPidInUse(NoInput, KindAssociationEcm, nullptr, pid)) {
        edit->SetText(old);
        RefusedEdit(edit);
        Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
        back();
        return false;
    }
    entry->ecmPid[ca] = pid;
    edit->SetText(typed);
    return true;
}

// A CA set switched off gives a command with no items. With it on, the channel's entries follow in
// tree order, and an entry without a CA id from the device (below 0) takes the Super CAS id.
QString TForm_JRJ::BuildAssociationCommand(int channel, int caSet) const {
    std::vector<TAssociationItem> items;
    if (CaSwitchOn(caSet)) {
        // The first four characters, padded on the left: A01 is read as 0A01, and a text that is
        // no hex number gives 0.
        const QString id = CaPages[caSet].superCasId->Text().trimmed().left(4).rightJustified(4, QLatin1Char('0'));
        const int caId = int(hd::ParseHex(id, 4).value_or(0));
        // An item the device sent keeps its CA id until the operator sets
        // the Super CAS id it is taken from.
        const auto fields = m_fieldsTyped.find(SettingKey(SubCaSet, caSet));
        const bool idTyped = fields != m_fieldsTyped.end() && fields->second.Marked(12, 2);
        for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i) {
            const TAcAssociationEntry* e = AssociationOf(static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i)));
            if (e && e->channelIndex == channel - Input1)
                items.push_back({e->inputProgramNumber, e->acIndex[caSet],
                                 idTyped || e->caId[caSet] < 0 ? caId : e->caId[caSet], e->ecmPid[caSet]});
        }
    }
    return AssociationCommand(channel, caSet, items);
}

void TForm_JRJ::QueueAssociationWrite(int channel, int caSet) {
    OutstandingCount += 1;
    CommandQueue.Add(BuildAssociationCommand(channel, caSet));
}

// Leaves OutstandingCount to the caller, since the command only goes into the list.
void TForm_JRJ::AddAssociationWrites(int channel, int caSet, QStringList& list) const {
    list << BuildAssociationCommand(channel, caSet);
}

void TForm_JRJ::TellAssociationsLeftOut() {
    bool anyOn = false;
    for (int ca = 0; ca < 4; ++ca)
        anyOn = anyOn || CaSwitchOn(ca);
    if (!anyOn)
        return;
    // The blocks carry a channel's first entries in tree order.
    for (int channel = 0; channel < 2; ++channel) {
        int count = 0;
        QStringList leftOut;
        for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i) {
            const TAcAssociationEntry* e = AssociationOf(static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i)));
            // The count goes up only for this channel's entries, as the && stops earlier for
            // others; with the limit of 70 the text names and 72 entries, the last two are listed.
            if (e && e->channelIndex == channel && ++count > AssociationItems)
                leftOut << QString::number(e->inputProgramNumber);
        }
        if (!leftOut.isEmpty())
            TellText(WindowTexts.text("AssociationOver").arg(QString::number(channel + 1), leftOut.join(QStringLiteral(", "))),
                     plat::MsgIcon::Information);
    }
}

void TForm_JRJ::ShowAssociation() {
    const int channel = AssociationBlock.U8(6);
    const int caSet = AssociationBlock.U8(7);
    // The CA set indexes four-element arrays below, so another value is dropped.
    if (caSet < 0 || caSet > 3)
        return;
    // An item cut inside is not the device's association.
    const std::vector<TAssociationItem> items = CarriedAssociationItems();
    // Entries whose program is not in the block keep their values.
    for (const auto& [node, entry] : m_associations) {
        if (entry->channelIndex + Input1 != channel)
            continue;
        for (const TAssociationItem& item : items)
            if (item.programNumber == entry->inputProgramNumber) {
                entry->acIndex[caSet] = item.acIndex;
                entry->ecmPid[caSet] = item.ecmPid;
                entry->caId[caSet] = item.caId;
            }
    }
    RzCheckTree1Change(RzCheckTree1->Selected());
}

std::vector<TAssociationItem> TForm_JRJ::CarriedAssociationItems() const {
    // Items from data byte 4 (after the sub-parameter, channel and CA set),
    // 7 bytes each; the length the device gave says how many it carried.
    std::vector<TAssociationItem> items = AssociationItemsOf(AssociationBlock);
    // The length counts four bytes ahead of the items: 18 gives 14 / 7 = 2 items, 17 gives 13 / 7
    // = 1 and drops the cut one, and a length under 4 gives none.
    const int carried = std::max(AssociationBlock.U16(2) - 4, 0) / 7;
    if (int(items.size()) > carried)
        items.resize(size_t(carried));
    return items;
}

// True when the block for this key can be written whole: something of it was typed, and each
// program the write carries either came from the device or had both its AC and its ECM PID typed.
bool TForm_JRJ::AssociationCovered(int key) const {
    const auto typed = m_associationsTyped.find(key);
    if (typed == m_associationsTyped.end() || typed->second.empty() || !RzCheckTree1)
        return false;
    const auto came = m_associationsCame.find(key);
    // Bits 4 to 7 of the key hold the channel index: a low byte of 0x12 gives 1.
    const int channelIndex = (key & 0xFF) >> 4;
    // The programs the write carries: the channel's first entries in tree order.
    int count = 0;
    for (int i = 0; i < RzCheckTree1->topLevelItemCount(); ++i) {
        const TAcAssociationEntry* e = AssociationOf(static_cast<plat::TTreeNode*>(RzCheckTree1->topLevelItem(i)));
        if (!e || e->channelIndex != channelIndex)
            continue;
        // Programs past the limit are not in the write, so they cannot hold it up.
        if (++count > AssociationItems)
            break;
        const int number = e->inputProgramNumber;
        if (came != m_associationsCame.end() && came->second.contains(number))
            continue;
        if (!typed->second.contains({number, AssociationAcPart}) || !typed->second.contains({number, AssociationEcmPart}))
            return false;
    }
    return true;
}
