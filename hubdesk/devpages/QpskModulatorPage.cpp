// The QPSK modulator's page: the controls, the register reads and writes
// behind "Read Setting" and "Send Setting", the spin buttons and the MAC.
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/Controls.h"
#include <array>
#include <cstdint>
#include <QBoxLayout>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include <QGridLayout>
#include <QLabel>

#include <stdexcept>

namespace {

const QByteArray kDataHeader("\x01\x06\x00\x00", 4);

// The output range in whole Hz of variant 1 to 5 (codes "61".."65"); no
// bounds for any other.
using Bounds = std::pair<std::optional<qint64>, std::optional<qint64>>;
Bounds bandRange(int band) {
    static const std::pair<qint64, qint64> ranges[5] = {{250'000'000, 750'000'000},
                                                       {450'000'000, 1'000'000'000},
                                                       {950'000'000, 2'150'000'000},
                                                       {67'000'000, 73'000'000},
                                                       {950'000'000, 1'700'000'000}};
    if (band < 1 || band > 5)
        return {};
    return {ranges[band - 1].first, ranges[band - 1].second};
}

double numberOrThrow(const QString& text, const char* what) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw std::invalid_argument(std::string(what) + " is not a number");
    return v;
}

} // namespace

QpskModulatorPage::QpskModulatorPage(const PageServices& f) : DevicePage(f) {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    qpsk1 = Named(new plat::TEdit, "qpsk1");
    qpsk1->SetText(QStringLiteral("450"));
    qpsk2 = Named(new plat::TEdit, "qpsk2");
    qpsk2->SetText(QStringLiteral("1000"));
    qpsk3 = Named(new plat::TEdit, "qpsk3");
    qpsk3->SetText(QStringLiteral("0"));
    qpsk1->OnKeyPress = [this](QChar& key) { qpsk1KeyPress(key); };
    qpsk2->OnKeyPress = [this](QChar& key) { qpsk2KeyPress(key); };
    qpsk3->OnKeyPress = [this](QChar& key) { qpsk3KeyPress(key); };
    qpsk4 = Named(new plat::TComboBox, "qpsk4");
    qpsk4->Items.AddStrings({"1/2", "2/3", "3/4", "5/6", "7/8"});
    qpsk5 = Named(new plat::TComboBox, "qpsk5");
    qpsk5->Items.AddStrings({"ON", "OFF"});
    SpinButton3 = Named(new plat::TSpinButton, "SpinButton3");
    SpinButton3->OnDownClick = [this] { SpinButton3DownClick(); };
    SpinButton3->OnUpClick = [this] { SpinButton3UpClick(); };
    SpinButton4 = Named(new plat::TSpinButton, "SpinButton4");
    SpinButton4->OnDownClick = [this] { SpinButton4DownClick(); };
    SpinButton4->OnUpClick = [this] { SpinButton4UpClick(); };
    Label10M = Named(new QLabel, "Label10M");
    frm.text.Lang.add(QStringLiteral("Label10M"), QStringLiteral("10M IO State"), QStringLiteral("10M IO State"));
    frm.text.Lang.bind(Label10M, QStringLiteral("Label10M"));
    ComboBoxIO = Named(new plat::TComboBox, "ComboBoxIO");
    ComboBoxIO->Items.AddStrings({"Output", "Input"});
    ComboBoxIO->SetItemIndex(1);

    int row = 0;
    auto line = [&](const char* caption, QWidget* control, QWidget* spin = nullptr, const char* scope = nullptr) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        grid->addWidget(control, row, 1);
        if (spin)
            grid->addWidget(spin, row, 2);
        if (scope)
            grid->addWidget(new QLabel(QString::fromLatin1(scope)), row, 3);
        ++row;
    };
    line("RF rate(Mhz)", qpsk1, SpinButton3);
    line("Symbol rate(Kbps)", qpsk2, nullptr, "(Scope:1000-45000)");
    line("Level Attenuator(db)", qpsk3, SpinButton4, "(Scope:0-20)");
    line("ConvCode Coefficient", qpsk4);
    line("RF OUT", qpsk5);
    grid->addWidget(Label10M, row, 0);
    grid->addWidget(ComboBoxIO, row, 1);
    grid->setColumnStretch(4, 1);
    Label10M->hide();
    ComboBoxIO->hide();
    Values.Watch(kRf, {qpsk1});
    Values.Watch(kSymbolRate, {qpsk2});
    Values.Watch(kAttenuation, {qpsk3});
    Values.Watch(kCodeRate, {qpsk4});
    Values.Watch(kRfOut, {qpsk5});
    Values.Watch(kInterface, {ComboBoxIO});

    QBoxLayout* page = frm.frame.PageLayout(QStringLiteral("TabSheet4"));
    page->addWidget(panel);
    page->addStretch(1);
}

void QpskModulatorPage::ResetForNewDevice() {
    for (plat::TEdit* e : {qpsk1, qpsk2, qpsk3})
        e->SetText(QString());
    for (plat::TComboBox* box : {qpsk4, qpsk5, ComboBoxIO})
        box->SetItemIndex(-1);
    Label10M->hide();
    ComboBoxIO->hide();
    Values.Forget();
}

void QpskModulatorPage::ReadQpskVersionAndIo() {
    QString text;
    ReadModulatorRegister(6, text);
    bool numeric = false;
    const int version = text.toInt(&numeric);
    // A version that is no number: the reply went wrong. The read fails
    // as one that timed out, and nothing of it is kept.
    if (!numeric)
        throw std::runtime_error("hardware version is not a number");
    frm.tree.HardwareVersionText = text;
    const bool tenMhz = version >= frames::kModulatorExtendedVersion;
    Label10M->setVisible(tenMhz);
    ComboBoxIO->setVisible(tenMhz);
    if (tenMhz) {
        QString io;
        ReadModulatorRegister(7, io);
        const DeviceValues::Filling fill(Values);
        bool whole = false;
        if (const qint64 value = io.toLongLong(&whole); whole)
            Values.Take(kInterface, value);
        ComboBoxIO->SetItemIndex(io == QLatin1String("1") ? 1 : 0);
    }
}

void QpskModulatorPage::ReadQpskModulator(const QString& typeText, const QString& ip) {
    ReadQpskVersionAndIo();
    frm.frame.FillInfoPanel(typeText, ip);
    FillQpskModulatorPage();
}

void QpskModulatorPage::FillQpskModulatorPage() {
    QString fields[5];
    for (int i = 0; i < 5; ++i)
        ReadModulatorRegister(i, fields[i]);
    bool ok[5] = {};
    const qint64 values[5] = {fields[0].toLongLong(&ok[0]), fields[1].toLongLong(&ok[1]),
                              fields[2].toLongLong(&ok[2]), fields[3].toLongLong(&ok[3]),
                              fields[4].toLongLong(&ok[4])};
    // A field that is not a number leaves the page as it was.
    if (std::find(std::begin(ok), std::end(ok), false) != std::end(ok))
        return;
    const DeviceValues::Filling fill(Values);
    for (int i = 0; i < 5; ++i)
        Values.Take(i, values[i]);
    // A code rate past the list shows none; the send still writes the device's.
    qpsk1->SetText(FixedDecimal(values[0], 6));
    qpsk2->SetText(fields[1]);
    qpsk3->SetText(FixedDecimal(values[2], 1));
    qpsk4->SetItemIndex(int(values[3]));
    qpsk5->SetItemIndex(fields[4] == QLatin1String("1") ? 0 : 1);
}

void QpskModulatorPage::SendQpskModulator(const QString& name) {
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    DisableSendButtons(true);
    auto refuse = [this](const char* message) { ShowPlain(QString::fromLatin1(message)); };
    // The checks are the operator's: a field left alone goes back as the
    // device sent it, whatever step or range it is off.
    // Exact: 5 Hz and 0.5 dB steps in whole Hz and tenths of a dB.
    std::optional<qint64> hz;
    if (Values.Typed(kRf)) {
        hz = ScaledDecimal(qpsk1->Text(), 6);
        if (!hz)
            numberOrThrow(qpsk1->Text(), "RF rate"); // a number finer than 1 Hz is off the step
        if (!hz || *hz % 5 != 0)
            return refuse("RF rate step value:0.000005");
    }
    std::optional<qint64> tenths;
    if (Values.Typed(kAttenuation)) {
        tenths = ScaledDecimal(qpsk3->Text(), 1);
        if (!tenths)
            numberOrThrow(qpsk3->Text(), "level attenuation");
        if (!tenths || *tenths % 5 != 0) {
            QString t = qpsk3->Text();
            t.chop(1);
            qpsk3->SetText(t + QLatin1Char('0'));
            return refuse("Level Attenuator step value:0.5");
        }
    }
    if (hz) {
        const auto [low, high] = bandRange(QpskModulatorBand);
        if (!low || !high)
            throw std::invalid_argument("no QPSK modulator variant");
        if (*hz < *low || *hz > *high)
            return refuse("RF rate Overflow!");
    }
    std::optional<qint64> wholeRate;
    if (Values.Typed(kSymbolRate)) {
        const double symbolRate = numberOrThrow(qpsk2->Text(), "symbol rate");
        if (symbolRate < 1000 || symbolRate > 45000)
            return refuse("Symbol rate Overflow!");
    }
    if (tenths && (*tenths < 0 || *tenths > 200))
        return refuse("Level Attenuator Overflow!");
    if (Values.Typed(kSymbolRate)) {
        wholeRate = ScaledDecimal(qpsk2->Text(), 0);
        if (!wholeRate)
            throw std::invalid_argument("symbol rate is not a whole number");
    }

    // The registers are 32 bits wide: frequencies above 2^31 Hz keep their bits.
    const auto sent = [this](Field field, qint64 typed) {
        return int32_t(uint32_t(Values.Sent(field, [typed] { return typed; })));
    };
    WriteModulatorRegisters(255, {sent(kRf, hz.value_or(0)), sent(kSymbolRate, wholeRate.value_or(0)),
                                  sent(kAttenuation, tenths.value_or(0)), sent(kCodeRate, qpsk4->ItemIndex()),
                                  sent(kRfOut, qpsk5->ItemIndex() == 0 ? 1 : 0)});
    frm.link.WaitMs(3000);
    bool numeric = false;
    const int version = frm.tree.HardwareVersionText.toInt(&numeric);
    if (!numeric)
        throw std::invalid_argument("hardware version is not a number");
    if (version >= frames::kModulatorExtendedVersion)
        WriteModulatorRegisters(0, {sent(kInterface, ComboBoxIO->ItemIndex()), 0, 0, 0, 0});
}

// The QPSK frequency in whole Hz, 5 Hz a step; nothing at or beyond the
// end of the device's band.
void QpskModulatorPage::SpinButton3DownClick() {
    StepEdit(qpsk1, 6, true, -5, bandRange(devkind::QpskBand(frm.tree.DeviceTypeCode)).first,
             SpinStop::AtOrBeyondEnd);
}

void QpskModulatorPage::SpinButton3UpClick() {
    StepEdit(qpsk1, 6, true, 5, bandRange(devkind::QpskBand(frm.tree.DeviceTypeCode)).second,
             SpinStop::AtOrBeyondEnd);
}

// The QPSK attenuation in tenths of a dB, written with one decimal: down
// stays only on 0 exactly, up goes on while below 20.
void QpskModulatorPage::SpinButton4DownClick() {
    StepEdit(qpsk3, 1, true, -5, 0, SpinStop::AtEnd);
}

void QpskModulatorPage::SpinButton4UpClick() {
    StepEdit(qpsk3, 1, true, 5, 200, SpinStop::AtOrBeyondEnd);
}

void QpskModulatorPage::qpsk1KeyPress(QChar& key) { DecimalKeyPress(key, false); }
void QpskModulatorPage::qpsk2KeyPress(QChar& key) { DecimalKeyPress(key, false); }
void QpskModulatorPage::qpsk3KeyPress(QChar& key) { DecimalKeyPress(key, false); }

int QpskModulatorPage::WriteModulatorRegisters(int mode, const std::array<int32_t, 5>& values) {
    frm.link.IdTCPClient.write(frames::ModulatorRegisterFrame(mode, values));
    frm.link.IdTCPClient.read(4); // not examined
    return 0;
}

void QpskModulatorPage::ReadModulatorRegister(int field, QString& text) {
    // Plain reads: a reply that does not come raises to the caller on the
    // link's read time-out, without an alarm row.
    frm.link.IdTCPClient.write(frames::ModulatorRegisterReadRequest());
    frm.link.IdTCPClient.read(4); // not examined
    const QByteArray block = frm.link.IdTCPClient.read(
        std::size_t(field == 7 ? frames::kModulatorExtendedBlockSize : frames::kModulatorBlockSize));
    bool numeric = false;
    const int version = frames::ModulatorVersionText(block).toInt(&numeric);
    // Newer modulators send a 32nd byte; taking it keeps the next exchange
    // on its own reply.
    if (numeric && version >= frames::kModulatorExtendedVersion && field != 7)
        frm.link.IdTCPClient.read(1);
    text = frames::ModulatorFieldText(block, field);
}

int QpskModulatorPage::SendQpskModulatorMac(const QString& twelveHexDigits) {
    const auto frame = Built([&] { return frames::QpskModulatorMacFrame(twelveHexDigits); });
    if (!frame)
        return 1;
    if (SendFrame(*frame) == kDataHeader) {
        frm.text.Say(QStringLiteral("succeed!"), QStringLiteral("设置完成！"));
        return 0;
    }
    frm.text.Say(QStringLiteral("Error!"), QStringLiteral("设置失败！"));
    return 1;
}
