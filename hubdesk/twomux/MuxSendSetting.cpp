// The configuration sends of the two-output multiplexer ("Send Setting"
// and the page's "Send"): register by register, each write followed by the
// wait for its completion.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <QAction>

#include <QDebug>

#include <exception>

namespace {

using MuxRow = TwoOutputMux::MuxRow;

// Both outputs' program names and providers; the bar steps before each
// completion wait.
QList<MuxRow> outputNameRows() {
    return {{QStringLiteral("30"), 1, true},
            {QStringLiteral("30"), 2, true},
            {QStringLiteral("31"), 1, true},
            {QStringLiteral("31"), 2, true}};
}

// Input k's (0..7) selection into the outputs, then its two PID map tables.
void appendInputRows(QList<MuxRow>& rows, int k, bool extraStepAfter26) {
    for (int reg : {0x10 + k, 0x18 + k, 0x20 + k})
        rows.append({QString::number(reg, 16).toUpper(), 0, false, extraStepAfter26 && reg == 0x26});
}

} // namespace

bool TwoOutputMux::SendMuxRows(const QList<MuxRow>& rows, bool carryOn) {
    const auto step = [this] { StepBar(Bar2); };
    try {
        for (const MuxRow& row : rows) {
            const QString label = row.number ? row.code + QLatin1Char('/') + QString::number(row.number) : row.code;
            // A register whose value does not fit goes unanswered; a lost
            // link or a stored key that is no number ends the rows here.
            const bool written = MuxCommand(row.code, row.number);
            if (!written && (LastMuxError.isEmpty() || LastMuxNoNumber))
                return false;
            if (!written)
                qWarning().noquote() << "register" << label << "not sent:" << LastMuxError;
            if (written && row.stepBeforeAck)
                step();
            const Completion completion = written ? WaitCompletion(MuxAckTryLimit, 1, {}) : Completion::RoundsOut;
            if (completion == Completion::Lost || (completion == Completion::RoundsOut && !carryOn))
                return false;
            if (completion == Completion::RoundsOut) {
                // Send Setting writes the next register all the same; the
                // registers left unanswered go to the log.
                Unanswered.Note(label);
                frm.frame.SendButton->setEnabled(true);
                ShowPlain(QStringLiteral("Sending Setting failed!"));
                Bar2->SetPosition(0);
                continue;
            }
            if (!row.stepBeforeAck)
                step();
            if (row.extraStep)
                step();
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TwoOutputMux::SendFailed(const QString& text) {
    if (!LastMuxError.isEmpty())
        qWarning().noquote() << text << LastMuxError;
    ShowPlain(text);
    Bar2->SetPosition(0);
}

void TwoOutputMux::TellPidRecordsLeftOut() {
    if (PidRecordsLeftOut.empty())
        return;
    QStringList english, chinese;
    for (const auto& [channel, pids] : PidRecordsLeftOut) {
        english << QStringLiteral("CH%1: %2").arg(channel).arg(pids.join(QStringLiteral(", ")));
        chinese << QStringLiteral("通道%1：%2").arg(channel).arg(pids.join(QStringLiteral(", ")));
    }
    PidRecordsLeftOut.clear();
    frm.text.Say(QStringLiteral("A PID map holds 256 records; the records of these input PIDs were left out:\n") +
                     english.join(QLatin1Char('\n')),
                 QStringLiteral("PID映射最多256条记录，以下输入PID的记录未发送：\n") + chinese.join(QLatin1Char('\n')));
}

int TwoOutputMux::SelectedInput() const {
    plat::TTreeNode* node = TreeView2->Selected();
    if (!node || node->Level() == 0)
        return -1;
    // A program node or one of its details names the input it lies under.
    while (node->Level() > 1 && node->Parent())
        node = node->Parent();
    const int input = node->Index();
    return input >= 0 && input < 8 ? input : -1;
}

bool TwoOutputMux::SendTwoOutputMux(const QString& name) {
    if (frm.link.ConnectTcpDevice(name) != 0)
        return false;
    // Send Setting puts the buttons back however this ends.
    frm.frame.SendButton->setEnabled(false);
    frm.frame.PopSend->setEnabled(false);

    QList<MuxRow> rows = outputNameRows();
    const int input = SelectedInput();
    for (int k = 0; k < 8; ++k)
        if (input < 0 || input == k)
            appendInputRows(rows, k, false);

    Unanswered.Clear();
    PidRecordsLeftOut.clear();
    const bool sent = SendMuxRows(rows, true);
    Unanswered.Log(name);
    TellPidRecordsLeftOut();
    if (!sent) {
        SendFailed(QStringLiteral("Sending Setting failed!"));
        return true;
    }
    StepBar(Bar2);
    Bar2->SetPosition(0);
    return true;
}

void TwoOutputMux::Button34Click() {
    RunPageExchange({Button34}, [this] {
        if (frm.tree.TreeView1->Items.Count() == 0)
            return;
        plat::TTreeNode* node = frm.tree.TreeView1->Selected();
        if (!node || node->Level() != 2) {
            ShowPlain(QStringLiteral("Please choose equipment!"));
            return;
        }
        // The send is for the shown page's device, taken once here.
        node = frm.tree.PageDeviceNode();
        if (!node)
            return;
        if (frm.link.ConnectTcpDevice(node->Text()) != 0)
            return;
        frm.store.OpenSettings();
        if (node->HasChildren() || frm.tree.DeviceTypeCode != DeviceKind::TwoOutputMux)
            return;
        // Both outputs' names, each input's selection and PID tables, both
        // outputs' program numbers; one more step of the bar after "26".
        QList<MuxRow> rows = outputNameRows();
        for (int k = 0; k < 8; ++k)
            appendInputRows(rows, k, true);
        rows.append({QStringLiteral("70"), 0, true});
        rows.append({QStringLiteral("71"), 0, true});
        PidRecordsLeftOut.clear();
        const bool sent = SendMuxRows(rows, false);
        TellPidRecordsLeftOut();
        if (!sent) {
            // As a failed send always has: "Send Setting" usable again.
            frm.frame.SendButton->setEnabled(true);
            SendFailed(QStringLiteral("Sending setting failed!"));
            return;
        }
        Bar2->SetPosition(0);
    }, [this] { Button34Click(); }, QStringLiteral("Button34Click"));
}
