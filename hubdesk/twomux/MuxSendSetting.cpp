// "Send Setting" of the two-output multiplexer: its output names and the
// PID tables of its inputs written register by register, each write
// acknowledged before the next.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/PageHost.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

#include <exception>

bool TwoOutputMux::SendMuxRows(const QList<MuxRow>& rows) {
    const auto step = [this] { Bar2->SetPosition(Bar2->Position() + 1); };
    for (const MuxRow& row : rows) {
        if (!MuxCommand(row.code, row.number))
            return false;
        if (row.stepBeforeAck)
            step();
        // A write the device did not complete: what follows it would be
        // written over a half-set device, so nothing more goes.
        if (WaitMuxAck() != 1)
            return false;
        if (!row.stepBeforeAck)
            step();
    }
    return true;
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
    if (frm.ConnectTcpDevice(name) != 0)
        return false;
    // Send Setting puts the buttons back however this ends.
    frm.SendButton->setEnabled(false);
    frm.PopSend->setEnabled(false);

    QList<MuxRow> rows{{QStringLiteral("30"), 1, true},
                       {QStringLiteral("30"), 2, true},
                       {QStringLiteral("31"), 1, true},
                       {QStringLiteral("31"), 2, true}};
    const int input = SelectedInput();
    for (int k = 0; k < 8; ++k)
        if (input < 0 || input == k)
            // The input's selection, then its two PID map tables.
            for (int group : {0x10, 0x18, 0x20})
                rows.append({QString::number(group + k, 16).toUpper(), 0, false});

    bool sent = false;
    try {
        sent = SendMuxRows(rows);
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent) {
        QString text = QStringLiteral("Sending Setting failed!");
        if (!LastMuxError.isEmpty())
            text += QLatin1Char('\n') + LastMuxError;
        plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm);
        Bar2->SetPosition(0);
        return true;
    }
    Bar2->SetPosition(Bar2->Position() + 1);
    Bar2->SetPosition(0);
    return true;
}
