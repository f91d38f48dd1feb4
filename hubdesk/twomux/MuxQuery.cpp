// Register reads of the two-output multiplexer over the device link.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/Hubdesk.h"

namespace {
const QByteArray kGreeting("\x01\x06\x00\x00", 4);
} // namespace

void TwoOutputMux::MuxQuery(const QString& code, int, QString& text) {
    // The identity register; the page's program and PID registers join here.
    if (code != QLatin1String("80"))
        return;
    frm.IdTCPClient.write(QByteArray::fromHex("0102000403800000"));
    if (frm.IdTCPClient.read(4) != kGreeting)
        return;
    const QByteArray head = frm.IdTCPClient.read(8);
    const std::size_t length = (uint8_t(head[6]) << 8) | uint8_t(head[7]);
    const QByteArray data = frm.IdTCPClient.read(length);
    if (data.size() < 2)
        return;
    text = QString::number(uint8_t(data[0])) + QString::asprintf("%02X", uint8_t(data[1]));
}
