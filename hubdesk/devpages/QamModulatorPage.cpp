// The QAM modulator's page: its one parameter block read from the device
// into the page and the page checked and written back. The device is the
// only store of these values; nothing goes to the settings file.
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include <cstdint>
#include <QBoxLayout>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace {

// A whole number of the text scaled by 10^decimals; BadValue naming the
// field for any other text.
qint64 scaledOrThrow(const QString& text, int decimals, const char* field) {
    const std::optional<qint64> v = ScaledDecimal(text, decimals);
    if (!v)
        throw frames::BadValue(QString::fromLatin1(field), text);
    return *v;
}

double numberOrThrow(const QString& text, const char* field) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw frames::BadValue(QString::fromLatin1(field), text);
    return v;
}

} // namespace

QamModulatorPage::QamModulatorPage(const PageServices& f) : DevicePage(f) {
    Panel18 = Named(new QFrame, "Panel18");
    auto* grid = new QGridLayout(Panel18);
    WQABox = Named(new plat::TComboBox, "WQABox");
    WQABox->Items.AddStrings({"4QAM", "16QAM", "32QAM", "64QAM", "128QAM", "256QAM"});
    auto edit = [](const char* name, int maxLength, const char* text, bool readOnly) {
        auto* e = Named(new plat::TEdit, name);
        e->SetMaxLength(maxLength);
        e->SetText(QString::fromLatin1(text));
        e->SetReadOnly(readOnly);
        return e;
    };
    WSREdit = edit("WSREdit", 5, "", false);
    WSREdit->OnKeyPress = [](QChar& key) { WSREditKeyPress(key); };
    // Changed only by the device's values and the spin buttons.
    WRFEdit = edit("WRFEdit", 5, "", true);
    WATEdit = edit("WATEdit", 5, "", true);
    for (plat::TEdit* e : {WRFEdit, WATEdit})
        e->OnKeyPress = [](QChar& key) { WRFEditKeyPress(key); };
    Edit33 = edit("Edit33", 0, "", false);
    Edit35 = edit("Edit35", 2, "", false);
    Edit35->OnKeyPress = [](QChar& key) { WATEditKeyPress(key); };
    ComboBox1 = Named(new plat::TComboBox, "ComboBox1");
    ComboBox1->Items.AddStrings({"ASI", "SPI"});
    Label210 = Named(new QLabel, "Label210");
    SpinButton1 = Named(new plat::TSpinButton, "SpinButton1");
    SpinButton1->OnDownClick = [this] { SpinButton1DownClick(); };
    SpinButton1->OnUpClick = [this] { SpinButton1UpClick(); };
    SpinButton2 = Named(new plat::TSpinButton, "SpinButton2");
    SpinButton2->OnDownClick = [this] { SpinButton2DownClick(); };
    SpinButton2->OnUpClick = [this] { SpinButton2UpClick(); };

    int row = 0;
    auto line = [&](const char* caption, QWidget* control, QWidget* spin, const char* unit, QWidget* scope) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        grid->addWidget(control, row, 1);
        if (spin)
            grid->addWidget(spin, row, 2);
        if (unit)
            grid->addWidget(new QLabel(QString::fromLatin1(unit)), row, 3);
        if (scope)
            grid->addWidget(scope, row, 4);
        ++row;
    };
    auto scope = [](const char* text) { return new QLabel(QString::fromLatin1(text)); };
    line("QAM Mode:", WQABox, nullptr, nullptr, nullptr);
    line("Symbol rate:", WSREdit, nullptr, "K/s", scope("Scope(100-7000)"));
    line("IF:", WRFEdit, SpinButton1, "KHz", scope("Scope(35000-44000)"));
    line("RF level ATT:", WATEdit, SpinButton2, "dB", scope("Scope(0 - 20)"));
    line("RF frequency:", Edit33, nullptr, "MHz", Label210);
    line("Available TS Rate:", Edit35, nullptr, "Mbps", nullptr);
    line("Input port:", ComboBox1, nullptr, nullptr, nullptr);
    grid->setColumnStretch(5, 1);

    QBoxLayout* page = frm.frame.PageLayout(QStringLiteral("TabSheet3"));
    page->addWidget(Panel18);
    page->addStretch(1);
    Values.Watch(kOrder, {WQABox});
    Values.Watch(kSymbolRate, {WSREdit});
    Values.Watch(kIf, {WRFEdit});
    Values.Watch(kPort, {ComboBox1});
    Values.Watch(kRf, {Edit33});
    Values.Watch(kAttenuation, {WATEdit});
    ResetForNewDevice();
}

void QamModulatorPage::ResetForNewDevice() {
    // Nothing chosen and no symbol rate or frequency: a send refuses the
    // page until the device's block fills it. The spin buttons' edits start
    // from their lower ends.
    WQABox->SetItemIndex(-1);
    ComboBox1->SetItemIndex(-1);
    for (plat::TEdit* e : {WSREdit, Edit33, Edit35})
        e->SetText(QString());
    WRFEdit->SetText(QStringLiteral("35000"));
    WATEdit->SetText(QStringLiteral("0"));
    Label210->setText(QStringLiteral("Scope(110-862)"));
    Values.Forget();
}

void QamModulatorPage::WSREditKeyPress(QChar& key) {
    DecimalKeyPress(key, false, true);
}

void QamModulatorPage::WRFEditKeyPress(QChar& key) {
    DecimalKeyPress(key, false, true);
}

void QamModulatorPage::WATEditKeyPress(QChar& key) {
    DecimalKeyPress(key, false);
}

void QamModulatorPage::GetQAMSetinfo(const QString& name) {
    // The tree click and "Read Setting" hold the link already; anyone else
    // waits for the running exchange to end.
    const BusyHold link(frm.link.DeviceBusy, [this, name] { GetQAMSetinfo(name); }, QStringLiteral("GetQAMSetinfo"));
    if (!link.held())
        return;
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    frm.tree.HardwareVersionText.clear();
    const QString ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    // Plain reads on the link's read time-out: a silent device raises to the
    // caller after it, with no row of the reply reader.
    plat::TcpClient& client = frm.link.IdTCPClient;
    client.write(frames::QamParameterRequest());
    client.read(4); // reply header, not examined
    const frames::QamParameters p = frames::DecodeQamParameters(client.read(frames::kQamParameterBlockSize));

    frm.tree.HardwareVersionText = QString::number(p.versionCode + 1) + QLatin1Char('0');
    const bool wide = frm.tree.HardwareVersionText.toInt() > 20;
    if (frm.text.Chinese())
        Label210->setText(wide ? QStringLiteral("范围(48～862)") : QStringLiteral("范围(110～862)"));
    else
        Label210->setText(wide ? QStringLiteral("Scope(48-862)") : QStringLiteral("Scope(110~862)"));
    if (p.status == frames::kQamRefused) {
        ShowPlain(QStringLiteral("Paramerter acquiring failed!"));
        return;
    }

    const DeviceValues::Filling fill(Values);
    for (const auto& [field, value] : {std::pair<Field, qint64>{kOrder, p.order}, {kSymbolRate, p.symbolRate},
                                       {kIf, p.ifKhz}, {kPort, p.port}, {kRf, p.rfKhz},
                                       {kAttenuation, p.attenuation}})
        Values.Take(field, value);
    // An order off the list leaves the box as it was; the send still writes
    // the device's.
    const auto order = std::find(frames::kQamOrders.begin(), frames::kQamOrders.end(), p.order);
    if (order != frames::kQamOrders.end())
        WQABox->SetItemIndex(int(order - frames::kQamOrders.begin()));
    WSREdit->SetText(QString::number(p.symbolRate));
    WRFEdit->SetText(QString::number(p.ifKhz));
    ComboBox1->SetItemIndex(p.port == frames::kQamPortAsi ? 0 : 1);
    Edit33->SetText(ShortestDecimal(p.rfKhz, 3));
    WATEdit->SetText(ShortestDecimal(p.attenuation, 1));
    // bytes/s over 125000 is bits/s over 1000000.
    Edit35->SetText(ShortestDecimal(qint64(p.tsRate) * 8, 6));

    frm.frame.FillInfoPanel(frm.tree.DeviceKindText(name), ip);
}

void QamModulatorPage::SetQAMSetinfo(const QString&) {
    // The ranges are the operator's: a field left alone goes back as the
    // device sent it.
    if (Values.Typed(kSymbolRate)) {
        const double symbolRate = numberOrThrow(WSREdit->Text(), "symbol rate");
        if (symbolRate < 100 || symbolRate > 7000) {
            ShowPlain(QStringLiteral("Output Sysmbol Rate range(100-7000)!"));
            return;
        }
    }
    const qint64 version = scaledOrThrow(frm.tree.HardwareVersionText, 0, "hardware version");
    qint64 rfKhz = 0;
    if (Values.Typed(kRf)) {
        const double rf = numberOrThrow(Edit33->Text(), "RF frequency");
        // The range widens at version 12, while the page's scope label widens
        // only above 20: both as the devices were made.
        if (version < 12 && (rf < 110 || rf > 862)) {
            ShowPlain(QStringLiteral("RF Output frequency range(110-862)!"));
            return;
        }
        if (version >= 12 && (rf < 48 || rf > 862)) {
            ShowPlain(QStringLiteral("RF Output frequency range(48-862)!"));
            return;
        }
        rfKhz = scaledOrThrow(Edit33->Text(), 3, "RF frequency");
        if (rfKhz % 125 != 0) {
            ShowPlain(QStringLiteral("RF frequency step 0.125!"));
            return;
        }
    }

    frames::QamParameters p;
    p.versionCode = uint8_t(version / 10 - 1);
    p.order = uint16_t(Values.Sent(kOrder, [this] {
        const int order = WQABox->ItemIndex();
        return order >= 0 && order < int(frames::kQamOrders.size()) ? frames::kQamOrders[std::size_t(order)] : 0;
    }));
    p.symbolRate =
        uint16_t(Values.Sent(kSymbolRate, [this] { return scaledOrThrow(WSREdit->Text(), 0, "symbol rate"); }));
    p.ifKhz = uint16_t(Values.Sent(kIf, [this] { return scaledOrThrow(WRFEdit->Text(), 0, "IF"); }));
    p.port = uint8_t(Values.Sent(kPort, [this] {
        return ComboBox1->ItemIndex() == 0 ? frames::kQamPortAsi : frames::kQamPortSpi;
    }));
    p.rfKhz = uint32_t(Values.Sent(kRf, [rfKhz] { return rfKhz; }));
    p.attenuation =
        uint8_t(Values.Sent(kAttenuation, [this] { return scaledOrThrow(WATEdit->Text(), 1, "RF level attenuation"); }));

    frm.link.IdTCPClient.write(frames::QamParameterFrame(p));
    const QByteArray reply = frm.link.IdTCPClient.read(4);
    if (uint8_t(reply[1]) == frames::kQamRefused)
        ShowPlain(QStringLiteral("Parameter setting  failed!"));
}

// The IF in kHz, steps of 125 that stay only on 35000 and 44000 exactly:
// a value off the grid steps past both.
void QamModulatorPage::SpinButton1DownClick() {
    StepEdit(WRFEdit, 0, false, -125, 35000, SpinStop::AtEnd);
}

void QamModulatorPage::SpinButton1UpClick() {
    StepEdit(WRFEdit, 0, false, 125, 44000, SpinStop::AtEnd);
}

// The QAM attenuation in tenths of a dB, steps of 0.5 dB that stay only on
// 0 and 20 exactly.
void QamModulatorPage::SpinButton2DownClick() {
    StepEdit(WATEdit, 1, false, -5, 0, SpinStop::AtEnd);
}

void QamModulatorPage::SpinButton2UpClick() {
    StepEdit(WATEdit, 1, false, 5, 200, SpinStop::AtEnd);
}
