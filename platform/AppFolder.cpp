/*
 * Works out the application folder afresh on each call, so a changed override or environment
 * variable counts from the next call on. The override is the only state kept here, and g_mutex
 * guards it.
 */
#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace plat {
namespace {
QMutex g_mutex;
QString g_override;
} // namespace

QString exeFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // With no application object yet, the process's own link is resolved instead; if that fails,
    // the current directory is used.
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.canonicalFilePath().isEmpty() ? QDir::currentPath() : QFileInfo(self.canonicalFilePath()).absolutePath();
}

QString appFolder() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    const QString env = qEnvironmentVariable("HUBDESK_APP_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    return exeFolder();
}

QString appFile(const QString& name) {
    return QDir(appFolder()).filePath(name);
}

void setAppFolderOverride(const QString& path) {
    QMutexLocker lock(&g_mutex);
    g_override = path.isEmpty() ? QString() : QDir(path).absolutePath();
}

} // namespace plat
