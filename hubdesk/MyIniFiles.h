#pragma once
// The settings-file class of the network management program. Every routine
// that reads or writes Setting.vqs opens its own TMyIniFile: the object only
// holds the file name, each call goes to the file, so all of them see every
// write at once. A routine that writes many keys in a row holds a
// plat::IniBatch on the file: its keys reach the file together, in one write.
#include "platform/IniFile.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

// Same message and type as the platform layer: "Unable to write to <path>".
using EIniFileException = plat::EIniFileException;

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName) : m_fileName(fileName) {}
    virtual ~TCustomIniFile() = default;
    const QString& FileName() const { return m_fileName; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& def) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // Typed values travel as text through ReadString/WriteString. Unreadable
    // text gives the default.
    virtual int ReadInteger(const QString& section, const QString& ident, int def);
    virtual void WriteInteger(const QString& section, const QString& ident, int value);
    virtual bool ReadBool(const QString& section, const QString& ident, bool def);
    virtual void WriteBool(const QString& section, const QString& ident, bool value);
    // Binary data is stored as upper-case hex, two digits a byte; returns the
    // number of bytes read (0 for a missing key or bad text).
    virtual int ReadBinaryStream(const QString& section, const QString& ident, QByteArray& value);
    virtual QDate ReadDate(const QString& section, const QString& ident, const QDate& def);
    virtual QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& def);
    virtual double ReadFloat(const QString& section, const QString& ident, double def);
    virtual QTime ReadTime(const QString& section, const QString& ident, const QTime& def);
    virtual void WriteBinaryStream(const QString& section, const QString& ident, const QByteArray& value);
    virtual void WriteDate(const QString& section, const QString& ident, const QDate& value);
    virtual void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);
    virtual void WriteFloat(const QString& section, const QString& ident, double value);
    virtual void WriteTime(const QString& section, const QString& ident, const QTime& value);
    virtual void ReadSection(const QString& section, QStringList& strings) = 0;
    virtual void ReadSections(QStringList& strings) = 0;
    virtual void ReadSectionValues(const QString& section, QStringList& strings) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;

private:
    QString m_fileName;
};

class TMyIniFile : public TCustomIniFile {
public:
    // Only records the name; the file is not touched.
    explicit TMyIniFile(const QString& fileName);
    ~TMyIniFile() override;

    // The buffers the profile readers filled: values come back cut to
    // 32767 characters, name lists to what fits in 16384 bytes.
    static constexpr int ValueBufferSize = 32768;
    static constexpr int SectionBufferSize = 16384;

    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    // Throws EIniFileException when the file refuses the write, or the
    // section or key name could not be read back (a line break, a key with
    // "=" or starting with ";" or "[").
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) override;
    void ReadSections(QStringList& strings) override;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    // Throws EIniFileException when the file refuses the change.
    void EraseSection(const QString& section) override;
    // A refusal is ignored.
    void DeleteKey(const QString& section, const QString& ident) override;
    // Writes reach the file before each call returns: nothing to flush.
    void UpdateFile() override;

private:
    plat::IniFile m_file;
};

// Writes `value` under every key of `keys` in that section, in one write
// of the file.
void WriteKeys(TMyIniFile& ini, const QString& section, const QStringList& keys, const QString& value);
