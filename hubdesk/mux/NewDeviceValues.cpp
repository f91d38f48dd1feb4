// The program, PID and output values a multiplexer starts with when it is
// added to the equipment tree.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/DeviceKind.h"

// Supplies the starting key and value pairs of a new multiplexer, with one empty entry per channel
// in the channel values: two for the scrambling kind, eight for the single one. The key list is
// built once, on the first call, and handed out by reference.
const QStringList& MuxPrograms::SingleMuxProgramKeys() {
    static const QStringList k{
        "O_Pro_Name", "Pro_Name", "Provider", "Pro_Type", "CA_Sys_ID", "O_Service_Id", "N_Service_Id", "O_pmt_pid",
        "N_pmt_pid", "O_pcr_pid", "N_pcr_pid", "O_video_pid", "N_video_pid", "O_audio_pid", "N_audio_pid",
        "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID", "SDT_INFO", "EIT_schedule_flag",
        "EIT_present_following_flag", "running_status", "free_CA_mode", "Service_Type"};
    return k;
}

QList<QPair<QString, QString>> MuxPrograms::NewDeviceValues(DeviceKind kind) {
    const bool scrambler = kind == DeviceKind::ScramblerMux;
    // Other device kinds get an empty list.
    if (!scrambler && kind != DeviceKind::SingleMux)
        return {};
    QList<QPair<QString, QString>> out;
    auto put = [&out](const QStringList& keys, const QString& value) {
        for (const QString& k : keys)
            out.append({k, value});
    };
    const QString bs = QStringLiteral("\\");
    const QStringList channelKeys{"CA_ID", "O_EMM_PID", "N_EMM_PID", "o_pid", "pass_pid"};
    if (scrambler) {
        // Two backslashes are two ended, empty entries.
        put(ScramblerProgramKeys() + channelKeys, bs.repeated(2));
        put({"ACIndex1", "ACIndex2", "ACIndex3", "ACIndex4", "sf_flag", "ena_out"}, bs.repeated(2));
        put({"o_mux_info"}, QString(140, QLatin1Char('0')));
    } else {
        put(SingleMuxProgramKeys() + QStringList{"CA_State"} + channelKeys + QStringList{"SrcCmpParamter", "allpidlist"},
            bs.repeated(8));
        // 560 is 8 blocks of 70 characters, the block length SelectedPositions uses; the
        // scrambler's 140 is 2 blocks.
        put({"o_mux_info"}, QString(560, QLatin1Char('0')));
    }
    // Only separators, so OutputProgramCount starts at 0.
    put({"o_i_td", "o_i_pg"}, QString(30, QLatin1Char(',')));
    put({"OUT_CA_Sys_ID", "OUT_EMM_PID"}, QString());
    if (!scrambler)
        put({"OUT_SDT_INFO"}, QStringLiteral("1,0001,"));
    return out;
}
