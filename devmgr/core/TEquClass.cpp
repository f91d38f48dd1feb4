#include "devmgr/core/TEquClass.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TSendTThread.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/Encoder2644in1.h"
#include "devmgr/devices/Encoder_4.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/From_JRJ_unit.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "devmgr/devices/Mpeg2All.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/devices/Mux_One.h"
#include "devmgr/devices/QAM_4.h"
#include "devmgr/devices/QAM_One.h"
#include "devmgr/devices/QPSK_250_2150.h"
#include "platform/IniFile.h"
#include "platform/TreeView.h"

#include <QLayout>

#include <utility>

namespace {

QString mainText(const QString& key) {
    return FormMain ? FormMain->siLang_FormMain.text(key) : QString();
}

void logNotLoaded(const QString& name, const QString& ip, const QString& key) {
    if (Glob)
        Glob->AddLog(TGlobClass::LogLine(name, ip, mainText(key)));
}

qintptr numberOf(const plat::TTreeNode* node) {
    return reinterpret_cast<qintptr>(node->Data());
}

// The tree's column grows to a new or renamed device's name; the other rows
// are not measured again.
void widenTreeColumn(plat::TTreeNode* node) {
    plat::TTreeView* tree = node ? node->TreeView() : nullptr;
    if (!tree)
        return;
    const int wanted = tree->indentation() * (node->Level() + 1) + tree->iconSize().width() + 12 +
                       tree->fontMetrics().horizontalAdvance(node->Text());
    if (wanted > tree->columnWidth(0))
        tree->setColumnWidth(0, wanted);
}

} // namespace

plat::TTreeNode* FindModelNode(plat::TTreeView* tree, int category, int model) {
    if (!tree)
        return nullptr;
    for (plat::TTreeNode* node : tree->Items)
        if (node->Level() == 1 && numberOf(node) == model && numberOf(node->Parent()) == category)
            return node;
    return nullptr;
}

namespace {

template <class Window>
TBaseForm* make(QWidget* owner) {
    return new Window(owner);
}

constexpr int AnyModel = 0;

// One row a kind of device: its window and what the program does differently
// for it. A category's AnyModel row serves every model without a row of its
// own; model 3 of every category and the whole multiplexer category keep
// their tile and tree image as they are.
struct DeviceWindowRow {
    int category;
    int model;
    TBaseForm* (*window)(QWidget*);
    DeviceKindTraits traits;
};

constexpr DeviceKindTraits Plain{};
constexpr DeviceKindTraits OwnImage{.followsLink = false};

const DeviceWindowRow DeviceWindows[] = {
    {CategoryEncoder, 1, make<TEncoder_4_Form>, Plain},
    {CategoryEncoder, 3, make<TBaseForm>, OwnImage},
    {CategoryEncoder, 4, make<TEncoder2644in1Form>, Plain},
    {CategoryEncoder, 6, make<TForm_Mpeg2>, Plain},
    {CategoryEncoder, AnyModel, make<TBaseForm>, Plain},
    {CategoryDemodulator, 3, make<TForm_Multi_Fun_MuL>, OwnImage},
    {CategoryDemodulator, 4, make<TForm_Multi_Fun_MuL>, Plain},
    {CategoryDemodulator, AnyModel, make<TBaseForm>, Plain},
    {CategoryMultiplexer, 2, make<TFromMux_One>, {.udp = true, .followsLink = false}},
    {CategoryMultiplexer, 3, make<TForm_Multi_Fun_MuL>, OwnImage},
    {CategoryMultiplexer, AnyModel, make<TBaseForm>, OwnImage},
    {CategoryScrambler, 3, make<TForm_JRJ>, {.pollsWhileOff = true, .followsLink = false}},
    {CategoryScrambler, AnyModel, make<TForm_JRJ>, {.pollsWhileOff = true}},
    {CategoryModulator, 1, make<TFormQAM_One>, Plain},
    {CategoryModulator, 2, make<TForm_QPSK>, Plain},
    {CategoryModulator, 3, make<TForm_QPSK>, OwnImage},
    {CategoryModulator, 4, make<TForm_QPSK>, Plain},
    {CategoryModulator, 5, make<TForm4QAM>, Plain},
    {CategoryModulator, 6, make<TFromDVB_T>, Plain},
    {CategoryModulator, AnyModel, make<TBaseForm>, Plain},
    {CategoryOther, 1, make<TFrom_Net_GateWay>, Plain},
    {CategoryOther, 3, make<TBaseForm>, OwnImage},
    {CategoryOther, AnyModel, make<TBaseForm>, Plain},
    {CategoryAllInOne, 1, make<TForm_DVB_C8QAM>, Plain},
    {CategoryAllInOne, 2, make<TForm_12_IP_QAM>, Plain},
    {CategoryAllInOne, 3, make<TFrom_Scm8>, OwnImage},
    {CategoryAllInOne, 4, make<TForm_Ipm128>, Plain},
    {CategoryAllInOne, AnyModel, make<TBaseForm>, Plain},
};

// The pair's own row, else its category's AnyModel row; null for a category
// without windows.
const DeviceWindowRow* deviceWindowRow(int category, int model) {
    const DeviceWindowRow* any = nullptr;
    for (const DeviceWindowRow& row : DeviceWindows) {
        if (row.category != category)
            continue;
        if (row.model == model && model != AnyModel)
            return &row;
        if (row.model == AnyModel)
            any = &row;
    }
    return any;
}

} // namespace

bool HasDeviceWindowClass(int category, int model) {
    return deviceWindowRow(category, model) != nullptr;
}

const DeviceKindTraits& DeviceTraits(int category, int model) {
    static const DeviceKindTraits none;
    const DeviceWindowRow* row = deviceWindowRow(category, model);
    return row ? row->traits : none;
}

std::vector<std::pair<int, int>> DeviceWindowKinds() {
    std::vector<std::pair<int, int>> kinds;
    for (const DeviceWindowRow& row : DeviceWindows)
        kinds.emplace_back(row.category, row.model);
    return kinds;
}

TBaseForm* CreateDeviceWindow(int category, int model, QWidget* owner) {
    const DeviceWindowRow* row = deviceWindowRow(category, model);
    return row ? row->window(owner) : nullptr;
}

// ---- the record ----

TREquClass::TREquClass(const QString& name, plat::TTreeView* tree, int model, int category, int port,
                       const QString& ip)
    : Name(name), IP(ip), Port(port), Category(category), Model(model), Tree(tree) {
    TreeDate = new TtreeDate;
    TreeDate->SetName(name);
    TreeDate->SetIP(ip);
    DeviceId = Glob ? ++Glob->LastDeviceId : 0;
    TreeDate->DeviceId = DeviceId;
    TreeDate->Port = port;
    TreeDate->Category = category;
    TreeDate->Model = model;
    plat::TTreeNode* modelNode = FindModelNode(tree, category, model);
    if (!modelNode || !HasDeviceWindowClass(category, model))
        return;
    try {
        Node = tree->Items.AddChildObject(modelNode, name, TreeDate);
        Node->SetImageIndex(TreeImageOffline);
        Node->SetSelectedIndex(TreeImageOffline);
        modelNode->Expand(false);
        widenTreeColumn(Node);
        CreateDeviceForm();
    } catch (...) {
        // No destructor runs for a record that was not made.
        Unlink();
        delete TreeDate;
        throw;
    }
}

TREquClass::~TREquClass() {
    delete TreeDate;
}

void TREquClass::CreateDeviceForm() {
    StateTile = new TFormStates(nullptr);
    CategoryPanel = Glob && Category >= 1 && Category <= CategoryCount ? Glob->CategoryPanels[Category - 1] : nullptr;

    QWidget* page = Glob ? Glob->SettingsPage : nullptr;
    DeviceForm = CreateDeviceWindow(Category, Model, page);
    DeviceForm->hide();
    if (page && page->layout())
        page->layout()->addWidget(DeviceForm);

    DeviceForm->TreeNode = Node;
    DeviceForm->TreeDate = TreeDate;
    DeviceForm->StateTile = StateTile;
    SendThread = DeviceForm->SendThread;
    if (SendThread)
        SendThread->TreeDate = TreeDate;

    if (CategoryPanel) {
        int k = 0;
        for (QObject* child : CategoryPanel->children())
            if (dynamic_cast<TFormStates*>(child))
                ++k;
        StateTile->setParent(CategoryPanel);
        StateTile->TreeDate = TreeDate;
        StateTile->TreeNode = Node;
        CategoryPanel->show();
        StateTile->move(TilePosition(k, CategoryPanel->width(), TFormStates::TileWidth, TFormStates::TileHeight));
        StateTile->show();
        // A load lays the panels out once a batch.
        if (!Glob->Loading())
            Glob->CategoryPanelResize(CategoryPanel);
    } else {
        StateTile->TreeDate = TreeDate;
        StateTile->TreeNode = Node;
    }
    DeviceForm->AfterCreate();
}

void TREquClass::Modify(const QString& name, const QString& ip) {
    SetName(name);
    TreeDate->SetName(name);
    IP = ip;
    if (TreeDate->IP() != ip) {
        TreeDate->SetIP(ip);
        if (DeviceForm)
            DeviceForm->ConnectChannel();
    }
    SaveDeviceList();
    if (StateTile)
        StateTile->repaint();
}

void TREquClass::SetIP(const QString& ip) {
    IP = ip;
}

void TREquClass::SetName(const QString& name) {
    Name = name;
    if (Node) {
        Node->SetText(name);
        widenTreeColumn(Node);
    }
}

void TREquClass::Unlink() {
    // Ending the channel serves events: the window still stands whole, and
    // its node and tile are still there for what runs meanwhile.
    if (DeviceForm)
        DeviceForm->EndChannel();
    SendThread = nullptr;
    if (Node) {
        plat::TTreeNode* node = std::exchange(Node, nullptr);
        // The main window must not act later on a node that is gone.
        if (FormMain && FormMain->ClickedNode == node)
            FormMain->ClickedNode = nullptr;
        node->Delete();
    }
    if (TFormStates* tile = std::exchange(StateTile, nullptr)) {
        // Out of the panel now (the layout counts the panel's tiles); freed
        // once the event that asked for the removal has finished. Until then
        // it neither blinks nor reaches the device's node and data.
        tile->Timer1.SetEnabled(false);
        tile->TreeNode = nullptr;
        tile->TreeDate = nullptr;
        tile->hide();
        tile->setParent(nullptr);
        tile->deleteLater();
    }
    if (CategoryPanel && Glob) {
        CategoryPanel->hide();
        Glob->CategoryPanelResize(CategoryPanel);
    }
    // Its channel ends before the record's data goes.
    delete std::exchange(DeviceForm, nullptr);
    SendThread = nullptr;
}

// ---- the device list ----

TREquClass* AddDevice(const QString& name, const QString& ip, int port, int category, int model,
                      plat::TTreeView* tree, bool save) {
    if (!Glob)
        return nullptr;
    // A device that cannot be placed gets no record: the rest of the program
    // relies on every listed device having its window.
    if (!FindModelNode(tree, category, model)) {
        logNotLoaded(name, ip, QStringLiteral("NoModelNode"));
        return nullptr;
    }
    if (!HasDeviceWindowClass(category, model)) {
        logNotLoaded(name, ip, QStringLiteral("NoWindow"));
        return nullptr;
    }
    TREquClass* record = nullptr;
    try {
        record = new TREquClass(name, tree, model, category, port, ip);
        Glob->Devices.append(record);
        if (save)
            SaveDeviceList();
        if (record->TreeDate->IsUdpDevice())
            record->DeviceForm->ConnectUdp();
        else
            record->DeviceForm->StartChannel();
    } catch (const std::exception& e) {
        if (!IsResourceShortage(e))
            throw;
        // Skipped, never half made: the loading of the others goes on.
        if (record) {
            Glob->Devices.removeOne(record);
            record->Unlink();
            delete record;
            if (save)
                SaveDeviceList();
        }
        logNotLoaded(name, ip, QStringLiteral("NoResource"));
        Glob->NoteResourceShortage();
        return nullptr;
    }
    return record;
}

bool ParseDeviceEntry(const QString& value, plat::TTreeView* tree) {
    const QStringList fields = value.split(QLatin1Char('|'));
    bool portOk = false, categoryOk = false, modelOk = false;
    int port = 0, category = 0, model = 0;
    if (fields.size() >= 5) {
        port = fields[2].trimmed().toInt(&portOk, 10);
        // A port no socket can have would be cut to another one.
        portOk = portOk && port > 0 && port <= 0xFFFF;
        category = fields[3].trimmed().toInt(&categoryOk, 10);
        model = fields[4].trimmed().toInt(&modelOk, 10);
    }
    if (!portOk || !categoryOk || !modelOk) {
        if (Glob)
            Glob->AddLog(TGlobClass::LogLine(fields.value(0), fields.value(1), mainText(QStringLiteral("BadEntry")) + value));
        return false;
    }
    return AddDevice(fields[0], fields[1], port, category, model, tree, false) != nullptr;
}

void SaveDeviceList() {
    if (!Glob)
        return;
    // One write for the whole list: a failure leaves the old list whole.
    QList<QPair<QString, QString>> values;
    int i = 0;
    for (const TREquClass* d : Glob->Devices) {
        const QString value = QStringList{d->Name, d->IP, QString::number(d->Port), QString::number(d->Category),
                                          QString::number(d->Model)}
                                  .join(QLatin1Char('|'));
        values.append({QString::number(i++), value});
    }
    for (const QString& pending : Glob->PendingEntries)
        values.append({QString::number(i++), pending});
    for (const QString& kept : Glob->UnloadedEntries)
        values.append({QString::number(i++), kept});
    plat::IniFile(Glob->DatFile()).replaceSection(QStringLiteral("EquData"), values);
}

void RemoveDevice(TREquClass* record, int position) {
    // Out of the list before its window goes: while the window's channel
    // ends, events still being served find no such device.
    if (position < 0 || position >= Glob->Devices.size() || Glob->Devices[position] != record)
        position = int(Glob->Devices.indexOf(record));
    if (position >= 0)
        Glob->Devices.removeAt(position);
    record->Unlink();
    // Freed before the save: a file that cannot be written must not keep it.
    delete record;
    SaveDeviceList();
}
