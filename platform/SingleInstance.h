#pragma once
#include <QString>

namespace plat {

// Keeps one copy of a program running per user: a lock on a file named
// after `name` in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// private folder in /tmp). The system drops the lock when its holder ends
// or crashes; programs the holder starts do not inherit it.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another holder has the lock. When the lock file cannot
    // be made at all the check is impossible and the program may run, as
    // it could when the system refused the lock object: errorString() says why.
    bool tryAcquire();
    bool isHeld() const noexcept { return m_fd >= 0; }
    void release();

    QString lockFileName() const { return m_fileName; }
    QString errorString() const { return m_error; }

private:
    QString m_fileName;
    QString m_error;
    int m_fd = -1;
};

} // namespace plat
