#pragma once
// The main window of the device-management program: toolbar, device tree,
// overview of state tiles, settings page of the device windows,
// information panel and log.
#include "devmgr/core/DeviceTypes.h"
#include "platform/Controls.h"
#include "platform/CrossThread.h"
#include "platform/Translator.h"
#include "platform/TreeView.h"

#include <QHash>
#include <QWidget>

#include <exception>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QWheelEvent;
class TBaseForm;
class TGlobClass;
class TNewTpanel;
class TREquClass;
class TTSForm;

class TFormMain : public QWidget {
public:
    explicit TFormMain(QWidget* parent = nullptr); // FormCreate
    ~TFormMain() override;                          // FormDestroy

    // Toolbar.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton2 = nullptr;  // add
    QToolButton* ToolButton4 = nullptr;  // modify
    QToolButton* ToolButton3 = nullptr;  // remove
    QToolButton* ToolButton6 = nullptr;  // connect
    QToolButton* ToolButton7 = nullptr;  // disconnect
    QToolButton* ToolButton9 = nullptr;  // read all
    QToolButton* ToolButton10 = nullptr; // write all
    QToolButton* ToolButton13 = nullptr; // load from local
    QToolButton* ToolButton12 = nullptr; // save to local
    QToolButton* ToolButton15 = nullptr; // monitor
    QLabel* DomeLabel = nullptr;         // lends its font to the overview captions
    plat::TImageList PngImageList1;      // tree
    plat::TImageList PngImageList2;      // toolbar

    TNewTpanel* LeftPanel = nullptr;
    plat::TTreeView* ListTreeView = nullptr;

    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // overview
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* FocusListBox = nullptr;
    QWidget* TabSheet2 = nullptr; // settings
    QScrollArea* ScrollBox2 = nullptr;
    QWidget* SettingsBox = nullptr; // in ScrollBox2: parent of the device windows

    QWidget* Panel4 = nullptr;
    QLabel* Label1 = nullptr; // name
    QLabel* Label2 = nullptr; // IP
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr; // model name
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr; // version

    plat::TMemo* Memo1 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // connect
    QAction* N2 = nullptr; // disconnect
    QAction* N3 = nullptr; // add
    QAction* N4 = nullptr; // modify
    QAction* N5 = nullptr; // delete

    plat::Translator siLang_FormMain{1};
    QLabel* NamePanel = nullptr;

    plat::TTreeNode* ClickedNode = nullptr;
    // The hidden PSI editor kept for the whole run: the PSI tree builders
    // take their table names from its texts.
    TTSForm* HiddenTSForm = nullptr;

    // Channel threads and the UDP server send DeviceEventMessage here.
    plat::EventTarget Handle() const { return m_receiver.target(); }

    void ShowDeviceDialog(int category, int model, int index, int mode);
    void ShowDeviceVersion(int deviceId);
    void ListTreeViewChange(plat::TTreeNode* node);
    void WMDeviceEvent(TMessage& message);
    void AppException(std::exception_ptr error);
    // Shows the page and, for the overview, measures the category panels again.
    void ShowOverview();
    void ShowSettings();

    // Toolbar and menu actions.
    void ToolButton2Click();  // add
    void ToolButton4Click();  // modify
    void ToolButton3Click();  // delete
    void ToolButton6Click();  // connect
    void ToolButton7Click();  // disconnect
    void ToolButton9Click();  // read
    void ToolButton10Click(); // write
    void ToolButton12Click(); // save to local
    void ToolButton13Click(); // load from local
    void ToolButton15Click(); // monitor

    // Tree mouse behaviour.
    void ListTreeViewMouseUp(Qt::MouseButton button, int x, int y);
    void ListTreeViewClick();
    void ListTreeViewDblClick();
    void ListTreeViewMouseMove(int x, int y);

    // The device of a device node (level 2), else null.
    TREquClass* DeviceOfNode(plat::TTreeNode* node) const;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int TreePaneWidth = 260;
    // Category and model names stay readable whatever the device window.
    static constexpr int TreePaneMinWidth = 200;
    static constexpr int TreePaneMaxWidth = 360;

    void CreateControls();
    void FitTreePane();
    void SetTexts();
    void UpdateMonitorButton();
    // The device of ClickedNode whose window may act, after the selection
    // handler ran for the selected node.
    TBaseForm* ActingWindow();
    bool WheelOverOverview(QObject* watched) const;
    // The overview's wheel: -50 pixels for a delta (as unsigned 16 bits) of
    // at most 120, else +50; the message goes no further.
    bool ScrollBoxWindowProc(int delta);
    // The application's wheel hook: a wheel over any control but this
    // window, the log and the tree is forwarded to the overview, once a turn.
    void AppMessage(QWidget* receiver, const QWheelEvent& wheel);

    plat::EventReceiver m_receiver;
    quint64 m_lastWheel = 0;
    // Device id -> its last known position in the device list.
    QHash<std::intptr_t, int> m_devicePositions;
};

// The one main window; null while none exists.
extern TFormMain* FormMain;
