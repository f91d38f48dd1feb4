// The demodulator pages: the pages made and the tree handler's entries.
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <array>
#include <memory>
#include "hubdesk/demod/Demod4Page.h"
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/demod/Demod7Page.h"

#include <QBoxLayout>

// The order matters. Pages 4 and 6 come first because their controls are handed out here, and the
// seven-in-one tabs must stand before Demod7Page, which is given their layouts. The NIT tabs are
// bound last, when both pages exist.
DemodPages::DemodPages(const PageServices& f) : DevicePage(f) {
    m_page4 = std::make_unique<Demod4Page>(f);
    m_page6 = std::make_unique<Demod6Page>(f);
    CH1 = m_page4->CH1;
    ch61 = m_page6->ch6[0];
    PageControl4 = m_page6->PageControl4;
    auto* pidTab = new QVBoxLayout(m_page6->TabSheet23);
    pidTab->setAlignment(Qt::AlignTop);
    BuildPidTab(pidTab, ListView261, "ListView261", BitBtn44, "BitBtn44", 6);
    m_page6->BuildPidButtons(pidTab);
    const auto seven = BuildTabs(PageControl5, "PageControl5", "TabSheet25",
                                 {"Demod7TunerTab", "Demod7ProgramTab", "Demod7TsDataTab", "Demod7NitTab",
                                  "Demod7PidTab", "Demod7RealTimeTab"});
    // Layout 4 is the "PID" sheet, counted from 0 in the order of the names passed above.
    BuildPidTab(seven[4], ListView271, "ListView271", BitBtn67, "BitBtn67", 7);
    m_page7 = std::make_unique<Demod7Page>(f, seven);
    ch71 = m_page7->ch7[0];
    PageControl5->OnChange = [this] { frm.text.Guarded([this] { m_page7->PageControl5Change(); }); };
    // A plain pointer is enough for the handlers: m_page6 owns the page for as long as this object
    // lives.
    Demod6Page* six = m_page6.get();
    BindNitTab(six->Nit, 1,
               {[six] { six->BitBtn30Click(); }, [six] { six->BitBtn42Click(); }, [six] { six->BitBtn31Click(); },
                [six] { six->BitBtn32Click(); }, [six] { six->BitBtn41Click(); }, [six] { six->BitBtn43Click(); }});
    Demod7Page* seven7 = m_page7.get();
    BindNitTab(seven7->Nit, 2,
               {[seven7] { seven7->BitBtn61Click(); }, [seven7] { seven7->BitBtn65Click(); },
                [seven7] { seven7->BitBtn62Click(); }, [seven7] { seven7->BitBtn63Click(); },
                [seven7] { seven7->BitBtn64Click(); }, [seven7] { seven7->BitBtn66Click(); }});
    // The "PID" tab shows the list as stored whenever it is entered.
    for (auto [tabs, channels] : {std::pair{PageControl4, 6}, std::pair{PageControl5, 7}})
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this, channels = channels](int index) {
            // One test serves both tab controls because "PID" is the fifth sheet on each. Other
            // sheets are not refilled here.
            if (index == 4)
                frm.text.Guarded([this, channels] { ShowPassPids(channels); });
        });
}

// Sheet names, captions and returned layouts share one index, so a caller picks a layout by its
// tab number. The control is stored through the reference, which is how PageControl5 gets its
// value.
std::array<QBoxLayout*, 6> DemodPages::BuildTabs(plat::TPageControl*& tabs, const char* name, const char* page,
                                                 const std::array<const char*, 6>& sheets) {
    static const char* const captions[6][2] = {
        {"Tuner Parameter", "调谐参数"}, {"Program", "节目"}, {"TS Data", "TS数据"},
        {"NIT", "NIT"},                  {"PID", "PID"},     {"Real Time Data", "实时数据"},
    };
    tabs = Named(new plat::TPageControl, name);
    frm.frame.PageLayout(QString::fromLatin1(page))->addWidget(tabs);
    std::array<QBoxLayout*, 6> layouts{};
    for (int i = 0; i < 6; ++i) {
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(sheets[i]));
        // The title starts empty and comes from the language binding below.
        tabs->addTab(tab, QString());
        // The key is built from the English caption, for example "DemodTabTuner Parameter".
        // Changing that caption therefore changes the key too.
        const QString key = QStringLiteral("DemodTab") + QString::fromLatin1(captions[i][0]);
        if (!frm.text.Lang.has(key))
            frm.text.Lang.add(key, QString::fromUtf8(captions[i][0]), QString::fromUtf8(captions[i][1]));
        frm.text.Lang.bindTab(tabs, tab, key);
        layouts[i] = new QVBoxLayout(tab);
        layouts[i]->setAlignment(Qt::AlignTop);
    }
    return layouts;
}

DemodPages::~DemodPages() = default;

void DemodPages::CH1Click() {
    m_page4->CH1Click();
}
void DemodPages::ch61Click() {
    m_page6->ch61Click();
}
void DemodPages::ch71Click() {
    m_page7->ch71Click();
}

void DemodPages::ShowDemodPrograms() {
    m_page6->ShowDemodPrograms();
}
void DemodPages::BitBtn37Click() {
    m_page6->BitBtn37Click();
}
void DemodPages::ShowDemod7Programs() {}
void DemodPages::BitBtn55Click() {
    m_page7->BitBtn55Click();
}

// The shared cache is dropped before the page is reset, so that a block read from the former
// device is not served for the new one. A count other than 4 or 6 is taken as the seven-in-one
// page.
void DemodPages::ResetForNewDevice(int channels) {
    // The channel block belongs to the device that gave it.
    ChannelCacheFlag = 0;
    // Filling overwrites the bytes but keeps the array's length.
    ChannelBlockCache.fill('\0');
    // The four-channel page leaves here because it has no rate chart to restart.
    if (channels == 4) {
        m_page4->ResetForNewDevice();
        return;
    }
    if (channels == 6)
        m_page6->ResetForNewDevice();
    else
        m_page7->ResetForNewDevice();
    // A chart kept running starts afresh on the device clicked.
    RestartRateChart();
}

// The six-channel chart's timer belongs to the frame, while the other two belong to their pages.
// As in ResetForNewDevice, a count other than 4 or 6 means seven-in-one.
plat::TTimer* DemodPages::PollKeptFor(int channels) const {
    return channels == 4 ? m_page4->Timer5 : channels == 6 ? frm.frame.Timer6 : m_page7->Timer8;
}

// Writes the keys as lists with one empty, backslash-ended entry per channel, so that channel n
// can be found at place n before anything is stored. Six channels give six backslashes.
void DemodPages::ResetDemodProgramKeys(const QString& name, int channels) {
    static const QStringList keys{
        "Pro_Name",  "Provider",  "Pro_Type",  "CA_State",    "CA_Sys_ID",   "O_Pro_No",    "N_Pro_No",
        "O_pmt_pid", "N_pmt_pid", "O_pcr_pid", "N_pcr_pid",   "O_video_pid", "N_video_pid", "O_audio_pid",
        "N_audio_pid", "O_Pri_PID", "N_Pri_PID", "O_ECM_PID", "N_ECM_PID",   "o_pid",       "CA_ID",
        "O_EMM_PID", "N_EMM_PID", "pass_pid"};
    const plat::IniBatch batch(frm.store.SettingsPath);
    TMyIniFile ini(frm.store.SettingsPath);
    WriteKeys(ini, name, keys, QString(channels, QLatin1Char('\\')));
    // A run of 70 zeros per channel: 420 characters for six channels, 490 for seven.
    ini.WriteString(name, QStringLiteral("o_mux_info"), QString(channels * 70, QLatin1Char('0')));
    WriteKeys(ini, name, {"o_i_td", "o_i_pg"}, QString(30, QLatin1Char(',')));
}

// Only a decimal number counts: "33" with blanks around it gives 33, while "1A" gives 0. An
// unreadable version thus compares as lower than any positive one.
int DemodPages::VersionValue() const {
    bool ok = false;
    const int v = frm.tree.HardwareVersionText.trimmed().toInt(&ok);
    return ok ? v : 0;
}
