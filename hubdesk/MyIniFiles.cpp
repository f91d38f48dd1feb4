/*
 * Converts integers, flags, dates, floats and binary data to and from the text kept in a settings
 * file. The typed readers fetch text through the virtual ReadString with an empty default, so a
 * missing key and an empty value look alike; the typed writers end in WriteString. TMyIniFile
 * supplies that pair on top of plat::IniFile, so its length limit and its exception apply to typed
 * values too.
 */
#include "hubdesk/MyIniFiles.h"

#include "common/HexText.h"
#include "platform/Codepage.h"

#include <QLocale>

namespace {

// The profile functions hand name lists back as NUL-ended names in one
// buffer; names that do not fit whole are lost.
QStringList cutToBuffer(const QStringList& names, int bufferSize) {
    // Sizes count in code page 936 bytes, where a Chinese character takes two, plus one for the
    // NUL: "ab" needs 3. One more byte is held back for the list's closing NUL, so 16384 leaves
    // 16383 for names. The first name that does not fit ends the list, even if a shorter one
    // follows.
    QStringList out;
    int used = 0;
    for (const QString& n : names) {
        const int need = int(plat::toCp936(n).size()) + 1;
        if (used + need > bufferSize - 1)
            break;
        used += need;
        out << n;
    }
    return out;
}

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

} // namespace

// Accepts decimal, "0x1F" and "$1F" (both 31). Hex is parsed unsigned and then cast, so
// "0xFFFFFFFF" gives -1, while a decimal beyond the int range gives def.
int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int def) {
    const QString s = ReadString(section, ident, QString()).trimmed();
    if (s.isEmpty())
        return def;
    bool ok = false;
    int v = 0;
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = int(s.mid(2).toUInt(&ok, 16));
    else if (s.startsWith(QLatin1Char('$')))
        v = int(s.mid(1).toUInt(&ok, 16));
    else
        v = s.toInt(&ok, 10);
    return ok ? v : def;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

// Any nonzero number counts as true; a word such as "true" is no number and gives def.
bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TCustomIniFile::ReadBinaryStream(const QString& section, const QString& ident, QByteArray& value) {
    // Text that does not convert leaves value as the caller passed it, so check the result before
    // using it.
    const auto bytes = hd::HexToByteArray(ReadString(section, ident, QString()).trimmed());
    if (!bytes)
        return 0;
    value = *bytes;
    return int(value.size());
}

void TCustomIniFile::WriteBinaryStream(const QString& section, const QString& ident, const QByteArray& value) {
    WriteString(section, ident, hd::BytesToHex(value));
}

QDate TCustomIniFile::ReadDate(const QString& section, const QString& ident, const QDate& def) {
    const QDate d = QDate::fromString(ReadString(section, ident, QString()).trimmed(), kDateFormat);
    return d.isValid() ? d : def;
}

// Date and time must both be there, parted by one space; a date alone gives def.
QDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& ident, const QDateTime& def) {
    const QDateTime d = QDateTime::fromString(ReadString(section, ident, QString()).trimmed(),
                                              kDateFormat + QLatin1Char(' ') + kTimeFormat);
    return d.isValid() ? d : def;
}

QTime TCustomIniFile::ReadTime(const QString& section, const QString& ident, const QTime& def) {
    const QTime t = QTime::fromString(ReadString(section, ident, QString()).trimmed(), kTimeFormat);
    return t.isValid() ? t : def;
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double def) {
    bool ok = false;
    const double v = ReadString(section, ident, QString()).trimmed().toDouble(&ok);
    return ok ? v : def;
}

// An invalid date is written as empty text, which ReadDate later answers with its default.
void TCustomIniFile::WriteDate(const QString& section, const QString& ident, const QDate& value) {
    WriteString(section, ident, value.toString(kDateFormat));
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value) {
    WriteString(section, ident, value.toString(kDateFormat + QLatin1Char(' ') + kTimeFormat));
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, QString::number(value, 'g', 15));
}

void TCustomIniFile::WriteTime(const QString& section, const QString& ident, const QTime& value) {
    WriteString(section, ident, value.toString(kTimeFormat));
}

TMyIniFile::TMyIniFile(const QString& fileName) : TCustomIniFile(fileName), m_file(fileName) {}

TMyIniFile::~TMyIniFile() {
    UpdateFile();
}

QString TMyIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    QString v = m_file.readString(section, ident, def);
    // The cut applies to a long default as well, since it follows the lookup.
    if (v.size() > ValueBufferSize - 1)
        v.truncate(ValueBufferSize - 1);
    return v;
}

void TMyIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // A name that would read back as another is a refused write too.
    if (!m_file.writeString(section, ident, value))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
}

// Replaces what the list held; it does not append.
void TMyIniFile::ReadSection(const QString& section, QStringList& strings) {
    strings = cutToBuffer(m_file.keyNames(section), SectionBufferSize);
}

void TMyIniFile::ReadSections(QStringList& strings) {
    strings = cutToBuffer(m_file.sectionNames(), SectionBufferSize);
}

void TMyIniFile::ReadSectionValues(const QString& section, QStringList& strings) {
    // The keys come from the cut name list, and each value is read anew through ReadString, so
    // both limits hold here.
    QStringList keys;
    ReadSection(section, keys);
    strings.clear();
    for (const QString& k : keys)
        strings << k + QLatin1Char('=') + ReadString(section, k, QString());
}

void TMyIniFile::EraseSection(const QString& section) {
    m_file.eraseSection(section);
}

void TMyIniFile::DeleteKey(const QString& section, const QString& ident) {
    m_file.deleteKey(section, ident);
}

void TMyIniFile::UpdateFile() {}

void WriteKeys(TMyIniFile& ini, const QString& section, const QStringList& keys, const QString& value) {
    // The batch must be a named object living past the loop; an unnamed one would end at once and
    // each key would be written separately.
    const plat::IniBatch batch(ini.FileName());
    for (const QString& k : keys)
        ini.WriteString(section, k, value);
}
