#pragma once
// Files written whole or not at all, and the lock that keeps two programs
// (or two threads) from interleaving a read-modify-write of one file.
#include <QByteArray>
#include <QString>

namespace plat {

// An exclusive advisory lock on one file, taken by every writer in this
// layer, across processes (flock on the file itself) and across threads.
//
// The lock follows the file: a write under it replaces the file by a new
// one and the lock moves to that one, so a program waiting for the old file
// notices and waits for the new one. A thread that holds the lock may take
// it again (a settings batch holds it across many calls). A missing file is
// created empty to be locked, and removed again when the last holder leaves
// without having written it. Readers need no lock: a file is only ever
// replaced whole.
class FileLock {
public:
    explicit FileLock(const QString& fileName);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the file could not be opened to be locked (no folder, no
    // permission); nothing is held then.
    bool locked() const noexcept { return m_entry != nullptr; }

    struct Entry;

private:
    friend bool writeWholeFile(const QString& fileName, const QByteArray& bytes);
    Entry* m_entry = nullptr;
};

// Replaces the file's content, under its lock: the bytes go to a temporary
// file beside it, which is synced and renamed over the file, so a crash or a
// full disk leaves the old file as it was. The file's permissions are kept;
// a symbolic link is written through. Temporary files left by a killed
// write of this file are removed first. False when anything failed.
bool writeWholeFile(const QString& fileName, const QByteArray& bytes);

// The file a write of `fileName` replaces: the file a link leads to, else
// the file itself.
QString wholeFileTarget(const QString& fileName);

} // namespace plat
