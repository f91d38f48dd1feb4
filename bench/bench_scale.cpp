// Scale bench: each program with N devices on fake peers, in a working
// folder of its own. Per N it prints the time to a usable window, the
// start-up pass (Hubdesk), idle CPU and thread wake-ups per second, the
// thread count, the peak memory and the longest event-loop stall once the
// window is usable (Hubdesk's start-up pass runs in that time). For
// Hubdesk_User the window counts as shown at its first paint and the device
// list as usable once every saved device is in; its stalls count from the
// show on, through the load and 3 s of connects; its memory per device is
// the resident growth from before the main window to then, with no device
// window opened. Hubdesk_User runs offscreen and, when xvfb-run is
// installed, once more under a virtual X server.
//
// The peers run here, on one thread: an answering device greets and
// completes every request, a silent one accepts and says nothing, a refused
// one has nothing listening. Hubdesk_User gets half answering and half
// refused devices; Hubdesk the same with every tenth device silent, and at
// the largest N once more with every device answering and every one
// refused and every one silent, for the start-up pass alone. Each
// program runs in a process of its own (bench_scale_user,
// bench_scale_hubdesk beside this one), which measures itself.
//
// With --nofile L, Hubdesk_User runs under a limit of L open files (soft and
// hard alike, so the program cannot raise it) and its row tells how many
// devices it loaded and how many it could not load or connect.
//
// Usage: bench_scale [--seconds S] [--n 10,100,500,1000] [--program user|hubdesk|both] [--nofile L] [--no-x]
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "tests/support/LoopbackAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#ifndef HD_SOURCE_DIR
#define HD_SOURCE_DIR "."
#endif

namespace {

// Hubdesk_User: idle CPU with 500 and with 1,000 devices; wake-ups with 500
// or more; with 1,000 the main window shown, the memory before any device
// window is opened.
constexpr double UserCpuGoal500 = 0.5;
constexpr double UserCpuGoal1000 = 1.0;
constexpr double UserWakeupGoal = 500;
constexpr qint64 UserShownGoalMs = 1000;
constexpr double UserMemoryGoalMb = 150;
constexpr qint64 StallGoalMs = 100;
// Hubdesk's start-up pass over 500 devices that all answer / are all refused.
constexpr qint64 AnsweringPassGoalMs = 2000;
constexpr qint64 RefusedPassGoalMs = 5000;
// The same over 500 silent devices (each has its two seconds of tries) and
// over the mix with a tenth of them silent.
constexpr qint64 SilentPassGoalMs = 5000;
constexpr qint64 MixedPassGoalMs = 5000;

enum class Role { Answering, Silent, Refused };

struct Device {
    QString name;
    QString address;
    Role role;
};

// Every answering and silent device of one run, served on one thread.
class Peers {
public:
    explicit Peers(const std::vector<Device>& devices) : m_stop(eventfd(0, EFD_CLOEXEC)) {
        for (const Device& d : devices) {
            if (d.role == Role::Refused)
                continue;
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const int one = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(8192);
            ::inet_pton(AF_INET, d.address.toLatin1().constData(), &a.sin_addr);
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 8) != 0) {
                std::perror("peer");
                ::close(s);
                continue;
            }
            m_listeners[s] = d.role;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~Peers() {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        for (const auto& [fd, role] : m_listeners)
            ::close(fd);
        for (const auto& [fd, role] : m_connections)
            ::close(fd);
        ::close(m_stop);
    }

private:
    void Serve() {
        const char greeting[] = {0x01, 0x06, 0x00, 0x00};
        const char done[] = {0x01, 0x08, 0x00, 0x00};
        for (;;) {
            std::vector<pollfd> fds{{m_stop, POLLIN, 0}};
            for (const auto& [fd, role] : m_listeners)
                fds.push_back({fd, POLLIN, 0});
            for (const auto& [fd, role] : m_connections)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                const int fd = fds[i].fd;
                if (auto l = m_listeners.find(fd); l != m_listeners.end()) {
                    const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (c < 0)
                        continue;
                    if (l->second == Role::Answering)
                        (void)!::send(c, greeting, sizeof greeting, MSG_NOSIGNAL);
                    m_connections[c] = l->second;
                    continue;
                }
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    ::close(fd);
                    m_connections.erase(fd);
                } else if (m_connections[fd] == Role::Answering) {
                    (void)!::send(fd, done, sizeof done, MSG_NOSIGNAL);
                }
            }
        }
    }

    int m_stop;
    std::map<int, Role> m_listeners;
    std::map<int, Role> m_connections;
    std::thread m_thread;
};

// The devices of one run: the mix, or every one answering, refused or silent.
enum class Mix { Mixed, Answering, Refused, Silent };

std::vector<Device> makeDevices(int n, bool withSilent, Mix mix) {
    std::vector<Device> devices;
    for (int i = 0; i < n; ++i) {
        Role role = i % 2 == 0 ? Role::Answering : Role::Refused;
        if (withSilent && i % 10 == 9)
            role = Role::Silent;
        if (mix == Mix::Answering)
            role = Role::Answering;
        else if (mix == Mix::Refused)
            role = Role::Refused;
        else if (mix == Mix::Silent)
            role = Role::Silent;
        devices.push_back({QStringLiteral("Dev%1").arg(i), testsupport::LoopbackAddress::next(), role});
    }
    return devices;
}

// Hubdesk_User: the starter Hubdesk.Dat and every device as a single QAM modulator.
void writeUserFolder(const QString& folder, const std::vector<Device>& devices) {
    const QString dat = QDir(folder).filePath(QStringLiteral("Hubdesk.Dat"));
    QFile::copy(QStringLiteral(HD_SOURCE_DIR "/data/Hubdesk_User/Hubdesk.Dat"), dat);
    QFile::setPermissions(dat, QFile::ReadOwner | QFile::WriteOwner);
    const plat::IniBatch batch(dat);
    plat::IniFile ini(dat);
    ini.writeInteger(QStringLiteral("Setting"), QStringLiteral("Lag"), 2);
    QStringList values;
    for (const Device& d : devices)
        values << d.name + QLatin1Char('|') + d.address + QStringLiteral("|8192|5|1");
    for (int i = 0; i < int(values.size()); ++i)
        ini.writeString(QStringLiteral("EquData"), QString::number(i), values[i]);
}

// Hubdesk: one QAM modulator kind holding every device, and their addresses.
void writeHubdeskFolder(const QString& folder, const std::vector<Device>& devices) {
    QString settings = QStringLiteral("[system]\r\nlanguage=0\r\nauto=1\r\n");
    QStringList tree{QStringLiteral("Head-end"), QStringLiteral("\tQAM Modulator")};
    for (const Device& d : devices) {
        settings += QStringLiteral("[%1]\r\nIP Address=%2\r\n").arg(d.name, d.address);
        tree << QStringLiteral("\t\t") + d.name;
    }
    QFile s(QDir(folder).filePath(QStringLiteral("Setting.vqs")));
    if (s.open(QIODevice::WriteOnly))
        s.write(plat::toCp936(settings));
    QFile t(QDir(folder).filePath(QStringLiteral("syspar.dll")));
    if (t.open(QIODevice::WriteOnly))
        t.write(plat::toCp936(tree.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

struct Row {
    qint64 usableMs = -1, passMs = -1, stallMs = -1;
    double cpu = -1, wakeups = -1, peakMb = -1;
    int threads = -1;
    // Hubdesk_User: devices loaded, devices short of resources, boxes shown.
    int loaded = -1, shortages = -1, boxes = -1;
    // Hubdesk_User: first paint of the main window, peak memory once loaded
    // and connected, resident growth per device.
    qint64 shownMs = -1;
    double loadedPeakMb = -1, kbPerDevice = -1;
};

// Open files the measured program may have; 0: as inherited.
rlim_t openFilesLimit = 0;

Row runOnce(const QString& program, int n, int seconds, Mix mix = Mix::Mixed, bool underX = false) {
    const bool hubdesk = program == QLatin1String("hubdesk");
    const std::vector<Device> devices = makeDevices(n, hubdesk, mix);
    QTemporaryDir work;
    if (hubdesk)
        writeHubdeskFolder(work.path(), devices);
    else
        writeUserFolder(work.path(), devices);
    Peers peers(devices);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HUBDESK_APP_DIR"), work.path());
    env.insert(QStringLiteral("HUBDESK_UDP_BIND"), testsupport::LoopbackAddress::next());
    if (underX)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    else if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::SeparateChannels);
    if (openFilesLimit > 0)
        run.setChildProcessModifier([] {
            const rlimit limit{openFilesLimit, openFilesLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_scale_") + program);
    if (underX)
        run.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"),
                                               QStringLiteral("-screen 0 1280x1024x24"), path, QString::number(n),
                                               QString::number(seconds)});
    else
        run.start(path, {QString::number(n), QString::number(seconds)});
    run.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    Row row;
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("RESULT usable_ms=(-?\\d+) pass_ms=(-?\\d+) cpu=([\\d.]+) wakeups=([\\d.]+) threads=(\\d+) "
                       "peak_mb=([\\d.]+) stall_ms=(-?\\d+)")).match(out);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "%s with %d devices gave no result:\n%s\n%s\n", qPrintable(program), n, qPrintable(out),
                     run.readAllStandardError().constData());
        return row;
    }
    row.usableMs = m.captured(1).toLongLong();
    row.passMs = m.captured(2).toLongLong();
    row.cpu = m.captured(3).toDouble();
    row.wakeups = m.captured(4).toDouble();
    row.threads = m.captured(5).toInt();
    row.peakMb = m.captured(6).toDouble();
    row.stallMs = m.captured(7).toLongLong();
    const QRegularExpressionMatch load =
        QRegularExpression(QStringLiteral("loaded=(\\d+) short=(\\d+) boxes=(\\d+)")).match(out);
    if (load.hasMatch()) {
        row.loaded = load.captured(1).toInt();
        row.shortages = load.captured(2).toInt();
        row.boxes = load.captured(3).toInt();
    }
    const QRegularExpressionMatch shown = QRegularExpression(
        QStringLiteral("shown_ms=(-?\\d+) loaded_peak_mb=([\\d.]+) kb_per_device=(-?[\\d.]+)")).match(out);
    if (shown.hasMatch()) {
        row.shownMs = shown.captured(1).toLongLong();
        row.loadedPeakMb = shown.captured(2).toDouble();
        row.kbPerDevice = shown.captured(3).toDouble();
    }
    return row;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 30;
    QList<int> counts{10, 100, 500, 1000};
    bool withX = !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty();
    QStringList programs{QStringLiteral("user"), QStringLiteral("hubdesk")};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        if (args[i] == QLatin1String("--no-x")) {
            withX = false;
            --i;
            continue;
        }
        if (i + 1 >= args.size())
            break;
        if (args[i] == QLatin1String("--seconds")) {
            seconds = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--n")) {
            counts.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                counts << std::max(1, n.toInt());
        } else if (args[i] == QLatin1String("--program") && args[i + 1] != QLatin1String("both")) {
            programs = {args[i + 1]};
        } else if (args[i] == QLatin1String("--nofile")) {
            openFilesLimit = rlim_t(std::max(16, args[i + 1].toInt()));
        }
    }
    std::printf("Scale bench: each program with N devices on fake peers (half answering, half refused;\n"
                "for Hubdesk every tenth silent), idle measured over %d s.\n",
                seconds);
    std::printf("Goals: Hubdesk_User idle under %.1f%% CPU with 500 devices and under %.0f%% with 1,000, under %.0f\n"
                "       wake-ups per second from 500; with 1,000 its main window shown under %lld ms and its memory\n"
                "       under %.0f MB before any device window is opened (offscreen and under X);\n"
                "       no event-loop stall over %lld ms in either program (Hubdesk_User: from its show through\n"
                "       the connects; Hubdesk: once its window is usable);\n"
                "       Hubdesk's start-up pass over 500 answering devices under %lld s, over 500 refused under %lld s,\n"
                "       over 500 silent under %lld s, over 500 mixed under %lld s.\n\n",
                UserCpuGoal500, UserCpuGoal1000, UserWakeupGoal, static_cast<long long>(UserShownGoalMs),
                UserMemoryGoalMb, static_cast<long long>(StallGoalMs),
                static_cast<long long>(AnsweringPassGoalMs / 1000), static_cast<long long>(RefusedPassGoalMs / 1000),
                static_cast<long long>(SilentPassGoalMs / 1000), static_cast<long long>(MixedPassGoalMs / 1000));
    std::printf("%-21s %5s %8s %10s %10s %8s %11s %8s %9s %9s %9s %9s\n", "program", "N", "shown ms", "usable ms",
                "pass ms", "CPU %", "wake-ups/s", "threads", "loaded MB", "KB/dev", "peak MB", "stall ms");
    bool ok = true;
    const auto report = [&](const QString& name, int n, const Row& r) {
        const auto orDash = [](double v, int decimals) {
            return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', decimals);
        };
        std::printf("%-21s %5d %8s %10lld %10s %8.2f %11.0f %8d %9s %9s %9.1f %9lld\n", qPrintable(name), n,
                    qPrintable(orDash(double(r.shownMs), 0)), static_cast<long long>(r.usableMs),
                    qPrintable(orDash(double(r.passMs), 0)), r.cpu, r.wakeups, r.threads,
                    qPrintable(orDash(r.loadedPeakMb, 1)), qPrintable(orDash(r.kbPerDevice, 0)), r.peakMb,
                    static_cast<long long>(r.stallMs));
        if (r.loaded >= 0)
            std::printf("%-21s %5s loaded %d of %d devices, %d short of resources, %d message box(es)%s\n", "", "",
                        r.loaded, n, r.shortages, r.boxes,
                        openFilesLimit > 0 ? qPrintable(QStringLiteral(" (limit %1 open files)").arg(openFilesLimit))
                                           : "");
        std::fflush(stdout);
        ok = ok && r.usableMs >= 0 && r.stallMs <= StallGoalMs;
    };
    for (const QString& program : programs) {
        const bool user = program == QLatin1String("user");
        for (const int n : counts) {
            for (const bool underX : {false, true}) {
                if (underX && (!user || !withX))
                    continue;
                const Row r = runOnce(program, n, seconds, Mix::Mixed, underX);
                report(user ? (underX ? QStringLiteral("Hubdesk_User (X)") : QStringLiteral("Hubdesk_User"))
                            : QStringLiteral("Hubdesk"),
                       n, r);
                if (!user) {
                    if (n >= 500)
                        ok = ok && r.passMs >= 0 && r.passMs < MixedPassGoalMs;
                    continue;
                }
                // Under a lowered limit every device must still be loaded.
                if (openFilesLimit > 0)
                    ok = ok && r.loaded == n;
                if (n >= 500)
                    ok = ok && r.wakeups < UserWakeupGoal;
                if (n == 500)
                    ok = ok && r.cpu < UserCpuGoal500;
                if (n >= 1000)
                    ok = ok && r.cpu < UserCpuGoal1000 && r.shownMs >= 0 && r.shownMs < UserShownGoalMs &&
                         r.loadedPeakMb < UserMemoryGoalMb;
            }
        }
        if (user)
            continue;
        // The pass with every device answering, then every one refused.
        const int n = counts.last();
        const Row answering = runOnce(program, n, 1, Mix::Answering);
        report(QStringLiteral("Hubdesk (answering)"), n, answering);
        const Row refused = runOnce(program, n, 1, Mix::Refused);
        report(QStringLiteral("Hubdesk (refused)"), n, refused);
        const Row silent = runOnce(program, n, 1, Mix::Silent);
        report(QStringLiteral("Hubdesk (silent)"), n, silent);
        if (n >= 500)
            ok = ok && answering.passMs >= 0 && answering.passMs < AnsweringPassGoalMs && refused.passMs >= 0 &&
                 refused.passMs < RefusedPassGoalMs && silent.passMs >= 0 && silent.passMs < SilentPassGoalMs;
    }
    std::printf("\n%s\n", ok ? "Goals met." : "Goals NOT met.");
    return ok ? 0 : 1;
}
