#pragma once
// The warnings the program logs while one lives (the test's own thread and
// any other), for tests that check what goes to the log only.
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class WarningLog {
public:
    WarningLog() {
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtWarningMsg)
                return;
            QMutexLocker lock(&mutex());
            lines() << text;
        });
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    QStringList texts() const {
        QMutexLocker lock(&mutex());
        return lines();
    }
    // The lines that hold the text.
    QStringList containing(const QString& text) const { return texts().filter(text); }

private:
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
