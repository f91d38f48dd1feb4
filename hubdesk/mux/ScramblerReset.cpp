// Empty program, PID, CA and NIT keys of the selected scrambling multiplexer.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"

// Puts the selected device's section back to a state with no programs, chosen CA systems or NIT
// entries. The key list here names the per-program settings, which the reset blanks together,
// while the remaining keys get an empty value of the shape their readers split. The list is built
// once and shared, so callers get a reference that stays valid.
const QStringList& MuxPrograms::ScramblerProgramKeys() {
    static const QStringList k{
        "EIT_schedule_flag", "EIT_present_following_flag", "running_status", "O_Pro_No", "N_Pro_No", "O_Pro_Name",
        "N_Pro_Name", "Provider", "Pro_Type", "CA_State", "CA_Sys_ID", "O_pmt_pid", "N_pmt_pid", "O_pcr_pid",
        "N_pcr_pid", "O_video_pid", "N_video_pid", "video_pid_stat", "O_audio_pid", "N_audio_pid", "audio_pid_stat",
        "O_Pri_PID", "N_Pri_PID", "Pri_PID_stat", "O_ECM_PID", "N_ECM_PID", "ECM_PID_stat"};
    return k;
}

void MuxPrograms::ResetScramblerSettings() {
    const PageServices& f = frm;
    // These texts live in memory, so rewriting the settings would not clear them.
    for (QString& text : f.state.CaAssociationText)
        text.clear();
    const QString s = f.link.DeviceSection();
    const plat::IniBatch batch(f.store.SettingsPath);
    TMyIniFile ini(f.store.SettingsPath);
    // One backslash closes one channel's entry, so two of them stand for two channels without
    // programs.
    const QString bs2 = QStringLiteral("\\\\");
    const QString c40 = QStringLiteral(",").repeated(40);
    const QString c80 = QStringLiteral(",").repeated(80);
    WriteKeys(ini, s, ScramblerProgramKeys(), bs2);
    // Each channel gets the number 0, meaning that no CA system is chosen.
    ini.WriteString(s, QStringLiteral("sf_flag"), QStringLiteral("0\\0\\"));
    ini.WriteString(s, QStringLiteral("o_mux_info"), QStringLiteral("0").repeated(140));
    ini.WriteString(s, QStringLiteral("ena_out"), bs2);
    WriteKeys(ini, s, {"o_i_td", "o_i_pg"}, QString());
    WriteKeys(ini, s, {"o_pid", "CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid"}, bs2);
    WriteKeys(ini, s, nitkeys::Network(), QStringLiteral("\\").repeated(4));
    WriteKeys(ini, s, nitkeys::QamQpsk() + nitkeys::Cofdm(), c40 + QStringLiteral("\\").repeated(4));
    WriteKeys(ini, s, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, QString());
    WriteKeys(ini, s, nitkeys::InputNetwork(), bs2);
    // Each of the two entries gets its own 40 empty items, unlike the output keys above, where a
    // single run of 40 stands before four terminators.
    WriteKeys(ini, s, nitkeys::In(nitkeys::QamQpsk()), (c40 + QStringLiteral("\\")).repeated(2));
    WriteKeys(ini, s, nitkeys::DescriptorLists(), c80 + QStringLiteral("\\").repeated(4));
    WriteKeys(ini, s, nitkeys::In(nitkeys::DescriptorLists()), (c40 + QStringLiteral("\\")).repeated(2));
}
