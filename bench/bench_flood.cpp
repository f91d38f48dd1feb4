// A device that floods its command channel: how much memory the program
// takes and how long the window's event loop stalls meanwhile.
//
// A fake device on loopback greets and then sends data replies without
// pause (by default 500 MB over 16 s). The channel runs on its own thread as
// in the program; the window side takes every reply the way device windows
// do, or (second round) takes none, as a window that does not consume the
// replies of a chatty device. A tile repaints every 50 ms and asks the
// channel for its link state, as the overview's tiles do.
//
// Usage: bench_flood [megabytes] [seconds]
#include "devmgr/core/TSendTThread.h"
#include "platform/CrossThread.h"
#include "tests/support/LoopbackAddress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr double MemoryGoalMb = 100;
constexpr qint64 StallGoalMs = 100;

double peakMemoryMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Accepts one connection, greets, then sends `total` bytes of data replies
// paced over `seconds`, until done or the channel drops the link.
class FloodingDevice {
public:
    FloodingDevice(const QString& address, qint64 total, int seconds) : m_total(total), m_seconds(seconds) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(8192);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0) {
            std::perror("flooding device");
            std::exit(1);
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~FloodingDevice() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    qint64 Sent() const { return m_sent; }

private:
    void Run() {
        const int c = ::accept(m_listen, nullptr, nullptr);
        if (c < 0)
            return;
        const char greeting[] = {0x01, 0x06, 0x00, 0x00};
        ::send(c, greeting, sizeof greeting, MSG_NOSIGNAL);
        // One data reply with a 1024-byte item, repeated.
        QByteArray frame("\x01\x03\x04\x04\x0A\xFF\x04\x00", 8);
        for (int i = 0; i < 1024; ++i)
            frame.append(char(i % 251));
        const QByteArray block = frame.repeated(64);
        QElapsedTimer clock;
        clock.start();
        while (!m_stop && m_sent < m_total) {
            // Paced: never ahead of total × elapsed / duration.
            const qint64 due = m_total * std::min<qint64>(clock.elapsed(), m_seconds * 1000LL) / (m_seconds * 1000LL);
            if (m_sent >= due + block.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const ssize_t n = ::send(c, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break; // the channel dropped the link
            m_sent += n;
        }
        ::close(c);
    }

    const qint64 m_total;
    const int m_seconds;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// Paints every 50 ms and asks the channel for its link, as a state tile.
class Tile : public QWidget {
public:
    explicit Tile(TSendThread* channel) : m_channel(channel) {
        resize(360, 16);
        m_timer.callOnTimeout([this] { repaint(); });
        m_timer.start(50);
    }
    int Connected = 0;

protected:
    void paintEvent(QPaintEvent*) override { Connected += m_channel->Connected() ? 1 : 0; }

private:
    TSendThread* m_channel;
    QTimer m_timer;
};

struct Result {
    qint64 sentMb = 0;
    qint64 replies = 0;
    bool dropped = false;
    qint64 longestStallMs = 0;
    double seconds = 0;
};

Result Round(qint64 megabytes, int seconds, bool windowTakesReplies) {
    const QString address = testsupport::LoopbackAddress::next();
    FloodingDevice device(address, megabytes * 1000 * 1000, seconds);
    TSafeStringList queue, replies, polls;
    TtreeDate tree;
    tree.SetIP(address);
    tree.Port = 8192;
    tree.Category = 1;
    tree.DeviceId = 1;
    Result r;
    plat::EventReceiver window([&](unsigned, std::intptr_t code, std::intptr_t) -> std::intptr_t {
        if (code == DeviceData) {
            ++r.replies;
            if (windowTakesReplies)
                (void)replies.TakeFirst();
        } else if (code == DeviceDisconnected) {
            r.dropped = true;
        }
        return 0;
    });
    TSendThread channel(window.target(), &queue, &replies);
    channel.TreeDate = &tree;
    channel.PollList = &polls;
    Tile tile(&channel);
    tile.show();

    // The event loop's pulse: a 10 ms timer; a late tick is a stall.
    QElapsedTimer clock, pulse;
    clock.start();
    pulse.start();
    QTimer beat;
    beat.callOnTimeout([&] {
        r.longestStallMs = std::max(r.longestStallMs, pulse.restart() - 10);
        if (clock.elapsed() > (seconds + 2) * 1000LL)
            QApplication::quit();
    });
    beat.start(10);
    channel.Resume();
    QApplication::exec();
    channel.Terminate();
    channel.WaitFor();
    window.close();
    r.sentMb = device.Sent() / 1000 / 1000;
    r.seconds = clock.elapsed() / 1000.0;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    std::printf("Flood bench: a device sends %lld MB of data replies over %d s to one channel.\n",
                static_cast<long long>(megabytes), seconds);
    std::printf("Goals: peak memory under %.0f MB, no event-loop stall over %lld ms.\n\n", MemoryGoalMb,
                static_cast<long long>(StallGoalMs));
    std::printf("%-28s %9s %10s %8s %11s %13s\n", "window", "sent MB", "replies", "dropped", "stall ms",
                "peak mem MB");
    bool ok = true;
    for (const bool takes : {true, false}) {
        const Result r = Round(megabytes, seconds, takes);
        const double memory = peakMemoryMb();
        std::printf("%-28s %9lld %10lld %8s %11lld %13.1f\n", takes ? "takes every reply" : "takes no reply",
                    static_cast<long long>(r.sentMb), static_cast<long long>(r.replies), r.dropped ? "yes" : "no",
                    static_cast<long long>(r.longestStallMs), memory);
        ok = ok && r.longestStallMs <= StallGoalMs && memory < MemoryGoalMb;
    }
    std::printf("\n%s\n", ok ? "Goals met." : "Goals NOT met.");
    return ok ? 0 : 1;
}
