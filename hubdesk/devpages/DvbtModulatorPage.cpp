// The DVB-T modulator's page: the "Parameters" tab (modulation parameters,
// lamps and bit rates from the device, the settable values sent back in one
// checksummed frame), the input's programs and the NIT exchanges. The device
// is the store of the parameters; the NIT lives in the settings keys.
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <QBoxLayout>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DvbtValues.h"
#include "hubdesk/nit/NitEditors.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
// Handed to the shared table and NIT exchanges by each wrapper below, so no caller of this page
// has to name an address.
constexpr uint8_t kDvbtAddress = 0x01;
// The same command reads the NIT output state and sets it.
constexpr uint8_t kNitStateCommand = 0x07;
// Follows the order of the addTab calls in the constructor: "Parameters" is 0, "Program Info" 1,
// "NIT" 2. Another tab put before it would need another number here.
constexpr int kProgramInfoTab = 1;
}

// Builds the three tabs, watches the settable controls, joins the NIT editors' trees and actions
// to this page, and last puts the whole at the top of TabSheet76. No exchange with the device
// happens here.
DvbtModulatorPage::DvbtModulatorPage(const PageServices& f, modtables::ProgramListTexts& texts)
    : ModulatorPage(f, modtables::DvbtLink()), ProgramTexts(texts) {
    PageControl21 = Named(new plat::TPageControl, "PageControl21");
    TabSheet87 = Named(new QWidget, "TabSheet87");
    auto* grid = new QGridLayout(TabSheet87);
    const auto list = [](const char* name, const QStringList& items) {
        auto* box = Named(new plat::TComboBox, name);
        box->Items.AddStrings(items);
        // Lists only: a typed value would be no item to send.
        box->SetStyle(plat::TComboBox::csDropDownList);
        return box;
    };
    const auto edit = [](const char* name) {
        auto* e = Named(new plat::TEdit, name);
        e->OnKeyPress = [](QChar& key) { TT7KeyPress(key); };
        return e;
    };
    // Apart from TT2 and TT9, an item's place in its list is the number the device gets and sends:
    // QAM64 is 2, "1/4" is 3. The order must stay as it is.
    TT1 = list("TT1", {"QPSK", "QAM16", "QAM64"});
    TT2 = list("TT2", {"1", "2", "4"});
    // Disabled, so the operator cannot change alpha: once read, it goes back as the device sent
    // it.
    TT2->setEnabled(false);
    TT3 = list("TT3", {"1/2", "2/3", "3/4", "5/6", "7/8"});
    TT4 = list("TT4", {"1/32", "1/16", "1/8", "1/4"});
    TT5 = list("TT5", {"2k", "8k"});
    TT6 = list("TT6", {"6M", "7M", "8M"});
    TT7 = edit("TT7");
    TT8 = edit("TT8");
    TT9 = list("TT9", dvbt::GainItems());
    TT20 = Named(new plat::TShape, "TT20");
    TT21 = Named(new plat::TShape, "TT21");
    TT22 = Named(new plat::TEdit, "TT22");
    TT23 = Named(new plat::TEdit, "TT23");
    TT22->SetReadOnly(true);
    TT23->SetReadOnly(true);
    // Only what a send writes is watched; lamps and bit rates are for show. Each Field value is
    // also the item's position in the device's parameter text, which ReadDvbtParameters relies on
    // when it takes f[field].
    const std::pair<Field, QWidget*> fields[] = {{kConstellation, TT1}, {kAlpha, TT2}, {kCodeRate, TT3},
                                                 {kGuard, TT4},         {kCarrierMode, TT5}, {kBandwidth, TT6},
                                                 {kCentre, TT7},        {kRf, TT8},  {kGain, TT9}};
    for (const auto& [field, control] : fields)
        Values.Watch(field, {control});
    const std::pair<const char*, QWidget*> rows[] = {
        {"constellation", TT1},   {"alpha", TT2},     {"CodeRate", TT3},         {"guard_interva", TT4},
        {"Carrier mode", TT5},    {"bandwidth", TT6}, {"centre frequency", TT7}, {"RF Out frequency", TT8},
        {"Out gain", TT9},        {"Overflow", TT20}, {"TS_locked", TT21},       {"Input bit rate", TT22},
        {"Output bit rate", TT23}};
    int row = 0;
    for (const auto& [caption, control] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption));
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1);
        // The centre frequency keeps its row, but neither its caption nor its edit is seen. The
        // edit is still filled by a read and used by a send.
        if (control == TT7)
            label->setVisible(false);
    }
    TT7->setVisible(false);
    // Register and scan values the page keeps out of sight.
    for (auto [field, name] : {std::pair{&TT103, "TT103"},
                               {&TT11, "TT11"},
                               {&TT12, "TT12"},
                               {&TT13, "TT13"},
                               {&TT15, "TT15"},
                               {&TT16, "TT16"},
                               {&TT17, "TT17"},
                               {&TT18, "TT18"}}) {
        *field = edit(name);
        (*field)->setVisible(false);
        grid->addWidget(*field, row++, 1);
    }
    // The empty row after the last one takes the spare height and keeps the others together at the
    // top.
    grid->setRowStretch(row, 1);
    PageControl21->addTab(TabSheet87, QStringLiteral("Parameters"));

    // "Program Info": the input's programs and the selected one's PIDs.
    auto* programTab = new QWidget;
    auto* programColumn = new QVBoxLayout(programTab);
    auto* lists = new QHBoxLayout;
    lv1 = Named(new plat::TListView, "lv1");
    lv2 = Named(new plat::TListView, "lv2");
    lists->addWidget(lv1, 3);
    lists->addWidget(lv2, 2);
    programColumn->addLayout(lists, 1);
    pb1 = Named(new plat::TProgressBar, "pb1");
    Treadpg = Named(new plat::TButton(QStringLiteral("Read")), "Treadpg");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(pb1, 1);
    bottom->addWidget(Treadpg);
    programColumn->addLayout(bottom);
    AddProgramColumns({lv1, lv2, pb1});
    PageControl21->addTab(programTab, QStringLiteral("Program Info"));
    Treadpg->OnClick = [this] { frm.text.Guarded([this] { TreadpgClick(); }); };
    // Click and change lead to the same refresh of the PID list.
    lv1->OnClick = [this] { frm.text.Guarded([this] { lv1Click(); }); };
    lv1->OnChange = [this](plat::TListItem*) { frm.text.Guarded([this] { lv1Change(); }); };

    // "NIT": the NIT editors' input and output trees.
    NitEditors& nit = frm.parts.nit();
    // The trees belong to the NIT editors; adding them to this layout moves them onto the page.
    auto* nitTab = new QWidget;
    (new QVBoxLayout(nitTab))->addWidget(nit.DvbtNitPages);
    PageControl21->addTab(nitTab, QStringLiteral("NIT"));
    PageControl21->OnChange = [this] { frm.text.Guarded([this] { PageControl21Change(); }); };
    nit.Tenabled->setCheckable(true);
    nit.Treadinnit->setVisible(true);
    // PageControl21 is the context of these connections, so they end when the page's tabs are
    // destroyed. They hang on triggered, which a setChecked from code does not emit: showing the
    // device's state in Tenabled sends nothing back.
    const auto connect = [this](QAction* item, void (DvbtModulatorPage::*handler)()) {
        QObject::connect(item, &QAction::triggered, PageControl21,
                         [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); });
    };
    connect(nit.Treadnit, &DvbtModulatorPage::TreadnitClick);
    connect(nit.Tenabled, &DvbtModulatorPage::TenabledClick);
    connect(nit.Treadinnit, &DvbtModulatorPage::TreadinnitClick);

    frm.frame.PageLayout(QStringLiteral("TabSheet76"))->insertWidget(0, PageControl21);
}

void DvbtModulatorPage::TT7KeyPress(QChar& key) { DecimalKeyPress(key, false); }

// Fills the tab from one reply, a text of items ended by semicolons: 0 to 8 are the settable
// values, 9 the hardware version, 10 and 11 the lamps, 12 and 13 the bit rates. It does not
// connect, so the link must already be open to the selected device.
void DvbtModulatorPage::ReadDvbtParameters() {
    const QString name = frm.link.DeviceSection();
    const QString ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    // Made before the first control is touched: even emptying the gain list changes its selection,
    // which would otherwise count as the operator's change.
    const DeviceValues::Filling fill(Values);
    TT9->Items.Clear();
    TT9->Items.AddStrings(dvbt::GainItems());

    QString text;
    ReadDeviceIdentity(text);
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Item 13 is the last one used below, so fewer than 14 would be read past the end. The test
    // comes before any value is taken, and a short reply leaves Values as it was.
    if (f.size() < 14)
        throw plat::SocketError(plat::SocketError::Kind::Other, "parameter values incomplete");
    for (int field = 0; field < kFields; ++field) {
        bool whole = false;
        // Only an item that reads as a whole number is taken; a damaged text is not stored as 0.
        if (const qint64 value = f[field].toLongLong(&whole); whole)
            Values.Take(field, value);
    }
    // A device value outside a list chooses no item (off the gain's grid,
    // the item below it); the send writes the device's value all the same.
    const auto select = [&f](plat::TComboBox* box, int field, int divisor) {
        box->SetItemIndex(dvbt::ListItem(f[field], divisor, box->Items.Count()));
    };
    select(TT1, 0, 1);
    // The divisor turns the value into its place in the list: 1 / 2 is 0, 2 / 2 is 1, 4 / 2 is 2.
    select(TT2, 1, 2); // 1, 2, 4
    select(TT3, 2, 1);
    select(TT4, 3, 1);
    select(TT5, 4, 1);
    select(TT6, 5, 1);
    TT7->SetText(f[6]);
    TT8->SetText(f[7]);
    // A gain of 25 selects item 5, and so does 27; Values still holds 27, and that is what goes
    // back if the list is left alone.
    select(TT9, 8, 5); // tenths of a dB in 0.5 dB items
    // "2.3": the text holds its point already.
    frm.tree.HardwareVersionText = f[9];
    frm.frame.FillInfoPanel(frm.tree.DeviceKindText(name), ip, QStringLiteral("  硬件版本:V "), true);
    TT20->SetState(f[10] != QLatin1String("128"));
    // Any value but "0" lights the lamp here, whereas the status read in PageControl21Change
    // lights it for 1 only.
    TT21->SetState(f[11] != QLatin1String("0"));
    TT22->SetText(f[12]);
    TT23->SetText(f[13]);
}

// Builds the nine settable values as one text, each ended by a semicolon, in the order
// ReadDvbtParameters takes them. QAM64, alpha 1, 1/2, 1/4, 8k and 8M begin it as "2;1;0;3;1;2;".
// Nothing is written to the link before the text is complete.
int DvbtModulatorPage::SendDvbtParameters() {
    const auto item = [](plat::TComboBox* box, const char* what) {
        // With no item chosen there is no number to send. The exception leaves SendSettingsDvbt as
        // well, so neither the parameters nor the NIT go out.
        if (box->ItemIndex() < 0)
            throw frames::BadValue(QString::fromLatin1(what), box->Text());
        return QString::number(box->ItemIndex());
    };
    // A field left alone goes back as the device sent it; the page's
    // corrections are for what the operator changed.
    QString text;
    // The order of the calls below is the order in the frame. `typed` runs only for a field that
    // was changed or never read, so its corrections to the page are made only then.
    const auto add = [this, &text](Field field, const std::function<QString()>& typed) {
        const std::optional<qint64> device = Values.Untouched(field);
        text += (device ? QString::number(*device) : typed()) + QLatin1Char(';');
    };
    add(kConstellation, [&] { return item(TT1, "constellation"); });
    // Alpha goes out as the item's text, not its place: the third item is sent as "4", the
    // counterpart of the divisor 2 in the read.
    add(kAlpha, [this] { return TT2->Text(); });
    add(kCodeRate, [&] { return item(TT3, "code rate"); });
    add(kGuard, [&] { return item(TT4, "guard interval"); });
    add(kCarrierMode, [&] { return item(TT5, "carrier mode"); });
    add(kBandwidth, [&] { return item(TT6, "bandwidth"); });
    // Without an untouched device value the fixed frequency is sent, whatever the hidden edit
    // held.
    add(kCentre, [this] {
        TT7->SetText(QString::number(dvbt::kCentreFrequencyKhz));
        return TT7->Text();
    });
    // The fitted frequency is put back in the edit first, so the page shows the value that was
    // sent.
    add(kRf, [this] {
        TT8->SetText(dvbt::FitRfFrequency(TT8->Text()));
        return TT8->Text();
    });
    add(kGain, [this] { return dvbt::GainTenths(TT9->Text()); });
    return SetDvbtParameterValues(text);
}

int DvbtModulatorPage::SetDvbtParameterValues(const QString& text) {
    return SendAcknowledged(dvbt::ParametersFrame(text));
}

// A failed connection ends the send without "Finish". The buttons stay disabled here either way;
// the caller restores them.
void DvbtModulatorPage::SendDvbtModulator(const QString& name) {
    DisableSendButtons(true);
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    // Emptied before the first step, so that SayFinish logs only what this send left unanswered.
    Unanswered.Clear();
    SendSettingsDvbt();
    SayFinish();
}

void DvbtModulatorPage::SendSettingsDvbt() {
    // Parameters the device does not acknowledge keep the NIT back no more
    // than a NIT frame keeps the next; a NIT refused for its size (said)
    // leaves out only itself.
    if (SendDvbtParameters() != 0)
        Unanswered.Note(QStringLiteral("parameters"));
    SendNitPackets();
}

// Asks for one byte more than the index of the status, so a reply too short to hold it throws
// before it is indexed. Callers take 1 as a locked input; the unsigned cast keeps 0xFF at 255 and
// not -1.
int DvbtModulatorPage::ReadDvbtModulatorStatus() {
    const QByteArray data = ReadChecksummedReply(frames::DvbtModulatorStatusRequest(), frames::kDvbtStatusByte + 1);
    return uint8_t(data[frames::kDvbtStatusByte]);
}

// ---- Programs of the input

int DvbtModulatorPage::RequestTableDvbt(const modtables::TableRequest& request) {
    return RequestTable(kDvbtAddress, request);
}

int DvbtModulatorPage::ReadTableDataDvbt(QByteArray& block) {
    return ReadTableData(kDvbtAddress, block);
}

// The address handed in is not used: the request goes to kDvbtAddress. The other Page... functions
// of this class drop theirs in the same way.
int DvbtModulatorPage::PageRequestTable(uint8_t, const modtables::TableRequest& request) {
    return RequestTableDvbt(request);
}

int DvbtModulatorPage::PageReadTableData(uint8_t, QByteArray& block) {
    return ReadTableDataDvbt(block);
}

bool DvbtModulatorPage::ReadDvbtPrograms() {
    return ReadPrograms(kDvbtAddress, {lv1, lv2, pb1}, ProgramTexts);
}

void DvbtModulatorPage::ShowDvbtProgramPids() {
    ShowProgramPids({lv1, lv2, pb1}, ProgramTexts);
}

// ---- NIT

std::optional<QByteArray> DvbtModulatorPage::ReadNitChunkDvbt(uint8_t command) {
    return ReadNitChunk(kDvbtAddress, command);
}

std::optional<QByteArray> DvbtModulatorPage::PageReadNitChunk(uint8_t, uint8_t command) {
    return ReadNitChunkDvbt(command);
}

// Passes along how this page empties its output NIT keys and how it rebuilds the output tree, the
// two parts that differ from page to page.
bool DvbtModulatorPage::ReadDvbtNit() {
    return ReadOutputNit(
        kDvbtAddress, 1, [this] { frm.parts.nit().ResetNitSettingsOneSection(); },
        [this] { frm.parts.nit().BuildNitTreeDvbt(1); });
}

// There is no emptying step among the arguments, unlike in ReadDvbtNit. Both callers, ReadDvbtPage
// and TreadinnitClick, empty the input NIT keys first, or entries of the former NIT could remain.
bool DvbtModulatorPage::ReadDvbtInputNit() {
    return ReadInputNit(kDvbtAddress, 1, [this] { frm.parts.nit().BuildNitTreeDvbtInput(1); });
}

// Gives 0 when the NIT output is on, as ReadDvbtPage reads it. A bad CRC is shown but the state is
// used all the same.
int DvbtModulatorPage::ReadNitOutputStateDvbt() {
    frm.link.IdTCPClient.write(modtables::GetFrame(Link.deviceClass, kDvbtAddress, kNitStateCommand));
    const std::optional<QByteArray> frame = ReadReplyFrame(modtables::kDataReplyBuffer);
    // The head and ten bytes: class, address, command, inner length, state, CRC.
    if (!frame || frame->size() != 14)
        throw plat::SocketError(plat::SocketError::Kind::Other, "NIT output state reply of another size");
    if (!modtables::FrameCrcChecks(*frame))
        SayCrcError(*frame);
    return uint8_t(frame->at(9));
}

int DvbtModulatorPage::SetNitOutputStateDvbt(bool enabled) {
    // On is 0x00 and off is 0xFF, the opposite of what a flag suggests, but in keeping with the 0
    // that the state read gives for on.
    return SendAcknowledged(modtables::NitPacketFrame(Link.deviceClass, kDvbtAddress, kNitStateCommand, 0x0001,
                                                      QByteArray(1, enabled ? char(0x00) : char(0xFF))));
}

// The device's own state, not the tick on the page, decides which keys the NIT is built from: 0 is
// passed for the output keys when its output is on, otherwise 1 for the input keys.
bool DvbtModulatorPage::SendNitPackets() {
    const int state = ReadNitOutputStateDvbt();
    const QString step = QStringLiteral("NIT");
    const std::optional<QByteArray> nit = BuildNitPackets(0, 1, state == 0 ? 0 : 1, step);
    // With nothing built the download is not started, and BuildNitPackets has already said why.
    // The name in `step` makes that message speak of the NIT alone, since the parameters went out
    // before it.
    return nit && SendNitDownload(kDvbtAddress, *nit, step);
}

int DvbtModulatorPage::SendNitChunk(uint8_t command, const QByteArray& data) {
    return SendNitChunkTo(kDvbtAddress, command, data);
}

int DvbtModulatorPage::CloseNitDownloadDvbt(int packets) {
    return CloseNitDownloadTo(kDvbtAddress, packets);
}

int DvbtModulatorPage::PageSendNitChunk(uint8_t, uint8_t command, const QByteArray& data) {
    return SendNitChunk(command, data);
}

int DvbtModulatorPage::PageCloseNitDownload(uint8_t, int packets) {
    return CloseNitDownloadDvbt(packets);
}

// Connects by itself because TreadnitClick calls it with only the link held. If the connection
// fails, keys and tree stay as they are.
void DvbtModulatorPage::ReadNitDvbt() {
    if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) == 0)
        ReadDvbtNit();
}

// The parameters come first, then the output state chooses which NIT is shown. The caller must
// have connected, as the first two reads do not.
void DvbtModulatorPage::ReadDvbtPage() {
    ReadDvbtParameters();
    if (ReadNitOutputStateDvbt() == 0) {
        frm.parts.nit().Tenabled->setChecked(true);
        ReadNitDvbt();
        return;
    }
    // The NIT output off: the modulator passes the NIT it receives. Its
    // output NIT keys and the input NIT keys are emptied, then the input NIT
    // is read into them.
    frm.parts.nit().Tenabled->setChecked(false);
    {
        // The braces end the batch, and with it the emptying of both sets of keys, before the tree
        // is built and the input NIT is read.
        const plat::IniBatch batch(frm.store.SettingsPath);
        frm.parts.nit().ResetInputNitSettings();
        frm.parts.nit().ResetNitSettingsOneSection();
    }
    // Built from the emptied keys, so the output tree no longer shows the NIT of an earlier read.
    frm.parts.nit().BuildNitTreeDvbt(1);
    ReadDvbtInputNit();
}

// Clears what the page shows and holds of the former device, without any exchange. The settings
// keys are not touched.
void DvbtModulatorPage::ResetForNewDevice() {
    for (plat::TComboBox* box : {TT1, TT2, TT3, TT4, TT5, TT6, TT9})
        box->SetItemIndex(-1);
    for (plat::TEdit* edit : {TT7, TT8, TT22, TT23})
        edit->SetText(QString());
    // Has to follow the clearing above: those changes are made outside a Filling and mark the
    // fields as the operator's, and this removes the marks again.
    Values.Forget();
    for (plat::TShape* lamp : {TT20, TT21})
        lamp->SetBrushColor(Qt::white);
    // An unlocked input of the former device may have left the button disabled.
    Treadpg->setEnabled(true);
    ClearProgramView({lv1, lv2, pb1}, ProgramTexts);
    NitEditors& nit = frm.parts.nit();
    // Only the children go; the top nodes of both trees stay for the next read to fill.
    for (plat::TTreeView* tree : {nit.tv1, nit.tv2})
        for (plat::TTreeNode* top = tree->Items.GetFirstNode(); top; top = top->getNextSibling())
            top->DeleteChildren();
    nit.cxVerticalGrid8->ClearRows();
    nit.cxVerticalGrid9->ClearRows();
    nit.Tenabled->setChecked(false);
}

// ---- Handlers: each holds the link for its run and works on the device
// selected when it started.

void DvbtModulatorPage::PageControl21Change() {
    // Tested before the link is held, so turning to another tab neither waits for the device nor
    // connects to it.
    if (PageControl21->ActivePageIndex() != kProgramInfoTab)
        return;
    const BusyHold link(frm.link.DeviceBusy, [this] { PageControl21Change(); }, QStringLiteral("PageControl21Change"));
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    const bool locked = ReadDvbtModulatorStatus() == 1;
    TT21->SetState(locked);
    Treadpg->setEnabled(locked);
}

void DvbtModulatorPage::TreadpgClick() {
    const BusyHold link(frm.link.DeviceBusy, [this] { TreadpgClick(); }, QStringLiteral("TreadpgClick"));
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    Treadpg->setEnabled(false);
    // Restores the button on an exception too. Declared after the hold, it runs first, so the
    // button is enabled again just before the link is released.
    const auto again = qScopeGuard([this] { Treadpg->setEnabled(true); });
    // The lock is read anew, since the input may have been lost after the tab was opened.
    if (ReadDvbtModulatorStatus() == 1)
        ReadDvbtPrograms();
    else
        TT21->SetState(false);
}

void DvbtModulatorPage::TreadnitClick() {
    const BusyHold link(frm.link.DeviceBusy, [this] { TreadnitClick(); }, QStringLiteral("TreadnitClick"));
    if (link.held())
        ReadNitDvbt();
}

void DvbtModulatorPage::TenabledClick() {
    QAction* item = frm.parts.nit().Tenabled;
    const bool enabled = item->isChecked(); // the tick as the click left it
    // During another exchange the switch is sent once that one has ended.
    const BusyHold link(
        frm.link.DeviceBusy,
        [this, item, enabled] {
            // The tick may have changed while the call waited, for instance by a read showing the
            // device's state. It is put back first because TenabledClick takes the wanted state
            // from it.
            item->setChecked(enabled);
            TenabledClick();
        },
        QStringLiteral("TenabledClick"));
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // The tick stays as clicked whatever the device answers; a reply that
    // never comes has its own alarm row, and "Read Setting" shows the
    // device's state again.
    SetNitOutputStateDvbt(enabled);
}

void DvbtModulatorPage::TreadinnitClick() {
    const BusyHold link(frm.link.DeviceBusy, [this] { TreadinnitClick(); }, QStringLiteral("TreadinnitClick"));
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // Tested before the keys are emptied, so an input without lock leaves the stored input NIT as
    // it was.
    if (ReadDvbtModulatorStatus() != 1) {
        TT21->SetState(false);
        ShowPlain(QStringLiteral("Not locked"));
        return;
    }
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        frm.parts.nit().ResetInputNitSettings();
    }
    ReadDvbtInputNit();
}

void DvbtModulatorPage::lv1Click() {
    ShowDvbtProgramPids();
}

void DvbtModulatorPage::lv1Change() {
    ShowDvbtProgramPids();
}
