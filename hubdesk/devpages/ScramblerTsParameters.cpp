// "Read Setting" of the scrambling multiplexer (transport stream parameters,
// version, TS-over-IP settings, CA tabs), and which stream of a channel owns
// an output PID: the output PID allocation asks before it hands a listed PID
// to another stream.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include <QColor>
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Controls.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/MaskEdit.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"

#include <QScopeGuard>

#include <algorithm>

namespace pr = programrecords;

void ScramblerMuxPage::ReadScramblerTsParameters(QString& text) {
    MarkStep(Edit5, QStringLiteral("TS ok1"));
    if (const auto data = Exchange(frames::ScramblerTsParametersRequest(), frames::kTsParametersBytes, true))
        text = frames::TsParametersText(*data);
}

void ScramblerMuxPage::ReadScramblerNetConfig(QString& text) {
    const QString shown = frm.parts.mux().ScramblerNet.streamMac->Text();
    const QChar separator = shown.size() > 2 ? shown[2] : QLatin1Char('-');
    if (const auto block = Exchange(frames::ScramblerNetConfigRequest(), frames::kNetConfigBytes, true))
        text = frames::NetConfigText(*block, separator);
}

void ScramblerMuxPage::ReadScramblerNetwork() {
    QString text;
    ReadScramblerNetConfig(text);
    if (text.isEmpty())
        return; // nothing came: the boxes keep what they show
    MuxPrograms::NetworkBoxes& boxes = frm.parts.mux().ScramblerNet;
    auto f = [&](int n) { return SettingsStore::GetField(text, QLatin1Char(';'), n); };
    boxes.ip->SetIPString(f(1));
    boxes.mask->SetIPString(f(2));
    boxes.gateway->SetIPString(f(3));
    boxes.streamMac->SetText(f(4));
    boxes.destination->SetIPString(f(5));
    boxes.port->SetText(f(6));
    boxes.targetMac->SetText(f(7));
    frm.state.MacAddressText1 = f(4);
    frm.state.MacAddressText2 = f(7);
    frm.parts.mux().scs8->SetChecked(f(8) == QLatin1String("0"));
}

void ScramblerMuxPage::ShowCaLamps(int n) {
    const int state = int(ReadScramblerRate(n)) & 7;
    frm.frame.ecm[std::size_t(n - 1)]->SetBrushColor(PageFrame::LampColour(ScramblerConsole::StatusLampColour(state, 1)));
    frm.frame.emm[std::size_t(n - 1)]->SetBrushColor(PageFrame::LampColour(ScramblerConsole::StatusLampColour(state, 2)));
}

void ScramblerMuxPage::ReadScramblerSetting(const QString& name) {
    MuxPrograms& mux = frm.parts.mux();
    CaTabLoaded.fill(0);
    frm.tree.ReadingDeviceIndex = frm.tree.FindDeviceNode(name);
    // Only a running read keeps the selection on its device.
    const auto ended = qScopeGuard([this] { frm.tree.ReadingDeviceIndex = 0; });
    mux.tdttime->SetText(frm.store.OpenSettings().ReadString(QStringLiteral("System"), QStringLiteral("tdttime"),
                                                       QStringLiteral("0")));
    ShowCaLamps(1);
    QString ts;
    ReadScramblerTsParameters(ts);
    auto field = [&](int n) { return SettingsStore::GetField(ts, QLatin1Char(';'), n); };
    CAP1->SetText(field(1));
    CAP2->SetText(field(2));
    CAP4->SetText(field(3));
    QString period;
    ReadScramblerCryptoPeriod(period);
    CAP3->SetText(period);
    CAP5->SetChecked(field(4).toInt() > 0);
    CAP6->SetChecked(field(5).toInt() > 0);
    frm.tree.HardwareVersionText = field(6) == QLatin1String("0") ? QStringLiteral("200") : field(6);
    const bool overIp = frm.tree.HardwareVersionText.toInt() >= 230;
    if (overIp)
        ReadScramblerNetwork();
    mux.PageControl7->setTabVisible(6, overIp);
    FillCaTab(1);
    if (AllCaRead == 1) {
        for (int n = 2; n <= 4; ++n)
            FillCaTab(n);
        LastCaEnableMask = GetCaEnableMask();
    }
    AllCaRead = 1;
}

