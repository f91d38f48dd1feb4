// "Read Setting": one exchange at a time on the device link.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"

#include <QtDebug>

void DeviceParameterPages::refurClick() {
    const BusyHold link(frm.DeviceBusy);
    if (!link.held())
        return;
    // The readers of each kind of device join here by DeviceTypeCode.
    qInfo().noquote() << "Read Setting for" << frm.SelectedNodeText() << "of kind" << frm.DeviceTypeCode
                      << "has no reader yet";
}

// The QAM modulator's identity comes with its page.
void DeviceParameterPages::GetQAMSetinfo(const QString&) {}

void DeviceParameterPages::FillQpskModulatorPage() {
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
    qpsk1->SetText(QString::number(double(values[0]) / 1000000.0, 'f', 6));
    qpsk2->SetText(fields[1]);
    qpsk3->SetText(QString::number(double(values[2]) / 10.0, 'f', 1));
    qpsk4->SetItemIndex(int(values[3]));
    qpsk5->SetItemIndex(fields[4] == QLatin1String("1") ? 0 : 1);
}
