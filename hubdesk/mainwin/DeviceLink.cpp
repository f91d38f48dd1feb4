// The TCP link to the selected device and the cooperative wait that keeps the
// window serving input during every exchange.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/DialogForm.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {

const QByteArray kGreeting("\x01\x06\x00\x00", 4);
const QByteArray kCompletion("\x01\x08\x00\x00", 4);

// Lowers the link's read time-out for a loop of short tries and puts the
// old one back however the loop ends.
class ReadTimeoutScope {
public:
    ReadTimeoutScope(plat::TcpClient& client, int ms) : m_client(client), m_saved(client.readTimeout()) {
        client.setReadTimeout(ms);
    }
    ~ReadTimeoutScope() { m_client.setReadTimeout(m_saved); }
    ReadTimeoutScope(const ReadTimeoutScope&) = delete;
    ReadTimeoutScope& operator=(const ReadTimeoutScope&) = delete;

private:
    plat::TcpClient& m_client;
    int m_saved;
};

// No more bytes can come: waiting on would only keep the page busy.
bool linkGone(const plat::SocketError& e) {
    using K = plat::SocketError::Kind;
    return e.kind() == K::Closed || e.kind() == K::NotConnected || e.kind() == K::Disconnected;
}

} // namespace

bool ExchangeFlag::OwnedHere() const {
    return load() != 0 && m_ownerDepth >= 0 && m_ownerDepth == plat::servingDepth();
}

int ExchangeFlag::operator=(int value) {
    store(value);
    if (value == 0 && m_link)
        m_link->LinkFreed();
    return value;
}

BusyHold::BusyHold(std::atomic<int>& busy) : m_busy(busy) {
    int free = 0;
    m_held = m_owner = busy.compare_exchange_strong(free, 1);
}

BusyHold::BusyHold(ExchangeFlag& busy) : m_busy(busy), m_exchange(&busy) {
    const int depth = plat::servingDepth();
    int free = 0;
    if (busy.compare_exchange_strong(free, 1)) {
        m_held = m_owner = true;
        busy.m_ownerDepth = depth;
        if (busy.m_link)
            busy.m_link->TakeExchangeDevice();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        // Called by the handler that runs the exchange: part of it.
        m_held = busy.m_ownerDepth == depth;
    }
}

BusyHold::BusyHold(ExchangeFlag& busy, std::function<void()> turn, const QString& key) : BusyHold(busy) {
    if (!m_held && busy.m_link && turn)
        busy.m_link->WaitTurn(std::move(turn), key);
}

BusyHold::~BusyHold() {
    if (!m_owner)
        return;
    if (m_exchange) {
        m_exchange->m_ownerDepth = -1;
        if (m_exchange->m_link)
            m_exchange->m_link->DropExchangeDevice();
        QGuiApplication::restoreOverrideCursor();
        *m_exchange = 0;
        return;
    }
    m_busy.store(0);
}

ExchangeDevice DeviceLink::DeviceNamed(const QString& name) const {
    const int index = name.isEmpty() ? 0 : m_window.FindDeviceNode(name);
    const plat::TTreeNode* node = index != 0 ? m_window.TreeView1->Items.Item(index) : nullptr;
    if (!node)
        return {};
    return {name, name, m_window.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()),
            devkind::Of(node)};
}

void DeviceLink::TakeExchangeDevice() {
    const plat::TTreeNode* page = m_window.PageDeviceNode();
    m_held = DeviceNamed(page ? page->Text() : QString());
    m_heldSelection = m_window.SelectedNodeText();
    if (OnExchangeTaken)
        OnExchangeTaken(m_held);
}

void DeviceLink::DropExchangeDevice() {
    m_held = {};
    m_heldSelection.clear();
}

void DeviceLink::WorkOn(const QString& name) {
    if (!DeviceBusy.HeldByExchange())
        return;
    m_held = DeviceNamed(name);
    m_heldSelection = m_window.SelectedNodeText();
}

void DeviceLink::FollowOwnSelection() {
    if (m_held.valid())
        m_heldSelection = m_window.SelectedNodeText();
}

QString DeviceLink::DeviceSection() const {
    if (!m_held.valid()) {
        // A page's edit is for the device the page shows: a key moves the
        // selection, not the page, and a kind node or frequency point
        // selected leaves the page shown. An exchange that works on no
        // device (a click on a kind node) keeps the selected node's.
        const plat::TTreeNode* page = DeviceBusy.HeldByExchange() ? nullptr : m_window.ShownPageNode();
        if (!page)
            page = m_window.PageDeviceNode();
        return page ? page->Text() : m_window.SelectedNodeText();
    }
    CheckExchangeDevice("section");
    return m_held.section;
}

void DeviceLink::CheckExchangeDevice(const char* what, const QString& device) const {
    if (!OnStrayDevice || !m_held.valid() || !DeviceBusy.HeldByExchange())
        return;
    if (m_window.SelectedNodeText() != m_heldSelection)
        OnStrayDevice(QString::fromLatin1(what) + QStringLiteral(" with the selection on ") + m_window.SelectedNodeText(),
                      m_held.name);
    else if (!device.isEmpty() && device != m_held.name)
        OnStrayDevice(QString::fromLatin1(what), device);
}

DeviceLink::~DeviceLink() {
    // Commands still waiting go with the window, and so does their cursor.
    ShowTurnCursor(false);
}

void DeviceLink::WaitTurn(std::function<void()> turn, const QString& key, bool multiplexer) {
    Queue({key, m_window.SelectedNodeText(), std::move(turn), multiplexer});
}

void DeviceLink::DropTurnsOf(const QString& device) {
    std::erase_if(m_turns, [&](const Turn& t) { return !t.anySelection && t.device == device; });
    if (m_turns.empty())
        ShowTurnCursor(false);
}

void DeviceLink::WaitNodeTurn(std::function<void()> turn, const QString& key) {
    Turn t{key, QString(), std::move(turn)};
    t.anySelection = true;
    Queue(std::move(t));
}

void DeviceLink::WaitDialogTurn(TDialogForm* dialog, std::function<void()> turn, const QString& key) {
    Turn t{key, QString(), [d = QPointer<TDialogForm>(dialog), turn = std::move(turn)] {
               if (d && !d->Released())
                   turn();
           }};
    t.anySelection = true;
    Queue(std::move(t));
}

void DeviceLink::Queue(Turn turn) {
    if (Closing)
        return;
    if (!turn.key.isEmpty())
        std::erase_if(m_turns, [&](const Turn& t) { return t.key == turn.key; });
    m_turns.push_back(std::move(turn));
    ShowTurnCursor(true);
    if (DeviceBusy.load() == 0)
        LinkFreed();
}

void DeviceLink::LinkFreed() {
    if (m_turns.empty() || m_turnPosted.exchange(true))
        return;
    // From the event loop: the owner's handler ends first, and the thread
    // that may have freed the link never runs a command.
    QMetaObject::invokeMethod(&m_window, [this] { RunNextTurn(); }, Qt::QueuedConnection);
}

void DeviceLink::RunNextTurn() {
    m_turnPosted = false;
    if (Closing)
        m_turns.clear();
    // Taken again meanwhile: its owner's end brings the next try; the
    // time-table sender's release of the multiplexer brings it for a
    // command that waits for the multiplexer.
    bool senderHolds = false;
    while (!m_turns.empty() && DeviceBusy.load() == 0) {
        // A command meant for the device that was selected when it came.
        if (!m_turns.front().anySelection && m_turns.front().device != m_window.SelectedNodeText()) {
            m_turns.pop_front();
            continue;
        }
        senderHolds = m_turns.front().multiplexer && TwoMuxBusy.load() != 0;
        if (senderHolds)
            break;
        Turn turn = std::move(m_turns.front());
        m_turns.pop_front();
        if (m_turns.empty())
            ShowTurnCursor(false);
        m_window.Guarded(turn.run);
        break;
    }
    if (m_turns.empty())
        ShowTurnCursor(false);
    else if (DeviceBusy.load() == 0 && !senderHolds)
        LinkFreed();
}

void DeviceLink::ShowTurnCursor(bool on) {
    if (on == m_turnCursor)
        return;
    m_turnCursor = on;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void DeviceLink::StartDevicePoll(plat::TTimer* timer, std::function<void()> stopped) {
    std::erase_if(m_polls, [timer](const Poll& p) { return p.timer == timer; });
    m_polls.push_back({timer, m_window.SelectedNodeText(), std::move(stopped)});
    timer->SetEnabled(true);
}

void DeviceLink::StopPoll(std::size_t i) {
    Poll poll = std::move(m_polls[i]);
    m_polls.erase(m_polls.begin() + std::ptrdiff_t(i));
    poll.timer->SetEnabled(false);
    if (poll.stopped)
        poll.stopped();
}

QString DeviceLink::PolledDevice(plat::TTimer* timer) {
    for (std::size_t i = 0; i < m_polls.size(); ++i) {
        if (m_polls[i].timer != timer)
            continue;
        // A kind or frequency point selected leaves the page shown, and its
        // poll, as they are.
        const plat::TTreeNode* node = m_window.TreeView1->Selected();
        if (m_polls[i].device == m_window.SelectedNodeText() || !node || node->Level() != 2)
            return m_polls[i].device;
        StopPoll(i);
        return QString();
    }
    timer->SetEnabled(false); // started for no device
    return QString();
}

void DeviceLink::StopDevicePolls(plat::TTimer* kept) {
    for (std::size_t i = m_polls.size(); i > 0; i = std::min(i - 1, m_polls.size())) {
        if (m_polls[i - 1].timer == kept)
            m_polls[i - 1].device = m_window.SelectedNodeText();
        else
            StopPoll(i - 1);
    }
}

bool DeviceLink::TryTakeLinkFromThread() {
    // Marked first: the window never sees the flag taken by nobody it knows.
    m_threadHolds = true;
    int free = 0;
    if (DeviceBusy.compare_exchange_strong(free, 1))
        return true;
    m_threadHolds = false;
    return false;
}

void DeviceLink::ReleaseLinkFromThread() {
    m_threadHolds = false;
    DeviceBusy.store(0);
    if (!m_turnPosted.exchange(true))
        QMetaObject::invokeMethod(&m_window, [this] { RunNextTurn(); }, Qt::QueuedConnection);
}

int DeviceLink::ScaledMs(int ms) const {
    return std::max(1, int(qint64(ms) * WaitPercent / 100));
}

int DeviceLink::ScaledTries(int tries) const {
    return std::max(1, int(qint64(tries) * ReplyTryPercent / 100));
}

void DeviceLink::WaitMs(int ms) {
    if (Closing)
        return;
    if (OnWaitMs)
        OnWaitMs(ms);
    WaitMarker.clear();
    // Interval 0 would never fire.
    m_window.Timer2->SetInterval(ScaledMs(ms));
    m_window.Timer2->SetEnabled(true);
    plat::pumpUntil([this] { return WaitMarker == QLatin1String("return"); }, -1);
}

void DeviceLink::Timer2Timer() {
    WaitMarker = QStringLiteral("return");
    m_window.Timer2->SetEnabled(false);
    m_window.Timer2->SetInterval(0);
}

int DeviceLink::KeepLinkTo(const QString& name) {
    CheckExchangeDevice("connect", name);
    const QString ip = m_window.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    if (!ip.isEmpty() && IdTCPClient.connected() && IdTCPClient.host() == ip && IdTCPClient.port() == 8192) {
        // Nothing is asked yet: bytes waiting are the late rest of an
        // earlier reply, never the head of this exchange's.
        IdTCPClient.pullArrived();
        IdTCPClient.takeAll();
        return 0;
    }
    return ConnectTcpDevice(name);
}

bool DeviceLink::TryTakeTwoMuxBusy() {
    int expected = 0;
    return TwoMuxBusy.compare_exchange_strong(expected, 1);
}

void DeviceLink::ReleaseTwoMuxBusy() {
    TwoMuxBusy.store(0);
    if (!m_turnPosted.exchange(true))
        QMetaObject::invokeMethod(&m_window, [this] { RunNextTurn(); }, Qt::QueuedConnection);
}

void DeviceLink::WaitLinkBytesMs(int ms, std::size_t bytes) {
    if (Closing)
        return;
    if (OnWaitMs)
        OnWaitMs(ms);
    if (Closing)
        return;
    ReadTimeoutScope scope(IdTCPClient, ScaledMs(ms));
    try {
        IdTCPClient.waitForBytes(bytes);
    } catch (const plat::SocketError&) {
        // The read after it finds out.
    }
}

int DeviceLink::WaitDeviceReady() {
    // Each try waits up to 20 ms for the greeting's four bytes and looks at
    // them once they are all there, so a device that answers at once costs
    // no fixed wait, and one that sends a part of it or nothing costs the
    // whole 100 tries. The link's wait hook keeps the window served.
    ReadTimeoutScope scope(IdTCPClient, 1);
    for (int attempt = 0; attempt < 100 && !Closing; ++attempt) {
        WaitLinkBytesMs(20, 4);
        if (Closing)
            break;
        // Asking whether the link is up takes in what came meanwhile: a
        // greeting that came just before the close is still read.
        if (IdTCPClient.buffered() < 4) {
            const bool up = IdTCPClient.connected();
            if (IdTCPClient.buffered() < 4) {
                if (!up)
                    return 1; // gone: the rest can never come
                continue;
            }
        }
        try {
            if (IdTCPClient.read(4) == kGreeting)
                return 0;
        } catch (const plat::SocketError& e) {
            if (linkGone(e))
                return 1;
        }
    }
    return 1;
}

// Up to `tries` of a 20 ms wait and a look for the completion. A try reads
// only what has arrived, so a silent device never holds the window up.
int DeviceLink::WaitForCompletion(int tries) {
    ReadTimeoutScope scope(IdTCPClient, 1);
    for (int attempt = 0; attempt < tries; ++attempt) {
        WaitMs(20);
        try {
            if (IdTCPClient.read(4) == kCompletion)
                return 0;
        } catch (const plat::SocketError& e) {
            if (linkGone(e))
                return 1;
        }
    }
    return 1;
}

int DeviceLink::WaitTcpAck() {
    return WaitForCompletion(TcpAckTries);
}

int DeviceLink::WaitEncoderAck() {
    // Serves the window like every other wait: a silent encoder must not
    // freeze it for minutes.
    return WaitForCompletion(10000);
}

void DeviceLink::EndExchange() {
    if (DeviceBusy.HeldByExchange())
        return;
    DeviceBusy = 0;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    m_turnCursor = false;
}

bool DeviceLink::ReadReply(int skip, int count, DeviceBlock& block, int limit) {
    PageHost& f = m_window;
    if (skip < 0 || count < 1 || count > 1024 || skip + count > 2048)
        throw std::invalid_argument("reply length out of range");
    const QString name = DeviceSection();
    const QString ip = f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    {
        ReadTimeoutScope scope(IdTCPClient, ScaledMs(10));
        const int tries = ScaledTries(limit);
        for (int failures = 0; failures < tries;) {
            WaitMs(5);
            try {
                const QByteArray bytes = IdTCPClient.read(std::size_t(skip + count));
                block.fill(0);
                std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()) + skip, count, block.begin());
                return true;
            } catch (const plat::SocketError& e) {
                if (linkGone(e))
                    break;
                ++failures;
            }
        }
    }
    // What came of a reply cut short is never read as the head of the next.
    if (IdTCPClient.connected()) {
        IdTCPClient.pullArrived();
        IdTCPClient.takeAll();
    }
    EndExchange();
    f.ShownDeviceName.clear();
    f.AddAlarmRow(name, ip, f.Chinese() ? QStringLiteral("读取设备信息错误!") : QStringLiteral("Read error!"));
    return false;
}

bool DeviceLink::ReadDeviceReply(int skip, int count, DeviceBlock& block) {
    return ReadReply(skip, count, block, 400);
}

bool DeviceLink::ReadDeviceReplyLong(int skip, int count, DeviceBlock& block) {
    return ReadReply(skip, count, block, 2000);
}

int DeviceLink::ConnectTcpDevice(const QString& name) {
    PageHost& f = m_window;
    // Only the exchange that owns the link moves it; a call while none runs
    // is an exchange of its own. Another's link is left alone.
    if (DeviceBusy.load() != 0 && !DeviceBusy.OwnedHere() && (DeviceBusy.HeldByExchange() || m_threadHolds.load()))
        return 1;
    const BusyHold owner(DeviceBusy);
    // A connect of its own is an exchange for that device.
    if (owner.took())
        WorkOn(name);
    else
        CheckExchangeDevice("connect", name);
    TMyIniFile& ini = f.OpenSettings();
    const QString ip = ini.ReadString(name, QStringLiteral("IP Address"), QString());
    if (ip.isEmpty())
        return 1;
    const bool scramblerMux = !f.devPages().IsNotScramblerMux(name);
    int result = 0;
    try {
        // The time-table sender reconnects by itself; the multiplexer takes
        // one connection at a time.
        if (!f.devPages().IsNotTwoOutputMux(name))
            idtcpclnt_TDT.disconnect();
        if (scramblerMux)
            f.CloseUdpSocket();
        IdTCPClient.disconnect();
        IdTCPClient.setHost(ip);
        IdTCPClient.setPort(8192);
        WaitMs(10);
        IdTCPClient.connect(5000);
        f.SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
        IdTCPClient.read(4);
    } catch (const std::exception&) {
        f.SettingsObject->WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
        f.ShownDeviceName.clear();
        f.AddAlarmRow(name, ip, f.Chinese() ? QStringLiteral("设备连接失败!") : QStringLiteral("Equipment Connecting failed!"));
        result = 1;
    }
    f.UpdateDeviceNodeState(f.FindDeviceNode(name));
    // Its link states come as datagrams to port 8191, connected or not.
    if (scramblerMux)
        f.OpenStatusSocket(ip, 8191);
    return result;
}
