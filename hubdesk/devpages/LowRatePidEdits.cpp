// The low-rate encoder's PID edits: the text an edit held when it took the
// focus, and the check "Send Setting" makes on the edit still focused (its
// exit, which books the PID, has not run yet).
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include <array>
#include "hubdesk/mux/MuxPrograms.h"

std::array<plat::TEdit*, 4> LowRateEncoderPage::PidEdits(int channel) const {
    const LowRateChannel& ch = Channels[std::size_t(channel - 1)];
    return {ch.pmt, ch.video, ch.audio, ch.pcr};
}

void LowRateEncoderPage::PidEditEnter(plat::TEdit* edit) {
    EditEntryText = edit->Text();
}

int LowRateEncoderPage::CheckEncoderPidEdit() {
    for (int channel = 1; channel <= 4; ++channel) {
        for (plat::TEdit* edit : PidEdits(channel)) {
            if (!edit->Focused())
                continue;
            // An edit entered empty or at 0000 is checked too: the PID it
            // now holds would otherwise go out unbooked beside its twin.
            const QString text = edit->Text();
            if (text == EditEntryText || text.isEmpty())
                return 0;
            if (frm.parts.mux().IsOutputPidUsed(kPidKind, channel, 1, text) == 1) {
                frm.text.Say(QStringLiteral("PID repeat!"), QStringLiteral("PID 重复！"));
                edit->SetText(EditEntryText);
                return 1;
            }
            return 0;
        }
    }
    return 0;
}
