// The QAM modulator 4 in 1's page: its tabs, the "Output" tab's common
// values and channel rows read from the device and sent back, and the
// "Freq Mode" list of the channel frequencies. The device is the store of
// these values; nothing goes to the settings file.
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <array>
#include <cstdint>
#include <QBoxLayout>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Qam4Values.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/MyIniFiles.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
using Handler = void (Qam4ModulatorPage::*)();
// Each channel's controls run the handlers of their own names.
constexpr std::array<Handler, 4> kProgramInfoClick{&Qam4ModulatorPage::BitBtn82Click, &Qam4ModulatorPage::BitBtn83Click,
                                                   &Qam4ModulatorPage::BitBtn84Click, &Qam4ModulatorPage::BitBtn85Click};
// Indexed by channel from 0. ListView15, 17, 19 and 21 are the first lists of channels 1 to 4, the
// ones that take clicks; the even numbers are the second lists, which get no handler here.
constexpr std::array<Handler, 4> kProgramListClick{&Qam4ModulatorPage::ListView15Click, &Qam4ModulatorPage::ListView17Click,
                                                   &Qam4ModulatorPage::ListView19Click, &Qam4ModulatorPage::ListView21Click};
constexpr std::array<Handler, 4> kProgramListChange{
    &Qam4ModulatorPage::ListView15Change, &Qam4ModulatorPage::ListView17Change, &Qam4ModulatorPage::ListView19Change,
    &Qam4ModulatorPage::ListView21Change};
// Entry i belongs to radio button qam4o6[i], captioned mode i + 1.
constexpr std::array<Handler, 5> kModeClick{&Qam4ModulatorPage::qam4o61Click, &Qam4ModulatorPage::qam4o62Click,
                                            &Qam4ModulatorPage::qam4o63Click, &Qam4ModulatorPage::qam4o64Click,
                                            &Qam4ModulatorPage::qam4o65Click};
}

// Builds the tabs from the inside out: the four channel tabs go into PageControl19, that into
// PageControl18 beside the output tab, and that into PageControl17 beside the NIT tab. The nit()
// part must have its PageControl20 built before this runs.
Qam4ModulatorPage::Qam4ModulatorPage(const PageServices& f) : ModulatorPage(f, modtables::Qam4Link()) {
    const auto run = [this](Handler handler) { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
    PageControl17 = Named(new plat::TPageControl, "PageControl17");
    PageControl18 = Named(new plat::TPageControl, "PageControl18");
    PageControl19 = Named(new plat::TPageControl, "PageControl19");

    // "Parameters" > "Input": one tab a channel with its program lists.
    frm.text.Lang.add(QStringLiteral("Qam4ProgramInfo"), QStringLiteral("Program INFO"), QStringLiteral("节目信息"));
    for (int channel = 0; channel < 4; ++channel) {
        auto* tab = new QWidget;
        auto* group = new QGroupBox;
        frm.text.Lang.bind(group, QStringLiteral("Qam4ProgramInfo"));
        (new QVBoxLayout(tab))->addWidget(group);
        auto* column = new QVBoxLayout(group);
        auto* lists = new QHBoxLayout;
        for (int i = 0; i < 2; ++i) {
            // A reference to the array slot, so the list made next is stored where ChannelView
            // looks for it. Channel index 2 fills slots 4 and 5 with ListView19 and ListView20.
            plat::TListView*& list = ListView15_22[std::size_t(2 * channel + i)];
            list = new plat::TListView;
            list->setObjectName(QStringLiteral("ListView%1").arg(15 + 2 * channel + i));
            lists->addWidget(list, 3 - i);
        }
        column->addLayout(lists, 1);
        auto* bar = ProgressBarq4[std::size_t(channel)] = new plat::TProgressBar;
        bar->setObjectName(QStringLiteral("ProgressBarq4%1").arg(channel + 1));
        auto* button = ProgramInfoButtons[std::size_t(channel)] = new plat::TButton;
        button->setObjectName(QStringLiteral("BitBtn%1").arg(82 + channel));
        frm.text.Lang.bind(button, QStringLiteral("Qam4ProgramInfo"));
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(bar, 1);
        bottom->addWidget(button);
        column->addLayout(bottom);
        // Needs both lists and the bar in their arrays already, as ChannelView picks them from
        // there.
        AddProgramColumns(ChannelView(channel + 1));
        const auto c = std::size_t(channel);
        button->OnClick = [run, c] { run(kProgramInfoClick[c]); };
        plat::TListView* programs = ListView15_22[2 * c];
        programs->OnClick = [run, c] { run(kProgramListClick[c]); };
        programs->OnChange = [run, c](plat::TListItem*) { run(kProgramListChange[c]); };
        PageControl19->addTab(tab, QStringLiteral("CH%1").arg(channel + 1));
    }
    PageControl18->OnChange = [this] { frm.text.Guarded([this] { PageControl18Change(); }); };
    PageControl19->OnChange = [this] { frm.text.Guarded([this] { PageControl19Change(); }); };
    PageControl18->addTab(PageControl19, QStringLiteral("Input"));
    PageControl18->addTab(BuildQam4OutputTab(), QStringLiteral("Output"));
    WatchQam4Fields();

    // "NIT": the input and output trees of the NIT editors.
    auto* nitTab = new QWidget;
    auto* nitLayout = new QVBoxLayout(nitTab);
    // Adding it to the layout moves PageControl20 into this tab, so the NIT editors' control is
    // shown inside this page from here on.
    nitLayout->addWidget(frm.parts.nit().PageControl20);
    PageControl17->addTab(PageControl18, QStringLiteral("Parameters"));
    PageControl17->addTab(nitTab, QStringLiteral("NIT"));

    QBoxLayout* page = frm.frame.PageLayout(QStringLiteral("TabSheet78"));
    page->addWidget(PageControl17);
    page->addStretch(1);
}

QWidget* Qam4ModulatorPage::BuildQam4OutputTab() {
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout;
    column->addLayout(top);

    auto* common = new QGroupBox;
    auto* grid = new QGridLayout(common);
    qam4o1 = Named(new plat::TEdit, "qam4o1");
    qam4o1->SetText(QStringLiteral("800"));
    qam4o1->SetHint(QStringLiteral("step:0.125"));
    qam4o1->OnExit = [this] { frm.text.Guarded([this] { qam4o1Exit(); }); };
    qam4o2 = Named(new plat::TComboBox, "qam4o2");
    // The order carries the device code: item i is sent as 1 << i, so 16 QAM goes as 1 and 256 QAM
    // as 16. A new item must not be put between the others.
    qam4o2->Items.AddStrings({"16 QAM", "32 QAM", "64 QAM", "128 QAM", "256 QAM"});
    qam4o3 = Named(new plat::TEdit, "qam4o3");
    qam4o3->SetMaxLength(5);
    qam4o3->SetHint(QStringLiteral("6MHz<5.217\n8MHz<7"));
    qam4o4 = Named(new plat::TComboBox, "qam4o4");
    // The captions are read as data too: CorrectQam4OutputEdits takes the first character as the
    // bandwidth in MHz, and FillChannelList passes the whole text on.
    qam4o4->Items.AddStrings({"6MHz", "8MHz"});
    qam4o4->OnChange = [this] { frm.text.Guarded([this] { qam4o4Change(); }); };
    qam4o5 = Named(new plat::TComboBox, "qam4o5");
    qam4o5->Items.AddStrings(qam4::GainItems(20));
    // Lists only: a typed value would be no item to send.
    for (plat::TComboBox* box : {qam4o2, qam4o4, qam4o5})
        box->SetStyle(plat::TComboBox::csDropDownList);
    const std::pair<const char*, QWidget*> rows[] = {{"Start Freq", qam4o1},
                                                     {"Constellation", qam4o2},
                                                     {"Symbol Rate", qam4o3},
                                                     {"Bandwith", qam4o4},
                                                     {"Out gain(dB)", qam4o5}};
    int row = 0;
    for (const auto& [caption, control] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        grid->addWidget(control, row++, 1);
    }
    top->addWidget(common);

    auto* modes = new QGroupBox(QStringLiteral("Freq Mode"));
    auto* modeLayout = new QHBoxLayout(modes);
    auto* radios = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        plat::TRadioButton*& b = qam4o6[std::size_t(i)];
        b = new plat::TRadioButton(QStringLiteral("mode%1").arg(i + 1));
        b->setObjectName(QStringLiteral("qam4o6%1").arg(i + 1));
        b->OnClick = [this, i] {
            frm.text.Guarded([this, i] { (this->*kModeClick[std::size_t(i)])(); });
        };
        radios->addWidget(b);
    }
    modeLayout->addLayout(radios);
    ListView23 = Named(new plat::TListView, "ListView23");
    ListView23->Columns.Add(QStringLiteral("Channel"), 70);
    ListView23->Columns.Add(QStringLiteral("Frequency"), 90);
    modeLayout->addWidget(ListView23, 1);
    top->addWidget(modes, 1);

    auto* channels = new QGroupBox;
    auto* table = new QGridLayout(channels);
    const char* const headings[] = {"enable",  "Out gain(dB)", "Overflow", "TS_locked", "Effective bit rate 1",
                                    "Effective bit rate 2", "NIT enable"};
    for (int c = 0; c < 7; ++c)
        table->addWidget(new QLabel(QString::fromLatin1(headings[c])), 0, c);
    const QStringList channelGains = qam4::GainItems(10);
    for (int n = 1; n <= 4; ++n) {
        Qam4OutputChannel& ch = Qam4Channels[std::size_t(n - 1)];
        // Object names join the channel and the column, both counted from 1: qam4ch23 is channel
        // 2, column 3, the overflow lamp.
        const auto name = [n](int column) { return QStringLiteral("qam4ch%1%2").arg(n).arg(column); };
        ch.enable = new plat::TCheckBox(QStringLiteral("CH%1").arg(n));
        ch.gain = new plat::TComboBox;
        ch.gain->Items.AddStrings(channelGains);
        ch.gain->SetStyle(plat::TComboBox::csDropDownList);
        ch.overflow = new plat::TShape;
        ch.locked = new plat::TShape;
        ch.rate1 = new plat::TEdit;
        ch.rate2 = new plat::TEdit;
        ch.nitEnable = new plat::TCheckBox(QStringLiteral("CH%1").arg(n));
        // The order has to match the headings above, which go by position, and it decides the
        // column number in the object names.
        const std::array<QWidget*, 7> cells{ch.enable, ch.gain, ch.overflow, ch.locked, ch.rate1, ch.rate2,
                                            ch.nitEnable};
        for (int c = 0; c < 7; ++c) {
            cells[std::size_t(c)]->setObjectName(name(c + 1));
            table->addWidget(cells[std::size_t(c)], n, c);
        }
        // The two rates are shown from the device and have no place in Qam4ChannelText, so typing
        // in them would have no effect.
        ch.rate1->SetReadOnly(true);
        ch.rate2->SetReadOnly(true);
    }
    column->addWidget(channels);
    column->addStretch(1);
    return tab;
}

// Ties the controls whose values are sent to field numbers of Values. The numbers from kStart on
// must follow the order of m_outputRaw, and those from kChannelFields on the order of
// m_channelRaw, since the reads store the raw values by plain index.
void Qam4ModulatorPage::WatchQam4Fields() {
    Values.Watch(kStart, {qam4o1});
    Values.Watch(kConstellation, {qam4o2});
    Values.Watch(kSymbolRate, {qam4o3});
    Values.Watch(kBandwidth, {qam4o4});
    Values.Watch(kGain, {qam4o5});
    Values.Watch(kMode, {qam4o6[0], qam4o6[1], qam4o6[2], qam4o6[3], qam4o6[4]});
    for (int n = 0; n < 4; ++n) {
        const Qam4OutputChannel& ch = Qam4Channels[std::size_t(n)];
        // Three fields a channel: for n = 2 the enable is kChannelFields + 6, the gain + 7 and the
        // NIT enable + 8.
        Values.Watch(kChannelFields + 3 * n, {ch.enable});
        Values.Watch(kChannelFields + 3 * n + 1, {ch.gain});
        Values.Watch(kChannelFields + 3 * n + 2, {ch.nitEnable});
    }
}

// Collects, field by field, what Values still has from the device for the fields the operator left
// alone, so the frame can send those back unchanged instead of as the controls show them.
qam4::OutputKept Qam4ModulatorPage::KeptOutputValues() const {
    qam4::OutputKept kept;
    for (int k = 0; k < int(kept.size()); ++k)
        kept[std::size_t(k)] = Values.Untouched(kStart + k);
    return kept;
}

qam4::ChannelKept Qam4ModulatorPage::KeptChannelValues() const {
    qam4::ChannelKept kept;
    for (int k = 0; k < int(kept.size()); ++k)
        kept[std::size_t(k)] = Values.Untouched(kChannelFields + k);
    return kept;
}

// The list shows frequencies worked out from start, bandwidth and mode, so a change of one of the
// three refills it: this handler, the five mode clicks and the start edit's exit all end in the
// same call.
void Qam4ModulatorPage::qam4o4Change() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o61Click() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o62Click() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o63Click() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o64Click() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o65Click() {
    FillChannelList();
}

void Qam4ModulatorPage::qam4o1Exit() {
    FillChannelList();
}

// ---- Exchanges

void Qam4ModulatorPage::GetQam4OutputValues(QString& text) {
    const QByteArray data = ReadChecksummedReply(qam4::OutputValuesRequest(), qam4::OutputDataBytes());
    text = qam4::OutputValuesText(data);
    // A reply that gives no text does not touch m_outputRaw, which keeps the values of the read
    // before. GetQam4ChannelValues treats m_channelRaw the same way.
    if (!text.isEmpty())
        m_outputRaw = qam4::OutputRawValues(data);
}

void Qam4ModulatorPage::GetQam4ChannelValues(QString& text) {
    const QByteArray data = ReadChecksummedReply(qam4::ChannelValuesRequest(), qam4::ChannelDataBytes());
    text = qam4::ChannelValuesText(data);
    if (!text.isEmpty())
        m_channelRaw = qam4::ChannelRawValues(data);
}

// Sends the text together with the kept raw values. SendQam4Modulator takes 0 as acknowledged and
// notes the step for other results.
int Qam4ModulatorPage::SetQam4OutputValues(const QString& text) {
    return SendAcknowledged(qam4::OutputValuesFrame(text, KeptOutputValues()));
}

int Qam4ModulatorPage::SetQam4ChannelValues(const QString& text) {
    return SendAcknowledged(qam4::ChannelValuesFrame(text, KeptChannelValues()));
}

// ---- The page from the device

void Qam4ModulatorPage::ReadQam4Parameters() {
    const QString name = frm.link.DeviceSection();
    const QString ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    QString text;
    GetQam4OutputValues(text);
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Tested before a control is touched, so a short reply leaves the controls as they stood and
    // the indexing below stays in range. The throw makes the caller see it as a failed exchange.
    if (f.size() < 9)
        throw plat::SocketError(plat::SocketError::Kind::Other, "output values incomplete");
    // Stays in force to the end of the method, so that the sets below count as the device's values
    // and not as typing.
    const DeviceValues::Filling fill(Values);
    for (int k = 0; k < int(m_outputRaw.size()); ++k)
        Values.Take(kStart + k, m_outputRaw[std::size_t(k)]);
    // A device code outside a list leaves that control as it was.
    const auto select = [](plat::TComboBox* box, int item) {
        if (item >= 0 && item < box->Items.Count())
            box->SetItemIndex(item);
    };
    qam4o1->SetText(f[0]);
    select(qam4o2, qam4::ConstellationItem(f[1]));
    qam4o3->SetText(f[2]);
    select(qam4o4, qam4::BandwidthItem(f[3]));
    select(qam4o5, qam4::GainItem(f[4], qam4o5->Items.Count()));
    if (const int mode = qam4::ModeIndex(f[5]); mode >= 0)
        qam4o6[std::size_t(mode)]->SetChecked(true);
    // "2.3": the text holds its point already.
    frm.tree.HardwareVersionText = f[6];
    frm.frame.FillInfoPanel(frm.tree.DeviceKindText(name), ip, QStringLiteral("  硬件版本:V "), true);
}

void Qam4ModulatorPage::ReadQam4Channels() {
    QString text;
    GetQam4ChannelValues(text);
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    // Four channels of seven values: enable, gain, overflow, lock, two rates and NIT enable.
    // Channel 2 takes items 7 to 13.
    if (f.size() < 28)
        throw plat::SocketError(plat::SocketError::Kind::Other, "channel values incomplete");
    const DeviceValues::Filling fill(Values);
    for (int k = 0; k < int(m_channelRaw.size()); ++k)
        Values.Take(kChannelFields + k, m_channelRaw[std::size_t(k)]);
    for (int n = 0; n < 4; ++n) {
        const QStringList v = f.mid(7 * n, 7);
        Qam4OutputChannel& ch = Qam4Channels[std::size_t(n)];
        ch.enable->SetChecked(v[0] == QLatin1String("1"));
        if (const int item = qam4::GainItem(v[1], ch.gain->Items.Count()); item >= 0)
            ch.gain->SetItemIndex(item);
        // The two lamps read their values in opposite senses: an overflow of 0 and a lock of 1
        // both set the state to true.
        ch.overflow->SetState(v[2] == QLatin1String("0"));
        ch.locked->SetState(v[3] == QLatin1String("1"));
        ch.rate1->SetText(v[4]);
        ch.rate2->SetText(v[5]);
        // Here 0 means enabled, and Qam4ChannelText sends 0 for a ticked box to match.
        ch.nitEnable->SetChecked(v[6] == QLatin1String("0"));
    }
}

// ---- The page to the device

QString Qam4ModulatorPage::Qam4OutputText() const {
    // A list left alone goes as the device sent it, whatever it shows.
    const int constellation = std::max(qam4o2->ItemIndex(), Values.Typed(kConstellation) ? -1 : 0);
    // ItemIndex is -1 with nothing selected. For a field the operator changed it stays -1 and is
    // refused below; for one left alone 0 stands in so that the text can be built, and the kept
    // value is what goes out.
    const int bandwidth = std::max(qam4o4->ItemIndex(), Values.Typed(kBandwidth) ? -1 : 0);
    if (constellation < 0)
        throw frames::BadValue(QStringLiteral("constellation"), qam4o2->Text());
    if (bandwidth < 0)
        throw frames::BadValue(QStringLiteral("bandwidth"), qam4o4->Text());
    // Sent as a bit: mode1 is 1, mode2 is 2, mode5 is 16. The loop need not test the first button,
    // because 1 is already its code and also the answer when none is checked.
    int mode = 1;
    for (int i = 4; i >= 1; --i)
        if (qam4o6[std::size_t(i)]->Checked()) {
            mode = 1 << i;
            break;
        }
    // For start 800, 64 QAM, symbol rate 6.875, 8MHz and mode2 the text is 800;4;6.875;0; then the
    // gain and its semicolon, then 2;. The bandwidth is turned round: item 0, 6MHz, goes as 1 and
    // item 1, 8MHz, as 0.
    return qam4o1->Text() + QLatin1Char(';') + QString::number(1 << constellation) + QLatin1Char(';') +
           qam4o3->Text() + QLatin1Char(';') + QString::number(1 - bandwidth) + QLatin1Char(';') + qam4o5->Text() +
           QLatin1Char(';') + QString::number(mode) + QLatin1Char(';');
}

// Three items a channel against the seven that are read, since the lamps and rates only report. An
// unticked NIT enable goes as 255.
QString Qam4ModulatorPage::Qam4ChannelText() const {
    QString text;
    for (const Qam4OutputChannel& ch : Qam4Channels)
        text += (ch.enable->Checked() ? QStringLiteral("1;") : QStringLiteral("0;")) + ch.gain->Text() +
                QLatin1Char(';') + (ch.nitEnable->Checked() ? QStringLiteral("0;") : QStringLiteral("255;"));
    return text;
}

int Qam4ModulatorPage::SendQam4Parameters() {
    return SetQam4OutputValues(Qam4OutputText());
}

int Qam4ModulatorPage::SendQam4Channels() {
    return SetQam4ChannelValues(Qam4ChannelText());
}

// Lists the channel frequencies of the chosen mode. ChannelFrequencies gives five slots and the
// mode leaves one out; the others are numbered on without a gap. With mode2, slots 1, 3, 4 and 5
// become channels 1 to 4. With no mode checked all five are listed.
void Qam4ModulatorPage::FillChannelList() {
    std::array<QString, 5> frequencies;
    try {
        // Computed before the list is cleared, so a value refused here leaves the old rows
        // standing.
        frequencies = qam4::ChannelFrequencies(qam4o1->Text(), qam4o4->Text());
    } catch (const frames::BadValue&) {
        // A device's start or bandwidth the edits cannot hold leaves the
        // list as it is; only what the operator typed is refused.
        if (Values.Typed(kStart) && Values.Typed(kBandwidth))
            throw;
        return;
    }
    int left = 0; // the slot the mode leaves out, 0 for none
    for (int i = 0; i < 5; ++i)
        if (qam4o6[std::size_t(i)]->Checked())
            left = i + 1;
    const QString caption = frm.text.Chinese() ? QStringLiteral("通道") : QStringLiteral("CH");
    ListView23->Items.Clear();
    int count = 0;
    for (int i = 1; i <= 5; ++i) {
        if (i == left)
            continue;
        plat::TListItem* item = ListView23->Items.Add();
        item->SetCaption(caption + QString::number(++count));
        item->SubItems.Add(frequencies[std::size_t(i - 1)]);
    }
}

// Changes the edits themselves, so the operator sees what will be sent. It has to run before
// FillChannelList and the frame check in SendQam4Modulator, which read the corrected texts.
void Qam4ModulatorPage::CorrectQam4OutputEdits() {
    // The corrections are of what the operator typed; the device's own
    // values go back as they came.
    if (Values.Typed(kSymbolRate))
        qam4o3->SetText(qam4::CapSymbolRate(qam4o3->Text(), qam4o4->ItemIndex() != 0));
    if (!Values.Typed(kStart))
        return;
    qam4o1->SetText(qam4::FloorStartFrequency(qam4o1->Text()));
    // 8MHz gives 8. A box with nothing selected gives an empty string, which toInt refuses, so the
    // send ends in BadValue before a frame goes out.
    const QString band = qam4o4->Text().left(1);
    bool ok = false;
    const int bandwidth = band.toInt(&ok);
    if (!ok)
        throw frames::BadValue(QStringLiteral("bandwidth"), qam4o4->Text());
    int mode = 0;
    for (int i = 0; i < 5; ++i)
        if (qam4o6[std::size_t(i)]->Checked())
            mode = i + 1;
    qam4o1->SetText(qam4::FitStartToBand(qam4o1->Text(), bandwidth, mode));
}

// ---- "Read Setting" and "Send Setting"

void Qam4ModulatorPage::ReadQam4Page() {
    // What is read follows the tab in front: the parameters and channels or, on the NIT tab, the
    // input or the output NITs by the inner tab of the editors.
    if (PageControl17->ActivePageIndex() == 0) {
        ReadQam4Parameters();
        ReadQam4Channels();
        // Last, because it works from the start, bandwidth and mode that ReadQam4Parameters has
        // just put in the controls.
        FillChannelList();
        return;
    }
    // The NIT tab, "Input": the input NIT keys emptied, the lock lamps read
    // again, then each locked channel's input NIT read into its section.
    if (frm.parts.nit().PageControl20->ActivePageIndex() == 0) {
        frm.parts.devPages().ResetInputNitSettingsQam4();
        // The lamps must be fresh: ReadQam4InputNit skips a channel whose lock lamp is not green.
        ReadQam4Channels();
        for (int channel = 1; channel <= 4; ++channel)
            ReadQam4InputNit(channel);
        return;
    }
    // "Output": the output NIT keys emptied and each channel's section
    // filled from its read; a channel whose NIT does not arrive whole, and
    // every channel after a read the link stops, keeps what was stored.
    frm.state.NextTsIdQam4.fill(0);
    const QString device = frm.link.DeviceSection();
    TMyIniFile ini(frm.store.SettingsPath);
    const QStringList keys = nitkeys::OutputNetwork() + nitkeys::OutputLists();
    // Taken before ResetNitSettings empties the keys; keep() has no other source for the old
    // sections.
    QStringList before;
    for (const QString& key : keys)
        before << ini.ReadString(device, key, QString());
    // Puts back the old sections of channels first to last, key by key. The key is read again each
    // time and one section of it replaced, so what other channels have just stored stays.
    const auto keep = [&](int first, int last) {
        for (int channel = first; channel <= last; ++channel)
            for (int k = 0; k < keys.size(); ++k)
                ini.WriteString(device, keys[k],
                                qam4::WithSection(ini.ReadString(device, keys[k], QString()), channel,
                                                  nitvalues::Section(before[k], channel)));
    };
    plat::IniBatch batch(frm.store.SettingsPath);
    frm.parts.nit().ResetNitSettings();
    // Declared outside the try so that the catch knows which channel was being read. If the read
    // of channel 3 throws, 1 and 2 keep the outcome of their own reads and 3 and 4 get their old
    // sections back.
    int channel = 1;
    try {
        for (; channel <= 4; ++channel)
            if (!ReadQam4OutputNit(channel))
                keep(channel, channel);
    } catch (...) {
        keep(channel, 4);
        // Committed on this path as well, so the channels read so far and the restored sections
        // are kept before the error goes on to the caller.
        batch.commit();
        throw;
    }
    batch.commit();
}

// Parameters and output NIT are tested apart, not as either-or: with the parameters in front and
// the NIT editors' inner tab on Output, one call sends both.
void Qam4ModulatorPage::SendQam4Modulator(const QString& name) {
    const bool parameters = PageControl17->ActivePageIndex() == 0;
    const bool nitOutput = frm.parts.nit().PageControl20->ActivePageIndex() == 1;
    if (!parameters && !nitOutput)
        return; // the input NIT is not sent
    DisableSendButtons(true);
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    Unanswered.Clear();
    if (parameters) {
        CorrectQam4OutputEdits();
        FillChannelList();
        // Every value checked before the first frame goes out.
        qam4::OutputValuesFrame(Qam4OutputText(), KeptOutputValues());
        // Both results are dropped; the calls are made for their checks, and the frames are built
        // again when sent. Without them a bad channel value would come to light after the output
        // values had already gone out.
        qam4::ChannelValuesFrame(Qam4ChannelText(), KeptChannelValues());
        // A set the device does not acknowledge does not keep the next back.
        if (SendQam4Parameters() != 0)
            Unanswered.Note(QStringLiteral("parameters"));
        if (SendQam4Channels() != 0)
            Unanswered.Note(QStringLiteral("channels"));
    }
    if (nitOutput) {
        frm.state.NextTsIdQam4.fill(0);
        // A channel whose NIT is refused (said) leaves only itself out; a
        // NIT key that is no number ends the send on its exception path.
        int channel = 0;
        // Channels are counted along the top nodes of the tree, the first being channel 1, so the
        // order of the nodes decides which channel a NIT goes to.
        for (plat::TTreeNode* n = frm.parts.nit().TreeView12->Items.GetFirstNode(); n; n = n->getNextSibling())
            SendNitPacketsQam4(++channel);
    }
    SayFinish();
}

// Empties the page when another device is chosen. The same name again changes nothing, so what was
// read or typed for that device stays on the page.
void Qam4ModulatorPage::ResetForNewDevice(const QString& name) {
    if (name == frm.tree.TablesDeviceName)
        return;
    frm.tree.TablesDeviceName = name;
    PageControl17->SetActivePageIndex(0);
    PageControl18->SetActivePageIndex(1);
    PageControl19->SetActivePageIndex(0);
    for (plat::TListView* list : ListView15_22)
        list->Items.Clear();
    frm.state.NextTsIdQam4.fill(0);
    frm.parts.devPages().ClearQam4NitTree(1);
    frm.parts.devPages().ClearQam4NitTree(0);
    for (int channel = 1; channel <= 4; ++channel)
        ClearChannelPrograms(channel);
    for (plat::TButton* button : ProgramInfoButtons)
        button->setEnabled(true);
    qam4o1->SetText(QString());
    qam4o3->SetText(QString());
    for (plat::TComboBox* box : {qam4o2, qam4o4, qam4o5})
        box->SetItemIndex(-1);
    for (plat::TRadioButton* mode : qam4o6)
        mode->SetChecked(false);
    ListView23->Items.Clear();
    for (const Qam4OutputChannel& ch : Qam4Channels) {
        ch.enable->SetChecked(false);
        ch.gain->SetItemIndex(-1);
        // White is set directly instead of through SetState, which would show one of the two lamp
        // states though nothing has been read from this device.
        ch.overflow->SetBrushColor(Qt::white);
        ch.locked->SetBrushColor(Qt::white);
        ch.rate1->SetText(QString());
        ch.rate2->SetText(QString());
        ch.nitEnable->SetChecked(false);
    }
    frm.parts.nit().cxVerticalGrid6->ClearRows();
    frm.parts.nit().cxVerticalGrid7->ClearRows();
    // Comes after the controls are emptied, so that the clearing itself is not left behind as
    // operator input.
    Values.Forget();
}

void Qam4ModulatorPage::ClearChannelPrograms(int channel) {
    ClearProgramView(ChannelView(channel), ProgramTexts[std::size_t(channel - 1)]);
}

// ---- Programs of the input channels

ModulatorPage::ProgramView Qam4ModulatorPage::ChannelView(int channel) const {
    // Channels count from 1, the arrays from 0: channel 3 gives c = 2, so slots 4 and 5
    // (ListView19 and ListView20) and the third bar.
    const auto c = std::size_t(channel - 1);
    return {ListView15_22[2 * c], ListView15_22[2 * c + 1], ProgressBarq4[c]};
}

int Qam4ModulatorPage::RequestTableQam4(int channel, const modtables::TableRequest& request) {
    return RequestTable(uint8_t(channel), request);
}

int Qam4ModulatorPage::ReadTableDataQam4(int channel, QByteArray& block) {
    return ReadTableData(uint8_t(channel), block);
}

int Qam4ModulatorPage::PageRequestTable(uint8_t channel, const modtables::TableRequest& request) {
    return RequestTableQam4(channel, request);
}

int Qam4ModulatorPage::PageReadTableData(uint8_t channel, QByteArray& block) {
    return ReadTableDataQam4(channel, block);
}

// Hands over the channel's lists and its ProgramTexts slot. ShowQam4ProgramPids takes the same
// slot, so the text read here is what a later click works from.
bool Qam4ModulatorPage::ReadQam4Programs(int channel) {
    return ReadPrograms(uint8_t(channel), ChannelView(channel), ProgramTexts[std::size_t(channel - 1)]);
}

void Qam4ModulatorPage::ShowQam4ProgramPids(int channel) {
    ShowProgramPids(ChannelView(channel), ProgramTexts[std::size_t(channel - 1)]);
}

// A click and a change of selection in one list do the same, so the PIDs follow however the row
// was chosen.
void Qam4ModulatorPage::ListView15Click() {
    ShowQam4ProgramPids(1);
}

void Qam4ModulatorPage::ListView15Change() {
    ShowQam4ProgramPids(1);
}

void Qam4ModulatorPage::ListView17Click() {
    ShowQam4ProgramPids(2);
}

void Qam4ModulatorPage::ListView17Change() {
    ShowQam4ProgramPids(2);
}

void Qam4ModulatorPage::ListView19Click() {
    ShowQam4ProgramPids(3);
}

void Qam4ModulatorPage::ListView19Change() {
    ShowQam4ProgramPids(3);
}

void Qam4ModulatorPage::ListView21Click() {
    ShowQam4ProgramPids(4);
}

void Qam4ModulatorPage::ListView21Change() {
    ShowQam4ProgramPids(4);
}

void Qam4ModulatorPage::BitBtn82Click() {
    ProgramInfoClick(1);
}

void Qam4ModulatorPage::BitBtn83Click() {
    ProgramInfoClick(2);
}

void Qam4ModulatorPage::BitBtn84Click() {
    ProgramInfoClick(3);
}

void Qam4ModulatorPage::BitBtn85Click() {
    ProgramInfoClick(4);
}

// Takes the busy hold of the device first; without it, or without a connection, nothing more is
// done in this call. The lock lamps are then read anew, and the programs are asked for only when
// this channel is locked.
void Qam4ModulatorPage::ProgramInfoClick(int channel) {
    const BusyHold link(frm.link.DeviceBusy, [this, channel] { ProgramInfoClick(channel); },
                    QStringLiteral("ProgramInfoClick"));
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    plat::TButton* button = ProgramInfoButtons[std::size_t(channel - 1)];
    button->setEnabled(false);
    // Enables the button on the way out, also when one of the reads below throws.
    const auto again = qScopeGuard([button] { button->setEnabled(true); });
    ReadQam4Channels();
    if (Qam4Channels[std::size_t(channel - 1)].locked->IsGreen())
        ReadQam4Programs(channel);
}

void Qam4ModulatorPage::EnableShownProgramButton() {
    const int shown = PageControl19->ActivePageIndex();
    if (shown >= 0 && shown < 4)
        ProgramInfoButtons[std::size_t(shown)]->setEnabled(Qam4Channels[std::size_t(shown)].locked->IsGreen());
}

// Going to the Output tab asks nothing of the device. Coming back to Input does the same as
// choosing a channel tab there: lamps read, then the button set.
void Qam4ModulatorPage::PageControl18Change() {
    if (PageControl18->ActivePageIndex() == 0)
        PageControl19Change();
}

void Qam4ModulatorPage::PageControl19Change() {
    // The page's device, on the link as the page left it unless something
    // (the alarm poll) moved it meanwhile.
    const BusyHold link(frm.link.DeviceBusy, [this] { PageControl19Change(); }, QStringLiteral("PageControl19Change"));
    if (!link.held() || frm.link.KeepLinkTo(frm.link.DeviceSection()) != 0)
        return;
    // Has to come before EnableShownProgramButton, which goes by the lock lamp this read sets.
    ReadQam4Channels();
    EnableShownProgramButton();
}

// ---- NIT of the channels

std::optional<QByteArray> Qam4ModulatorPage::ReadNitChunkQam4(int channel, uint8_t command) {
    return ReadNitChunk(uint8_t(channel), command);
}

std::optional<QByteArray> Qam4ModulatorPage::PageReadNitChunk(uint8_t channel, uint8_t command) {
    return ReadNitChunkQam4(channel, command);
}

// A false result makes ReadQam4Page put the channel's old section back.
bool Qam4ModulatorPage::ReadQam4OutputNit(int channel) {
    // The keys were emptied by ResetNitSettings before the channels are read.
    return ReadOutputNit(
        uint8_t(channel), channel, [] {}, [this, channel] { frm.parts.nit().BuildNitTreeQam4(channel); });
}

bool Qam4ModulatorPage::ReadQam4InputNit(int channel) {
    // The range is tested first, since channel - 1 indexes the array. The lamp is as old as the
    // last ReadQam4Channels, which is why ReadQam4Page reads the channels before it calls this.
    if (channel < 1 || channel > 4 || !Qam4Channels[std::size_t(channel - 1)].locked->IsGreen())
        return false;
    return ReadInputNit(uint8_t(channel), channel,
                        [this, channel] { frm.parts.nit().BuildNitTreeQam4Input(channel); });
}

// Nothing is sent when the packets could not be built. The step text, for example CH3 NIT, names
// the channel for both the building and the download.
bool Qam4ModulatorPage::SendNitPacketsQam4(int channel) {
    const QString step = QStringLiteral("CH%1 NIT").arg(channel);
    const std::optional<QByteArray> nit = BuildNitPackets(1, channel, 0, step);
    return nit && SendNitDownload(uint8_t(channel), *nit, step);
}

int Qam4ModulatorPage::SendNitChunkQam4(int channel, uint8_t command, const QByteArray& data) {
    return SendNitChunkTo(uint8_t(channel), command, data);
}

int Qam4ModulatorPage::CloseNitDownloadQam4(int channel, int packets) {
    return CloseNitDownloadTo(uint8_t(channel), packets);
}

// The Page form takes the channel as a byte and goes through the Qam4 form to the shared exchange,
// as PageRequestTable and PageReadNitChunk do, so a change in the Qam4 form reaches both ways in.
int Qam4ModulatorPage::PageSendNitChunk(uint8_t channel, uint8_t command, const QByteArray& data) {
    return SendNitChunkQam4(channel, command, data);
}

int Qam4ModulatorPage::PageCloseNitDownload(uint8_t channel, int packets) {
    return CloseNitDownloadQam4(channel, packets);
}
