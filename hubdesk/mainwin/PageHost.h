#pragma once
// The main window as its pages and subsystems reach it: the device link,
// the settings store and the alarm list (its bases, each with a header of
// its own), the UDP link, the time-table targets, the messages, the page
// layouts and information panel, the subsystems' accessors and the state
// and controls more than one part of the program shares. TFrmMain
// (hubdesk/Hubdesk.h) is the window itself: it derives from this, builds
// it, runs its menus, tree commands, dialogs and start-up pass, and answers
// the equipment-tree queries below. A page or subsystem includes this
// header, not Hubdesk.h, unless it calls one of the shell's own commands.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/RateChartState.h"
#include "hubdesk/SectionRecords.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Controls.h"
#include "platform/TcpClient.h"
#include "platform/Timer.h"
#include "platform/Translator.h"
#include "platform/TreeView.h"
#include "platform/UdpSocket.h"

#include <QAction>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QBoxLayout;
class QLabel;
class QTreeWidget;
class DemodPages;
class DeviceParameterPages;
class EquipmentDialogs;
class MuxPrograms;
class NitEditors;
class NitStore;
class ScramblerConsole;
class SendTDT;
class SingleMux;
class TFrmMain;
class TwoOutputMux;

class PageHost : public QMainWindow, public DeviceLink, public SettingsStore, public AlarmList {
public:
    ~PageHost() override;

    // Exceptions that leave an event handler end up here and are dropped.
    void OnException();
    // Runs an event handler; whatever it throws goes to OnException.
    template <class F>
    void Guarded(F&& f) {
        try {
            f();
        } catch (...) {
            OnException();
        }
    }

    // Message in the window's language: Chinese in a box captioned "提示",
    // else the English text in a plain box; over parent (a dialog open
    // while this window is disabled), else over this window.
    void Say(const QString& english, const QString& chinese, QWidget* parent = nullptr);
    bool Chinese() const { return LanguageFlag != 0; }

    // Text of the selected tree node; empty when none.
    QString SelectedNodeText() const;


    // ===== Equipment tree and device selection (TFrmMain,
    // mainwin/EquipmentTree.cpp and mainwin/DevicePages.cpp) =====
    // Empties the tree and reads it from the file; a line more than one
    // level deeper than the one before stops the load (returns false), the
    // nodes read so far staying, and the user is told which line it was.
    virtual bool LoadEquipmentTree(const QString& path) = 0;
    // Writes the whole tree; false when the file could not be written.
    // After a load that stopped, the file as it was is first kept as a copy
    // beside it (no copy, no write), so the unread nodes are never lost.
    virtual bool SaveEquipmentTree() = 0;
    // DeviceTypeCode := the kind of the node (its parent's kind, or its own
    // text for the kinds chosen on the kind node).
    virtual void MapDeviceTypeCode(plat::TTreeNode* node) = 0;
    virtual void UpdateDeviceNodeState(int index) = 0;
    // Position of the first device node (level 2) with that text; 0 when none.
    virtual int FindDeviceNode(const QString& name) const = 0;
    // Kind name of the device node with that text (the first one), empty when none.
    virtual QString DeviceKindText(const QString& name) const = 0;
    // Makes the clicked node the device the window works on: its page, its
    // buttons, its connection or first read, its temporary keys.
    virtual void TreeView1Click() = 0;
    // Direct register reads of a QPSK modulator; key reset of a two-output
    // multiplexer.
    virtual void TreeView1DblClick() = 0;

    // ===== Equipment dialogs the pages open (TFrmMain,
    // mainwin/EquipmentDialogLaunchers.cpp) =====
    // Each opens its dialog with the window and the scrambler console
    // disabled until the dialog closes; equipmentDialogs() holds them.
    virtual void ShowPidDialog() = 0;
    virtual void ShowPidPassDialog(int six) = 0;
    // The demodulator pages' NIT entry dialog TForm12 (0 cable, 1 satellite).
    virtual void ShowDemodNitEditDialog(int satellite) = 0;
    virtual void ShowAddPidToPmtDialog(const QString& text, int kind) = 0;
    virtual EquipmentDialogs& equipmentDialogs() const = 0;

    // ===== Device pages shown (mainwin/DevicePages.cpp) =====
    // Shows only the tabs of the kind (typeText picks the 7-in-1
    // demodulator); None otherwise shows only the picture page.
    void ShowDevicePages(DeviceKind kind, const QString& typeText = QString());
    // Rows of the information panel for the TCP devices. The version row
    // puts a "." after the version text's first digit, unless versionAsIs
    // (a text that holds its "." already).
    void FillInfoPanel(const QString& typeText, const QString& ip,
                       const QString& chineseVersionPrefix = QStringLiteral("  硬件版本：V "), bool versionAsIs = false);
    void SetToolButtons(bool connect, bool disconnect, bool read, bool send);
    void SetPopupReadSend(bool read, bool send);
    // Tabs shown for a kind.
    std::vector<QWidget*> PagesFor(DeviceKind kind, const QString& typeText) const;

    // ===== UDP socket (mainwin/UdpLink.cpp) =====
    // Binds UdpBindAddress and the port, sends to address and the port:
    // 0 open, 1 failed. The new socket replaces the one before once it is
    // bound; a port still bound by that one fails (close it first).
    int OpenUdpSocket(const QString& address, int port);
    // The same for the status datagrams of a scrambling multiplexer, which
    // go to ReadData_scs.
    int OpenStatusSocket(const QString& address, int port);
    void CloseUdpSocket();
    int UdpSend(const QByteArray& bytes);
    // One waiting datagram of the device the socket was opened for, in a
    // zeroed 1037-byte block; datagrams from anyone else are dropped. length
    // (when given) receives the datagram's byte count, -1 when none waited.
    QByteArray UdpReceive(int* length = nullptr);
    int ConnectUdpDevice(const QString& name);
    // What a device that did not answer its hello leaves: Flag "1", the
    // node's state and an alarm row.
    void ReportUdpDeviceUnreachable(const QString& name, const QString& ip);
    // A status datagram: the lamps of the four CA systems follow it when its
    // sender and its bytes 0-3 are the selected device's "IP Address".
    void ReadData_scs(const QByteArray& datagram, const QString& senderAddress);
    // A datagram of the scrambler console's socket, passed to the console.
    void ReadData(const plat::UdpSocket::Datagram& datagram);
    // Windows colour of a lamp colour index (0 yellow, 1 red, 2 green).
    static QColor LampColour(int index);

    // ===== Time tables (mainwin/TimeTables.cpp; the sender thread in
    // mainwin/TimeTableSender.cpp) =====
    // Starts the one time-table sender; true once it runs.
    bool StartSendTdt();
    // Test seam: only the tests use it.
    SendTDT& sendTdt() const { return *m_sendTdt; }
    QString TdtTargetList() const;
    void SetTdtTargetList(const QString& list);
    // Hex text of the time offset section: local time plus mux_t's hours
    // (a value above 24 counts back from 24), which go to [System]
    // time_difference on the user-interface thread. Any thread may call it;
    // throws std::invalid_argument when mux_t holds no whole number.
    void BuildTimeOffsetSection(QString& text);
    // What the sender thread reads of the window, kept by the window.
    struct TdtView {
        QString hours;             // mux_t
        bool realTimePage = false; // PageControl2 shows "Real Time Data"
        bool twoMuxSelected = false;
    };
    TdtView TdtSnapshot() const;
    // Takes the snapshot again; the window calls it when one of its values changes.
    void RefreshTdtSnapshot();
    // The local time of the time tables; tests set it before the sender starts.
    std::function<QDateTime()> LocalClock = [] { return QDateTime::currentDateTime(); };

    // ===== Subsystems: one of each, created in FormCreate =====
    NitEditors& nit() const { return *m_nit; }
    MuxPrograms& mux() const { return *m_mux; }
    SingleMux& singleMux() const { return *m_singleMux; }
    NitStore& nitStore() const { return *m_nitStore; }
    DeviceParameterPages& devPages() const { return *m_devPages; }
    TwoOutputMux& twoMux() const { return *m_twoMux; }
    DemodPages& demod() const { return *m_demod; }
    ScramblerConsole& scrConsole() const { return *m_scrConsole; }

    // Width of a report list's column that shows the text whole.
    static int TextColumnWidth(const QTreeWidget* view, const QString& text);

    // The layout of a device page by name, made on first use; the
    // subsystems put their controls on their pages through it.
    QBoxLayout* PageLayout(const QString& page);

    // ---------------------------------------------------------------------
    // State shared by the pages.
    int LanguageFlag = 0;
    // The kind of the selected device.
    DeviceKind DeviceTypeCode = DeviceKind::None;
    int RememberedDeviceIndex = 0;
    QString HardwareVersionText;
    // The rate chart of output 1 of the two-output multiplexer, shared with
    // the demodulator pages' charts.
    RateChartState RateChart;
    QString ShownDeviceName;
    QString TablesDeviceName;
    int EmbeddedWindowShown = 0;
    int ReadingDeviceIndex = 0;
    int EquipmentDialogMode = 0;
    std::atomic<int> TdtSkipCounter{0};
    bool ScramblerFirstReadDue = false;
    int NitVersionAutoOff = 0;
    QString MacAddressText1 = QStringLiteral("00-00-00-00-00-00");
    QString MacAddressText2 = QStringLiteral("00-00-00-00-00-00");
    QString UdpDeviceAddress;
    QString UdpDevicePort = QStringLiteral("5849");
    // Local address the UDP socket binds (empty: every address), so a test's
    // window and its fake multiplexer share one port on two addresses.
    QString UdpBindAddress;
    QString DecimalSeparator;
    std::array<QString, 4> CaAssociationText;
    // The scrambling multiplexer's output selection as the page's trees
    // last gave it: 140 "0"/"1", 70 per input channel.
    QString SelectionFlagsText;
    // Bit (3 - channel) set by a search that found programs on input
    // channel 0 or 1; the page that started the searches reads and clears it.
    int ScramblerProgramMask = 0;
    QString AcListText;
    QString PidMapText;
    // The next transport_stream_id "Add TS" hands out in the NIT trees; 0
    // counts the streams present anew. "Send Setting" resets it.
    int NextTsId = 0;
    // The same for the QAM 4 in 1 output tree, one per channel; selecting
    // another such device zeroes them, deleting a channel's section its own.
    std::array<int, 4> NextTsIdQam4{};
    QStringList OutputProgramNumberTable;
    bool SendTdtRunning = false;
    bool HotTrack = false;
    bool AutoRegisterChecked = false;

    // Parsed sections. A caller puts the section (from its table_id byte) in
    // SectionBuffer and calls a parse wrapper of singleMux(); the routines of
    // that subsystem leave their count or length in LastLength, which the
    // caller reads at once. The versions are the last parsed ones of each
    // table (a builder sends the next).
    std::array<uint8_t, 4096> SectionBuffer{};
    int32_t LastLength = 0;
    int32_t PatVersion = 0;
    int32_t PmtVersion = 0;
    int32_t SdtVersion = 0;
    int32_t NitVersion = 0;
    int32_t CatVersion = 0;
    int32_t PatTransportStreamId = 0;
    // Records the NIT readers, the NIT editors and store, and the device
    // parameter pages fill and read.
    NIT NitRecord;
    mux_pat_table PatTable;
    PMT PmtRecord;
    SDT SdtRecord;

    // Program list captions in the window's language.
    QString ProgramCaption, ProgramNoCaption, ProgramNameCaption, ProviderCaption, EncryptCaption,
        VideoPidCaption, AudioPidCaption, PrivatePidCaption, ProgramNumberCaption, UnknownPidCaption,
        MaxTsCaption, CurrentTsCaption, SetTsCaption, SelectedPidCaption, InputChannelCaption,
        InputPidCaption, OutputPidsCaption, Ch6Caption;

    std::unique_ptr<plat::UdpSocket> UdpSocket;

    // ---------------------------------------------------------------------
    // Controls (mainwin/MainWindowUi.cpp).
    plat::Translator Lang{2};
    plat::TTreeView* TreeView1 = nullptr;
    plat::TImageList StateImages;
    plat::TListView* ListView7 = nullptr; // information panel
    QWidget* RzSizePanel1 = nullptr;      // alarm panel
    plat::TPageControl* PageControl1 = nullptr;
    plat::TEdit* EditHost = nullptr;
    plat::TEdit* EditPort = nullptr;
    plat::TEdit* mux_t = nullptr;
    plat::TTimer* Timer2 = nullptr; // WaitMs
    plat::TTimer* Timer4 = nullptr; // two-output multiplexer start-up time tables
    plat::TTimer* Timer6 = nullptr; // six-channel demodulator refresh
    // ECMG and EMMG lamps of the scrambling multiplexer's tabs CA1..CA4
    // (ecm1..ecm4, emm1..emm4).
    std::array<plat::TShape*, 4> ecm{};
    std::array<plat::TShape*, 4> emm{};
    // Progress and state of the firmware download, under the pages.
    plat::TProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusLabel = nullptr;

    // Device pages by name (TabSheet1, jrj, h264...).
    std::map<QString, QWidget*> Pages;

    // Menus and buttons.
    QAction *Undo1 = nullptr, *Repeatcommand1 = nullptr, *Cut1 = nullptr, *Copy1 = nullptr, *Exit1 = nullptr;
    QMenu *Open1 = nullptr, *Save1 = nullptr;
    QAction *Nit1 = nullptr, *Nit2 = nullptr, *Microcode1 = nullptr, *ReadMicrocode1 = nullptr, *N11 = nullptr;
    QAction *Chinese1 = nullptr, *English1 = nullptr, *AlarmTime1 = nullptr, *N10 = nullptr, *About1 = nullptr;
    QAction *BitBtn1 = nullptr, *SpeedButton1 = nullptr, *ReadButton = nullptr, *SendButton = nullptr,
            *ExitButton = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *N3 = nullptr, *N7 = nullptr, *N4 = nullptr, *MAC1 = nullptr, *PopRead = nullptr, *PopSend = nullptr;
    QMenu* AlarmPopup = nullptr;

protected:
    explicit PageHost(QWidget* parent);
    // The subsystems, last made first gone (the window's destructor).
    void DestroySubsystems();

    std::unique_ptr<NitEditors> m_nit;
    std::unique_ptr<MuxPrograms> m_mux;
    std::unique_ptr<SingleMux> m_singleMux;
    std::unique_ptr<NitStore> m_nitStore;
    std::unique_ptr<DeviceParameterPages> m_devPages;
    std::unique_ptr<TwoOutputMux> m_twoMux;
    std::unique_ptr<DemodPages> m_demod;
    std::unique_ptr<ScramblerConsole> m_scrConsole;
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
