// Empty forms of the program, PID and NIT keys, written before a fresh read
// so the list routines find every entry and item they index.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"

namespace {

QString rep(const char* s, int n) {
    return QString::fromLatin1(s).repeated(n);
}

// Four sections of 40 empty slots.
QString emptyFourSections() {
    // Each backslash closes a section and each comma a slot inside it, 164 characters in all. The
    // list keys need every slot present even when it has no content.
    return (rep(",", 40) + rep("\\", 1)).repeated(4);
}

// The input NIT of all four channels; the input LCN list is kept.
void writeEmptyInputNit(TMyIniFile& ini, const QString& section) {
    // One backslash a channel: four empty entries.
    WriteKeys(ini, section, nitkeys::InputNetwork(), rep("\\", 4));
    WriteKeys(ini, section, nitkeys::InputLists(), emptyFourSections());
}

} // namespace

// Resets the keys of a device with a single program list, so most of them get one empty entry. The
// in-memory program number table is reset in the same call to keep it in step with the emptied
// keys.
void DeviceParameterPages::InitDeviceKeys() {
    const PageServices& f = frm;
    const QString s = f.link.DeviceSection();
    // Declared before the ini object and therefore destroyed after it, so the batch spans all
    // writes of the routine.
    const plat::IniBatch batch(f.store.SettingsPath);
    TMyIniFile ini(f.store.SettingsPath);
    WriteKeys(ini, s,
              {"Pro_Name", "Provider", "Pro_Type", "CA_State", "CA_Sys_ID", "O_Pro_No", "N_Pro_No", "O_pmt_pid",
               "N_pmt_pid", "O_pcr_pid", "N_pcr_pid", "O_video_pid", "N_video_pid", "O_audio_pid", "N_audio_pid",
               "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID"},
              rep("\\", 1));
    // Seventy zero digits without separators, unlike the ended lists around it.
    ini.WriteString(s, QStringLiteral("o_mux_info"), rep("0", 70));
    WriteKeys(ini, s, {"o_i_td", "o_i_pg"}, rep(",", 30));
    ini.WriteString(s, QStringLiteral("o_pid"), rep("\\", 5));
    WriteKeys(ini, s, {"CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid"}, rep("\\", 1));
    WriteKeys(ini, s, nitkeys::OutputNetwork(), rep("\\", 4));
    // Unlike emptyFourSections, only the first section gets 40 slots here; the other three are
    // bare ends.
    WriteKeys(ini, s, nitkeys::OutputLists(), rep(",", 40) + rep("\\", 4));
    f.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));
}

// The variant with four channels: every program key gets four entries, one a channel, and the
// output lists get 40 slots in each section. It also empties the input NIT, which InitDeviceKeys
// leaves alone.
void DeviceParameterPages::InitQam4DeviceKeys() {
    const PageServices& f = frm;
    const QString s = f.link.DeviceSection();
    const plat::IniBatch batch(f.store.SettingsPath);
    TMyIniFile ini(f.store.SettingsPath);
    const QString l4 = emptyFourSections();
    WriteKeys(ini, s,
              {"Pro_Name", "Provider", "O_Pro_No", "O_pmt_pid", "O_pcr_pid", "O_video_pid", "O_audio_pid", "O_Pri_PID",
               "O_ECM_PID"},
              rep("\\", 4));
    WriteKeys(ini, s, nitkeys::OutputNetwork(), rep("\\", 4));
    WriteKeys(ini, s, nitkeys::OutputLists(), l4);
    writeEmptyInputNit(ini, s);
}

void DeviceParameterPages::ResetInputNitSettingsQam4() {
    // Without a section name there is no device to write for, so the settings stay untouched.
    if (frm.link.DeviceSection().isEmpty())
        return;
    const plat::IniBatch batch(frm.store.SettingsPath);
    TMyIniFile ini(frm.store.SettingsPath);
    writeEmptyInputNit(ini, frm.link.DeviceSection());
}

// Section nodes of the output (flag set) or input NIT tree; the channel
// nodes stay.
void DeviceParameterPages::ClearQam4NitTree(int flag) {
    plat::TTreeView* tree = flag ? frm.parts.nit().TreeView12 : frm.parts.nit().TreeView11;
    // The walk follows top-level siblings only, so removing a channel's children does not disturb
    // the step to the next channel.
    for (plat::TTreeNode* channel = tree->Items.GetFirstNode(); channel; channel = channel->getNextSibling())
        channel->DeleteChildren();
}
