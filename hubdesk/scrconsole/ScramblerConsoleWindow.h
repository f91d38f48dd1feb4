#pragma once
// The standalone scrambler console: its own list of scramblers
// (Equipment.xml), the four channels, the programs with their scrambled
// streams, AC and ECM PID per program, rate, key period, link states and a
// log. It lives in the main window's "jrj" page and talks UDP on port 2007.
#include "hubdesk/PageServices.h"
#include "hubdesk/scrconsole/ScramblerProtocol.h"
#include "platform/Translator.h"
#include "platform/UdpSocket.h"

#include <QSize>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
namespace plat {
class TButton;
class TCheckBox;
class TCheckTree;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TTimer;
class TTreeNode;
class TTreeView;
} // namespace plat

// The IP of one scrambler of the console's tree.
struct TNodeData {
    QString Ip;
};

class TJrjFormMain : public QWidget {
public:
    // Address the console's socket binds (port 2007); empty: every address.
    static QString SocketBindAddress;
    // The per-user registry key and value of the console's language.
    static const QString RegistryKey;

    explicit TJrjFormMain(const PageServices& frm);
    ~TJrjFormMain() override;

    // ---- regions and controls (named as the window's own) ----
    QMenuBar* MainMenu = nullptr;
    QAction *N9 = nullptr, *SimpleChinese1 = nullptr, *English1 = nullptr, *N22 = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction *AddEqu = nullptr, *modifyequ = nullptr, *Deleteequ = nullptr;
    QAction *AdvToolBarButton4 = nullptr, *AdvToolBarButton5 = nullptr, *AdvToolBarButton6 = nullptr,
            *AdvToolBarButton7 = nullptr;
    plat::TTreeView* RzTreeView1 = nullptr;
    QMenu *pm1 = nullptr, *pm2 = nullptr;
    plat::TCheckTree* RzCheckTree1 = nullptr;
    plat::TEdit *edtIP = nullptr, *edtzqi = nullptr, *edtmlv = nullptr, *c_rate = nullptr;
    QWidget* AdvPanel2 = nullptr;
    plat::TPageControl* AdvOfficePager1 = nullptr;
    struct ChannelPage {
        QWidget* Page = nullptr;
        int Tag = 1; // 0 when enabled in the configuration read last
        plat::TEdit *Ip = nullptr, *EcmgPort = nullptr, *CasId = nullptr, *EmmPid = nullptr, *TcpPort = nullptr,
                    *UdpPort = nullptr, *EcmChannelId = nullptr;
        plat::TComboBox* Mode = nullptr;
        plat::TCheckBox* Enable = nullptr;
    };
    std::array<ChannelPage, 4> Channels;
    plat::TEdit* RzEdit13 = nullptr;
    std::array<plat::TComboBox*, 4> AcChoices{};  // RzComboBox2..5
    std::array<plat::TEdit*, 4> EcmPidFields{};   // RzEdit9..12
    QLabel *AdvReflectionImage1 = nullptr, *AdvReflectionImage2 = nullptr, *Label47 = nullptr, *Label48 = nullptr;
    plat::TButton *AdvGlowButton1 = nullptr, *AdvGlowButton2 = nullptr, *AdvGlowButton3 = nullptr,
                  *AdvGlowButton4 = nullptr;
    plat::TListView* TodoList1 = nullptr;
    plat::TTimer *Timer1 = nullptr, *Timer2 = nullptr;

    // ---- state ----
    QStringList ProgramScrambleBits;
    std::vector<scr::TCH> ChannelList;
    quint32 KeyPeriod = 0;
    quint32 OutputRateKbps = 0;
    QList<scr::AcEntry> AcList;
    QStringList EmmgFailFlags, EcmgFailFlags;
    bool RebootPending = false;
    scr::ProgramListAssembler ProgramLists;
    QString ModifiedIp;
    int MarkedNodeIndex = 0;
    int TickCount = 0;
    // The busy cursor of "解析", until a program list arrives.
    bool Busy = false;
    // The AC list exists from the first refresh on.
    bool AcListRead = false;
    // Position of the program the panel shows, -1 none.
    int ShownProgram = -1;
    plat::Translator Texts{1};

    // ---- handlers ----
    void ReadScramblerReply(const plat::UdpSocket::Datagram& datagram);
    void RzTreeView1Click();
    void AdvGlowButton1Click(); // refresh
    void AdvGlowButton2Click(); // apply
    void AdvGlowButton3Click(); // analyse
    void AdvGlowButton4Click(); // AC setting
    void AdvToolBarButton4Click();
    void AdvToolBarButton5Click();
    void AdvToolBarButton6Click();
    void AdvToolBarButton7Click();
    void AddEquExecute();
    void modifyequExecute();
    void DeleteequExecute();
    void SetLanguage(int language);
    // Test seam: only the tests use it.
    int Language() const { return Texts.language(); }
    void RzCheckTree1Change(plat::TTreeNode* node);
    void RzCheckTree1MouseEnter();
    void StoreProgramAcNumber(int channel);
    void StoreProgramEcmPid(int channel);
    bool StoreChannelIp(int channel);
    bool StoreChannelField(int channel, int kind);
    void StoreEmmgMode(int channel);
    void ModeChanged(int channel);
    void EnableClicked(int channel);
    // The controls' own handlers: the IP fields, mode choices and enable
    // boxes of channels 1..4; the four AC choices and the four ECM PID
    // fields share one handler each, their tag naming the channel.
    void RzEdit1Exit() { StoreChannelIp(0); }
    void RzEdit8Exit() { StoreChannelIp(1); }
    void RzEdit20Exit() { StoreChannelIp(2); }
    void RzEdit27Exit() { StoreChannelIp(3); }
    void RzComboBox1Change() { ModeChanged(0); }
    void RzComboBox6Change() { ModeChanged(1); }
    void RzComboBox7Change() { ModeChanged(2); }
    void RzComboBox8Change() { ModeChanged(3); }
    void RzComboBox1Exit() { StoreEmmgMode(0); }
    void RzComboBox6Exit() { StoreEmmgMode(1); }
    void RzComboBox7Exit() { StoreEmmgMode(2); }
    void RzComboBox8Exit() { StoreEmmgMode(3); }
    void RzCheckBox1Click() { EnableClicked(0); }
    void RzCheckBox2Click() { EnableClicked(1); }
    void RzCheckBox3Click() { EnableClicked(2); }
    void RzCheckBox4Click() { EnableClicked(3); }
    void RzComboBox2Change(int tag) { StoreProgramAcNumber(tag); }
    void RzEdit9Exit(int tag) { StoreProgramEcmPid(tag); }
    // A node without a check box refuses every change of its state.
    static void RzCheckTree1StateChanging(plat::TTreeNode* node, bool& allow);
    void N9Click() { AdvToolBarButton7Click(); }
    void SimpleChinese1Click() { SetLanguage(1); }
    void English1Click() { SetLanguage(2); }
    void AdvOfficePager1Change();
    void Timer1Timer();
    void Timer2Timer();
    void N22Click();
    void FormCloseQuery();
    void RegOp(const QString& language);

    // ---- operations ----
    // The console's datagram socket on port 2007, replies to the main
    // window's handler; a port that cannot be had is not reported.
    void OpenScramblerSocket();
    void SendToScrambler(const QString& ip, const QByteArray& bytes);
    void Send(scr::ScramblerCommand command) { SendToScrambler(edtIP_Text(), scr::Request(command)); }
    void AddLogEntry(const QString& ip, const QString& text);
    void LoadEquipmentTree();
    void ShowChannelConfig();
    void AddProgramNode(const scr::ScramblerProgramEntry& entry, int position);
    void FillAcCombos();
    void ShowLinkState(int page);
    void ClearConsole();
    // Another scrambler chosen: besides what ClearConsole empties, its
    // channel pages, ECM PIDs, rate, link lamps and the configuration and
    // program list parts kept hold nothing of the last one until its own
    // replies come.
    void ResetForNewDevice();
    static bool IsValidIpText(const QString& text);
    // Screens of 1024 or 1440 pixels wide or 900 high keep the window's
    // design; on any other the window and its controls follow the screen.
    static bool ScalesWithScreen(const QSize& screen);
    void ScaleToScreen(const QSize& screen);
    // The console's hex fields: hex digits, Backspace and Enter.
    static void HexKeyPress(QChar& key);
    // The program bytes of the tree, one a program in tree order.
    std::vector<quint8> ProgramBytes() const;
    QString edtIP_Text() const;
    // A field or row that cannot go out as typed, named in a warning.
    void ShowRefusal(const scr::WriteRefusal& refusal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether every port field of the channel pages is blank or a number
    // (one that is not was never stored).
    bool PortFieldsFormNumbers() const;
    void BuildControls();
    void BuildTexts();
    void SetNodeState(int index, int state);
    void MarkTraffic(int state);
    void ShowProgramList(const QByteArray& list);
    void EndBusy();
    int SelectedScrambler() const;

    PageServices frm;
    std::unique_ptr<plat::UdpSocket> Socket;
};
