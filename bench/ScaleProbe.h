#pragma once
// What the scale bench measures inside a program's process: the event
// loop's longest stall, and from /proc the CPU time, the thread wake-ups
// (context switches of every thread), the thread count and the peak memory.
// A runner prints its figures as one "RESULT key=value ..." line.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>

namespace scalebench {

struct ProcessFigures {
    double cpuSeconds = 0;
    qint64 switches = 0;
    int threads = 0;
    double peakMb = 0;
};

inline QByteArray readProc(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Key:   value kB" lines of a /proc status file.
inline qint64 statusValue(const QByteArray& status, const QByteArray& key) {
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

inline ProcessFigures processFigures() {
    ProcessFigures f;
    const QByteArray stat = readProc(QStringLiteral("/proc/self/stat"));
    // Fields after the command's closing parenthesis: utime is the 14th field
    // of the line, the 12th after it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double tick = double(sysconf(_SC_CLK_TCK));
    if (fields.size() > 12)
        f.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    const QByteArray status = readProc(QStringLiteral("/proc/self/status"));
    f.threads = int(statusValue(status, "Threads"));
    f.peakMb = double(statusValue(status, "VmHWM")) / 1024.0;
    // Every thread's context switches, ended threads included.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    f.switches = u.ru_nvcsw + u.ru_nivcsw;
    return f;
}

// Resident memory now.
inline double residentMb() {
    return double(statusValue(readProc(QStringLiteral("/proc/self/status")), "VmRSS")) / 1024.0;
}

// Calls back once, at the widget's first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QObject* widget, std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_onPaint) {
            watched->removeEventFilter(this);
            std::exchange(m_onPaint, {})();
        }
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// A 10 ms timer on the user-interface thread; a late tick is a stall.
class Pulse {
public:
    Pulse() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.callOnTimeout([this] {
            m_longest = std::max(m_longest, m_since.restart() - PeriodMs);
            if (m_onTick)
                m_onTick();
        });
    }
    void start(std::function<void()> onTick = {}) {
        m_onTick = std::move(onTick);
        m_since.start();
        m_timer.start(PeriodMs);
    }
    void stop() { m_timer.stop(); }
    qint64 longestStallMs() const { return m_longest; }

private:
    static constexpr qint64 PeriodMs = 10;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    std::function<void()> m_onTick;
};

// Runs the event loop for the idle window and measures it.
struct IdleFigures {
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
};

inline IdleFigures measureIdle(int seconds) {
    const ProcessFigures before = processFigures();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(seconds * 1000, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const double elapsed = clock.elapsed() / 1000.0;
    const ProcessFigures after = processFigures();
    IdleFigures r;
    r.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
    r.wakeupsPerSecond = double(after.switches - before.switches) / elapsed;
    return r;
}

} // namespace scalebench
