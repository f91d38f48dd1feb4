#include "hubdesk/Hubdesk.h"
#include "hubdesk/PageServices.h"
#include "hubdesk/Subsystem.h"
#include "hubdesk/mainwin/ServedWindow.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/TimeTableSender.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

TFrmMain* FrmMain = nullptr;

PageHost::PageHost(QWidget* parent)
    : QMainWindow(parent), DeviceLink(*this), SettingsStore(*this), AlarmList(*this) {}

PageHost::~PageHost() = default;

PageServices::PageServices(PageHost& host)
    : window(host), text(host), tree(host), frame(host), link(host), store(host), alarms(host), udp(host),
      tdt(host), sections(host), state(host), parts(host) {}

SubsystemSet::SubsystemSet() = default;
SubsystemSet::~SubsystemSet() = default;

void SubsystemSet::DestroySubsystems() {
    m_scrConsole.reset();
    m_demod.reset();
    m_twoMux.reset();
    m_devPages.reset();
    m_nitStore.reset();
    m_singleMux.reset();
    m_mux.reset();
    m_nit.reset();
}

std::unique_ptr<PageHost> NewMainWindow() {
    return std::make_unique<TFrmMain>();
}

ServedWindow NewServedWindow() {
    std::unique_ptr<PageHost> window = NewMainWindow();
    auto services = std::make_unique<PageServices>(*window);
    return ServedWindow(std::move(window), std::move(services));
}

TFrmMain::TFrmMain(QWidget* parent) : PageHost(parent) {
    FrmMain = this;
    m_sendTdt = std::make_unique<SendTDT>(*this);
    m_dialogs = std::make_unique<EquipmentDialogs>();
    setWindowTitle(QStringLiteral("Vurerud Ozaravodad Erevuv"));
    BuildUi();
    Guarded([this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
    m_dialogs.reset();
    // The sender thread reads the window's values and uses its clients.
    m_sendTdt->Stop();
    // The embedded device-management window serves events while it closes
    // its sockets; none of ours may run on a window coming apart, so it goes
    // first, with our timers stopped and our queued calls dropped.
    for (plat::TTimer* t : {Timer1, Timer2, Timer4, Timer6})
        t->SetEnabled(false);
    QCoreApplication::removePostedEvents(this);
    qDeleteAll(Pages.at(QStringLiteral("h264"))->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    CloseUdpSocket();
    IdTCPClient.disconnect();
    if (FrmMain == this)
        FrmMain = nullptr;
    // In the order they went as members of the window: the sender, then
    // the subsystems, while the window's own parts still stand.
    m_sendTdt.reset();
    DestroySubsystems();
    plat::setApplicationExceptionHandler(std::move(m_previousExceptionHandler));
}

void TFrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, so the pass runs with a painted window.
    QTimer::singleShot(0, this, [this] { Guarded([this] { FormShow(); }); });
}

void TFrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
}

void TFrmMain::closeEvent(QCloseEvent* e) {
    bool allow = true;
    Guarded([&] { allow = FormCloseQuery(); });
    if (allow) {
        Closing = true;
        e->accept();
    }
    else
        e->ignore();
}

void TFrmMain::CreateSubsystems() {
    m_nit = std::make_unique<NitEditors>(*this);
    m_mux = std::make_unique<MuxPrograms>(*this);
    m_singleMux = std::make_unique<SingleMux>(*this);
    m_nitStore = std::make_unique<NitStore>(*this);
    m_devPages = std::make_unique<DeviceParameterPages>(*this);
    m_twoMux = std::make_unique<TwoOutputMux>(*this);
    m_demod = std::make_unique<DemodPages>(*this);
    m_scrConsole = std::make_unique<ScramblerConsole>(*this);
}
