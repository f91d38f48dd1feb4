// After a successful input search the device's earlier output no longer
// fits its inputs: its output keys are emptied and the device gets an image
// of empty control tables, so its output is empty too.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/singlemux/ConfigImage.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include <cstdint>
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/nit/NitValues.h"

#include <QRegularExpression>

void SingleMux::ResetSingleMuxOutputImage() {
    const QString name = frm.link.DeviceSection();
    if (frm.udp.ConnectUdpDevice(name) != 0) {
        frm.udp.CloseUdpSocket();
        return;
    }
    TMyIniFile& ini = frm.store.OpenSettings();
    QString maxTs = ini.ReadString(name, QStringLiteral("max_ts"), QString());
    ini.WriteString(name, QStringLiteral("o_pid"), QString(8, QLatin1Char('\\')));
    ini.WriteString(name, QStringLiteral("o_i_td"), QString());
    ini.WriteString(name, QStringLiteral("o_i_pg"), QString());
    if (maxTs.isEmpty())
        maxTs = QStringLiteral("38");
    // A text that is no number ends the reset here, the keys already
    // emptied and nothing sent, and with it the command that called it:
    // no "Finish" follows.
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+$"));
    bool isInt = false;
    const int value = maxTs.toInt(&isInt, 10);
    if (!number.match(maxTs).hasMatch() || !isInt) {
        frm.udp.CloseUdpSocket();
        throw nitvalues::EConvertError(maxTs);
    }
    // It becomes the table's 16-bit extension: a number that does not fit
    // would send the device one it never had.
    if (value < 0 || value > 0xFFFF) {
        frm.udp.CloseUdpSocket();
        frm.text.Say(QStringLiteral("Invalid value for max_ts: \"%1\". Nothing was sent.").arg(maxTs),
                QStringLiteral("max_ts 的值无效：\"%1\"，未发送。").arg(maxTs));
        return;
    }

    const QByteArray image = singlemux::EmptyOutputImage(uint16_t(value));
    const int result = UploadImage(image, int(image.size()));
    frm.udp.CloseUdpSocket();
    // Only a chunk that could not leave this computer makes it fail.
    if (result != 0)
        frm.text.Say(QStringLiteral("The image could not be sent: the output was not reset."),
                QStringLiteral("图像未能发出，输出未能清空。"));
}
