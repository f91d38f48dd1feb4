// "Read Setting": one exchange at a time on the device link.
#include "hubdesk/Hubdesk.h"

#include <QtDebug>

void TFrmMain::refurClick() {
    int expected = 0;
    if (!DeviceBusy.compare_exchange_strong(expected, 1))
        return;
    struct Release {
        std::atomic<int>& busy;
        ~Release() { busy.store(0); }
    } release{DeviceBusy};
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
