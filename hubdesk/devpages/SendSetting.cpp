// "Send Setting": what the selected device's page shows written into the
// device, one branch per device kind, one exchange at a time on the link.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceFrames.h"

#include <QAction>
#include <QScopeGuard>

#include <stdexcept>

namespace {

// The QPSK modulators' ranges in whole Hz, by variant 1 to 5.
std::optional<std::pair<qint64, qint64>> qpskRange(int variant) {
    static const std::pair<qint64, qint64> ranges[5] = {{250'000'000, 750'000'000},
                                                       {450'000'000, 1'000'000'000},
                                                       {950'000'000, 2'150'000'000},
                                                       {67'000'000, 73'000'000},
                                                       {950'000'000, 1'700'000'000}};
    if (variant < 1 || variant > 5)
        return std::nullopt;
    return ranges[variant - 1];
}

double numberOrThrow(const QString& text, const char* what) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw std::invalid_argument(std::string(what) + " is not a number");
    return v;
}

} // namespace

void DeviceParameterPages::N5Click() {
    if (frm.TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = frm.TreeView1->Selected();
    if (!node || node->Level() != 2) {
        ShowPlain(QStringLiteral("Please Choose Equipment"));
        return;
    }
    // One exchange at a time: a second send, a read or a tree click during
    // this one's waits must not reconnect the link.
    const BusyHold link(frm.DeviceBusy);
    if (!link.held())
        return;
    const QString name = node->Text();
    using K = DeviceKind;
    const DeviceKind kind = frm.DeviceTypeCode;
    frm.OpenSettings();
    if (!node->HasChildren())
        frm.NextTsId = 0;

    // Whatever a branch disabled comes back however it ends.
    const std::array<QAction*, 4> buttons{frm.SendButton, frm.PopSend, frm.ReadButton, frm.PopRead};
    std::array<bool, 4> enabled{};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        enabled[i] = buttons[i]->isEnabled();
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setEnabled(enabled[i]);
    });
    try {
        if (kind == K::Mpeg2Encoder && !node->HasChildren())
            SendMpeg2Encoder(name, true);
        if (kind == K::QamModulator) {
            if (frm.ConnectTcpDevice(name) != 0)
                return;
            SetQAMSetinfo(name);
        }
        if (kind == K::DvbtModulator)
            SendDvbtModulator(name);
        if (kind == K::Qam4Modulator)
            SendQam4Modulator(name);
        if (devkind::IsQpskModulator(kind))
            SendQpskModulator(name);
        if (kind == K::Mpeg2Encoder4)
            SendMpeg2Encoder(name, false);
    } catch (const std::exception&) {
        ShowPlain(QStringLiteral("send Error!"));
    }
}

void DeviceParameterPages::DisableSendButtons(bool read) {
    frm.SendButton->setEnabled(false);
    frm.PopSend->setEnabled(false);
    if (read) {
        frm.ReadButton->setEnabled(false);
        frm.PopRead->setEnabled(false);
    }
}

void DeviceParameterPages::SendQpskModulator(const QString& name) {
    if (frm.ConnectTcpDevice(name) != 0)
        return;
    DisableSendButtons(true);
    auto refuse = [this](const char* message) { ShowPlain(QString::fromLatin1(message)); };
    // Exact: 5 Hz and 0.5 dB steps in whole Hz and tenths of a dB.
    const std::optional<qint64> hz = ScaledDecimal(qpsk1->Text(), 6);
    if (!hz)
        numberOrThrow(qpsk1->Text(), "RF rate"); // a number finer than 1 Hz is off the step
    if (!hz || *hz % 5 != 0)
        return refuse("RF rate step value:0.000005");
    const std::optional<qint64> tenths = ScaledDecimal(qpsk3->Text(), 1);
    if (!tenths)
        numberOrThrow(qpsk3->Text(), "level attenuation");
    if (!tenths || *tenths % 5 != 0) {
        QString t = qpsk3->Text();
        t.chop(1);
        qpsk3->SetText(t + QLatin1Char('0'));
        return refuse("Level Attenuator step value:0.5");
    }
    const auto range = qpskRange(QpskModulatorBand);
    if (!range)
        throw std::invalid_argument("no QPSK modulator variant");
    if (*hz < range->first || *hz > range->second)
        return refuse("RF rate Overflow!");
    const double symbolRate = numberOrThrow(qpsk2->Text(), "symbol rate");
    if (symbolRate < 1000 || symbolRate > 45000)
        return refuse("Symbol rate Overflow!");
    if (*tenths < 0 || *tenths > 200)
        return refuse("Level Attenuator Overflow!");
    const std::optional<qint64> wholeRate = ScaledDecimal(qpsk2->Text(), 0);
    if (!wholeRate)
        throw std::invalid_argument("symbol rate is not a whole number");

    // The register is 32 bits wide: frequencies above 2^31 Hz keep their bits.
    WriteModulatorRegisters(255, {int32_t(uint32_t(*hz)), int32_t(*wholeRate), int32_t(*tenths), qpsk4->ItemIndex(),
                                  qpsk5->ItemIndex() == 0 ? 1 : 0});
    frm.WaitMs(3000);
    bool numeric = false;
    const int version = frm.HardwareVersionText.toInt(&numeric);
    if (!numeric)
        throw std::invalid_argument("hardware version is not a number");
    if (version >= frames::kModulatorExtendedVersion)
        WriteModulatorRegisters(0, {ComboBoxIO->ItemIndex(), 0, 0, 0, 0});
}
