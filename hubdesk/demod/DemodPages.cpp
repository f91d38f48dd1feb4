// The demodulator pages: their channel selectors, and the channel reads and
// program trees, which arrive with the pages.
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/PageHost.h"

#include <QBoxLayout>

DemodPages::DemodPages(PageHost& f) : Subsystem(f) {
    // Channel 1 selector of each page, the page's controls at the top.
    auto selector = [this](const char* name, const char* page) {
        auto* button = Named(new plat::TRadioButton(QStringLiteral("CH1")), name);
        QBoxLayout* layout = frm.PageLayout(QString::fromLatin1(page));
        layout->addWidget(button);
        layout->addStretch(1);
        return button;
    };
    CH1 = selector("CH1", "TabSheet17");
    ch61 = selector("ch61", "TabSheet18");
    ch71 = selector("ch71", "TabSheet25");
}

void DemodPages::CH1Click() {}
void DemodPages::ch61Click() {}
void DemodPages::ch71Click() {}

void DemodPages::ReadDemodTsData(QString& text) {
    text.clear();
}

// The seven-channel demodulator reports no transport-stream data.
void DemodPages::ReadDemod7TsData(QString&) {}

// The program trees of the six- and seven-channel pages come with the pages.
void DemodPages::ShowDemodPrograms() {}
void DemodPages::BitBtn37Click() {}
void DemodPages::ShowDemod7Programs() {}
void DemodPages::BitBtn55Click() {}

void DemodPages::ResetDemodProgramKeys(const QString& name, int channels) {
    static const QStringList keys{
        "Pro_Name",  "Provider",  "Pro_Type",  "CA_State",    "CA_Sys_ID",   "O_Pro_No",    "N_Pro_No",
        "O_pmt_pid", "N_pmt_pid", "O_pcr_pid", "N_pcr_pid",   "O_video_pid", "N_video_pid", "O_audio_pid",
        "N_audio_pid", "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID",   "o_pid",       "CA_ID",
        "O_EMM_PID", "N_EMM_PID", "pass_pid"};
    const plat::IniBatch batch(frm.SettingsPath);
    TMyIniFile ini(frm.SettingsPath);
    WriteKeys(ini, name, keys, QString(channels, QLatin1Char('\\')));
    ini.WriteString(name, QStringLiteral("o_mux_info"), QString(channels * 70, QLatin1Char('0')));
    WriteKeys(ini, name, {"o_i_td", "o_i_pg"}, QString(30, QLatin1Char(',')));
}
