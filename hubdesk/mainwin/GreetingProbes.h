#pragma once
// The greeting probes of the start-up pass, many devices at once: each
// device on its own timeline connects within ConnectMs, then gets up to
// Tries tries of TryMs each to deliver four bytes, and has answered when
// they are 01 06 00 00 (other four bytes are passed over). Runs on the
// event loop of the calling thread (socket notifiers and timers), so the
// window stays served; the caller waits for each result in its own order.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class GreetingProbes {
public:
    enum class Result {
        Pending,
        Greeted, // the greeting came
        Silent,  // connected, no greeting within the tries (or the peer left)
        Failed,  // no connection: refused, unreachable, time-out, no socket
    };
    struct Options {
        int connectMs = 100;
        int tryMs = 20;
        int tries = 100;
        // Most devices probed, or holding their kept socket, at one time.
        int maxInFlight = 64;
        // Called as each try's wait starts, with its milliseconds.
        std::function<void(int ms)> onTryWait;
    };

    // Probes start in the order of `hosts` (port 8192). A greeted device
    // whose `keep` entry is true keeps its connection for takeSocket();
    // every other connection is closed as soon as its result is known.
    GreetingProbes(const QStringList& hosts, const std::vector<bool>& keep, Options options);
    // Closes every socket still open.
    ~GreetingProbes();
    GreetingProbes(const GreetingProbes&) = delete;
    GreetingProbes& operator=(const GreetingProbes&) = delete;

    void start();
    Result result(int index) const;
    // The kept connection of a greeted device, handed over (-1 when none):
    // nothing unread of it was taken past the greeting.
    int takeSocket(int index);

    // The bound on probes at one time: up to 512, fewer when the open-files
    // limit leaves less than two descriptors a probe above the reserve the
    // rest of the program needs.
    static int DefaultMaxInFlight();

private:
    struct Probe;
    void StartMore();
    void Begin(Probe& p);
    void Connected(Probe& p);
    void TryEnded(Probe& p);
    // Takes every four bytes that have arrived, as tries; false when the
    // probe ended.
    bool TakeArrived(Probe& p);
    void Finish(Probe& p, Result r);

    Options m_options;
    std::vector<std::unique_ptr<Probe>> m_probes;
    std::size_t m_next = 0;
    int m_inFlight = 0;
};
