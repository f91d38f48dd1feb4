#pragma once
// TFrmMain: the one main window of the network management program, the
// shell of every device page: it builds the window, runs its menus, the
// equipment tree and its commands, the equipment dialogs, device
// selection, the start-up pass, the time-table sender and the firmware
// download. The pages and subsystems reach it through narrow services
// (hubdesk/PageServices.h: device link, settings store, alarm list, UDP
// link, tree, page frame, ...), which its base PageHost (mainwin/PageHost.h)
// is built from; they include those services' headers, never this one nor
// PageHost.h. Each subsystem folder has a class of its own that owns its
// pages' controls, state and methods; the shell creates one of each in
// FormCreate (CreateSubsystems).
#include "hubdesk/mainwin/PageHost.h"
#include "platform/Application.h"

#include <QMainWindow>

#include <memory>

class QSplitter;
struct EquipmentDialogs;

class TFrmMain : public PageHost {
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // ===== Main window life (mainwin/MainWindowLife.cpp) =====
    void FormCreate();
    // The first show: alarm period, NIT version mode, the start-up pass over
    // every device, then the page of the selected device.
    void FormShow();
    void FormActivate();
    // Always allows the close.
    bool FormCloseQuery();
    void Exit1Click();
    void Chinese1Click();
    void English1Click();
    void About1Click();
    void Nit1Click();
    void Nit2Click();

    // ===== Equipment tree (mainwin/EquipmentTree.cpp) =====
    bool LoadEquipmentTree(const QString& path) override;
    // Writes the whole tree; false when the file could not be written.
    // After a load that stopped, the file as it was is first kept as a copy
    // beside it (no copy, no write), so the unread nodes are never lost.
    bool SaveEquipmentTree() override;
    QString EquipmentTreePath() const;
    // The text a node is saved as: no line breaks, no leading blanks (they
    // would read back as depth), never empty.
    static QString SavedNodeText(const QString& text);
    // The file as read by a load that stopped, and the name of its copy.
    QByteArray PartialTreeFile;
    QString PartialTreeCopy;
    // DeviceTypeCode := the kind of the node (its parent's kind, or its own
    // text for the kinds chosen on the kind node).
    void MapDeviceTypeCode(plat::TTreeNode* node) override;
    void UpdateDeviceNodeState(int index) override;
    // Position of the first device node (level 2) with that text; 0 when none.
    int FindDeviceNode(const QString& name) const override;
    // Kind name of the device node with that text (the first one), empty when none.
    QString DeviceKindText(const QString& name) const override;
    void Undo1Click();
    void N3Click();
    void N7Click();
    void N4Click();
    void ToolButton1Click();
    void ToolButton2Click();
    void N10Click();
    // "Read Equipment Parameters": opens its submenu, nothing more.
    void Open1Click();
    // A mouse button pressed on the tree: PopupMenu1 is its menu.
    void TreeView1MouseDown();
    void TreeView1KeyDown(int& key, Qt::KeyboardModifiers shift);
    void TreeView1Change(plat::TTreeNode* node);
    // While an exchange holds the device link, the selection moves by no
    // path (click, keys, typed letter, a call) but back to the exchange's
    // device; the exchange's own steps move it as they go.
    void TreeView1Changing(plat::TTreeNode* node, bool& allowChange);
    // Asks for the maintenance password (typing hidden); true when it fits.
    bool AskMaintenancePassword(const QString& prompt = QStringLiteral("Input PassWord：    "));

    // ===== Equipment dialogs (mainwin/EquipmentDialogLaunchers.cpp) =====
    // Each opens its dialog (equipmentDialogs() holds them); only Add
    // Equipment Type and Add PID To PMT disable this window and the
    // scrambler console until the dialog closes.
    void ShowEquipmentDialog(const QString& caption);
    void ShowAddTypeDialog();
    void ShowMacSettingDialog();
    void ShowSystemSettingDialog();
    void ShowPidDialog() override;
    void ShowPidPassDialog(int six) override;
    void ShowAddPidToPmtDialog(const QString& text, int kind) override;
    void ShowProgramAcDialog(int n) override;
    // networkId: the page's network id field.
    void ShowMuxNitEditDialog(int satellite) override;
    void ShowDemodNitEditDialog(int satellite) override;
    // "Edit MAC Address": the selected multiplexer's or demodulator's MAC
    // read behind the maintenance password, shown in TForm9.
    void MAC1Click();
    void EnableMainWindows(bool on) override;
    EquipmentDialogs& equipmentDialogs() const override { return *m_dialogs; }
    // The output program ShowProgramAcDialog was last opened for.
    int ProgramAcPosition = 0;

    // ===== Device selection and pages (mainwin/DevicePages.cpp) =====
    // The selection (TreeView1Click, TreeView1DblClick): PageHost.
    void TreeView1Click() override;
    void TreeView1DblClick() override;
    // The embedded device-management window follows its tab's size.
    void h264Resize();
    // Nothing selected and the picture page shown: no page, panel, poll or
    // remembered device name holds anything of the device the window worked
    // on; a deleted device's name is forgotten wherever a page kept it.
    void LetGoOfShownPage(const QString& deleted);
    void FollowDeviceName(const QString& from, const QString& to) override;
    // ===== Start-up pass (mainwin/StartupPass.cpp) =====
    // Visits every device node; false when a node without "IP Address"
    // ended the pass. The devices' greetings are waited for side by side,
    // their results applied in tree order.
    bool RunStartupPass(bool& metSingleMux);
    // What a device's greeting probe found (0 greeted, 1 connected but no
    // greeting, -1 no connection) and the connection it kept for the reads
    // that follow a greeting (-1 none) applied: Flag, image, alarm row,
    // status and version reads, information panel.
    void ProbeTcpDeviceAtStartup(plat::TTreeNode* node, const QString& name, const QString& ip, int greeting,
                                 int socket);
    void ResetScramblerKeysAtStartup(const QString& name);
    void ResetSingleMuxKeysAtStartup(const QString& name);
    // Opens the page of the selected device; throws when none is selected.
    void OpenStartupPage();
    void StartupPageFallback();

    // ===== Firmware download (mainwin/MicrocodeDownload.cpp) =====
    // "Microcode DownLoad": the selected four-channel MPEG-2 encoder gets the
    // file the user picks, and it is read back and compared.
    void N1Click();
    void DownloadMicrocode(const QString& file);
    // The device's 512 blocks of 1024 bytes into file; "Finished!" when report is 1.
    // False when the file could not be made.
    bool ReadMicrocode(const QString& file, int report);
    // -1 when the sizes differ, else the number of differing bytes.
    int VerifyMicrocode(const QString& readBack, const QString& firmware);
    // How many frames went out, bytes differed or blocks came in.
    int MicrocodeFrameCounter = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildUi();
    void BuildMenus();
    void BuildPages();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ApplyProgramListTexts();
    QWidget* AddPage(const QString& name, const QString& english, const QString& chinese);
    // Hubdesk.cpp: the one place that knows every subsystem's class.
    void CreateSubsystems();

    // Last: the dialogs go before the parts they reach.
    std::unique_ptr<EquipmentDialogs> m_dialogs;

    bool m_shown = false;
    // The application's handler before this window installed OnException.
    plat::ExceptionHandler m_previousExceptionHandler;
};

// The one main window while it exists (null before and after). Subsystems
// use the reference they were made with instead.
extern TFrmMain* FrmMain;
