// The output NIT sent to a multiplexer in 1024-byte blocks.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceParameterPages.h"

#include <QtDebug>

// The NIT is built by the section chain that this program does not have
// yet: nothing is sent, and the caller hears that the step was not done.
bool DeviceParameterPages::SendNitBlocks(bool encoderMux) {
    qWarning().noquote() << "NIT of" << frm.SelectedNodeText() << "not sent to the"
                         << (encoderMux ? "encoder multiplexer" : "scrambling multiplexer")
                         << ": NIT building is not available";
    return false;
}
