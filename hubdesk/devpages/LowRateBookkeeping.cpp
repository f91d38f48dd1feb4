// The low-rate encoder's PID and program-number edits when the operator
// leaves them: a new PID is checked against every PID the device's output
// uses and booked in its channel's entry of the output PID list, a new
// program number against the program-number slots.
#include "common/HexText.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mux/MuxPrograms.h"

namespace {

// An old text that books nothing: empty or zero.
bool BooksNothing(const QString& text) {
    return text.isEmpty() || SettingsStore::HexToInt(text) == 0;
}

} // namespace

void LowRateEncoderPage::PidEditExit(int channel, plat::TEdit* edit) {
    const QString before = EditEntryText;
    // An edit entered empty or at 0 books nothing, whatever was typed.
    if (BooksNothing(before))
        return;
    const QString now = edit->Text();
    if (now == before || now == QLatin1String("0000"))
        return;
    MuxPrograms& mux = frm.parts.mux();
    if (!now.isEmpty() && mux.IsOutputPidUsed(kPidKind, channel, 1, now) == 1) {
        frm.text.Say(QStringLiteral("PID repeat!"), QStringLiteral("PID 重复！"));
        edit->SetText(before);
        return;
    }
    // The old PID stays booked while another edit of the channel shows it
    // (video and PCR often share one).
    bool stillShown = false;
    for (plat::TEdit* other : PidEdits(channel))
        if (other != edit && SettingsStore::HexToInt(other->Text()) == SettingsStore::HexToInt(before))
            stillShown = true;
    const plat::IniBatch batch(frm.store.SettingsPath);
    mux.AddOutputPid(channel, now);
    if (!stillShown)
        mux.RemoveOutputPid(channel, before);
}

void LowRateEncoderPage::ProgramNumberEnter(int channel) {
    EditEntryText = Channels[std::size_t(channel - 1)].no->Text();
}

void LowRateEncoderPage::ProgramNumberExit(int channel) {
    plat::TEdit* edit = Channels[std::size_t(channel - 1)].no;
    const QString before = EditEntryText;
    if (BooksNothing(before))
        return;
    const QString typed = edit->Text();
    if (typed == before)
        return;
    // 0 (an emptied edit too) meets the free slots in the test below; only
    // what four hex digits cannot hold is refused here.
    const qint64 value = typed.isEmpty() ? 0 : qint64(hd::ParseHexWord(typed).value_or(0x10000));
    if (value > 0xFFFF) {
        frm.text.Say(QStringLiteral("Program number range(0001-FFFF)!"), QStringLiteral("节目号范围：0001至FFFF！"));
        edit->SetText(before);
        return;
    }
    const QString now = frames::Hex4(uint32_t(value));
    if (now == before)
        return;
    MuxPrograms& mux = frm.parts.mux();
    if (mux.IsOutputProgramNumberTaken(now)) {
        frm.text.Say(QStringLiteral("Program number repeat!"), QStringLiteral("节目号重复！"));
        edit->SetText(before);
        return;
    }
    mux.TakeOutputProgramNumber(now);
    // The slot holds the number as four digits, however it was typed.
    mux.FreeOutputProgramNumber(frames::Hex4(uint32_t(SettingsStore::HexToInt(before))));
}
