/*
 * Builds and runs the program's main window: a device tree on the left, an overview page and a
 * settings page on the right, a toolbar, a popup menu and a log field. Selecting a tree node sets
 * ClickedNode, the labels and the buttons; the toolbar and menu handlers then act on the device
 * behind that node through its own window. Device events arrive through m_receiver and are passed
 * by device id to the window concerned. Glob holds the device list and the shared server, and is
 * made after the controls and the texts but before any device window. An application-wide event
 * filter steers the mouse wheel to the overview.
 */
#include "devmgr/core/Main.h"
#include "devmgr/psi/PsiTree.h"

#include "devmgr/core/DeviceDialog.h"
#include "devmgr/core/CategoryChooser.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/LocalFiles.h"
#include "devmgr/core/HoverPanel.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Modal.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <clocale>
#include <utility>

// Set early in the constructor and back to null at the end of the destructor, so it is valid while
// the controls and device windows are made and torn down.
TFormMain* FormMain = nullptr;

namespace {

// The texts the whole program shares, language 1 Chinese, 2 English.
const std::vector<plat::TranslatedText>& mainTexts() {
    // The ToolButton keys are also the object names of the buttons, which SetTexts uses to look up
    // their captions. Renaming a button means renaming its key here.
    static const std::vector<plat::TranslatedText> texts = {
        {"SelfCaption", "网络管理软件", " Network Management Software"},
        {"Delete", "确定要删除此项吗？", " You sure you want to delete this?"},
        {"Mac", "请输入合法的MAC地址!", " Please enter a valid MAC address!"},
        {"Loading", "载入中", " Loading"},
        {"UDP_Port", "单路复用器端口5849已经被占用，连接该类设备将不会成功！",
         "The single multiplexer port 5849 has been occupied, and connected to the type of equipment will not "
         "succeed!"},
        {"ReadFirst",
         "警告：在载入本地配置之前请先执行“读取配置操作”，对于有复用功能的新设备请先“搜索节目”，之后再进行载入工作，"
         "否则会导致载入失败，否要继续操作？",
         "WARNING: Please operate \"reading configuration\" first before loading the local configuration; as for the "
         "device with multiplexing function,Please operate \"search programs\" first , then load "
         "configuration,otherwise, it will cause load failure, Will you continue to operate?"},
        {"SaveNo", "保存失败！", "Failed to save"},
        {"SaveOK", "保存成功！", "Save success!"},
        {"LoadOK", "载入成功！", "Loaded successfully!"},
        {"LoadError", "载入失败！", "Failed to load!"},
        {"vererror", "读取型号和当前产品型号不匹配，请在其他产品型号下读取。",
         "Read model and the current model does not match the product, please read the next model in other "
         "products."},
        {"Name", "名称:", "Name"},
        {"IP", "IP:", "IP"},
        {"Type", "类型:", "Type"},
        {"ver", "版本", "Ver"},
        // Devices of the list that cannot be loaded stay in the file.
        {"BadEntry", "设备列表中的无效条目，未载入（已保留）：", "Invalid entry in the device list, not loaded (kept): "},
        {"NoModelNode", "设备树中没有该设备的型号，未载入（已保留）",
         "The device's model is not in the device tree, not loaded (kept)"},
        {"NoWindow", "没有该类设备的窗口，未载入（已保留）", "There is no window for this kind of device, not loaded (kept)"},
        {"NoResource", "系统资源不足（文件句柄、线程或内存），未载入（已保留）",
         "Not enough system resources (open files, threads or memory), not loaded (kept)"},
        {"NoResourceConnect", "系统资源不足（文件句柄），无法连接", "Not enough system resources (open files), cannot connect"},
        {"NoResourceMsg", "系统资源不足（文件句柄、线程或内存），部分设备未能载入或连接，详见日志。",
         "Some devices could not be loaded or connected for lack of system resources (open files, threads or "
         "memory); see the log."},
        // Captions.
        {"ToolButton2", "添加设备", "Add Device"},
        {"ToolButton4", "修改设备", "    Modify    "},
        {"ToolButton3", "删除设备", "  Remove  "},
        {"ToolButton6", "连接设备", "Connected"},
        {"ToolButton7", "断开连接", "Disconnect"},
        {"ToolButton9", "读取配置", "Load All Configuration"},
        {"ToolButton10", "保存配置", "Save All Configuration.."},
        {"ToolButton13", "从本地读取", "Read from the local"},
        {"ToolButton12", "保存到本地", "Saved to the local"},
        {"ToolButton15", "监控", "Monitor"},
        {"TabSheet1", "设备总览", "Equipment Overview"},
        {"TabSheet2", "参数设置", "Parameter settings"},
        {"N1", "连接(&T)", "Connect (&T)"},
        {"N2", "断开(&F)", "Disconnect (&F)"},
        {"N3", "添加(&A)", "Add (&A)"},
        {"N4", "修改(&C)", "Modify (&C)"},
        {"N5", "删除(&D)", "Delete (&D)"},
    };
    return texts;
}

// The lowest byte is red and the third is blue: 0xFF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor delphiColor(unsigned bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void setBlue(QLabel* label) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(pal);
}

// Accepts null on either side. Outer itself is tested apart because isAncestorOf does not count a
// widget as its own ancestor; it also stops at window borders, so a dialog opened over the main
// window is not inside it.
bool isInside(const QWidget* outer, const QWidget* w) {
    return outer && w && (outer == w || outer->isAncestorOf(w));
}

} // namespace

TFormMain::TFormMain(QWidget* parent)
    : QWidget(parent), m_receiver([this](unsigned msg, std::intptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
          // Other messages are answered with 0 and go no further.
          if (msg != DeviceEventMessage)
              return 0;
          TMessage message{msg, wParam, lParam, 0};
          WMDeviceEvent(message);
          return message.Result;
      }) {
    // Decimal fractions are written and read with "." whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    RestartFlag = 0;
    // Embedded, the host keeps its application-wide handler and this window
    // and everything in it keep theirs.
    if (HostedMode)
        plat::bindExceptionHandler(this, [this](std::exception_ptr error) { AppException(error); });
    else
        plat::setApplicationExceptionHandler([this](std::exception_ptr error) { AppException(error); });
    // Set before the controls, Glob and the device windows are made, so that code run by them can
    // already find the window.
    FormMain = this;
    CreateControls();
    // The texts must be in the table before SetTexts and the window title ask for them further
    // down.
    siLang_FormMain.add(LocalFileTexts());
    siLang_FormMain.add(mainTexts());

    Glob = new TGlobClass(this);
    // Before any device window fills a PSI tree: the builders take the
    // table names from it.
    HiddenTSForm = new TTSForm;
    HiddenTSForm->hide();
    psi::SetPsiTreeTranslator(&HiddenTSForm->siLang_Encoder2644in1Form);
    // Every language other than 1 is shown in English.
    siLang_FormMain.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    SetTexts();
    // Needs both the toolbar images and Glob, which holds the state of the monitor switch.
    UpdateMonitorButton();
    setFont(Glob->AppFont);
    setBlue(Label1);
    setBlue(Label2);
    setBlue(Label6);
    setWindowTitle(siLang_FormMain.text("SelfCaption"));
    // Arms showEvent, which loads the devices at the first show and not in this constructor.
    Glob->FirstShow = true;
    // The tree gets its category and model nodes first, as FitTreePane measures their names.
    Glob->BuildDeviceTree(ListTreeView);
    ListTreeView->resizeColumnToContents(0);
    FitTreePane();
    Glob->BuildOverviewPanels(ScrollBox1, SettingsBox);
    // Installed on the application because wheel events go to whichever child is under the
    // pointer, not to this window. The destructor has to take it out again.
    qApp->installEventFilter(this);
    Label1->clear();
    Label2->clear();
    Label6->clear();
}

TFormMain::~TFormMain() {
    // Goes first, so that no wheel event reaches eventFilter while the objects it uses are being
    // destroyed.
    qApp->removeEventFilter(this);
    if (HostedMode)
        plat::bindExceptionHandler(this, {});
    else
        plat::setApplicationExceptionHandler({});
    // No device event is taken from here on, as the windows that would handle it are about to go.
    m_receiver.close();
    if (Glob) {
        // Ending a channel serves events: no batch of the load may add
        // devices meanwhile.
        Glob->StopLoading();
        // The windows end their channels while the device data still exists.
        // Unlinked first: nothing that runs while a channel ends finds a
        // window that is going away.
        // Each ends its channel before it goes, while it stands whole.
        const QList<TREquClass*> devices = Glob->Devices;
        for (TREquClass* device : devices) {
            TBaseForm* window = std::exchange(device->DeviceForm, nullptr);
            if (window)
                window->EndChannel();
            delete window;
        }
        // Follows the windows, which need the device data until their channels have ended. The
        // null after it is what the other methods test before they use Glob.
        delete Glob;
        Glob = nullptr;
    }
    // The translator belongs to HiddenTSForm, so the pointer to it is dropped before that form is
    // deleted.
    psi::SetPsiTreeTranslator(nullptr);
    delete std::exchange(HiddenTSForm, nullptr);
    FormMain = nullptr;
}

// Makes the controls and wires their handlers, but leaves most captions empty for SetTexts to
// fill. Handlers capture only this and read the members when they run, so they may name controls
// that are made further down.
void TFormMain::CreateControls() {
    setObjectName("FormMain");
    setWindowIcon(MakeProgramIcon());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(1100, 720);
    // Both image sets come first: the buttons take their icons from one and the tree is given the
    // address of the other.
    PngImageList1 = MakeTreeImages();
    PngImageList2 = MakeToolbarImages();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Makes one button and ties its click to a member function. The name serves as object name
    // and, in SetTexts, as text key.
    auto button = [this](const char* name, int image, void (TFormMain::*handler)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setIcon(PngImageList2.Icon(image));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        QObject::connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton2 = button("ToolButton2", 0, &TFormMain::ToolButton2Click);
    ToolButton4 = button("ToolButton4", 1, &TFormMain::ToolButton4Click);
    ToolButton3 = button("ToolButton3", 2, &TFormMain::ToolButton3Click);
    ToolBar1->addSeparator();
    ToolButton6 = button("ToolButton6", 14, &TFormMain::ToolButton6Click);
    ToolButton7 = button("ToolButton7", 5, &TFormMain::ToolButton7Click);
    ToolBar1->addSeparator();
    ToolButton9 = button("ToolButton9", 15, &TFormMain::ToolButton9Click);
    ToolButton10 = button("ToolButton10", 16, &TFormMain::ToolButton10Click);
    ToolBar1->addSeparator();
    ToolButton13 = button("ToolButton13", 17, &TFormMain::ToolButton13Click);
    ToolButton12 = button("ToolButton12", 4, &TFormMain::ToolButton12Click);
    ToolBar1->addSeparator();
    ToolButton15 = button("ToolButton15", 18, &TFormMain::ToolButton15Click);
    // These act on a device and stay off until ListTreeViewChange finds one selected. Adding and
    // monitoring need none.
    for (QToolButton* b : {ToolButton4, ToolButton3, ToolButton6, ToolButton7, ToolButton9, ToolButton10, ToolButton13,
                           ToolButton12})
        b->setEnabled(false);
    // Lets eventFilter see the pointer enter this button.
    ToolButton10->installEventFilter(this);
    DomeLabel = new QLabel(this);
    DomeLabel->hide();
    QFont captionFont = DomeLabel->font();
    captionFont.setBold(true);
    DomeLabel->setFont(captionFont);
    root->addWidget(ToolBar1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    root->addWidget(splitter, 1);

    LeftPanel = new TNewTpanel(splitter);
    LeftPanel->setObjectName("LeftPanel");
    LeftPanel->setCursor(Qt::ArrowCursor);
    LeftPanel->setMinimumWidth(TreePaneMinWidth);
    auto* leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    ListTreeView = new plat::TTreeView(LeftPanel);
    ListTreeView->setObjectName("ListTreeView");
    ListTreeView->SetImages(&PngImageList1);
    ListTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListTreeView->setTextElideMode(Qt::ElideNone);
    // Fitted by hand when names come or change (TEquClass): a column fitted
    // to its contents measures its rows again at every change of a row,
    // an image included.
    ListTreeView->header()->setSectionResizeMode(QHeaderView::Interactive);
    ListTreeView->header()->setStretchLastSection(false);
    QPalette treePalette = ListTreeView->palette();
    treePalette.setColor(QPalette::Highlight, delphiColor(0xC2C2C2));
    treePalette.setColor(QPalette::HighlightedText, Qt::blue);
    ListTreeView->setPalette(treePalette);
    leftLayout->addWidget(ListTreeView);
    // Entering the pane gives the tree the focus, and leaving hands it to the page in view, so the
    // keyboard follows the pointer. Leaving also takes the hover highlight off with id 0.
    LeftPanel->OnMouseEnter = [this](TNewTpanel*) { ListTreeView->setFocus(); };
    LeftPanel->OnMouseLeave = [this](TNewTpanel*) {
        if (PageControl1->ActivePage() == TabSheet1)
            FocusListBox->setFocus();
        else
            TabSheet2->setFocus();
        if (Glob)
            Glob->HighlightDevice(0);
    };
    ListTreeView->OnChange = [this](plat::TTreeNode* node) { ListTreeViewChange(node); };
    ListTreeView->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        ListTreeViewMouseUp(b, x, y);
    };
    ListTreeView->OnClick = [this] { ListTreeViewClick(); };
    ListTreeView->OnDblClick = [this] { ListTreeViewDblClick(); };
    ListTreeView->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int y) { ListTreeViewMouseMove(x, y); };
    ListTreeView->OnCustomDrawItem = [](plat::TTreeNode* node, const plat::TCustomDrawState&, plat::TNodeDraw& draw) {
        draw.FontColor = QColor(Qt::blue);
        // Only nodes of level 2 carry a TtreeDate. On the levels above, Data holds a plain
        // category or model number, and following it as a pointer would crash.
        const auto* data = node->Level() == 2 ? static_cast<const TtreeDate*>(node->Data()) : nullptr;
        // Selection wins over hovering when a node is both.
        if (node->Selected())
            draw.BrushColor = delphiColor(0xC2C2C2);
        else if (data && data->Hovered)
            draw.BrushColor = delphiColor(0xEAEAEA);
    };

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    PageControl1 = new plat::TPageControl(right);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setDocumentMode(true);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    auto* overviewLayout = new QVBoxLayout(TabSheet1);
    overviewLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(TabSheet1);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName("OverviewContent");
    ScrollBox1->setWidget(content);
    // A widget without size that exists to hold the focus while the overview is in view. It sits
    // in the scrolled content.
    FocusListBox = new QWidget(content);
    FocusListBox->setFocusPolicy(Qt::StrongFocus);
    FocusListBox->setFixedSize(0, 0);
    overviewLayout->addWidget(ScrollBox1);
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    TabSheet2->setFocusPolicy(Qt::StrongFocus);
    // A device window wider or taller than the page scrolls instead of
    // squeezing the tree pane or growing the main window past the screen.
    auto* settingsLayout = new QVBoxLayout(TabSheet2);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = new QScrollArea(TabSheet2);
    ScrollBox2->setObjectName("ScrollBox2");
    ScrollBox2->setFrameShape(QFrame::NoFrame);
    ScrollBox2->setWidgetResizable(true);
    SettingsBox = new QWidget;
    SettingsBox->setObjectName("SettingsBox");
    ScrollBox2->setWidget(SettingsBox);
    settingsLayout->addWidget(ScrollBox2);
    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet2, QString());
    // Set after both pages are added, so adding them does not run it. The test of Glob covers a
    // page change while none exists.
    PageControl1->OnChange = [this] {
        if (PageControl1->ActivePage() == TabSheet1 && Glob)
            Glob->RefreshPanels();
    };
    NamePanel = new QLabel(PageControl1);
    NamePanel->setObjectName("NamePanel");
    NamePanel->setFixedSize(100, 20);
    NamePanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBlue(NamePanel);
    PageControl1->setCornerWidget(NamePanel, Qt::TopRightCorner);
    rightLayout->addWidget(PageControl1, 1);

    Panel4 = new QFrame(right);
    Panel4->setObjectName("Panel4");
    static_cast<QFrame*>(Panel4)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* info = new QHBoxLayout(Panel4);
    info->setContentsMargins(6, 3, 6, 3);
    auto label = [this](const char* name) {
        auto* l = new QLabel(Panel4);
        l->setObjectName(name);
        return l;
    };
    Label3 = label("Label3");
    Label1 = label("Label1");
    Label4 = label("Label4");
    Label2 = label("Label2");
    Label5 = label("Label5");
    Label6 = label("Label6");
    Label7 = label("Label7");
    Label8 = label("Label8");
    // Stands until a selection puts the device's own version here or clears it.
    Label8->setText("1.0.0.0");
    // Each caption is paired with its value label. Their numbers do not run in step: Label3 goes
    // with Label1, but Label5 with Label6.
    const std::pair<QLabel*, QLabel*> pairs[] = {{Label3, Label1}, {Label4, Label2}, {Label5, Label6}, {Label7, Label8}};
    for (const auto& [caption, value] : pairs) {
        info->addWidget(caption);
        info->addWidget(value);
        value->setMinimumWidth(120);
        info->addSpacing(16);
    }
    info->addStretch(1);
    rightLayout->addWidget(Panel4);

    Memo1 = new plat::TMemo(right);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFixedHeight(130);
    rightLayout->addWidget(Memo1);
    // The tree pane cannot be dragged shut, and extra width goes to the right side alone.
    splitter->setCollapsible(0, false);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({TreePaneWidth, 1100 - TreePaneWidth});

    // The menu runs the same handlers as the toolbar. ListTreeViewMouseUp sets which entries are
    // enabled each time before it opens.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    N1 = PopupMenu1->addAction(QString(), this, [this] { ToolButton6Click(); });
    N2 = PopupMenu1->addAction(QString(), this, [this] { ToolButton7Click(); });
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QString(), this, [this] { ToolButton2Click(); });
    N4 = PopupMenu1->addAction(QString(), this, [this] { ToolButton4Click(); });
    N5 = PopupMenu1->addAction(QString(), this, [this] { ToolButton3Click(); });
}

void TFormMain::FitTreePane() {
    // The tree pane opens wide enough for the category and model names (a
    // longer device name scrolls); never narrower than its design width.
    auto* splitter = qobject_cast<QSplitter*>(LeftPanel->parentWidget());
    if (!splitter)
        return;
    const int frame = 2 * ListTreeView->frameWidth() + LeftPanel->layout()->contentsMargins().left() +
                      LeftPanel->layout()->contentsMargins().right() +
                      ListTreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // Only levels 0 and 1 are measured. With an indentation of 20, an icon 16 wide and a text of
    // 100, a model node needs 20 * 2 + 16 + 8 + 100 = 164, and the frame is added after the loop.
    int widest = 0;
    for (plat::TTreeNode* node : ListTreeView->Items)
        if (node->Level() < 2)
            widest = std::max(widest, ListTreeView->indentation() * (node->Level() + 1) +
                                          ListTreeView->iconSize().width() + 8 +
                                          ListTreeView->fontMetrics().horizontalAdvance(node->Text()));
    const int wanted = std::clamp(widest + frame, TreePaneWidth, TreePaneMaxWidth);
    // Works with at least the 1100 the window is given at creation, so the right side keeps a
    // sensible share even if the window is narrower at this moment.
    splitter->setSizes({wanted, std::max(width(), 1100) - wanted});
}

void TFormMain::SetTexts() {
    plat::Translator& t = siLang_FormMain;
    // Binding ties a control to its key in the translation table, so the object names set in
    // CreateControls must match the keys in mainTexts.
    for (QToolButton* b : {ToolButton2, ToolButton4, ToolButton3, ToolButton6, ToolButton7, ToolButton9, ToolButton10,
                           ToolButton13, ToolButton12, ToolButton15})
        t.bind(b, b->objectName());
    t.bindTab(PageControl1, TabSheet1, "TabSheet1");
    t.bindTab(PageControl1, TabSheet2, "TabSheet2");
    t.bind(Label3, "Name");
    t.bind(Label4, "IP");
    t.bind(Label5, "Type");
    t.bind(Label7, "ver");
    const std::pair<QAction*, const char*> items[] = {{N1, "N1"}, {N2, "N2"}, {N3, "N3"}, {N4, "N4"}, {N5, "N5"}};
    for (const auto& [action, key] : items)
        t.bind(action, key);
}

void TFormMain::UpdateMonitorButton() {
    // Image 18 means on and 19 off. Without Glob the button shows off.
    ToolButton15->setIcon(PngImageList2.Icon(Glob && Glob->MonitorOn ? 18 : 19));
}

// ---- selection ----

TREquClass* TFormMain::DeviceOfNode(plat::TTreeNode* node) const {
    // Level 2 is where the devices hang; categories and models have no device to find.
    if (!node || !Glob || node->Level() != 2)
        return nullptr;
    // Matches by the address of the shared record, not by name, so two devices with the same name
    // stay apart. A node whose record is in no listed device gives null.
    for (TREquClass* device : Glob->Devices)
        if (device->TreeDate == node->Data())
            return device;
    return nullptr;
}

// Brings labels, buttons, overview highlight and ClickedNode into line with the selected node. It
// is also called directly, by ActingWindow and after an edit, to refresh all of that without a new
// selection.
void TFormMain::ListTreeViewChange(plat::TTreeNode* node) {
    if (!Glob)
        return;
    ToolButton15->setEnabled(true);
    TREquClass* device = DeviceOfNode(node);
    const QList<QToolButton*> deviceButtons = {ToolButton3,  ToolButton4,  ToolButton6,  ToolButton7,
                                               ToolButton9,  ToolButton10, ToolButton12, ToolButton13};
    // A device without a window is treated like a category or model: everything that acts on a
    // device is off. Id 0 tells Glob that none is selected.
    if (!device || !device->DeviceForm) {
        Label1->clear();
        Label2->clear();
        Label6->clear();
        Label8->clear();
        Glob->SelectDevice(0);
        for (QToolButton* b : deviceButtons)
            b->setEnabled(false);
        NamePanel->clear();
        return;
    }
    const TtreeDate* data = device->TreeDate;
    TBaseForm* form = device->DeviceForm;
    Label1->setText(data->Name());
    Label2->setText(data->IP());
    Label3->setText(siLang_FormMain.text("name"));
    Label4->setText(siLang_FormMain.text("ip"));
    Label5->setText(siLang_FormMain.text("type"));
    Label7->setText(siLang_FormMain.text("Ver"));
    Label6->setText(Glob->GetModelName(*data));
    // These windows write their settings from their own pages.
    const std::pair<int, int> noWrite[] = {{3, 3}, {2, 4}, {2, 3}, {7, 1}};
    bool write = true;
    // A pair must match in both numbers: category 2 with model 4 turns the button off, category 2
    // with model 5 leaves it on.
    for (const auto& [category, model] : noWrite)
        if (data->Category == category && data->Model == model)
            write = false;
    ToolButton10->setEnabled(write);
    // A failure while the window is asked for its version or state is swallowed, so that the
    // selection and the remaining buttons are still set below.
    try {
        Label8->setText(form->Label79->text());
        // Devices of this kind share one server, so there is no channel of their own to ask, and
        // both buttons stay on.
        if (data->IsUdpDevice()) {
            ToolButton6->setEnabled(true);
            ToolButton7->setEnabled(true);
        } else {
            const bool connected = form->ChannelConnected();
            ToolButton6->setEnabled(!connected);
            ToolButton7->setEnabled(connected);
        }
    } catch (...) {
    }
    Glob->SelectDevice(data->DeviceId);
    // The toolbar handlers read ClickedNode. Setting it here makes a selection by keyboard count
    // like a click.
    ClickedNode = node;
    NamePanel->setText(node->Text());
    // Wide enough for the whole name; the tab row places it again.
    NamePanel->setFixedWidth(std::max(100, NamePanel->fontMetrics().horizontalAdvance(NamePanel->text()) + 8));
    ToolButton3->setEnabled(true);
    ToolButton4->setEnabled(true);
    ToolButton9->setEnabled(true);
    ToolButton12->setEnabled(form->LocalFiles);
    ToolButton13->setEnabled(form->LocalFiles);
}

// Shows a version only if the device is the selected one; for another device the label must stay
// as it is.
void TFormMain::ShowDeviceVersion(int deviceId) {
    TREquClass* device = DeviceOfNode(ListTreeView->Selected());
    if (device && device->DeviceId == deviceId && device->DeviceForm)
        Label8->setText(device->DeviceForm->Label79->text());
}

void TFormMain::ShowDeviceDialog(int category, int model, int index, int mode) {
    // In the calls from this window mode 0 adds, with index -1 as no device exists yet, and mode 1
    // modifies the device at index.
    TAddFromS dialog(this, category, model, mode, index, ListTreeView);
    if (mode == TAddFromS::ReapplyMode) {
        // Confirmed at once: the record follows the address the device took.
        dialog.show();
        // Runs the confirm handler without waiting for the user; the dialog goes away when this
        // function returns.
        dialog.Button1Click();
        return;
    }
    plat::execModal(dialog);
}

void TFormMain::ShowOverview() {
    PageControl1->SetActivePage(TabSheet1);
    // Called directly as well as from the page change, so the panels are also brought up to date
    // when the overview was in view already.
    if (Glob)
        Glob->RefreshPanels();
}

void TFormMain::ShowSettings() {
    PageControl1->SetActivePage(TabSheet2);
}

// ---- tree mouse behaviour ----

void TFormMain::ListTreeViewMouseUp(Qt::MouseButton button, int x, int y) {
    // A release over empty space sets null here, and ToolButton2Click then opens the chooser
    // instead of a dialog for one model.
    ClickedNode = ListTreeView->GetNodeAt(x, y);
    if (button != Qt::RightButton || !ClickedNode)
        return;
    plat::TTreeNode* node = ClickedNode;
    ListTreeView->SetSelected(node);
    // Selecting can run ListTreeViewChange, so the node under the pointer is set once more from
    // the local copy.
    ClickedNode = node;
    TREquClass* device = DeviceOfNode(node);
    if (device && device->DeviceForm) {
        N3->setEnabled(false);
        N4->setEnabled(true);
        N5->setEnabled(true);
        // A device on the shared server has no channel to ask, so its tree image tells whether it
        // is connected.
        const bool connected = device->TreeDate->IsUdpDevice() ? node->ImageIndex() == TreeImageOnline
                                                                : device->DeviceForm->ChannelConnected();
        N1->setEnabled(!connected);
        N2->setEnabled(connected);
    } else {
        // On a category or model, adding is the one entry that makes sense; on a device it is the
        // one that does not.
        N3->setEnabled(true);
        for (QAction* a : {N1, N2, N4, N5})
            a->setEnabled(false);
    }
    PopupMenu1->popup(mapToGlobal(QPoint(x, y + 40)));
}

void TFormMain::ListTreeViewClick() {
    if (DeviceOfNode(ListTreeView->Selected()))
        ShowOverview();
}

void TFormMain::ListTreeViewDblClick() {
    if (DeviceOfNode(ListTreeView->Selected()))
        ShowSettings();
}

void TFormMain::ListTreeViewMouseMove(int x, int y) {
    plat::TTreeNode* node = ListTreeView->GetNodeAt(x, y);
    TREquClass* device = DeviceOfNode(node);
    // Over a category, a model or empty space the last highlight stays; leaving the pane clears
    // it.
    if (!device)
        return;
    Glob->HighlightDevice(device->DeviceId);
    ListTreeView->setToolTip(node->Text());
}

// ---- actions ----

TBaseForm* TFormMain::ActingWindow() {
    // Refreshes ClickedNode and the buttons from the present selection first. A selected category
    // or model does not change ClickedNode.
    if (plat::TTreeNode* selected = ListTreeView->Selected())
        ListTreeViewChange(selected);
    TREquClass* device = DeviceOfNode(ClickedNode);
    // A disabled window gives null too, and the four callers then do nothing.
    if (!device || !device->DeviceForm || !device->DeviceForm->isEnabled())
        return nullptr;
    // The actions read and write the window's pages.
    device->DeviceForm->BuildContent();
    return device->DeviceForm;
}

void TFormMain::ToolButton2Click() {
    if (!ClickedNode || ClickedNode->Level() == 0) {
        TFormAdd chooser(this, ListTreeView);
        plat::execModal(chooser);
        return;
    }
    if (ClickedNode->Level() == 1) {
        // Category and model nodes store their number in the data pointer itself, so it is
        // converted back and never followed.
        const int category = int(reinterpret_cast<qintptr>(ClickedNode->Parent()->Data()));
        const int model = int(reinterpret_cast<qintptr>(ClickedNode->Data()));
        // A node of level 2 falls through both tests: nothing is added below a device.
        ShowDeviceDialog(category, model, -1, 0);
    }
}

void TFormMain::ToolButton4Click() {
    TREquClass* device = DeviceOfNode(ListTreeView->Selected());
    if (!device)
        return;
    // The dialog works with the position in the list, so it is looked up at the moment of use.
    const int index = Glob->IndexOfDevice(device->DeviceId);
    if (index < 0)
        return;
    ShowDeviceDialog(device->Category, device->Model, index, 1);
    // The dialog may have changed name, address or type, so the labels and buttons are read anew.
    ListTreeViewChange(ListTreeView->Selected());
}

void TFormMain::ToolButton3Click() {
    TREquClass* device = DeviceOfNode(ClickedNode);
    if (!device)
        return;
    // The id is taken before the question. Events run while the box is open, and an id can still
    // be looked up afterwards when the device object might be gone.
    const int id = device->DeviceId;
    if (plat::messageBox(siLang_FormMain.text("Delete"), Glob->GetSelfCaption(), plat::MsgIcon::Question,
                         plat::MsgButtons::YesNo, this)
        == plat::MsgResult::Yes)
        Glob->DeleteDevice(id);
}

void TFormMain::ToolButton6Click() {
    TREquClass* device = DeviceOfNode(ClickedNode);
    if (!device || !device->DeviceForm)
        return;
    // Devices with a channel of their own connect by themselves; what follows is for those on the
    // shared server.
    if (!device->TreeDate->IsUdpDevice()) {
        device->DeviceForm->ConnectChannel();
        return;
    }
    // Embedded, ending the server lets events run: the device stays until
    // the action is over, and a removal asked for meanwhile ends it. The
    // server is every such device's: it listens again either way.
    const THandlerHold hold(device->DeviceForm);
    Glob->DeactivateUdpServer();
    bool ok = false;
    try {
        ok = Glob->ActivateUdpServer();
        // A device about to be removed is not connected, but that is no failure, so no box is
        // shown.
        if (ok && !hold.Leaving())
            device->DeviceForm->ConnectUdp();
    } catch (...) {
        // A throw while the server starts or the device connects ends in the same box as a refused
        // start.
        ok = false;
    }
    if (!ok)
        plat::messageBox(siLang_FormMain.text("UDP_Port"), Glob->GetSelfCaption(), plat::MsgIcon::Error,
                         plat::MsgButtons::OK, this);
}

void TFormMain::ToolButton7Click() {
    TREquClass* device = DeviceOfNode(ClickedNode);
    if (!device || !device->DeviceForm)
        return;
    if (device->TreeDate->IsUdpDevice()) {
        const THandlerHold hold(device->DeviceForm);
        Glob->DeactivateUdpServer();
        if (!hold.Leaving())
            Handle().send(DeviceEventMessage, DeviceDisconnected, device->DeviceId);
    } else {
        device->DeviceForm->DisconnectChannel();
    }
}

void TFormMain::ToolButton9Click() {
    // Without an acting window the click does nothing. The two handlers below work the same way.
    if (TBaseForm* form = ActingWindow())
        form->ReadConfig();
}

void TFormMain::ToolButton10Click() {
    if (TBaseForm* form = ActingWindow())
        form->WriteConfig();
}

void TFormMain::ToolButton12Click() {
    if (TBaseForm* form = ActingWindow())
        form->SaveToLocalFile();
}

void TFormMain::ToolButton13Click() {
    TBaseForm* form = ActingWindow();
    if (!form)
        return;
    if (plat::messageBox(siLang_FormMain.text("ReadFirst"), Glob->GetSelfCaption(), plat::MsgIcon::Warning,
                         plat::MsgButtons::YesNo, this)
        != plat::MsgResult::No)
        form->LoadFromLocalFile();
}

void TFormMain::ToolButton15Click() {
    // The button shows the switch as it is, also when the file refused it.
    const auto showSwitch = qScopeGuard([this] { UpdateMonitorButton(); });
    Glob->SetMonitor(!Glob->MonitorOn);
}

// ---- events and hooks ----

void TFormMain::WMDeviceEvent(TMessage& message) {
    // LParam carries the device id and WParam the kind of event.
    if (!Glob)
        return;
    const QList<TREquClass*>& devices = Glob->Devices;
    // Ids are unique: where the id was found last time is checked first, so
    // hundreds of polling devices do not each cost a walk of the list.
    int position = m_devicePositions.value(message.LParam, -1);
    if (position < 0 || position >= devices.size() || devices[position]->DeviceId != message.LParam) {
        position = -1;
        for (int i = 0; i < devices.size(); ++i) {
            if (devices[i]->DeviceId == message.LParam) {
                position = i;
                break;
            }
        }
        if (position < 0) {
            // An event for a device no longer in the list is dropped, and its stale entry goes
            // with it.
            m_devicePositions.remove(message.LParam);
            return;
        }
        m_devicePositions.insert(message.LParam, position);
    }
    if (TBaseForm* form = devices[position]->DeviceForm) {
        // A removal asked for while the window handles the event (a box, a
        // wait inside it) waits until the event is over: it ends the
        // channel, whose thread waits for this event.
        const THandlerHold hold(form);
        if (message.WParam == DeviceDisconnected)
            form->TellResourceShortage();
        // Asked again here because the call above can let a removal in; a window that is leaving
        // gets no more events.
        if (!hold.Leaving())
            form->HandleDeviceMessage(message);
    }
}

void TFormMain::AppException(std::exception_ptr error) {
    // Throwing the error again is how its type is found out. A bad entry in a masked field gets
    // the text about the MAC address, and everything else the default box.
    try {
        std::rethrow_exception(error);
    } catch (const plat::EMaskEditError&) {
        plat::messageBox(siLang_FormMain.text("Mac"), siLang_FormMain.text("SelfCaption"), plat::MsgIcon::Error);
    } catch (...) {
        plat::showDefaultExceptionBox(error);
    }
}

void TFormMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore after minimizing, and load
    // nothing.
    if (!e->spontaneous() && Glob && Glob->FirstShow) {
        // Cleared before loading, so another show event during the load cannot start a second one.
        Glob->FirstShow = false;
        Glob->LoadDevices(ListTreeView);
    }
}

bool TFormMain::WheelOverOverview(QObject* watched) const {
    return isInside(ScrollBox1, qobject_cast<QWidget*>(watched));
}

bool TFormMain::ScrollBoxWindowProc(int delta) {
    // The forwarded delta travels as an unsigned 16-bit value: up to 120 is a
    // turn away from the user.
    const int step = quint16(delta) <= 120 ? -50 : 50;
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // The scroll bar keeps the value within its range, so no test for the ends is needed.
    bar->setValue(bar->value() + step);
    return true; // the scroll box moves by its own steps only
}

void TFormMain::AppMessage(QWidget* receiver, const QWheelEvent& wheel) {
    // The log and the tree scroll on their own, and a turn over them must not move the overview
    // too.
    if (receiver == this || isInside(Memo1, receiver) || isInside(ListTreeView, receiver))
        return;
    // One forward per turn, however far the event travels up the parents.
    const quint64 turn = wheel.timestamp();
    // An event that nobody accepts is offered to each parent in turn and passes the filter every
    // time with the same timestamp. A timestamp of 0 tells nothing, so such events are all
    // forwarded.
    if (turn != 0 && turn == m_lastWheel)
        return;
    m_lastWheel = turn;
    ScrollBoxWindowProc(wheel.angleDelta().y());
}

// Sees every event of the application, so the tests run from the cheapest to the dearest. True
// stops an event; false lets it go on to its receiver.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ToolButton10 && event->type() == QEvent::Enter) {
        // Takes the focus from a field being edited before the click that writes the configuration
        // arrives.
        ToolBar1->setFocus();
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    // A purely sideways turn has a vertical delta of 0 and is left alone, as are widgets outside
    // this window.
    if (!w || delta == 0 || !isInside(this, w))
        return false;
    // Over the overview the event ends here. Passing it on would let the scroll area add its own
    // movement to the fixed step.
    if (WheelOverOverview(watched))
        return ScrollBoxWindowProc(delta);
    // Still processed as usual after the forward.
    AppMessage(w, *wheel);
    return false;
}
