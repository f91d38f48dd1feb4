// The controls of the device parameter pages, put on the main window's pages.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceParameterPages::DeviceParameterPages(TFrmMain& f) : Subsystem(f) {
    // Step marks of the device commands; kept out of sight.
    Edit39 = Named(new plat::TEdit(&frm), "Edit39");
    Edit5 = Named(new plat::TEdit(&frm), "Edit5");
    Edit39->hide();
    Edit5->hide();

    BuildEncoderPages();

    // The H.264 HD encoder page keeps its own tabs; "IP In/Out" starts hidden.
    PageControl46 = new plat::TPageControl;
    frm.PageLayout(QStringLiteral("TabSheet46"))->addWidget(PageControl46);
    BuildH264SystemTab();
    BuildH264EncoderPage();
    BuildMuxTransferControls();
    BuildQpskModulatorPage();
    BuildQamModulatorPage();

    BuildQam4ModulatorPage();
    BuildDvbtModulatorPage();
}
