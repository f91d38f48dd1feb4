/*
 * Maps registry-style keys onto the sections of an ini file. Each operation asks fileName() for
 * the current store, normalises the key path through section() and opens the file anew, so a
 * changed override takes effect with the next call.
 */
#include "platform/Registry.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace plat {
namespace {

QMutex g_mutex;
QString g_override;

// Drops empty path parts: "\Software\\Hubdesk\" becomes "Software\Hubdesk", and a path of
// backslashes alone becomes empty.
QString section(const QString& keyPath) {
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

} // namespace

QString Registry::fileName() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("hubdesk/registry.ini"));
}

void Registry::setFileOverride(const QString& fileName) {
    QMutexLocker lock(&g_mutex);
    // Made absolute now, so a later change of working directory does not move the store.
    g_override = fileName.isEmpty() ? QString() : QFileInfo(fileName).absoluteFilePath();
}

QString Registry::readString(const QString& keyPath, const QString& valueName, const QString& def) {
    return IniFile(fileName()).readString(section(keyPath), valueName, def);
}

void Registry::writeString(const QString& keyPath, const QString& valueName, const QString& value) {
    const QString file = fileName();
    // The first write makes the store's folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
    IniFile(file).writeString(section(keyPath), valueName, value);
}

bool Registry::valueExists(const QString& keyPath, const QString& valueName) {
    return IniFile(fileName()).valueExists(section(keyPath), valueName);
}

bool Registry::keyExists(const QString& keyPath) {
    return IniFile(fileName()).sectionExists(section(keyPath));
}

void Registry::deleteKey(const QString& keyPath) {
    const QString key = section(keyPath);
    // An empty key would stand for the root, so nothing is deleted.
    if (key.isEmpty())
        return;
    IniFile store(fileName());
    // The trailing backslash limits the prefix match to real subkeys: deleting "A\B" takes "A\B\C"
    // but leaves "A\BC".
    const QString below = key + QLatin1Char('\\');
    for (const QString& name : store.sectionNames()) {
        if (name.compare(key, Qt::CaseInsensitive) == 0 || name.startsWith(below, Qt::CaseInsensitive))
            store.eraseSection(name);
    }
}

} // namespace plat
