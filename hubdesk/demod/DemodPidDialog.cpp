/*
 * Takes a channel, an old PID and a new PID and stores them as one more pass-through entry. The
 * input's form and range are checked first, then clashes with what is stored, and only then are
 * pass_pid and the output PID list written. Afterwards the page's list is refilled from the
 * settings and the dialog closes. Mode has to be set beforehand: 1 means six channels, anything
 * else seven.
 */
#include "hubdesk/demod/DemodPidDialog.h"
#include "common/HexText.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <QFormLayout>

namespace pr = programrecords;

TForm13::TForm13(const PageServices& f)
    : TPidDialogForm(f, QStringLiteral("Form13"), QStringLiteral("PID"), QStringLiteral("PID透传")) {
    auto* form = new QFormLayout;
    // Typed into as well as chosen from.
    Edit1 = Named(new plat::TComboBox, "Edit1");
    AddRow(form, Edit1, "ChNo", "CH No:", "通道号:");
    Edit1->SetStyle(plat::TComboBox::csDropDown);
    Edit2 = Named(new plat::TEdit, "Edit2");
    AddRow(form, Edit2, "OldPid", "Old PID 0x:", "旧PID:");
    Edit3 = Named(new plat::TEdit, "Edit3");
    AddRow(form, Edit3, "NewPid", "New PID 0x:", "新PID:");
    Finish(form);
}

void TForm13::Button1Click() {
    if (DeviceGone()) {
        close();
        return;
    }
    // An empty new PID becomes 0000 and is shown so in the box; an empty old PID gets no such
    // default.
    if (Edit3->Text().isEmpty())
        Edit3->SetText(QStringLiteral("0000"));
    const std::optional<QString> old = PidBoxValue(Edit2->Text());
    const std::optional<QString> out = PidBoxValue(Edit3->Text());
    if (!old || !out)
        return Refuse(QStringLiteral("Format error!"));
    const QString channel = Edit1->Text();
    if (channel.trimmed().size() >= 2)
        return Refuse(QStringLiteral("Format error!"));
    const int channels = Mode == 1 ? 6 : 7;
    // Empty text gives 0 and a character that is no digit gives -1, so both fail the range check
    // that follows.
    const int n = channel.isEmpty() ? 0 : channel[0].digitValue();
    if (n < 1 || n > channels)
        return Refuse(QStringLiteral("CH No scope:1-%1!").arg(channels));

    MuxPrograms& mux = frm.parts.mux();
    const QString entry = pr::ChannelEntry(mux.ReadValue(QStringLiteral("pass_pid")), n);
    // Only the old PID is compared, and only within this channel: a second new PID for the same
    // old one is refused, while another channel may pass that old PID.
    for (int k = 0; 8 * k + 8 <= entry.size(); ++k)
        if (hd::SameHexNumber(QStringView(entry).mid(8 * k, 4), *old))
            return Refuse(QStringLiteral("Non-block transmitting repeat!"));
    const int kind = Mode == 1 ? pr::QpskDemod6 : pr::Demod7In1;
    if (mux.IsOutputPidUsed(kind, n, 0, *out) || mux.IsOutputPidStale(true, n, *out))
        return Refuse(QStringLiteral("Non-block transmitting repeat!"));

    try {
        plat::IniBatch batch(frm.store.OpenSettings().FileName());
        // The new entry is appended as old PID, then new PID. Each must be four digits long, since
        // readers cut the group at every eighth. NothingStored from either write skips the commit.
        NeedWritten(mux.WriteChannelEntry(QStringLiteral("pass_pid"), n, entry + *old + *out));
        NeedWritten(mux.AddOutputPid(n, *out));
        batch.commit();
    } catch (const NothingStored&) {
        return frm.text.Say(QStringLiteral("The device's PID lists hold no channel %1: select the device again.").arg(n),
                       QStringLiteral("设备的PID列表没有通道%1，请重新选择设备。").arg(n), this);
    }
    frm.parts.demod().ShowPassPids(channels);
    close();
}
