// The low-rate encoder page's tab change.
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/mainwin/PageHost.h"

void LowRateEncoderPage::PageControl10Change() {
    const bool multiplexer = PageControl10->ActivePage() == TabSheet54;
    if (multiplexer)
        RefreshLowRateMuxTree();
    frm.ReadButton->setEnabled(!multiplexer);
    frm.SendButton->setEnabled(!multiplexer);
}
