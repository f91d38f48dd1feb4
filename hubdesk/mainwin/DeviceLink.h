#pragma once
// The device link of the network management program: the one TCP
// connection to the selected device, its connect, its waits (each keeps the
// window serving its events), its reply reads and the busy flags that keep
// one exchange at a time. The main window owns it (it is a base of
// PageHost) and hands it to every page; a page that needs no more of the
// window than this includes this header, not Hubdesk.h.
#include "hubdesk/DeviceKind.h"
#include "platform/TcpClient.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class PageHost;
class DeviceLink;
class TDialogForm;
namespace plat {
class TTimer;
}

// The device an exchange works on, taken once when it takes the link: every
// read, store and frame of the exchange is for it, wherever the tree's
// selection is meanwhile.
struct ExchangeDevice {
    QString name;    // its tree node's text
    QString section; // its section of the settings file (its name)
    QString address; // its "IP Address"
    DeviceKind kind = DeviceKind::None;
    bool valid() const { return !name.isEmpty(); }
};

// The device link's busy flag (DeviceBusy): one exchange at a time. It
// reads and writes like an atomic int; a BusyHold also notes how deep in
// event serving it was taken, so the functions its handler calls take it
// again, while a handler served during one of the exchange's waits finds it
// held.
class ExchangeFlag : public std::atomic<int> {
public:
    ExchangeFlag() : std::atomic<int>(0) {}
    // A plain store; freeing it gives the waiting commands their turn.
    int operator=(int value);
    // Whether a BusyHold took it (not a plain store).
    bool HeldByExchange() const { return m_ownerDepth >= 0; }
    // Whether the exchange that holds it is the caller's own: taken by a
    // BusyHold at the caller's depth of event serving.
    bool OwnedHere() const;

private:
    friend class BusyHold;
    friend class DeviceLink;
    int m_ownerDepth = -1;
    // Told when the owner lets go, so the waiting commands get their turn.
    DeviceLink* m_link = nullptr;
};

// Takes a busy flag when it is free (one indivisible test and set) and
// frees it at the end of the scope; held() tells whether it was taken.
// On DeviceBusy the hold also shows the wait cursor while it lasts, and a
// hold taken inside a running one by the same handler is held without
// freeing anything at its end.
class BusyHold {
public:
    explicit BusyHold(std::atomic<int>& busy);
    explicit BusyHold(ExchangeFlag& busy);
    // A user's command: when another exchange has the link, `turn` (the
    // command again) waits its turn (DeviceLink::WaitTurn) and this hold
    // is not held.
    BusyHold(ExchangeFlag& busy, std::function<void()> turn, const QString& key = {});
    ~BusyHold();
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    bool held() const { return m_held; }
    // This hold took the flag (it is not part of a running one).
    bool took() const { return m_owner; }

private:
    std::atomic<int>& m_busy;
    ExchangeFlag* m_exchange = nullptr;
    bool m_held = false;
    bool m_owner = false;
};

class DeviceLink {
public:
    explicit DeviceLink(PageHost& window) : m_window(window) { DeviceBusy.m_link = this; }
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The section's "IP Address" on port 8192: 0 connected, 1 failed (Flag
    // "1", alarm row, ShownDeviceName emptied). No address: 1, nothing changed.
    int ConnectTcpDevice(const QString& name);
    // 0 when the greeting 01 06 00 00 arrived within 100 tries.
    int WaitDeviceReady();
    // 0 when the completion 01 08 00 00 arrived (TcpAckTries / 10000
    // tries); 1 when the tries ran out or the connection is gone.
    int WaitTcpAck();
    // The tries WaitTcpAck makes; tests shorten it.
    int TcpAckTries = 10800;
    // The tries a multiplexer page makes for a polled reply, 200 ms apart;
    // tests shorten it.
    int PollReplyTries = 800;
    int WaitEncoderAck();
    // Reads skip + count bytes and puts bytes skip.. at the start of block.
    // False when the reply never came whole (400 / 2000 tries, or the
    // connection is gone): block untouched, one "Read error!" row,
    // ShownDeviceName cleared, and DeviceBusy too unless an exchange's
    // BusyHold has it (that exchange frees it when it ends). Callers must not
    // use the block then.
    using DeviceBlock = std::array<uint8_t, 1024>;
    [[nodiscard]] bool ReadDeviceReply(int skip, int count, DeviceBlock& block);
    [[nodiscard]] bool ReadDeviceReplyLong(int skip, int count, DeviceBlock& block);
    // Returns after ms (scaled by WaitPercent); the window keeps serving its
    // events meanwhile. A wait started by a handler inside a running wait ends
    // both.
    void WaitMs(int ms);
    // Up to ms (scaled like WaitMs) for `bytes` bytes on the device link,
    // returning as soon as they are there or the link is gone; the window
    // keeps serving its events. Tests see it as a WaitMs.
    void WaitLinkBytesMs(int ms, std::size_t bytes = 1);
    void Timer2Timer();
    // ms scaled by WaitPercent, at least 1.
    int ScaledMs(int ms) const;
    // A reply reader's tries scaled by ReplyTryPercent, at least 1.
    int ScaledTries(int tries) const;
    // 0 when the link is connected to the device's "IP Address", connecting
    // it again (ConnectTcpDevice) when it points elsewhere or was lost.
    int KeepLinkTo(const QString& name);
    // Takes TwoMuxBusy when it is free; the one indivisible test and set.
    bool TryTakeTwoMuxBusy();
    // Frees it (from any thread): a command waiting for the multiplexer
    // gets its turn from the event loop.
    void ReleaseTwoMuxBusy();
    // The device of the exchange that holds the link: the device whose page
    // is shown when the hold was taken (PageDeviceNode), or the one it named
    // since with WorkOn. Invalid while no exchange holds the link, or when
    // it works on no device.
    const ExchangeDevice& HeldDevice() const { return m_held; }
    // The exchange that holds the link goes on with this device (a click
    // that makes it the shown device, a pass that visits device after
    // device); an empty name: no device.
    void WorkOn(const QString& name);
    // The exchange moved the tree's selection itself (a pass that shows
    // each device it visits): the selection it left is no stray move.
    void FollowOwnSelection();
    // The device a page's read, store or frame is for: the exchange's while
    // one holds the link, else the device whose page is shown (ShownPageNode,
    // whatever node is selected), else the selected node.
    QString DeviceSection() const;
    // Test seam: told when, while an exchange holds the link with a device,
    // a device's section is read or written or a link is made and the
    // tree's selection has left where it was at the exchange's start, or
    // the link is made to another device than the exchange's.
    std::function<void(const QString& what, const QString& device)> OnStrayDevice;
    // Test seam: told when an exchange takes the link (a BusyHold that took
    // DeviceBusy), with the device it works on.
    std::function<void(const ExchangeDevice& device)> OnExchangeTaken;
    // The checks of OnStrayDevice, at a section access or a connect to `device`.
    void CheckExchangeDevice(const char* what, const QString& device = {}) const;
    // A routine's exchange ends (its last step, or a reader or wait that
    // gave up): a flag set by hand is freed here, with its cursor; an
    // exchange's hold frees it itself when its handler ends.
    void EndExchange();
    // A command that found the link taken: run from the event loop once no
    // exchange has it (and, with multiplexer, once TwoMuxBusy is free too),
    // with the wait cursor meanwhile. Dropped when another device is
    // selected before then or the window closes; a later command of the
    // same non-empty key replaces it.
    void WaitTurn(std::function<void()> turn, const QString& key = {}, bool multiplexer = false);
    // A deleted device: the commands that wait for it go with it.
    void DropTurnsOf(const QString& device);
    // A command on a node of the tree that found the link taken: run once no
    // exchange has it, whatever is selected then (the exchange may have
    // moved the selection itself); `turn` finds its node again.
    void WaitNodeTurn(std::function<void()> turn, const QString& key);
    // A dialog's command that found the link taken (it works on the dialog's
    // own device): run once no exchange has it, whatever is selected then;
    // dropped when the dialog is gone or let go of, or the window closes.
    void WaitDialogTurn(TDialogForm* dialog, std::function<void()> turn, const QString& key);
    // A timer that polls the selected device belongs to its page: started
    // for that device, stopped (and `stopped` called) when another device
    // is clicked or selected; a click on a kind or frequency point leaves it
    // running. A tick goes on only while PolledDevice names its device.
    void StartDevicePoll(plat::TTimer* timer, std::function<void()> stopped = {});
    // The device the timer polls; empty (and the timer stopped) when
    // another device is selected or it polls none.
    QString PolledDevice(plat::TTimer* timer);
    // Every poll stopped but kept's, which goes on for the selected device.
    void StopDevicePolls(plat::TTimer* kept = nullptr);
    // The time-table thread's use of this link (it only drops it): taken
    // when no exchange has it, freed by the thread after its entry.
    bool TryTakeLinkFromThread();
    void ReleaseLinkFromThread();

    plat::TcpClient IdTCPClient;
    // The time-table sender's own connection; a page that connects a
    // two-output multiplexer drops it first.
    plat::TcpClient idtcpclnt_TDT;
    ExchangeFlag DeviceBusy;
    std::atomic<int> TwoMuxBusy{0};
    QString WaitMarker;
    // The window was closed: waits return at once and the start-up pass
    // ends at its next wait without writing anything more.
    bool Closing = false;
    // Tests shorten every WaitMs by this percentage.
    int WaitPercent = 100;
    // Tests shorten the reply readers' tries by this percentage.
    int ReplyTryPercent = 100;
    // Tests see every WaitMs asked for (ms before scaling).
    std::function<void(int)> OnWaitMs;

private:
    friend class ExchangeFlag;
    friend class BusyHold;
    ExchangeDevice DeviceNamed(const QString& name) const;
    // An exchange took the link (owner) or let go of it.
    void TakeExchangeDevice();
    void DropExchangeDevice();
    ExchangeDevice m_held;
    QString m_heldSelection; // the tree's selection when it was taken
    struct Poll {
        plat::TTimer* timer;
        QString device;
        std::function<void()> stopped;
    };
    void StopPoll(std::size_t i);
    std::vector<Poll> m_polls;
    struct Turn {
        QString key;
        QString device;
        std::function<void()> run;
        bool multiplexer = false; // waits for TwoMuxBusy too
        bool anySelection = false; // a dialog's: the selection does not matter
    };
    void Queue(Turn turn);
    bool ReadReply(int skip, int count, DeviceBlock& block, int limit);
    int WaitForCompletion(int tries);
    // The owner let go: the first waiting command runs from the event loop.
    void LinkFreed();
    void RunNextTurn();
    void ShowTurnCursor(bool on);
    PageHost& m_window;
    std::deque<Turn> m_turns;
    bool m_turnCursor = false;
    std::atomic<bool> m_turnPosted{false};
    std::atomic<bool> m_threadHolds{false};
};
