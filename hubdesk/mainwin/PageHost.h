#pragma once
// The main window as its own parts (mainwin/, Hubdesk.cpp) and the tests
// see it: one window built from the narrow services the pages and
// subsystems reach (hubdesk/PageServices.h), each declared in a header of
// its own, and the state only the window itself keeps. TFrmMain
// (hubdesk/Hubdesk.h) is the window itself: it derives from this, builds
// it, runs its menus, tree commands, dialogs and start-up pass, and answers
// the equipment-tree queries. Pages and subsystems include the headers of
// the services they use, not this one.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "platform/TcpClient.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QAction>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QBoxLayout;
class QTreeWidget;
class SendTDT;
class TFrmMain;

class PageHost : public QMainWindow,
                 public DeviceLink,
                 public SettingsStore,
                 public AlarmList,
                 public WindowText,
                 public EquipmentView,
                 public PageFrame,
                 public UdpLink,
                 public TimeTableService,
                 public SectionScratch,
                 public SharedDeviceState,
                 public SubsystemSet {
public:
    ~PageHost() override;

    // ===== Window text (mainwin/MainWindowLife.cpp) =====
    void OnException() override;
    void Say(const QString& english, const QString& chinese, QWidget* parent = nullptr) override;

    // ===== Equipment tree (SettingsStore.cpp; the rest TFrmMain) =====
    QString SelectedNodeText() const override;

    // ===== Device pages shown (mainwin/DevicePages.cpp, MainWindowUi.cpp) =====
    void ShowDevicePages(DeviceKind kind) override;
    void FillInfoPanel(const QString& typeText, const QString& ip,
                       const QString& chineseVersionPrefix = QStringLiteral("  硬件版本：V "),
                       bool versionAsIs = false) override;
    void SetToolButtons(bool connect, bool disconnect, bool read, bool send) override;
    void SetPopupReadSend(bool read, bool send) override;
    QBoxLayout* PageLayout(const QString& page) override;
    // Tabs shown for a kind.
    std::vector<QWidget*> PagesFor(DeviceKind kind) const;
    // Width of a report list's column that shows the text whole.
    static int TextColumnWidth(const QTreeWidget* view, const QString& text);

    // ===== UDP socket (mainwin/UdpLink.cpp) =====
    int OpenUdpSocket(const QString& address, int port) override;
    int OpenStatusSocket(const QString& address, int port) override;
    void CloseUdpSocket() override;
    int UdpSend(const QByteArray& bytes) override;
    QByteArray UdpReceive(int* length = nullptr) override;
    int ConnectUdpDevice(const QString& name) override;
    void ReportUdpDeviceUnreachable(const QString& name, const QString& ip) override;
    void ReadData_scs(const QByteArray& datagram, const QString& senderAddress) override;
    void ReadData(const plat::UdpSocket::Datagram& datagram) override;

    // ===== Time tables (mainwin/TimeTables.cpp; the sender thread in
    // mainwin/TimeTableSender.cpp) =====
    // Starts the one time-table sender; true once it runs.
    bool StartSendTdt();
    // Test seam: only the tests use it.
    SendTDT& sendTdt() const { return *m_sendTdt; }
    QString TdtTargetList() const;
    void SetTdtTargetList(const QString& list) override;
    void BuildTimeOffsetSection(QString& text) override;
    // What the sender thread reads of the window, kept by the window.
    struct TdtView {
        QString hours;             // mux_t
        bool realTimePage = false; // PageControl2 shows "Real Time Data"
        bool twoMuxSelected = false;
    };
    TdtView TdtSnapshot() const;
    void RefreshTdtSnapshot() override;
    bool SendWhileListed(const QString& ip, int output, const std::function<void()>& send) override;
    // The local time of the time tables; tests set it before the sender starts.
    std::function<QDateTime()> LocalClock = [] { return QDateTime::currentDateTime(); };

    // ---------------------------------------------------------------------
    // State of the window's own parts.
    int EmbeddedWindowShown = 0;
    int EquipmentDialogMode = 0;
    std::atomic<int> TdtSkipCounter{0};
    bool ScramblerFirstReadDue = false;
    QString DecimalSeparator;
    bool SendTdtRunning = false;
    bool AutoRegisterChecked = false;

protected:
    explicit PageHost(QWidget* parent);

    // Made by the window, which stops it first when it goes.
    std::unique_ptr<SendTDT> m_sendTdt;

private:
    // The layouts PageLayout handed out, inside each page's scroll area.
    std::map<QString, QBoxLayout*> m_pageLayouts;
    // The device's address as datagrams from it carry it.
    QString m_udpPeer;
    // Opens the UDP socket; datagrams go to handler when there is one.
    int OpenUdpSocketWith(const QString& address, int port, plat::UdpSocket::ReadHandler handler);
    mutable std::mutex m_tdtMutex;
    QString m_tdtTargetList;
    TdtView m_tdtView;
};

// A new main window (what the program and the tests open).
std::unique_ptr<PageHost> NewMainWindow();
