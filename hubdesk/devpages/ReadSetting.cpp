// "Read Setting": one exchange at a time on the device link.
#include "hubdesk/Hubdesk.h"

#include <QtDebug>

void TFrmMain::refurClick() {
    const BusyHold link(DeviceBusy);
    if (!link.held())
        return;
    // The readers of each kind of device join here by DeviceTypeCode.
    qInfo().noquote() << "Read Setting for" << SelectedNodeText() << "of kind" << DeviceTypeCode
                      << "has no reader yet";
}

// The QAM modulator's identity and the QPSK modulator's registers come with
// their pages.
void TFrmMain::GetQAMSetinfo(const QString&) {}

void TFrmMain::ReadModulatorRegister(int, QString& text) {
    text.clear();
}
