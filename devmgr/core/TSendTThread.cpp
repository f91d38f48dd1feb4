#include "devmgr/core/TSendTThread.h"

#include "common/HexText.h"
#include "platform/EventLoop.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Commands the devices take long to complete: they get 90 s before they
// are sent again, whatever wait was queued with them.
const char* const kSlowPatterns[] = {
    "099",    "09D0",   "1210",   "0E0107", "0E0207", "0E0307", "0E0407", "0D0107",
    "0D0207", "0D0307", "0D0407", "0D0507", "0D0607", "0D0707", "0D0807", "0101027802000001",
    "010200070AFF0003000110", "010200070AFF0003000111", "010100060AFF0002000E", "8020",
};

bool isSlow(const QString& command) {
    for (const char* pattern : kSlowPatterns)
        if (command.contains(QLatin1String(pattern), Qt::CaseInsensitive))
            return true;
    return false;
}

const QByteArray kGreeting("\x01\x06\x00\x00", 4);
const QByteArray kCompletion("\x01\x08\x00\x00", 4);

// Past every time rule (the slow resend is the longest, 900 turns).
constexpr qint64 MaxCountedTurns = 1000;

enum class Start { None, Partial, Whole };

// Whether a frame may begin at byte i, and its size when it is all there.
Start frameAt(QByteArrayView b, qsizetype i, qsizetype& size) {
    const qsizetype n = b.size() - i;
    if (quint8(b[i]) != 0x01)
        return Start::None;
    if (n == 1)
        return Start::Partial;
    const quint8 op = quint8(b[i + 1]);
    if (op == 0x06 || op == 0x08) {
        for (qsizetype k = 2; k < 4 && k < n; ++k)
            if (b[i + k] != 0)
                return Start::None;
        size = 4;
        return n >= 4 ? Start::Whole : Start::Partial;
    }
    if (op == 0x03) {
        if (n < 4)
            return Start::Partial;
        size = 4 + ((qsizetype(quint8(b[i + 2])) << 8) | quint8(b[i + 3]));
        return n >= size ? Start::Whole : Start::Partial;
    }
    return Start::None;
}

// A whole greeting or completion at byte i or after it.
bool fixedFrameFrom(QByteArrayView b, qsizetype i) {
    for (; i + 4 <= b.size(); ++i)
        if (quint8(b[i]) == 0x01 && (quint8(b[i + 1]) == 0x06 || quint8(b[i + 1]) == 0x08) && b[i + 2] == 0 &&
            b[i + 3] == 0)
            return true;
    return false;
}

// A data head at byte i whose length runs past the bytes at hand while a
// whole greeting or completion lies within them: more likely the tail of a
// split reply than a frame.
bool headOverFixedFrame(QByteArrayView b, qsizetype i) {
    qsizetype size = 0;
    return frameAt(b, i, size) == Start::Partial && i + 4 <= b.size() && quint8(b[i + 1]) == 0x03 &&
           fixedFrameFrom(b, i + 2);
}

// Where a frame may begin after stray bytes.
qsizetype nextFrameStart(QByteArrayView b, qsizetype from) {
    qsizetype size = 0;
    for (qsizetype j = from; j < b.size(); ++j) {
        const Start start = frameAt(b, j, size);
        if (start == Start::Whole || (start == Start::Partial && !headOverFixedFrame(b, j)))
            return j;
    }
    return b.size();
}

// The first bytes of a greeting or completion, which the next read may end.
bool fixedFramePrefix(QByteArrayView b) {
    qsizetype size = 0;
    return !b.isEmpty() && frameAt(b, 0, size) == Start::Partial && (b.size() == 1 || quint8(b[1]) != 0x03);
}

// The head of a data frame whose length (or what is there of it) says
// more follows.
bool dataFrameHead(QByteArrayView b) {
    qsizetype size = 0;
    return b.size() >= 2 && frameAt(b, 0, size) == Start::Partial && quint8(b[1]) == 0x03;
}

} // namespace

ReplyCut CutReply(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {ReplyCut::Partial, 0};
    qsizetype size = 0;
    switch (frameAt(bytes, 0, size)) {
    case Start::Whole: return {ReplyCut::Frame, size};
    case Start::Partial: return {ReplyCut::Partial, 0};
    case Start::None: break;
    }
    return {ReplyCut::Other, nextFrameStart(bytes, 1)};
}

bool IsResourceShortage(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return true;
    int err = 0;
    if (const auto* s = dynamic_cast<const plat::SocketError*>(&e))
        err = s->sysError();
    else if (const auto* s = dynamic_cast<const std::system_error*>(&e))
        err = s->code().category() == std::generic_category() || s->code().category() == std::system_category()
                  ? s->code().value()
                  : 0;
    return err == EMFILE || err == ENFILE || err == EAGAIN || err == ENOMEM || err == ENOBUFS;
}

TSendThread::TSendThread(plat::EventTarget ownerWindow, TSafeStringList* commandQueue, TSafeStringList* replyList)
    : OwnerWindow(std::move(ownerWindow)),
      CommandQueue(commandQueue),
      ReplyList(replyList),
      m_client(std::make_unique<plat::TcpClient>()) {
    m_client->setOnConnected([this] { ClientConnected(); });
    m_client->setOnDisconnected([this] { ClientDisconnected(); });
    m_client->setOnStatus([this](int status) { ClientStatus(status); });
    if (CommandQueue)
        CommandQueue->SetOnAdd([this] { Wake(); });
}

TSendThread::~TSendThread() {
    Terminate();
    WaitFor();
    if (CommandQueue)
        CommandQueue->SetOnAdd({});
    m_client->setOnConnected({});
    m_client->setOnDisconnected({});
    m_client->setOnStatus({});
}

QString TSendThread::LastCommand() const {
    std::lock_guard lk(m_stateLock);
    return m_lastCommand;
}

void TSendThread::SetLastCommand(const QString& command) {
    std::lock_guard lk(m_stateLock);
    m_lastCommand = command;
}

int TSendThread::DeviceId() const {
    return TreeDate ? TreeDate->DeviceId : 0;
}

void TSendThread::Resume() {
    if (m_thread.joinable() || m_terminated)
        return;
    m_started = true;
    m_thread = std::thread([this] { Execute(); });
}

void TSendThread::Terminate() {
    {
        std::lock_guard lk(m_sleepLock);
        m_terminated = true;
    }
    m_wake.notify_all();
    m_client->interruptWait();
}

void TSendThread::Wake() {
    {
        std::lock_guard lk(m_sleepLock);
        // The window answers one of the channel's events: the channel looks
        // at its queue and flags when the event returns, without a wake.
        if (m_inNotify)
            return;
        m_wakeRequested = true;
    }
    m_wake.notify_all();
    // A stepping caller reads on its own; only the thread waits on the socket.
    if (m_threadId.load() != std::thread::id() && !OnChannelThread())
        m_client->interruptWait();
}

void TSendThread::WaitFor() {
    if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id())
        return;
    // The thread may be waiting for this thread to take one of its events.
    while (!m_finished) {
        plat::processMessages();
        std::unique_lock lk(m_sleepLock);
        m_wake.wait_for(lk, std::chrono::milliseconds(2), [this] { return m_finished.load(); });
    }
    m_thread.join();
}

void TSendThread::Execute() {
    m_threadId = std::this_thread::get_id();
    Prepare();
    // Turns are counted from here by the clock, whatever the thread did.
    const Clock::time_point start = ClockNow();
    qint64 counted = 0;
    while (!m_terminated) {
        const int due = TurnsUntilDue();
        WaitForWork(due < 0 ? std::nullopt
                            : std::optional(start + std::chrono::milliseconds((counted + due) * qint64(TurnMs))));
        if (m_terminated)
            break;
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(ClockNow() - start).count() / TurnMs;
        const qint64 turns = std::max<qint64>(0, now - counted);
        counted += turns;
        // A long sleep is counted up to the longest rule, not turn by turn.
        Turn(std::min<qint64>(turns, MaxCountedTurns), 0);
    }
    {
        std::lock_guard lk(m_sleepLock);
        m_finished = true;
    }
    m_wake.notify_all();
}

void TSendThread::BeginStepping() {
    // A started thread ends first: the caller's turns are the only ones, and
    // a command queued meanwhile stays in the queue until the caller's turn.
    if (m_thread.joinable()) {
        Terminate();
        WaitFor();
        m_threadId = std::thread::id();
        m_wakeRequested = false;
        m_finished = false;
        m_terminated = false;
    }
    Prepare();
}

void TSendThread::Prepare() {
    m_started = true;
    m_waitMs = NoOwnWaitMs;
    ConnectNow(false);
    m_idle = 0;
}

bool TSendThread::OnChannelThread() const {
    return std::this_thread::get_id() == m_threadId.load();
}

void TSendThread::Connect() {
    if (!m_started)
        return;
    if (m_threadId.load() != std::thread::id() && !OnChannelThread()) {
        // The window never waits for a connect nor for the channel's lock.
        m_connectRequested = true;
        Wake();
        return;
    }
    ConnectNow(true);
}

void TSendThread::ConnectNow(bool asked) {
    m_connectRequested = false;
    m_turnsSinceConnect = 0;
    ++ConnectAttempts;
    {
        std::lock_guard lk(m_connectLock);
        const bool wasDown = m_downReported;
        try {
            m_client->disconnect();
        } catch (const std::exception&) {
        }
        LoggedIn = false;
        MissedReads = 0;
        SetReady(true);
        m_discardPending = true;
        m_client->setHost(TreeDate ? TreeDate->IP() : QString());
        m_client->setPort(quint16(TreeDate ? TreeDate->Port : TcpDevicePort));
        try {
            m_client->connect(ConnectTimeoutMs);
        } catch (const std::exception& e) {
            if (IsResourceShortage(e))
                m_resourceShortage = true;
            // Once when the link goes down (the drop above may have told
            // it), and to every connect action; the channel's own tries
            // while commands wait say nothing more.
            if (!m_downReported || (asked && wasDown)) {
                m_downReported = true;
                Post(DeviceDisconnected);
            }
        }
    }
    FlushEvents();
}

void TSendThread::Disconnect() {
    try {
        m_client->disconnect();
    } catch (const std::exception&) {
    }
    FlushEvents();
}

void TSendThread::DropClient(quint64 connection) {
    {
        // Only the link this turn worked on: a connect action of the window
        // may have replaced it meanwhile.
        std::lock_guard lk(m_connectLock);
        if (LinkStatus == plat::TcpClient::StatusConnected && m_connectionId == connection) {
            try {
                m_client->disconnect();
            } catch (const std::exception&) {
            }
        }
    }
    FlushEvents();
}

void TSendThread::ClientConnected() {
    m_downReported = false;
    ReplyList->Clear();
    SetLastCommand({});
    WaitTicks = 0;
    ++m_connectionId;
}

void TSendThread::ClientDisconnected() {
    MissedReads = 0;
    LoggedIn = false;
    LinkStatus = plat::TcpClient::StatusDisconnected;
    SetReady(true);
    CommandQueue->Clear();
    ReplyList->Clear();
    SetLastCommand({});
    WaitTicks = 0;
    m_discardPending = true;
    m_downReported = true;
    Post(DeviceDisconnected);
}

void TSendThread::ClientStatus(int status) {
    LinkStatus = status;
}

void TSendThread::Post(std::intptr_t code) {
    std::lock_guard lk(m_outboxLock);
    m_outbox.push_back(code);
}

void TSendThread::FlushEvents() {
    for (;;) {
        std::intptr_t code = 0;
        {
            std::lock_guard lk(m_outboxLock);
            if (m_outbox.empty())
                return;
            code = m_outbox.front();
            m_outbox.pop_front();
        }
        Notify(code);
    }
}

void TSendThread::Notify(std::intptr_t code) {
    if (m_terminated)
        return;
    const int id = DeviceId();
    // The check runs on the window's thread: once the channel is being
    // destroyed, no event reaches a window that is going away.
    const bool own = OnChannelThread();
    if (own) {
        std::lock_guard lk(m_sleepLock);
        m_inNotify = true;
    }
    OwnerWindow.invoke([&] {
        if (!m_terminated)
            OwnerWindow.send(DeviceEventMessage, code, id);
    });
    if (own) {
        std::lock_guard lk(m_sleepLock);
        m_inNotify = false;
    }
}

QByteArray& TSendThread::Pending() {
    if (m_discardPending.exchange(false)) {
        m_pending.clear();
        m_afterDropped = false;
        m_replyBroken = false;
        m_oldRest = false;
    }
    return m_pending;
}

void TSendThread::RunTurn() {
    Turn(1, ReadTimeoutMs);
}

void TSendThread::WaitForWork(std::optional<Clock::time_point> deadline) {
    if (m_wakeRequested.exchange(false))
        return;
    int ms = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ClockNow()).count();
        if (left <= 0)
            return;
        ms = int(std::min<qint64>(left, INT_MAX));
    }
    ++Waits;
    if (LinkStatus == plat::TcpClient::StatusConnected) {
        // Bytes, a lost link or an interrupt (Wake, Terminate) end the wait.
        m_client->setReadTimeout(ms < 0 ? 0 : ms);
        try {
            m_client->waitForBytes();
        } catch (const std::exception&) {
            // The turn finds out what happened to the link.
        }
    } else {
        std::unique_lock lk(m_sleepLock);
        const auto woken = [this] { return m_terminated.load() || m_wakeRequested.load(); };
        if (ms < 0)
            m_wake.wait(lk, woken);
        else
            m_wake.wait_for(lk, std::chrono::milliseconds(ms), woken);
    }
    m_wakeRequested = false;
    ++Wakeups;
}

int TSendThread::TurnsUntilDue() const {
    if (m_connectRequested)
        return 0;
    const bool queued = !CommandQueue->IsEmpty();
    int due = -1;
    const auto sooner = [&due](qint64 turns) {
        const int t = int(std::clamp<qint64>(turns, 1, INT_MAX));
        due = due < 0 ? t : std::min(due, t);
    };
    // While something waits to be sent the link is tried again, but not
    // more often than ReconnectMs.
    if (queued && !LoggedIn) {
        const qint64 left = ReconnectMs / TurnMs - m_turnsSinceConnect;
        if (left <= 0)
            return 0;
        sooner(left);
    }
    if (LinkStatus != plat::TcpClient::StatusConnected)
        return due;
    // A rule fires on the empty turn whose count passes its limit.
    const auto turnsPast = [](qint64 limitMs, qint64 counted) { return limitMs / TurnMs + 1 - counted; };
    if (!LoggedIn)
        sooner(turnsPast(GreetingPatienceMs, MissedReads));
    if (!ReadyToSend) {
        const QString last = LastCommand();
        if (!last.isEmpty())
            sooner(turnsPast(isSlow(last) ? SlowResendMs : m_waitMs == NoOwnWaitMs ? ResendMs : m_waitMs, WaitTicks));
    } else if (LoggedIn) {
        if (queued)
            return 0;
        const bool on = MonitorOn ? MonitorOn() : true;
        // With nothing to poll the idle rule has nothing to do and sets no
        // deadline: a filled poll list, the monitoring switch or a command
        // wakes the channel.
        const bool polls = PollList && !PollList->IsEmpty() && (on || (TreeDate && DeviceTraits(TreeDate->Category, TreeDate->Model).pollsWhileOff));
        const int period = on ? (MonitorPeriodMs ? MonitorPeriodMs() : DefaultMonitorPeriodMs) : KeepAlivePeriodMs;
        // The idle rule polls on the turn that finds the count reached.
        if (polls)
            sooner((period + TurnMs - 1) / TurnMs - m_idle + 1);
    }
    return due;
}

void TSendThread::Turn(qint64 turns, int readWaitMs) {
    FlushEvents();
    quint64 connection = m_connectionId;
    m_turnsSinceConnect = int(std::min<qint64>(m_turnsSinceConnect + turns, MaxCountedTurns));
    try {
        const bool retry = !CommandQueue->IsEmpty() && !LoggedIn && m_turnsSinceConnect >= ReconnectMs / TurnMs;
        if (m_connectRequested || retry) {
            ConnectNow(m_connectRequested);
            // The turns before belong to no link: the new one starts now.
            turns = std::min<qint64>(turns, 1);
        }
        connection = m_connectionId;
        if (LinkStatus == plat::TcpClient::StatusConnected) {
            if (readWaitMs > 0) {
                m_client->setReadTimeout(readWaitMs);
                m_client->waitForBytes();
            } else if (!m_client->connected() && m_client->buffered() == 0) {
                // No wait at all: only what has arrived (connected() takes it in).
                throw plat::SocketError(plat::SocketError::Kind::Closed, "Connection closed");
            }
            const QByteArray bytes = m_client->takeAll();
            BytesRead = int(std::min<qsizetype>(bytes.size(), INT_MAX));
            const auto sameLink = [&] {
                return LinkStatus == plat::TcpClient::StatusConnected && m_connectionId == connection;
            };
            // All turns but the last passed while the thread slept, before
            // what woke it: nothing went out in them and nothing came in,
            // and a command queued now came with the wake. They count as
            // waiting and as idle, but only the last turn sends, so a
            // command's wait starts when it goes out.
            for (qint64 i = 1; i < turns && sameLink(); ++i) {
                EmptyTurn(connection);
                IdleTurn();
            }
            if (!sameLink())
                return FlushEvents();
            if (!bytes.isEmpty())
                ReadAndDeliver(bytes, connection);
            else if (turns > 0)
                EmptyTurn(connection);
            if (sameLink())
                SendOrPoll(turns > 0);
        }
    } catch (const std::exception&) {
        DropClient(connection);
    }
    FlushEvents();
}

void TSendThread::ReadAndDeliver(const QByteArray& bytes, quint64 connection) {
    QByteArray& buf = Pending();
    const bool afterDropped = std::exchange(m_afterDropped, false);
    // A frame that starts a later read ends the unfinished one before it,
    // unless it is that one's rest: that one's length lied. The start of a
    // completion goes over as the stray bytes it is; a data frame that did
    // not come whole is no reply, and the command it answers goes again
    // when its wait ends.
    if (!buf.isEmpty() && CutReply(bytes).kind == ReplyCut::Frame) {
        if (!dataFrameHead(buf)) {
            if (!DeliverText(std::exchange(buf, {}), connection))
                return;
        } else if (qsizetype size = 0; frameAt(buf + bytes, 0, size) != Start::Whole) {
            DropUnfinished(buf);
            m_replyBroken = !ReadyToSend;
        }
    }
    // The start of a completion kept from before that this read does not
    // end goes over as the stray bytes it is, rather than head a data frame
    // over the completion this read brings.
    if (fixedFramePrefix(buf) && headOverFixedFrame(buf + bytes, 0) && !DeliverText(std::exchange(buf, {}), connection))
        return;
    buf.append(bytes);
    qsizetype pos = 0;
    // A handler that reconnects ends the walk: the rest belongs to the old link.
    while (pos < buf.size() && !m_discardPending) {
        ReplyCut cut = CutReply(QByteArrayView(buf).sliced(pos));
        // The rest of a dropped frame is read as stray bytes are.
        if (pos == 0 && afterDropped && headOverFixedFrame(buf, 0))
            cut = {ReplyCut::Other, nextFrameStart(buf, 1)};
        if (cut.kind == ReplyCut::Partial)
            break;
        const QByteArray piece = buf.mid(pos, cut.size);
        pos += cut.size;
        // Bytes that end a frame dropped when its command went again: the
        // old reply's rest, up to its completion, answers nothing.
        if (pos == cut.size && afterDropped && cut.kind == ReplyCut::Other)
            m_oldRest = true;
        if (m_oldRest) {
            m_oldRest = piece != kCompletion;
            continue;
        }
        if (cut.kind == ReplyCut::Frame && !LoggedIn && piece == kGreeting) {
            MissedReads = 0;
            LoggedIn = true;
            Post(DeviceLoggedIn);
            FlushEvents();
            continue;
        }
        // The rest of a broken reply, its completion too, is not handed
        // over: the window would take the command as answered.
        if (m_replyBroken && !ReadyToSend)
            continue;
        if (!DeliverText(piece, connection))
            return;
    }
    if (m_discardPending)
        return;
    buf.remove(0, pos);
    if (buf.size() > MaxUnfinishedBytes) {
        qWarning().noquote() << "Device" << (TreeDate ? TreeDate->IP() : QString())
                             << "sent an unfinished frame of more than" << MaxUnfinishedBytes << "bytes; link dropped";
        DropClient(connection);
    }
}

bool TSendThread::ReplyFits(const QStringList& replies, qsizetype chars) {
    if (replies.size() >= MaxReplies)
        return false;
    qsizetype held = chars;
    for (const QString& reply : replies)
        held += reply.size();
    return held <= 2 * MaxReplyBytes;
}

bool TSendThread::DeliverText(const QByteArray& bytes, quint64 connection) {
    const bool taken = ReplyList->Locked([&](QStringList& items) {
        if (!ReplyFits(items, 2 * bytes.size()))
            return false;
        items.append(hd::BytesToHex(bytes));
        return true;
    });
    if (!taken) {
        qWarning().noquote() << "Device" << (TreeDate ? TreeDate->IP() : QString()) << "has more replies than"
                             << MaxReplies << "or" << MaxReplyBytes
                             << "bytes the window has not taken; link dropped";
        DropClient(connection);
        return false;
    }
    Post(DeviceData);
    FlushEvents();
    return true;
}

void TSendThread::DropUnfinished(QByteArray& buf) {
    qWarning().noquote() << "Device" << (TreeDate ? TreeDate->IP() : QString()) << "sent" << buf.size()
                         << "bytes of a data frame whose rest did not come; dropped";
    buf.clear();
}

void TSendThread::EmptyTurn(quint64 connection) {
    if (!LoggedIn && qint64(++MissedReads) * TurnMs > GreetingPatienceMs)
        DropClient(connection);
    if (ReadyToSend) {
        SetLastCommand({});
        WaitTicks = 0;
        return;
    }
    const qint64 waited = qint64(++WaitTicks) * TurnMs;
    const QString last = LastCommand();
    if (last.isEmpty())
        return;
    QString again = last;
    bool due = false;
    if (isSlow(last)) {
        due = waited > SlowResendMs;
    } else if (m_waitMs == NoOwnWaitMs) {
        due = waited > ResendMs;
    } else {
        due = waited > m_waitMs;
        again += QLatin1Char('|') + QString::number(m_waitMs);
    }
    if (due) {
        // Not through Insert: the channel needs no wake for its own entry.
        CommandQueue->Locked([&](QStringList& items) { items.prepend(again); });
        SetReady(true);
    }
}

void TSendThread::IdleTurn() {
    if (LoggedIn && ReadyToSend && LinkStatus == plat::TcpClient::StatusConnected && CommandQueue->IsEmpty())
        Poll(true);
}

void TSendThread::SendOrPoll(bool countsTurn) {
    // Ending (its window is being removed): nothing more goes out.
    if (m_terminated || !LoggedIn || !ReadyToSend || LinkStatus != plat::TcpClient::StatusConnected)
        return;
    const auto entry = CommandQueue->TakeFirst();
    if (!entry) {
        Poll(countsTurn);
        return;
    }
    QString command = *entry;
    m_waitMs = NoOwnWaitMs;
    const qsizetype bar = command.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const auto wait = hd::ParseDecimal(QStringView(command).mid(bar + 1), INT_MAX);
        command.truncate(bar);
        if (!wait)
            throw std::runtime_error("The resend wait of a queued command is not a number");
        m_waitMs = int(*wait);
    }
    // An odd or empty text is no frame: dropped unsent, the channel stays free.
    if (command.isEmpty() || command.size() % 2 != 0)
        return;
    const auto bytes = hd::HexToByteArray(command);
    if (!bytes)
        throw std::runtime_error("A queued command is not hexadecimal");
    // The head of a data frame still waiting for its rest is dropped when a
    // command goes (its own again when its wait ended): it is no reply to it.
    QByteArray& buf = Pending();
    if (dataFrameHead(buf)) {
        DropUnfinished(buf);
        m_afterDropped = true;
    }
    m_replyBroken = false;
    m_oldRest = false;
    SetLastCommand(command);
    WaitTicks = 0;
    SetReady(false);
    m_client->write(*bytes);
}

void TSendThread::Poll(bool countsTurn) {
    if (!countsTurn)
        return;
    const bool on = MonitorOn ? MonitorOn() : true;
    const int period = on ? (MonitorPeriodMs ? MonitorPeriodMs() : DefaultMonitorPeriodMs) : KeepAlivePeriodMs;
    if (qint64(m_idle) * TurnMs < period) {
        ++m_idle;
        return;
    }
    m_idle = 1;
    if (!on && (!TreeDate || !DeviceTraits(TreeDate->Category, TreeDate->Model).pollsWhileOff))
        return;
    QStringList polls = PollList ? PollList->Snapshot() : QStringList();
    if (!on)
        polls = polls.mid(0, 1);
    // Nothing to ask: the window would only hear that nothing changed.
    if (polls.isEmpty())
        return;
    const bool queued = CommandQueue->Locked([&](QStringList& items) {
        if (!items.isEmpty() || !LoggedIn || !ReadyToSend)
            return false;
        items.append(polls);
        return true;
    });
    if (queued) {
        PollsQueued = int(polls.size());
        Post(DevicePoll);
        FlushEvents();
    }
}
