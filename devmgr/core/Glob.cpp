/*
 * Holds what the whole program shares: settings, model lists, the device list, the UDP server, the
 * log, the progress window and the overview panels. The constructor reads the model lists from the
 * settings file; BuildDeviceTree then fills TreeCategories, which BuildOverviewPanels and
 * GetTypeText need. LoadDevices queues the saved devices and LoadBatchOf works the queue off in
 * slices from the event loop. Tree, tiles and windows are tied together by the device id, and
 * SelectDevice and HighlightDevice go through Devices to bring them in line with it.
 */
#include "devmgr/core/Glob.h"

#include "common/HexText.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/ProgressBarForm.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/core/UDP_Server.h"
#include "platform/AppFolder.h"
#include "platform/Controls.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/Translator.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Can be null while widgets already exist, so code that events may reach, such as the panel's
// resizeEvent, tests it first.
TGlobClass* Glob = nullptr;
unsigned char RestartFlag = 0;
unsigned char HostedMode = 0;

namespace {

const QString DatName = QStringLiteral("Hubdesk.Dat");
const QString SettingSection = QStringLiteral("Setting");

// The model sections of the categories 1..7, before their "cn"/"en" suffix.
const char* const FixedModelSections[CategoryCount] = {"Encoder",  "Demodulator", "Multiplexer", "Scrambter",
                                                       "Modulator", "Other",       "One_Equ"};

// Gives "name=value" entries in the file's order. That order matters: a model's number is its
// position here plus one.
QStringList readModels(const plat::IniFile& ini, const QString& section) {
    QStringList models;
    for (const QString& key : ini.keyNames(section))
        models.append(key + QLatin1Char('=') + ini.readString(section, key, QStringLiteral("1")));
    return models;
}

// A category panel of the overview lays its tiles out again whenever its
// size changes.
class TCategoryPanel : public QFrame {
public:
    explicit TCategoryPanel(QWidget* parent) : QFrame(parent) {}

protected:
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        // Laying out may change the panel's height and so bring another resize. That settles,
        // because tile positions depend on the width only.
        if (Glob)
            Glob->CategoryPanelResize(this);
    }
};

// A panel's children include its caption label, which the cast passes over. The order of
// children() is the order of the tiles on screen.
QList<TFormStates*> tilesOf(QWidget* panel) {
    QList<TFormStates*> tiles;
    for (QObject* child : panel->children())
        if (auto* tile = dynamic_cast<TFormStates*>(child))
            tiles.append(tile);
    return tiles;
}

} // namespace

// Fills each %d in turn: "%d of %d" with 3 and 12 gives "3 of 12". The search goes on behind the
// digits just put in. Numbers left over are dropped, and a %d left over stays in the text.
QString WithNumbers(QString text, std::initializer_list<int> numbers) {
    qsizetype at = 0;
    for (const int n : numbers) {
        at = text.indexOf(QLatin1String("%d"), at);
        if (at < 0)
            break;
        const QString digits = QString::number(n);
        text.replace(at, 2, digits);
        at += digits.size();
    }
    return text;
}

QString EntryName(const QString& entry) {
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

// Cuts at the first equals sign, so "a=b=1" gives "b=1". An entry without a sign has no value,
// while EntryName takes it whole as the name.
QString EntryValue(const QString& entry) {
    const int eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

// Tiles run left to right, then down, below a 20-pixel strip for the caption. Width 620 and tiles
// of 200 by 100 give 3 per row, so tile 4 is in column 1 of row 1, at (204, 120).
QPoint TilePosition(int k, int panelWidth, int tileWidth, int tileHeight) {
    const int perRow = tileWidth > 0 ? (panelWidth - 20) / tileWidth : 0;
    // Also keeps the remainder and division below from a zero divisor.
    if (perRow <= 0)
        return QPoint(tileWidth + 4, tileHeight + 20);
    return QPoint((k % perRow) * tileWidth + 4, (k / perRow) * tileHeight + 20);
}

TGlobClass::TGlobClass(TFormMain* main) : m_main(main), m_loadContext(std::make_unique<QObject>()) {
    AppFont.setFamilies({QString::fromUtf8("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    AppFont.setPointSize(9);
    // Must come before the first DatFile(), which builds its path from this folder.
    ProgramFolder = QDir(plat::appFolder()).absolutePath() + QLatin1Char('/');
    const plat::IniFile ini(DatFile());
    MonitorOn = ini.readBool(SettingSection, QStringLiteral("ISSend"), true);
    const QString suffix = GetLanguage() == 1 ? QStringLiteral("cn") : QStringLiteral("en");
    // BuildDeviceTree pairs these lists with the category keys by position, so both sections of
    // the file must name the categories in the same order.
    for (const QString& key : ini.keyNames(QStringLiteral("EquCount")))
        CategoryModels.append(readModels(ini, key + suffix));
    QStringList* fixed[CategoryCount] = {&EncoderModels,   &DemodulatorModels, &MultiplexerModels, &ScramblerModels,
                                         &ModulatorModels, &OtherModels,       &AllInOneModels};
    // fixed and FixedModelSections run in parallel, in the order of the category numbers 1 to 7.
    for (int i = 0; i < CategoryCount; ++i)
        *fixed[i] = readModels(ini, QLatin1String(FixedModelSections[i]) + suffix);
    MonitorPeriodMs = 10000;
    // The server's box for a taken port comes before the main window sets
    // its language: it speaks the file's language already.
    plat::setStandardTextsChinese(GetLanguage() == 1);
    if (main)
        main->siLang_FormMain.setLanguage(GetLanguage() == 1 ? 1 : 2);
    UdpServer = new TFromUDP_Server(main ? main->Handle() : plat::EventTarget(), HostedMode != 0);
}

TGlobClass::~TGlobClass() {
    // A server that cannot be stopped is left alone rather than freed.
    try {
        // Stopped before it is deleted, and before the device records go. An exception here skips
        // the delete.
        DeactivateUdpServer();
        delete UdpServer;
    } catch (...) {
    }
    UdpServer = nullptr;
    // Records only: their windows and tiles go with their owners.
    qDeleteAll(Devices);
    Devices.clear();
    delete m_progress;
}

// ---- settings ----

QString TGlobClass::DatFile() const {
    return ProgramFolder + DatName;
}

// Read from the file at each call, so a changed setting counts at once. A missing entry means 1,
// Chinese.
int TGlobClass::GetLanguage() const {
    return plat::IniFile(DatFile()).readInteger(SettingSection, QStringLiteral("Lag"), 1);
}

// The saved value; MonitorOn is the one in force.
bool TGlobClass::GetMonitorSetting() const {
    return plat::IniFile(DatFile()).readBool(SettingSection, QStringLiteral("ISSend"), true);
}

void TGlobClass::SetMonitor(bool on) {
    // Set before the channels are woken, so that they find the new value when they look.
    MonitorOn = on;
    // The channels take their idle rule afresh.
    for (TREquClass* device : Devices)
        if (device->DeviceForm && device->DeviceForm->SendThread)
            device->DeviceForm->SendThread->Wake();
    plat::IniFile(DatFile()).writeBool(SettingSection, QStringLiteral("ISSend"), on);
}

int TGlobClass::GetDateDif() const {
    return plat::IniFile(DatFile()).readInteger(SettingSection, QStringLiteral("DateDif"), 0);
}

void TGlobClass::SetDateDif(int hours) {
    plat::IniFile(DatFile()).writeInteger(SettingSection, QStringLiteral("DateDif"), hours);
}

bool TGlobClass::GetOrderByServiceId() const {
    return plat::IniFile(DatFile()).readBool(SettingSection, QStringLiteral("OrderByService_Id"), false);
}

void TGlobClass::SetOrderByServiceId(bool on) {
    plat::IniFile(DatFile()).writeBool(SettingSection, QStringLiteral("OrderByService_Id"), on);
}

// ---- texts and log ----

QString TGlobClass::text(const QString& key) const {
    // Without a main window there is no translator, and callers get an empty text.
    return m_main ? m_main->siLang_FormMain.text(key) : QString();
}

QString TGlobClass::GetSelfCaption() const {
    return text(QStringLiteral("SelfCaption"));
}

void TGlobClass::AddLog(const QString& line) {
    if (!m_main || !m_main->Memo1)
        return;
    plat::TMemo* memo = m_main->Memo1;
    memo->Lines.Add(line);
    // Past the limit the whole log is emptied, the line just added included, rather than cut from
    // the top.
    if (memo->Lines.Count() > LogLineLimit)
        memo->Lines.Clear();
}

void TGlobClass::NoteResourceShortage() {
    // Counted even when no box follows: EndLoad compares the counter to learn whether the load ran
    // short.
    ++ResourceShortages;
    // Once a run: a thousand devices short of descriptors are one problem,
    // and their log lines name them.
    if (m_shortageTold || m_loading)
        return;
    m_shortageTold = true;
    QObject* context = m_main ? static_cast<QObject*>(m_main) : qApp;
    // The box waits for the event loop, so it does not open in the middle of the call that ran
    // short. Tied to the main window, it is dropped when that window is destroyed first.
    QTimer::singleShot(0, context, [this] {
        plat::messageBox(text(QStringLiteral("NoResourceMsg")), GetSelfCaption(), plat::MsgIcon::Warning);
    });
}

QString TGlobClass::LogLine(const QString& name, const QString& ip, const QString& text) {
    const QString sep = QStringLiteral("    ");
    return plat::DateTimeToStr(QDateTime::currentDateTime()) + sep + name + sep + ip + sep + text;
}

const QStringList* TGlobClass::FixedModels(int category) const {
    switch (category) {
    case CategoryEncoder: return &EncoderModels;
    case CategoryDemodulator: return &DemodulatorModels;
    case CategoryMultiplexer: return &MultiplexerModels;
    case CategoryScrambler: return &ScramblerModels;
    case CategoryModulator: return &ModulatorModels;
    case CategoryOther: return &OtherModels;
    case CategoryAllInOne: return &AllInOneModels;
    default: return nullptr;
    }
}

QString TGlobClass::GetModelName(const TtreeDate& data) const {
    const QStringList* models = FixedModels(data.Category);
    // Model numbers start at 1, so model 1 is entry 0. An unknown category or model gives an empty
    // name.
    if (!models || data.Model < 1 || data.Model > models->size())
        return QString();
    return EntryName(models->at(data.Model - 1));
}

QString TGlobClass::GetTypeText(int category, int model) const {
    const QStringList* models = FixedModels(category);
    // FixedModels is non-null only for categories 1 to 7, which also keeps category - 1 from going
    // negative. TreeCategories may be shorter or still empty, hence its own test.
    if (models && category <= TreeCategories.size() && model >= 1 && model <= models->size())
        return EntryName(TreeCategories.at(category - 1)) + QStringLiteral("---") + EntryName(models->at(model - 1));
    return IsChinese() ? QString::fromUtf8("未知") : QStringLiteral("UnKnow ");
}

// ---- conversions ----

int TGlobClass::FindComboIndexByCode(int code, const QComboBox* combo) {
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        // The code is the third and fourth character of the item: "0x1F" gives "1F", which matches
        // code 31.
        const QString digits = combo->itemText(i).mid(2, 2);
        if (digits.isEmpty() || !IsHex(digits))
            return -1; // an unreadable item ends the search
        if (digits.toInt(nullptr, 16) == code)
            return i;
    }
    return -1;
}

// ---- devices and windows ----

int TGlobClass::IndexOfDevice(int deviceId) const {
    for (int i = 0; i < Devices.size(); ++i)
        if (Devices[i]->DeviceId == deviceId)
            return i;
    return -1;
}

void TGlobClass::DeleteDevice(int deviceId) {
    const int i = IndexOfDevice(deviceId);
    // An id no longer in the list is ignored, so a second delete of the same device does nothing.
    if (i < 0)
        return;
    // Not under a handler of its window that still runs: carried out once
    // the last has returned.
    if (TBaseForm* form = Devices[i]->DeviceForm; form && form->Serving())
        return form->DeferRemoval();
    RemoveDevice(Devices[i], i);
}

void TGlobClass::DisconnectAll(bool guarded) {
    // A copy: a disconnect event may run handlers that change the list.
    const QList<TREquClass*> devices = Devices;
    for (TREquClass* device : devices) {
        // contains() compares pointers only, so a device freed by an earlier handler is skipped
        // without being touched.
        if (!Devices.contains(device) || !device->DeviceForm)
            continue;
        if (!guarded) {
            device->DeviceForm->DisconnectChannel();
            continue;
        }
        // Guarded, one channel that fails does not keep the rest connected. Unguarded, its
        // exception ends the loop and reaches the caller.
        try {
            device->DeviceForm->DisconnectChannel();
        } catch (...) {
        }
    }
}

void TGlobClass::SendUdp(const QString& ip, int port, int deviceId, const QString& hex) {
    // Without a server the data is dropped silently.
    if (UdpServer)
        UdpServer->SendHex(ip, port, deviceId, hex);
}

bool TGlobClass::ActivateUdpServer() {
    return UdpServer && UdpServer->TryActivate();
}

void TGlobClass::DeactivateUdpServer() {
    if (UdpServer)
        UdpServer->Deactivate();
}

void TGlobClass::RefreshSelection() {
    if (!m_main || !m_main->ListTreeView)
        return;
    // Runs the tree's change handler by hand for the node already selected, since no selection
    // change will trigger it.
    if (plat::TTreeNode* node = m_main->ListTreeView->Selected())
        m_main->ListTreeViewChange(node);
    m_main->ListTreeView->viewport()->update();
}

void TGlobClass::ShowProgress(int maximum, int minimum, const QString& text, int position) {
    // Made on first use and then kept: CloseProgress closes the window but leaves the pointer set
    // for the next call.
    if (!m_progress)
        m_progress = new TFormProgressBar(m_main);
    if (!m_progress->isVisible())
        m_progress->show();
    // Drawn with the window's next paint: the bar's own repaint would draw
    // the whole window again for each device a load adds.
    m_progress->ProgressBar1->setUpdatesEnabled(false);
    m_progress->ProgressBar1->setRange(minimum, maximum);
    m_progress->ProgressBar1->setValue(position);
    m_progress->ProgressBar1->setUpdatesEnabled(true);
    m_progress->Label2->setText(text);
}

void TGlobClass::CloseProgress() {
    if (m_progress)
        m_progress->close();
}

// ---- tree and saved devices ----

void TGlobClass::BuildDeviceTree(plat::TTreeView* tree) {
    const plat::IniFile ini(DatFile());
    const QString section = IsChinese() ? QStringLiteral("EquListcn") : QStringLiteral("EquListen");
    const QStringList keys = ini.keyNames(section);
    // Holds hidden categories too, because a category's number is its position in this list.
    TreeCategories.clear();
    for (int i = 0; i < keys.size(); ++i) {
        const QString value = ini.readString(section, keys[i], QStringLiteral("1"));
        TreeCategories.append(keys[i] + QLatin1Char('=') + value);
        if (value != QLatin1String("1"))
            continue; // hidden: no node, but the number stays taken
        // The node's data pointer carries a plain number, the category here and the model below
        // it, and must not be dereferenced. Position 2 is stored as 3.
        plat::TTreeNode* root = tree->Items.AddChildObject(nullptr, keys[i], reinterpret_cast<void*>(qintptr(i + 1)));
        root->SetImageIndex(TreeImageCategory);
        root->SetSelectedIndex(TreeImageCategory);
        const QStringList models = i < CategoryModels.size() ? CategoryModels[i] : QStringList();
        for (int j = 0; j < models.size(); ++j) {
            if (EntryValue(models[j]) != QLatin1String("1"))
                continue;
            plat::TTreeNode* node =
                tree->Items.AddChildObject(root, EntryName(models[j]), reinterpret_cast<void*>(qintptr(j + 1)));
            node->SetImageIndex(TreeImageModel);
            node->SetSelectedIndex(TreeImageModel);
        }
        root->Expand(false);
    }
}

// Returns after the first batch; the rest follows from the event loop. Until then the remaining
// devices are in PendingEntries and not in Devices.
void TGlobClass::LoadDevices(plat::TTreeView* tree) {
    const QStringList entries = plat::IniFile(DatFile()).sectionValues(QStringLiteral("EquData"));
    UnloadedEntries.clear();
    PendingEntries.clear();
    for (const QString& entry : entries)
        PendingEntries.append(EntryValue(entry));
    m_loadTotal = int(PendingEntries.size());
    m_loadShortagesBefore = ResourceShortages;
    // Events run between the batches: the message waits for the whole load.
    m_loading = true;
    LoadBatchOf(tree, true);
}

void TGlobClass::LoadBatchOf(plat::TTreeView* tree, bool first) {
    QElapsedTimer slice;
    slice.start();
    try {
        // The first batch is bounded by count alone, later ones by time as well. The n == 0 test
        // lets each batch take at least one entry, so a slow device cannot stall the load.
        for (int n = 0; !PendingEntries.isEmpty() && n < LoadBatch && (first || n == 0 || slice.elapsed() < LoadSliceMs);
             ++n) {
            // Position is what has been dealt with: of 100 entries with 40 still pending, 60.
            ShowProgress(m_loadTotal, 0, text(QStringLiteral("Loading")), m_loadTotal - int(PendingEntries.size()));
            const QString value = PendingEntries.constFirst();
            if (!ParseDeviceEntry(value, tree))
                UnloadedEntries.append(value);
            // Removed only after the parse. If that throws, the entry is still pending and the
            // handler below moves it to UnloadedEntries with the others.
            PendingEntries.removeFirst();
        }
    } catch (...) {
        // What was not loaded stays in the list the next save writes.
        UnloadedEntries.append(PendingEntries);
        PendingEntries.clear();
        EndLoad();
        throw;
    }
    // Lays out the tiles this batch added before control goes back to the event loop.
    RefreshPanels();
    if (PendingEntries.isEmpty()) {
        EndLoad();
        return;
    }
    // Bound to m_loadContext so that StopLoading can cancel the queued call, which holds a bare
    // pointer to the tree.
    QTimer::singleShot(0, m_loadContext.get(), [this, tree] { LoadBatchOf(tree, false); });
}

void TGlobClass::StopLoading() {
    // Destroying the old context drops a batch still queued on it. PendingEntries is not cleared,
    // so the devices not reached are still known.
    m_loadContext = std::make_unique<QObject>();
    m_loading = false;
}

void TGlobClass::EndLoad() {
    // Must be false before NoteResourceShortage runs, which otherwise returns without telling.
    m_loading = false;
    CloseProgress();
    if (ResourceShortages > m_loadShortagesBefore) {
        // Takes back one count because NoteResourceShortage adds one: 3 goes to 2 and ends at 3
        // again.
        --ResourceShortages;
        NoteResourceShortage();
    }
}

// ---- overview ----

void TGlobClass::BuildOverviewPanels(QScrollArea* overview, QWidget* settingsPage) {
    OverviewBox = overview;
    SettingsPage = settingsPage;
    QWidget* content = overview->widget();
    if (!content) {
        content = new QWidget;
        overview->setWidget(content);
        overview->setWidgetResizable(true);
    }
    auto* layout = qobject_cast<QVBoxLayout*>(content->layout());
    if (!layout) {
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // The caption font follows the main window's label when there is one.
    const QFont captionFont = m_main && m_main->DomeLabel ? m_main->DomeLabel->font() : AppFont;
    for (int n = 1; n <= CategoryCount; ++n) {
        auto* panel = new TCategoryPanel(content);
        panel->setObjectName(QStringLiteral("CategoryPanel%1").arg(n));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::white);
        panel->setPalette(pal);
        panel->setFixedHeight(TFormStates::TileHeight + 24);
        // Above the first row of tiles, which starts at 20.
        auto* label = new QLabel(n <= TreeCategories.size() ? EntryName(TreeCategories[n - 1]) : QString(), panel);
        label->setFont(captionFont);
        label->move(5, 3);
        label->adjustSize();
        // Stays hidden until CategoryPanelResize finds a tile in it.
        panel->hide();
        layout->insertWidget(n - 1, panel);
        CategoryPanels[n - 1] = panel;
        CategoryLabels[n - 1] = label;
    }
    // Takes up the spare height, so the panels stay together at the top.
    layout->addStretch(1);
    if (!settingsPage->layout()) {
        auto* pageLayout = new QVBoxLayout(settingsPage);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
    }
}

void TGlobClass::CategoryPanelResize(QWidget* panel) {
    if (!panel)
        return;
    const QList<TFormStates*> tiles = tilesOf(panel);
    int bottom = 0;
    for (int k = 0; k < tiles.size(); ++k) {
        const QPoint at = TilePosition(k, panel->width(), TFormStates::TileWidth, TFormStates::TileHeight);
        tiles[k]->move(at);
        // The lowest tile edge sets the height: a last row at y 120 with tiles 100 high gives 220,
        // and the panel becomes 224.
        bottom = qMax(bottom, at.y() + TFormStates::TileHeight);
    }
    // A panel without tiles keeps its height and visibility.
    if (!tiles.isEmpty()) {
        panel->show();
        panel->setFixedHeight(bottom + 4);
    }
}

void TGlobClass::RefreshPanels() {
    for (QWidget* panel : CategoryPanels)
        CategoryPanelResize(panel);
}

// An id that matches no device clears the selection: the tiles turn white and the device windows
// are hidden.
void TGlobClass::SelectDevice(int deviceId) {
    for (TREquClass* device : Devices) {
        if (!device->StateTile)
            continue;
        const bool match = device->DeviceId == deviceId;
        device->TreeDate->Selected = match;
        device->StateTile->SetColor(match ? SelectedTileColor : QColor(Qt::white));
    }
    // The other windows are put away before the selected one is shown: each
    // leaves its field without that field's check and gives up the field it
    // would get the focus back in (a refusal would otherwise come back over
    // the shown window), and none stays visible beside it.
    TBaseForm* shown = nullptr;
    for (TREquClass* device : Devices) {
        if (!device->DeviceForm)
            continue;
        if (device->DeviceId == deviceId) {
            shown = device->DeviceForm;
            continue;
        }
        plat::takeFocusQuietly(device->DeviceForm);
        device->DeviceForm->setVisible(false);
    }
    // At most one window is shown, and only after the loop has hidden the others.
    if (shown)
        shown->setVisible(true);
}

void TGlobClass::HighlightDevice(int deviceId) {
    for (TREquClass* device : Devices) {
        if (!device->StateTile)
            continue;
        TtreeDate* data = device->TreeDate;
        data->Hovered = device->DeviceId == deviceId;
        // Selection wins over hovering, so the selected tile keeps its colour under the mouse. An
        // id that matches nothing ends the hovering.
        device->StateTile->SetColor(data->Selected  ? SelectedTileColor
                                    : data->Hovered ? HoveredTileColor
                                                    : QColor(Qt::white));
    }
    if (m_main && m_main->ListTreeView)
        m_main->ListTreeView->viewport()->update();
}

bool TGlobClass::IsIPInUse(int exceptDeviceId, const QString& ip) const {
    for (const TREquClass* device : Devices)
        if (device->DeviceId != exceptDeviceId && device->IP == ip)
            return true;
    // A device still to be loaded has its address already.
    for (const QString& value : PendingEntries)
        if (value.section(QLatin1Char('|'), 1, 1) == ip)
            return true;
    return false;
}
