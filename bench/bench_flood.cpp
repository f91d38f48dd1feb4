// A device that floods the real program: Hubdesk_User's main window with one
// device in its list, whose fake device greets and then sends one pattern
// as fast as it can. Per device kind and pattern it prints the peak memory,
// the longest event-loop stall, the megabytes the device got out, how often
// the program dropped the link and the warnings it logged.
//
// Kinds: the four-channel encoder (its window takes no reply), the single
// QAM modulator and the multi-function multiplexer (its window walks every
// reply). Patterns: well-formed data replies, random bytes, and the bytes
// 00 01 02 .. FF over and over. The device window is not opened, as after a
// start; with --opened the device is selected first, so its window is made.
//
// Each round runs in a process of its own (this program again, with
// --round), so one round's peak is not the next one's.
//
// Usage: bench_flood [--seconds S] [--opened]
//        bench_flood --round <category> <model> <pattern> <seconds> <opened>
#include "ScaleProbe.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/core/UDP_Server.h"
#include "platform/AppFolder.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/TreeView.h"
#include "tests/support/LoopbackAddress.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#ifndef HD_SOURCE_DIR
#define HD_SOURCE_DIR "."
#endif

namespace {

constexpr double MemoryGoalMb = 100;
constexpr qint64 StallGoalMs = 100;

// One block of the pattern, sent again and again.
QByteArray patternBlock(const QString& pattern) {
    QByteArray block;
    if (pattern == QLatin1String("replies")) {
        // Data replies with one 1024-byte item each.
        QByteArray frame("\x01\x03\x04\x04\x0A\xFF\x04\x00", 8);
        for (int i = 0; i < 1024; ++i)
            frame.append(char(i % 251));
        block = frame.repeated(64);
    } else if (pattern == QLatin1String("random")) {
        QRandomGenerator random(50);
        block.resize(1 << 20);
        for (char& c : block)
            c = char(random.bounded(256));
    } else {
        for (int i = 0; i < 256 * 256; ++i)
            block.append(char(i & 0xFF));
    }
    return block;
}

// Accepts connections on address:8192; each is greeted and then flooded
// until the program drops it.
class FloodingDevice {
public:
    FloodingDevice(const QString& address, QByteArray block) : m_block(std::move(block)) {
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
        m_thread.join();
        ::close(m_listen);
    }
    qint64 Sent() const { return m_sent; }
    int Connections() const { return m_connections; }
    int Dropped() const { return m_dropped; }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            ++m_connections;
            const char greeting[] = {0x01, 0x06, 0x00, 0x00};
            bool open = ::send(c, greeting, sizeof greeting, MSG_NOSIGNAL) > 0;
            while (open && !m_stop) {
                pollfd w{c, POLLOUT, 0};
                if (::poll(&w, 1, 50) <= 0)
                    continue;
                if (w.revents & (POLLERR | POLLHUP)) {
                    open = false;
                    break;
                }
                const ssize_t n = ::send(c, m_block.constData(), size_t(m_block.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (n <= 0)
                    open = false;
                else
                    m_sent += n;
            }
            if (!open)
                ++m_dropped;
            ::close(c);
        }
    }

    const QByteArray m_block;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_dropped{0};
    std::thread m_thread;
};

std::atomic<int> droppedWarnings{0};

void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("link dropped")))
        ++droppedWarnings;
}

int RunRound(int argc, char** argv) {
    const int category = atoi(argv[2]);
    const int model = atoi(argv[3]);
    const QString pattern = QString::fromLatin1(argv[4]);
    const int seconds = std::max(1, atoi(argv[5]));
    const bool opened = atoi(argv[6]) != 0;
    plat::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Hubdesk_User"));
    plat::ScriptedDialogService dialogs;
    plat::installDialogService(&dialogs);
    qInstallMessageHandler(countWarnings);

    QTemporaryDir work;
    const QString dat = QDir(work.path()).filePath(QStringLiteral("Hubdesk.Dat"));
    QFile::copy(QStringLiteral(HD_SOURCE_DIR "/data/Hubdesk_User/Hubdesk.Dat"), dat);
    QFile::setPermissions(dat, QFile::ReadOwner | QFile::WriteOwner);
    const QString address = testsupport::LoopbackAddress::next();
    {
        plat::IniFile ini(dat);
        ini.writeInteger(QStringLiteral("Setting"), QStringLiteral("Lag"), 2);
        ini.writeString(QStringLiteral("EquData"), QStringLiteral("0"),
                        QStringLiteral("Flood|%1|8192|%2|%3").arg(address).arg(category).arg(model));
    }
    plat::setAppFolderOverride(work.path());
    TFromUDP_Server::SetDefaultBindAddress(testsupport::LoopbackAddress::next());

    FloodingDevice device(address, patternBlock(pattern));
    scalebench::Pulse pulse;
    qint64 stallMs = 0;
    int loaded = 0;
    // Counted before the window goes: its end closes the link too.
    int connections = 0, dropped = 0;
    qint64 sent = 0;
    {
        TFormMain form;
        form.show();
        plat::pumpUntil([&] { return Glob && !Glob->Devices.isEmpty(); }, 60000);
        plat::processMessages();
        loaded = int(Glob->Devices.size());
        if (opened && loaded > 0) {
            form.ListTreeView->SetSelected(Glob->Devices.at(0)->Node);
            form.ShowSettings();
        }
        pulse.start();
        plat::pumpFor(seconds * 1000);
        pulse.stop();
        stallMs = pulse.longestStallMs();
        connections = device.Connections();
        dropped = device.Dropped();
        sent = device.Sent();
    }
    const scalebench::ProcessFigures f = scalebench::processFigures();
    std::printf("RESULT loaded=%d peak_mb=%.1f stall_ms=%lld sent_mb=%lld connections=%d drops=%d warnings=%d "
                "boxes=%d\n",
                loaded, f.peakMb, static_cast<long long>(stallMs), static_cast<long long>(sent / 1000000), connections,
                dropped, droppedWarnings.load(), int(dialogs.shown().size()));
    std::fflush(stdout);
    return 0;
}

struct Kind {
    int category, model;
    const char* name;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc >= 7 && QByteArray(argv[1]) == "--round")
        return RunRound(argc, argv);
    QCoreApplication app(argc, argv);
    int seconds = 8;
    bool opened = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--opened"))
            opened = true;
    }
    const Kind kinds[] = {{1, 1, "four-channel encoder"}, {5, 1, "QAM modulator"}, {3, 3, "multi-function mux"}};
    const char* const patterns[] = {"replies", "random", "ramp"};
    std::printf("Flood bench: Hubdesk_User with one device that greets and then floods it for %d s%s.\n", seconds,
                opened ? " (its window opened)" : "");
    std::printf("Goals: peak memory under %.0f MB, no event-loop stall over %lld ms, for every kind and pattern.\n\n",
                MemoryGoalMb, static_cast<long long>(StallGoalMs));
    std::printf("%-22s %-8s %9s %9s %8s %12s %9s %9s\n", "device", "pattern", "sent MB", "stall ms", "peak MB",
                "connections", "dropped", "warnings");
    bool ok = true;
    for (const Kind& kind : kinds) {
        for (const char* pattern : patterns) {
            QProcess round;
            round.setProcessChannelMode(QProcess::SeparateChannels);
            round.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--round"), QString::number(kind.category), QString::number(kind.model),
                         QString::fromLatin1(pattern), QString::number(seconds), opened ? "1" : "0"});
            round.waitForFinished(-1);
            const QString out = QString::fromLocal8Bit(round.readAllStandardOutput());
            const QRegularExpressionMatch m = QRegularExpression(
                QStringLiteral("RESULT loaded=(\\d+) peak_mb=([\\d.]+) stall_ms=(-?\\d+) sent_mb=(\\d+) "
                               "connections=(\\d+) drops=(\\d+) warnings=(\\d+)")).match(out);
            if (!m.hasMatch()) {
                std::printf("%-22s %-8s gave no result (exit %d)\n%s\n", kind.name, pattern, round.exitCode(),
                            round.readAllStandardError().right(2000).constData());
                ok = false;
                continue;
            }
            const double peak = m.captured(2).toDouble();
            const qint64 stall = m.captured(3).toLongLong();
            std::printf("%-22s %-8s %9s %9lld %8.1f %12s %9s %9s\n", kind.name, pattern, qPrintable(m.captured(4)),
                        static_cast<long long>(stall), peak, qPrintable(m.captured(5)), qPrintable(m.captured(6)),
                        qPrintable(m.captured(7)));
            std::fflush(stdout);
            ok = ok && m.captured(1).toInt() == 1 && peak < MemoryGoalMb && stall <= StallGoalMs;
        }
    }
    std::printf("\n%s\n", ok ? "Goals met." : "Goals NOT met.");
    return ok ? 0 : 1;
}
