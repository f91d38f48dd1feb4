#pragma once
// The frame around the device pages: the pages by name and their layouts,
// the tabs shown for a kind, the information panel, the tool buttons and
// menus, the window's timers and lamps, and the equipment dialogs the pages
// open. The main window implements it (PageHost, mainwin/DevicePages.cpp,
// mainwin/MainWindowUi.cpp, mainwin/EquipmentDialogLaunchers.cpp).
#include "hubdesk/DeviceKind.h"

#include <QString>

#include <array>
#include <map>
#include <vector>

class QAction;
class QColor;
class QBoxLayout;
class QLabel;
class QMenu;
class QWidget;
struct EquipmentDialogs;
namespace plat {
class TEdit;
class TListView;
class TPageControl;
class TProgressBar;
class TShape;
class TTimer;
}

class PageFrame {
public:
    PageFrame() = default;
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    // Shows only the tabs of the page kind (QpskDemodulator7 for the 7-in-1
    // demodulator); None shows only the picture page.
    virtual void ShowDevicePages(DeviceKind kind) = 0;
    // Rows of the information panel for the TCP devices. The version row
    // puts a "." after the version text's first digit, unless versionAsIs
    // (a text that holds its "." already).
    virtual void FillInfoPanel(const QString& typeText, const QString& ip,
                               const QString& chineseVersionPrefix = QStringLiteral("  硬件版本：V "),
                               bool versionAsIs = false) = 0;
    virtual void SetToolButtons(bool connect, bool disconnect, bool read, bool send) = 0;
    virtual void SetPopupReadSend(bool read, bool send) = 0;
    // The layout of a device page by name, made on first use; the
    // subsystems put their controls on their pages through it.
    virtual QBoxLayout* PageLayout(const QString& page) = 0;

    // Equipment dialogs the pages open (TFrmMain,
    // mainwin/EquipmentDialogLaunchers.cpp). A page disables the main window
    // (EnableMainWindows) before it opens one; closing the dialog enables it
    // again once no other dialog it was disabled for is open.
    // equipmentDialogs() holds them.
    virtual void EnableMainWindows(bool on) = 0;
    virtual void ShowPidDialog() = 0;
    virtual void ShowPidPassDialog(int six) = 0;
    // The demodulator pages' NIT entry dialog TForm12 (0 cable, 1 satellite).
    virtual void ShowDemodNitEditDialog(int satellite) = 0;
    virtual void ShowAddPidToPmtDialog(const QString& text, int kind) = 0;
    // n: the output program's position (from 1) in the selected scrambling
    // multiplexer's lists.
    virtual void ShowProgramAcDialog(int n) = 0;
    // The two-output multiplexer's NIT entry dialog (1 satellite, else cable).
    virtual void ShowMuxNitEditDialog(int satellite) = 0;
    virtual EquipmentDialogs& equipmentDialogs() const = 0;
    // Windows colour of a lamp colour index (0 yellow, 1 red, 2 green).
    static QColor LampColour(int index);

    // Device pages by name (TabSheet1, jrj, h264...).
    std::map<QString, QWidget*> Pages;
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
    ~PageFrame() = default;
};
