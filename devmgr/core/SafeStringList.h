#pragma once
// A string list shared by the user-interface thread and a channel thread
// (a device window's command queue, reply list and poll list). Every call
// takes the lock, so single operations are safe; callers that need several
// steps to stay together use Locked().

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TSafeStringList {
public:
    void Add(const QString& s) {
        {
            QMutexLocker l(&lock_);
            items_.append(s);
        }
        Added();
    }
    void AddStrings(const QStringList& list) {
        {
            QMutexLocker l(&lock_);
            items_.append(list);
        }
        Added();
    }
    void Insert(int index, const QString& s) {
        {
            QMutexLocker l(&lock_);
            items_.insert(qBound(0, index, int(items_.size())), s);
        }
        Added();
    }
    // Runs after every Add, AddStrings and Insert, outside the lock (the
    // channel of a command queue wakes on it). Set it while no other thread
    // uses the list.
    void SetOnAdd(std::function<void()> handler) { onAdd_ = std::move(handler); }
    void Delete(int index) {
        QMutexLocker l(&lock_);
        if (index >= 0 && index < items_.size())
            items_.removeAt(index);
    }
    void Clear() { QMutexLocker l(&lock_); items_.clear(); }
    // Removes the first entry equal to s; false when there is none.
    bool RemoveFirst(const QString& s) {
        QMutexLocker l(&lock_);
        return items_.removeOne(s);
    }
    int Count() const { QMutexLocker l(&lock_); return int(items_.size()); }
    bool IsEmpty() const { QMutexLocker l(&lock_); return items_.isEmpty(); }
    // Entry i, or an empty text when out of range.
    QString Get(int index) const {
        QMutexLocker l(&lock_);
        return index >= 0 && index < items_.size() ? items_.at(index) : QString();
    }
    // Removes and returns entry 0.
    std::optional<QString> TakeFirst() {
        QMutexLocker l(&lock_);
        if (items_.isEmpty())
            return std::nullopt;
        return items_.takeFirst();
    }
    QStringList Snapshot() const { QMutexLocker l(&lock_); return items_; }

    // Runs fn with the list locked, for steps that must not interleave with
    // the other thread (e.g. "append the polls only while still empty").
    template <typename Fn>
    auto Locked(Fn&& fn) {
        QMutexLocker l(&lock_);
        return fn(items_);
    }

private:
    void Added() {
        if (onAdd_)
            onAdd_();
    }

    mutable QMutex lock_;
    QStringList items_;
    std::function<void()> onAdd_;
};
