// The PID nodes of the output program trees that list programs with their
// detail nodes and PID groups (the six-channel demodulator's and the
// low-rate encoder multiplexer's): which PID a node shows, and the nodes
// that follow a changed PID.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"

std::optional<MuxPrograms::OutputPidNode> MuxPrograms::OutputPidNodeOf(const QString& label, bool member) const {
    if (!member) {
        if (label == QLatin1String("PMT_PID"))
            return OutputPidNode{4, 32, "O_pmt_pid"};
        if (label == QLatin1String("PCR_PID"))
            return OutputPidNode{5, 16, "O_pcr_pid"};
        if (label == frm.text.VideoPidCaption)
            return OutputPidNode{6, 8, "O_video_pid"};
        return std::nullopt;
    }
    if (label == frm.text.AudioPidCaption)
        return OutputPidNode{0, 4, "O_audio_pid"};
    if (label == frm.text.PrivatePidCaption)
        return OutputPidNode{0, 2, "O_Pri_PID"};
    if (label == QLatin1String("ECM_PID"))
        return OutputPidNode{0, 1, "O_ECM_PID"};
    return std::nullopt;
}

void MuxPrograms::ShowOutputPidChange(plat::TTreeView* tree, int detailLevel, const QString& oldPid,
                                      const QString& pid) const {
    for (plat::TTreeNode* other : tree->Items) {
        const QString text = other->Text();
        if (other->Level() == detailLevel && text.endsWith(oldPid) &&
            (text.startsWith(QLatin1String("PCR_PID:")) || text.startsWith(frm.text.VideoPidCaption + QLatin1Char(':'))))
            other->SetText(text.left(text.size() - oldPid.size()) + pid);
        else if (other->Level() == detailLevel + 1 && text == oldPid &&
                 (other->Parent()->Text() == frm.text.AudioPidCaption ||
                  other->Parent()->Text() == QLatin1String("ECM_PID")))
            other->SetText(pid);
    }
}
