// What the scrambling multiplexer page holds of a device outside its keys,
// emptied when another device is selected, and what it shows of the keys,
// built again from the new device's.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Controls.h"
#include "platform/VerticalGrid.h"

#include <QLabel>
#include <QProgressBar>

void ScramblerMuxPage::ResetForNewDevice() {
    Values.Forget();
    MuxPrograms& mux = frm.parts.mux();
    ScramblerConsole& console = frm.parts.scrConsole();
    // Read from the device only: empty until its reads fill them. A CA tab
    // at ECMG 0.0.0.0 is not sent.
    for (std::size_t n = 0; n < CaTabs.size(); ++n) {
        const CaTab& t = CaTabs[n];
        t.stat->SetItemIndex(1);
        t.ecmgIp->SetIPString(QStringLiteral("0.0.0.0"));
        for (plat::TEdit* e : {t.ecmgPort, t.channelId, t.superCasId, t.emmgTcpPort, t.emmgUdpPort, t.emmPid,
                               t.emmDescriptor})
            e->SetText(QString());
        t.emmMode->SetItemIndex(0);
        CaTabId[n].clear();
        frm.frame.ecm[n]->SetBrushColor(Qt::white);
        frm.frame.emm[n]->SetBrushColor(Qt::white);
    }
    CaTabLoaded.fill(0);
    LastCaEnableMask = 0;
    for (plat::TEdit* e : {CAP1, CAP2, CAP3, CAP4})
        e->SetText(QString());
    CAP5->SetChecked(false);
    CAP6->SetChecked(false);
    ChannelRateText.clear();
    scs_rate->clear();
    scs_out_rate->clear();
    mux.ResetNetworkBoxes(mux.ScramblerNet);
    mux.scs8->SetChecked(false);
    mux.ProgressBar12->setValue(0);
    mux.ProgressBar13->setValue(0);
    mux.cxVerticalGrid3->ClearRows();
    mux.cxVerticalGrid4->ClearRows();
    frm.state.AcListText.clear();
    console.ShowAcTable();
    frm.state.PidMapText.clear();
    // "Add TS" counts the new device's streams afresh.
    frm.state.NextTsId = 0;
    console.ClearPidGrid();
    // No association of the new device is known yet: every ECM PID free.
    console.FillEcmPidTables();

    // The trees and the program AC list from the device's keys.
    frm.state.OutputProgramNumberTable = QStringList(40, QStringLiteral("0"));
    mux.BuildInputTreeScrambler(1);
    mux.BuildInputTreeScrambler(2);
    mux.BuildPmtCatTreeScrambler();
    mux.CollectSelectionFlagsScrambler();
    NitEditors& nit = frm.parts.nit();
    nit.BuildInputNitTreeScrambler(1);
    nit.BuildInputNitTreeScrambler(2);
    nit.BuildNitTreeScrambler();
    console.FillProgramAcList();
    mux.SetChannelNodeImages(1);
    mux.SetChannelNodeImages(2);
    mux.PageControl7->SetActivePageIndex(0);
    mux.PageControl8->SetActivePageIndex(0);
}
