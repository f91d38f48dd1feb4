// After a successful input search the device's earlier output no longer
// fits its inputs: its output keys are emptied and the device gets an image
// of empty control tables, so its output is empty too.
#include "hubdesk/singlemux/ConfigImage.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include <cstdint>
#include "hubdesk/singlemux/SingleMux.h"

#include <QRegularExpression>

void SingleMux::ResetSingleMuxOutputImage() {
    const QString name = frm.tree.SelectedNodeText();
    if (frm.udp.ConnectUdpDevice(name) != 0) {
        frm.udp.CloseUdpSocket();
        return;
    }
    TMyIniFile& ini = frm.store.OpenSettings();
    QString maxTs = ini.ReadString(name, QStringLiteral("max_ts"), QString());
    if (maxTs.isEmpty())
        maxTs = QStringLiteral("38");
    // It becomes the table's 16-bit extension: anything else would send the
    // device a number it never had.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,5}$"));
    if (!decimal.match(maxTs).hasMatch() || maxTs.toUInt() > 0xFFFF) {
        frm.udp.CloseUdpSocket();
        frm.text.Say(QStringLiteral("Invalid value for max_ts: \"%1\". Nothing was sent.").arg(maxTs),
                QStringLiteral("max_ts 的值无效：\"%1\"，未发送。").arg(maxTs));
        return;
    }
    ini.WriteString(name, QStringLiteral("o_pid"), QString(8, QLatin1Char('\\')));
    ini.WriteString(name, QStringLiteral("o_i_td"), QString());
    ini.WriteString(name, QStringLiteral("o_i_pg"), QString());

    const QByteArray image = singlemux::EmptyOutputImage(uint16_t(maxTs.toUInt()));
    const int result = UploadImage(image, int(image.size()));
    frm.udp.CloseUdpSocket();
    // Only a chunk that could not leave this computer makes it fail.
    if (result != 0)
        frm.text.Say(QStringLiteral("The image could not be sent: the output was not reset."),
                QStringLiteral("图像未能发出，输出未能清空。"));
}
