// "Send Setting" of the scrambling multiplexer: the "Parameter" and CA tabs
// checked whole, the CA ids of the associations renewed, then the TS-over-IP
// settings, crypto period, transport stream parameters and CA settings, and
// the multiplexing configuration last. Its failures are alarm rows; a
// command the device does not acknowledge says "Error!", the run goes on
// and its "Finish" names the command.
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
#include <QRegularExpression>

namespace {

constexpr int kTsOverIpVersion = 230;

bool IsCaPortText(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    return digits.match(text).hasMatch() && text.toInt() <= 65535;
}

bool IsEightHexDigits(const QString& text) {
    static const QRegularExpression hex8(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return hex8.match(text).hasMatch();
}

} // namespace

bool ScramblerMuxPage::IsCaTabSent(int n) const {
    return CaTabs[std::size_t(n)].ecmgIp->IPString() != QLatin1String("0.0.0.0");
}

QString ScramblerMuxPage::CaSettingsTextOf(int n) const {
    const CaTab& t = CaTabs[std::size_t(n)];
    QString text;
    auto add = [&text](const QString& v) { text += v + QLatin1Char(';'); };
    add(t.stat->ItemIndex() == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    add(t.ecmgIp->IPString() + QLatin1Char('.'));
    add(t.ecmgPort->Text());
    add(t.channelId->Text());
    add(t.superCasId->Text());
    add(t.emmMode->ItemIndex() == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    add(t.emmgTcpPort->Text());
    add(t.emmgUdpPort->Text());
    add(HexTo4Digits(t.emmPid->Text()));
    add(t.emmDescriptor->Text());
    return text;
}

QString ScramblerMuxPage::TsParameterText() const {
    QString text;
    for (const QString& v : {CAP1->Text(), CAP2->Text(), CAP4->Text()})
        text += v + QLatin1Char(';');
    text += CAP5->Checked() ? QStringLiteral("1;") : QStringLiteral("0;");
    text += CAP6->Checked() ? QStringLiteral("1;") : QStringLiteral("0;");
    return text;
}

bool ScramblerMuxPage::CheckScramblerSend() {
    for (int n = 0; n < 4; ++n) {
        const CaTab& t = CaTabs[std::size_t(n)];
        if (t.stat->ItemIndex() == 0 && IsPidOutOfRange(t.emmPid->Text())) {
            frm.text.Say(QStringLiteral("EMM PID scope(from 0x0020 to 0x1FFE)"),
                    QStringLiteral("EMM PID 取值范围：0x0020至0x1FFE！"));
            return false;
        }
    }
    // A text that is no number ends the send on its exception path.
    if (IsOutOfRange(CAP4->Text(), QStringLiteral("1"), QStringLiteral("100000"))) {
        frm.text.Say(QStringLiteral("Output Bit Rate scope(from 1 to 100000)"), QStringLiteral("输出码率取值范围：1至100000！"));
        return false;
    }
    // A CA that goes out must carry what its frame and the association ids
    // can hold: a bad id would rewrite every association's id.
    for (int n = 0; n < 4; ++n) {
        if (!IsCaTabSent(n))
            continue;
        const CaTab& t = CaTabs[std::size_t(n)];
        const QString tab = QStringLiteral("CA%1").arg(n + 1);
        if (!IsEightHexDigits(t.superCasId->Text())) {
            frm.text.Say(tab + QStringLiteral(": \"SuperCASID(HEX)\" must be 8 hexadecimal digits. Nothing was sent."),
                    tab + QStringLiteral("：\"SuperCASID(HEX)\" 必须是8位16进制数，未发送。"));
            return false;
        }
        const std::pair<const char*, plat::TEdit*> numbers[] = {{"ECMG Port", t.ecmgPort},
                                                                {"ECM_ChannelID", t.channelId},
                                                                {"EMMG TCP Port", t.emmgTcpPort},
                                                                {"EMMG UDP Port", t.emmgUdpPort}};
        for (const auto& [caption, edit] : numbers) {
            if (IsCaPortText(edit->Text()))
                continue;
            const QString field = QLatin1Char('"') + QString::fromLatin1(caption) + QLatin1Char('"');
            frm.text.Say(tab + QStringLiteral(": ") + field + QStringLiteral(" must be a number from 0 to 65535. Nothing was sent."),
                    tab + QStringLiteral("：") + field + QStringLiteral(" 必须是0至65535的数字，未发送。"));
            return false;
        }
    }
    // Every frame of the run built once before the first goes out: a value
    // a frame cannot carry is named and nothing is sent.
    if (!Built([&] { return frames::ScramblerCryptoPeriodFrame(CAP3->Text()); }))
        return false;
    if (!Built([&] { return frames::ScramblerTsParametersFrame(TsParameterText(), Clock(), frm.parts.mux().tdttime->Text()); }))
        return false;
    for (int n = 0; n < 4; ++n)
        if (IsCaTabSent(n) && !Built([&] { return frames::ScramblerCaSettingsFrame(n, CaSettingsTextOf(n)); }))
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
    const int rowsBefore = frm.alarms.ListView1->Items.Count();
    QString ip;
    try {
        ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
        if (mux.tdttime->Text().isEmpty())
            mux.tdttime->SetText(QStringLiteral("0"));
        if (!CheckScramblerSend())
            return;
        // No version read yet: an older device, without TS over IP.
        const QString version = frm.tree.HardwareVersionText.trimmed();
        if ((version.isEmpty() ? 0 : DecimalOrThrow(version)) >= kTsOverIpVersion)
            SendScramblerNetSettings(); // its reply is not examined
        frm.store.OpenSettings().WriteString(QStringLiteral("System"), QStringLiteral("tdttime"), mux.tdttime->Text());
        RenewCaIds();
        // A lost link raises at the next frame.
        Unanswered.Clear();
        if (SendScramblerCryptoPeriod(CAP3->Text()) != 0)
            Unanswered.Note(QStringLiteral("crypto period"));
        if (SendScramblerTsParameters(TsParameterText()) != 0)
            Unanswered.Note(QStringLiteral("TS parameters"));
        for (int n = 0; n < 4; ++n)
            if (IsCaTabSent(n) && SendScramblerCaSettings(n, CaSettingsTextOf(n)) != 0)
                Unanswered.Note(QStringLiteral("CA%1").arg(n + 1));
        SendScramblerSettings();
    } catch (const std::exception&) {
        // One row for the run: a read that failed on the way left its own.
        while (frm.alarms.ListView1->Items.Count() > rowsBefore)
            frm.alarms.ListView1->Items.Item(frm.alarms.ListView1->Items.Count() - 1)->Delete();
        frm.alarms.AddAlarmRow(name, ip, frm.text.Chinese() ? QStringLiteral("发送错误!") : QStringLiteral("send error!"));
        mux.ProgressBar12->setValue(0);
        mux.ProgressBar13->setValue(0);
    }
}
