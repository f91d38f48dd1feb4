// NIT trees of the device pages and the table keys of a tables device.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"

// The scrambling multiplexer page's input NIT tree comes with that page.
void BuildInputNitTreeScrambler(int) {}

void ResetDeviceTables(const QString& name) {
    // The same empty program, NIT and SDT values a single-channel
    // multiplexer gets when the program starts.
    FrmMain->ResetSingleMuxKeysAtStartup(name);
}
