#pragma once
// The one background thread of the network management program: every two
// seconds it sends a fresh time offset section to each two-output
// multiplexer whose time-table switch of an output is on, over a TCP client
// of its own. It reads the window only through the snapshot and the target
// list the window keeps under a lock, and shares with the pages nothing but
// the busy flag TwoMuxBusy.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QString;
class PageHost;

class SendTDT {
public:
    explicit SendTDT(PageHost& frm);
    ~SendTDT();
    SendTDT(const SendTDT&) = delete;
    SendTDT& operator=(const SendTDT&) = delete;

    // Every wait of the sender (the two waits of a turn, the pause between
    // a frame's two replies). The default waits the time unless Stop() comes
    // first; tests put in one that only counts.
    std::function<void(int ms)> Sleep;

    // Starts the thread; no effect once started.
    void Start();
    // Test seam: only the tests use it.
    bool Running() const;
    // Ends the thread, releasing a connect or read it waits in.
    void Stop();
    bool Stopping() const;

    // One turn of the thread: wait, skip while the maintenance counter is
    // odd, wait, skip while a page holds the busy flag or the real-time page
    // is shown, then every target with an output switched on.
    void Turn();

private:
    void Execute();
    // One target: "IP,TDT1,TDT2,". Holds the busy flag only for the entry;
    // nothing when a page holds it.
    void SendEntry(const QString& entry);
    void WaitUnlessStopped(int ms);

    PageHost& frm;
    mutable std::mutex m_;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_done = false;
    std::thread m_thread;
};
