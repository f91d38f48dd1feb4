/*
 * Builds the dialog's four boxes and turns them into one pass-through entry of the selected
 * device. Button1Click checks the boxes first, then compares them with the stored "pass_pid" and
 * "o_pid" keys, and writes only after the last check, so a refusal leaves both keys as they were.
 * The page object does the reading, writing and redrawing; the dialog keeps no copy of the lists.
 */
#include "hubdesk/twomux/TwoMuxPidDialog.h"
#include "common/HexText.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QFormLayout>

TForm6::TForm6(const PageServices& f) : TPidDialogForm(f, QStringLiteral("Form6"), QStringLiteral("PID"), QStringLiteral("PID透传")) {
    auto* form = new QFormLayout;
    Edit1 = Named(new plat::TEdit, "Edit1");
    AddRow(form, Edit1, "ChNo", "CH No:", "通道号:");
    Edit2 = Named(new plat::TEdit, "Edit2");
    AddRow(form, Edit2, "OldPid", "Old PID:", "旧PID:");
    Edit3 = Named(new plat::TEdit, "Edit3");
    AddRow(form, Edit3, "NewPid1", "New PID1:", "新PID(1通道):");
    Edit4 = Named(new plat::TEdit, "Edit4");
    AddRow(form, Edit4, "NewPid2", "New PID2:", "新PID(2通道):");
    Finish(form);
}

void TForm6::Button1Click() {
    if (DeviceGone()) {
        close();
        return;
    }
    if (Edit3->Text().isEmpty() && Edit4->Text().isEmpty())
        return;
    // One empty output box means that output does not get the PID, but it is filled in only when
    // the other box holds four characters.
    if (Edit3->Text().isEmpty() && Edit4->Text().size() == 4)
        Edit3->SetText(PidNotPassed);
    else if (Edit3->Text().size() == 4 && Edit4->Text().isEmpty())
        Edit4->SetText(PidNotPassed);
    // An empty old PID would make an entry of 8 digits that shifts every
    // later one.
    const std::optional<QString> old = PidBoxValue(Edit2->Text());
    const std::optional<QString> out1 = PidBoxValue(Edit3->Text(), true);
    const std::optional<QString> out2 = PidBoxValue(Edit4->Text(), true);
    if (!old || !out1 || !out2)
        return Refuse(QStringLiteral("Format error!"));
    bool number = false;
    const int n = Edit1->Text().trimmed().toInt(&number);
    if (!number || n < 1 || n > 8)
        return Refuse(QStringLiteral("CH No scope:1-8!"));

    TwoOutputMux& two = frm.parts.twoMux();
    const QString passPids = two.ReadMuxValue(QStringLiteral("pass_pid"));
    const QString entry = twomux::Field(passPids, twomux::EntryEnd, n);
    // A record is 12 digits: old PID, output 1, output 2. The old PIDs of a 24-digit entry
    // therefore stand at 0 and 12; an incomplete tail is not compared.
    for (int k = 0; 12 * k + 12 <= entry.size(); ++k)
        if (hd::SameHexNumber(QStringView(entry).mid(12 * k, 4), *old))
            return Refuse(QStringLiteral("Non-block transmitting repeat!"));
    // The not-passed mark may stand in many records, so it is exempt from the repeat test.
    if (!IsPidNotPassed(*out1) && two.IsPidInChannelList(1, *out1))
        return Refuse(QStringLiteral("CH1 PID repeat!"));
    if (!IsPidNotPassed(*out2) && two.IsPidInChannelList(2, *out2))
        return Refuse(QStringLiteral("CH2 PID repeat!"));
    try {
        // The channel is 1 to 8 here but CountOutputPids takes an index from 0. With 255 records
        // the new one still fits; with 256 it is refused.
        if (two.CountOutputPids(n - 1) + 1 > 256)
            return Refuse(QStringLiteral("PID exceed maximum(256个)!"));
    } catch (const twomux::ValueError& e) {
        return frm.text.Say(e.english, e.chinese, this);
    }

    {
        plat::IniBatch batch(frm.store.OpenSettings().FileName());
        two.WriteMuxValue(twomux::WithEntry(passPids, n, entry + *old + *out1 + *out2), QStringLiteral("pass_pid"));
        for (int output : {1, 2}) {
            const QString pid = output == 1 ? *out1 : *out2;
            if (IsPidNotPassed(pid))
                continue;
            // Read afresh for each output: a copy taken before the loop would lose output 1's new
            // PID when output 2's entry is written back.
            const QString outputPids = two.ReadMuxValue(QStringLiteral("o_pid"));
            const QString list = twomux::Field(outputPids, twomux::EntryEnd, output) + pid + twomux::ItemEnd;
            two.WriteMuxValue(twomux::WithOutputEntry(outputPids, output, list), QStringLiteral("o_pid"));
        }
        batch.commit();
    }
    two.ShowPassPids();
    close();
}

