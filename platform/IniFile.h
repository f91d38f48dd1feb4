#pragma once
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <stdexcept>

namespace plat {

// Raised when a settings file cannot be written; the message is
// "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A settings file in the Windows profile-file format, stored in code page
// 936. The object is only a handle on a path: every call sees the file
// itself (a parsed copy is reused while the file's identity, size and time
// are unchanged), and every change is written to disk (atomically) before
// the call returns, so handles opened anywhere always see the file itself;
// inside an IniBatch the changes wait for the end of the batch.
//
// Section and key names compare without regard to case and are trimmed;
// values are kept verbatim on disk and trimmed when read (ASCII blanks only).
// A byte-order mark at the head of the file is skipped. The first of
// duplicate sections or keys is the one that counts. Every change is a
// read-modify-write under the file's FileLock, so threads and other programs
// writing the same file never lose each other's changes; reads take no lock.
class IniFile {
public:
    // The readers' value buffer held 32768 bytes: longer values come back cut.
    static constexpr int MaxValueLength = 32767;

    explicit IniFile(const QString& fileName);
    const QString& fileName() const noexcept { return m_fileName; }

    // The value, or `def` when the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Replaces the value in place or adds the key (and section) at the end;
    // an empty value keeps the key with an empty value. A line break in the
    // value is stored as a blank. Returns false, writing nothing, for a name
    // that could not be read back: a section name with a line break, a key
    // name with a line break or "=", or starting with ";" or "[".
    // Throws EIniFileException when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // Typed values go through the text: integers as decimal (or hex with
    // "0x" or "$"), Booleans as "1"/"0"; unreadable text gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    bool writeInteger(const QString& section, const QString& key, int value);
    bool readBool(const QString& section, const QString& key, bool def) const;
    bool writeBool(const QString& section, const QString& key, bool value);

    // All names, without any limit, each once in file order.
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;
    // One "key=value" line per key of the section.
    QStringList sectionValues(const QString& section) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    // Removes the section's header and all its lines.
    // Throws EIniFileException when the file cannot be written.
    void eraseSection(const QString& section);
    // Replaces the whole section by these keys and values, in order, in one
    // write: the same result as eraseSection followed by writeString for
    // each pair, but the file never holds half of it.
    // False, writing nothing, for a name writeString refuses.
    // Throws EIniFileException when the file cannot be written.
    bool replaceSection(const QString& section, const QList<QPair<QString, QString>>& values);
    // Removes the key; a file that cannot be written is left as it is and
    // the call returns false.
    bool deleteKey(const QString& section, const QString& key);

private:
    QString m_fileName;
};

// A scope in which this thread's changes to one file, through any IniFile
// on it, go to one parsed copy and reach the file in one write (one sync,
// one rename) when the scope ends, under the file's lock; reads inside the
// scope see them. Other programs see all of them or none. Scopes on one
// file nest: the outermost one writes. A scope left by an exception writes
// nothing; a refused write at the end of a scope is logged (commit() raises
// it instead).
// The scope is the handler's that opened it: a handler that runs while it
// waits for events (processMessages, pumpUntil, a dialog's or any other
// event loop) writes to the file at once, outside the scope, and the scope's
// own changes go over the file as it is when it ends. So a read of a device
// dropped after a failed wait drops only what it gathered itself.
class IniBatch {
public:
    explicit IniBatch(const QString& fileName);
    ~IniBatch();
    IniBatch(const IniBatch&) = delete;
    IniBatch& operator=(const IniBatch&) = delete;

    // Ends the scope now. Throws EIniFileException when the file cannot be
    // written.
    void commit();
    // Ends the scope now writing nothing: every change made in it is
    // dropped.
    void discard();

private:
    void finish(bool write);
    QString m_fileName;
    int m_exceptions;
    int m_level; // the depth of event serving it was opened at
    bool m_done = false;
};

} // namespace plat
