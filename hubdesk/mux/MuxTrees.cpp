// Program trees of the scrambling multiplexer and low-rate encoder pages.
// The pages fill them from the device's keys once they are built; until
// then the device selection finds nothing to rebuild.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/Hubdesk.h"

#include <QBoxLayout>

MuxPrograms::MuxPrograms(TFrmMain& f) : Subsystem(f) {
    QBoxLayout* page = frm.PageLayout(QStringLiteral("TabSheet36"));
    PageControl7 = Named(new plat::TPageControl, "PageControl7");
    PageControl8 = Named(new plat::TPageControl, "PageControl8");
    page->addWidget(PageControl7);
    page->addWidget(PageControl8);
    tdttime = Named(new plat::TEdit, "tdttime");
    tdttime->SetText(QStringLiteral("0"));
    acset = Named(new plat::TButton, "acset");
    ProgressBar12 = Named(new QProgressBar, "ProgressBar12");
    ProgressBar13 = Named(new QProgressBar, "ProgressBar13");
    for (QProgressBar* bar : {ProgressBar12, ProgressBar13})
        bar->setValue(0);
    for (QWidget* w : std::initializer_list<QWidget*>{tdttime, acset, ProgressBar12, ProgressBar13})
        page->addWidget(w);
    page->addStretch(1);
}

void MuxPrograms::BuildInputTreeScrambler(int) {}
void MuxPrograms::BuildPmtCatTreeScrambler() {}
void MuxPrograms::ClearEncoderMuxTrees() {}
void MuxPrograms::SetChannelNodeImages(int) {}
