#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder only this user can write, so nobody else can plant or hold
// our lock file.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString runtimeFolder() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && isPrivateFolder(xdg))
        return xdg;
    const QString tmp = QStringLiteral("/tmp/hubdesk-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(tmp).constData(), 0700);
    return tmp;
}

} // namespace

SingleInstance::SingleInstance(const QString& name) {
    // Percent-encoding keeps distinct names distinct and makes any name one
    // plain file name.
    const QString file = QStringLiteral("hubdesk-%1.lock").arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));
    m_fileName = QDir(runtimeFolder()).filePath(file);
}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::tryAcquire() {
    if (m_fd >= 0)
        return true;
    m_error.clear();
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!isPrivateFolder(folder)) {
        m_error = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return true;
    }
    const int fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(m_fileName, systemError());
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        m_error = held ? QStringLiteral("%1 is held by another process").arg(m_fileName)
                       : QStringLiteral("%1: %2").arg(m_fileName, systemError());
        ::close(fd);
        return !held;
    }
    m_fd = fd;
    return true;
}

void SingleInstance::release() {
    if (m_fd < 0)
        return;
    // The file stays: removing it could let a second copy lock a new file
    // while a third still waits on the old one.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace plat
