// "Send Setting" of the scrambling multiplexer: the TS-over-IP settings, the
// "Parameter" and CA tabs checked, the CA ids of the associations renewed,
// then crypto period, transport stream parameters and CA settings, and the
// multiplexing configuration last. Its failures are one alarm row; a
// command the device does not acknowledge says "Error!" and the run goes
// on to "Finish".
#include "common/IPEdit.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <cstdint>
#include <QAction>
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Controls.h"

#include <QProgressBar>

namespace {

constexpr int kTsOverIpVersion = 230;

} // namespace

bool ScramblerMuxPage::IsCaTabSent(int n) const {
    return CaTabs[std::size_t(n)].ecmgIp->IPString() != QLatin1String("0.0.0.0");
}

QString ScramblerMuxPage::CaSettingsTextOf(int n) const {
    const CaTab& t = CaTabs[std::size_t(n)];
    QString text;
    auto add = [&text](const QString& v) { text += v + QLatin1Char(';'); };
    const auto sent = [&](int field, qint64 shown) { return Values.Sent(CaField(n, field), [shown] { return shown; }); };
    add(QString::number(sent(1, t.stat->ItemIndex() == 0 ? 1 : 0)));
    add(t.ecmgIp->IPString() + QLatin1Char('.'));
    add(t.ecmgPort->Text());
    add(t.channelId->Text());
    add(t.superCasId->Text());
    add(QString::number(sent(6, t.emmMode->ItemIndex() == 0 ? 0 : 1)));
    add(t.emmgTcpPort->Text());
    add(t.emmgUdpPort->Text());
    const std::optional<qint64> pid = Values.Untouched(CaField(n, 9));
    add(pid ? HexTo4Digits(QString::number(*pid, 16)) : HexTo4Digits(t.emmPid->Text()));
    add(t.emmDescriptor->Text());
    return text;
}

QString ScramblerMuxPage::TsParameterText() const {
    QString text;
    auto add = [&](TsField f, const QString& typed, int hexDigits) {
        const std::optional<qint64> device = Values.Untouched(f);
        if (!device)
            text += typed;
        else
            text += hexDigits ? HexTo4Digits(QString::number(*device, 16)) : QString::number(*device);
        text += QLatin1Char(';');
    };
    add(kTsId, CAP1->Text(), 4);
    add(kNetworkId, CAP2->Text(), 4);
    add(kRate, CAP4->Text(), 0);
    add(kTdt, CAP5->Checked() ? QStringLiteral("1") : QStringLiteral("0"), 0);
    add(kTot, CAP6->Checked() ? QStringLiteral("1") : QStringLiteral("0"), 0);
    return text;
}

QString ScramblerMuxPage::CryptoPeriodText() const {
    const std::optional<qint64> device = Values.Untouched(kCryptoPeriod);
    return device ? QString::number(*device) : CAP3->Text();
}

bool ScramblerMuxPage::CheckScramblerSend() {
    for (int n = 0; n < 4; ++n) {
        const CaTab& t = CaTabs[std::size_t(n)];
        // The device's own EMM PID is never refused.
        if (t.stat->ItemIndex() == 0 && Values.Typed(CaField(n, 9)) && IsPidOutOfRange(t.emmPid->Text())) {
            frm.text.Say(QStringLiteral("EMM PID scope(from 0x0020 to 0x1FFE)"),
                         QStringLiteral("EMM PID 取值范围：0x0020至0x1FFE！"));
            return false;
        }
    }
    // A text that is no number ends the send on its exception path; the
    // device's own rate is never refused.
    if (Values.Typed(kRate) && IsOutOfRange(CAP4->Text(), QStringLiteral("1"), QStringLiteral("100000"))) {
        frm.text.Say(QStringLiteral("Output Bit Rate scope(from 1 to 100000)"),
                     QStringLiteral("输出码率取值范围：1至100000！"));
        return false;
    }
    // A value too large for its frame is refused before the first of these
    // frames goes out rather than cut to its low bits (the TS-over-IP
    // settings may have gone out already).
    const BadValueText said = LeftOut(QStringLiteral("Nothing from the crypto period on was sent."),
                                      QStringLiteral("密钥周期及其后的设置均未发送。"));
    if (!FitsFrame([&] { return frames::ScramblerCryptoPeriodFrame(CryptoPeriodText()); }, said))
        return false;
    if (!FitsFrame(
            [&] { return frames::ScramblerTsParametersFrame(TsParameterText(), Clock(), frm.parts.mux().tdttime->Text()); },
            said))
        return false;
    for (int n = 0; n < 4; ++n)
        if (IsCaTabSent(n) && !FitsFrame([&] { return frames::ScramblerCaSettingsFrame(n, CaSettingsTextOf(n)); }, said))
            return false;
    return true;
}

void ScramblerMuxPage::RenewCaIds() {
    for (int n = 0; n < 4; ++n) {
        const QString id = CaTabs[std::size_t(n)].superCasId->Text().left(4);
        const int64_t value = SettingsStore::HexToInt(id);
        // An id that is no hex number renews nothing (a CA not sent may hold one).
        if (value < 0)
            continue;
        QString& kept = CaTabId[std::size_t(n)];
        if (value != SettingsStore::HexToInt(kept))
            frm.parts.scrConsole().ReplaceCaEntryId(n + 1, kept, id);
        kept = id;
    }
}

void ScramblerMuxPage::SendScramblerMux(const QString& name) {
    MuxPrograms& mux = frm.parts.mux();
    frm.frame.SendButton->setEnabled(false);
    if (frm.link.ConnectTcpDevice(name) != 0)
        return; // the connection's alarm row says so
    QString ip;
    try {
        ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
        if (mux.tdttime->Text().isEmpty())
            mux.tdttime->SetText(QStringLiteral("0"));
        // Read Setting leaves the version; an empty one ends the send on its
        // exception path.
        if (DecimalOrThrow(frm.tree.HardwareVersionText) >= kTsOverIpVersion)
            SendScramblerNetSettings(); // its reply is not examined
        if (!CheckScramblerSend())
            return;
        frm.store.OpenSettings().WriteString(QStringLiteral("System"), QStringLiteral("tdttime"), mux.tdttime->Text());
        RenewCaIds();
        // A command left unanswered has said "Error!"; the run goes on. A lost
        // link raises at the next frame.
        Unanswered.Clear();
        if (SendScramblerCryptoPeriod(CryptoPeriodText()) != 0)
            Unanswered.Note(QStringLiteral("crypto period"));
        if (SendScramblerTsParameters(TsParameterText()) != 0)
            Unanswered.Note(QStringLiteral("TS parameters"));
        for (int n = 0; n < 4; ++n)
            if (IsCaTabSent(n) && SendScramblerCaSettings(n, CaSettingsTextOf(n)) != 0)
                Unanswered.Note(QStringLiteral("CA%1").arg(n + 1));
        SendScramblerSettings();
    } catch (const std::exception&) {
        frm.alarms.AddAlarmRow(name, ip, frm.text.Chinese() ? QStringLiteral("发送错误!") : QStringLiteral("send error!"));
        mux.ProgressBar12->setValue(0);
        mux.ProgressBar13->setValue(0);
    }
}
