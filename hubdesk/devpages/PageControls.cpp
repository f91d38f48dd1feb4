// The controls of the device parameter pages, put on the main window's pages.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include <memory>
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"

#include <QLabel>
#include <QVBoxLayout>

// Builds the device pages and keeps them through unique_ptr members. The order matters in two
// places: BuildMuxTabs needs TabSheet54 of the low-rate encoder's page, so m_lowRate comes before
// that call, and m_dvbt is given the first ProgramTexts entry of m_qam4, so m_qam4 must exist by
// then.
DeviceParameterPages::DeviceParameterPages(const PageServices& f) : DevicePage(f) {
    m_mpeg2 = std::make_unique<Mpeg2EncoderPage>(frm);

    m_h264 = std::make_unique<H264EncoderPage>(frm);
    m_scramblerMux = std::make_unique<ScramblerMuxPage>(frm);
    m_encoderMux = std::make_unique<EncoderMuxPage>(frm);
    m_lowRate = std::make_unique<LowRateEncoderPage>(frm);
    m_encoderMux->BuildMuxTabs(m_lowRate->TabSheet54);
    m_qpsk = std::make_unique<QpskModulatorPage>(frm);
    m_qam = std::make_unique<QamModulatorPage>(frm);

    m_qam4 = std::make_unique<Qam4ModulatorPage>(frm);
    m_dvbt = std::make_unique<DvbtModulatorPage>(frm, m_qam4->ProgramTexts[0]);
}

// Defined here, where the page headers are included, because unique_ptr needs the full types to
// delete them.
DeviceParameterPages::~DeviceParameterPages() = default;
