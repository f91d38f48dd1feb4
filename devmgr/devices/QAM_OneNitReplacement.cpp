// The single QAM modulator's PSI memory (49 packets with the replacement
// NIT, its slot table and bitmap), the replacement switch and the PID
// filter table.
#include "devmgr/devices/QAM_One.h"

#include "common/HexText.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "sectora/Sectora.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kPidTableEntries = 256;
constexpr uint16_t kNitPidEntry = 0x0010;
// The read-back walks the first 44 packets into a 1400-byte section buffer.
constexpr int kWalkedPackets = 44;
constexpr int kSectionBuffer = 1400;

bool switchedOn(const TForm_NIT* editor) {
    const plat::TTreeNode* root = editor ? editor->ChannelRoot(0) : nullptr;
    return root && root->StateIndex() == plat::csChecked;
}

} // namespace

int TFormQAM_One::PidListCapacity() const {
    return kPidTableEntries - (switchedOn(NitEditor) ? 1 : 0);
}

void TFormQAM_One::QueueNitReplacement(bool withSwitch, bool withPidFilter, bool withPsiMemory) {
    // A NIT left out is not built: its version stays.
    QString nit = withPsiMemory ? NitEditor->BuildNitSection(0) : QString();
    QByteArray table(2 * kPidTableEntries, char(0xFF));
    int entries = 0;
    const auto put = [&](uint16_t pid) {
        // Nothing is written past the table.
        if (entries >= kPidTableEntries)
            return;
        table[2 * entries] = char(pid >> 8);
        table[2 * entries + 1] = char(pid & 0xFF);
        ++entries;
    };
    for (int i = 0; i < ListView1->Items.Count(); ++i) {
        const QString caption = ListView1->Items.Item(i)->Caption();
        put(uint16_t(caption.left(4).toUInt(nullptr, 16)));
    }
    plat::TTreeNode* root = NitEditor->ChannelRoot(0);
    if (switchedOn(NitEditor)) {
        if (withSwitch)
            CommandQueue.Add(QStringLiteral("010100058007000101"));
        put(kNitPidEntry);
    } else {
        if (root && root->Count() > 1)
            Tell(QStringLiteral("NITRepeat"), plat::MsgIcon::Information);
        nit.clear();
        if (withSwitch)
            CommandQueue.Add(QStringLiteral("010100058007000100"));
    }
    // The device's own length field: 0x0202 for 516 bytes.
    if (withPidFilter)
        CommandQueue.Add(QStringLiteral("0101020280240200") + hd::BytesToHex(table));
    if (!withPsiMemory)
        return;
    QStringList sections;
    if (!nit.isEmpty())
        sections << nit;
    CommandQueue.AddStrings(psi::PackPsiSlots(sections, "8010", "8012", "8013", false));
}

bool TFormQAM_One::PsiMemorySendable() {
    return NitEditor && PsiBlocks.Sendable(0);
}

void TFormQAM_One::ReadNitReplacement() {
    if (Busy())
        return;
    Reading = true;
    Log(Button4->text() + " " + PageControl1->tabText(PageControl1->indexOf(TabSheet2)));
    OutstandingCount = 9;
    PsiBlockCount = 0;
    PsiBlocks.Begin(0);
    CommandQueue.AddStrings({"01020002FFF5", "010200028007"});
    for (int b = 0; b < kPsiBlocks; ++b)
        CommandQueue.Add(QStringLiteral("0102000580100001") + hd::ToHex(quint64(b), 2));
}

void TFormQAM_One::ShowNitReplacement() {
    plat::TTreeNode* root = NitEditor->ChannelRoot(0);
    const quint64 on = RegisterImage.Value(0x8007, 0, 1);
    if (!root || on > 1)
        return;
    root->SetStateIndex(on == 1 ? plat::csChecked : plat::csUnchecked);
    root->SetImageIndex(int(on));
    root->SetSelectedIndex(int(on));
}

void TFormQAM_One::CollectPsiBlock() {
    // Placed as they come; the seventh loads the NIT when all came whole.
    if (PsiBlockCount >= 0 && PsiBlockCount < kPsiBlocks)
        PsiBlocks.TakeNext(kPsiBlocks, CarriedBytes(RegisterImage, 0x8010).left(kPsiBlockSize));
    ++PsiBlockCount;
}

void TFormQAM_One::LoadPsiMemory(QByteArrayView blocks) {
    std::copy_n(reinterpret_cast<const uint8_t*>(blocks.data()), std::min<qsizetype>(blocks.size(), qsizetype(PsiReadBuffer.size())),
                PsiReadBuffer.begin());
    TNitInfo* found = psi::ParseLastNit(PsiReadBuffer.data(), int(PsiReadBuffer.size() / psi::kTsPacketSize),
                                        kWalkedPackets, kSectionBuffer, [this](int32_t version) {
                                            if (!NitEditor->NitVersions.empty())
                                                NitEditor->NitVersions[0] = uint8_t(version);
                                        });
    NitEditor->LoadNit(found, 0);
}

void TFormQAM_One::ShowPidFilter() {
    ListView1->Items.Clear();
    bool skipNitPid = RegisterImage.Value(0x8007, 0, 1) == 1;
    // Only the entries this item carried are the device's; an earlier
    // item's entries past a cut are not.
    const QByteArray table = CarriedBytes(RegisterImage, 0x8024);
    for (int i = 0; i < kPidTableEntries && 2 * i + 1 < table.size(); ++i) {
        const quint64 pid = (quint64(uint8_t(table[2 * i])) << 8) | uint8_t(table[2 * i + 1]);
        if (pid == 0xFFFF)
            continue;
        // The write added 0x0010 for the switch: once, it is not the user's.
        if (pid == kNitPidEntry && skipNitPid) {
            skipNitPid = false;
            continue;
        }
        ListView1->Items.Add()->SetCaption(hd::ToHex(pid, 4));
    }
}

void TFormQAM_One::Edit14KeyPress(QChar& key) {
    // Edit14 has no exit handler for Enter to run.
    psi::IsEnterKey(key, psi::TKeyFilter::Hex);
}

void TFormQAM_One::PIDADDClick() {
    const QString text = Edit14->Text().trimmed();
    bool ok = false;
    text.toUInt(&ok, 16);
    // Read as a hex number: a text that is none (an empty edit) is a
    // conversion error for the application's handler. Neither the range nor
    // duplicates are checked.
    if (text.isEmpty() || !ok)
        throw psi::EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(text));
    // The device's table holds 256 PIDs (one of them 0x0010 with the switch on).
    if (ListView1->Items.Count() >= PidListCapacity()) {
        Tell(QStringLiteral("PidFull"), plat::MsgIcon::Information);
        return;
    }
    const QString padded = TGlobClass::ZeroPadHex(text, 4, false);
    Edit14->SetText(padded);
    ListView1->Items.Add()->SetCaption(padded);
    // The new entry is the user's; the entries past the list stay unused,
    // not the device's where its table came cut.
    MarkPidEntriesTyped(ListView1->Items.Count() - 1, ListView1->Items.Count());
}

void TFormQAM_One::MarkPidEntriesTyped(int from, int to) {
    RegisterImage.MarkTyped(0x8024, 2 * from, 2 * (to - from));
}

void TFormQAM_One::PIDDELLClick() {
    plat::TListItem* selected = ListView1->Selected();
    if (!selected)
        return;
    // The entries from the deleted one on move up: they are the user's.
    const int count = ListView1->Items.Count();
    const int at = selected->Index();
    selected->Delete();
    MarkPidEntriesTyped(at, count);
    if (ListView1->Items.Count() > 0)
        ListView1->SetSelected(ListView1->Items.Item(0));
}
