// "Read Setting" of the scrambling multiplexer (transport stream parameters,
// version, TS-over-IP settings, CA tabs), and which stream of a channel owns
// an output PID: the output PID allocation asks before it hands a listed PID
// to another stream.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include <QColor>
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Controls.h"
#include "hubdesk/devpages/DeviceFrames.h"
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
    const QByteArray request = frames::ScramblerTsParametersRequest();
    frm.link.IdTCPClient.write(request);
    const QByteArray header = frm.link.IdTCPClient.read(4);
    MarkStep(Edit5, QStringLiteral("TS ok1"));
    if (header != QByteArrayLiteral("\x01\x06\x00\x00"))
        return;
    // Data that never come whole leave the text as it was; the reader has
    // said so in its alarm row, and the read goes on with the empty fields.
    DeviceLink::DeviceBlock block;
    if (frm.link.ReadDeviceReplyLong(int(request.size()), frames::kTsParametersBytes, block))
        text = frames::TsParametersText(QByteArray(reinterpret_cast<const char*>(block.data()), frames::kTsParametersBytes));
}

void ScramblerMuxPage::ReadScramblerNetConfig(QString& text) {
    const QString shown = frm.parts.mux().ScramblerNet.streamMac->Text();
    const QChar separator = shown.size() > 2 ? shown[2] : QLatin1Char('-');
    if (const auto block =
            RefusableExchange(frames::ScramblerNetConfigRequest(), frames::kNetConfigBytes, DataRead::Plain))
        text = frames::NetConfigText(*block, separator);
}

void ScramblerMuxPage::ReadScramblerNetwork() {
    QString text;
    ReadScramblerNetConfig(text);
    // A refused read leaves the text empty: the boxes are filled from its
    // empty fields, and the flag, no number, ends the read.
    MuxPrograms& mux = frm.parts.mux();
    mux.FillNetworkBoxes(mux.ScramblerNet, text);
    mux.scs8->SetChecked(DecimalOrThrow(SettingsStore::GetField(text, QLatin1Char(';'), 8)) == 0);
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
    QString period;
    {
        const DeviceValues::Filling fill(Values);
        CAP1->SetText(field(1));
        CAP2->SetText(field(2));
        CAP4->SetText(field(3));
        ReadScramblerCryptoPeriod(period);
        CAP3->SetText(period);
        // What came whole is held as the device sent it: a rate or period
        // longer than its edit, a flag other than 0 and 1.
        if (!ts.isEmpty()) {
            Values.Take(kTsId, SettingsStore::HexToInt(field(1)));
            Values.Take(kNetworkId, SettingsStore::HexToInt(field(2)));
            for (const TsField f : {kRate, kTdt, kTot})
                Values.Take(f, field(int(f)).toLongLong());
        }
        if (!period.isEmpty())
            Values.Take(kCryptoPeriod, period.toLongLong());
        // After a refused read the fields are empty: the flags, no numbers,
        // end the read here.
        CAP5->SetChecked(DecimalOrThrow(field(4)) > 0);
        CAP6->SetChecked(DecimalOrThrow(field(5)) > 0);
    }
    frm.tree.HardwareVersionText = field(6) == QLatin1String("0") ? QStringLiteral("200") : field(6);
    const bool overIp = DecimalOrThrow(frm.tree.HardwareVersionText) >= 230;
    if (overIp)
        ReadScramblerNetwork();
    mux.PageControl7->setTabVisible(6, overIp);
    // The tabs are filled, not stored: a refused CA shows its empty fields.
    FillCaTab(1, Refusal::GivesNothing);
    if (AllCaRead == 1) {
        for (int n = 2; n <= 4; ++n)
            FillCaTab(n, Refusal::GivesNothing);
        LastCaEnableMask = GetCaEnableMask();
    }
    AllCaRead = 1;
}

