/*
 * Lets a parent test and a copy of its own binary meet at a known point. The parent starts the
 * child and collects its output until "ready" shows up; the child prints that word and then blocks
 * on stdin, which keeps it alive until the parent lets go.
 */
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

namespace testsupport {

ScopedRuntimeDir::ScopedRuntimeDir() : saved_(qgetenv("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
}

ScopedRuntimeDir::~ScopedRuntimeDir() {
    // A null array means the variable was unset, which differs from set but empty, so each state
    // is restored as it was.
    if (saved_.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved_);
}

bool startSelfChild(QProcess& child, const QString& filter, const QProcessEnvironment& extra) {
    // The child gets exactly the environment set here, so it starts from the parent's, including a
    // redirected XDG_RUNTIME_DIR.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    if (!child.waitForStarted(10000))
        return false;
    QByteArray out;
    // Output is accumulated because the word may arrive split over several reads.
    while (!out.contains("ready")) {
        if (!child.waitForReadyRead(10000)) {
            child.kill();
            child.waitForFinished(2000);
            return false;
        }
        out += child.readAllStandardOutput();
    }
    return true;
}

void signalReadyAndWaitForStdinClose() {
    std::printf("ready\n");
    // Stdout to a pipe is normally block buffered, so without the flush the parent would wait in
    // vain.
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

} // namespace testsupport
