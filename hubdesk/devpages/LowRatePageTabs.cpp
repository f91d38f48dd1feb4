// The low-rate encoder page's tab change.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "platform/Controls.h"
#include <QAction>

// Entering TabSheet54 refreshes the multiplex tree and disables the frame's read and send buttons;
// changing to another tab enables both again.
void LowRateEncoderPage::PageControl10Change() {
    const bool multiplexer = PageControl10->ActivePage() == TabSheet54;
    if (multiplexer)
        RefreshLowRateMuxTree();
    frm.frame.ReadButton->setEnabled(!multiplexer);
    frm.frame.SendButton->setEnabled(!multiplexer);
}
