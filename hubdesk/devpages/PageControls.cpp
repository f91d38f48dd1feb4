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

    QBoxLayout* qam4 = frm.PageLayout(QStringLiteral("TabSheet78"));
    PageControl17 = Named(new plat::TPageControl, "PageControl17");
    PageControl18 = Named(new plat::TPageControl, "PageControl18");
    PageControl19 = Named(new plat::TPageControl, "PageControl19");
    for (plat::TPageControl* pc : {PageControl17, PageControl18, PageControl19})
        qam4->addWidget(pc);
    for (std::size_t i = 0; i < ListView15_22.size(); ++i) {
        ListView15_22[i] = new plat::TListView;
        ListView15_22[i]->setObjectName(QStringLiteral("ListView%1").arg(15 + i));
        qam4->addWidget(ListView15_22[i]);
    }
    qam4->addStretch(1);
}
