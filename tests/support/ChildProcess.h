#pragma once
// Helpers for tests that need a second process: the test binary runs itself
// with a filter that selects one disabled "child" test.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Points XDG_RUNTIME_DIR (where the single-instance locks live) at a fresh
// folder for the object's lifetime, so tests never meet a real program's lock.
class ScopedRuntimeDir {
public:
    ScopedRuntimeDir();
    ~ScopedRuntimeDir();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

// Starts this test binary again running only the test `filter` (disabled
// tests included) with `env` added to the environment, and returns once the
// child printed "ready". False (with the child killed) when it never did.
bool startSelfChild(QProcess& child, const QString& filter,
                    const QProcessEnvironment& extra = QProcessEnvironment());

// In the child: says "ready" and blocks until the parent closes our input.
void signalReadyAndWaitForStdinClose();

} // namespace testsupport
