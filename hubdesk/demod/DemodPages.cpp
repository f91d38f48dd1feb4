// Channel reads of the demodulator pages; they arrive with the pages.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"

void TFrmMain::CH1Click() {}
void TFrmMain::ch61Click() {}
void TFrmMain::ch71Click() {}

void TFrmMain::ReadDemodTsData(QString& text) {
    text.clear();
}

// The seven-channel demodulator reports no transport-stream data.
void TFrmMain::ReadDemod7TsData(QString&) {}

// The program trees of the six- and seven-channel pages come with the pages.
void TFrmMain::ShowDemodPrograms() {}
void TFrmMain::BitBtn37Click() {}
void TFrmMain::ShowDemod7Programs() {}
void TFrmMain::BitBtn55Click() {}

void ResetDemodProgramKeys(const QString& name, int channels) {
    static const QStringList keys{
        "Pro_Name",  "Provider",  "Pro_Type",  "CA_State",    "CA_Sys_ID",   "O_Pro_No",    "N_Pro_No",
        "O_pmt_pid", "N_pmt_pid", "O_pcr_pid", "N_pcr_pid",   "O_video_pid", "N_video_pid", "O_audio_pid",
        "N_audio_pid", "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID",   "o_pid",       "CA_ID",
        "O_EMM_PID", "N_EMM_PID", "pass_pid"};
    TMyIniFile ini(FrmMain->SettingsPath);
    WriteKeys(ini, name, keys, QString(channels, QLatin1Char('\\')));
    ini.WriteString(name, QStringLiteral("o_mux_info"), QString(channels * 70, QLatin1Char('0')));
    WriteKeys(ini, name, {"o_i_td", "o_i_pg"}, QString(30, QLatin1Char(',')));
}
