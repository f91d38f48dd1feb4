#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <cerrno>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

struct FileLock::Entry {
    QRecursiveMutex mutex; // threads of this process
    QByteArray path;       // the locked file, encoded
    int fd = -1;           // holds the flock while depth > 0
    int depth = 0;
    bool created = false;
    bool written = false;
};

namespace {

// One entry per file for the whole run: the flock belongs to one open file,
// so every holder in this process must share it.
FileLock::Entry& entryFor(const QString& target) {
    static QMutex guard;
    static std::map<QString, std::unique_ptr<FileLock::Entry>> entries;
    const QFileInfo info(target);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString key = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
    QMutexLocker locker(&guard);
    std::unique_ptr<FileLock::Entry>& e = entries[key];
    if (!e) {
        e = std::make_unique<FileLock::Entry>();
        e->path = QFile::encodeName(key);
    }
    return *e;
}

int openForLock(const char* path, bool& created) {
    // Non-blocking so that a FIFO in the file's place cannot hang us; it has
    // no effect on a regular file.
    const int base = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (;;) {
        created = false;
        for (const int mode : {O_RDWR, O_RDONLY, O_WRONLY}) {
            const int fd = ::open(path, mode | base);
            if (fd >= 0)
                return fd;
            if (errno != EACCES)
                break;
        }
        if (errno != ENOENT)
            return -1;
        const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | base, 0666);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Someone else created it in between: open theirs.
    }
}

bool sameFile(int fd, const char* path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Locks the file the path names now: a holder may replace it while we wait,
// and then the lock we got is on a file nobody reads any more.
bool acquire(FileLock::Entry& e) {
    for (;;) {
        bool created = false;
        const int fd = openForLock(e.path.constData(), created);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        int rc;
        while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(fd);
            return false;
        }
        if (sameFile(fd, e.path.constData())) {
            e.fd = fd;
            e.created = created;
            e.written = false;
            return true;
        }
        ::close(fd);
    }
}

void release(FileLock::Entry& e) {
    struct stat st {};
    // A file we only made to lock goes again, unless someone wrote to it.
    if (e.created && !e.written && ::fstat(e.fd, &st) == 0 && st.st_size == 0 && sameFile(e.fd, e.path.constData()))
        ::unlink(e.path.constData());
    ::close(e.fd); // drops the flock
    e.fd = -1;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

const QLatin1String kTempInfix(".writing-");

// Temporary copies of this file that a killed write left behind. Called
// under the lock: every writer of these names holds it while they exist.
void removeStaleTemporaries(const QString& target) {
    const QFileInfo info(target);
    QDir folder(info.absolutePath());
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(info.fileName() + kTempInfix) +
                                  QLatin1String("[A-Za-z0-9]{6}$"));
    const QStringList names = folder.entryList({info.fileName() + kTempInfix + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (ours.match(name).hasMatch())
            folder.remove(name);
}

} // namespace

FileLock::FileLock(const QString& fileName) {
    Entry& e = entryFor(wholeFileTarget(fileName));
    e.mutex.lock();
    if (e.depth == 0 && !acquire(e)) {
        e.mutex.unlock();
        return;
    }
    ++e.depth;
    m_entry = &e;
}

FileLock::~FileLock() {
    if (!m_entry)
        return;
    if (--m_entry->depth == 0)
        release(*m_entry);
    m_entry->mutex.unlock();
}

QString wholeFileTarget(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isSymLink())
        return fileName;
    // A dangling link has no canonical path: its target is created.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool writeWholeFile(const QString& fileName, const QByteArray& bytes) {
    const QString target = wholeFileTarget(fileName);
    FileLock lock(target);
    if (!lock.locked())
        return false;
    FileLock::Entry& e = *lock.m_entry;
    struct stat old {};
    // Renaming would get past a file its owner made read-only.
    if (::fstat(e.fd, &old) != 0 || ::access(e.path.constData(), W_OK) != 0)
        return false;
    removeStaleTemporaries(target);

    QByteArray temp = e.path + QByteArray(kTempInfix.data(), kTempInfix.size()) + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, old.st_mode & 07777) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0 &&
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::rename(temp.constData(), e.path.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        ::close(fd);
        return false;
    }
    // The lock moves to the new file; waiters on the old one look again.
    ::close(e.fd);
    e.fd = fd;
    e.written = true;
    return true;
}

} // namespace plat
