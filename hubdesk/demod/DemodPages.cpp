// Channel reads of the demodulator pages; they arrive with the pages.
#include "hubdesk/Hubdesk.h"

void TFrmMain::CH1Click() {}
void TFrmMain::ch61Click() {}
void TFrmMain::ch71Click() {}

void TFrmMain::ReadDemodTsData(QString& text) {
    text.clear();
}

// The seven-channel demodulator reports no transport-stream data.
void TFrmMain::ReadDemod7TsData(QString&) {}
