// What the multiplexer pages share on the link: a reply polled until it
// has arrived whole, with the event loop turning between tries; and the
// PID map pairs a device frame has no room for.
#include "hubdesk/devpages/MuxLinkPage.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/TcpClient.h"
#include <functional>

#include <QProgressBar>

namespace {

constexpr int kPollPauseMs = 200;

} // namespace

QStringList MuxLinkPage::PidPairsBeyond(const QString& items, int pairs, const QString& prefix) {
    QStringList out;
    const QStringList list = frames::EndedItems(items, QLatin1Char(','));
    for (qsizetype i = pairs; i < list.size(); ++i)
        out << prefix + list[i].left(4) + QStringLiteral("->") + list[i].mid(4);
    return out;
}

void MuxLinkPage::SayPidPairsLeftOut(int pairs, const QStringList& leftOut) {
    if (leftOut.isEmpty())
        return;
    frm.text.Say(QStringLiteral("The device takes %1 PID pairs; left out: %2").arg(pairs).arg(leftOut.join(QStringLiteral(", "))),
                 QStringLiteral("设备最多接受%1对PID，未发送：%2").arg(pairs).arg(leftOut.join(QStringLiteral("、"))));
}

void MuxLinkPage::StepBar(QProgressBar* bar) {
    bar->setValue(bar->value() >= bar->maximum() ? bar->minimum() : bar->value() + 1);
}

std::optional<QByteArray> MuxLinkPage::PollReply(int count, const std::function<void(int)>& beforeRead,
                                                 const std::function<void()>& onMiss, bool& lost) {
    plat::TcpClient& link = frm.link.IdTCPClient;
    const int saved = link.readTimeout();
    // Each try takes only what has arrived; a partial reply stays buffered
    // for the next one.
    link.setReadTimeout(1);
    std::optional<QByteArray> reply;
    lost = false;
    const int limit = frm.link.ScaledTries(frm.link.PollReplyTries);
    for (int tries = 1; tries <= limit && !reply && !lost; ++tries) {
        frm.link.WaitMs(kPollPauseMs);
        if (beforeRead)
            beforeRead(tries);
        try {
            reply = link.read(count);
        } catch (const plat::SocketError& e) {
            using K = plat::SocketError::Kind;
            lost = e.kind() == K::Closed || e.kind() == K::NotConnected || e.kind() == K::Disconnected;
            if (!lost && onMiss)
                onMiss();
        }
    }
    link.setReadTimeout(saved);
    return reply;
}
