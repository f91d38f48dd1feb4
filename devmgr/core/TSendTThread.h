#pragma once
// The command channel of one TCP device. It owns the device's connection,
// sends the hex command texts the device window queues one at a time,
// hands every reply frame back to the window as hex text through
// DeviceEventMessage, sends a command again when the window has not seen it
// completed in time, and queues poll commands while idle. The window, not
// the channel, decides when a command is complete (it sets ReadyToSend).
//
// All time rules count turns of TurnMs. On its own thread the channel
// sleeps until something is due: bytes on its socket, a queued command, a
// request of the window, a lost link, or the next deadline of a time rule;
// when it wakes, the turns that passed are counted from a monotonic clock,
// so a quiet device costs nothing between deadlines and a device whose link
// is down with nothing queued costs nothing at all. The turns slept through
// came before what woke the thread: they count as waiting and as idle, and
// only the turn of the wake sends. Tests drive the channel
// turn by turn with BeginStepping() and RunTurn() on their own thread
// instead of Resume(), or inject the clock.

#include "devmgr/core/SafeStringList.h"
#include "devmgr/core/DeviceTypes.h"
#include "platform/CrossThread.h"
#include "platform/TcpClient.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// How the bytes at the start of a device's reply stream divide into frames.
// Frames are 01 06 00 00 (greeting), 01 08 00 00 (completed) and 01 03 +
// 16-bit length + that many bytes (data). Anything else is Other: bytes up
// to the next place a frame may start, delivered as they are.
struct ReplyCut {
    enum Kind { Frame, Partial, Other };
    Kind kind = Partial;
    qsizetype size = 0; // bytes of the frame or of the other bytes; 0 for Partial
};
ReplyCut CutReply(QByteArrayView bytes);

// The system ran out of something a device needs (descriptors, threads,
// memory): the device cannot be served, but nothing is wrong with it.
bool IsResourceShortage(const std::exception& e);

class TSendThread {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int TurnMs = 100;
    static constexpr int ConnectTimeoutMs = 400;
    // A link that cannot be made while commands wait is tried again at most
    // this often.
    static constexpr int ReconnectMs = 5000;
    // Empty reads before the greeting after which the connection is dropped.
    static constexpr int GreetingPatienceMs = 500;
    static constexpr int ResendMs = 15000;
    static constexpr int SlowResendMs = 90000;
    // A queued "|50" is no wait of its own: it is the read wait itself.
    static constexpr int NoOwnWaitMs = 50;
    static constexpr int DefaultMonitorPeriodMs = 10000;
    // With monitoring off only scramblers are kept alive, this often.
    static constexpr int KeepAlivePeriodMs = 50000;
    // A device that sends more than the window takes loses its link rather
    // than the program its memory.
    static constexpr qsizetype MaxUnfinishedBytes = 1024 * 1024;
    static constexpr int MaxReplies = 4096;
    // Bytes of the replies the window has not taken (held as hex text, two
    // characters a byte).
    static constexpr qsizetype MaxReplyBytes = 1024 * 1024;
    // Whether a reply of `chars` hex characters still fits the list of
    // replies not taken (the caller holds its lock).
    static bool ReplyFits(const QStringList& replies, qsizetype chars);

    // Nothing runs until Resume() (or BeginStepping()).
    TSendThread(plat::EventTarget ownerWindow, TSafeStringList* commandQueue, TSafeStringList* replyList);
    // Ends the thread (waiting for its turn to finish) and closes the link
    // without events.
    ~TSendThread();
    TSendThread(const TSendThread&) = delete;
    TSendThread& operator=(const TSendThread&) = delete;

    // The main window's receiver of DeviceEventMessage.
    plat::EventTarget OwnerWindow;
    // Set when the window is linked to its device: address, port, category, id.
    TtreeDate* TreeDate = nullptr;
    // The window's lists; the window owns them and outlives the channel.
    TSafeStringList* CommandQueue = nullptr;
    TSafeStringList* ReplyList = nullptr;
    TSafeStringList* PollList = nullptr;
    // How many polls the last `DevicePoll` copied into the queue (-1 before
    // the first): the window counts their completions by it.
    std::atomic<int> PollsQueued{-1};

    std::atomic<bool> LoggedIn{false};
    // Last link status the client reported: 2 connected, 4 disconnected.
    std::atomic<int> LinkStatus{plat::TcpClient::StatusDisconnected};
    // Set by the window when a command is complete; the next one may go.
    // Setting it wakes the channel.
    class TReadyFlag {
    public:
        explicit TReadyFlag(TSendThread& owner) : m_owner(owner) {}
        TReadyFlag& operator=(bool on) {
            m_value = on;
            if (on)
                m_owner.Wake();
            return *this;
        }
        operator bool() const { return m_value.load(); }
        // Test seam: only the tests use it.
        bool load() const { return m_value.load(); }

    private:
        friend class TSendThread;
        TSendThread& m_owner;
        std::atomic<bool> m_value{false};
    };
    TReadyFlag ReadyToSend{*this};
    // Empty turns since the last send / before the greeting.
    std::atomic<int> WaitTicks{0};
    std::atomic<int> MissedReads{0};
    // Bytes taken in the last turn.
    std::atomic<int> BytesRead{0};
    // How long a stepped turn (RunTurn) waits for bytes; 0: it takes only
    // what has already arrived. The thread waits on its own terms.
    std::atomic<int> ReadTimeoutMs{50};

    // The monitoring switch and its period, owned by the application object.
    // Read by the channel's thread on every idle turn, so they must be safe
    // to call from there. Unset: monitoring on, every 10000 ms. Set them
    // before Resume().
    std::function<bool()> MonitorOn;
    std::function<int()> MonitorPeriodMs;

    // The monotonic clock the thread counts its turns by; unset: the
    // steady clock. Set it before Resume().
    std::function<Clock::time_point()> Now;
    // Times the thread began to wait and woke from a wait: while Waits is
    // ahead, it sleeps.
    std::atomic<long long> Waits{0};
    std::atomic<long long> Wakeups{0};
    // Turns from now until the next time rule is due: 0 at once, -1 never
    // (nothing waits for time). Read on the channel's thread or while
    // stepping.
    int TurnsUntilDue() const;
    // The window asks for something: the sleeping thread takes a turn.
    void Wake();

    // The last command sent, without its "|" part.
    QString LastCommand() const;
    // Set as a command goes out.
    // Test seam: the tests also set it, for a window whose replies they hand
    // over without a link.
    void SetLastCommand(const QString& command);
    // The link state as the channel last saw it; never touches the socket,
    // so the window may ask while the channel's thread is busy with it.
    bool Connected() const { return LinkStatus == plat::TcpClient::StatusConnected; }

    // Starts the thread: it connects at once and then runs its turns.
    void Resume();
    void Terminate();
    // Waits for the thread to end; on the window's thread it keeps serving
    // the thread's pending events (which are dropped once terminated).
    void WaitFor();

    // (Re)connects: drops the link (its disconnected event empties the
    // queue), then connects to TreeDate's address with a 400 ms limit.
    // DeviceDisconnected when that fails. Nothing before the channel started.
    // Asked from another thread while the channel's thread runs, the
    // connect is left to that thread and this returns at once.
    void Connect();
    // Drops the link from any thread; DeviceDisconnected follows.
    void Disconnect();
    // Whether the last connect failed for lack of system resources (a
    // descriptor for the socket); asking clears it.
    bool TakeResourceShortage() { return m_resourceShortage.exchange(false); }
    // Connects tried so far.
    // Test seam: only the tests use it.
    std::atomic<int> ConnectAttempts{0};

    // Stepping: what the thread does before its first turn (marks the
    // channel started and connects), then one turn at a time without the
    // sleep. Events reach the window on the caller's thread. A thread that
    // was started ends first.
    // Test seam: only the tests use it.
    void BeginStepping();
    void RunTurn();

protected:
    void Execute();
    void ClientConnected();
    void ClientDisconnected();
    void ClientStatus(int status);

private:
    void Prepare();
    // `asked`: a connect action of the window, whose failure is reported
    // even when the link was already known to be down.
    void ConnectNow(bool asked);
    bool OnChannelThread() const;
    Clock::time_point ClockNow() const { return Now ? Now() : Clock::now(); }
    // One wake of the thread: `turns` of the clock have passed since the
    // last (0: woken early, by bytes or a request).
    void Turn(qint64 turns, int readWaitMs);
    // Sleeps until bytes, a request or the deadline (none: no limit).
    void WaitForWork(std::optional<Clock::time_point> deadline);
    void SetReady(bool on) { ReadyToSend.m_value = on; }
    // The unfinished bytes of the current link.
    QByteArray& Pending();
    void ReadAndDeliver(const QByteArray& bytes, quint64 connection);
    // False when the window is not taking replies: the link was dropped.
    bool DeliverText(const QByteArray& bytes, quint64 connection);
    // Drops the head of a data frame whose rest did not come, with a log line.
    void DropUnfinished(QByteArray& buf);
    void EmptyTurn(quint64 connection);
    // countsTurn: a turn of the clock, which the idle rule counts.
    void SendOrPoll(bool countsTurn);
    // A turn that passed while the thread slept: the idle rule, no send.
    void IdleTurn();
    void Poll(bool countsTurn);
    // Drops the link when it is still the one the turn worked on.
    void DropClient(quint64 connection);
    int DeviceId() const;
    // Events are queued while locks are held and sent afterwards, in order.
    void Post(std::intptr_t code);
    void FlushEvents();
    void Notify(std::intptr_t code);

    // The client is safe to use from both threads; the lock keeps two
    // connects, or a connect and a turn's drop, from crossing.
    std::unique_ptr<plat::TcpClient> m_client;
    std::mutex m_connectLock;
    std::atomic<quint64> m_connectionId{0};

    mutable std::mutex m_stateLock;
    QString m_lastCommand;

    // Bytes of an unfinished frame; the turn's own. A new or lost link only
    // marks them for discarding. The head of a data frame waits for its rest
    // until the next command goes (at the latest the resend of its own).
    QByteArray m_pending;
    // The head of an unfinished frame was dropped: its rest may follow.
    bool m_afterDropped = false;
    // A data frame of the reply in flight did not come whole: nothing more
    // of that reply goes to the window, and its command goes again when
    // its wait ends.
    bool m_replyBroken = false;
    // Bytes after a dropped head are its reply's rest, up to a completion.
    bool m_oldRest = false;
    std::atomic<bool> m_discardPending{false};
    std::atomic<bool> m_connectRequested{false};
    // DeviceDisconnected went out for the link as it is now: a connect that
    // fails again tells the window nothing new.
    std::atomic<bool> m_downReported{false};
    // Turns since the last connect was tried.
    std::atomic<int> m_turnsSinceConnect{0};
    std::atomic<bool> m_resourceShortage{false};
    std::atomic<bool> m_wakeRequested{false};
    // The channel's thread waits for the window to take one of its events
    // (guarded by m_sleepLock).
    bool m_inNotify = false;

    std::mutex m_outboxLock;
    std::deque<std::intptr_t> m_outbox;

    // Loop state, touched by the turn only.
    int m_waitMs = NoOwnWaitMs;
    int m_idle = 0;

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
};
