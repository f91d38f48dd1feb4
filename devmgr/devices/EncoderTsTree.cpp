// The encoder windows' transport-stream tree: ticking a program or an
// encoder channel puts it into the output multiplex (a ticked program's
// values that clash move to the next free ones), and the selected node
// shows its values.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

using namespace enc;

namespace {
constexpr int kTickedImage = 4;
constexpr int kUntickedImage = 5;
} // namespace

void TEncoderForm::TSTreeViewChange(plat::TTreeNode* node) {
    if (!node || !node->Parent() || node->Parent()->Text() != QLatin1String("PMT"))
        return;
    const size_t i = size_t(node->Index());
    if (i >= InputPatList.size() || i >= InputSdtList.size() || i >= OutputSdtList.size())
        return;
    // A program without an SDT service gets the service "None"; the output's
    // carries the output's program number.
    const auto none = [this](uint16_t number) {
        TServiceInfo* service = CopyServiceList(nullptr, true, uint8_t(number >> 8), uint8_t(number));
        MadeServices.push_back(service);
        return service;
    };
    if (!InputSdtList[i])
        InputSdtList[i] = none(PsiGet16(InputPatList[i]->program_number));
    if (!OutputSdtList[i]) {
        const TPatInfo* out = i < OutputPatList.size() && OutputPatList[i] ? OutputPatList[i] : InputPatList[i];
        OutputSdtList[i] = none(PsiGet16(out->program_number));
    }
}

void TEncoderForm::TSTreeViewStateChange(plat::TTreeNode* node) {
    if (!node)
        return;
    plat::TTreeNode* parent = node->Parent();
    if (!parent) {
        node->SetStateIndex(plat::csNoBox);
        return;
    }
    auto& table = SectionSet->PrivateTable;
    const bool ticked = node->StateIndex() == plat::csChecked;
    const bool program = parent->Text() == QLatin1String("PMT");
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
            ChannelParams[size_t(k)][rec::Carried] = ticked ? 1 : 0;
            const size_t at = InputPatList.size() + size_t(k) + 1;
            if (at < table.size())
                table[at] = ticked ? 1 : 0;
        }
        ChanelListChange(ChanelList->Selected());
        TSTreeViewChange(node);
    } else {
        const int i = node->Index();
        if (size_t(i + 1) < table.size())
            table[size_t(i + 1)] = ticked ? 1 : 0;
        if (ticked && !MakeProgramUnique(i)) {
            // Nothing is free to move a clashing value to: the tick is undone.
            node->SetStateIndex(plat::csUnchecked);
            if (size_t(i + 1) < table.size())
                table[size_t(i + 1)] = 0;
        }
        const int image = node->StateIndex() == plat::csChecked ? kTickedImage : kUntickedImage;
        TSTreeViewChange(node);
        psi::SetNodeImageDeep(node, image);
    }
    SendProgramsToIpOutput();
    PsiChanged = true;
}

bool TEncoderForm::MakeProgramUnique(int i) {
    if (i < 0 || size_t(i) >= OutputPatList.size())
        return true;
    TPatInfo* pat = OutputPatList[size_t(i)];
    TPmtInfo* pmt = size_t(i) < OutputPmtList.size() ? OutputPmtList[size_t(i)] : nullptr;
    TServiceInfo* service = size_t(i) < OutputSdtList.size() ? OutputSdtList[size_t(i)] : nullptr;
    if (pat) {
        const QString number = hd::ToHex(PsiGet16(pat->program_number), 4);
        if (IsValueInUse(number, kKindProgram, 0, kCodeOutputProgram, i)) {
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
    const auto movePid = [&](uint16_t value, int position, int code) {
        const QString pid = hd::ToHex(value, 4);
        if (!IsValueInUse(pid, kKindPid, position, code, i))
            return true;
        const auto next = NextFreeValue(pid, kKindPid, position, code, i);
        if (!next) {
            TellKey(QStringLiteral("ishave"));
            return false;
        }
        ReplacePid(pid, *next);
        return true;
    };
    if (pat && !movePid(PsiGet16(pat->pid) & 0x1FFF, 0, kCodeOutputPmt))
        return false;
    if (!pmt)
        return true;
    if (!movePid(PsiGet16(pmt->pcr_pid) & 0x1FFF, 0, kCodeOutputPcr))
        return false;
    int t = 0;
    for (TStreamInfo* s = pmt->streams; s; s = s->next, ++t)
        if (!movePid(PsiGet16(s->elementary_pid) & 0x1FFF, t, kCodeStream))
            return false;
    return true;
}
